// The Shader collection: how an agent's mesh object draws its textures (swapped, overridden,
// hidden, moved, scaled, turned), its light maps (at run time, or recorded into scene
// properties), its toon outline colours, its constant and per-vertex alpha, and the light groups
// of meshes and lights.

#include "core/containers/Map.h"
#include "core/containers/Set.h"
#include "core/debug/ConsoleBase.h"
#include "core/math/Transform.h"
#include "mesh/RenderObject_Mesh.h"
#include "meta/props/PropertySet.h"
#include "render/textures/ZqTexture.h"
#include "render_resources/D3DMesh.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/modules/AgentModules.h"
#include "script_api/ScriptCall.h"

#include "lua.h"

#include <cstdio>

namespace {

const Symbol kRenderLightingGroups("Render Lighting Groups");
const Symbol kLightGroups("Light Groups");
const Symbol kRenderConstantAlpha("Render Constant Alpha");
const Symbol kRenderLightMapOverrides("Render LightMap Overrides");

// Colours default to opaque black, silently when absent.
Color ReadColorArgument(ScriptCall& call, int index)
{
    return call.IsAbsent(index) ? Color::Black : call.ReadColor(index, Color::Black);
}

RenderObject_Mesh* MeshObjectOf(const Ptr<Agent>& agent)
{
    return agent ? GetAgentModule<RenderObject_Mesh>(*agent) : nullptr;
}

D3DMesh* MeshOf(RenderObject_Mesh* object)
{
    return object && !object->mhD3DMesh.IsEmpty() ? object->mhD3DMesh.ObjectPointer() : nullptr;
}

bool Exists(const Handle<ZqTexture>& texture) { return !texture.IsEmpty() && texture.HasObject(); }
bool Loads(const Handle<ZqTexture>& texture) { return !texture.IsEmpty() && texture.ObjectPointer(); }

bool SameResource(const HandleBase& a, const HandleBase& b)
{
    return !a.IsEmpty() && a.GetHandleObjectInfo() == b.GetHandleObjectInfo();
}

// The first diffuse instance drawing the texture; null unless the texture exists and the agent has
// a mesh object.
RenderObject_Mesh::TextureInstance* Matching(const Ptr<Agent>& agent, const Handle<ZqTexture>& texture)
{
    RenderObject_Mesh* object = MeshObjectOf(agent);
    if (!object || !Exists(texture))
        return nullptr;
    for (int i = 0; i < object->mTextureInstances.mSize; ++i) {
        if (SameResource(object->mTextureInstances[i].mhTexture, texture))
            return &object->mTextureInstances[i];
    }
    return nullptr;
}

// The index of the mesh's light-map name equal to `name` (the last when several are), -1 for none.
int LightMapIndex(const D3DMesh& mesh, const RenderObject_Mesh& object, const String& name)
{
    int found = -1;
    for (int i = 0; i < mesh.mLightmapTextureNames.mSize; ++i) {
        if (mesh.mLightmapTextureNames[i] == name)
            found = i;
    }
    return found < object.mLightMapTextureInstances.mSize ? found : -1;
}

// The numbered name of a light-map series: "<base>_007.d3dtx".
String SeriesName(const String& base, int number)
{
    char digits[32];
    std::snprintf(digits, sizeof(digits), "_%03d.d3dtx", number);
    return base + digits;
}

// --- light groups ---

// The two "ScriptOutput" lines name the agent and the group; the set changes only when it must.
void ChangeLightGroups(ScriptCall& call, bool add)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const String group = call.ReadText(2);
    call.Clear();
    if (!agent)
        return;
    ScriptOutputConsole(5) << (add ? "light agent name in  LightAddGroup  is: "
                                   : "light agent name in  LightRemoveGroup is: ")
                           << agent->GetName() << "\n";
    ScriptOutputConsole(5) << (add ? "light group name in  LightAddGroup  is: "
                                   : "light group name in  LightRemoveGroup is: ")
                           << group << "\n";
    Handle<PropertySet> handle = agent->GetSceneProperties();
    PropertySet* props = handle.IsEmpty() ? nullptr : handle.ObjectPointer();
    if (!props)
        return;
    Set<String> groups;
    if (Set<String>* present = props->GetKeyValue<Set<String>>(kLightGroups, true))
        groups = *present;
    const bool member = groups.find(group) != groups.end();
    if (add == member)
        return;
    if (add)
        groups.insert(group);
    else
        groups.erase(group);
    props->SetKeyValue(kLightGroups, groups);
}

ZQ_QUIET_SCRIPT_FUNCTION(Shader, LightAddGroup)
{
    ChangeLightGroups(call, true);
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Shader, LightRemoveGroup)
{
    ChangeLightGroups(call, false);
    return 0;
}

