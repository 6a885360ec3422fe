// The Scene collection of script functions: scene files written, scenes opened, added and removed
// (requests the next scene update carries out), agent entries and their start values, and the
// questions scripts ask of the active scenes, their agents, selectables and cameras.

#include "core/debug/ConsoleBase.h"
#include "core/text/String.h"
#include "meta/props/PropertySet.h"
#include "meta/stream/MetaStream.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/Camera.h"
#include "scene/modules/Selectable.h"
#include "script_api/AgentCalls.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptObject.h"
#include "walking/WalkBoxes.h"

#include "lua.h"

#include <vector>

namespace {

using agent_calls::PushAgent;
using agent_calls::PushScene;

// Used as the start-value flags when SceneCaptureAgentInfo gets no narrower choice, and always by
// SceneRestoreAllAgents.
constexpr int kAllStartValues = 0x0FFFFFFF;

// The entry point run after a scene is opened or added: the name alone gives "<name without
// extension>()" for an open and nothing for an add, a string gives that string (with "()" unless
// it already holds a bracket), a string and an argument give `entry("argument")`; a second
// argument that is no string gives none.
String SceneEntryPoint(ScriptCall& call, const String& name, bool open)
{
    // With only the name given, an open derives its entry from the name: "Kitchen.scene" loses
    // everything from its last dot and gives "Kitchen()", while an add gets an empty entry.
    if (call.Count() < 2) {
        if (!open)
            return String();
        String entry = name;
        const size_t dot = entry.rfind('.');
        if (dot != String::npos)
            entry.erase(dot);
        return entry + "()";
    }
    // The type is checked before the text is read, so a second argument that is a number or table
    // gives an empty entry even though it is still read.
    const bool hasEntry = call.IsText(2);
    String entry = call.ReadText(2);
    if (!hasEntry)
        return String();
    // A third argument counts only when it is text: entry "Start" with "x" gives Start("x"), and
    // entry "Start(1)" with no third argument stays as it is.
    const bool hasArgument = call.Count() >= 3 && call.IsText(3);
    const String argument = call.Count() >= 3 ? call.ReadText(3) : String();
    if (hasArgument) {
        entry += "(\"";
        entry += argument;
        entry += "\")";
    } else if (entry.find('(') == String::npos) {
        entry += "()";
    }
    return entry;
}

String SceneName(ScriptCall& call)
{
    // The first argument with its extension set to "scene", so SceneOpen, SceneAdd, SceneRemove
    // and ScenePrepareToRender all work with file names of the same form.
    String name = call.ReadText(1);
    name.SetExtention("scene");
    return name;
}

// The entry of the agent named by the argument (a name, or an agent's table).
Scene::AgentInfo* EntryArgument(ScriptCall& call, Scene* scene, int index)
{
    String name;
    // A text argument is taken as the name; otherwise the argument must be an agent object, whose
    // name is used instead.
    if (call.IsText(index)) {
        name = call.ReadText(index);
    } else if (Agent* agent = call.ReadObjectOf<Agent>(index)) {
        name = agent->GetName();
    }
    // An empty name or a null scene gives null without a lookup, so callers treat both like a
    // missing entry.
    return scene && !name.empty() ? scene->FindAgentInfo(Symbol(name)) : nullptr;
}

// The scene's own agent's runtime set, or null.
PropertySet* OwnAgentSet(Scene* scene)
{
    Ptr<Agent> own = scene ? scene->GetAgent() : Ptr<Agent>();
    return own ? own->GetRuntimeProperties() : nullptr;
}

// --- scene files and requests ---

// SceneCreate(file, props, hidden): writes a scene holding one agent of the file's name.
ZQ_SCRIPT_FUNCTION(Scene, SceneCreate)
{
    const String file = call.ReadText(1);
    // With the file alone, the property set is the handle named by kScenePropName; the hidden flag
    // counts only when a third argument is present.
    Handle<PropertySet> props =
        call.Count() >= 2 ? call.ReadResource<PropertySet>(2, "prop") : Handle<PropertySet>(kScenePropName);
    const bool hidden = call.Count() >= 3 && call.ReadBoolean(3);
    call.Clear();
    const String name = file.FileName();
    // An empty handle and a handle whose object cannot be had both fail here with the console
    // message, before any file is opened.
    if (props.IsEmpty() || !props.ObjectPointer()) {
        ScriptErrorConsole(0) << "Unable to find scene agent properties; failed to create " << name << ".\n";
        return call.PushBoolean(false);
    }
    MetaStream stream;
    // An empty file name or a stream that will not open for writing returns false without a
    // message.
    if (file.empty() || !stream.Open(file, eMetaStream_Write, 0))
        return call.PushBoolean(false);
    Scene scene;
    scene.SetName(name);
    // The scene written holds one agent named after the file name; when hidden, the scene is
    // flagged and that agent's start visibility is set false too.
    Scene::AgentInfo* entry = scene.AddAgent(name, props);
    if (hidden) {
        scene.SetHidden(true);
        if (entry)
            entry->mAgentSceneProps.SetKeyValue(Scene::kSceneStartVisibilityKey, false);
    }
    const bool written = PerformMetaSerialize<Scene>(&stream, &scene);
    // Close runs whether or not serializing succeeded, so the stream is closed on both paths;
    // either failure returns false and skips the log line.
    const bool closed = stream.Close();
    if (!written || !closed)
        return call.PushBoolean(false);
    ConsoleBase::Log(0, "FileSystem") << "Created \"" << file << "\".\n";
    return call.PushBoolean(true);
}

// The pre-open callback runs once the request is recorded, so it is handed the scene about to open.
ZQ_SCRIPT_FUNCTION(Scene, SceneOpen)
{
    const String name = SceneName(call);
    const String entry = SceneEntryPoint(call, name, true);
    call.Clear();
    Scene::OpenScene(name, entry);
    Scene::DoPreSceneOpenCallback();
    return 0;
}

ZQ_SCRIPT_FUNCTION(Scene, SceneAdd)
{
    const String name = SceneName(call);
    const String entry = SceneEntryPoint(call, name, false);
    call.Clear();
    Scene::AddScene(name, entry);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Scene, SceneRemove)
{
    const String name = SceneName(call);
    call.Clear();
    // The name goes straight onto the removal list with no check, so removing the same scene twice
    // queues it twice.
    Scene::mRemoveScenes.Push_Back(name);
    return 0;
}

// Keeps its arguments.
ZQ_SCRIPT_FUNCTION(Scene, SceneRemoveAll)
{
    Scene::ShutdownAll();
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Scene, ScenePrepareToRender)
{
    const String name = SceneName(call);
    call.Clear();
    // A name that matches no scene does nothing.
    if (Scene* scene = Scene::FindScene(name))
        scene->PrepareToRender();
    return 0;
}

// --- agent entries and start values ---

ZQ_SCRIPT_FUNCTION(Scene, SceneCaptureAgentInfo)
{
    Ptr<Scene> scene = call.ReadScene(1);
    Ptr<Agent> agent = call.ReadAgent(2);
    // Every start value by default; a third argument narrows this only when it equals the
    // transform flag or the visibility flag, and any other number keeps all of them.
    int flags = kAllStartValues;
    if (!call.IsAbsent(3)) {
        const int32_t which = call.ReadInteger(3, 0, "the start values");
        if (which == Scene::eInitialTransform || which == Scene::eInitialVisibility)
            flags = which;
    }
    call.Clear();
    if (scene && agent)
        scene->SetAgentInitial(agent, flags);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Scene, SceneAddReference)
{
    Ptr<Scene> scene = call.ReadScene(1);
    Handle<Scene> other = call.ReadResource<Scene>(2, "scene");
    call.Clear();
    // The reference is added only when the second argument's scene resource can actually be had.
    if (scene && !other.IsEmpty() && other.ObjectPointer())
        scene->Reference(other);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Scene, SceneAddAgent)
{
    Ptr<Scene> scene = call.ReadScene(1);
    const String name = call.ReadText(2);
    Handle<PropertySet> props = call.ReadResource<PropertySet>(3, "prop");
    call.Clear();
    // An existing entry of the same name blocks the add, so a duplicate name leaves the first
    // entry and its properties untouched.
    if (scene && !props.IsEmpty() && props.ObjectPointer() && !scene->FindAgentInfo(Symbol(name)))
        scene->AddAgent(name, props);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Scene, SceneSetAgentStartPosition)
{
    Ptr<Scene> scene = call.ReadScene(1);
    const String name = call.ReadText(2);
    // Arguments 3 to 5 are taken as x, y and z; the value is written only into an entry that
    // already exists, so an unknown name does nothing.
    const Vector3 position(call.ReadNumber(3), call.ReadNumber(4), call.ReadNumber(5));
    call.Clear();
    if (Scene::AgentInfo* entry = scene ? scene->FindAgentInfo(Symbol(name)) : nullptr)
        entry->mAgentSceneProps.SetKeyValue(Scene::kSceneStartPosKey, position);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Scene, SceneSetAgentStartQuaternion)
{
    Ptr<Scene> scene = call.ReadScene(1);
    const String name = call.ReadText(2);
    // Arguments 3 to 6 go to the quaternion in the order its constructor takes them.
    const Quaternion rotation(call.ReadNumber(3), call.ReadNumber(4), call.ReadNumber(5), call.ReadNumber(6));
    call.Clear();
    if (Scene::AgentInfo* entry = scene ? scene->FindAgentInfo(Symbol(name)) : nullptr)
        entry->mAgentSceneProps.SetKeyValue(Scene::kSceneStartRotKey, rotation);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Scene, SceneSetWalkBoxes)
{
    Ptr<Scene> scene = call.ReadScene(1);
    Handle<WalkBoxes> walkBoxes = call.ReadResource<WalkBoxes>(2, "wbox");
    call.Clear();
    PropertySet* own = OwnAgentSet(scene);
    // The walk boxes go into the scene's own agent's runtime set under "Walk Boxes", and only when
    // that agent exists and the resource loads.
    if (own && !walkBoxes.IsEmpty() && walkBoxes.ObjectPointer())
        own->SetKeyValue(Symbol("Walk Boxes"), walkBoxes);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Scene, SceneHide)
{
    Ptr<Scene> scene = call.ReadScene(1);
    const bool hidden = call.ReadBoolean(2);
    call.Clear();
    if (scene)
        scene->SetHidden(hidden);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Scene, SceneIsHidden)
{
    Ptr<Scene> scene = call.ReadScene(1);
    call.Clear();
    // Nil for a missing scene keeps it apart from false, which means the scene is shown.
    return scene ? call.PushBoolean(scene->IsHidden()) : call.PushNil();
}

ZQ_SCRIPT_FUNCTION(Scene, SceneGetCamera)
{
    Ptr<Scene> scene = call.ReadScene(1);
    call.Clear();
    Camera* camera = scene ? scene->GetViewCamera() : nullptr;
    return PushAgent(call, camera ? camera->mpAgent.Get() : nullptr);
}

ZQ_SCRIPT_FUNCTION(Scene, SceneGetReferencedScene)
{
    Ptr<Scene> scene = call.ReadScene(1);
    const int32_t index = call.ReadInteger(2, 0, "the index");
    call.Clear();
    // The index is zero-based: with two referenced scenes, index 2 returns nil.
    if (!scene || index < 0 || index >= scene->mReferencedScenes.mSize)
        return call.PushNil();
    const Handle<Scene> referenced = scene->mReferencedScenes[index];
    // A slot whose scene cannot be had pushes nothing, unlike the out-of-range case above, which
    // pushes nil.
    if (!referenced.ObjectPointer())
        return call.Results();
    ScriptManager::PushHandle(L, referenced, ScriptObject::eScene);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Scene, SceneGetSceneAgent)
{
    Ptr<Scene> scene = call.ReadScene(1);
    call.Clear();
    if (!scene)
        return call.PushNil();
    Ptr<Agent> own = scene->GetAgent();
    if (!own) {
        // The message appears only when the scene exists but has no agent of its own.
        ScriptErrorConsole(0) << "Unable to get scene agent for scene named '" << scene->GetName() << "'.\n";
        return call.PushNil();
    }
    return PushAgent(call, own);
}

ZQ_SCRIPT_FUNCTION(Scene, SceneFind)
{
    Ptr<Scene> scene = call.ReadScene(1);
    call.Clear();
    if (!scene)
        return call.PushNil();
    return PushScene(call, scene);
}

ZQ_SCRIPT_FUNCTION(Scene, SceneIsActive)
{
    Ptr<Scene> scene = call.ReadScene(1);
    call.Clear();
    // Activity is looked up by the scene's name, and a missing scene gives false.
    return call.PushBoolean(scene && Scene::IsActiveScene(scene->GetName()));
}

ZQ_SCRIPT_FUNCTION(Scene, SceneGetAgentSceneProps)
{
    Ptr<Scene> scene = call.ReadScene(1);
    Scene::AgentInfo* entry = EntryArgument(call, scene, 2);
    call.Clear();
    const Handle<PropertySet> set = entry ? entry->mAgentSceneProps.GetHandle() : Handle<PropertySet>();
    if (!set.IsEmpty())
        ScriptManager::PushHandle(L, set, ScriptObject::ePropertySet);
    // Nothing pushed, either because there was no entry or because its set handle was empty, turns
    // into a single nil.
    return call.Results() == 0 ? call.PushNil() : call.Results();
}

// One name per direct parent of the entry's scene set.
ZQ_SCRIPT_FUNCTION(Scene, SceneGetAgentScenePropNames)
{
    Ptr<Scene> scene = call.ReadScene(1);
    Scene::AgentInfo* entry = EntryArgument(call, scene, 2);
    call.Clear();
    if (!entry)
        return call.PushNil();
    DCArray<String> names;
    // Only direct parents are listed, in the order of the set's parent list; their own parents are
    // not followed.
    for (const Handle<PropertySet>& parent : entry->mAgentSceneProps.mParentList)
        names.Push_Back(parent.GetObjectName());
    return call.PushTexts(names);
}

// Keeps its arguments: the scene comes after them.
ZQ_SCRIPT_FUNCTION(Scene, SceneGetBottomScene)
{
    Scene* scene = Scene::GetBottomScene();
    if (!scene)
        return call.PushNil();
    return PushScene(call, scene);
}

// Each active scene's own name, in the active list's order, whatever the flag.
ZQ_SCRIPT_FUNCTION(Scene, SceneGetActiveSceneNames)
{
    call.ReadBoolean(1);
    call.Clear();
    lua_newtable(L);
    int key = 0;
    for (Scene* scene : Scene::msActiveSceneList) {
        const String& name = scene->GetName();
        lua_pushlstring(L, name.c_str(), name.length());
        // Keys start at 1 and run without gaps, so the table reads as a Lua array.
        lua_rawseti(L, -2, ++key);
    }
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Scene, SceneSetRenderPriority)
{
    Ptr<Scene> scene = call.ReadScene(1);
    const int32_t priority = call.ReadInteger(2, 0, "the priority");
    call.Clear();
    if (PropertySet* own = OwnAgentSet(scene))
        own->SetKeyValue(Symbol("Scene Render Priority"), int(priority));
    return 0;
}

ZQ_SCRIPT_FUNCTION(Scene, SceneRestoreAllAgents)
{
    Ptr<Scene> scene = call.ReadScene(1);
    call.Clear();
    if (scene)
        scene->RestoreAllAgentsToInitial(kAllStartValues);
    return 0;
}

// A table of the entries' names in text order; in the host's text mode one result per name.
ZQ_SCRIPT_FUNCTION(Scene, SceneGetAgentNames)
{
    Ptr<Scene> scene = call.ReadScene(1);
    call.Clear();
    if (!scene)
        return 0;
    // The set orders names with std::less, so the results come out in text order and each name
    // appears once; a missing scene returns no result, not an empty table.
    Set<String, std::less<String>> names;
    scene->GetAgentNames(names);
    if (ScriptManager::smbPushValuesAsText) {
        DCArray<String> texts;
        for (const String& name : names)
            texts.Push_Back(name);
        return call.PushTexts(texts);
    }
    lua_newtable(L);
    int key = 0;
    for (const String& name : names) {
        lua_pushlstring(L, name.c_str(), name.length());
        lua_rawseti(L, -2, ++key);
    }
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Scene, SceneGetAgents)
{
    Ptr<Scene> scene = call.ReadScene(1);
    call.Clear();
    lua_newtable(L);
    int key = 0;
    for (Scene::AgentInfo* entry = scene ? scene->mAgentList.mpHead : nullptr; entry; entry = entry->mpNext) {
        // Entries without an agent are skipped, and so is any entry for which call.Room(2) fails;
        // the loop still goes on to later entries.
        if (!entry->mpAgent || !call.Room(2))
            continue;
        PushAgent(call, entry->mpAgent);
        lua_rawseti(L, -2, ++key);
    }
    return call.Results();
}

// The game-selectable agents of the scene in the selectable list's order; with a camera, those
// not hidden whose selection box it sees.
int PushSelectableAgents(ScriptCall& call, Scene* scene, Camera* camera, bool needCamera)
{
    lua_State* L = call.State();
    lua_newtable(L);
    // A missing scene, or a required camera that is absent, still returns an empty table.
    if (!scene || (needCamera && !camera))
        return call.Results();
    int key = 0;
    for (Selectable* selectable : Selectable::msSelectableList) {
        Agent* agent = selectable->mpAgent;
        // Only selectables marked game-selectable whose agent belongs to this very scene are
        // taken.
        if (!selectable->mbGameSelectable || !agent || agent->GetScene() != scene)
            continue;
        if (camera) {
            if (agent->IsHidden() || !agent->GetNode())
                continue;
            // The selection box is tested with the agent node's global transform and a unit scale;
            // agents without a node were already skipped.
            if (!camera->Visible(selectable->mBoundingBox, agent->GetNode()->GetGlobalTransform(), Vector3(1, 1, 1)))
                continue;
        }
        // Unlike SceneGetAgents, the first failed call.Room(2) ends the list here.
        if (!call.Room(2))
            break;
        PushAgent(call, agent);
        lua_rawseti(L, -2, ++key);
    }
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Scene, SceneGetSelectableAgents)
{
    Ptr<Scene> scene = call.ReadScene(1);
    call.Clear();
    return PushSelectableAgents(call, scene, nullptr, false);
}

ZQ_SCRIPT_FUNCTION(Scene, SceneGetSelectableAgentsInCamera)
{
    Ptr<Scene> scene = call.ReadScene(1);
    Ptr<Agent> cameraAgent = call.ReadAgent(2);
    call.Clear();
    // The camera is the one held in the agent node's object data; an agent without a node or
    // without a camera gives null, and so an empty table.
    Camera* camera = cameraAgent && cameraAgent->GetNode()
                         ? cameraAgent->GetNode()->GetObjData<Camera>(Symbol::EmptySymbol, false)
                         : nullptr;
    return PushSelectableAgents(call, scene, camera, true);
}

ZQ_SCRIPT_FUNCTION(Scene, SceneAddOnCameraChangeCallback)
{
    Ptr<Scene> scene = call.ReadScene(1);
    const String name = call.ReadText(2);
    call.Clear();
    // Callback names are appended with no duplicate check, so the same name added twice is stored
    // twice.
    if (scene)
        scene->mCameraChangeCallbacks.Push_Back(name);
    return 0;
}

}  // namespace
