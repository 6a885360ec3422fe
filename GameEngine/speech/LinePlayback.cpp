/*
 * Plays spoken lines while chores are built. The two add-to-chore-instance handlers, one for each
 * line class, share a fixed order. They prepare the current resource's playback controller, attach
 * a subtitle that reads that controller, then add lip sync and voice to the agent instance through
 * the add-to-chore-instance operation. The add-to-chore handler only walks the stored animation
 * and voice handles of the line, or of the line its alias resolves to, so those objects join the
 * chore. Aliases are resolved through the global language lookup, and an unresolved alias leaves
 * only the subtitle.
 */
#include "speech/LinePlayback.h"

#include "animation/AnimOrChore.h"
#include "animation/ChoreInst.h"
#include "animation/LipSync.h"
#include "core/debug/ConsoleBase.h"
#include "language/DialogInstanceID.h"
#include "language/LanguageDB.h"
#include "language/LanguageRes.h"
#include "language/LanguageResource.h"
#include "language/LanguageServices.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySet.h"
#include "playback/PlaybackController.h"
#include "resources/cache/Handle.h"
#include "scene/Agent.h"
#include "scene/SubtitleDialogServices.h"
#include "speech/Subtitle.h"

namespace {

// The agent's AnimOrChore under `key`, searching parents; null without a property set or key.
const AnimOrChore* AgentAnimOrChore(const ChoreAgentInst& instance, const Symbol& key)
{
    PropertySet* props = instance.mpAgent ? instance.mpAgent->GetRuntimeProperties() : nullptr;
    return props ? props->GetKeyValue<AnimOrChore>(key, true) : nullptr;
}

void PlayOn(ChoreAgentInst& instance, void* object, const MetaClassDescription* cls)
{
    // Both the object and its class are needed to run the operation. A handle with no loaded
    // object yields null and is skipped without a message.
    if (object && cls)
        RunAddToChoreInst(object, cls, &instance);
}

// The line a line stands for, or the line itself without an alias. Null when the alias is nowhere.
LanguageRes* SpokenLine(LanguageRes* line)
{
    // The alias is compared as an unsigned id, and zero means the line stands for nothing else.
    if (uint32_t(line->mIDAlias) == 0)
        return line;
    // A null result makes the callers skip lip sync and voice, leaving only the subtitle of the
    // named line.
    return LanguageDB::FindResourceGlobal(uint32_t(line->mIDAlias), nullptr, true);
}

}  // namespace

