// The Scene collection of script functions. So far it holds the open request, the one function a
// game's boot script needs to put its first scene on stage; the others join as the engine grows.

#include "core/text/String.h"
#include "scene/Scene.h"
#include "scripting/LuaFunctionRegistration.h"
#include "scripting/ScriptManager.h"

#include "lua.h"

namespace {

// The entry point run after a scene is opened: the name alone gives "<name without extension>()",
// a string gives that string (with "()" unless it already holds a bracket), a string and an
// argument give `entry("argument")`; a second argument that is no string gives none.
String SceneEntryPoint(lua_State* L, int argc, const String& name)
{
    if (argc < 2) {
        String entry = name;
        const size_t dot = entry.rfind('.');
        if (dot != String::npos)
            entry.erase(dot);
        return entry + "()";
    }
    if (!ScriptManager::LuaIsString(L, 2))
        return String();
    String entry = ScriptManager::LuaToString(L, 2);
    if (argc >= 3 && ScriptManager::LuaIsString(L, 3)) {
        entry += "(\"";
        entry += ScriptManager::LuaToString(L, 3);
        entry += "\")";
    } else if (entry.find('(') == String::npos) {
        entry += "()";
    }
    return entry;
}

int luaSceneOpen(lua_State* L)
{
    const int argc = lua_gettop(L);
    const char* text = argc >= 1 ? ScriptManager::LuaToString(L, 1) : nullptr;
    String name = text ? text : "";
    name.SetExtention("scene");
    const String entry = SceneEntryPoint(L, argc, name);
    lua_settop(L, 0);
    Scene::DoPreSceneOpenCallback();
    Scene::OpenScene(name, entry);
    return 0;
}

LuaFunctionRegObject sSceneOpen(gLuaCollectionLuaScene, luaSceneOpen, "SceneOpen");

}  // namespace
