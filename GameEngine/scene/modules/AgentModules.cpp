/*
 * Holds the module table: each row ties a module's property file name to a global handle and to a
 * set-up function the module installs. Initialization points each handle at its file, and shutdown
 * clears them. A module is on for an agent when its file is an ancestor of the agent's runtime
 * set, and for the navigation camera the camera file too. SetupAgentModules walks the rows in enum
 * order and calls each installed set-up whose module is on.
 */
#include "scene/modules/AgentModules.h"

const String kScenePropName("module_scene.prop");
const String kLightPropName("module_light.prop");
const String kCameraPropName("module_camera.prop");
const String kSelectablePropName("module_selectable.prop");
const String kSkeletonPropName("module_skeleton.prop");
const String kRenderablePropName("module_renderable.prop");
const String kPathToPropName("module_path_to.prop");
const String kNavCamPropName("module_nav_cam.prop");
const String kTextPropName("module_text.prop");
const String kRolloverPropName("module_rollover.prop");
const String kTriggerPropName("module_trigger.prop");
const String kDialogPropName("module_dialog.prop");
const String kFootstepsPropName("module_footsteps.prop");
const String kWalkAnimatorPropName("module_walk_animator.prop");
const String kStylePropName("module_style.prop");
const String kCursorPropName("module_cursor.prop");
const String kLipSyncPropName("module_lipsync.prop");
const String kMoviePlayerPropName("module_movieplayer.prop");
const String kViewportPropName("module_viewport.prop");
const String kAfterEffectPropName("module_after_effect.prop");

// Declared extern in the header, so module code can pass these handles by name; the rows point at
// them.
Handle<PropertySet> shSceneProps, shLightProps, shCameraProps, shSelectableProps, shSkeletonProps, shRenderableProps,
    shPathToProps, shNavCamProps, shTextProps, shRolloverProps, shTriggerProps, shDialogProps, shFootstepProps,
    shWalkAnimatorProps, shStyleProps, shCursorProps, shLipSyncProps, shMoviePlayerProps, shViewportProps,
    shAfterEffectProps;

namespace {

// The dialog and movie-player rows stay without a set-up function on this platform: their
// set-ups attach nothing.
AgentModuleRow sRows[eModuleCount] = {
    {&kScenePropName, &shSceneProps, nullptr, eModuleCount},
    {&kLightPropName, &shLightProps, nullptr, eModuleCount},
    {&kCameraPropName, &shCameraProps, nullptr, eModuleCount},
    {&kSelectablePropName, &shSelectableProps, nullptr, eModuleCount},
    {&kSkeletonPropName, &shSkeletonProps, nullptr, eModuleCount},
    {&kRenderablePropName, &shRenderableProps, nullptr, eModuleCount},
    {&kPathToPropName, &shPathToProps, nullptr, eModuleCount},
    {&kNavCamPropName, &shNavCamProps, nullptr, eModuleCamera},
    {&kTextPropName, &shTextProps, nullptr, eModuleCount},
    {&kRolloverPropName, &shRolloverProps, nullptr, eModuleCount},
    {&kTriggerPropName, &shTriggerProps, nullptr, eModuleCount},
    {&kDialogPropName, &shDialogProps, nullptr, eModuleCount},
    {&kFootstepsPropName, &shFootstepProps, nullptr, eModuleCount},
    {&kWalkAnimatorPropName, &shWalkAnimatorProps, nullptr, eModuleCount},
    {&kStylePropName, &shStyleProps, nullptr, eModuleCount},
    {&kCursorPropName, &shCursorProps, nullptr, eModuleCount},
    {&kLipSyncPropName, &shLipSyncProps, nullptr, eModuleCount},
    {&kMoviePlayerPropName, &shMoviePlayerProps, nullptr, eModuleCount},
    {&kViewportPropName, &shViewportProps, nullptr, eModuleCount},
    {&kAfterEffectPropName, &shAfterEffectProps, nullptr, eModuleCount},
};

}  // namespace

void InitializeAgentModules()
{
    // Assigning the file name to each handle points it at that file, row by row in enum order.
    for (AgentModuleRow& row : sRows)
        *row.mpHandle = *row.mpFileName;
}

void ShutdownAgentModules()
{
    for (AgentModuleRow& row : sRows)
        row.mpHandle->Clear();
}

// No range check: module must be below eModuleCount, here and in SetAgentModuleSetup.
const AgentModuleRow& GetAgentModuleRow(AgentModule module) { return sRows[module]; }

AgentModuleSetup SetAgentModuleSetup(AgentModule module, AgentModuleSetup setup)
{
    // Returns the previous function so a caller can restore it; passing null drops the row from
    // set-up.
    AgentModuleSetup before = sRows[module].mpOnSetupAgent;
    sRows[module].mpOnSetupAgent = setup;
    return before;
}

bool IsAgentModuleOn(Agent& agent, Handle<PropertySet>& moduleProps)
{
    PropertySet* props = agent.GetRuntimeProperties();
    // An empty module handle, as before Initialize or after Shutdown, makes the module off for
    // every agent.
    return props && !moduleProps.IsEmpty() && props->IsMyParent(moduleProps, true);
}

bool IsAgentModuleOn(Agent& agent, AgentModule module)
{
    const AgentModuleRow& row = sRows[module];
    if (!IsAgentModuleOn(agent, *row.mpHandle))
        return false;
    // eModuleCount means no second file is needed; e.g. the nav-cam row also needs eModuleCamera,
    // so an agent with only module_nav_cam.prop among its ancestors is off for it.
    return row.mAlsoNeeds == eModuleCount || IsAgentModuleOn(agent, *sRows[row.mAlsoNeeds].mpHandle);
}

void SetupAgentModules(Ptr<Agent> agent)
{
    if (!agent)
        return;
    // Rows run in enum order, so the scene row's set-up runs first and the camera row's before the
    // nav-cam row's.
    for (int n = 0; n < eModuleCount; ++n) {
        const AgentModuleRow& row = sRows[n];
        // Rows without a set-up function are skipped before the ancestor search.
        if (row.mpOnSetupAgent && IsAgentModuleOn(*agent, AgentModule(n)))
            row.mpOnSetupAgent(agent, *row.mpHandle);
    }
}
