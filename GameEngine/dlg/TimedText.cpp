/*
 * Shows a dialog exchange either as subtitles timed one line at a time or, in chore mode, as a
 * generated chore, and then reports the exchange's item complete to the dialog runtime. The
 * constructor picks the mode from msFlags. In text mode it queues the lines' language resources
 * and records which queue positions hold the first and last text. The controller's completion
 * callback sets mbAdvance. PeriodicCall uses that flag to either show the next line or report
 * completion. ReleaseLine strips the previous line's sound, voice flag and lip sync before each
 * new line and again at destruction.
 */
#include "dlg/TimedText.h"

#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "animation/Chore.h"
#include "audio/Sound.h"
#include "audio/SoundData.h"
#include "dlg/ActorAgentMapper.h"
#include "dlg/DialogExchange.h"
#include "dlg/DialogLine.h"
#include "dlg/DialogRuntimeServices.h"
#include "dlg/DialogUtils.h"
#include "engine/GameEngine.h"
#include "language/DialogInstanceID.h"
#include "language/LanguageResource.h"
#include "playback/PlaybackController.h"
#include "scene/Agent.h"
#include "speech/Subtitle.h"

#include <cfloat>
#include <cmath>

// The destructor finds the chore on its controller under this object-data name, so both uses must
// agree.
const char* const TimedText::kGeneratedChoreName = "TimedText-generated chore";
// Read only in the constructor, so a change affects only timed texts made afterwards.
int TimedText::msFlags = 0;

namespace {

// A preference that is not a finite number >= 0 counts as its default.
float TimingPreference(float value, float fallback) { return std::isfinite(value) && value >= 0.0f ? value : fallback; }

// The handle's object when the handle is of class T and the object is loaded or loads now.
template <class T>
T* LoadedAs(const HandleBase& handle)
{
    // The metaclass must match exactly, so a handle of any other class yields null rather than a
    // wrong cast.
    if (handle.IsEmpty() ||
        handle.GetHandleMetaClassDescription() != MetaClassDescription_Typed<T>::GetMetaClassDescription())
        return nullptr;
    return static_cast<T*>(handle.GetHandleObjectPointer());
}

}  // namespace

TimedText::TimedText(int id, Ptr<DialogExchange> exchange) : mDialogInstanceID(id)
{
    // The mode is fixed here for the object's lifetime.
    if (msFlags & eCreateChores) {
        mbChoreMode = true;
        Handle<Chore> chore = BuildChore(exchange);
        mpChoreController = new PlaybackController();
        PlaybackController* controller = mpChoreController.Get();
        controller->mFlags.Set(PlaybackController::ePlaybackDialogLine);
        controller->SetTime(0.0f);
        controller->SetContribution(1.0f);
        controller->mPlaybackCompletedCallbacks.AddCallback(this, &TimedText::TimedTextComplete);
        // With a null exchange BuildChore returns an empty handle, so no chore is attached, but
        // the controller still plays.
        if (Chore* made = chore.ObjectPointer()) {
            controller->AddObjData(made, Symbol(kGeneratedChoreName));
            made->CreateInstance(kDialogChorePriority, nullptr, controller);
        }
        controller->Play();
        // Returning here leaves mpTextController and mpSubtitle null and mbAdvance false, so only
        // the completion callback can lead to the report.
        return;
    }

    mpTextController = new PlaybackController();
    PlaybackController* controller = mpTextController.Get();
    controller->SetTime(0.0f);
    controller->SetContribution(1.0f);
    controller->mPlaybackCompletedCallbacks.AddCallback(this, &TimedText::TimedTextComplete);
    mpSubtitle = new Subtitle();
    auto* tag =
        static_cast<DialogInstanceID*>(MetaClassDescription_Typed<DialogInstanceID>::GetMetaClassDescription()->New());
    tag->mID = id;
    controller->AddObjData(tag, DialogInstanceID::ObjectDataName());

    // A null exchange shows nothing and is reported at the first frame step.
    const int count = exchange ? exchange->GetNumLines() : 0;
    int skipped = 0;
    for (int i = 0; i < count; ++i) {
        Ptr<DialogLine> line = exchange->GetLineAt(i);
        // Skipped lines take no queue slot, so indices are counted without them; e.g. with lines
        // [action, text, text], skipped becomes 1 and the text lines get indices 0 and 1.
        if (line && ActorAgentMapper::GameIsActionLineActor(line->mLangResProxy.GetPrefix(false))) {
            ++skipped;
            continue;
        }
        // A missing line or resource still takes a queue slot as null, so later indices stay
        // aligned; ShowNextLine passes over it.
        Ptr<LanguageResource> resource = line ? line->mLangResProxy.GetLangRes() : Ptr<LanguageResource>();
        mLangResources.Push_Back(resource);
        if (!resource)
            continue;
        String text = resource->GetText();
        DialogUtils::RemoveAllComments(text);
        // Text left empty after removing comments still shows, but it cannot begin or end the
        // subtitle sequence.
        if (!text.empty()) {
            mLastTextIndex = i - skipped;
            if (mFirstTextIndex == -1)
                mFirstTextIndex = i - skipped;
        }
    }
    // The total is kept so ShowNextLine can derive a line's index as mNumLines minus the lines
    // still queued.
    mNumLines = mLangResources.mSize;
    // The first PeriodicCall shows the first line without waiting for any completion.
    mbAdvance = true;
}

