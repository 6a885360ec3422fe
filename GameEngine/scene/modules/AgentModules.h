#pragma once
// Agent modules. Which modules an agent has is decided by its property sets alone: a module is on
// when the module's property file is an ancestor, at any depth, of the agent's runtime set (the
// agent's class file, or something above it, lists the module file as a parent). The module
// file also gives the module's keys their defaults.
//
// When an agent is set up, SetupAgentModules walks the module table in its fixed order. Each row
// names the module's file, the handle kept on it between InitializeAgentModules and
// ShutdownAgentModules, and the module's set-up function, which the module's own code installs in
// its row (SetAgentModuleSetup); a row without one is skipped. A row is called only when its
// module is on for the agent (IsAgentModuleOn: its file, and for the navigation camera the
// camera file too, among the ancestors). The function makes the module's object, gives it the
// agent, and hangs it on the agent's node under the empty symbol (AttachAgentModule), where
// other code finds it by class. The agent's destructor deletes the objects newest first, so the
// last module set up goes first.
//
// The cursor file is loaded with the others and set up by nobody: cursors are global.
// Main thread only.

#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/Handle.h"
#include "scene/Agent.h"

// The rows, in the fixed set-up order; the cursor row sets up nothing.
enum AgentModule {
    eModuleScene,
    eModuleLight,
    eModuleCamera,
    eModuleSelectable,
    eModuleSkeleton,
    eModuleRenderable,
    eModulePathTo,
    eModuleNavCam,
    eModuleText,
    eModuleRollover,
    eModuleTrigger,
    eModuleDialog,
    eModuleFootsteps,
    eModuleWalkAnimator,
    eModuleStyle,
    eModuleCursor,
    eModuleLipSync,
    eModuleMoviePlayer,
    eModuleViewport,
    eModuleAfterEffect,
    eModuleCount
};

typedef void (*AgentModuleSetup)(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps);

struct AgentModuleRow {
    const String* mpFileName;
    Handle<PropertySet>* mpHandle;
    AgentModuleSetup mpOnSetupAgent;  // null: nothing to set up (yet)
    AgentModule mAlsoNeeds;           // another module whose file must be an ancestor too, or eModuleCount
};

extern const String kScenePropName, kLightPropName, kCameraPropName, kSelectablePropName, kSkeletonPropName,
    kRenderablePropName, kPathToPropName, kNavCamPropName, kTextPropName, kRolloverPropName, kTriggerPropName,
    kDialogPropName, kFootstepsPropName, kWalkAnimatorPropName, kStylePropName, kCursorPropName, kLipSyncPropName,
    kMoviePlayerPropName, kViewportPropName, kAfterEffectPropName;

extern Handle<PropertySet> shSceneProps, shLightProps, shCameraProps, shSelectableProps, shSkeletonProps,
    shRenderableProps, shPathToProps, shNavCamProps, shTextProps, shRolloverProps, shTriggerProps, shDialogProps,
    shFootstepProps, shWalkAnimatorProps, shStyleProps, shCursorProps, shLipSyncProps, shMoviePlayerProps,
    shViewportProps, shAfterEffectProps;

// Points every handle at its file, in table order (engine start-up, before the cursor).
void InitializeAgentModules();
// Clears every handle (engine shutdown); no agent may be set up until the next Initialize.
void ShutdownAgentModules();
// Every installed set-up function whose module is on for the agent, in table order.
void SetupAgentModules(Ptr<Agent> agent);

const AgentModuleRow& GetAgentModuleRow(AgentModule module);
// Installs a module's set-up function in its row (null takes it out); answers the one before.
AgentModuleSetup SetAgentModuleSetup(AgentModule module, AgentModuleSetup setup);

// The shared test: the module's file (and the file its row also needs) among the ancestors of
// the agent's runtime set, searched at any depth.
bool IsAgentModuleOn(Agent& agent, AgentModule module);
bool IsAgentModuleOn(Agent& agent, Handle<PropertySet>& moduleProps);

// Hangs a module object on the agent's node under the empty symbol. T must be a described class
// and the object made the way its description deletes (its own operator new or the engine heap).
template <class T>
T* AttachAgentModule(Agent& agent, T* object)
{
    if (!object || !agent.mpNode)
        return object;
    return agent.mpNode->AddObjData(object, Symbol::EmptySymbol);
}

// The agent's module object of class T, or null.
template <class T>
T* GetAgentModule(Agent& agent)
{
    return agent.mpNode ? agent.mpNode->GetObjData<T>(Symbol::EmptySymbol, false) : nullptr;
}