// Into the scene properties unless a call of exactly three arguments says false.
ZQ_QUIET_SCRIPT_FUNCTION(Shader, ShaderSetLightGroup)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const Symbol group = call.ReadSymbol(2);
    const bool scene = call.Count() == 3 ? call.ReadBoolean(3, false) : true;
    call.Clear();
    D3DMesh* mesh = MeshOf(MeshObjectOf(agent));
    if (!mesh)
        return 0;
    Handle<PropertySet> handle = scene ? agent->GetSceneProperties() : Handle<PropertySet>(agent->mhProps);
    PropertySet* props = handle.IsEmpty() ? nullptr : handle.ObjectPointer();
    if (!props)
        return 0;
    Map<Symbol, Symbol> groups;
    if (Map<Symbol, Symbol>* present = props->GetKeyValue<Map<Symbol, Symbol>>(kRenderLightingGroups, true))
        groups = *present;
    for (int i = 0; i < mesh->mDiffuseTextureNames.mSize; ++i)
        groups[Symbol(mesh->mDiffuseTextureNames[i])] = group;
    props->SetKeyValue(kRenderLightingGroups, groups);
    return 0;
}

// --- one texture instance: the setters leave the script-set mark as it is ---

template <class Change>
int ChangeMatching(ScriptCall& call, Change change)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Handle<ZqTexture> texture = call.ReadResource<ZqTexture>(2, "d3dtx");
    const float amount = call.ReadNumber(3);
    call.Clear();
    if (RenderObject_Mesh::TextureInstance* instance = Matching(agent, texture))
        change(*instance, amount);
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Shader, ShaderSetMoveU)
{
    return ChangeMatching(call, [](RenderObject_Mesh::TextureInstance& t, float v) { t.mUVOffset.x = v; });
}

ZQ_QUIET_SCRIPT_FUNCTION(Shader, ShaderSetMoveV)
{
    return ChangeMatching(call, [](RenderObject_Mesh::TextureInstance& t, float v) { t.mUVOffset.y = v; });
}

ZQ_QUIET_SCRIPT_FUNCTION(Shader, ShaderSetScaleU)
{
    return ChangeMatching(call, [](RenderObject_Mesh::TextureInstance& t, float v) { t.mUVScale.x = v; });
}

ZQ_QUIET_SCRIPT_FUNCTION(Shader, ShaderSetScaleV)
{
    return ChangeMatching(call, [](RenderObject_Mesh::TextureInstance& t, float v) { t.mUVScale.y = v; });
}

ZQ_QUIET_SCRIPT_FUNCTION(Shader, ShaderSetRotate)
{
    return ChangeMatching(call, [](RenderObject_Mesh::TextureInstance& t, float v) { t.mUVRotation = v; });
}

// Hiding and showing take the instance from the property-driven overrides.
ZQ_QUIET_SCRIPT_FUNCTION(Shader, ShaderHideTexture)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Handle<ZqTexture> texture = call.ReadResource<ZqTexture>(2, "d3dtx");
    const bool hidden = call.ReadBoolean(3);
    call.Clear();
    if (RenderObject_Mesh::TextureInstance* instance = Matching(agent, texture)) {
        instance->mbHidden = hidden;
        instance->mbScriptOverride = true;
    }
    return 0;
}

// Matched on the texture drawn now (an earlier override's, not the mesh's own name).
ZQ_QUIET_SCRIPT_FUNCTION(Shader, ShaderSwapTexture)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Handle<ZqTexture> drawn = call.ReadResource<ZqTexture>(2, "d3dtx");
    Handle<ZqTexture> replacement = call.ReadResource<ZqTexture>(3, "d3dtx");
    call.Clear();
    if (!Exists(replacement))
        return 0;
    if (RenderObject_Mesh::TextureInstance* instance = Matching(agent, drawn)) {
        instance->mhTexture = replacement;
        instance->mbScriptOverride = true;
    }
    return 0;
}

// Matched on the mesh's own texture name, whatever the instance draws now.
ZQ_QUIET_SCRIPT_FUNCTION(Shader, ShaderOverrideTexture)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Handle<ZqTexture> named = call.ReadResource<ZqTexture>(2, "d3dtx");
    Handle<ZqTexture> replacement = call.ReadResource<ZqTexture>(3, "d3dtx");
    call.Clear();
    RenderObject_Mesh* object = MeshObjectOf(agent);
    if (!object || named.IsEmpty() || !Exists(replacement))
        return 0;
    for (int i = 0; i < object->mTextureInstances.mSize; ++i) {
        RenderObject_Mesh::TextureInstance& instance = object->mTextureInstances[i];
        if (instance.mName == named.GetObjectName()) {
            instance.mhTexture = replacement;
            instance.mbScriptOverride = true;
            break;
        }
    }
    return 0;
}

