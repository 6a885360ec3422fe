/*
 * Implements one language line: reading its id from a resource name, choosing a localized variant,
 * timing it, finding its voice and animation, and the cache operations that load a line by name.
 * Load and ExistsResource parse the id, search the live LanguageDB databases and hand back that
 * database's own line; AddToCache then keeps the record in mHOI and pins it. Resource locks pass
 * on to the dialog graphs of every loaded database holding the id. A line's length is taken from a
 * positive override first, then a loaded voice, then text timing.
 */
#include "language/LanguageRes.h"

#include "core/CoreValueTypesMeta.h"
#include "core/debug/ConsoleBase.h"
#include "engine/GameEngine.h"
#include "language/ForeignHandle.h"
#include "language/LanguageDB.h"
#include "language/LanguageServices.h"
#include "language/LineRecord.h"
#include "language/MarkedText.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "resources/cache/HandleObjectInfo.h"

#include <cctype>
#include <cmath>

// The valid field values for ConstructID; each excludes 0, and the maxima fill 11, 9 and 12 bits.
const TRange<uint32_t> LanguageRes::msProjIDRange(1, 2047);
const TRange<uint32_t> LanguageRes::msLangIDRange(1, 511);
const TRange<uint32_t> LanguageRes::msResIDRange(1, 4095);

namespace {

// An override at or below this magnitude counts as unset, so TestForLengthOverride may fill it in.
constexpr float kLengthEpsilon = 0.000001f;
const char* const kActingCommandBegin = "{";
const char* const kActingCommandEnd = "}";

}  // namespace

uint32_t LanguageRes::IDFromResourceName(const String& name)
{
    const char* p = name.c_str();
    // Skips leading white space; the cast keeps std::isspace defined for bytes above 127.
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    // Only one sign is taken, so "+-5" reaches no digits and gives 0; a name with no leading
    // digits, such as "abc", also gives 0.
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    uint64_t value = 0;
    bool overflow = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + uint64_t(*p - '0');
        // Once past the 32-bit maximum the value is clamped, so further digits cannot grow the
        // 64-bit accumulator; "4294967296" gives 0xFFFFFFFF.
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;
        }
    }
    // Overflow wins over the sign: "-99999999999" also gives 0xFFFFFFFF.
    if (overflow)
        return 0xFFFFFFFFu;
    // A negative value wraps modulo 2^32: "-1" gives 0xFFFFFFFF and "-5" gives 4294967291. Reading
    // stops at the first non-digit, so "12.langres" gives 12.
    return negative ? uint32_t(0u - uint32_t(value)) : uint32_t(value);
}

// Resets every stored field to its default and, through ClearHOI, lets go of the cache record, so
// the next lookup by name loads afresh.
void LanguageRes::Clear()
{
    mID = 0;
    mIDAlias = 0;
    mFlags = Flags();
    mLengthOverride = 0.0f;
    mResolvedLocalData.Clear();
    mhAnimation.Clear();
    mhVoiceData.Clear();
    mLocalData.Clear();
    ClearHOI();
}

// Uses the primary id, never the alias: id 12 gives "12.lang".
String LanguageRes::GetResourceName() const { return String(uint32_t(mID)) + ".lang"; }

const LanguageResLocal* LanguageRes::GetBestLocalizedMatch(const LocalizeInfo& wanted) const
{
    // A resolved line answers with its single resolved variant, whatever is wanted.
    if (mFlags.Test(eResolved))
        return &mResolvedLocalData;
    if (mLocalData.mSize == 0)
        return nullptr;
    // The first variant is the fallback and the best score starts at 0, so only a strictly higher
    // score displaces it; scores 0, 3, 3 pick the second variant.
    const LanguageResLocal* best = &mLocalData[0];
    int bestScore = 0;
    for (const LanguageResLocal& variant : mLocalData) {
        const int score = variant.mLocalInfo.MatchScore(wanted);
        if (score > bestScore) {
            best = &variant;
            bestScore = score;
        }
    }
    return best;
}

const LanguageResLocal* LanguageRes::GetExactLocalizedMatch(const LocalizeInfo& wanted) const
{
    // A resolved line compares only its resolved variant; mLocalData is not searched then.
    if (mFlags.Test(eResolved))
        return mResolvedLocalData.mLocalInfo == wanted ? &mResolvedLocalData : nullptr;
    for (const LanguageResLocal& variant : mLocalData) {
        if (variant.mLocalInfo == wanted)
            return &variant;
    }
    return nullptr;
}

