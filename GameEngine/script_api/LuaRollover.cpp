// The Rollover collection: the rollover state reset, the script functions a cursor calls as it
// rolls onto and off agents, an agent's rollover text, and an agent's text colours and mesh
// switched between their rollover values (the agent's "Rollover ..." keys) and their normal ones
// (the keys of its scene property set), written into the agent's own set for its modules to
// follow.

#include "core/math/Color.h"
#include "input/Cursor.h"
#include "input/InputMapper.h"
#include "meta/props/PropertySet.h"
#include "render_resources/D3DMesh.h"
#include "scene/Agent.h"
#include "script_api/ScriptCall.h"

namespace {

ZQ_SCRIPT_FUNCTION(Rollover, RolloverResetStatus)
{
    call.Clear();
    InputMapper::smMouseOverAgent = nullptr;
    Cursor::ClearAllRollOverAgents();
    return call.Results();
}

// The cursor of argument 2 (0 when not given); null after the missing-cursor line.
Cursor* CallbackCursor(ScriptCall& call)
{
    const int number = call.Count() >= 2 ? call.ReadInteger(2) : 0;
    Cursor* cursor = Cursor::GetCursor(number);
    if (!cursor)
        ScriptErrorConsole(0) << "Cursor " << number << " does not exist\n";
    return cursor;
}

ZQ_SCRIPT_FUNCTION(Rollover, RolloverSetRolledOnCallback)
{
    const String name = call.ReadText(1);
    Cursor* cursor = CallbackCursor(call);
    call.Clear();
    if (cursor)
        cursor->SetRolledOnCallback(name);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Rollover, RolloverSetRolledOffCallback)
{
    const String name = call.ReadText(1);
    Cursor* cursor = CallbackCursor(call);
    call.Clear();
    if (cursor)
        cursor->SetRolledOffCallback(name);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Rollover, RolloverGetText)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    PropertySet* props = agent ? agent->GetRuntimeProperties() : nullptr;
    const String* text = props ? props->GetKeyValue<String>(Symbol("Rollover Text"), true) : nullptr;
    return text ? call.PushText(*text) : call.PushNil();
}

// On: the agent's rollover key (its parents searched); off: the normal key of its scene set.
// Found, the value goes under the normal key into the agent's own set; not found, nothing changes.
template <class T>
int SwitchRollover(ScriptCall& call, const char* rolloverKey, const char* normalKey)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const bool on = call.ReadBoolean(2);
    call.Clear();
    PropertySet* own = agent ? agent->GetRuntimeProperties() : nullptr;
    if (!own)
        return call.Results();
    Handle<PropertySet> sceneSet = on ? Handle<PropertySet>() : agent->GetSceneProperties();
    PropertySet* source = on ? own : sceneSet.ObjectPointer();
    const T* value = source ? source->GetKeyValue<T>(Symbol(on ? rolloverKey : normalKey), true) : nullptr;
    if (value) {
        const T copy = *value;  // the source may be the set written
        own->SetKeyValue<T>(Symbol(normalKey), copy);
    }
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Rollover, RolloverEnableTextColor)
{
    return SwitchRollover<Color>(call, "Rollover Text Color", "Text Color");
}

ZQ_SCRIPT_FUNCTION(Rollover, RolloverEnableTextBackgroundColor)
{
    return SwitchRollover<Color>(call, "Rollover Text Background Color", "Text Background Color");
}

ZQ_SCRIPT_FUNCTION(Rollover, RolloverEnableRolloverMesh)
{
    return SwitchRollover<Handle<D3DMesh>>(call, "Rollover Mesh", "D3D Mesh");
}

}  // namespace
