// The Idle collection of script functions: the idle slot defaults kept in the engine preferences
// (one IdleSlotDefaults value per slot key), handed to scripts as script objects of the value
// itself and changed in place, so the idle system sees a change at its next lookup.
//
// A preference value can go away while a script still holds its object (the key removed, or
// replaced by a new value), so the object's pointer is never trusted on its own: every setter looks
// the value up again under the key the object was fetched with, and changes the value the key holds
// now, or nothing when the key holds none.

#include "acting/IdleSlotDefaults.h"
#include "core/debug/ConsoleBase.h"
#include "engine/GameEngine.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/props/PropertySet.h"
#include "script_api/ScriptCall.h"

#include <unordered_map>

namespace {

// The key each value handed to scripts was fetched with.
std::unordered_map<const void*, Symbol>& LuaHelperIdleKeys()
{
    static std::unordered_map<const void*, Symbol> sKeys;
    return sKeys;
}

IdleSlotDefaults* LuaHelperFindSlotDefaults(const Symbol& key)
{
    PropertySet* preferences = GameEngine::GetPreferences().ObjectPointer();
    return preferences ? preferences->GetKeyValue<IdleSlotDefaults>(key, true) : nullptr;
}

// The live value behind the slot-defaults argument, or null.
IdleSlotDefaults* LuaHelperSlotDefaultsArgument(ScriptCall& call, int index)
{
    const void* held = call.ReadObjectOf<IdleSlotDefaults>(index);
    if (!held)
        return nullptr;
    const auto known = LuaHelperIdleKeys().find(held);
    return known != LuaHelperIdleKeys().end() ? LuaHelperFindSlotDefaults(known->second) : nullptr;
}

// The transition a name picks, case aside; null for another name.
IdleTransitionSettings* LuaHelperTransition(IdleSlotDefaults& defaults, const String& name)
{
    if (name.IsEquivalentTo("in"))
        return &defaults.mTransitionInDefault;
    if (name.IsEquivalentTo("transition"))
        return &defaults.mTransitionDefault;
    if (name.IsEquivalentTo("out"))
        return &defaults.mTransitionOutDefault;
    return nullptr;
}

ZQ_SCRIPT_FUNCTION(Idle, IdleGetSlotDefaults)
{
    const String name = call.ReadText(1);
    call.Clear();
    const Symbol key(name);
    IdleSlotDefaults* defaults = LuaHelperFindSlotDefaults(key);
    if (!defaults) {
        ConsoleBase::Log(0) << "Unable to find idle slot defaults with name \"" << name << "\"\n";
        return call.PushNil();
    }
    LuaHelperIdleKeys()[defaults] = key;
    ScriptManager::PushObject(L, defaults, MetaClassDescription_Typed<IdleSlotDefaults>::GetMetaClassDescription());
    return call.Results();
}

ZQ_QUIET_SCRIPT_FUNCTION(Idle, IdleSetSlotDefaultsBasePriority)
{
    IdleSlotDefaults* defaults = LuaHelperSlotDefaultsArgument(call, 1);
    const int32_t priority = call.ReadInteger(2, 0, "the priority");
    call.Clear();
    if (defaults)
        defaults->mBasePriority = priority;
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Idle, IdleSetSlotDefaultsFriendlyName)
{
    IdleSlotDefaults* defaults = LuaHelperSlotDefaultsArgument(call, 1);
    const String name = call.ReadText(2);
    call.Clear();
    if (defaults)
        defaults->mSlotFriendlyName = Symbol(name);
    return 0;
}

// Styles by name, case aside: "immediate", "linear", "ease".
ZQ_QUIET_SCRIPT_FUNCTION(Idle, IdleSetSlotDefaultsTransitionStyle)
{
    IdleSlotDefaults* defaults = LuaHelperSlotDefaultsArgument(call, 1);
    const String transition = call.ReadText(2);
    const String style = call.ReadText(3);
    call.Clear();
    IdleTransitionSettings* settings = defaults ? LuaHelperTransition(*defaults, transition) : nullptr;
    if (!settings)
        return 0;
    IdleConstants::TransitionStyleT value;
    if (style.IsEquivalentTo("immediate"))
        value = IdleConstants::eTransitionImmediate;
    else if (style.IsEquivalentTo("linear"))
        value = IdleConstants::eTransitionLinear;
    else if (style.IsEquivalentTo("ease"))
        value = IdleConstants::eTransitionEase;
    else
        return 0;
    settings->mTransitionStyle = value;
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Idle, IdleSetSlotDefaultsTransitionTime)
{
    IdleSlotDefaults* defaults = LuaHelperSlotDefaultsArgument(call, 1);
    const String transition = call.ReadText(2);
    const float seconds = call.ReadNumber(3);
    call.Clear();
    if (IdleTransitionSettings* settings = defaults ? LuaHelperTransition(*defaults, transition) : nullptr)
        settings->mTransitionTime = seconds;
    return 0;
}

}  // namespace
