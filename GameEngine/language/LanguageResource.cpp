/*
 * Holds one line of the classic language database and derives what playback needs from it. That
 * means default voice and animation handles named after the id, and a length in seconds taken from
 * a silent command, the voice or the text timing. Setters that touch the id, text, sharing, voice
 * or animation clear the length cache, so GetLength computes it again. The meta operations let a
 * name such as "12.langres" load without a file by looking id 12 up in the game database.
 * AddToCache pins the cache record, which the line then holds until ClearHOI releases it.
 */
#include "language/LanguageResource.h"

#include "core/CoreValueTypesMeta.h"
#include "core/debug/ConsoleBase.h"
#include "engine/GameEngine.h"
#include "language/ForeignHandle.h"
#include "language/LanguageDatabase.h"
#include "language/LanguageServices.h"
#include "language/LineRecord.h"
#include "language/MarkedText.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/ops/PtrMeta.h"
#include "meta/stream/MetaStream.h"
#include "resources/cache/HandleObjectInfo.h"

#include <cctype>
#include <climits>
#include <cstdio>

const char* const LanguageResource::msStripCommentsKey = "Strip director's comments";

namespace {

// These delimiters let RetrieveMarkedText pull acting commands out of the text in GetLength.
const char* const kClassicCommandBegin = "{";
const char* const kClassicCommandEnd = "}";

// Whether the sound or animation behind a handle is loaded or can be loaded.
bool ClassicSoundAvailable(const HandleBase& handle)
{
    // A handle counts only when it names something and its object pointer comes back non-null.
    return !handle.IsEmpty() && handle.GetHandleObjectPointer() != nullptr;
}

}  // namespace

// SetID(0) builds the name "0.langres" and clears the length cache, so even a default line has a
// resource name.
LanguageResource::LanguageResource() { SetID(0); }

LanguageResource::LanguageResource(const LanguageResource& other)
    : mId(other.mId), mPrefix(other.mPrefix), mText(other.mText), mhAnimation(other.mhAnimation),
      mhVoiceData(other.mhVoiceData), mShared(other.mShared), mAllowSharing(other.mAllowSharing),
      mbNoAnim(other.mbNoAnim), mFlags(other.mFlags), mName(other.mName), mCachedLength(other.mCachedLength),
      mbLengthCacheValid(other.mbLengthCacheValid), mHOI(other.mHOI)
{
}

LanguageResource& LanguageResource::operator=(const LanguageResource& other)
{
    if (this == &other)
        return *this;
    // The old record is released before mHOI is overwritten, so a record that held this line is
    // let go first.
    ClearHOI();
    mId = other.mId;
    mPrefix = other.mPrefix;
    mText = other.mText;
    mhAnimation = other.mhAnimation;
    mhVoiceData = other.mhVoiceData;
    mShared = other.mShared;
    mAllowSharing = other.mAllowSharing;
    mbNoAnim = other.mbNoAnim;
    mFlags = other.mFlags;
    mName = other.mName;
    mCachedLength = other.mCachedLength;
    mbLengthCacheValid = other.mbLengthCacheValid;
    mHOI = other.mHOI;
    return *this;
}

LanguageResource::~LanguageResource()
{
    // ClearHOI runs first, so a cache record that still refers to this line is released while the
    // line is whole.
    ClearHOI();
    DeleteOwned();
}

void LanguageResource::DeleteOwned()
{
    delete mpLocalization;
    mpLocalization = nullptr;
    if (mpLipsyncAnimation) {
        // The animation is deleted through its class description; if no such class is found, the
        // pointer is only cleared.
        if (const MetaClassDescription* animation = ForeignResourceClass(eForeignHandle_Animation))
            animation->Delete(mpLipsyncAnimation);
        mpLipsyncAnimation = nullptr;
    }
}

void LanguageResource::SetID(int id)
{
    mId = id;
    char name[32];
    // 32 bytes hold any id: the longest name, "-2147483648.langres", needs 20 bytes with the
    // terminator.
    std::snprintf(name, sizeof(name), "%d.%s", id, kExtension);
    mName = name;
    ClearLengthCache();
}

