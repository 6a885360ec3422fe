/*
 * Gives each agent a style module that turns its property keys into palette-class mood transitions
 * and loops a base idle beneath every mood. OnSetupAgent builds the module and registers property
 * callbacks. The animation manager then calls AddAnimatedValue and RemoveAnimation as chores start
 * and stop animating "Style Idle" or "Style Guide". The key handlers send values through
 * ProcessIdleVal, which resolves a mood into a class and group, or a manual idle, and hands it to
 * ActingPaletteClass. All modules read the two static switches, msUsePersistentBehavior and
 * msStyleIdlesOnManualControl.
 */
#include "acting/Style.h"

#include "acting/PaletteClassStatus.h"
#include "animated_values/AnimationValueInterface.h"
#include "animation/AnimOrChore.h"
#include "animation/AnimationManager.h"
#include "animation/Chore.h"
#include "core/debug/ConsoleBase.h"
#include "core/memory/MacHeap.h"
#include "meta/props/FunctionBase.h"
#include "scene/ActorMapServices.h"
#include "scene/modules/AgentModules.h"

const Symbol Style::styleIdlesOnKey("Style Idles On");
const Symbol Style::styleIdleKey("Style Idle");
const Symbol Style::styleGuideKey("Style Guide");
const Symbol Style::styleBaseIdleKey("Style Base Idle");
const Symbol Style::styleUser1Key("User Idle 1");
const Symbol Style::styleUser2Key("User Idle 2");
const Symbol Style::styleUser3Key("User Idle 3");
const Symbol Style::styleUser4Key("User Idle 4");
const Symbol Style::styleUser5Key("User Idle 5");

// Both off by default, which gives the chore-driven mode described in Style.h.
bool Style::msUsePersistentBehavior = false;
bool Style::msStyleIdlesOnManualControl = false;

namespace {

// The keys OnSetupAgent watches in persistent mode, so that a changed user idle re-evaluates a
// "Style Idle" that names it.
const Symbol* const kUserIdleKeys[] = {&Style::styleUser1Key, &Style::styleUser2Key, &Style::styleUser3Key,
                                       &Style::styleUser4Key, &Style::styleUser5Key};

// A looping controller at the base-idle priority playing `idle` on the agent, faded in over `fadeIn`;
// null when the idle names nothing that exists.
Ptr<PlaybackController> PlayBaseIdle(Agent& agent, const AnimOrChore& idle, float fadeIn)
{
    // An empty guide handle keeps no style guide loaded for the base idle's controller.
    return PlayLoopingIdle(idle, Style::msBaseIdlePriority, agent.GetName(), Handle<StyleGuide>(), fadeIn);
}

}  // namespace

// --- life -----------------------------------------------------------------------------------------

Style::~Style()
{
    // These releases come before mpAgent is cleared, because RemoveAnimation needs Props() and the
    // agent's name to reset keys and find the active status.
    if (mpStyleIdleController)
        RemoveAnimation(mpStyleIdleController.Get());
    if (mpStyleGuideController)
        RemoveAnimation(mpStyleGuideController.Get());
    // Drops the "Style Idles On" callback and every String watch in one call, whichever mode added
    // them.
    if (PropertySet* props = Props())
        props->RemoveAllCallbacks(this);
    mStyleGuideName = String();
    // The base idle controller is let go without a fade, unlike in StopBaseIdle.
    mpBaseIdleController = nullptr;
    mpStyleIdleController = nullptr;
    mpStyleGuideController = nullptr;
    mpAgent = nullptr;
}

void* Style::operator new(size_t size) { return MacHeap::Alloc(int(size)); }

void Style::operator delete(void* p) { MacHeap::Free(p); }

void Style::OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps)
{
    // No module is made for a null agent, an agent without a node, or an agent whose module row is
    // off.
    if (!agent || !agent->GetNode() || !IsAgentModuleOn(*agent, moduleProps))
        return;
    Style* style = new Style();
    style->mpAgent = agent;
    if (PropertySet* props = style->Props()) {
        // "Style Idles On" is watched for the module's whole life in every mode.
        props->AddCallback(styleIdlesOnKey, new Method1<Style, bool>(style, &Style::StyleIdlesOnChanged));
        // The mode is read once, here at set-up, so later changes to the switch do not rewatch
        // existing agents.
        if (msUsePersistentBehavior) {
            style->Watch(styleIdleKey, &Style::StyleIdleChanged);
            style->Watch(styleGuideKey, &Style::StyleGuideChanged);
            for (const Symbol* key : kUserIdleKeys)
                style->Watch(*key, &Style::UserIdleOnChanged);
        }
    }
    AttachAgentModule(*agent, style);
}

Style* Style::Find(Agent& agent) { return GetAgentModule<Style>(agent); }

void Style::SetUseManualOnOffControl(bool on)
{
    // Manual control forces persistent behaviour on, and turning manual control off leaves
    // persistent on.
    msStyleIdlesOnManualControl = on;
    if (on)
        msUsePersistentBehavior = true;
}