TimedText::~TimedText()
{
    // ReleaseLine uses the text controller, so it must run before the pointer is dropped.
    if (mpTextController) {
        ReleaseLine();
        // Removing the callback keeps a controller that outlives this object from calling back
        // into it.
        mpTextController->mPlaybackCompletedCallbacks.RemoveCallback(this, &TimedText::TimedTextComplete);
        mpTextController = nullptr;
    }
    delete mpSubtitle;
    mpSubtitle = nullptr;
    mLangResources.Clear();
    if (mpChoreController) {
        PlaybackController* controller = mpChoreController.Get();
        controller->mPlaybackCompletedCallbacks.RemoveCallback(this, &TimedText::TimedTextComplete);
        // Clears the handle that BuildChore set on the chore to point at itself.
        if (Chore* chore = controller->GetObjData<Chore>(Symbol(kGeneratedChoreName), false))
            chore->SetHandle(HandleBase());
        mpChoreController = nullptr;
    }
}

void TimedText::TimedTextComplete(PlaybackController*) { mbAdvance = true; }

void TimedText::PeriodicCall()
{
    // After the report, mbDone stops all further work until the owner deletes the object.
    if (!mbAdvance || mbDone)
        return;
    // In chore mode mbAdvance only turns true through completion, so reaching here means the chore
    // finished.
    if (mbChoreMode) {
        ReportComplete();  // deleted by the dialog interface before its next step
        return;
    }
    // ShowNextLine may itself report when the queue is empty; clearing mbAdvance makes the next
    // line wait for the controller's completion.
    ShowNextLine();
    mbAdvance = false;
}

void TimedText::ReportComplete()
{
    DialogRuntimeServices& runtime = DialogRuntimeServices::Get();
    // If the conversation is already gone, only mbDone is set.
    if (runtime.HasDialogInstance(mDialogInstanceID))
        runtime.SetExecutingItemComplete(mDialogInstanceID);
    mbDone = true;
}

void TimedText::ReleaseLine()
{
    PlaybackController* controller = mpTextController.Get();
    if (mpLineSound) {
        // The sound lives in the controller's anonymous object data under the name derived from
        // its pointer; it is destroyed there, and then the raw pointer is cleared.
        controller->DestroyObjData<Sound>(ObjOwner::AnonName(mpLineSound));
        mpLineSound = nullptr;
    }
    controller->mFlags.Clear(PlaybackController::ePlaybackVoice);
    // The controller sets are keyed by Ptr, so a Ptr is built for the lookup.
    const Ptr<PlaybackController> held(controller);
    // Every manager is checked because the previous line's lip-sync agent is not recorded.
    for (AnimationManager* manager = AnimationManager::msAnimationManagerList.mpHead; manager;
         manager = manager->mpNext) {
        if (manager->mpControllers.count(held))
            manager->RemoveAnimation(controller);
    }
}

