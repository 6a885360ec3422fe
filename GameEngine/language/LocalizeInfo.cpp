/*
 * Builds and compares localization descriptors and hands out the registry's flag indices.
 * EnumerateLanguage turns a language name into the low-byte index. ReflectActive fills a
 * descriptor from the game language and the enabled non-language localizations, asking the
 * registry for each name's index and registering unknown names. MatchScore ranks a variant's
 * descriptor against the wanted one. Register picks the lowest index not yet held by any name in
 * the forward map.
 */
#include "language/LocalizeInfo.h"

#include "core/CoreValueTypesMeta.h"
#include "core/debug/ConsoleBase.h"
#include "engine/GameEngine.h"
#include "language/LanguageDB.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"

#include <bit>

// With kFlagShift 8, index 23 lands on bit 31, the top bit of the word, so all 24 indices fit
// above the language byte.
const TRange<int> LocalizeInfo::msLocalizationIndexRange(0, 23);

LocalizeInfo::LanguageT LocalizeInfo::EnumerateLanguage(const String& name)
{
    // Built on first use from the database's names, in index order.
    static const Map<String, int> sIndices = [] {
        Map<String, int> indices;
        for (int i = 0; i < LanguageDB::kLanguageCount; ++i)
            indices.insert(*LanguageDB::msLanguageNames[i], i + 1);
        return indices;
    }();
    const int* index = sIndices.ValueAtKey(name);
    return index ? *index : 0;
}

int LocalizeInfo::MatchScore(const LocalizeInfo& wanted) const
{
    const uint32_t mine = Word();
    const uint32_t other = wanted.Word();
    if ((mine & kLanguageMask) != (other & kLanguageMask))
        return 0;
    // Example: mine is language 1 with bit 8, wanted is language 1 with bits 8 and 9. flags &
    // ~other is 0, so the score is popcount 1 plus 1, which is 2. A variant asking for bit 10
    // scores 0. A fitting variant with no flags still scores 1, so 0 only ever means no fit.
    const uint32_t flags = mine & ~uint32_t(kLanguageMask);
    if (flags & ~other)
        return 0;
    return std::popcount(flags) + 1;
}

void LocalizeInfo::ReflectActive(LocalizationRegistry& registry)
{
    Clear();
    SetLanguage(EnumerateLanguage(LanguageDB::GetGameLanguage()));
    Map<String, bool> languages;
    Map<String, bool> others;
    GameEngine::GetAvailableLocalizations(languages, others);
    for (const auto& [folder, enabled] : others) {
        if (!enabled)
            continue;
        // Lower-cased because the registry stores names lower-case and looks them up exactly.
        const String name = folder.AsLower();
        int index = registry.LocalizationToFlagIndex(name);
        if (index < 0)
            index = registry.Register(name);
        if (index < 0) {
            ConsoleBase::Log(0) << "Warning, unable to find registration for localization \"" << name
                                << "\" in the given localization registry\n";
            continue;
        }
        SetFlagIndex(index);
    }
}

int LocalizationRegistry::LocalizationToFlagIndex(const String& name) const
{
    const int* index = mFlagIndexMap.ValueAtKey(name);
    return index ? *index : -1;
}

int LocalizationRegistry::Register(const String& name)
{
    // Only values inside 0 to 23 are marked, so the shift never goes past bit 23 of `used`.
    uint32_t used = 0;
    for (const auto& entry : mFlagIndexMap) {
        if (entry.second >= LocalizeInfo::msLocalizationIndexRange.min &&
            entry.second <= LocalizeInfo::msLocalizationIndexRange.max)
            used |= 1u << entry.second;
    }
    for (int index = LocalizeInfo::msLocalizationIndexRange.min; index <= LocalizeInfo::msLocalizationIndexRange.max;
         ++index) {
        if (!(used & (1u << index))) {
            mFlagIndexMap.insert(name, index);
            mFlagIndexMapReverse.insert(index, name);
            return index;
        }
    }
    return -1;
}

void LocalizeInfo::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    ZQ_META_MEMBER(pDesc, m[0], LocalizeInfo, mFlags, 0);
}

void LocalizationRegistry::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    ZQ_META_MEMBER(pDesc, m[0], LocalizationRegistry, mFlagIndexMap, 0);
    ZQ_META_MEMBER(pDesc, m[1], LocalizationRegistry, mFlagIndexMapReverse, 0);
}
