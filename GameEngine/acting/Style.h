#pragma once
// The style agent module: an agent's mood and base idle, switched by property keys.
//
//   "Style Guide"      the style guide's resource name without ".style"
//   "Style Idle"       a mood, "Class" or "Class (Group)", or an animation or chore file; or the
//                      name of a String key of the agent (e.g. "User Idle 2") whose value is one
//   "Style Idles On"   switches style idles on and off
//   "Style Base Idle"  an animation or chore looped at priority -999 under every mood
//   "User Idle 1".."5" values "Style Idle" may name
//
// The module turns key changes into palette-class transitions (acting/PaletteClassStatus.h) and
// plays the base idle itself. It is on for an agent whose set has "module_style.prop" among its
// ancestors, and hangs on the agent's node under the empty name.
//
// Three ways to watch the keys, chosen by two global switches:
//   chore-driven (default)  "Style Idle" and "Style Guide" are watched only while a chore animates
//                           them (the animation manager reports those values); the chore's start
//                           turns "Style Idles On" on and its end turns it off again, clears "Style
//                           Idle" and ends the mood, unless the mood belongs to a dialog
//   persistent              the keys are watched for the agent's whole life (agents set up while
//                           the switch is on); "Style Idles On" also starts and stops the mood
//   manual                  persistent, and the module never writes "Style Idles On" itself
//
// Main thread only; handlers run during property-change delivery.

#include "acting/StyleGuide.h"
#include "animation/AnimationTargets.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/description/MetaClassNames.h"
#include "meta/props/PropertySet.h"
#include "playback/PlaybackController.h"
#include "resources/cache/Handle.h"
#include "scene/Agent.h"

#include <cstddef>

class AnimationValueInterfaceBase;
class Style;

// The node owns it.
inline void PtrModifyRefCount(Style*, int) {}

class Style {
public:
    static const Symbol styleIdlesOnKey;   // "Style Idles On", bool
    static const Symbol styleIdleKey;      // "Style Idle", String
    static const Symbol styleGuideKey;     // "Style Guide", String
    static const Symbol styleBaseIdleKey;  // "Style Base Idle", AnimOrChore
    static const Symbol styleUser1Key, styleUser2Key, styleUser3Key, styleUser4Key, styleUser5Key;

    static bool msUsePersistentBehavior;
    static bool msStyleIdlesOnManualControl;
    static constexpr int msBaseIdlePriority = -999;

    Style() = default;
    Style(const Style& other) = default;
    Style& operator=(const Style& other) = default;
    // Ends the chores' hold on the keys, drops every callback of this module, and the base idle
    // without a fade.
    ~Style();

    static void* operator new(size_t size);
    static void operator delete(void* p);

    // Makes the module for an agent that has it (the module row's set-up).
    static void OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps);
    static void SetUsePersistentBehavior(bool on) { msUsePersistentBehavior = on; }
    // On also turns persistent behaviour on; off leaves it.
    static void SetUseManualOnOffControl(bool on);
    // Writes "Style Idles On" (creating it) unless manual control is on.
    static void SetAgentStyleIdlesOn(PropertySet& props, bool on);
    // The agent's module, or null.
    static Style* Find(Agent& agent);

    // A value flagged for the style, from a controller the animation manager applies to the agent;
    // false when a second chore animates a key already held.
    bool AddAnimatedValue(Ptr<PlaybackController>& controller, Ptr<AnimationValueInterfaceBase> value);
    // The animation manager removed a controller's animation from the agent.
    void RemoveAnimation(PlaybackController* controller);

    // Key handlers.
    void StyleIdlesOnChanged(bool on);
    void StyleIdleChanged(const String& value);
    void StyleGuideChanged(const String& value);
    void UserIdleOnChanged(const String& value);

    void StartBaseIdle();
    void StopBaseIdle();
    void StopIdle();
    void AttemptStartIdle();
    void ProcessIdleVal(const String& value);
    // The value of the agent's String key named by `value`, else `value`.
    String TranslateVal(const String& value);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Ptr<Agent> mpAgent;
    Ptr<PlaybackController> mpStyleIdleController;
    Ptr<PlaybackController> mpStyleGuideController;
    Ptr<PlaybackController> mpBaseIdleController;
    String mStyleGuideName;

private:
    PropertySet* Props() const { return mpAgent ? mpAgent->GetRuntimeProperties() : nullptr; }
    void Watch(const Symbol& key, void (Style::*handler)(const String&));
    void Unwatch(const Symbol& key, void (Style::*handler)(const String&));
};

ZQ_META_CLASS_NAME(Style);

// The animation manager's route for values flagged for the style: the agent's module, when it has one.
class StyleAnimationServices : public AnimationStyleServices {
public:
    bool HasStyle(Agent& agent) override { return Style::Find(agent) != nullptr; }
    void AddAnimatedValue(Agent& agent, Ptr<PlaybackController>& controller,
                          Ptr<AnimationValueInterfaceBase> value) override
    {
        if (Style* style = Style::Find(agent))
            style->AddAnimatedValue(controller, value);
    }
    void RemoveAnimation(Agent& agent, PlaybackController* controller) override
    {
        if (Style* style = Style::Find(agent))
            style->RemoveAnimation(controller);
    }
};
