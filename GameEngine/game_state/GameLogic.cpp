/*
 * Keeps one game-logic property set in a static handle that every method here reads or replaces.
 * Initialize fetches the set from the save manager's runtime sets and parents it to the set that
 * the preference names. SetProperties and ClearProperties rebind or empty it, and Shutdown drops
 * the handle. Until Initialize has run, the handle holds no object, so the handle-based
 * SetProperties and ClearProperties do nothing.
 */
#include "game_state/GameLogic.h"

#include "engine/GameEngine.h"
#include "game_state/SaveLoadManager.h"
#include "meta/props/PropertySet.h"
#include "scene/Agent.h"

Handle<PropertySet> GameLogic::shGameLogicProps;

const Symbol& GameLogic::PropKeyGameLogic()
{
    static const Symbol sKey("Default Game Logic Properties");
    return sKey;
}

void GameLogic::Initialize()
{
    shGameLogicProps = SaveLoadManager::GetRuntimeProperties("runtime_game_logic.prop");
    const String name = GetPropNameFromPrefs();
    // An empty preference gives an empty handle, which still clears the set's parents and keys but
    // adds no parent.
    SetProperties(name.empty() ? Handle<PropertySet>() : Handle<PropertySet>(name));
}

void GameLogic::Shutdown() { shGameLogicProps.Clear(); }

Handle<PropertySet>& GameLogic::GetProperties() { return shGameLogicProps; }

void GameLogic::SetProperties(Handle<PropertySet> props)
{
    PropertySet* logic = shGameLogicProps.ObjectPointer();
    // Before Initialize or after Shutdown there is no set to change.
    if (!logic)
        return;
    // When the set already inherits from `props`, directly or through another parent, its keys are
    // kept.
    if (!props.IsEmpty() && logic->IsMyParent(props, true))
        return;
    ClearProperties();
    // A handle that names no loaded object leaves the set cleared and parentless.
    if (props.HasObject())
        logic->AddParent(props, true);
}

void GameLogic::SetProperties(Agent* agent)
{
    if (agent)
        shGameLogicProps = agent->mhProps;
}

void GameLogic::ClearProperties()
{
    if (PropertySet* logic = shGameLogicProps.ObjectPointer()) {
        logic->ClearParents();
        logic->ClearKeys(true);
    }
}

String GameLogic::GetPropNameFromPrefs()
{
    PropertySet* prefs = GameEngine::GetPreferencesSet();
    if (!prefs)
        return String();
    // Writing an empty value makes the key exist in the preferences, so later reads find it.
    if (!prefs->ExistKey(PropKeyGameLogic(), true))
        prefs->SetKeyValue<String>(PropKeyGameLogic(), String());
    const String* name = prefs->GetKeyValue<String>(PropKeyGameLogic(), true);
    return name ? *name : String();
}

void GameLogic::SetPropertyChangedCallback(const String&) {}
