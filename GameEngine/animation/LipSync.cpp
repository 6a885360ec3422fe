/*
 * Drives lip sync for an agent. One LipSync module per agent listens to runtime property keys and
 * caches a TableEntry per phoneme table, keyed by table name. Each TableEntry owns a looping table
 * controller and an animation of mixers. Each phoneme gets a child controller whose values feed
 * those shared mixers, and its entry moves between an idle map and an active list. Setting a
 * phoneme key starts an entry with an envelope and a rising priority. PeriodicCall then advances
 * the envelopes, returns finished entries to idle and deletes tables that are neither current nor
 * playing.
 */
#include "animation/LipSync.h"

#include "animated_values/AnimationMixer.h"
#include "animated_values/Curve.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationRegistrationSteps.h"
#include "core/CoreValueTypesMeta.h"
#include "core/debug/ConsoleBase.h"
#include "core/debug/Metrics.h"
#include "core/memory/MacHeap.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/ops/PtrMeta.h"
#include "meta/props/FunctionBase.h"
#include "meta/props/PropertySet.h"
#include "playback/PlaybackController.h"
#include "scene/Agent.h"
#include "scene/modules/AgentModules.h"

#include <cfloat>
#include <vector>

// Runtime property keys; SetAgent routes both Phoneme and Phoneme Override to the same setter.
const Symbol kPropKeyPhoneme("Phoneme");
const Symbol kPropKeyPhonemeOverride("Phoneme Override");
const Symbol kPropKeyPhonemeTable("Phoneme Table");
const Symbol kPropKeyPhonemeEnable("Phoneme Enable");
const Symbol kPropKeyMumbleMouth("Mumble Mouth Animation");
const Symbol kPropKeyPhonemeBaseAnimation("Phoneme Base Animation");

namespace {

// The Catmull-Rom segment between the second and third point at u.
float EnvelopeSegment(float p0, float p1, float p2, float p3, float u)
{
    float k[4];
    // A Catmull-Rom segment passes through p1 at u 0 and p2 at u 1, so each envelope stage runs
    // from its second argument to its third.
    CatmullRomCoefficients(p0, p1, p2, p3, k);
    return EvaluateCubic(k[3], k[2], k[1], k[0], u);
}

}  // namespace

// --- phoneme entries ----------------------------------------------------------------------------

LipSync::PhonemeEntry::~PhonemeEntry()
{
    // Only a controller not flagged as playback-driven is ended here; a driven one is just
    // released.
    if (mpController && !mpController->TestFlag(PlaybackController::ePlaybackDriven))
        mpController->DoPlaybackEndAndComplete();
    mpController = nullptr;
}

void LipSync::PhonemeEntry::ClearEnvelope()
{
    // With all five values at zero the total is 0, which is not above time 0. A reused entry must
    // get its envelope set before the next UpdatePhonemes, or that update stops it at once.
    mTime = mFadeInTime = mHoldTime = mFadeOutTime = mTargetContribution = 0.0f;
}

// --- table entries ------------------------------------------------------------------------------

LipSync::TableEntry::~TableEntry()
{
    // The table controller ends first; each phoneme entry's destructor then ends its own
    // controller.
    if (mpController) {
        mpController->DoPlaybackEndAndComplete();
        mpController = nullptr;
    }
    while (PhonemeEntry* entry = mActiveEntries.mpHead) {
        // Unlinked before deletion, so the list never holds a freed entry.
        mActiveEntries.remove(entry);
        delete entry;
    }
    for (auto& [phoneme, entry] : mIdleEntries)
        delete entry;
    mIdleEntries.clear();
    mTableAnimation.Clear();
    mhTable.Clear();
}

void LipSync::TableEntry::Play(Agent* agent)
{
    if (!agent)
        return;
    // Applies the table's mixers to both skeleton and mesh targets through the agent's animation
    // manager.
    if (AnimationManager* manager = AnimationManager::GetManager(*agent, true)) {
        Ptr<Animation> animation(&mTableAnimation);
        manager->ApplyAnimation(mpController, animation,
                                AnimationManager::eTargetSkeleton | AnimationManager::eTargetMesh);
    }
    mpController->Play();
}

