// The Scene collection of script functions. So far it holds the open request, the one function a
// game's boot script needs to put its first scene on stage; the others join as the engine grows.

#include "core/text/String.h"
#include "scene/Scene.h"
#include "script_api/ScriptCall.h"

namespace {

// The entry point run after a scene is opened: the name alone gives "<name without extension>()",
// a string gives that string (with "()" unless it already holds a bracket), a string and an
// argument give `entry("argument")`; a second argument that is no string gives none.
String SceneEntryPoint(ScriptCall& call, const String& name)
{
    if (call.Count() < 2) {
        String entry = name;
        const size_t dot = entry.rfind('.');
        if (dot != String::npos)
            entry.erase(dot);
        return entry + "()";
    }
    const bool hasEntry = call.IsText(2);
    String entry = call.ReadText(2);
    if (!hasEntry)
        return String();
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

ZQ_SCRIPT_FUNCTION(Scene, SceneOpen)
{
    String name = call.ReadText(1);
    name.SetExtention("scene");
    const String entry = SceneEntryPoint(call, name);
    call.Clear();
    Scene::DoPreSceneOpenCallback();
    Scene::OpenScene(name, entry);
    return 0;
}

}  // namespace
