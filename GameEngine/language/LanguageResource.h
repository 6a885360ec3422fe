#pragma once
// LanguageResource ("langres"): one line of the classic language database (LanguageDatabase,
// "langdb"): its id, the speaker prefix, the text (acting commands between "{" and "}", comments in
// the classic dialog markup), an optional lip-sync animation and voice, sharing flags and line flags.
//
// Lines live in their database's map and belong to it. Every line of the game database is also a
// resource named "<id>.langres": loading one reads no file, it resolves the id in the game language
// database and the record gets the database's own entry. The record is pinned while the line holds
// it, the class has no delete function (the cache never frees an entry), and the line lets go of
// the record when it goes away or when its database stops being the game database (ClearHOI): the
// record is then set to load again, so a held handle resolves in the next game database.
//
// Playing a line in a chore (operation 3) belongs to speech/, which installs it.

#include "core/Flags.h"
#include "core/text/String.h"
#include "meta/ops/MetaOperation.h"
#include "resources/cache/HandleBase.h"

class HandleObjectInfo;
class MetaClassDescription;
class MetaMemberDescription;

class LanguageResource {
public:
    enum : int {
        eSynthesized = 1,
        eLipsyncIgnoreText = 2,
        eHideSubtitles = 4,
        eIsVoiced = 8,
        eIsSilent = 16,
    };
    static constexpr int kLipSyncAnimationPriority = 10000;
    // The preference the script interface reads before it hands dialog texts to scripts.
    static const char* const msStripCommentsKey;
    static constexpr const char* kExtension = "langres";

    // A localized variant of a line; nothing in the engine makes one.
    struct LocalizationDef;

    LanguageResource();
    // A copy takes the stored members, the name, the length cache and the record (which only the
    // line the record holds ever resets); not the owned variant or animation.
    LanguageResource(const LanguageResource& other);
    LanguageResource& operator=(const LanguageResource& other);
    ~LanguageResource();

    int GetID() const { return mId; }
    // Sets the id, rebuilds the resource name ("%d.langres") and clears the length cache.
    void SetID(int id);
    const String& GetResourceName() const { return mName; }

    String GetText() const { return mText; }
    String GetPrefix() const { return mPrefix; }
    // Stores the text with CR LF and lone CR turned into LF, white space stripped at both ends.
    void SetText(const String& text);

    bool GetShared() const { return mShared; }
    void SetShared(bool shared);
    bool GetAllowSharing() const { return mAllowSharing; }

    // The stored handles (Handle<SoundData>, Handle<Animation>), possibly empty.
    const HandleBase& GetVoiceData() const { return mhVoiceData; }
    const HandleBase& GetAnimation() const { return mhAnimation; }
    void SetVoiceData(const HandleBase& voice);
    void SetAnimation(const HandleBase& animation);

    // The handles playback uses: the stored one when it names a resource; else "<id>.wav" when that
    // resource is there (otherwise the empty stored handle), and "<id>.anm" unchecked; no animation
    // at all with mbNoAnim.
    HandleBase RetrieveVoiceData() const;
    HandleBase RetrieveAnimation() const;

    // Seconds: the text timed by the preferences; the voice (0 without one); the line: a silent
    // line's positive length from its first accepted silent acting command, else the voice, else
    // the text.
    float GetTextLength() const;
    float GetVoiceLength() const;
    float GetLength();

    // Lets go of the resource record; a record that holds this line is unpinned, set to load
    // again and left without an object.
    void ClearHOI();
    HandleObjectInfo* GetHOI() const { return mHOI.GetHandleObjectInfo(); }

    // The leading decimal number of a resource name ("12.langres" gives 12, none gives 0),
    // saturating at the int range.
    static int IDFromResourceName(const String& name);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_Load(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
    static MetaOpResult MetaOperation_ExistsResource(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                     void*);
    static MetaOpResult MetaOperation_GetLength(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_AddToCache(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);
    // AddToChore, ScriptLock and ScriptUnlock: nothing to do.
    static MetaOpResult MetaOperation_Nothing(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);

    // Stored, in this order.
    int mId = 0;
    String mPrefix;
    String mText;
    HandleBase mhAnimation;  // Handle<Animation>
    HandleBase mhVoiceData;  // Handle<SoundData>
    bool mShared = false;
    bool mAllowSharing = true;
    bool mbNoAnim = false;
    Flags mFlags;
    // Described, never streamed; deleted with the line (an Animation), set by nothing in the engine.
    void* mpLipsyncAnimation = nullptr;

private:
    void ClearLengthCache() { mbLengthCacheValid = false; }
    void DeleteOwned();

    String mName;  // "%d.langres"
    float mCachedLength = -1.0f;
    bool mbLengthCacheValid = false;
    LocalizationDef* mpLocalization = nullptr;
    // Holds a handle count, so the record outlives the cache's own release of it for as long as
    // the line refers to it.
    HandleBase mHOI;
};

struct LanguageResource::LocalizationDef {
    LanguageResource mResource;
};

// Lines belong to their database; pointers count nothing.
inline void PtrModifyRefCount(LanguageResource*, int) {}

ZQ_META_CLASS_NAME(LanguageResource);
