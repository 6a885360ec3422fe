// The Acting collection of script functions: the classic dialogs' actors mapped to agents, the
// style module's two global switches (persistent behaviour, the keys watched for each agent's whole
// life, and manual on/off control), and the idle of a mood's palette group in a style guide.

#include "acting/ActingPaletteClass.h"
#include "acting/Style.h"
#include "acting/StyleGuide.h"
#include "animation/AnimOrChore.h"
#include "core/debug/ConsoleBase.h"
#include "dlg/ActorAgentMapper.h"
#include "script_api/ScriptCall.h"

namespace {

// ActorToAgent(actor): the agent that plays the actor in the game's actor map ("" when none).
ZQ_SCRIPT_FUNCTION(Acting, ActorToAgent)
{
    const String actor = call.ReadText(1);
    call.Clear();
    return call.PushText(ActorAgentMapper::GameActorToAgent(actor));
}

// Keeps its arguments and does nothing.
ZQ_SCRIPT_FUNCTION(Acting, AgentToActor) { return call.Results(); }

// StyleIdleUsePersistentBehavior(): persistent behaviour on, for the handlers at once and for agents
// set up from now on.
ZQ_SCRIPT_FUNCTION(Acting, StyleIdleUsePersistentBehavior)
{
    call.Clear();
    Style::SetUsePersistentBehavior(true);
    return 0;
}

// StyleIdleSetManualControl(manual): the manual switch; on also turns persistent behaviour on.
ZQ_SCRIPT_FUNCTION(Acting, StyleIdleSetManualControl)
{
    const bool manual = call.ReadBoolean(1);
    call.Clear();
    Style::SetUseManualOnOffControl(manual);
    return 0;
}

// StyleGuideSetMoodGroupIdle(guide, class, group, idle): the idle (an animation or a chore, by its
// name's extension) of the palette class's group of that name, or of its default group for an empty
// name; false with a warning when the guide, class, group or idle is missing.
ZQ_SCRIPT_FUNCTION(Acting, StyleGuideSetMoodGroupIdle)
{
    Handle<StyleGuide> guide = call.ReadResource<StyleGuide>(1, "style");
    const String className = call.ReadText(2);
    const String groupName = call.ReadText(3);
    HandleBase idleResource = call.ReadAnyResource(4);
    call.Clear();
    AnimOrChore idle;
    if (!idleResource.IsEmpty())
        idle.SetFileName(idleResource.GetObjectName());
    StyleGuide* style = guide.ObjectPointer();
    Ptr<ActingPaletteClass> paletteClass = style ? style->FindPaletteClass(className) : Ptr<ActingPaletteClass>();
    Ptr<ActingPaletteGroup> group;
    if (paletteClass)
        group = groupName.empty() ? Ptr<ActingPaletteGroup>(paletteClass->GetDefaultActingPaletteGroup())
                                  : paletteClass->FindActingPaletteGroup(groupName);
    if (!group || !idle) {
        ConsoleBase::Log(0) << "Warning, error in StyleGuideSetMoodIdle\n";
        return call.PushBoolean(false);
    }
    group->mIdle = idle;
    return call.PushBoolean(true);
}

}  // namespace