String LanguageRes::GetText(const LocalizeInfo& wanted, bool exact) const
{
    const LanguageResLocal* variant = exact ? GetExactLocalizedMatch(wanted) : GetBestLocalizedMatch(wanted);
    if (!variant)
        return String();
    // An empty text is still returned; the log line is the only sign of it.
    if (variant->mText.empty())
        ConsoleBase::Log(0) << "Missing text for localization " << uint32_t(mID) << "\n";
    return variant->mText;
}

String LanguageRes::GetPrefix(const LocalizeInfo& wanted, bool exact) const
{
    const LanguageResLocal* variant = exact ? GetExactLocalizedMatch(wanted) : GetBestLocalizedMatch(wanted);
    return variant ? variant->mPrefix : String();
}

float LanguageRes::GetTextLength(const LocalizeInfo& wanted) const
{
    const LanguageResLocal* variant = GetBestLocalizedMatch(wanted);
    // Without a variant the letter count is 0, so the minimum wins; 40 letters at 0.05 seconds
    // each give 2 seconds, which a 3-second minimum overrides.
    const float letters = variant ? float(variant->mText.length()) : 0.0f;
    const float timed = letters * GameEngine::GetTextSecondsPerLetter();
    const float minimum = GameEngine::GetTextMinSeconds();
    return timed > minimum ? timed : minimum;
}

float LanguageRes::GetVoiceLength() const
{
    // The voice must load; one that does not gives 0 seconds.
    const HandleBase voice = RetrieveVoiceData(true);
    void* sound = voice.GetHandleObjectPointer();
    if (!sound)
        return 0.0f;
    float length = 0.0f;
    // The sound's own class answers through its GetLength meta operation, writing into length.
    PerformMetaOperation(sound, voice.GetHandleMetaClassDescription(), nullptr, eMetaOpGetLength, nullptr, &length);
    return length;
}

void LanguageRes::TestForLengthOverride(const LocalizeInfo& wanted)
{
    const LanguageResLocal* variant = GetBestLocalizedMatch(wanted);
    // Only a silent line with no override yet is scanned; an existing override beyond the epsilon,
    // positive or negative, is kept.
    if (!variant || !mFlags.Test(eIsSilent) || std::fabs(mLengthOverride) > kLengthEpsilon)
        return;
    DCArray<String> commands;
    // Collects the acting commands marked off by "{" and "}" in the best variant's text.
    RetrieveMarkedText(variant->mText, commands, kActingCommandBegin, kActingCommandEnd, nullptr);
    LanguageActingServices& acting = LanguageActingServices::Get();
    for (String& command : commands) {
        command.RemoveSurroundingWhitespace();
        float seconds = 0.0f;
        const LanguageActingServices::ParsedCommand kind =
            acting.ParseActingCommand(command, variant->mPrefix, seconds);
        // Commands that are not silent are skipped; the first silent one ends the scan whether or
        // not it carried seconds.
        if (kind != LanguageActingServices::eSilentCommand)
            continue;
        // Zero or negative seconds leave the override unset, so the next call scans again.
        if (seconds > 0.0f)
            mLengthOverride = seconds;
        return;
    }
}

float LanguageRes::GetLength(const LocalizeInfo& wanted)
{
    // Runs first so a silent line's acting command can supply the override before the voice and
    // the text are considered.
    TestForLengthOverride(wanted);
    if (mLengthOverride > 0.0f)
        return mLengthOverride;
    const HandleBase voice = RetrieveVoiceData(true);
    // RetrieveVoiceData(true) falls back to mhVoiceData when the default voice does not load, so
    // this tests whatever that handle holds.
    if (voice.GetHandleObjectPointer())
        return GetVoiceLength();
    return GetTextLength(wanted);
}

uint32_t LanguageRes::DefaultResourceID() const
{
    // An alias of 0, or one equal to the id, falls back to the id: id 12 with alias 7 gives 7;
    // with alias 12 or 0 it gives 12.
    return (uint32_t(mIDAlias) != 0 && uint32_t(mIDAlias) != uint32_t(mID)) ? uint32_t(mIDAlias) : uint32_t(mID);
}

HandleBase LanguageRes::RetrieveVoiceData(bool mustExist) const
{
    // A stored voice name wins outright, whether or not it loads.
    if (!mhVoiceData.GetObjectName().empty())
        return mhVoiceData;
    HandleBase voice;
    ForeignHandleSet(voice, eForeignHandle_SoundData, String(DefaultResourceID()) + ".wav");
    // The stored handle reached here has no name, so a default voice that does not load yields a
    // nameless handle.
    if (mustExist && !voice.GetHandleObjectPointer())
        return mhVoiceData;
    return voice;
}