LipSync::PhonemeEntry* LipSync::TableEntry::_CreatePhonemeEntry(const Symbol& phoneme, Agent* agent)
{
    // Returns null without a loaded table, a phoneme name, or a phoneme animation.
    const PhonemeTable* table = mhTable.ObjectPointer();
    if (!table)
        return nullptr;
    const String name = table->GetPhonemeName(phoneme);
    if (name.empty())
        return nullptr;
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetName(name);
    // A looping child of the table controller, starting at contribution 0 with the table's
    // priority; the envelope raises the contribution later.
    controller->SetParent(mpController);
    controller->mFlags.Set(PlaybackController::ePlaybackLooping);
    controller->SetContribution(0.0f);
    controller->SetLength(table->GetPhonemeLength(phoneme));
    controller->SetPriority(mpController->GetPriority());
    Animation* animation = table->GetPhonemeAnimation(phoneme, agent, controller.Get());
    if (!animation) {
        // A chore instance made for the phoneme holds the controller until its playback ends;
        // ending it lets the next collection take both.
        controller->DoPlaybackEndAndComplete();
        return nullptr;
    }

    auto* entry = new PhonemeEntry();
    entry->mpController = controller;
    entry->mPhoneme = phoneme;
    for (const Ptr<AnimationValueInterfaceBase>& value : animation->mValues) {
        if (!value)
            continue;
        const MetaClassDescription* valueClass = value->GetValueClassDescription();
        // Lookup is by name, class and type code, so same-named values of different types get
        // separate mixers.
        Ptr<AnimationValueInterfaceBase> found =
            mTableAnimation.FindAnimatedValue(value->mName, valueClass, value->GetTypeCode());
        AnimationMixerBase* mixer = found ? found->CastToMixer() : nullptr;
        if (!mixer) {
            AnimationMixerCreateInfo info{0, nullptr};
            // Creates a mixer for the value's class. A class without a mixer is logged and that
            // value is skipped.
            PerformMetaOperation(nullptr, valueClass, nullptr, eMetaOpCreateAnimMixer,
                                 Meta::MetaOperation_CreateAnimMixer, &info);
            if (!info.mpMixer) {
                ConsoleBase::Log(2) << "Lip sync: phoneme value " << value->mName.GetToolString().c_str()
                                    << " of class without a mixer skipped\n";
                continue;
            }
            mixer = info.mpMixer;
            mixer->mName = value->mName;
            // Flags are merged in from the first value that creates the mixer.
            mixer->mFlags |= value->mFlags;
            mTableAnimation.AddAnimatedValue(mixer);
        }
        // Each value joins its mixer under the phoneme controller at weight 1 over an unbounded
        // time range.
        mixer->AddValue(controller.Get(), value, 1.0f, nullptr, -FLT_MAX, FLT_MAX);
    }
    return entry;
}

LipSync::PhonemeEntry* LipSync::TableEntry::StartPhonemeEntry(const Symbol& phoneme, Agent* agent)
{
    PhonemeEntry* entry = nullptr;
    // Only the idle map is searched. A phoneme key repeated while its entry is still active
    // therefore builds a second active entry for the same phoneme.
    auto idle = mIdleEntries.find(phoneme);
    if (idle != mIdleEntries.end()) {
        entry = idle->second;
        mIdleEntries.erase(idle);
    } else {
        entry = _CreatePhonemeEntry(phoneme, agent);
    }
    if (!entry)
        return nullptr;
    entry->mpController->Play();
    mActiveEntries.push_back(entry);
    return entry;
}

void LipSync::TableEntry::StopPhonemeEntry(PhonemeEntry* entry)
{
    // Returning to idle stops and silences the controller, clears the envelope and resets the
    // priority, so a later key can reuse it.
    mActiveEntries.remove(entry);
    entry->mpController->Stop();
    entry->ClearEnvelope();
    entry->mpController->SetContribution(0.0f);
    entry->mpController->SetPriority(kTablePriority);
    mIdleEntries.insert(std::make_pair(entry->mPhoneme, entry));
}

