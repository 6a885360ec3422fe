#pragma once
// FontFace: a font's name, sizes and glyph table, the members a font stream holds before its
// texture pages. Reading them needs no render device, so this part stands on its own (Font adds
// the pages).

#include "core/containers/DCArray.h"
#include "core/math/TRect.h"
#include "core/text/String.h"
#include "meta/description/MetaClassNames.h"

class MetaClassDescription;
class MetaStream;

class FontFace {
public:
    class GlyphInfo {
    public:
        int mTexturePage = 0;
        TRect<float> mGlyph;
        float mWidth = -1.0f;
        float mHeight = -1.0f;

        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    };

    // Reads or writes the members in the font's order, each as the font's own member-by-member
    // serialization streams it (Font's description lists the same members first). False when a
    // member failed; a reader also checks the stream's bad flag.
    bool SerializeMembers(MetaStream& stream);

    String mName;
    bool mbFiltered = true;
    float mHeight = 0.0f;
    float mWiiScale = 0.5f;
    float mFontScale = 1.0f;
    DCArray<GlyphInfo> mGlyphInfo;
};

ZQ_META_CLASS_NAME_AS(FontFace::GlyphInfo, "Font::GlyphInfo");