namespace LinePlayback {

// The priority and voice flag are set on every call. A dialog record is added only when a real
// instance id is given.
void PrepareController(PlaybackController& controller, int dialogInstanceID)
{
    controller.SetPriority(kLinePriority);
    controller.mFlags.Set(PlaybackController::ePlaybackVoice);
    if (dialogInstanceID == DialogInstanceID::kNone)
        return;
    // The record is made through the class description, so it is of the described type. It is then
    // handed to the controller under that class's object-data name.
    auto* record =
        static_cast<DialogInstanceID*>(MetaClassDescription_Typed<DialogInstanceID>::GetMetaClassDescription()->New());
    record->mID = dialogInstanceID;
    controller.AddObjData(record, DialogInstanceID::ObjectDataName());
}

namespace {

template <class LineHandle>
void AttachSubtitleOfLine(ChoreAgentInst& instance, const LineHandle& line)
{
    // Without the resource's controller the subtitle would have nothing to watch, so none is made.
    PlaybackController* controller = instance.mpCurrentResourceController.Get();
    if (!controller)
        return;
    Subtitle* subtitle = new Subtitle();
    // Subtitle's operator new is declared noexcept, so a failed allocation yields null rather than
    // throwing, which is why this check is reachable.
    if (!subtitle) {
        ConsoleBase::Log(0) << "No memory for the subtitle of " << line.GetObjectName() << "\n";
        return;
    }
    // For example, a resource flagged both start and end gives eBeginSequence|eEndSequence. That
    // is a one-line sequence that opens when it comes into view and closes when it leaves.
    uint32_t sequenceFlags = 0;
    if (const ChoreResource* resource = instance.mpCurrentResource) {
        if (resource->mFlags.Test(ChoreResource::eSubtitleSequenceStart))
            sequenceFlags |= Subtitle::eBeginSequence;
        if (resource->mFlags.Test(ChoreResource::eSubtitleSequenceEnd))
            sequenceFlags |= Subtitle::eEndSequence;
    }
    subtitle->SetSequenceFlags(sequenceFlags);
    // The chore's name becomes the sequence description. It is the key in the subtitles' set of
    // open sequences, so lines of one chore share a sequence.
    if (instance.mpChoreAgent && instance.mpChoreAgent->GetChore())
        subtitle->SetSequenceDescription(instance.mpChoreAgent->GetChore()->mName);
    // Display binds the controller and the typed line handle first. The subtitle then joins the
    // controller as anonymous object data.
    subtitle->Display(Ptr<PlaybackController>(controller), line);
    controller->AddObjDataAnon(subtitle);
}

}  // namespace

// There are two overloads so that Subtitle::Display receives the handle type matching the line
// class.
void AttachSubtitle(ChoreAgentInst& instance, const Handle<LanguageRes>& line) { AttachSubtitleOfLine(instance, line); }

void AttachSubtitle(ChoreAgentInst& instance, const Handle<LanguageResource>& line)
{
    AttachSubtitleOfLine(instance, line);
}

void PlayLipSync(ChoreAgentInst& instance, const HandleBase& animation)
{
    Handle<Animation> lipSync(animation);
    Animation* played = nullptr;
    // The line's own animation comes first. Next comes the agent's mumble-mouth property: its
    // animation if it has one, otherwise its chore, which is added at once and leaves played null.
    if (lipSync.HasObject()) {
        played = lipSync.ObjectPointer();
    } else if (const AnimOrChore* mumble = AgentAnimOrChore(instance, kPropKeyMumbleMouth)) {
        played = mumble->mhAnim.ObjectPointer();
        if (!played) {
            if (Chore* chore = mumble->mhChore.ObjectPointer())
                PlayOn(instance, chore, MetaClassDescription_Typed<Chore>::GetMetaClassDescription());
        }
    }
    if (played)
        PlayOn(instance, played, played->GetMetaClassDescription());
    // The phoneme base animation is added whether or not anything above played. The AnimOrChore's
    // bool test decides whether it holds anything.
    if (const AnimOrChore* base = AgentAnimOrChore(instance, kPropKeyPhonemeBaseAnimation)) {
        if (*base)
            PlayOn(instance, base->GetObjectPointer(), base->GetObjectMetaClassDescription());
    }
}

void PlayVoice(ChoreAgentInst& instance, const HandleBase& voice, const String& line)
{
    // When the voice has no object, LogIfMissing gets a message such as "The voice of line "
    // followed by the resource name.
    if (voice.HasObject())
        PlayOn(instance, voice.GetHandleObjectPointer(), voice.GetHandleMetaClassDescription());
    else
        voice.LogIfMissing(("The voice of line " + line).c_str());
}

}  // namespace LinePlayback

MetaOpResult LanguageRes_AddToChore(void* pObj, const MetaClassDescription* pClass,
                                    const MetaMemberDescription* pMember, void* pUserData)
{
    // The default operation always runs on the line itself first. A null object or an unresolved
    // alias then ends here with success.
    Meta::MetaOperation_AddToChore(pObj, pClass, pMember, pUserData);
    LanguageRes* line = pObj ? SpokenLine(static_cast<LanguageRes*>(pObj)) : nullptr;
    if (!line)
        return eMetaOp_Succeed;
    // Only the stored handles count: a default name is not part of the chore. Asking for the
    // object stamps its record, which keeps it loaded.
    for (const HandleBase* stored : {&line->mhAnimation, &line->mhVoiceData}) {
        if (void* object = stored->GetHandleObjectPointer())
            Meta::MetaOperation_AddToChore(object, stored->GetHandleMetaClassDescription(), nullptr, pUserData);
    }
    return eMetaOp_Succeed;
}

