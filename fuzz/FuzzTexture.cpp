// Textures (".d3dtx"): the input is an object stream read into a texture (its members, the DDS
// image with every mip level, the JPEG, embedded, normal-map and raw-pixel blocks), uploaded into
// OpenGL without a driver (NullGL.h); a texture read whole is then written back, as a tool saving
// it would, which walks the blocks again from the members the file gave.
//
// Writing back waits for the raw-pixel writer to refuse sizes its image does not hold (issue 56,
// being mended: a texture whose members state a large size makes it allocate and write that many
// bytes; tests/data/fuzz/pending/Texture/ holds such an input). Set kWriteBack once that lands.
#include "FuzzSupport.h"
#include "NullGL.h"

#include "meta/description/MetaClassDescription_Typed.h"
#include "render/textures/ZqTexture.h"

constexpr bool kWriteBack = false;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zqfuzz::Begin();
    static const bool installed = (zqfuzz::nullgl::Install(), true);
    (void)installed;
    zqfuzz::Put("fuzz.d3dtx", data, size);
    {
        const MetaClassDescription* cls = MetaClassDescription_Typed<ZqTexture>::GetMetaClassDescription();
        ZqTexture texture;
        if (zqfuzz::ReadObject("fuzz.d3dtx", &texture, cls) && kWriteBack)
            zqfuzz::WriteObject("out.d3dtx", &texture, cls);
    }
    zqfuzz::nullgl::Reset();
    zqfuzz::End();
    return 0;
}
