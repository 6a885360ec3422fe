// Font streams: the input is an object stream whose font members before the texture pages (name,
// sizes, glyph table) are read by the font's own reader; the pages need a render device and are
// left to the texture reader's target.
#include "FuzzSupport.h"

#include "meta/stream/MetaStream.h"
#include "render_resources/FontFace.h"

ZQ_FUZZ_TARGET(Font, const uint8_t* data, size_t size)
{
    zqfuzz::Begin();
    zqfuzz::Put("fuzz.font", data, size);
    {
        MetaStream stream;
        if (stream.Open("fuzz.font", eMetaStream_Read, 0)) {
            FontFace face;
            face.SerializeMembers(stream);
        }
        stream.Close();
    }
    zqfuzz::End();
    return 0;
}