void TimedText::ShowNextLine()
{
    delete mpSubtitle;
    mpSubtitle = new Subtitle();
    PlaybackController* controller = mpTextController.Get();
    controller->Stop();
    controller->SetTime(0.0f);
    ReleaseLine();

    // Lines without a language resource are passed over; the sequence flags belong to the line
    // that shows, so they are judged on its index.
    Ptr<LanguageResource> resource;
    int index = 0;
    // The index is taken before removal; e.g. with mNumLines 3 and queue [null, r1, r2], index 0
    // is passed over and r1 shows with index 1.
    while (!resource && mLangResources.mSize > 0) {
        index = mNumLines - mLangResources.mSize;
        resource = mLangResources[0];
        mLangResources.RemoveElement(0);
    }
    if (!resource) {
        ReportComplete();
        return;
    }
    if (mpSubtitle) {
        // A lone line with text gets both the begin and the end flag.
        uint32_t flags = mpSubtitle->GetSequenceFlags();
        if (mFirstTextIndex != -1 && index == mFirstTextIndex)
            flags |= Subtitle::eBeginSequence;
        if (mLastTextIndex != -1 && index == mLastTextIndex)
            flags |= Subtitle::eEndSequence;
        mpSubtitle->SetSequenceFlags(flags);
    }

    String text = resource->GetText();
    DialogUtils::RemoveAllComments(text);
    float duration = GetTextDuration(text);
    const HandleBase voice = resource->RetrieveVoiceData();
    if (SoundData* data = LoadedAs<SoundData>(voice)) {
        // A voice that loads replaces the text timing, even when the voice is shorter.
        duration = data->GetLength();
        auto* sound = static_cast<Sound*>(MetaClassDescription_Typed<Sound>::GetMetaClassDescription()->New());
        sound->SetData(Handle<SoundData>(voice));
        sound->SetController(mpTextController);
        controller->mFlags.Set(PlaybackController::ePlaybackVoice);
        // Stored anonymously, so ReleaseLine finds it again only through mpLineSound.
        controller->AddObjDataAnon(sound);
        mpLineSound = sound;
    }
    // The length is set before Play; reaching its end fires TimedTextComplete.
    controller->SetLength(duration);
    if (mpSubtitle)
        mpSubtitle->Display(mpTextController, Handle<LanguageResource>(resource->GetResourceName()));
    controller->Play();
    // A false result (no agent, manager or loaded animation) only leaves the line without lip
    // sync; its timing is unchanged.
    PreviewLipSync(resource, ActorAgentMapper::GameActorToAgent(resource->GetPrefix()), mpTextController);
}

void TimedText::EarlyTerminate()
{
    if (mpSubtitle)
        mpSubtitle->AdvanceToEnd();
    // Completing the chore's controller runs TimedTextComplete, so the next PeriodicCall reports.
    if (mbChoreMode && mpChoreController)
        mpChoreController->DoPlaybackCompleted();
    // In text mode the report waits for the current line's completion, after which ShowNextLine
    // finds the queue empty.
    mLangResources.Clear();
}

float TimedText::GetTextDuration(const String& text)
{
    const float minimum = TimingPreference(GameEngine::GetTextMinSeconds(), 1.0f);
    const float perLetter = TimingPreference(GameEngine::GetTextSecondsPerLetter(), 0.075f);
    // Examples with the defaults: 40 bytes × 0.075 = 3.0 s, which beats the 1.0 s minimum; 10
    // bytes gives 0.75 s, so the result is 1.0 s; empty text also gives 1.0 s.
    float timed = float(uint32_t(text.size())) * perLetter;
    if (!std::isfinite(timed))
        timed = FLT_MAX;
    return timed > minimum ? timed : minimum;
}

Handle<Chore> TimedText::BuildChore(Ptr<DialogExchange> exchange)
{
    if (!exchange)
        return Handle<Chore>();
    auto* chore = static_cast<Chore*>(MetaClassDescription_Typed<Chore>::GetMetaClassDescription()->New());
    chore->SetLength(-1.0f);
    // The handle is built on the chore itself and stored in it; the destructor clears it.
    Handle<Chore> handle(chore, String(), true);
    chore->SetHandle(handle);
    return handle;
}

bool TimedText::PreviewLipSync(Ptr<LanguageResource> line, const String&, Ptr<PlaybackController> controller)
{
    if (!line)
        return false;
    String agentName = ActorAgentMapper::GameActorToAgent(line->GetPrefix());
    // With no remap, or no entry for the name, the actor map's name stands.
    if (const Map<String, String>* remap = DialogRuntimeServices::Get().GetChoreAgentRemap()) {
        auto found = remap->find(agentName);
        if (found != remap->end())
            agentName = found->second;
    }
    Agent* agent = Agent::FindAgent(Symbol(agentName));
    if (!agent)
        return false;
    AnimationManager* manager = AnimationManager::GetManager(*agent, false);
    Animation* animation = LoadedAs<Animation>(line->RetrieveAnimation());
    // The animation is fetched before these checks, so it is retrieved even when the manager or
    // controller is missing.
    if (!manager || !animation || !controller)
        return false;
    manager->ApplyAnimation(controller, Ptr<Animation>(animation), AnimationManager::eTargetAll);
    return true;
}
