#pragma once
// LanguageResourceProxy: how a classic dialog element holds a line of the classic game language
// database: the line's id (the only stored member) and a copy of the line (ProxyElems) taken when
// the proxy is read and again at each refresh. So a dialog written once reads every language:
// switch the game database, refresh, and the texts are the new language's.
//
//   proxy.GetText(false)   the cached text (the language it was last filled in)
//   proxy.GetText(true)    refreshed from the current game database first
//   proxy.GetLangRes()     the current game database's line, cache untouched

#include "core/Flags.h"
#include "core/containers/Map.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "language/LanguageResource.h"
#include "meta/ops/MetaOperation.h"
#include "resources/cache/Handle.h"

class LanguageDatabase;

class LanguageResourceProxy {
public:
    static constexpr int kUninitID = -1;
    // Whether a copy takes its source's id; nothing changes it. Without it a copy gets no id and
    // the cache with shared false and allow sharing true.
    static bool msbRetainIDOnCopy;

    // The cached copy of a line.
    struct ProxyElems {
        void Clear();
        // Copies the line's fields, its stored handles as stored (not the default names).
        void CopyFrom(const LanguageResource& line);

        String mPrefix;
        String mText;
        bool mShared = false;
        bool mAllowSharing = false;
        bool mbNoAnim = false;
        Flags mFlags;
        HandleBase mhAnimation;  // Handle<Animation>
        HandleBase mhVoiceData;  // Handle<SoundData>
    };

    // A record of two texts kept per line id in msModRes, which nothing fills or reads.
    struct ModRes {
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
        String mFirst;
        String mSecond;
    };
    static Map<int, ModRes> msModRes;

    LanguageResourceProxy() = default;
    LanguageResourceProxy(const LanguageResourceProxy& other);
    LanguageResourceProxy& operator=(const LanguageResourceProxy& other);
    ~LanguageResourceProxy();

    // Fills the cache from `db`, or from the game database when `db` holds none. No database: a
    // console line, the cache kept. No such line: the cache kept.
    void Initialize(Handle<LanguageDatabase> db);
    // Fills the cache from the game database again, emptying it when the line is gone. No database:
    // a console line, the cache kept.
    void RefreshFromDB();
    String GetText(bool refresh);
    String GetPrefix(bool refresh);
    // The line in the current game database (loaded on demand), or empty.
    Ptr<LanguageResource> GetLangRes() const;
    bool HasValidLangRes() const { return GetLangRes().Get() != nullptr; }

    int GetID() const { return mLangID; }
    void SetID(int id) { mLangID = id; }
    const ProxyElems& GetCache() const { return mElems; }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    // The generic serialization, then Initialize from the game database, reading and writing alike.
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);

    int mLangID = kUninitID;  // stored

private:
    ProxyElems mElems;
    LanguageResource::LocalizationDef* mpLocalization = nullptr;  // made by nothing, deleted when set
};

// Proxies live inside the objects that hold them; pointers count nothing.
inline void PtrModifyRefCount(LanguageResourceProxy*, int) {}

ZQ_META_CLASS_NAME(LanguageResourceProxy);
ZQ_META_CLASS_NAME_AS(LanguageResourceProxy::ModRes, "LanguageResourceProxy::ModRes");
