/*
 * Makes a character's steps audible as a periodic module hung on the agent's node. SetAgent binds
 * one setter per footstep property key on the agent's runtime properties and fires them all at
 * once, so the current values apply straight away and later edits flow in. SetFootNodes builds one
 * FootStepMonitor per foot node found and copies the current heights into it; the height setters
 * keep those copies in step. Each frame PeriodicCall asks every monitor whether its foot came down
 * and, if any did, plays the next sound picked through mPlayOrder and mNextIndex on a new
 * real-time controller.
 */
#include "walking/FootSteps.h"

#include "audio/Sound.h"
#include "core/debug/Metrics.h"
#include "core/memory/MacHeap.h"
#include "meta/description/MetaMemberDescription.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/props/FunctionBase.h"
#include "playback/PlaybackController.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/modules/AgentModules.h"
#include "walking/WalkAnimator.h"

void* FootSteps::operator new(size_t size) { return MacHeap::Alloc(int(size)); }

void FootSteps::operator delete(void* p) { MacHeap::Free(p); }

FootSteps::~FootSteps()
{
    // The callbacks bound in SetAgent point at this object, so they are taken off the property set
    // before it goes away.
    if (mpAgent) {
        if (PropertySet* props = mpAgent->GetRuntimeProperties())
            props->RemoveAllCallbacks(this);
    }
    // Every handle whose data is loaded gets its data closed, which balances the Open done in
    // PreloadSounds.
    for (int i = 0; i < mSounds.mSize; ++i) {
        if (mSounds[i].Loaded()) {
            if (SoundData* data = mSounds[i].ObjectPointer())
                data->Close();
        }
    }
    mMonitors.Clear();
    mSounds.Clear();
    mFootNodeNames.Clear();
    mPlayOrder.Clear();
    mpAgent = nullptr;
}

void FootSteps::OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps)
{
    // The module is kept on the agent's node, so an agent without a node, or one whose module
    // properties leave the module off, gets nothing.
    if (!agent || !agent->GetNode() || !IsAgentModuleOn(*agent, moduleProps))
        return;
    FootSteps* module = new FootSteps();
    module->SetAgent(agent);
    AttachAgentModule(*agent, module);
}

void FootSteps::SetAgent(Ptr<Agent> agent)
{
    // The agent is stored before any callback is bound, because CallAllCallbacks below runs
    // SetFootNodes, which looks up foot nodes through mpAgent.
    mpAgent = agent;
    PropertySet* props = agent ? agent->GetRuntimeProperties() : nullptr;
    if (!props)
        return;
    typedef FootSteps F;
    auto bind = [&](const char* key, FunctionBase* callback) { props->AddCallback(Symbol(key), callback); };
    bind(kFootStepSoundsKey, new Method1<F, DCArray<Handle<SoundData>>>(this, &F::SetFootStepSounds));
    bind(kFootStepVolumeKey, new Method1<F, float>(this, &F::SetFootStepVolumeAdjust));
    bind(kFootStepMinHeightKey, new Method1<F, float>(this, &F::SetMinHeight));
    bind(kFootStepMaxHeightKey, new Method1<F, float>(this, &F::SetMaxHeight));
    bind(kFootStepUseWalkAnimatorKey, new Method1<F, bool>(this, &F::SetUseWalkAnimator));
    bind(kFootStepsPreload, new Method1<F, bool>(this, &F::SetPreload));
    bind(kFootNodesKey, new Method1<F, DCArray<String>>(this, &F::SetFootNodes));
    // Runs each bound setter with the property's current value, so sounds, heights, preload and
    // monitors are set up before the first frame.
    props->CallAllCallbacks(this);
}

void FootSteps::SetFootNodes(const DCArray<String>& names)
{
    // Monitors are rebuilt from scratch. A name with no child node is skipped, so {"L", "R", "X"}
    // with no "X" node gives two monitors while mFootNodeNames keeps all three names.
    mMonitors.Clear();
    mFootNodeNames = names;
    if (!mpAgent)
        return;
    for (int i = 0; i < names.mSize; ++i) {
        Ptr<Node> node = mpAgent->GetChildNode(Symbol(names[i]));
        if (!node)
            continue;
        mMonitors.Push_Back();
        FootStepMonitor& monitor = mMonitors[mMonitors.mSize - 1];
        monitor.SetNode(node);
        monitor.mpAgent = mpAgent;
        monitor.mMinHeight = mMinHeight;
        monitor.mMaxHeight = mMaxHeight;
    }
}

void FootSteps::SetMinHeight(const float& height)
{
    mMinHeight = height;
    for (int i = 0; i < mMonitors.mSize; ++i)
        mMonitors[i].mMinHeight = height;
}

void FootSteps::SetMaxHeight(const float& height)
{
    mMaxHeight = height;
    for (int i = 0; i < mMonitors.mSize; ++i)
        mMonitors[i].mMaxHeight = height;
}

void FootSteps::SetFootStepSounds(const DCArray<Handle<SoundData>>& sounds)
{
    mSounds = sounds;
    if (mbPreload)
        PreloadSounds();
    // mPlayOrder holds indices into mSounds, so it is rebuilt for the new list. Otherwise an old
    // index could point past the end of a shorter list.
    Shuffle();
}