void LanguageResource::SetText(const String& text)
{
    mText = text;
    LanguageDatabase::EnforceNewlines(mText);
    mText.RemoveSurroundingWhitespace();
    ClearLengthCache();
}

void LanguageResource::SetShared(bool shared)
{
    mShared = shared;
    ClearLengthCache();
}

void LanguageResource::SetVoiceData(const HandleBase& voice)
{
    mhVoiceData = voice;
    ClearLengthCache();
}

void LanguageResource::SetAnimation(const HandleBase& animation)
{
    mhAnimation = animation;
    ClearLengthCache();
}

HandleBase LanguageResource::RetrieveVoiceData() const
{
    // A stored handle that names a resource always wins, even when its sound cannot be loaded.
    if (!mhVoiceData.GetObjectName().empty())
        return mhVoiceData;
    HandleBase voice;
    // The fallback name comes from the id, so id 42 gives "42.wav". It is used only if that sound
    // is available; otherwise the empty stored handle is returned.
    ForeignHandleSet(voice, eForeignHandle_SoundData, String(mId) + ".wav");
    return ClassicSoundAvailable(voice) ? voice : mhVoiceData;
}

HandleBase LanguageResource::RetrieveAnimation() const
{
    // mbNoAnim overrides even a stored animation handle.
    if (mbNoAnim)
        return HandleBase();
    if (!mhAnimation.GetObjectName().empty())
        return mhAnimation;
    HandleBase animation;
    // Unlike the voice, the default "<id>.anm" handle is returned without checking that the
    // animation exists.
    ForeignHandleSet(animation, eForeignHandle_Animation, String(mId) + ".anm");
    return animation;
}

float LanguageResource::GetTextLength() const
{
    // Worked example: 40 letters at 0.05 s per letter give 2 s, and with a 3 s minimum the result
    // is 3 s. An empty text always gives the minimum.
    const float timed = float(mText.length()) * GameEngine::GetTextSecondsPerLetter();
    const float minimum = GameEngine::GetTextMinSeconds();
    return timed > minimum ? timed : minimum;
}

float LanguageResource::GetVoiceLength() const
{
    const HandleBase voice = RetrieveVoiceData();
    // Only a loaded sound is asked for its length, through its own class's eMetaOpGetLength; every
    // other case gives 0.
    void* sound = ClassicSoundAvailable(voice) ? voice.GetHandleObjectPointer() : nullptr;
    if (!sound)
        return 0.0f;
    float length = 0.0f;
    PerformMetaOperation(sound, voice.GetHandleMetaClassDescription(), nullptr, eMetaOpGetLength, nullptr, &length);
    return length;
}

float LanguageResource::GetLength()
{
    // The silent-command parse runs once per cache validity. mCachedLength is reset to -1 first,
    // so a silent line with no usable command falls through to voice or text timing.
    if (mFlags.Test(eIsSilent) && !mbLengthCacheValid) {
        mCachedLength = -1.0f;
        DCArray<String> commands;
        RetrieveMarkedText(mText, commands, kClassicCommandBegin, kClassicCommandEnd, nullptr);
        LanguageActingServices& acting = LanguageActingServices::Get();
        for (String& command : commands) {
            command.RemoveSurroundingWhitespace();
            float seconds = -1.0f;
            // Only the first command that the acting services classify as silent counts. The loop
            // stops there even when its seconds are not positive, so later silent commands are
            // never tried.
            if (acting.ParseActingCommand(command, mPrefix, seconds) != LanguageActingServices::eSilentCommand)
                continue;
            if (seconds > 0.0f)
                mCachedLength = seconds;
            break;
        }
        mbLengthCacheValid = true;
    }
    // Any positive cached length is used before the voice and the text.
    if (mCachedLength > 0.0f)
        return mCachedLength;
    // The voice's length is used when a loadable voice exists; otherwise the length comes from the
    // text timing.
    if (ClassicSoundAvailable(RetrieveVoiceData()))
        return GetVoiceLength();
    return GetTextLength();
}

