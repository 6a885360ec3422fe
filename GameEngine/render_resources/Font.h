#pragma once
// Font: the bitmap-font resource ("font"). A glyph table indexed by character byte and the
// texture pages holding the glyph images. The file is the members written by the generic
// member-by-member serialization, the pages as complete textures; nothing here parses bytes. The
// members before the pages are FontFace's, which reads them without a render device.
//
// Lookups: GetGlyphInfo gives the record of a byte code, record 0 in place of a glyph whose
// rectangle has zero width, and null for a code the table does not hold (so a short table from a
// damaged file draws nothing rather than reading past its end).

#include "core/containers/DCArray.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"
#include "render/textures/ZqTexture.h"
#include "render_resources/FontFace.h"

class MetaClassDescription;
class MetaMemberDescription;

class Font : public FontFace {
public:
    Font();
    Font(const Font& other);
    Font& operator=(const Font& other);
    // The pages go first, then the glyph table and the name.
    ~Font();

    // Record `code`, record 0 when that glyph's rectangle has zero width (a width that is not a
    // number is not zero), null when the table holds no record `code` (or no record 0 to fall
    // back on).
    const GlyphInfo* GetGlyphInfo(int code) const;

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    // Member-wise serialization: the font's version, FontFace's members, then the pages; a failed
    // member fails the font.
    static MetaOpResult MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                const MetaMemberDescription* pContextDescription, void* pUserData);
    // Heap: the font, its glyph records and page objects; video memory: the pages' estimates.
    static MetaOpResult MetaOperation_AddToCache(void* pObj, const MetaClassDescription* pClassDescription,
                                                 const MetaMemberDescription* pContextDescription, void* pUserData);

    DCArray<ZqTexture> mTexturePages;
};

ZQ_META_CLASS_NAME(Font);