// --- light maps ---

// Pairs "<first>_NNN.d3dtx" with "<second>_NNN.d3dtx" from 000 up to the first pair that fails.
ZQ_QUIET_SCRIPT_FUNCTION(Shader, ShaderOverrideLightMapTextures)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const String first = call.ReadText(2);
    const String second = call.ReadText(3);
    const bool record = call.ReadBoolean(4);
    call.Clear();
    RenderObject_Mesh* object = MeshObjectOf(agent);
    D3DMesh* mesh = MeshOf(object);
    if (!mesh)
        return 0;
    Map<String, String> overrides;
    for (int number = 0;; ++number) {
        Handle<ZqTexture> from(SeriesName(first, number));
        Handle<ZqTexture> to(SeriesName(second, number));
        if (!Exists(from) || !Loads(to))
            break;
        const int index = LightMapIndex(*mesh, *object, from.GetObjectName());
        if (index < 0)
            break;
        object->mLightMapTextureInstances[index].mhTexture = to;
        if (record)
            overrides[from.GetObjectName()] = to.GetObjectName();
    }
    if (record) {
        Handle<PropertySet> handle = agent->GetSceneProperties();
        if (PropertySet* props = handle.IsEmpty() ? nullptr : handle.ObjectPointer())
            props->SetKeyValue(kRenderLightMapOverrides, overrides);
    }
    return 0;
}

// The series recorded into an agent entry of a scene file, which is saved back; the mesh is not
// consulted.
ZQ_QUIET_SCRIPT_FUNCTION(Shader, ShaderOverrideLightMapTexturesInScene)
{
    Handle<Scene> handle = call.ReadResource<Scene>(1, "scene");
    const String name = call.ReadText(2);
    const String first = call.ReadText(3);
    const String second = call.ReadText(4);
    call.Clear();
    Scene* scene = handle.IsEmpty() ? nullptr : handle.ObjectPointer();
    Scene::AgentInfo* entry = scene ? scene->FindAgentInfo(Symbol(name)) : nullptr;
    if (!entry)
        return 0;
    Map<String, String> overrides;
    for (int number = 0;; ++number) {
        Handle<ZqTexture> from(SeriesName(first, number));
        Handle<ZqTexture> to(SeriesName(second, number));
        if (!Exists(from) || !Loads(to))
            break;
        overrides[from.GetObjectName()] = to.GetObjectName();
    }
    entry->mAgentSceneProps.SetKeyValue(kRenderLightMapOverrides, overrides);
    handle.QuickSave();
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Shader, ShaderOverrideLightMapTexture)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Handle<ZqTexture> named = call.ReadResource<ZqTexture>(2, "d3dtx");
    Handle<ZqTexture> replacement = call.ReadResource<ZqTexture>(3, "d3dtx");
    call.Clear();
    RenderObject_Mesh* object = MeshObjectOf(agent);
    D3DMesh* mesh = MeshOf(object);
    if (!mesh || !Exists(named) || !Exists(replacement))
        return 0;
    const int index = LightMapIndex(*mesh, *object, named.GetObjectName());
    if (index >= 0) {
        object->mLightMapTextureInstances[index].mhTexture = replacement;
        object->mLightMapTextureInstances[index].mbScriptOverride = true;
    }
    return 0;
}

// --- alpha ---

// 0 or more: the alpha of the whole mesh; below 0: constant alpha off.
ZQ_QUIET_SCRIPT_FUNCTION(Shader, ShaderSetAlphaBuffer)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const float alpha = call.ReadNumber(2);
    call.Clear();
    PropertySet* props = MeshObjectOf(agent) ? agent->GetRuntimeProperties() : nullptr;
    if (props)
        props->SetKeyValue(kRenderConstantAlpha, alpha);
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Shader, ShaderGetAverageAlphaBuffer)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    RenderObject_Mesh* object = MeshObjectOf(agent);
    if (!object)
        return call.PushNumber(0.9f);
    if (!object->mpDynamicAlphaValueStream)
        object->CreateDynamicAlphaValueStream();
    return call.PushNumber(object->GetAverageAlphaStreamValue());
}

// Raises the alpha of the vertices around a world position, fading to nothing at the radius.
ZQ_QUIET_SCRIPT_FUNCTION(Shader, ShaderAdjustAlphaBuffer)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const Vector3 position = call.ReadOptionalVector(2, Vector3::Zero);
    const float radius = call.ReadNumber(3);
    const float amount = call.ReadNumber(4);
    call.Clear();
    RenderObject_Mesh* object = MeshObjectOf(agent);
    if (!object || !agent->GetNode())
        return 0;
    if (!object->mpDynamicAlphaValueStream)
        object->CreateDynamicAlphaValueStream();
    const Vector3 local = position / agent->GetNode()->GetGlobalTransform();
    object->AdjustAlphaStream(local, radius, amount);
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Shader, ShaderSetRenderScale)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Handle<ZqTexture> texture = call.ReadResource<ZqTexture>(2, "d3dtx");
    const Vector3 scale = call.ReadOptionalVector(3, Vector3::Zero);
    call.Clear();
    if (RenderObject_Mesh::TextureInstance* instance = Matching(agent, texture))
        instance->mScale = scale;
    return 0;
}