int LanguageResource::IDFromResourceName(const String& name)
{
    const char* p = name.c_str();
    bool negative = false;
    // An optional sign is consumed, and only '-' makes the value negative.
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Digits stop accumulating once the value passes INT_MAX + 1, which keeps long long from
        // overflowing while leaving enough to clamp. So "99999999999" stops growing and then
        // clamps to INT_MAX.
        if (value <= static_cast<long long>(INT_MAX) + 1)
            value = value * 10 + (*p - '0');
    }
    if (negative)
        value = -value;
    // "-2147483648" gives exactly INT_MIN and "3000000000" gives INT_MAX; a name without leading
    // digits gives 0.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}

void LanguageResource::ClearHOI() { ReleaseLineRecord(mHOI, this); }

// --- meta operations ---

namespace {

// The game database's line named by a resource name, with the warning when it is missing. False
// without a game database (nothing is said then).
bool FindClassicNamedLine(const String& name, LanguageResource*& line)
{
    // line is reset first, so callers see null on every failure path.
    line = nullptr;
    Handle<LanguageDatabase> game = LanguageDatabase::GetGameLangDB();
    LanguageDatabase* db = game.ObjectPointer();
    if (!db)
        return false;
    const int id = LanguageResource::IDFromResourceName(name);
    line = db->GetResource(id).Get();
    if (!line)
        ConsoleBase::Log(0) << "Warning, attempting to load non-existent language resource with id: " << id << "\n";
    return true;
}

}  // namespace

MetaOpResult LanguageResource::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                       const MetaMemberDescription* pContextDescription,
                                                       void* pUserData)
{
    const MetaOpResult result = Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData);
    LanguageResource* line = static_cast<LanguageResource*>(pObj);
    // After streaming, SetID rebuilds mName from the id just read and clears the length cache,
    // neither of which is streamed.
    line->SetID(line->mId);
    return result;
}

MetaOpResult LanguageResource::MetaOperation_Load(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                  void* pUserData)
{
    Meta::LoadInfo* request = static_cast<Meta::LoadInfo*>(pUserData);
    // The request starts as not loaded, so an unknown id or a missing game database leaves it
    // empty while the operation still succeeds.
    request->mpObject = nullptr;
    request->mbLoaded = false;
    LanguageResource* line = nullptr;
    if (FindClassicNamedLine(request->mName, line) && line) {
        // The object handed back is the database's own line, which the database keeps owning.
        request->mpObject = line;
        request->mbLoaded = true;
    }
    return eMetaOp_Succeed;
}

MetaOpResult LanguageResource::MetaOperation_ExistsResource(void*, const MetaClassDescription*,
                                                            const MetaMemberDescription*, void* pUserData)
{
    Meta::ExistsResourceInfo* request = static_cast<Meta::ExistsResourceInfo*>(pUserData);
    LanguageResource* line = nullptr;
    // The line exists only when both the game database and the line are found.
    request->mbExists = FindClassicNamedLine(request->mName, line) && line;
    return eMetaOp_Succeed;
}

MetaOpResult LanguageResource::MetaOperation_GetLength(void* pObj, const MetaClassDescription*,
                                                       const MetaMemberDescription*, void* pUserData)
{
    // This calls the non-const GetLength, so the operation may parse and fill the length cache.
    if (!pObj || !pUserData)
        return eMetaOp_Fail;
    *static_cast<float*>(pUserData) = static_cast<LanguageResource*>(pObj)->GetLength();
    return eMetaOp_Succeed;
}

