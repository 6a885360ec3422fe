// Textures (".d3dtx"): the input is an object stream read into a texture (its members, the DDS
// image with every mip level, the JPEG, embedded, normal-map and raw-pixel blocks), uploaded into
// OpenGL without a driver (NullGL.h); a texture read whole is then written back, as a tool saving
// it would, which walks the blocks again from the members the file gave.
// (tests/data/fuzz/Texture/ holds a texture whose members state a size its image does not hold:
// the writer refuses it.)
#include "FuzzSupport.h"
#include "NullGL.h"

#include "meta/description/MetaClassDescription_Typed.h"
#include "render/textures/ZqTexture.h"

ZQ_FUZZ_TARGET(Texture, const uint8_t* data, size_t size)
{
    zqfuzz::Begin();
    static const bool installed = (zqfuzz::nullgl::Install(), true);
    (void)installed;
    zqfuzz::Put("fuzz.d3dtx", data, size);
    {
        const MetaClassDescription* cls = MetaClassDescription_Typed<ZqTexture>::GetMetaClassDescription();
        ZqTexture texture;
        if (zqfuzz::ReadObject("fuzz.d3dtx", &texture, cls))
            zqfuzz::WriteObject("out.d3dtx", &texture, cls);
    }
    zqfuzz::nullgl::Reset();
    zqfuzz::End();
    return 0;
}
