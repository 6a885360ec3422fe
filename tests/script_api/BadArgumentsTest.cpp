// Every script function (the rows of tests/data/script_api/functions.txt) called with
// bad arguments from a protected call: with none, then at each position of its signature one of
// nil, NaN, +inf, -inf, 1e30, a string, a boolean, a table, a function, a coroutine, io.stdout,
// the table of a freed script object and a table carrying its dead userdata, the other positions holding good values,
// and once more with an extra argument.  No call fails; each gives the function's results for an object it cannot find;
// a function that keeps its arguments gives them back first; and each argument of a wrong kind is named in exactly one
// console line, its reader's (the frame's or the host's), while a value of the right kind, an explicit nil where the
// kind allows it and an extra argument the function does not read are named in none.  The sanitizers watch every call.
//
// The table below gives each function its signature and its results; a row without an entry
// fails by name, so each new script function joins the table with its row.

#include "script_api/ScriptApiTestHelpers.h"

#include "animation/Chore.h"
#include "core/debug/Metrics.h"
#include "dialog/runtime/DlgCallbacks.h"
#include "dialog/runtime/DlgManager.h"
#include "dialog/runtime/DlgUtils.h"
#include "effects/ZqEffectsManager.h"
#include "effects/after/ZqAfterEffectManager.h"
#include "engine/GameEngine.h"
#include "game_state/Rule.h"
#include "game_state/SaveLoadManager.h"
#include "playback/PlaybackController.h"
#include "render/device/RenderDevice.h"
#include "scene/Scene.h"
#include "scripting/ScriptObject.h"

#include <cstring>
#include <map>

using zqtest::ScriptApiTest;
using zqtest::ScriptFunctionRow;