HandleBase LanguageRes::RetrieveAnimation(bool) const
{
    // eNoAnim wins over a stored animation.
    if (mFlags.Test(eNoAnim))
        return HandleBase();
    if (!mhAnimation.GetObjectName().empty())
        return mhAnimation;
    HandleBase animation;
    // Unlike the voice, the default animation is returned whether or not it loads; the argument is
    // ignored.
    ForeignHandleSet(animation, eForeignHandle_Animation, String(DefaultResourceID()) + ".anm");
    return animation;
}

// The line is passed with its record, so only a record that still holds this line is unpinned and
// emptied.
void LanguageRes::ClearHOI() { ReleaseLineRecord(mHOI, this); }

// --- meta operations ---

MetaOpResult LanguageRes::MetaOperation_AddToCache(void* pObj, const MetaClassDescription*,
                                                   const MetaMemberDescription*, void* pUserData)
{
    LanguageRes* line = static_cast<LanguageRes*>(pObj);
    HandleObjectInfo* record = static_cast<HandleObjectInfo*>(pUserData);
    // Keeps a counted handle to the record so ClearHOI can reach it later; the pin stops the cache
    // from unloading a line its database owns.
    line->mHOI.SetObject(record);
    if (record)
        record->LockAsNotUnloadable(true);
    return eMetaOp_Succeed;
}

MetaOpResult LanguageRes::MetaOperation_GetLength(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                                  void* pUserData)
{
    const LanguageRes* line = static_cast<const LanguageRes*>(pObj);
    float* result = static_cast<float*>(pUserData);
    Ptr<LanguageDB> db;
    // Measures the line found in the live databases, using that database's active localizations,
    // not this object; when no line or database is found the length is 0.
    LanguageRes* found = LanguageDB::FindResourceGlobal(line->mID, &db, true);
    const float length = (found && db) ? found->GetLength(*db->GetActiveLocalizations()) : 0.0f;
    // A null result pointer is tolerated; the operation reports success either way.
    if (result)
        *result = length;
    return eMetaOp_Succeed;
}

MetaOpResult LanguageRes::MetaOperation_ScriptLock(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                   void*)
{
    // Script locks and unlocks do nothing for lines but still succeed.
    return eMetaOp_Succeed;
}

namespace {

LanguageRes* FindNamedLine(const String& name, uint32_t& id)
{
    // The parsed id is handed back to the caller even when no line is found.
    id = LanguageRes::IDFromResourceName(name);
    Ptr<LanguageDB> db;
    LanguageRes* line = LanguageDB::FindResourceGlobal(id, &db, false);
    // A missing id is only logged; the caller decides what the failure means.
    if (!line)
        ConsoleBase::Log(0) << "Warning, attempting to load non-existent language resource with id: " << id << "\n";
    return line;
}

MetaOpResult ChangeGraphLocks(const LanguageRes* line, int delta)
{
    DCArray<Ptr<LanguageDB>> databases;
    // Every loaded database that contains the id is visited, so one line can lock or unlock
    // several graphs.
    LanguageDB::FindLoadedDBsContainingID(line->mID, databases, true);
    LanguageDialogServices& dialogs = LanguageDialogServices::Get();
    for (const Ptr<LanguageDB>& db : databases) {
        const String graph = dialogs.FindDlgNameByLanguageDB(*db);
        // A database that belongs to no dialog graph is skipped.
        if (graph.empty())
            continue;
        HandleBase handle;
        ForeignHandleSet(handle, eForeignHandle_Dlg, graph);
        // Only a loaded graph has its lock count changed, by +1 for a resource lock and -1 for an
        // unlock, so locks and unlocks must come in pairs to stay balanced.
        if (handle.GetHandleObjectPointer())
            handle.GetHandleObjectInfo()->ModifyLockCount(delta);
    }
    return eMetaOp_Succeed;
}

}  // namespace

MetaOpResult LanguageRes::MetaOperation_Load(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                             void* pUserData)
{
    Meta::LoadInfo* request = static_cast<Meta::LoadInfo*>(pUserData);
    // Cleared first so a failed lookup reports not loaded and no object.
    request->mpObject = nullptr;
    request->mbLoaded = false;
    uint32_t id = 0;
    if (LanguageRes* line = FindNamedLine(request->mName, id)) {
        // The object is the database's own line rather than a new one, which is why the
        // description carries no delete function.
        request->mpObject = line;
        request->mbLoaded = true;
    }
    return eMetaOp_Succeed;
}

