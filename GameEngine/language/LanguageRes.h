#pragma once
// LanguageRes ("lang"): one line of the dialog graphs' language databases. A 32-bit id, an optional
// alias (the id of the line this one stands for), a lip-sync animation, a voice, line flags, and its
// localized variants (LanguageResLocal: speaker prefix, text and LocalizeInfo). Lines live inside a
// LanguageDB's map and are copied with it.
//
// Every line is also a resource named by its id in decimal and ".lang". Loading one reads no file:
// the id is found in the live databases and the record gets the database's own line, pinned so
// the cache never unloads it; the line lets go of the record when it goes away (ClearHOI), which
// leaves the record to load again at its next use. The class has no delete function: a line
// belongs to its database, and even a cache that empties itself leaves it alone.
//
// Line ids: the project in bits 21 to 31, the database in bits 12 to 20, the entry in bits 0 to 11.
// Playing a line in a chore (operations 2 and 3) belongs to speech/, which installs them.

#include "core/Flags.h"
#include "core/containers/DCArray.h"
#include "core/math/TRange.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "language/LocalizeInfo.h"
#include "meta/ops/MetaOperation.h"
#include "resources/cache/HandleBase.h"

#include <cstdint>

class HandleObjectInfo;
class MetaClassDescription;
class MetaMemberDescription;

class LanguageResLocal {
public:
    void Clear()
    {
        mPrefix.clear();
        mText.clear();
        mLocalInfo.Clear();
    }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    String mPrefix;  // the speaker's actor name
    String mText;    // acting commands stand between "{" and "}"
    LocalizeInfo mLocalInfo;
};

class LanguageRes {
public:
    enum : int {
        eSynthesized = 1,
        eLipsyncIgnoreText = 2,
        eHideSubtitles = 4,
        eIsVoiced = 8,
        eIsSilent = 16,
        eNoAnim = 32,
        eResolved = 64,  // mResolvedLocalData is the only variant
    };
    static constexpr int kLipSyncAnimationPriority = 10000;
    static const TRange<uint32_t> msProjIDRange;  // 1 to 2047
    static const TRange<uint32_t> msLangIDRange;  // 1 to 511
    static const TRange<uint32_t> msResIDRange;   // 1 to 4095

    LanguageRes() = default;
    LanguageRes(const LanguageRes& other) = default;  // the record pointer too
    LanguageRes& operator=(const LanguageRes& other) = default;
    ~LanguageRes() { ClearHOI(); }

    // project << 21 | database << 12 | entry, the fields not masked.
    static uint32_t ConstructID(uint32_t project, uint32_t database, uint32_t entry)
    {
        return (project << 21) | (database << 12) | entry;
    }
    static void ParseID(uint32_t id, uint32_t& project, uint32_t& database, uint32_t& entry)
    {
        project = id >> 21;
        database = (id >> 12) & 0x1FFu;
        entry = id & 0xFFFu;
    }
    // The leading decimal number of a resource name, read as a 32-bit strtoul reads it: leading white
    // space and a sign are taken, a value past 0xFFFFFFFF gives 0xFFFFFFFF.
    static uint32_t IDFromResourceName(const String& name);

    void Clear();
    String GetResourceName() const;  // "<id>.lang"

    // The variant for a wanted descriptor: the resolved one of a resolved line; else the highest
    // MatchScore, the earlier on ties, the first when none fits; null without variants.
    const LanguageResLocal* GetBestLocalizedMatch(const LocalizeInfo& wanted) const;
    // The variant whose descriptor equals the wanted one in all 32 bits, or null.
    const LanguageResLocal* GetExactLocalizedMatch(const LocalizeInfo& wanted) const;
    // Text or prefix of the exact match (`exact`) or the best one; empty without one. An empty text
    // of a found variant says "Missing text for localization <id>" on the console.
    String GetText(const LocalizeInfo& wanted, bool exact) const;
    String GetPrefix(const LocalizeInfo& wanted, bool exact) const;

    // Seconds: the text timed by the preferences, the voice's length (0 without one), and the line's
    // length (a positive override, else the voice, else the text).
    float GetTextLength(const LocalizeInfo& wanted) const;
    float GetVoiceLength() const;
    float GetLength(const LocalizeInfo& wanted);
    // A silent line without an override takes the length of the first silent acting command of its
    // best text (acting/ parses the commands).
    void TestForLengthOverride(const LocalizeInfo& wanted);

    // The voice: the stored handle, else "<alias or id>.wav"; with `mustExist`, empty when that
    // does not load. The animation: none with eNoAnim, else the stored handle, else "<alias or id>.anm".
    HandleBase RetrieveVoiceData(bool mustExist) const;
    HandleBase RetrieveAnimation(bool unused) const;

    // Lets go of the resource record; a record that holds this line is unpinned, set to load again
    // and left without an object.
    void ClearHOI();
    HandleObjectInfo* GetHOI() const { return mHOI.GetHandleObjectInfo(); }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_AddToCache(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);
    static MetaOpResult MetaOperation_GetLength(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_ScriptLock(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);
    static MetaOpResult MetaOperation_Load(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
    static MetaOpResult MetaOperation_ResourceLock(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                   void*);
    static MetaOpResult MetaOperation_ResourceUnlock(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                     void*);
    static MetaOpResult MetaOperation_ExistsResource(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                     void*);

    ZqULong mID;
    ZqULong mIDAlias;
    HandleBase mhAnimation;  // Handle<Animation>
    HandleBase mhVoiceData;  // Handle<SoundData>
    DCArray<LanguageResLocal> mLocalData;
    float mLengthOverride = 0.0f;
    LanguageResLocal mResolvedLocalData;
    Flags mFlags;

private:
    uint32_t DefaultResourceID() const;

    // Not stored. Holds a handle count, so the record outlives the cache's own release of it for as
    // long as the line refers to it.
    HandleBase mHOI;
};

ZQ_META_CLASS_NAME(LanguageResLocal);
ZQ_META_CLASS_NAME(LanguageRes);