namespace {

// Argument kinds, one letter per position:
//   n number, i integer, s string, b boolean, v vector, q quaternion (V, Q: optional ones, whose
//   nil is their default), w 2D vector or colour (a table), o script object,
//   t thread, c playback controller, a agent or scene, r resource, y symbol, f function (a thread's), T table to store
//   into, R rule object, C container, N any
//   value whose type is named, * any value the function does not read as a kind.
//   O script object of one class (the good value is nil: the thread is of another class).
// A "+" after the last letter: the function reads every further argument as that kind.
// Results: the Lua types the function may push after any kept arguments, alternatives separated
// by "|" ("" for nothing).
const struct Signature {
    const char* mName;
    const char* mKinds;
    const char* mResults;
} kSignatures[] = {
    // Built before the frame.
    {"StyleIdleUsePersistentBehavior", "", ""},
    {"StyleIdleSetManualControl", "b", ""},
    {"AgentGetProperties", "a", "nil"},
    {"PlayAnimation", "arib", "nil"},
    {"SoundPlay", "rnn", "nil"},
    {"SoundPlayNoReturn", "rnn", ""},
    {"ChorePlay", "riss", "nil"},
    {"ChorePlayAndWait", "riss", ""},
    {"PropertySet", "ry*", ""},
    {"SceneOpen", "sss", ""},
    {"SubtitleSetCreateCallback", "s", ""},
    {"SubtitleBindDisplayAgent", "ia", ""},
    {"SubtitleGetText", "i", "string"},
    {"PathAgentTo", "av", "nil"},
    {"PathAgentToAndWait", "av", ""},
    // Dialog (classic).
    {"DialogRun", "rss", "number"},
    {"DialogRunAndWait", "rss", ""},
    {"DialogContinue", "iss", "boolean"},
    {"DialogContinueAndWait", "iss", ""},
    {"DialogWait", "i", ""},
    {"DialogStop", "i", "boolean"},
    {"DialogStopAll", "", ""},
    {"DialogSetBranch", "iss", ""},
    {"DialogJumpToBranch", "is", "boolean"},
    {"DialogSelectChoice", "ii", "boolean"},
    {"DialogIsRunning", "i", "boolean"},
    {"DialogGetCurrentID", "", "nil"},
    {"DialogLineIsRunning", "", "boolean"},
    {"DialogIsSoloItemRunning", "i", "boolean"},
    {"DialogClearRuntimeState", "", ""},
    {"DialogAdvanceCurrentLine", "i", ""},
    {"DialogSanityCheck", "", ""},
    {"DialogSetChoreAgentRemap", "ss", ""},
    {"TimedTextUseCreateChores", "", ""},
    {"DialogSetBCItemExecuteBehavior", "", ""},
    {"DialogSetBCEnterItemBehavior", "", ""},
    {"DialogSetBGChoreBehaviorVersion2", "", ""},
    {"DialogSetAllowDispTextForEmptyExchangesBehavior", "", ""},
    {"DialogUISetNewChoiceCallback", "s", ""},
    {"DialogUISetDlgBeginCallback", "s", ""},
    {"DialogUISetDlgEndCallback", "s", ""},
    {"DialogUISetBranchBeginCallback", "s", ""},
    {"DialogUISetBranchEndCallback", "s", ""},
    {"DialogUISetItemBeginCallback", "s", ""},
    {"DialogUISetItemEndCallback", "s", ""},
    {"DialogUISetExchangeBeginCallback", "s", ""},
    {"DialogUISetExchangeEndCallback", "s", ""},
    {"DialogUISetDlgTestCallback", "s", ""},
    {"DialogSetExchangeRepeatedCallback", "s", ""},
    {"DialogGetNumChoices", "i", "number"},
    {"DialogGetChoiceDispText", "ii", "string"},
    {"DialogGetChoiceFirstLine", "ii", "string"},
    {"DialogGetChoiceName", "ii", "string"},
    {"DialogGetChoiceUserdata", "ii", "nil"},
    {"DialogGetChoiceTexture", "ii", "nil"},
    {"DialogGetCurPlaybackController", "i", "nil"},
    {"DialogGetPlaybackController", "i", "nil"},
    {"DialogGetInstanceActiveDlgName", "i", "string"},
    {"DialogIsSoloItemCutscene", "i", "boolean"},
    {"DialogGetSoloItemChore", "i", "nil"},
    {"DialogItemExitsDialog", "i", "nil"},
    {"DialogExchangeExitsDialog", "i", "nil"},
    {"DialogExists", "rsb", "boolean"},
    {"DialogGetSoloItemNotes", "rs", ""},
    {"DialogGetText", "rs", "string"},
    {"DialogGetSoloItemNumExchanges", "rs", "nil"},
    {"DialogGetSoloItemUserdata", "rs", "nil"},
    {"DialogGetAllNames", "rs", "nil"},
    {"DialogExchangeGetNumLines", "rn", "nil"},
    {"DialogExchangeGetChore", "rn", "nil"},
    {"DialogGetMissingChores", "r", ""},
    {"DialogSetBranchBackgroundChore", "rssr", ""},
    {"DialogSetDialogBackgroundChore", "rsr", ""},
    // Thread.
    {"ThreadStart", "f*", "table|nil|"},  // nil: a function no coroutine is made of (a C function)
    {"GetNumExecutingThreads", "", "number"},
    {"GetCurrentThread", "", "nil"},
    {"Yield", "", ""},
    {"Sleep", "n", ""},
    {"ThreadSleep", "t", ""},
    {"ThreadWake", "t", ""},
    {"ThreadSleepAll", "", ""},
    {"ThreadWakeAll", "", ""},
    {"ThreadKill", "tb", ""},
    {"ThreadIsRunning", "tt+", "boolean"},
    {"ThreadIsSleeping", "t", "boolean"},
    {"ThreadAllowSleep", "tb", ""},
    // Misc.
    {"LoadScript", "s", ""},
    {"DoString", "s", "string|"},
    {"Execute", "ssss", "number"},
    {"Print", "*ib", ""},  // a text of another kind prints nothing, without a line
    {"ConsoleSetVerbosity", "n", ""},
    {"GarbageCollect", "", ""},
    {"ScriptManagerGetCurrentScriptName", "", "string"},
    {"ScriptManagerSetCurrentScriptName", "s", ""},
    {"LuaSetTrace", "*", ""},
    {"LuaNotTrace", "*", ""},
    {"RegisterShutdownCallback", "s", ""},
    {"SetDoPostUpdateScriptCall", "b", ""},
    {"GetTextFileContents", "s", "string"},
    {"TypeName", "N", "string"},
    {"IsScriptObject", "*", "boolean"},
    {"ValidateZqObject", "o", "boolean"},
    {"SymbolToString", "y", "string"},
    {"ScriptEnumSetValues", "ss+", ""},
    // Math.
    {"Vector", "nnn", "table"},
    {"VectorSet", "Tnnn", ""},
    {"VectorAdd", "vv", "table"},
    {"VectorAddInPlace", "Tv", ""},
    {"VectorSubtract", "vv", "table"},
    {"VectorSubtractInPlace", "Tv", ""},
    {"VectorScale", "vn", "table"},
    {"VectorScaleInPlace", "Tn", ""},
    {"VectorNegate", "v", "table"},
    {"VectorNegateInPlace", "T", ""},
    {"VectorNormalize", "vn", "table"},
    {"VectorNormalizeInPlace", "T", ""},
    {"VectorSetLength", "vn", "table"},
    {"VectorSetLengthInPlace", "Tn", "table|"},
    {"VectorClamp", "vnn", "table"},
    {"VectorClampInPlace", "Tnn", ""},
    {"VectorCross", "vv", "table"},
    {"VectorCrossInPlace", "Tv", ""},
    {"VectorDot", "vv", "number"},
    {"VectorProject", "vv", "table"},
    {"VectorLength", "v", "number"},
    {"VectorLengthSq", "v", "number"},
    {"VectorDistance", "vv", "number"},
    {"VectorDistanceSq", "vv", "number"},
    {"VectorCompare", "vv", "boolean"},
    {"VectorIsFinite", "v", "boolean"},
    {"VectorGetPitchDelta", "vv", "number"},
    {"VectorGetYawDelta", "vv", "number"},
    {"VectorGetRollDelta", "vv", "number"},
    {"Quaternion", "vn", "table"},
    {"QuaternionComposite", "qq", "table"},
    {"QuaternionSlerp", "qqn", "table"},
    {"QuaternionGetForward", "q", "table"},
    {"QuaternionGetEuler", "q", "table"},
    {"MathGetEulars", "v", "table"},
    {"MathRotateAroundAxis", "vvn", "table"},
    {"MathRayPlaneIntersect", "vvvv", "table"},
    {"MathDoRayAndPlaneIntersect", "vvvv", "boolean"},
    {"MathPointLineDistance", "vvv", "number"},
    {"MathRayAgentIntersect", "vva", "nil"},
    // Agent: identity, life cycle and hierarchy (scenes are read as agents are: by name or table).
    {"AgentCreate", "*r**abb", "nil"},
    {"AgentDuplicate", "*a*", "nil"},
    {"AgentDestroy", "a", ""},
    {"AgentFind", "*", "nil"},
    {"AgentExists", "*", "boolean"},
    {"AgentIsValid", "a", "nil"},
    {"AgentGetName", "a", "string"},
    {"AgentSetName", "as", ""},
    {"AgentGetScene", "a", "nil"},
    {"AgentInsert", "aa", ""},
    {"AgentRestore", "ai", ""},
    {"AgentIsReferenced", "a", "nil"},
    {"AgentAddOnDestroyCallback", "a*", ""},
    {"AgentAttach", "aab", ""},
    {"AgentAttachToNode", "aayb", ""},
    {"AgentDetach", "ab", ""},
    {"AgentGetParent", "a", "nil"},
    {"AgentGetParentNode", "a", "nil"},
    {"AgentGetChild", "a", "nil"},
    {"AgentGetChildren", "a", "nil"},
    {"AgentHasChild", "a", "nil"},
    {"AgentHasNode", "as", "boolean"},
    {"AgentIsAncestor", "aa", "nil"},
    {"AgentGetAttachments", "a", "nil"},
    // Agent: transforms and the screen.
    {"AgentSetPos", "aV", ""},
    {"AgentGetPos", "as", "nil"},
    {"AgentSetWorldPos", "aV", ""},
    {"AgentGetWorldPos", "as", "nil"},
    {"AgentSetRot", "aVs", ""},
    {"AgentGetRot", "as", "nil"},
    {"AgentSetRotFromQuat", "aQs", ""},
    {"AgentGetQuat", "as", "nil"},
    {"AgentSetWorldRot", "aV", ""},
    {"AgentGetWorldRot", "a", "nil"},
    {"AgentSetWorldRotFromQuat", "aQ", ""},
    {"AgentGetWorldRotQuat", "a", "nil"},
    {"AgentIncRot", "aVn", ""},
    {"AgentIncYRot", "an", ""},
    {"AgentTurnTowards", "anV", "boolean"},
    {"AgentFacePos", "aV", ""},
    {"AgentGetAnglesTo", "aVV", "number,number"},
    {"AgentGetForwardVec", "ab", "nil"},
    {"AgentGetRightVec", "ab", "nil"},
    {"AgentLocalToWorld", "aV", "nil"},
    {"AgentWorldToLocal", "aV", "nil"},
    {"AgentRotateToWorld", "aV", "nil"},
    {"AgentRotateToLocal", "aV", "nil"},
    {"AgentDistanceToAgent", "aa", "number"},
    {"AgentGetScreenPos", "a", "nil"},
    {"AgentGetPixelScale", "a", "number"},
    {"AgentSetWorldPosFromScreenPos", "awn", ""},
    {"AgentGetWorldPosFromScreenPos", "awn", "nil"},
    {"AgentSetWorldPosFromCursorPos", "a", ""},
    {"AgentGetWorldPosFromCursorPos", "a", "nil"},
    // Agent: properties, visibility, selection, picking and modules.
    {"AgentGetSceneProperties", "a", "nil"},
    {"AgentGetClassProperties", "a", "nil"},
    {"AgentGetProperty", "asb", "nil"},
    {"AgentSetProperty", "as*", ""},
    {"AgentSetSceneProperty", "as*", ""},
    {"AgentHasProperty", "as", "boolean"},
    {"AgentIsParentProperty", "ar", "boolean"},
    {"AgentImportPropertyKeyValues", "arr", ""},
    {"AgentImportAgentPropertyKeyValues", "aar", ""},
    {"AgentRemovePropertyKeyValues", "arr", ""},
    {"AgentSetLightingForAllTextures", "as", ""},
    {"AgentHide", "abb", ""},
    {"AgentIsHidden", "a", "nil"},
    {"AgentSetSelectable", "a*", ""},
    {"AgentGetSelectionCenter", "ab", "nil"},
    {"AgentGetSelectionScreenPos", "a", "nil"},
    {"AgentGetCorner", "ai", "table"},
    {"AgentIsOnScreen", "a", "boolean"},
    {"AgentAtScreenPos", "w", "nil"},
    {"AgentAtCursorPos", "", "nil"},
    {"AgentIsUnderCursor", "a", "boolean"},
    {"AgentContaining", "aa", "boolean"},
    {"AgentCollide", "aa", "boolean"},
    {"AgentHasAlphaBlendedTexture", "a", "boolean"},
    {"AgentPreLoad", "a", ""},
    {"AgentResetSkeletonHomogenousInfo", "ar", ""},
    {"AgentEnableMover", "ab", ""},
    {"AgentGetCamera", "a", "nil"},
    // Scene.
    {"SceneCreate", "srb", "boolean"},
    {"SceneAdd", "sss", ""},
    {"SceneRemove", "s", ""},
    {"SceneRemoveAll", "", ""},
    {"ScenePrepareToRender", "s", ""},
    {"SceneCaptureAgentInfo", "aai", ""},
    {"SceneAddReference", "ar", ""},
    {"SceneAddAgent", "asr", ""},
    {"SceneSetAgentStartPosition", "asnnn", ""},
    {"SceneSetAgentStartQuaternion", "asnnnn", ""},
    {"SceneSetWalkBoxes", "ar", ""},
    {"SceneHide", "ab", ""},
    {"SceneIsHidden", "a", "nil"},
    {"SceneGetCamera", "a", "nil"},
    {"SceneGetReferencedScene", "ai", "nil"},
    {"SceneGetSceneAgent", "a", "nil"},
    {"SceneFind", "a", "nil"},
    {"SceneIsActive", "a", "boolean"},
    {"SceneGetAgentSceneProps", "aa", "nil"},
    {"SceneGetAgentScenePropNames", "aa", "nil"},
    {"SceneGetBottomScene", "", "nil"},
    {"SceneGetActiveSceneNames", "b", "table"},
    {"SceneSetRenderPriority", "ai", ""},
    {"SceneRestoreAllAgents", "a", ""},
    {"SceneGetAgentNames", "a", ""},
    {"SceneGetAgents", "a", "table"},
    {"SceneGetSelectableAgents", "a", "table"},
    {"SceneGetSelectableAgentsInCamera", "aa", "table"},
    {"SceneAddOnCameraChangeCallback", "as", ""},
    // Animation, Audio, Sound.
    {"AnimationCreate", "s", "boolean"},
    {"AnimationGetName", "r", "nil"},
    {"AnimationGetLength", "r", "number"},
    {"AnimationClear", "r", "boolean"},
    {"PlayAnimationAndWait", "ari", "nil"},
    {"PlayAnimationLooping", "ar", "nil"},
    {"AudioPlay", "rnn", "nil"},
    {"AudioPlayAndWait", "rnn", ""},
    {"VoicePlay", "rnb", "nil"},
    {"VoicePlayAndWait", "rnb", ""},
    {"GetVoiceLength", "r", "number"},
    {"SoundPlayAndWait", "rnn", ""},
    {"SoundSetPitch", "cn", ""},
    // Chore.
    {"ChoreSetAgentRemap", "ss", ""},
    {"ChoreGetAgents", "r", "nil"},
    {"ChoreGetLength", "r", "number"},
    {"ChoreSetLength", "rn", "boolean"},
    {"ChoreRemoveAgent", "rs", "boolean"},
    {"ChoreSetAttachmentAgent", "rsss", ""},
    {"ChoreSetAttachmentPosition", "rsnnn", ""},
    {"ChoreSetAttachmentRotation", "rsnnn", ""},
    {"ChoreSetAttachmentQuaternion", "rsnnnn", ""},
    {"ChoreSetAttachmentPreserveWorldPos", "rsb", ""},
    {"ChoreSetAttachmentLeaveAttached", "rsb", ""},
    {"ChoreResourceRemoveAnimatedValue", "ris", ""},
    {"ChoreAgentEnableRandomSFX", "ra", ""},
    {"ChoreForceLookAtConstraint", "assi", ""},
    // PlaybackController.
    {"ControllerPlay", "c", ""},
    {"ControllerPause", "c", ""},
    {"ControllerStop", "c", ""},
    {"ControllerWait", "c", ""},
    {"ControllerFadeIn", "cn", ""},
    {"ControllerFadeOut", "cn", ""},
    {"ControllerFadeTo", "cnnb", ""},
    {"ControllerSetTimeScale", "cn", ""},
    {"ControllerKill", "c", ""},
    {"ControllerGetLength", "c", "number|nil"},
    {"ControllerSetLength", "cn", ""},
    {"ControllerIsPlaying", "c", "boolean"},
    {"ControllerIsPaused", "c", "boolean"},
    {"ControllerSetVolume", "cn", ""},
    {"ControllerSetLooping", "cb", ""},
    {"ControllerSetEndPause", "cb", ""},
    {"ControllerGetTime", "c", "number"},
    {"ControllerSetTime", "cn", ""},
    {"ControllerSetTimePercent", "cn", ""},
    {"ControllerGetContribution", "c", "number"},
    {"ControllerSetContribution", "cn", ""},
    {"ControllerDisableTimeSync", "cb", ""},
    {"ControllerSetVoice", "cb", ""},
    {"ControllerSetMusic", "cb", ""},
    {"ControllerSetAmbient", "cb", ""},
    {"ControllerSetLanguage", "cb", ""},
    {"ControllerSetName", "cs", ""},
    {"ControllerFind", "s", "nil|table"},
    {"ControllerDrift", "cb", ""},
    {"ControllerSetPriority", "ci", ""},
    {"ControllerSetScene", "ca", ""},
    {"ControllerGetChore", "c", "nil"},
    {"ControllerGetParent", "cb", "table|nil"},
    // PropertySet.
    {"PropertyGetKeys", "r", "nil"},
    {"PropertyDontSaveInSaveGames", "r", ""},
    {"PropertyCreate", "rys*", ""},
    {"PropertyClearKeys", "r", ""},
    {"PropertyClearGlobals", "r", ""},
    {"PropertyRemove", "ry", ""},
    {"PropertyExists", "ryb", "boolean"},
    {"PropertyGet", "ry", "nil"},
    {"PropertyGetKeyType", "ry", "nil"},
    {"PropertyGetKeyPropertySet", "ry", "nil"},
    {"PropertyGetValuePropertySet", "ry", "nil"},
    {"PropertyNumKeys", "rb", "nil"},
    {"PropertyKeys", "r", "nil"},
    {"PropertyAddGlobal", "rr", ""},
    {"PropertyHasGlobal", "rrb", "boolean"},
    {"PropertyGetGlobals", "r", ""},
    {"PropertyRemoveGlobal", "rri", ""},
    {"PropertyIsLocal", "ry", "boolean"},
    {"PropertyMakeLocal", "ry", "boolean"},
    {"PropertyImportKeyValues", "rrr", ""},
    {"PropertyImportLocalKeyValues", "rrr", ""},
    {"PropertyAddKeyCallback", "ry*", ""},
    {"PropertyHasKeyCallback", "ry*", "boolean"},
    {"PropertyRemoveKeyCallback", "ry*", ""},
    {"PropertyClearKeyCallbacks", "*", ""},
    {"PropertyAddMultiKeyCallback", "rr*b", ""},
    {"PropertyRemoveMultiKeyCallback", "rr*b", ""},
    {"PropertySetModified", "ry", ""},
    // Rules.
    {"RulesSetActive", "rb", ""},
    {"RulesExecute", "r", ""},
    {"RuleExecute", "R", ""},
    {"RuleTestCondition", "R", "boolean"},
    {"RulePerformActions", "R", ""},
    {"RulesEdit", "s", ""},
    {"RulesAddAgentSelectionFilter", "ss", ""},
    // SaveLoad.
    {"SaveLoadPreSave", "*", ""},
    {"SaveLoadPostSave", "*", ""},
    {"SaveLoadRemoveUserFiles", "*", ""},
    {"SaveLoadHasAvailableSpace", "nn", "boolean"},
    {"SaveLoadCreateBanner", "*", "boolean"},
    {"SaveGame", "sb", "string|nil"},
    {"SaveGameIncremental", "sb", "string|nil"},
    {"LoadGame", "s", ""},
    {"NewGame", "s", ""},
    {"CacheSaveGameImage", "*", ""},
    {"GetSaveGameImage", "s", "nil"},
    {"SaveLoadClearRuntimeProperties", "*", ""},
    {"SaveLoadGetRuntimeProperties", "s", "table|nil"},
    {"SaveLoadSetSaveDisplayName", "*", ""},
    {"SaveLoadGetSystemWriteOpUnderwayMessage", "*", "string"},
    // Camera.
    {"CameraActivate", "a", ""},
    {"CameraGetScreenPosFromWorldPos", "aV", ""},
    {"CameraPush", "a", ""},
    {"CameraPop", "a", ""},
    {"CameraSettle", "ab", ""},
    {"CameraGetFOV", "a", "number"},
    {"CameraSetFOV", "an", ""},
    {"CameraSetNavTarget", "aa", ""},
    {"CameraSetNavTargetOffset", "annn", ""},
    {"CameraSetNavHome", "annn", ""},
    {"CameraSetNavMode", "as", ""},
    {"CameraSetNavResetOnActivate", "ab", ""},
    {"CameraSetNavChore", "ar", ""},
    {"CameraGetSettled", "a", "boolean"},
    // Cursor (the programs have no cursor: each answers as for a missing one).
    {"CursorEnableMultiple", "b", ""},
    {"CursorSet", "ri", ""},
    {"CursorReset", "i", ""},
    {"CursorConfine", "**", ""},
    {"CursorGetPos", "i", "nil"},
    {"CursorGetDevicePos", "i", "nil"},
    {"CursorSetAtScreenCenter", "i", ""},
    {"CursorSetPos", "wi", ""},
    {"CursorHide", "bi", ""},
    {"CursorHidden", "i", "nil"},
    {"CursorEnable", "bi", ""},
    {"CursorIsEnabled", "i", "nil"},
    {"CursorSetTexture", "ri", ""},
    {"CursorSetOffset", "nni", ""},
    {"CursorGetTexture", "i", "nil"},
    {"CursorSetSize", "ni", ""},
    {"CursorSetColor", "nnnni", ""},
    {"ScreenPosToWorldDir", "wa", "table"},
    {"CursorGet3DOrigin", "a", "table"},
    {"CursorGet3DDirection", "a", "table"},
    {"CursorGetAgent", "i", "nil"},
    {"CursorGetPointOnAgent", "a", "table"},
    // Input.
    {"InputMapperActivate", "rb", ""},
    {"InputMapperDeactivate", "r", ""},
    {"InputMapperDeactivateAll", "", ""},
    {"InputMapperIsActive", "r", "boolean"},
    {"InputMapperGetActiveMapperNames", "", "table"},
    {"InputMapperAddHandler", "r*", ""},
    {"InputMapperRemoveHandler", "r*", ""},
    {"InputMapperAddEvent", "riisi", ""},
    {"InputMapperDeleteEvent", "ri", ""},
    {"InputMapperClear", "r", ""},
    {"InputMapperSetInput", "rii", ""},
    {"InputMapperSetEvent", "rii", ""},
    {"InputMapperSetCallback", "ris", ""},
    {"InputMapperSetControllerOverride", "rii", ""},
    {"InputMapperQueueEvent", "nian", ""},  // a code outside the integers is one outside 1 to 1026
    {"InputGetInputCodeName", "i", "string"},
    {"InputPCIsVKeyPressed", "i", "boolean"},
    {"InputPCMouseButtonsAreSwapped", "", "boolean"},
    {"IsJoystickXbox", "", "boolean"},
    {"InputSetVibration", "nbn", ""},
    {"InputEnableNunchuk", "b", ""},
    // Rollover.
    {"RolloverResetStatus", "", ""},
    {"RolloverSetRolledOnCallback", "si", ""},
    {"RolloverSetRolledOffCallback", "si", ""},
    {"RolloverGetText", "a", "nil"},
    {"RolloverEnableTextColor", "ab", ""},
    {"RolloverEnableTextBackgroundColor", "ab", ""},
    {"RolloverEnableRolloverMesh", "ab", ""},
    // WalkBoxes (a first argument beside a scene is not read).
    {"WalkBoxesGetClickPos", "*a", "nil"},
    {"WalkBoxesPosOnWalkBoxes", "Vnrn", "table"},
    {"WalkBoxesEnableAll", "r", ""},
    {"WalkBoxesDisableTri", "rib", ""},
    {"WalkBoxesDisableAreaAroundAgent", "rav", ""},
    {"WalkBoxesEnableAreaAroundAgent", "ra", ""},
    {"WalkBoxesValidatePosition", "rV", "boolean"},
    {"WalkBoxesSetVertexPos", "riV", ""},
    // Path.
    {"PathAgentWait", "a", ""},
    {"PathAgentFacePos", "av", ""},
    {"PathAgentFaceAgent", "aa", ""},
    {"PathAgentMatchAgent", "aa", ""},
    {"PathAgentFaceCamera", "a", ""},
    {"PathAgentIsPathing", "a", "boolean"},
    {"PathAgentStop", "a", ""},
    {"PathAgentGetSpeedScale", "a", "number"},
    {"PathAgentSetSpeedScale", "an", ""},
    {"PathAgentGetUsePosition", "aa", "table"},
    {"PathAgentSetMaxPathLength", "an", ""},
    {"PathAgentGetWalkBoxes", "a", "nil"},
    {"PathAgentDoesPathReachDestination", "a", "boolean"},
    {"PathAgentIsBlocked", "a", "boolean"},
    {"PathAgentGetPathDistanceRemaining", "a", "number"},
    // Physics.
    {"PhysicsSetDoneMovingCallback", "s", ""},
    {"PhysicsMoveAgentToByTime", "avnbb", ""},
    {"PhysicsMoveAgentToBySpeed", "avnbb", ""},
    {"PhysicsMoveAgentThroughByTime", "avnbbsnbn", ""},
    {"PhysicsMoveAgentThroughBySpeed", "avnbbsnbn", ""},
    {"PhysicsMoveAgent", "avvbsnbn", ""},
    {"PhysicsStopMovingAgent", "ab", ""},
    {"PhysicsStopAllMovingAgents", "b", ""},
    {"PhysicsGetMovingAgentPos", "a", "table"},
    // Misc: the engine and platform family.
    {"IsEngineMac", "", "boolean"},
    {"IsEnginePC", "", "boolean"},
    {"IsEngineWii", "", "boolean"},
    {"IsEngineXbox360", "", "boolean"},
    {"IsEnginePS3", "", "boolean"},
    {"IsEngineIPhone", "", "boolean"},
    {"IsEngineAndroid", "", "boolean"},
    {"IsToolBuild", "", "boolean"},
    {"IsEditorMode", "", "boolean"},
    {"IsRunningFromMaya", "", "boolean"},
    {"DeveloperKeyPressed", "", "boolean"},
    {"IsRunningFromCommandLine", "", "boolean"},
    {"GetExecutable", "", "string"},
    {"ToolModeGet", "", "number"},
    {"GetHeapSizeMB", "", "number"},
    {"GetInstallPath", "", "nil"},
    {"GetUserSystemLanguage", "", "nil"},
    {"RegionGetGeo", "", "nil"},
    {"RegionGetLocale", "", "nil"},
    {"GetDateTimeWii", "", "string"},
    {"ToolModeSet", "*", ""},
    {"EditorMode", "*", ""},
    {"GameMode", "*", ""},
    {"ResetSourceSafe", "*", ""},
    {"SetSourceSafeNoToAll", "*", ""},
    {"OutlinerAddAgentScriptCommand", "*", ""},
    {"OutlinerAddSceneScriptCommand", "*", ""},
    {"SendQueuedTaskNotifications", "*", ""},
    {"DnxSendTracking", "*", ""},
    {"GetFrameNumber", "", "number"},
    {"GetFrameTime", "", "number"},
    {"GetAverageFrameTime", "", "number"},
    {"GetTotalTime", "", "number"},
    {"SetTimeScale", "n", ""},
    {"PerfReset", "", ""},
    {"PerfElapsed", "", "number"},
    {"PerfElapsedAndReset", "", "number"},
    {"RandomSeed", "i", ""},
    {"RandomInt", "ii", "number"},
    {"RandomFloat", "nn", "number"},
    {"EngineQuit", "", ""},
    {"SuspendSystemExits", "b", ""},
    {"ResetSystemHardware", "", ""},
    {"GetResetCode", "", "number"},
    {"SetResetUserBit", "ib", ""},
    {"GetResetUserBit", "i", "boolean"},
    {"ActivateSystemHUD", "", "boolean"},
    {"CanActivateSystemHUD", "", "boolean"},
    {"SystemHUDSetBGTexture", "r", ""},
    {"NetworkErrorOccurred", "", "boolean"},
    {"NetworkGetLastErrorText", "", "string"},
    {"NetworkResetErrorStatus", "", ""},
    {"SystemInterruptionEnable", "b", ""},
    {"SetSystemInterruptionDelayTime", "n", ""},
    {"SetSystemInterruptionDelayTimeToDefault", "*", ""},
    {"ScreenBurnInProtectionEnable", "b", ""},
    {"PointerEnable", "bn", ""},
    {"ProjectSetID", "i", ""},
    // Misc: the game family.
    {"GetPreferences", "", "table|"},
    {"UpdateUsagePrefs", "", ""},
    {"RegistryKeyExists", "*", "boolean"},
    {"RegistryGetValue", "ss", "number|boolean|string"},
    {"RegistrySetValue", "ss*", ""},
    {"GameGetName", "", "string"},
    {"GameSetName", "s", ""},
    {"GameGetFriendlyName", "", "string"},
    {"GameSetFriendlyName", "s", ""},
    {"GameSetSaveDataGameName", "s", ""},
    {"GameSetSaveDataComment", "s", ""},
    {"GameSetPermitsManualSaves", "b", ""},
    {"GetProjectName", "", "string"},
    {"SetSubProject", "s", ""},
    {"NoteAddCategory", "sw", ""},
    {"IsFullScreen", "", "boolean"},
    {"FullScreen", "b", ""},
    {"GetViewportDimensions", "", "table"},
    {"GetDeviceDimensions", "", "table|nil"},
    {"ViewportToDevice", "w", "table|nil"},
    {"DeviceToViewport", "w", "table|nil"},
    {"AgentGetForwardAnimVelocity", "a", "number"},
    {"AgentGetWalkAnimatorIdleController", "a", ""},
    {"AgentSetWalkAnimatorPrevPos", "av", ""},
    {"AgentGetLookAtPosition", "a", "nil"},
    {"WalkAnimatorUseCurrentPriorities", "", ""},
    {"WalkAnimatorUsePrioritiesVer2", "", ""},
    // Container (C: the fixture's array of ints).
    {"ContainerGetNumElements", "C", "number"},
    {"ContainerGetElement", "C*", "number|nil"},
    {"ContainerGetElementName", "Ci", "string"},
    {"ContainerClear", "C", ""},
    {"ContainerInsertElement", "C*s", ""},
    {"ContainerRemoveElement", "C*r", ""},
    {"ContainerSetElement", "C**r", ""},
    // Dictionary.
    {"DictionaryLoad", "s", ""},
    {"DictionaryMatch", "s", "boolean"},
    {"DictionaryMatchSubString", "si", "string|nil"},
    // File.
    {"FileCompleteName", "s", "string"},
    {"FileFindFirst", "ss", "string|nil"},
    {"FileFindNext", "s", "string|nil"},
    {"FileExists", "s", "boolean"},
    {"FileDelete", "s", ""},
    {"FileIsLastErrorCorruptSaveFile", "", "boolean"},
    {"FileClearLastErrorCorruptSaveFile", "", ""},
    {"FileGetHomeDirectory", "", "string"},
    {"FileGetProjectDirectory", "", "string"},
    {"FileGetUserDirectory", "", "string"},
    {"FileGetWorkingDirectory", "", "string"},
    {"FileGetFileName", "s", "string"},
    {"FileSetExtention", "ss", "string"},
    {"FileStripExtention", "s", "string"},
    {"FileCopy", "ss", ""},
    {"FileMakeWriteable", "s", ""},
    {"FileMakeReadOnly", "s", ""},
    {"FileSetCWD", "s", ""},
    // GameLogic, Install, Mail.
    {"GameLogicSet", "r", ""},
    {"GameLogicSetAgent", "a", ""},
    {"GameLogicGet", "", "table|nil"},
    {"GameLogicClear", "", ""},
    {"GameLogicSetChangedCallback", "s", ""},
    {"InstallGetPath", "s", "nil"},
    {"InstallGetLanguage", "s", "nil"},
    {"InstallGetManual", "s", "nil"},
    {"InstallGetReadme", "s", "nil"},
    {"InstallGetUninstaller", "s", "nil"},
    {"MailInit", "", ""},
    {"MailBeginSession", "", "boolean"},
    {"MailEndSession", "", "boolean"},
    {"MailGetAllContactIDs", "", "table"},
    {"MailGetContactName", "n", "string"},
    {"MailGetContactProps", "n", "nil"},
    {"MailGetContactAddressType", "n", "nil"},
    {"MailCreateEmail", "s", "number|nil"},
    {"MailSetEmailSubject", "ns", "boolean"},
    {"MailSetEmailText", "ns", "boolean"},
    {"MailAddEmailRecipient", "nn", "boolean"},
    {"MailAddEmailFileAttachment", "nr", "boolean"},
    {"MailCanBeSent", "n", "boolean"},
    {"MailSendAllEmails", "", "number"},
    {"MailCheckMailboxEmail", "s", ""},
    {"MailGetNumMailboxEmails", "ssb", "number"},
    {"MailGetMailboxEmailIDs", "ssb", "table|nil"},
    {"MailGetMailboxEmailSubject", "sn", "string"},
    {"MailGetMailboxEmailText", "sn", "string"},
    {"MailGetMailboxEmailNumAttachments", "sn", "number"},
    {"MailSaveMailboxEmailAttachmentAs", "snns", "boolean"},
    {"MailDeleteMailboxEmail", "sn", "boolean"},
    // SQL, String and the console online service.
    {"SQLConnect", "*", "boolean"},
    {"SQLDisconnect", "*", ""},
    {"SQLSetProjectName", "s", ""},
    {"SQLSetLanguage", "*", ""},
    {"StringPath", "s", "string"},
    {"StringFilename", "s", "string"},
    {"SymbolStringCompare", "ys", "boolean"},
    {"SymbolCompare", "yy", "boolean"},
    {"StartPlayingGame", "", ""},
    {"StopPlayingGame", "", ""},
    {"SetMessagesWhileLoading", "*", ""},
    {"IsStorageSelected", "", "boolean"},
    {"IsUserSignedIn", "", "boolean"},
    {"IsUserOnline", "", "boolean"},
    {"GetConnectionStatus", "", "string"},
    {"SetContentName", "*", ""},
    {"SetContentSize", "*", ""},
    {"GetCurrentUserXUID", "", "string"},
    {"StorageDeviceErrorOnRemoval", "*", ""},
    {"IsSaveGameCorrupt", "*", "boolean"},
    {"IsSystemUIShowing", "", "boolean"},
    {"GetPrefsLoaded", "", "boolean"},
    {"ShowStorageDeviceSelectionUI", "*", ""},
    {"ShowAchievementsUI", "", ""},
    {"ShowGamerCardUI", "*", ""},
    {"ShowSignInUI", "*", ""},
    {"GameRelaunched", "", "boolean"},
    {"SetRichPresenceGameState", "s", ""},
    {"SetNotifyPositionUI", "*", ""},
    {"WriteAchievement", "s", ""},
    {"WriteGamerPicture", "*", ""},
    {"InputEnableJoystick", "b", ""},
    {"InputIsJoystickEnabled", "", "boolean"},
    {"InputSetJoystickDeadzone", "*", ""},
    {"InputSetCursorLimits", "nnnn", ""},
    {"UpdateStatsAndWait", "*", ""},
    {"GetStats", "*", "nil"},
    {"GetStatsMeta", "*", "nil"},
    {"UpdateStatInt64", "sssn", ""},
    {"UpdateAchievementsAndWait", "*", ""},
    {"GetAchievements", "", "nil"},
    {"UpdateProfileAndWait", "*", ""},
    {"GetProfile", "*", "nil"},
    {"UpdateFriendsAndWait", "nn", ""},
    {"GetFriends", "*", "nil"},
    {"ShowSystemMessageUI", "*", "boolean"},
    // Mesh (the vectors, 2D vectors and colours (w) of Shader and Texture are optional: nil is their default).
    {"MeshGetVertCount", "r", "number"},
    {"MeshGetAlphaMode", "ri", "nil"},
    {"MeshSetAlphaMode", "ri", ""},
    {"MeshSetDiffuseTexture", "rr", ""},
    {"MeshGetDiffuseTexture", "r", "nil"},
    // Shader.
    {"LightAddGroup", "as", ""},
    {"LightRemoveGroup", "as", ""},
    {"ShaderSetLightGroup", "ayb", ""},
    {"ShaderSetMoveU", "arn", ""},
    {"ShaderSetMoveV", "arn", ""},
    {"ShaderSetScaleU", "arn", ""},
    {"ShaderSetScaleV", "arn", ""},
    {"ShaderSetRotate", "arn", ""},
    {"ShaderHideTexture", "arb", ""},
    {"ShaderSwapTexture", "arr", ""},
    {"ShaderOverrideTexture", "arr", ""},
    {"ShaderOverrideLightMapTextures", "assb", ""},
    {"ShaderOverrideLightMapTexturesInScene", "rsss", ""},
    {"ShaderOverrideLightMapTexture", "arr", ""},
    {"ShaderSetAlphaBuffer", "an", ""},
    {"ShaderGetAverageAlphaBuffer", "a", "number"},
    {"ShaderAdjustAlphaBuffer", "aVnn", ""},
    {"ShaderSetRenderScale", "arV", ""},
    {"ShaderSetToonOutlineColor", "arw", ""},
    {"ShaderOverrideAllToonOutlineColors", "aw", "table"},
    {"ShaderRestoreAllToonOutlineColorsFromTable", "aT", ""},
    {"ShaderOverrideAllTextures", "ar", "table"},
    {"ShaderRestoreAllTexturesFromTable", "aT", ""},
    // Render.
    {"Render", "", ""},
    {"RenderReset", "", ""},
    {"RenderSetRebootTexture", "", ""},
    {"RenderFullscreenTexture", "rb", ""},
    {"RenderEnable", "b", ""},
    {"RenderDelay", "i", ""},
    {"RenderIsRendering", "", "boolean"},
    {"RenderLightmaps", "b", ""},
    {"RenderGetQualityLevel", "", "number"},
    {"RenderSetQualityLevel", "i", ""},
    {"ScreenShot", "s", ""},
    {"RenderSetScreenSize", "ii", ""},
    {"TestResolution", "ii", "boolean"},
    {"RenderGetDisplayResolutions", "", "table|"},
    {"RenderGetQualityLevels", "", "table"},
    {"RenderGetCurQualityLevel", "", "number"},
    {"RenderUseLightsRadiusForDistances", "b", ""},
    {"RenderSetCurQualityLevel", "i", "boolean"},
    {"RenderSetIphoneEmulation", "", ""},
    {"ResetShaderEmulation", "", ""},
    {"RenderSetAgentSelectableAE", "ab", ""},
    {"RenderSetSelectDimAmountAE", "n", ""},
    {"RenderForce_16_by_9_AspectRatio", "b", ""},
    {"RenderGetScreenResolution", "", "table"},
    {"RenderGetAspectRatio", "", "number"},
    {"RenderSetAspectRatio", "n", ""},
    {"RenderSetFXToonRenderingQuality", "i", ""},
    {"RenderSetFXShadowsRenderingQuality", "i", ""},
    {"RenderAfterEffectsOnOff", "b", ""},
    // Texture.
    {"Photo_IsSlotUsed", "", "boolean"},
    {"Photo_CapturePhoto", "", ""},
    {"Photo_IsPhotoReady", "", "boolean"},
    {"Photo_SavePhotos", "", ""},
    {"Photo_LoadPhotos", "", ""},
    {"Photo_GetPhotoTexture", "", "nil"},
    {"TextureGetMipMapping", "r", "nil"},
    {"TextureSetMipMapping", "rb", ""},
    {"TextureSetFiltering", "rb", ""},
    {"TextureGetPixel", "rnn", "table"},
    {"TextureTestCollision", "rwwrww", "number"},
    {"TextureTestCollision2", "rrwn", "number"},
    // Resource (Load and PreLoad give a table that carries no script object back).
    {"Create", "sbb", "boolean"},
    {"ResourceExists", "N", "boolean"},
    {"Load", "r", "nil|table"},
    {"PreLoad", "r", "nil|table"},
    {"UnloadAll", "", ""},
    {"Unload", "r", ""},
    {"ResourceSetNonPurgable", "rb", ""},
    {"Revert", "rs", "boolean"},
    {"Save", "r", "boolean"},
    {"SavePrefs", "", "boolean"},
    {"ResourceSetLoadingCall", "s", ""},
    {"ResourceDelete", "rb", "boolean"},
    {"ResourceGetName", "o", "string"},
    {"ResourceSaveManifest", "s", ""},
    {"ResourceLoadManifest", "s", ""},
    {"ResourcePurge", "sb", ""},
    {"ResourcePurgeUnreferencedObjects", "*", ""},
    {"ResourcePurgeToCeiling", "n", ""},
    // Language and Localization.
    {"LanguageSetDatabase", "r", ""},
    {"LanguageGetDatabase", "", "nil"},
    {"LanguageGetCurLanguage", "", "string"},
    {"LangGetCurLanguage", "", "string"},
    {"LangSetCurLanguage", "s", ""},
    {"LanguageCreateDatabase", "s", "boolean"},
    {"LanguageDatabaseAdd", "rsrr", ""},
    {"LanguageGetResource", "ri", "nil"},
    {"LanguageGetTextFromID", "rib", "string"},
    {"LanguageGetTextFromFile", "rs", "string"},
    {"LanguageGetPrefixFromFile", "rs", "string"},
    {"LanguageGetIDFromFile", "rs", "number"},
    {"LanguageGetRecordLipSyncIgnoreText", "ri", "boolean"},
    {"LanguageSetAnimationFile", "ris", ""},
    {"LangAdvanceCurrentLine", "i", ""},
    {"LocalizationGetAll", "", "table"},
    {"LocalizationSetEnabled", "sb", ""},
    {"LocalizationClearAll", "", ""},
    {"LocalizationGetEnabled", "s", "boolean"},
    // Subtitle.
    {"SubtitleSetBeginSequenceCallback", "s", ""},
    {"SubtitleSetEndSequenceCallback", "s", ""},
    {"SubtitleSetDestroyCallback", "s", ""},
    {"SubtitleGetPrefix", "i", "string"},
    {"SubtitleGetTextComments", "i", "string"},
    {"SubtitleUnbindDisplayAgent", "ia", ""},
    {"SubtitleGetDlgInstanceID", "i", "nil"},
    {"SubtitleAdvanceToEnd", "i", ""},
    {"AdvanceActiveSubtitles", "", ""},
    {"SubtitleGetContribution", "i", "number"},
    {"SubtitleGetController", "i", "nil"},
    {"SubtitleGetLength", "i", "number"},
    {"SubtitleGetAgentName", "i", "string"},
    // Text.
    {"TextRenderEmptyChars", "b", ""},
    {"TextGet", "a", "nil"},
    {"TextSet", "as", ""},
    {"TextEnableBackground", "ab", ""},
    {"TextGetBackgroundColor", "a", "nil"},
    {"TextSetBackgroundColor", "aw", ""},
    {"TextSetColor", "aw", ""},
    {"TextSetFont", "ar", ""},
    {"TextSetKerning", "an", ""},
    {"TextGetMinWidth", "a", "nil"},
    {"TextSetMinWidth", "an", ""},
    {"TextSetScale", "an", ""},
    {"TextSetWidth", "an", ""},
    {"TextGetNumPages", "a", "nil"},
    {"TextGetCurPage", "a", "nil"},
    {"TextSetCurPage", "ai", ""},
    {"TextAdvancePage", "a", "boolean"},
    {"TextGetHeight", "as", "number"},
    {"TextGetWidth", "as", "number"},
    {"TextCreatePlaybackController", "a", "nil"},
    {"TextGetLines", "as", ""},
    {"TextGetNumLines", "as", "number"},
    {"TextGetLineHeight", "a", "number"},
    // Idle.
    {"IdleGetSlotDefaults", "s", "nil"},
    {"IdleSetSlotDefaultsBasePriority", "Oi", ""},
    {"IdleSetSlotDefaultsFriendlyName", "Os", ""},
    {"IdleSetSlotDefaultsTransitionStyle", "Oss", ""},
    {"IdleSetSlotDefaultsTransitionTime", "Osn", ""},
    // Platform, Acting, Engine and Debug.
    {"PlatformIsUserSpaceAvailable", "", "boolean"},
    {"IsRunningFromPack", "", "boolean"},
    {"PlatformGlobalData_Get", "ss", "string"},
    {"PlatformGlobalData_Set", "ss*", "boolean"},
    {"PlatformSetUserContext", "ss", ""},
    {"PlatformUnlockAchievement", "s", ""},
    {"PlatformResetStatsAndAchievements", "b", ""},
    {"StartExternalPlatforms", "", ""},
    {"PlatformGetAchievements", "", "nil"},
    {"PlatformRequestSignIn", "b", ""},
    {"PlatformOpenAchivementUI", "", ""},
    {"ActorToAgent", "s", "string"},
    {"AgentToActor", "*", ""},
    {"StyleGuideSetMoodGroupIdle", "rssr", "boolean"},
    {"EngineFlushCache", "*", ""},
    {"EngineGetFrameNumber", "", "number"},
    {"EngineAddOnAgentSetupCallback", "f", ""},
    {"ValidateMemory", "*", ""},
    {"BreakIntoDebugger", "*", ""},
    {"DisableStats", "b", ""},
    {"TrackZqObject", "o", ""},
    {"Trace", "*b", ""},
    // Dlg: an identifier names nothing silently when it is no text; instance ids name no run.
    {"DlgRun", "r*", "number"},
    {"DlgGetCurPlaybackController", "i", "nil"},
    {"DlgRunAndWait", "r*", ""},
    {"DlgWait", "i", ""},
    {"DlgIsRunning", "i", "boolean"},
    {"DlgStop", "ib", ""},
    {"DlgPause", "i", ""},
    {"DlgResume", "i", ""},
    {"DlgStopAfterNodeCompletes", "ib", ""},
    {"DlgGetChoices", "i", "table"},
    {"DlgSelectChoice", "ii", ""},
    {"DlgAddCallbackChoicesAvailable", "s", ""},
    {"DlgAddCallbackChoicesChanged", "s", ""},
    {"DlgAddCallbackDialogBegin", "s", ""},
    {"DlgAddCallbackDialogEnd", "s", ""},
    {"DlgSetCallbackNodeBegin", "ss", ""},
    {"DlgSetCallbackNodeEnd", "ss", ""},
    {"DlgSetTrace", "*", ""},
    {"DlgEnable20System", "", ""},
    {"DlgIs20SystemEnabled", "", "boolean"},
    {"DlgSetScriptNodeBlockingDefault", "b", ""},
    {"DlgSetBehaviorAllowEndlessLangAliasChain", "", ""},
    {"DlgSetExchangeChoreAgentRemap", "ss", ""},  // a third name makes the count odd: none is read
    {"DlgClearExchangeChoreAgentRemap", "", ""},
    {"DlgGetObjUserPropsValue", "r*y", "nil"},
    {"DlgGetTextNodeText", "r*", "string"},
    {"DlgGetExchangeNodeSpeakers", "r*", ""},
    {"DlgGetExchangeNodeSpeakerNames", "r*", "table"},
    {"DlgNodeGetNextNode", "r*", "nil"},
    {"DlgGetChainHeadNodes", "rs", ""},
    {"DlgIsObjVisible", "r*", "boolean"},
    {"DlgChoiceLeadsToUnplayedNode", "siii", "boolean"},
    {"DlgObjectLeadsToUnplayedNode", "sr*i", "boolean"},
    {"DlgEvaluateToNode", "r*sb", "nil"},
    {"DlgCollectNodesOfType", "r*sb", "nil"},
    {"DlgAddNode", "rsss", "nil"},
    {"DlgSetJumpData", "r*ss", "boolean"},
    {"DlgSetChore", "r*s", "boolean"},
    {"DlgNodeSetBoolRuleVisibility", "r*ssb", "boolean"},
    {"DlgNodeSetIntRuleVisibility", "r*ssi", "boolean"},
    {"DlgNodeSetFloatRuleVisibility", "r*ssn", "boolean"},
    {"DlgSetNodeName", "r*s", "boolean"},
    {"DlgSetScriptText", "r*s", "boolean"},
    {"DlgAddExchangeText", "r*ss", "boolean"},
    {"DlgSetTimeCondition", "r*n", "boolean"},
    {"DlgSetSequenceNodeData", "r*ss", "boolean"},
    {"DlgInsertNode", "r*s", "nil"},
    {"DlgTextNodeSetText", "r*s", "nil"},
};

// The functions whose text says they write no line, by collection or by name (a function's own
// entry holds over its collection's).  Lines of the layers below (a level above 0, the file system's
// for a name it cannot open, the categories of the subsystems and the object cache) do not count.
enum Silence {
    eLines,     // nothing said: the lines a call writes are its own affair
    eNotFound,  // with the table's values, which name nothing, the call writes no line but its readers'
    eQuiet,     // as eNotFound, and an argument read as a number, an integer, a string, a table or a
                // function writes no line either, whatever its value (the host's readers still write theirs)
};
const struct {
    const char* mWho;
    Silence mSilence;
} kSilences[] = {
    // Whole collections.
    {"Chore", eQuiet},
    {"Mesh", eQuiet},
    {"Dictionary", eQuiet},
    {"File", eQuiet},
    {"FileSetCWD", eLines},  // its line for a folder it cannot enter
    {"Mail", eQuiet},
    {"Install", eQuiet},
    {"GameLogic", eQuiet},
    {"Text", eQuiet},
    {"Subtitle", eQuiet},
    {"Shader", eQuiet},  // its only lines: LightAddGroup's and LightRemoveGroup's, above level 0
    {"Render", eQuiet},
    {"Texture", eQuiet},
    {"Xbox", eQuiet},
    // Agent transforms and the screen.
    {"AgentSetPos", eQuiet},
    {"AgentGetPos", eQuiet},
    {"AgentSetWorldPos", eQuiet},
    {"AgentGetWorldPos", eQuiet},
    {"AgentSetRot", eQuiet},
    {"AgentGetRot", eQuiet},
    {"AgentSetRotFromQuat", eQuiet},
    {"AgentGetQuat", eQuiet},
    {"AgentSetWorldRot", eQuiet},
    {"AgentGetWorldRot", eQuiet},
    {"AgentSetWorldRotFromQuat", eQuiet},
    {"AgentGetWorldRotQuat", eQuiet},
    {"AgentIncRot", eQuiet},
    {"AgentIncYRot", eQuiet},
    {"AgentTurnTowards", eQuiet},
    {"AgentFacePos", eQuiet},
    {"AgentGetAnglesTo", eQuiet},
    {"AgentGetForwardVec", eQuiet},
    {"AgentGetRightVec", eQuiet},
    {"AgentLocalToWorld", eQuiet},
    {"AgentWorldToLocal", eQuiet},
    {"AgentRotateToWorld", eQuiet},
    {"AgentRotateToLocal", eQuiet},
    {"AgentDistanceToAgent", eQuiet},
    {"AgentGetScreenPos", eQuiet},
    {"AgentGetPixelScale", eQuiet},
    {"AgentSetWorldPosFromScreenPos", eQuiet},
    {"AgentGetWorldPosFromScreenPos", eQuiet},
    {"AgentSetWorldPosFromCursorPos", eQuiet},
    {"AgentGetWorldPosFromCursorPos", eQuiet},
    // Dlg object queries, evaluations and authoring (DlgChoiceLeadsToUnplayedNode has its line).
    {"DlgGetObjUserPropsValue", eQuiet},
    {"DlgGetTextNodeText", eQuiet},
    {"DlgGetExchangeNodeSpeakers", eQuiet},
    {"DlgGetExchangeNodeSpeakerNames", eQuiet},
    {"DlgNodeGetNextNode", eQuiet},
    {"DlgGetChainHeadNodes", eQuiet},
    {"DlgIsObjVisible", eQuiet},
    {"DlgObjectLeadsToUnplayedNode", eQuiet},
    {"DlgEvaluateToNode", eQuiet},
    {"DlgCollectNodesOfType", eQuiet},
    {"DlgAddNode", eQuiet},
    {"DlgSetJumpData", eQuiet},
    {"DlgSetChore", eQuiet},
    {"DlgNodeSetBoolRuleVisibility", eQuiet},
    {"DlgNodeSetIntRuleVisibility", eQuiet},
    {"DlgNodeSetFloatRuleVisibility", eQuiet},
    {"DlgSetNodeName", eQuiet},
    {"DlgSetScriptText", eQuiet},
    {"DlgAddExchangeText", eQuiet},
    {"DlgSetTimeCondition", eQuiet},
    {"DlgSetSequenceNodeData", eQuiet},
    {"DlgInsertNode", eQuiet},
    {"DlgTextNodeSetText", eQuiet},
    // Classic dialogs: choices, items, exchanges and resource queries.
    {"DialogGetNumChoices", eQuiet},
    {"DialogGetChoiceDispText", eQuiet},
    {"DialogGetChoiceFirstLine", eQuiet},
    {"DialogGetChoiceName", eQuiet},
    {"DialogGetChoiceUserdata", eQuiet},
    {"DialogGetChoiceTexture", eQuiet},
    {"DialogGetCurPlaybackController", eQuiet},
    {"DialogGetPlaybackController", eQuiet},
    {"DialogGetInstanceActiveDlgName", eQuiet},
    {"DialogIsSoloItemCutscene", eQuiet},
    {"DialogGetSoloItemChore", eQuiet},
    {"DialogItemExitsDialog", eQuiet},
    {"DialogExchangeExitsDialog", eQuiet},
    {"DialogExists", eQuiet},
    {"DialogGetSoloItemNotes", eQuiet},
    {"DialogGetText", eQuiet},
    {"DialogGetSoloItemNumExchanges", eQuiet},
    {"DialogGetSoloItemUserdata", eQuiet},
    {"DialogGetAllNames", eQuiet},
    {"DialogExchangeGetNumLines", eQuiet},
    {"DialogExchangeGetChore", eQuiet},
    {"DialogGetMissingChores", eQuiet},
    {"DialogSetBranchBackgroundChore", eQuiet},
    {"DialogSetDialogBackgroundChore", eQuiet},
    // The idle slot defaults' setters.
    {"IdleSetSlotDefaultsBasePriority", eQuiet},
    {"IdleSetSlotDefaultsFriendlyName", eQuiet},
    {"IdleSetSlotDefaultsTransitionStyle", eQuiet},
    {"IdleSetSlotDefaultsTransitionTime", eQuiet},
    // Calls that say nothing of what they cannot find.
    {"GetTextFileContents", eNotFound},
    {"CameraSetNavMode", eNotFound},  // a mode outside the list
    {"CursorHidden", eNotFound},
    {"CursorSet", eNotFound},
    {"InputMapperActivate", eNotFound},
    {"InputMapperDeactivate", eNotFound},
    {"InputMapperIsActive", eNotFound},
    {"InputMapperRemoveHandler", eNotFound},
    {"InputMapperAddEvent", eNotFound},
    {"InputMapperDeleteEvent", eNotFound},
    {"InputMapperClear", eNotFound},
    {"InputMapperSetInput", eNotFound},
    {"InputMapperSetEvent", eNotFound},
    {"InputMapperSetCallback", eNotFound},
    {"InputMapperSetControllerOverride", eNotFound},
    {"InputMapperQueueEvent", eNotFound},  // a code outside 1 to 1026, even outside the integers
    {"LanguageSetDatabase", eNotFound},
    {"LanguageGetDatabase", eNotFound},
    {"LanguageDatabaseAdd", eNotFound},
    {"LanguageGetResource", eNotFound},
    {"LanguageGetTextFromID", eNotFound},
    {"LanguageGetTextFromFile", eNotFound},
    {"LanguageGetPrefixFromFile", eNotFound},
    {"LanguageGetIDFromFile", eNotFound},
    {"LanguageGetRecordLipSyncIgnoreText", eNotFound},
    {"LanguageSetAnimationFile", eNotFound},
    {"DialogRun", eNotFound},  // the dialog manager's lines are its own
    {"DialogRunAndWait", eNotFound},
    {"DlgRun", eNotFound},
    {"DlgRunAndWait", eNotFound},
    {"DlgWait", eNotFound},
    {"DlgIsRunning", eNotFound},
    {"DlgGetCurPlaybackController", eNotFound},
    {"DlgStop", eNotFound},
    {"DlgPause", eNotFound},
    {"DlgResume", eNotFound},
    {"DlgStopAfterNodeCompletes", eNotFound},
    {"DlgGetChoices", eNotFound},
    {"DlgEnable20System", eNotFound},
    {"SoundPlay", eNotFound},
    {"SoundPlayNoReturn", eNotFound},
    {"SoundPlayAndWait", eNotFound},
    {"ControllerKill", eNotFound},
    {"Create", eNotFound},  // a name whose extension names no class
    {"ResourceSaveManifest", eNotFound},
    {"ResourceLoadManifest", eNotFound},
    {"SaveLoadRemoveUserFiles", eNotFound},
    {"SceneGetSceneAgent", eNotFound},
    {"RulesSetActive", eNotFound},
    {"RulesExecute", eNotFound},
};

// What the text says of a function's lines.
Silence SilenceOf(const ScriptFunctionRow& row)
{
    for (const auto& entry : kSilences)
        if (row.mName == entry.mWho)
            return entry.mSilence;
    for (const auto& entry : kSilences)
        if (row.mCollection == entry.mWho)
            return entry.mSilence;
    return eLines;
}

// The bad values, as Lua expressions over the fixture's globals.
const char* const kBadValues[] = {"nil",       "0/0",   "1/0",  "-1/0",  "1e30",
                                  "'true'",    "true",  "{}",   "print", "coroutine.create(function() end)",
                                  "io.stdout", "freed", "stale"};
// "freed": the table of a script object destroyed since (it no longer carries one); "stale": a
// table carrying that object's userdata, which reads as no object.
enum {
    eNil,
    eNaN,
    eInf,
    eMinusInf,
    eHuge,
    eString,
    eBoolean,
    eTable,
    eFunction,
    eCoroutine,
    eUserdata,
    eFreed,
    eStale
};

// How many lines a value of the bad set makes an argument of a kind write: the frame's readers
// one for a wrong kind; the host's script-object readers one ("(no table)", "(no script object)");
// the host's symbol reader its own line after the script-object reader's.
int LinesFor(char kind, int value, Silence silence)
{
    if (silence == eQuiet && std::strchr("nisTf", kind))
        return 0;
    const bool number = value >= eNaN && value <= eHuge;
    const bool text = number || value == eString;
    const bool table = value == eTable || value == eFreed || value == eStale;
    switch (kind) {
    case 'n':
        return value == eNil || number ? 0 : 1;
    case 'i':
        return value == eNil ? 0 : 1;  // every number of the set lies outside the integers
    case 's':
        return value == eNil || text ? 0 : 1;
    case 'b':
    case '*':
        return 0;
    case 'v':
    case 'q':
        return text || table ? 0 : 1;  // a text is read as the value's text form
    case 'V':
    case 'Q':
        return value == eNil || text || table ? 0 : 1;
    case 'w':
        return value == eNil || table ? 0 : 1;  // no text form
    case 'o':
    case 't':
    case 'c':
    case 'R':
    case 'C':
    case 'O':
        return value == eNil ? 0 : 1;
    case 'a':
    case 'r':
        return value == eNil || text ? 0 : 1;
    case 'y':
        return text ? 0 : value == eNil ? 1 : 2;
    case 'f':
        return value == eFunction ? 0 : 1;
    case 'T':
        return table ? 0 : 1;
    case 'N':
        return value == eStale ? 1 : 0;
    default:
        ADD_FAILURE() << "no kind " << kind;
        return 0;
    }
}

// A good value of each kind.
const char* GoodValue(char kind)
{
    switch (kind) {
    case 'n':
    case 'i':
        return "2";
    case 's':
        return "'true'";
    case 'b':
        return "true";
    case 'v':
    case 'V':
        return "{x = 1, y = 2, z = 3}";
    case 'q':
    case 'Q':
        return "{x = 0, y = 0, z = 0, w = 1}";
    case 'w':
        return "{x = 0.5, y = 0.5}";
    case 'O':
        return "nil";
    case 'o':
    case 't':
        return "thread";
    case 'c':
        return "controller";
    case 'R':
        return "rule";
    case 'C':
        return "container";
    case 'a':
        return "'Nobody'";
    case 'r':
        return "'nothing'";
    case 'y':
        return "'key'";
    case 'f':
        return "function() end";
    case 'T':
        return "{}";
    default:
        return "1";
    }
}

// Lines that name an argument, whoever writes them.
bool NamesAnArgument(const std::string& line)
{
    for (const char* piece :
         {"is not a valid Zq object!", " parameter is not a ", ":Invalid Symbol", "is not of requested type",
          ": argument ", "lies outside the integers", "Parameter is not a function!", "Parameter is not a thread!"}) {
        if (line.find(piece) != std::string::npos)
            return true;
    }
    return false;
}

// A line of the layers the script functions stand on: above level 0, in a subsystem's category
// or the object cache's, or the file system's for a name it cannot open.
bool FromTheLayersBelow(const zqtest::ConsoleEntry& entry)
{
    return entry.mLevel != 0 ||
           (entry.mCategory != "" && entry.mCategory != "ScriptError" && entry.mCategory != "ScriptOutput") ||
           entry.mText.rfind("Open: Unable to open ", 0) == 0;
}

class BadArgumentsTest : public ScriptApiTest {
protected:
    void SetUp() override
    {
        ScriptApiTest::SetUp();
        // The table of an object whose script object was destroyed since, and a table carrying
        // that object's userdata.
        ScriptObject* object = ScriptManager::RetrieveScriptObject(
            &mObject, MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription());
        ASSERT_NE(object, nullptr);
        object->PushTable(State(), true);
        lua_setglobal(State(), "freed");
        Run("stale = {__ScriptObject = freed.__ScriptObject}");
        ScriptObject* rule =
            ScriptManager::RetrieveScriptObject(&mRule, MetaClassDescription_Typed<Rule>::GetMetaClassDescription());
        ASSERT_NE(rule, nullptr);
        rule->PushTable(State(), true);
        lua_setglobal(State(), "rule");
        ScriptManager::DestroyScriptObject(object);
        EXPECT_EQ(Run("return IsScriptObject(freed), IsScriptObject(stale), ValidateZqObject(stale)"),
                  "false,true,false");
        // A controller the controller functions are handed as their good value.
        mController = new PlaybackController();
        mController->SetLength(2.0f);
        ScriptManager::PushObject(State(), mController.Get(),
                                  MetaClassDescription_Typed<PlaybackController>::GetMetaClassDescription());
        lua_setglobal(State(), "controller");
        // The container of the Container functions: an array of ints.
        ScriptManager::PushObject(State(), &mInts, MetaClassDescription_Typed<DCArray<int>>::GetMetaClassDescription());
        lua_setglobal(State(), "container");
        // Calls a function with the arguments after the count; answers "failed: <message>" when the
        // call raised an error, a note when a kept argument did not come back as it went in, else
        // the types of the results (after the kept arguments), comma separated. Compiled once: each
        // case compiles only its call.
        Run("function check_call(fn, kept, n, ...) "
            "local args = {n = n, ...} "
            "local function pack(...) return {n = select('#', ...), ...} end "
            "local results "
            "local ok, message = pcall(function() results = pack(fn(unpack(args, 1, args.n))) end) "
            "if not ok then return 'failed: ' .. tostring(message) end "
            "local first = 1 "
            "if kept then "
            "  for i = 1, args.n do "
            "    local a, r = args[i], results[i] "
            "    if not rawequal(a, r) and not (a ~= a and r ~= r) then return 'argument ' .. i .. ' not kept' end "
            "  end "
            "  first = args.n + 1 "
            "end "
            "local types = {} for i = first, results.n do types[#types + 1] = type(results[i]) end "
            "return table.concat(types, ',') "
            "end");
        Clear();
    }
    void TearDown() override
    {
        RestoreRenderSwitches();
        Scene::mDoOpenSceneName = String();
        Scene::mDoOpenSceneNameEntryPoint = String();
        Scene::mAddedSceneInfo.Clear();
        Scene::mRemoveScenes.Clear();
        ScriptManager::smLoadFile.clear();
        Chore::SetAgentRemap(nullptr);
        // The dialog graphs made live by DlgEnable20System, and the callbacks the Dlg functions added.
        DlgManager::Shutdown();
        DlgUtils::ResetDialog20Enabled();
        DlgCallbacks::Shutdown();
        SaveLoadManager::sLoadFileName.clear();
        // What the engine-wide switches among the functions changed.
        GameEngine::mbRequestedQuit = false;
        Metrics::mScale = 1.0f;
        ScriptApiTest::TearDown();
        mController = nullptr;
        PlaybackController::GarbageCollect();
    }

