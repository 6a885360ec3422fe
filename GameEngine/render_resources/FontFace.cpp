// The font's members before its pages: the glyph record's class description and their reading.

#include "render_resources/FontFace.h"

#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"

template <class T>
struct MetaClassName<TRect<T>> {
    static void Append(MetaTypeNameBuilder& builder)
    {
        builder.Begin("TRect");
        builder.template Arg<T>();
        builder.End();
    }
};

// Four edges and no length block.
template <class T>
struct MetaClassDescriber<TRect<T>> {
    static void Describe(MetaClassDescription* pDesc)
    {
        static MetaMemberDescription sLeft, sRight, sTop, sBottom;
        pDesc->mClassFlags |= kMetaClass_NoBlocking;
        ZQ_META_MEMBER(pDesc, sLeft, TRect<T>, left, 0);
        ZQ_META_MEMBER(pDesc, sRight, TRect<T>, right, 0);
        ZQ_META_MEMBER(pDesc, sTop, TRect<T>, top, 0);
        ZQ_META_MEMBER(pDesc, sBottom, TRect<T>, bottom, 0);
    }
};

void FontFace::GlyphInfo::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[4];
    ZQ_META_MEMBER(pDesc, m[0], GlyphInfo, mTexturePage, 0);
    ZQ_META_MEMBER(pDesc, m[1], GlyphInfo, mGlyph, 0);
    ZQ_META_MEMBER(pDesc, m[2], GlyphInfo, mWidth, 0);
    ZQ_META_MEMBER(pDesc, m[3], GlyphInfo, mHeight, 0);
}

namespace {

template <class T>
bool Member(MetaStream& stream, T& member)
{
    return Meta::SerializeMember(&member, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr, &stream);
}

}  // namespace

bool FontFace::SerializeMembers(MetaStream& stream)
{
    // Every member is streamed even after one fails, as the default serialization does.
    bool ok = Member(stream, mName);
    ok = Member(stream, mbFiltered) && ok;
    ok = Member(stream, mHeight) && ok;
    ok = Member(stream, mWiiScale) && ok;
    ok = Member(stream, mFontScale) && ok;
    ok = Member(stream, mGlyphInfo) && ok;
    return ok;
}