MetaOpResult LanguageRes_AddToChoreInst(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                        void* pUserData)
{
    LanguageRes* line = static_cast<LanguageRes*>(pObj);
    ChoreAgentInst* instance = pUserData ? ChoreAgentInst::FromOperationArgument(pUserData) : nullptr;
    PlaybackController* controller = instance ? instance->mpCurrentResourceController.Get() : nullptr;
    // An invalid result comes back when there is no line, no instance, or no controller on the
    // instance; nothing has been changed then.
    if (!line || !controller)
        return eMetaOp_Invalid;
    // The controller is prepared before the subtitle is attached, because the subtitle's display
    // step reads the controller.
    LinePlayback::PrepareController(*controller, LanguageDialogServices::Get().GetCurrentInstanceID());
    // The subtitle is built from the named line's own resource name, not from its alias target.
    LinePlayback::AttachSubtitle(*instance, Handle<LanguageRes>(line->GetResourceName()));

    LanguageRes* spoken = SpokenLine(line);
    // An unresolved alias still succeeds, with only the subtitle attached.
    if (!spoken)
        return eMetaOp_Succeed;
    // Silence is read from the spoken line, which may be the alias target rather than the named
    // line.
    const bool silent = spoken->mFlags.Test(LanguageRes::eIsSilent);
    const ChoreResource* resource = instance->mpCurrentResource;
    // With no current resource, lip sync is allowed.
    const bool noLipSync = resource && resource->mFlags.Test(ChoreResource::eNoLipSync | ChoreResource::eNoLipSyncToo);
    if (!noLipSync && !silent)
        LinePlayback::PlayLipSync(*instance, spoken->RetrieveAnimation(false));
    if (!silent)
        LinePlayback::PlayVoice(*instance, spoken->RetrieveVoiceData(true), line->GetResourceName());
    return eMetaOp_Succeed;
}

MetaOpResult LanguageResource_AddToChoreInst(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                             void* pUserData)
{
    LanguageResource* line = static_cast<LanguageResource*>(pObj);
    ChoreAgentInst* instance = pUserData ? ChoreAgentInst::FromOperationArgument(pUserData) : nullptr;
    PlaybackController* controller = instance ? instance->mpCurrentResourceController.Get() : nullptr;
    if (!line || !controller)
        return eMetaOp_Invalid;
    // Classic lines take their instance id from the subtitle dialog services, not from the
    // language dialog services.
    LinePlayback::PrepareController(*controller, SubtitleDialogServices::Get().CurrentDialogInstanceID());
    LinePlayback::AttachSubtitle(*instance, Handle<LanguageResource>(line->GetResourceName()));

    const bool silent = line->mFlags.Test(LanguageResource::eIsSilent);
    const ChoreResource* resource = instance->mpCurrentResource;
    const bool noLipSync = resource && resource->mFlags.Test(ChoreResource::eNoLipSync | ChoreResource::eNoLipSyncToo);
    // Only the line's own animation plays here. When it is missing nothing plays, with no mumble
    // or phoneme base fallback.
    if (!noLipSync && !silent) {
        Handle<Animation> lipSync(line->RetrieveAnimation());
        if (Animation* animation = lipSync.ObjectPointer())
            RunAddToChoreInst(animation, animation->GetMetaClassDescription(), instance);
    }
    if (!silent)
        LinePlayback::PlayVoice(*instance, line->RetrieveVoiceData(), line->GetResourceName());
    return eMetaOp_Succeed;
}