void LipSync::TableEntry::UpdatePhonemes()
{
    const float dt = Metrics::mFrameTime;
    // The next pointer is read first because StopPhonemeEntry unlinks the current entry.
    for (PhonemeEntry* entry = mActiveEntries.mpHead; entry;) {
        PhonemeEntry* next = entry->mpNext;
        const float a = entry->mFadeInTime, h = entry->mHoldTime, f = entry->mFadeOutTime;
        const float target = entry->mTargetContribution;
        const float total = (a + f) + h;
        // Example: fade-in 0.2, hold 0.5, fade-out 0.3, total 1.0. Time 0.3 falls in the hold
        // stage at u (0.3-0.2)/0.5 = 0.2, and time 0.8 in the fade-out at u 0.1/0.3. A zero-length
        // stage is skipped because its test fails, so it is never divided by.
        if (total > entry->mTime) {
            const float t = entry->mTime;
            float w;
            if (a > t)
                w = EnvelopeSegment(0.0f, 0.0f, target, target, ClampCurveTime(t / a));
            else if (a + h > t)
                w = EnvelopeSegment(0.0f, target, target, 0.0f, ClampCurveTime((t - a) / h));
            else
                w = EnvelopeSegment(target, target, 0.0f, 0.0f, ClampCurveTime((t - a - h) / f));
            entry->mpController->SetContribution(w);
            entry->mTime = t + dt;
        }
        // Checked after the time advances, so the entry stops on the update that carries its time
        // to the end; stopping sets contribution 0.
        if (entry->mTime >= total)
            StopPhonemeEntry(entry);
        entry = next;
    }
}

// --- the module ---------------------------------------------------------------------------------

void* LipSync::operator new(size_t size) { return MacHeap::Alloc(int(size)); }
void LipSync::operator delete(void* p) { MacHeap::Free(p); }

LipSync::~LipSync()
{
    // The current table pointer is cleared before the table entries are deleted.
    mCurrentTable = nullptr;
    for (auto& [name, entry] : mTableEntries)
        delete entry.Get();
    RemoveFromAgent();
    // Runs after every table entry has ended its controllers.
    PlaybackController::GarbageCollect();
    mTableEntries.clear();
    mAgent = nullptr;
}

void LipSync::OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps)
{
    // An agent gets a module only when its module properties switch it on.
    if (!agent || !IsAgentModuleOn(*agent, moduleProps))
        return;
    auto* module = new LipSync();
    module->SetAgent(agent.Get());
    AttachAgentModule(*agent, module);
}

void LipSync::SetAgent(Agent* agent)
{
    // Callbacks on the previous agent come off first, so a module never listens to two agents.
    RemoveFromAgent();
    mAgent = agent;
    PropertySet* props = agent ? agent->GetRuntimeProperties() : nullptr;
    if (!props)
        return;
    props->AddCallback(kPropKeyPhoneme, new Method1<LipSync, PhonemeKey>(this, &LipSync::SetPhonemeKey));
    props->AddCallback(kPropKeyPhonemeOverride, new Method1<LipSync, PhonemeKey>(this, &LipSync::SetPhonemeKey));
    props->AddCallback(kPropKeyPhonemeTable,
                       new Method1<LipSync, Handle<PhonemeTable>>(this, &LipSync::SetPhonemeTable));
    props->AddCallback(kPropKeyPhonemeEnable, new Method1<LipSync, bool>(this, &LipSync::SetPhonemeEnable));
    // Pushes the current property values, so an existing table, enable flag or key takes effect at
    // once.
    props->CallAllCallbacks(this);
}

void LipSync::RemoveFromAgent()
{
    if (!mAgent)
        return;
    if (PropertySet* props = mAgent->GetRuntimeProperties())
        props->RemoveAllCallbacks(this);
    mAgent = nullptr;
}

void LipSync::SetPhonemeTable(Handle<PhonemeTable> table)
{
    const String name = table.GetObjectName();
    // Selecting the table that is already current does nothing.
    if (mCurrentTable && mCurrentTable->mhTable.GetObjectName() == name)
        return;
    // A handle without an object clears the current table but keeps the cached entries.
    if (!table.HasObject()) {
        mCurrentTable = nullptr;
        return;
    }
    auto found = mTableEntries.find(name);
    // A cached table is reselected without being played again; only a newly built table is played
    // below.
    if (found != mTableEntries.end()) {
        mCurrentTable = found->second;
        return;
    }
    TableEntry* entry = BuildTableEntry(table);
    if (!entry)
        return;
    mTableEntries[name] = entry;
    mCurrentTable = entry;
    entry->Play(mAgent.Get());
}

LipSync::TableEntry* LipSync::BuildTableEntry(Handle<PhonemeTable> table)
{
    if (!table.HasObject())
        return nullptr;
    auto* entry = new TableEntry();
    // The table controller loops over length 1, and its contribution follows the enable flag.
    entry->mpController = new PlaybackController();
    entry->mpController->SetName(table.GetObjectName());
    entry->mpController->SetLength(1.0f);
    entry->mpController->SetContribution(mbPhonemeEnable ? 1.0f : 0.0f);
    entry->mpController->mFlags.Set(PlaybackController::ePlaybackLooping);
    entry->mpController->SetPriority(kTablePriority);
    entry->mhTable = table;
    if (const PhonemeTable* loaded = entry->mhTable.ObjectPointer()) {
        Set<Symbol> phonemes;
        loaded->GetPhonemes(phonemes);
        // Each phoneme is prebuilt into the idle map, so keys normally reuse entries instead of
        // building them.
        for (const Symbol& phoneme : phonemes)
            if (PhonemeEntry* made = entry->_CreatePhonemeEntry(phoneme, mAgent.Get()))
                entry->mIdleEntries.insert(std::make_pair(phoneme, made));
    }
    return entry;
}

