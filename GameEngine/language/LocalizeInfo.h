#pragma once
// Which language and which further localizations a line variant is meant for, and the per-database
// registry that turns localization names into flag bits.
//
// LocalizeInfo is one 32-bit word: the language index in the low byte (0 is no language, 1 to 15
// the language names of LanguageDB), the localization flags above it, flag index i being bit i + 8.
// A variant fits a wanted descriptor when it is for the same language and asks for no flag the
// wanted one lacks; MatchScore ranks the fitting variants by how many flags they ask for.
//
// LocalizationRegistry maps localization names (folders under the game data's "Localized/" that are
// not languages) to the 24 flag indices, both ways. Each language database owns one; names are
// registered lower-case and looked up exactly.

#include "core/Flags.h"
#include "core/containers/Map.h"
#include "core/math/TRange.h"
#include "core/text/String.h"
#include "meta/description/MetaClassNames.h"

#include <cstdint>

class MetaClassDescription;
class LocalizationRegistry;

class LocalizeInfo {
public:
    typedef int LanguageT;
    enum : uint32_t { kLanguageMask = 0xFFu, kFlagShift = 8 };
    // The flag indices a registry hands out: 0 to 23.
    static const TRange<int> msLocalizationIndexRange;

    LocalizeInfo() = default;
    explicit LocalizeInfo(uint32_t word) : mFlags(int(word)) {}

    void Clear() { mFlags.mFlags = 0; }
    void SetLanguage(LanguageT language)
    {
        mFlags.mFlags = int((uint32_t(mFlags.mFlags) & ~kLanguageMask) | (uint32_t(language) & kLanguageMask));
    }
    LanguageT GetLanguage() const { return LanguageT(uint32_t(mFlags.mFlags) & kLanguageMask); }
    void SetFlagIndex(int index) { mFlags.mFlags = int(uint32_t(mFlags.mFlags) | (1u << (index + kFlagShift))); }
    uint32_t Word() const { return uint32_t(mFlags.mFlags); }

    // The index of a language name, exactly as written ("english" 1 ... "traditional chinese" 15);
    // 0 for anything else, "English" and the empty name included.
    static LanguageT EnumerateLanguage(const String& name);
    // This (a variant's) descriptor against the wanted one: 0 when it does not fit, else 1 plus the
    // number of localization flags it asks for.
    int MatchScore(const LocalizeInfo& wanted) const;
    // Becomes what is active now: the game language's index and the flag of every enabled
    // localization that is not a language, registering names the registry does not know yet. A
    // name that finds no free index is left out with a console warning.
    void ReflectActive(LocalizationRegistry& registry);

    bool operator==(const LocalizeInfo& other) const { return mFlags.mFlags == other.mFlags.mFlags; }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Flags mFlags;
};

class LocalizationRegistry {
public:
    // The flag index of a name, exactly as written; -1 when it has none.
    int LocalizationToFlagIndex(const String& name) const;
    // Gives the name the lowest free index and answers it; -1, with nothing changed, when all 24
    // are taken. It does not look whether the name is registered already: ask first.
    int Register(const String& name);
    void Clear()
    {
        mFlagIndexMap.clear();
        mFlagIndexMapReverse.clear();
    }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Map<String, int> mFlagIndexMap;
    Map<int, String> mFlagIndexMapReverse;
};

ZQ_META_CLASS_NAME(LocalizeInfo);
ZQ_META_CLASS_NAME(LocalizationRegistry);