void Style::SetAgentStyleIdlesOn(PropertySet& props, bool on)
{
    if (!msStyleIdlesOnManualControl)
        props.SetKeyValue<bool>(styleIdlesOnKey, on);
}

void Style::Watch(const Symbol& key, void (Style::*handler)(const String&))
{
    if (PropertySet* props = Props())
        props->AddCallback(key, new Method1<Style, String>(this, handler));
}

void Style::Unwatch(const Symbol& key, void (Style::*handler)(const String&))
{
    if (PropertySet* props = Props()) {
        // A temporary method object with the same target and handler is passed to RemoveCallback
        // to identify the callback registered by Watch.
        Method1<Style, String> probe(this, handler);
        props->RemoveCallback(key, &probe);
    }
}

// --- the chores' values ------------------------------------------------------------------------------

bool Style::AddAnimatedValue(Ptr<PlaybackController>& controller, Ptr<AnimationValueInterfaceBase> value)
{
    PropertySet* props = Props();
    // Returning true for absent input or an unrelated key means no conflict; only a second holder
    // of the same key returns false.
    if (!value || !props)
        return true;
    const bool idle = value->mName == styleIdleKey;
    const bool guide = value->mName == styleGuideKey;
    if (!idle && !guide)
        return true;
    Ptr<PlaybackController>& held = idle ? mpStyleIdleController : mpStyleGuideController;
    // The first chore keeps the key, and the second chore's value is refused.
    if (held) {
        ConsoleBase::Log(2) << "AddAnimatedValue"
                            << (idle ? " Warning, > 1 chore with style idle animation attempted to play on agent: "
                                     : " Warning, > 1 chore with style guide animation attempted to play on agent: ")
                            << mpAgent->GetName() << "\n";
        return false;
    }
    held = controller;
    const Symbol& key = idle ? styleIdleKey : styleGuideKey;
    // Creates the key as a String when it is absent, so the watch and later reads have a typed
    // key.
    if (!props->ExistKey(key, true))
        props->CreateKey(key, MetaClassDescription_Typed<String>::GetMetaClassDescription());
    if (idle && !msStyleIdlesOnManualControl)
        props->SetKeyValue<bool>(styleIdlesOnKey, true);
    // In chore-driven mode the watch lasts only while a controller holds the key, and
    // RemoveAnimation's Unwatch undoes it.
    if (!msUsePersistentBehavior)
        Watch(key, idle ? &Style::StyleIdleChanged : &Style::StyleGuideChanged);
    return true;
}

void Style::RemoveAnimation(PlaybackController* controller)
{
    if (!controller)
        return;
    PropertySet* props = Props();
    if (controller == mpStyleIdleController.Get()) {
        if (!msUsePersistentBehavior)
            Unwatch(styleIdleKey, &Style::StyleIdleChanged);
        ActingPaletteClass::PaletteClassStatus* status = nullptr;
        if (mpAgent)
            ActingPaletteClass::GetAgentActivePaletteClassStatus(mpAgent->GetName(), &status);
        // A mood started while a dialog was current outlives its chore. For example, a status with
        // dialog ID 7 leaves the keys and the mood untouched, and only the controller reference is
        // cleared.
        if (!status || status->mDialogInstanceID == -1) {
            if (props && !msStyleIdlesOnManualControl)
                props->SetKeyValue<bool>(styleIdlesOnKey, false);
            if (props && !msUsePersistentBehavior)
                props->SetKeyValue<String>(styleIdleKey, String());
            if (status && !msUsePersistentBehavior)
                StopIdle();
        }
        mpStyleIdleController = nullptr;
    }
    // This is a separate test, not an else branch, because one chore may animate both keys and so
    // hold both slots.
    if (controller == mpStyleGuideController.Get()) {
        if (!msUsePersistentBehavior) {
            Unwatch(styleGuideKey, &Style::StyleGuideChanged);
            if (props)
                props->SetKeyValue<String>(styleGuideKey, String());
        }
        mpStyleGuideController = nullptr;
    }
}

// --- key handlers --------------------------------------------------------------------------------------

void Style::StyleIdlesOnChanged(bool on)
{
    // In persistent mode the mood is re-evaluated before the base idle starts.
    if (on) {
        if (msUsePersistentBehavior)
            AttemptStartIdle();
        StartBaseIdle();
    } else {
        if (msUsePersistentBehavior)
            StopIdle();
        StopBaseIdle();
    }
}

void Style::StyleIdleChanged(const String& value) { ProcessIdleVal(value); }

void Style::StyleGuideChanged(const String& value)
{
    // Writing the same guide name again does nothing, so the mood is not restarted.
    if (value == mStyleGuideName)
        return;
    mStyleGuideName = value;
    if (msUsePersistentBehavior)
        AttemptStartIdle();
}

void Style::UserIdleOnChanged(const String&) { AttemptStartIdle(); }

// --- moods ----------------------------------------------------------------------------------------------

void Style::AttemptStartIdle()
{
    PropertySet* props = Props();
    if (!props)
        return;
    // A missing "Style Idle" key is treated as an empty value.
    const String* value = props->GetKeyValue<String>(styleIdleKey, true);
    ProcessIdleVal(value ? *value : String());
}