    // Calls the function with the argument expressions; checks the call and its results; answers
    // the number of lines naming an argument.
    int Check(const ScriptFunctionRow& row, const Signature& signature, const std::vector<std::string>& arguments,
              bool checkResults)
    {
        std::string list;
        for (size_t i = 0; i < arguments.size(); ++i)
            list += (i ? ", " : "") + arguments[i];
        SCOPED_TRACE(row.mName + "(" + list + ")");
        // The arguments are made first, so that the kept ones can be compared with what came back.
        const std::string code = "return check_call(" + row.mName + ", " + (row.mbKeeps ? "true" : "false") + ", " +
                                 std::to_string(arguments.size()) + (list.empty() ? "" : ", ") + list + ")";
        // A thread that ended: a thread argument no call wakes or runs (the clean-up after the call
        // destroys it).
        Run("thread = ThreadStart(function() end)");
        Clear();
        const std::string types = Run(code);
        ScriptManager::CleanUpThreads();
        EXPECT_EQ(types.find("failed"), std::string::npos) << types;
        EXPECT_NE(types.rfind("error: ", 0), 0u) << types;
        EXPECT_EQ(types.find("not kept"), std::string::npos) << types;
        if (checkResults) {
            bool allowed = false;
            std::string forms = std::string(signature.mResults) + "|";
            for (size_t at = 0, bar; (bar = forms.find('|', at)) != std::string::npos; at = bar + 1)
                allowed = allowed || forms.substr(at, bar - at) == types;
            EXPECT_TRUE(allowed) << "results " << types << ", not " << signature.mResults;
        }
        int named = 0;
        for (const zqtest::ConsoleEntry& entry : mEntries.mEntries) {
            named += NamesAnArgument(entry.mText) ? 1 : 0;
            if (SilenceOf(row) != eLines && !NamesAnArgument(entry.mText) && !FromTheLayersBelow(entry))
                ADD_FAILURE() << row.mName << " writes a line its text does not: " << entry.mText;
        }
        return named;
    }

