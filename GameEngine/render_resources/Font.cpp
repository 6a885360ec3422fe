// The font resource: copies, glyph lookups, its class description and its cache figures.

#include "render_resources/Font.h"

#include "core/debug/ConsoleBase.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "resources/cache/HandleObjectInfo.h"

Font::Font() = default;

// Copies the FontFace base and the texture pages.
Font::Font(const Font& other) : FontFace(other), mTexturePages(other.mTexturePages) {}

Font& Font::operator=(const Font& other)
{
    if (this != &other) {
        FontFace::operator=(other);
        mTexturePages = other.mTexturePages;
    }
    return *this;
}

Font::~Font()
{
    mTexturePages.Clear();
    mGlyphInfo.Clear();
}

// Codes outside the table return null. A glyph with zero width falls back to entry 0: left = right
// = 12 gives width 0, so the result is &mGlyphInfo[0].
const Font::GlyphInfo* Font::GetGlyphInfo(int code) const
{
    if (code < 0 || code >= mGlyphInfo.mSize)
        return nullptr;
    const GlyphInfo& glyph = mGlyphInfo[code];
    // Exactly zero: a NaN width is not zero and keeps its own record.
    if (glyph.mGlyph.right - glyph.mGlyph.left == 0.0f)
        return mGlyphInfo.mSize > 0 ? &mGlyphInfo[0] : nullptr;
    return &glyph;
}

// --- class descriptions ------------------------------------------------------------------------

namespace {

// Fills the record and installs it by address, so the record must outlive the description; the
// callers pass statics.
void InstallFontOp(MetaClassDescription* pDesc, MetaOperationDescription& record, int id, MetaOperation fn)
{
    record.mId = id;
    record.mpOpFn = fn;
    pDesc->InstallSpecializedMetaOperation(&record);
}

}  // namespace

void Font::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // These are static so the installed member and operation records stay valid after this
    // function returns.
    static MetaMemberDescription m[7];
    static MetaOperationDescription sSerialize, sAddToCache;
    pDesc->mExtension = "font";
    // The stream holds these in this order: FontFace::SerializeMembers reads the first six.
    ZQ_META_MEMBER(pDesc, m[0], Font, mName, 0);
    ZQ_META_MEMBER(pDesc, m[1], Font, mbFiltered, 0);
    ZQ_META_MEMBER(pDesc, m[2], Font, mHeight, 0);
    ZQ_META_MEMBER(pDesc, m[3], Font, mWiiScale, 0);
    ZQ_META_MEMBER(pDesc, m[4], Font, mFontScale, 0);
    ZQ_META_MEMBER(pDesc, m[5], Font, mGlyphInfo, 0);
    ZQ_META_MEMBER(pDesc, m[6], Font, mTexturePages, 0);
    InstallFontOp(pDesc, sSerialize, eMetaOpSerialize, &MetaOperation_Serialize);
    InstallFontOp(pDesc, sAddToCache, eMetaOpAddToCache, &MetaOperation_AddToCache);
}

MetaOpResult Font::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                           const MetaMemberDescription* pContextDescription, void* pUserData)
{
    Font* font = static_cast<Font*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (!font || !stream)
        return eMetaOp_Fail;
    // An Invalid result is passed back unchanged; any other result that is not success counts as
    // failure below.
    const MetaOpResult begun = Meta::BeginSerialize(pClassDescription, pContextDescription, stream);
    if (begun == eMetaOp_Invalid)
        return begun;
    // A member that did not read (a cut file, a count past the end, a damaged page) fails the
    // whole font, so the cache never keeps half a table.
    bool ok = begun == eMetaOp_Succeed;
    if (ok) {
        ok = font->SerializeMembers(*stream);
        // The call comes before "&& ok", so the texture pages are read even when SerializeMembers
        // failed and the stream keeps its position. The result still fails if either read failed.
        ok = Meta::SerializeMember(&font->mTexturePages,
                                   MetaClassDescription_Typed<DCArray<ZqTexture>>::GetMetaClassDescription(), nullptr,
                                   stream) &&
             ok;
    }
    // A bad stream fails the font even when every member reported success, and the font's name is
    // logged.
    if (!ok || stream->IsBad()) {
        ConsoleBase::Log(0) << "\"" << font->mName << "\": font not read\n";
        return eMetaOp_Fail;
    }
    return eMetaOp_Succeed;
}

MetaOpResult Font::MetaOperation_AddToCache(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                            void* pUserData)
{
    Font* font = static_cast<Font*>(pObj);
    HandleObjectInfo* record = static_cast<HandleObjectInfo*>(pUserData);
    // A null font or record returns success without writing anything.
    if (!font || !record)
        return eMetaOp_Succeed;
    uint32_t vram = 0;
    for (int i = 0; i < font->mTexturePages.mSize; ++i)
        vram += font->mTexturePages[i].GetEstimatedVramUsage();
    // Heap is the Font object plus the glyph table and page array counted by element size. Unlike
    // the mesh version, both figures are written even when VRAM is 0.
    const uint32_t heap = uint32_t(sizeof(Font)) + uint32_t(font->mGlyphInfo.mSize) * uint32_t(sizeof(GlyphInfo)) +
                          uint32_t(font->mTexturePages.mSize) * uint32_t(sizeof(ZqTexture));
    record->SetHeapUsage(heap);
    record->SetVramUsage(vram);
    return eMetaOp_Succeed;
}
