/*
 * Keeps a copied snapshot of one classic language line inside a proxy that stores only the line
 * id. Initialize and RefreshFromDB copy the database line into mElems. GetText and GetPrefix
 * return that copy, refreshing it first when asked, while GetLangRes looks the line up without
 * touching it. Serialization restores the id and then fills the copy, and copying a proxy follows
 * msbRetainIDOnCopy.
 */
#include "language/LanguageResourceProxy.h"

#include "core/CoreValueTypesMeta.h"
#include "core/debug/ConsoleBase.h"
#include "language/LanguageDatabase.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperationDefaults.h"

bool LanguageResourceProxy::msbRetainIDOnCopy = true;
Map<int, LanguageResourceProxy::ModRes> LanguageResourceProxy::msModRes;

void LanguageResourceProxy::ProxyElems::Clear()
{
    mPrefix.clear();
    mText.clear();
    mShared = false;
    // A cleared cache has allow sharing false, unlike a new LanguageResource, whose default is
    // true.
    mAllowSharing = false;
    mbNoAnim = false;
    mFlags = Flags();
    mhAnimation.Clear();
    mhVoiceData.Clear();
}

void LanguageResourceProxy::ProxyElems::CopyFrom(const LanguageResource& line)
{
    mPrefix = line.mPrefix;
    mText = line.mText;
    mShared = line.mShared;
    mAllowSharing = line.mAllowSharing;
    mbNoAnim = line.mbNoAnim;
    mFlags = line.mFlags;
    mhAnimation = line.mhAnimation;
    mhVoiceData = line.mhVoiceData;
}

// Copy construction goes through assignment, so the msbRetainIDOnCopy rule applies to both.
// mpLocalization stays null in the copy.
LanguageResourceProxy::LanguageResourceProxy(const LanguageResourceProxy& other) { *this = other; }

LanguageResourceProxy& LanguageResourceProxy::operator=(const LanguageResourceProxy& other)
{
    if (this == &other)
        return *this;
    // The cache is copied first; when the id is not retained, the sharing fields of the copy are
    // then overwritten.
    mElems = other.mElems;
    if (msbRetainIDOnCopy) {
        mLangID = other.mLangID;
    } else {
        mLangID = kUninitID;
        mElems.mShared = false;
        mElems.mAllowSharing = true;
    }
    return *this;
}

LanguageResourceProxy::~LanguageResourceProxy()
{
    delete mpLocalization;
    mpLocalization = nullptr;
}

void LanguageResourceProxy::Initialize(Handle<LanguageDatabase> db)
{
    // An empty handle falls back to the game database.
    if (!db.HasObject())
        db = LanguageDatabase::GetGameLangDB();
    LanguageDatabase* lines = db.HasObject() ? db.ObjectPointer() : nullptr;
    if (!lines) {
        ConsoleBase::Log(0) << "Error in LanguageResourceProxy::Initialize(), cannot open game language database\n";
        return;
    }
    // A missing line leaves the old cache in place, unlike RefreshFromDB, which empties it.
    if (Ptr<LanguageResource> line = lines->GetResource(mLangID))
        mElems.CopyFrom(*line.Get());
}

void LanguageResourceProxy::RefreshFromDB()
{
    Handle<LanguageDatabase> db = LanguageDatabase::GetGameLangDB();
    LanguageDatabase* lines = db.HasObject() ? db.ObjectPointer() : nullptr;
    if (!lines) {
        ConsoleBase::Log(0) << "Error in LanguageResourceProxy::RefreshFromDB(), cannot open game language database\n";
        return;
    }
    // When the id is no longer in the database, the cache is emptied, so GetText(true) returns an
    // empty string for a removed line.
    if (Ptr<LanguageResource> line = lines->GetResource(mLangID))
        mElems.CopyFrom(*line.Get());
    else
        mElems.Clear();
}

String LanguageResourceProxy::GetText(bool refresh)
{
    if (refresh)
        RefreshFromDB();
    return mElems.mText;
}

String LanguageResourceProxy::GetPrefix(bool refresh)
{
    if (refresh)
        RefreshFromDB();
    return mElems.mPrefix;
}

Ptr<LanguageResource> LanguageResourceProxy::GetLangRes() const
{
    Handle<LanguageDatabase> db = LanguageDatabase::GetGameLangDB();
    // Unlike Initialize and RefreshFromDB, this lookup logs nothing when there is no game
    // database.
    LanguageDatabase* lines = db.ObjectPointer();
    return lines ? lines->GetResource(mLangID) : Ptr<LanguageResource>();
}

// --- description ---

MetaOpResult LanguageResourceProxy::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                            const MetaMemberDescription* pContextDescription,
                                                            void* pUserData)
{
    const MetaOpResult result = Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData);
    // This runs after both reading and writing, so a written proxy's cache is also refreshed. An
    // unknown id leaves the cache as it was.
    static_cast<LanguageResourceProxy*>(pObj)->Initialize(Handle<LanguageDatabase>());
    return result;
}

// ModRes describes no members.
void LanguageResourceProxy::ModRes::InternalGetMetaClassDescription(MetaClassDescription*) {}

void LanguageResourceProxy::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &MetaOperation_Serialize, nullptr};
    // Only the id is streamed; Initialize rebuilds the cached texts after serialization.
    ZQ_META_MEMBER(pDesc, m[0], LanguageResourceProxy, mLangID, 0);
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
}