    // The Render functions change the device's and the effects' switches: put back as found.
    void RestoreRenderSwitches()
    {
        RenderDevice::mbEnableRendering = mbEnableRendering;
        RenderDevice::mRenderDelayFrames = mRenderDelayFrames;
        RenderDevice::mbReInitializeDevice = mbReInitializeDevice;
        RenderDevice::sbForceAspectRatio = mbForceAspectRatio;
        RenderDevice::SetGameContentAspectRatio(mAspectRatio);
        RenderDevice::smLightRadiusForDistanceComp = mbLightRadius;
        ZqEffectsManager::mEffectQuality = mEffectQuality;
        ZqAfterEffectManager::mShadowQuality = mShadowQuality;
        ZqAfterEffectManager::mFXAfterEffectsOn = mbAfterEffectsOn;
    }

    PropertySet mObject;
    Ptr<PlaybackController> mController;
    Rule mRule;
    DCArray<int> mInts;
    const bool mbEnableRendering = RenderDevice::mbEnableRendering;
    const int mRenderDelayFrames = RenderDevice::mRenderDelayFrames;
    const bool mbReInitializeDevice = RenderDevice::mbReInitializeDevice;
    const bool mbForceAspectRatio = RenderDevice::sbForceAspectRatio;
    const float mAspectRatio = RenderDevice::sfGameContentAspectRatio;
    const bool mbLightRadius = RenderDevice::smLightRadiusForDistanceComp;
    const int mEffectQuality = ZqEffectsManager::mEffectQuality;
    const int mShadowQuality = ZqAfterEffectManager::mShadowQuality;
    const bool mbAfterEffectsOn = ZqAfterEffectManager::mFXAfterEffectsOn;
};

TEST_F(BadArgumentsTest, EveryFunctionTakesBadArgumentsInItsStride)
{
    std::map<std::string, const Signature*> signatures;
    for (const Signature& signature : kSignatures)
        signatures[signature.mName] = &signature;
    for (const ScriptFunctionRow& row : zqtest::ReadScriptFunctionRows()) {
        const auto found = signatures.find(row.mName);
        if (found == signatures.end()) {
            ADD_FAILURE() << row.mName << " has no signature in this test";
            continue;
        }
        const Signature& signature = *found->second;
        std::string kinds = signature.mKinds;
        const bool variadic = !kinds.empty() && kinds.back() == '+';
        if (variadic)
            kinds.pop_back();
        std::vector<std::string> good;
        for (char kind : kinds)
            good.push_back(GoodValue(kind));
        const Silence silence = SilenceOf(row);

        Check(row, signature, {}, true);
        EXPECT_EQ(Check(row, signature, good, true), 0) << row.mName << " with good values";
        for (size_t position = 0; position <= kinds.size(); ++position) {
            // The position after the signature: an extra argument, read only by a variadic function.
            const char kind = position < kinds.size() ? kinds[position] : (variadic ? kinds.back() : '*');
            for (int value = 0; value < int(std::size(kBadValues)); ++value) {
                std::vector<std::string> arguments = good;
                if (position < kinds.size())
                    arguments[position] = kBadValues[value];
                else
                    arguments.push_back(kBadValues[value]);
                EXPECT_EQ(Check(row, signature, arguments, position < kinds.size()), LinesFor(kind, value, silence))
                    << row.mName << ": argument " << position + 1 << " = " << kBadValues[value];
            }
        }
    }
}

// A call with as many arguments as the Lua stack can hold: no room for the two values every
// function may push, so it does nothing, with a line.
TEST_F(BadArgumentsTest, ACallWithoutRoomOnTheStackDoesNothing)
{
    lua_State* L = State();
    const int count = 7999;
    ASSERT_TRUE(lua_checkstack(L, count + 1));
    lua_getglobal(L, "VectorAdd");
    for (int i = 0; i < count; ++i)
        lua_pushnumber(L, float(i));
    ASSERT_EQ(lua_pcall(L, count, LUA_MULTRET, 0), 0);
    EXPECT_EQ(lua_gettop(L), 0) << "no results";
    const std::vector<std::string> lines = LinesIn("ScriptError");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("VectorAdd: no room on the Lua stack"), std::string::npos) << lines[0];
}

}  // namespace
