#pragma once
// The game-logic property set: the facts of a play-through that rules test and change. It is the
// runtime set "runtime_game_logic.prop" of the save manager, so it is written into saved games; the
// set that the preference "Default Game Logic Properties" names is its parent and gives the
// defaults. Every rule made afterwards tests against it.
//
// Main thread only.

#include "resources/cache/Handle.h"

class Agent;
class PropertySet;
class String;
class Symbol;

class GameLogic {
public:
    // The preference key that names the defaults' set.
    static const Symbol& PropKeyGameLogic();

    // Makes the game-logic set and gives it the defaults' set as its parent.
    static void Initialize();
    // Lets go of the game-logic set.
    static void Shutdown();

    static Handle<PropertySet>& GetProperties();
    // Makes `props` the parent of the game-logic set: nothing when it is an ancestor already;
    // otherwise the set loses its parents, keys and key callbacks first, and gets `props` as its
    // parent when that names an existing set.
    static void SetProperties(Handle<PropertySet> props);
    // The agent's runtime set becomes the game-logic set itself (nothing for a null agent). Rules
    // bound before keep the set they hold.
    static void SetProperties(Agent* agent);
    // Removes the parents, keys and key callbacks of the game-logic set.
    static void ClearProperties();
    // The preference's value, created empty when missing; empty without preferences.
    static String GetPropNameFromPrefs();
    // Does nothing.
    static void SetPropertyChangedCallback(const String& function);

private:
    static Handle<PropertySet> shGameLogicProps;
};