String Style::TranslateVal(const String& value)
{
    PropertySet* props = Props();
    // For example, "User Idle 2" holding "Calm (Happy)" resolves to "Calm (Happy)", and "Calm"
    // with no such key stays "Calm". An empty value is returned without a lookup.
    const String* named = props && !value.empty() ? props->GetKeyValue<String>(Symbol(value), true) : nullptr;
    return named ? *named : value;
}

void Style::ProcessIdleVal(const String& value)
{
    PropertySet* props = Props();
    if (!props)
        return;
    const bool* on = props->GetKeyValue<bool>(styleIdlesOnKey, true);
    // Nothing happens while idles are off or before a guide name is known. The guide name is
    // required even for file idles.
    if (!on || !*on || mStyleGuideName.empty())
        return;
    const String mood = TranslateVal(value);
    const String& agentName = mpAgent->GetName();
    const int dialogID = ActorMapServices::Get().GetCurrentSingleDialogInstanceID();

    const String extension = mood.Extention();
    // A chore or animation file bypasses the guide and is played as a manual idle.
    if (extension.IsEquivalentTo("chore") || extension.IsEquivalentTo("anm")) {
        AnimOrChore idle;
        idle.SetFileName(mood);
        ActingPaletteClass::AgentTransitionPaletteClassManual(agentName, idle, dialogID);
        return;
    }

    // The resource name is the key's value plus ".style". The lock keeps the guide loaded for the
    // lookups below.
    const String guideName = mStyleGuideName + ".style";
    HandleLock<StyleGuide> guide(guideName);
    StyleGuide* styleGuide = guide.ObjectPointer();
    if (!styleGuide) {
        ConsoleBase::Log(0) << "ProcessIdleVal"
                            << " Error, unable to open style guide: " << guideName << "\n";
        return;
    }

    // "Class (Group)": the group is the text between the first "(" and the first ")". A ")" before
    // the first "(" gives no group name.
    int groupID = -1;
    String className = mood;
    String groupName;
    // For example, "Calm (Happy)" gives open 5 and close 11, so the group is "Happy", and after
    // removal and trimming the class is "Calm".
    const size_t open = mood.find('(');
    const size_t close = mood.find(')');
    if (open != String::npos && close != String::npos) {
        if (close > open)
            groupName = String(mood.substr(open + 1, close - open - 1));
        className.RemoveDelimited("(", ")", false);
        className.RemoveSurroundingWhitespace();
    }
    // An unknown class yields null, which is passed on just as StopIdle passes a null class.
    Ptr<ActingPaletteClass> paletteClass = styleGuide->FindPaletteClass(className);
    // A missing group only logs a warning, and the class is still entered with groupID -1.
    if (paletteClass && !groupName.empty()) {
        if (Ptr<ActingPaletteGroup> group = paletteClass->FindActingPaletteGroup(groupName))
            groupID = group->miUniqueID;
        else
            ConsoleBase::Log(0) << "Warning, unable to find group: " << groupName << " during mood transition\n";
    }
    Handle<StyleGuide> handle(guide);
    // The dialog ID recorded here is what RemoveAnimation checks to keep dialog moods alive.
    ActingPaletteClass::AgentTransitionPaletteClass(agentName, handle, paletteClass, groupID, dialogID);
}

void Style::StopIdle()
{
    if (!mpAgent)
        return;
    Handle<StyleGuide> none;
    // A null class, an empty guide and -1 IDs end the agent's mood.
    ActingPaletteClass::AgentTransitionPaletteClass(mpAgent->GetName(), none, Ptr<ActingPaletteClass>(), -1, -1);
}

// --- the base idle ------------------------------------------------------------------------------------------

void Style::StartBaseIdle()
{
    PropertySet* props = Props();
    // Nothing restarts an idle that is already playing, and there is nothing to play without a
    // "Style Base Idle" key.
    if (mpBaseIdleController || !props)
        return;
    const AnimOrChore* idle = props->GetKeyValue<AnimOrChore>(styleBaseIdleKey, true);
    if (!idle)
        return;
    // The same preference sets the fade out, but its defaults differ: 0.5 s in and 1.5 s out.
    const float fadeIn = Acting::GetPreference(Acting::kStyleBaseIdleTransitionTimeKey, 0.5f);
    mpBaseIdleController = PlayBaseIdle(*mpAgent, *idle, fadeIn);
}

void Style::StopBaseIdle()
{
    if (!mpBaseIdleController)
        return;
    mpBaseIdleController->FadeOut(Acting::GetPreference(Acting::kStyleBaseIdleTransitionTimeKey, 1.5f),
                                  PlaybackController::eFadeLinear);
    // Clearing the reference lets the next StartBaseIdle create a fresh controller.
    mpBaseIdleController = nullptr;
}

// Made, copied and deleted through its description; nothing of it is streamed.
void Style::InternalGetMetaClassDescription(MetaClassDescription*) {}