MetaOpResult LanguageResource::MetaOperation_AddToCache(void* pObj, const MetaClassDescription*,
                                                        const MetaMemberDescription*, void* pUserData)
{
    LanguageResource* line = static_cast<LanguageResource*>(pObj);
    HandleObjectInfo* record = static_cast<HandleObjectInfo*>(pUserData);
    // A different record is released before the new one is stored; a repeated add of the same
    // record keeps it without releasing it.
    if (line->mHOI.GetHandleObjectInfo() != record)
        line->ClearHOI();
    line->mHOI.SetObject(record);
    if (record)
        record->LockAsNotUnloadable(true);
    return eMetaOp_Succeed;
}

MetaOpResult LanguageResource::MetaOperation_Nothing(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                     void*)
{
    return eMetaOp_Succeed;
}

// --- description ---

void LanguageResource::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[10];
    static MetaOperationDescription sOps[8];
    typedef MetaClassDescription_Typed<LanguageResource> Typed;
    // No delete function: a line belongs to its database, whatever the cache does with its record.
    static constexpr MetaClassFunctionTable kNoDelete = {&Typed::New,           nullptr,         &Typed::Construct,
                                                         &Typed::CopyConstruct, &Typed::Destroy, nullptr};
    // The delete slot is null while New, Construct, CopyConstruct and Destroy stay available.
    pDesc->mpFunctionTable = &kNoDelete;
    pDesc->mExtension = kExtension;
    ZQ_META_MEMBER(pDesc, m[0], LanguageResource, mId, 0);
    ZQ_META_MEMBER(pDesc, m[1], LanguageResource, mPrefix, 0);
    ZQ_META_MEMBER(pDesc, m[2], LanguageResource, mText, 0);
    ZQ_META_FOREIGN_HANDLE_MEMBER(pDesc, m[3], LanguageResource, mhAnimation, eForeignHandle_Animation);
    ZQ_META_FOREIGN_HANDLE_MEMBER(pDesc, m[4], LanguageResource, mhVoiceData, eForeignHandle_SoundData);
    ZQ_META_MEMBER(pDesc, m[5], LanguageResource, mShared, 0);
    ZQ_META_MEMBER(pDesc, m[6], LanguageResource, mAllowSharing, 0);
    ZQ_META_MEMBER(pDesc, m[7], LanguageResource, mbNoAnim, 0);
    // A counted pointer: described, never streamed, outside the version check.
    MetaAddMember<Ptr<LanguageResource>>(pDesc, &m[8], "mpLipsyncAnimation",
                                         ZQ_META_OFFSET(LanguageResource, mpLipsyncAnimation), 0);
    ZQ_META_MEMBER(pDesc, m[9], LanguageResource, mFlags, 0);
    static MetaFlagValue sFlagNames[5];
    const char* const names[5] = {"Synthesized", "Lipsync ignore text", "Hide Subtitles", "Is Voiced", "Is Silent"};
    // The five flag names map in order to bits 1, 2, 4, 8 and 16, matching the eSynthesized to
    // eIsSilent values.
    for (int i = 0; i < 5; ++i)
        m[9].AddFlagValue(&sFlagNames[i], names[i], 1u << i);
    const struct {
        int mId;
        MetaOperation mpFn;
    } ops[] = {
        {eMetaOpSerialize, &MetaOperation_Serialize},
        {eMetaOpLoad, &MetaOperation_Load},
        {eMetaOpExistsResource, &MetaOperation_ExistsResource},
        {eMetaOpGetLength, &MetaOperation_GetLength},
        {eMetaOpAddToCache, &MetaOperation_AddToCache},
        {eMetaOpAddToChore, &MetaOperation_Nothing},
        {eMetaOpScriptLock, &MetaOperation_Nothing},
        {eMetaOpScriptUnlock, &MetaOperation_Nothing},
    };
    // Each static slot gets its id and function before it is installed; sOps has exactly as many
    // slots as ops has entries.
    for (size_t i = 0; i < sizeof(ops) / sizeof(ops[0]); ++i) {
        sOps[i].mId = ops[i].mId;
        sOps[i].mpOpFn = ops[i].mpFn;
        pDesc->InstallSpecializedMetaOperation(&sOps[i]);
    }
}