void LipSync::SetPhonemeKey(const PhonemeKey& key)
{
    // The key is stored even when no table is current.
    mCurrentKey = key;
    if (!mCurrentTable)
        return;
    PhonemeEntry* entry = mCurrentTable->StartPhonemeEntry(key.mPhoneme, mAgent.Get());
    if (!entry)
        return;
    entry->mTargetContribution = key.mTargetContribution;
    entry->mFadeInTime = key.mFadeInTime;
    entry->mHoldTime = key.mHoldTime;
    entry->mFadeOutTime = key.mFadeOutTime;
    entry->mTime = 0.0f;
    // Each started key gets a priority kPriorityStep above the previous one, until PeriodicCall
    // resets the counter.
    entry->mpController->SetPriority(mNextPriority);
    mNextPriority += kPriorityStep;
}

void LipSync::SetPhonemeEnable(bool enable)
{
    if (enable == mbPhonemeEnable)
        return;
    mbPhonemeEnable = enable;
    // Applies to every cached table, not just the current one; new tables read the flag in
    // BuildTableEntry.
    for (auto& [name, entry] : mTableEntries)
        entry->mpController->SetContribution(enable ? 1.0f : 0.0f);
}

void LipSync::PeriodicCall()
{
    // Callbacks reached from here may select tables, which adds entries to the map: walk a copy
    // of the names and look each one up again.
    std::vector<String> names;
    names.reserve(mTableEntries.size());
    for (auto& [name, entry] : mTableEntries)
        names.push_back(name);
    for (const String& name : names) {
        auto found = mTableEntries.find(name);
        if (found != mTableEntries.end())
            found->second->UpdatePhonemes();
    }
    // Sums the playing entries across tables and deletes each non-current table with none playing.
    // When nothing plays anywhere, key priorities restart from kFirstKeyPriority.
    int playing = 0;
    for (const String& name : names) {
        auto found = mTableEntries.find(name);
        if (found == mTableEntries.end())
            continue;
        TableEntry* entry = found->second.Get();
        const int n = entry->GetNumPlaying();
        playing += n;
        if (entry != mCurrentTable.Get() && n == 0) {
            // Erased from the map before deletion, so the map never points at a freed entry.
            mTableEntries.erase(found);
            delete entry;
        }
    }
    if (playing == 0)
        mNextPriority = kFirstKeyPriority;
}

void LipSync::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[3];
    // Only the agent, the current table and the current key are described.
    ZQ_META_MEMBER(pDesc, m[0], LipSync, mAgent, 0);
    ZQ_META_MEMBER(pDesc, m[1], LipSync, mCurrentTable, 0);
    ZQ_META_MEMBER(pDesc, m[2], LipSync, mCurrentKey, 0);
}

// --- start-up -----------------------------------------------------------------------------------

void AnimationRegistrationSteps::RegisterLipSyncClasses()
{
    // Requesting each description once here registers these types with the meta system at
    // start-up.
    MetaClassDescription_Typed<PhonemeTable::PhonemeEntry>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<Symbol, PhonemeTable::PhonemeEntry>>::GetMetaClassDescription();
    RegisterAnimatedResourceHandle<PhonemeTable>();
    RegisterAnimatedValueType<Handle<PhonemeTable>>();
    MetaClassDescription_Typed<HandleLock<PhonemeTable>>::GetMetaClassDescription();
    MetaClassDescription_Typed<LipSync>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<String, Ptr<LipSync::TableEntry>>>::GetMetaClassDescription();
}

void AnimationRegistrationSteps::InstallLipSyncServices()
{
    // Installs the module setup hook, so OnSetupAgent runs when agents are set up;
    // RemoveLipSyncServices clears it with null.
    SetAgentModuleSetup(eModuleLipSync, &LipSync::OnSetupAgent);
}

void AnimationRegistrationSteps::RemoveLipSyncServices() { SetAgentModuleSetup(eModuleLipSync, nullptr); }