void FootSteps::SetPreload(const bool& on)
{
    mbPreload = on;
    if (on)
        PreloadSounds();
}

void FootSteps::PreloadSounds()
{
    for (int i = 0; i < mSounds.mSize; ++i) {
        Handle<SoundData>& sound = mSounds[i];
        if (sound.IsEmpty())
            continue;
        SoundData* data = sound.ObjectPointer();
        if (!data)
            continue;
        data->Open();
        // Once opened, the sound is marked to load as a sample and not as a stream.
        data->mFlags.Set(SoundData::eOpenAsSample);
        data->mFlags.Clear(SoundData::eOpenAsStream);
    }
}

// The order is rebuilt as 0..n-1 in list order and the cursor is reset. With three sounds it
// becomes {0, 1, 2} with the next pick at 0.
void FootSteps::Shuffle()
{
    mPlayOrder.Clear();
    for (int i = 0; i < mSounds.mSize; ++i)
        mPlayOrder.Push_Back(i);
    mNextIndex = 0;
}

bool FootSteps::FootStepMonitor::Update()
{
    Agent* agent = mpAgent.Get();
    Node* node = mpNode.Get();
    if (!agent || !node)
        return false;
    Scene* scene = agent->GetScene();
    // A scaled frame time under 1e-6 counts as paused. The monitor returns before mbDown is
    // touched, so a foot's state is kept across the pause.
    if (Metrics::mFrameTime * (scene ? scene->mTimeScale : 1.0f) < 1e-6f)
        return false;
    bool useWalkAnimator = true;
    if (PropertySet* props = agent->GetRuntimeProperties()) {
        // The property is read again every frame. If it is absent the walk animator check stays
        // on.
        if (const bool* key = props->GetKeyValue<bool>(Symbol(kFootStepUseWalkAnimatorKey), true))
            useWalkAnimator = *key;
    }
    if (useWalkAnimator) {
        if (WalkAnimator* animator = WalkAnimator::Find(*agent)) {
            PlaybackController* forward = animator->mpForwardController.Get();
            // Without a forward controller, or with one below 0.9 contribution, no step is counted
            // and the up or down state stays as it was.
            if (!forward || forward->GetContribution() < 0.9f)
                return false;
        }
    }
    // The foot's global position is taken into the agent's own frame, and its height there is y.
    const float h = (node->GetGlobalTransform().mTrans / agent->GetWorldTransform()).y;
    // Hysteresis with min 0.05 and max 0.075: a foot dropping to 0.04 steps once, then counts as
    // down until it rises above 0.075. Heights in between change nothing. A foot that is already
    // below min on its first update also counts as a step.
    if (mbDown) {
        if (h > mMaxHeight)
            mbDown = false;
        return false;
    }
    if (h < mMinHeight) {
        mbDown = true;
        return true;
    }
    return false;
}

void FootSteps::PeriodicCall()
{
    bool stepped = false;
    for (int i = 0; i < mMonitors.mSize; ++i)
        stepped |= mMonitors[i].Update();
    if (stepped)
        PlayFootStepSound();
}

void FootSteps::PlayFootStepSound()
{
    if (mSounds.mSize == 0)
        return;
    // When preload is off, every sound in the list is opened again before each play.
    if (!mbPreload) {
        mbPreload = true;
        PreloadSounds();
        mbPreload = false;
    }
    Handle<SoundData> pick;
    // Tries at most n+1 picks and skips handles that have no object. When the cursor passes the
    // end the order is rebuilt, so with 3 sounds and the cursor at 3 the next pick is index 0. If
    // no handle has an object, the loop ends with nothing picked and no sound plays.
    for (int tries = 0; tries < mSounds.mSize + 1 && !pick.HasObject(); ++tries) {
        if (mNextIndex >= mPlayOrder.mSize)
            Shuffle();
        if (mPlayOrder.mSize == 0)
            return;
        pick = mSounds[mPlayOrder[mNextIndex++]];
    }
    SoundData* data = pick.HasObject() ? pick.ObjectPointer() : nullptr;
    if (!data)
        return;
    PlaybackController* controller = new PlaybackController();
    controller->SetLength(data->GetLength());
    controller->SetName(pick.GetObjectName());
    // The Sound is made through its meta description. It plays the picked data on the new
    // controller, which runs in real time with the volume adjust as its contribution and uses the
    // agent's scene.
    Sound* playing = static_cast<Sound*>(MetaClassDescription_Typed<Sound>::GetMetaClassDescription()->New());
    playing->SetData(pick);
    playing->SetController(Ptr<PlaybackController>(controller));
    controller->mFlags.Set(PlaybackController::ePlaybackRealTime);
    controller->SetContribution(mVolumeAdjust);
    controller->SetScene(mpAgent ? mpAgent->GetScene() : nullptr);
    controller->Play();
    controller->AddObjDataAnon(playing);
}

void FootSteps::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sAgent;
    // Only the agent pointer is described.
    ZQ_META_MEMBER(pDesc, sAgent, FootSteps, mpAgent, 0);
}