// --- toon outlines, on the shared mesh ---

ZQ_QUIET_SCRIPT_FUNCTION(Shader, ShaderSetToonOutlineColor)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Handle<ZqTexture> texture = call.ReadResource<ZqTexture>(2, "d3dtx");
    const Color color = ReadColorArgument(call, 3);
    call.Clear();
    D3DMesh* mesh = MeshOf(MeshObjectOf(agent));
    if (!mesh || !Exists(texture))
        return 0;
    for (int i = 0; i < mesh->mTriangleSets.mSize; ++i) {
        if (SameResource(mesh->mTriangleSets[i].mhDiffuseMap, texture))
            mesh->mTriangleSets[i].mToonOutlineColor = color;
    }
    return 0;
}

// The colours before, one per triangle set from 1; a new table in every case.
ZQ_QUIET_SCRIPT_FUNCTION(Shader, ShaderOverrideAllToonOutlineColors)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const Color color = ReadColorArgument(call, 2);
    call.Clear();
    lua_newtable(L);
    D3DMesh* mesh = MeshOf(MeshObjectOf(agent));
    for (int i = 0; mesh && i < mesh->mTriangleSets.mSize; ++i) {
        lua_pushnumber(L, lua_Number(i + 1));
        ScriptManager::PushColor(L, mesh->mTriangleSets[i].mToonOutlineColor);
        lua_settable(L, -3);
        mesh->mTriangleSets[i].mToonOutlineColor = color;
    }
    return call.Results();
}

// Walks the table in `next` order: its values go to the triangle sets (or texture instances) in
// order, up to the end of the table or of the sets.
template <class Give>
void WalkTable(ScriptCall& call, lua_State* L, int limit, Give give)
{
    lua_settop(L, 2);
    lua_pushnil(L);
    for (int i = 0; i < limit && lua_next(L, 2) != 0; ++i) {
        give(i, lua_gettop(L));
        lua_settop(L, 3);  // the key stays for the next step
    }
    call.Clear();
}

ZQ_QUIET_SCRIPT_FUNCTION(Shader, ShaderRestoreAllToonOutlineColorsFromTable)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    if (!call.ReadTable(2)) {
        call.Clear();
        return 0;
    }
    D3DMesh* mesh = MeshOf(MeshObjectOf(agent));
    if (!mesh) {
        call.Clear();
        return 0;
    }
    WalkTable(call, L, mesh->mTriangleSets.mSize, [&](int i, int value) {
        mesh->mTriangleSets[i].mToonOutlineColor = call.ReadColor(value, Color::Black);
    });
    return 0;
}

// The instances' own names, one per instance from 1; a new table in every case.
ZQ_QUIET_SCRIPT_FUNCTION(Shader, ShaderOverrideAllTextures)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Handle<ZqTexture> texture = call.ReadResource<ZqTexture>(2, "d3dtx");
    call.Clear();
    lua_newtable(L);
    RenderObject_Mesh* object = MeshObjectOf(agent);
    if (!object || !Exists(texture))
        return call.Results();
    for (int i = 0; i < object->mTextureInstances.mSize; ++i) {
        RenderObject_Mesh::TextureInstance& instance = object->mTextureInstances[i];
        lua_pushnumber(L, lua_Number(i + 1));
        lua_pushstring(L, instance.mName.c_str());
        lua_settable(L, -3);
        instance.mhTexture = texture;
        instance.mbScriptOverride = true;
    }
    return call.Results();
}

// The marks and hidden flags stay as they are.
ZQ_QUIET_SCRIPT_FUNCTION(Shader, ShaderRestoreAllTexturesFromTable)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    if (!call.ReadTable(2)) {
        call.Clear();
        return 0;
    }
    RenderObject_Mesh* object = MeshObjectOf(agent);
    D3DMesh* mesh = MeshOf(object);
    if (!mesh) {
        call.Clear();
        return 0;
    }
    int limit = mesh->mDiffuseTextureNames.mSize;
    if (limit > object->mTextureInstances.mSize)
        limit = object->mTextureInstances.mSize;
    WalkTable(call, L, limit, [&](int i, int value) {
        object->mTextureInstances[i].mhTexture = call.ReadResource<ZqTexture>(value, "d3dtx");
    });
    return 0;
}

}  // namespace