MetaOpResult LanguageRes::MetaOperation_ExistsResource(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                       void* pUserData)
{
    Meta::ExistsResourceInfo* request = static_cast<Meta::ExistsResourceInfo*>(pUserData);
    uint32_t id = 0;
    // Existence runs the same id lookup as loading, so a name exists exactly when it would load.
    request->mbExists = FindNamedLine(request->mName, id) != nullptr;
    return eMetaOp_Succeed;
}

MetaOpResult LanguageRes::MetaOperation_ResourceLock(void* pObj, const MetaClassDescription*,
                                                     const MetaMemberDescription*, void*)
{
    return ChangeGraphLocks(static_cast<const LanguageRes*>(pObj), 1);
}

MetaOpResult LanguageRes::MetaOperation_ResourceUnlock(void* pObj, const MetaClassDescription*,
                                                       const MetaMemberDescription*, void*)
{
    return ChangeGraphLocks(static_cast<const LanguageRes*>(pObj), -1);
}

// --- descriptions ---

void LanguageResLocal::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[3];
    ZQ_META_MEMBER(pDesc, m[0], LanguageResLocal, mPrefix, 0);
    ZQ_META_MEMBER(pDesc, m[1], LanguageResLocal, mText, 0);
    ZQ_META_MEMBER(pDesc, m[2], LanguageResLocal, mLocalInfo, 0);
}

void LanguageRes::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // The arrays are static because the description keeps pointers to them after this call
    // returns.
    static MetaMemberDescription m[8];
    static MetaOperationDescription sOps[9];
    typedef MetaClassDescription_Typed<LanguageRes> Typed;
    // The delete slot is null, so the cache cannot free a line that its database owns.
    static constexpr MetaClassFunctionTable kNoDelete = {&Typed::New,           nullptr,         &Typed::Construct,
                                                         &Typed::CopyConstruct, &Typed::Destroy, nullptr};
    pDesc->mpFunctionTable = &kNoDelete;
    pDesc->mExtension = "lang";
    ZQ_META_MEMBER(pDesc, m[0], LanguageRes, mID, 0);
    ZQ_META_MEMBER(pDesc, m[1], LanguageRes, mIDAlias, 0);
    ZQ_META_FOREIGN_HANDLE_MEMBER(pDesc, m[2], LanguageRes, mhAnimation, eForeignHandle_Animation);
    ZQ_META_FOREIGN_HANDLE_MEMBER(pDesc, m[3], LanguageRes, mhVoiceData, eForeignHandle_SoundData);
    ZQ_META_MEMBER(pDesc, m[4], LanguageRes, mLocalData, 0);
    ZQ_META_MEMBER(pDesc, m[5], LanguageRes, mLengthOverride, 0);
    ZQ_META_MEMBER(pDesc, m[6], LanguageRes, mResolvedLocalData, 0);
    ZQ_META_MEMBER(pDesc, m[7], LanguageRes, mFlags, 0);
    // The names get bits 1 << i, matching eSynthesized through eNoAnim in order; eResolved gets no
    // name.
    static MetaFlagValue sFlagNames[6];
    const char* const names[6] = {"Synthesized", "Lipsync ignore text", "Hide Subtitles",
                                  "Is Voiced",   "Is Silent",           "No Anim"};
    for (int i = 0; i < 6; ++i)
        m[7].AddFlagValue(&sFlagNames[i], names[i], 1u << i);
    const struct {
        int mId;
        MetaOperation mpFn;
    } ops[] = {
        {eMetaOpAddToCache, &MetaOperation_AddToCache},         {eMetaOpGetLength, &MetaOperation_GetLength},
        {eMetaOpObjectState, &Meta::MetaOperation_ObjectState}, {eMetaOpScriptLock, &MetaOperation_ScriptLock},
        {eMetaOpScriptUnlock, &MetaOperation_ScriptLock},       {eMetaOpLoad, &MetaOperation_Load},
        {eMetaOpResourceUnlock, &MetaOperation_ResourceUnlock}, {eMetaOpResourceLock, &MetaOperation_ResourceLock},
        {eMetaOpExistsResource, &MetaOperation_ExistsResource},
    };
    // Each entry replaces the default operation for its id; ScriptLock serves both the lock and
    // the unlock.
    for (size_t i = 0; i < sizeof(ops) / sizeof(ops[0]); ++i) {
        sOps[i].mId = ops[i].mId;
        sOps[i].mpOpFn = ops[i].mpFn;
        pDesc->InstallSpecializedMetaOperation(&sOps[i]);
    }
}
