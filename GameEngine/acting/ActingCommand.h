#pragma once
// ActingCommand: one stage direction of dialog text (the words between "{" and "}") parsed into
// whose command it is, look or act, the kind (plain, stop, pause, silent, alias), whether the words
// formed a whole command, and named text parameters.
//
// The words (split at commas and spaces) run through one shared DFA<String>: its pre-translation
// hook classifies each word as a game actor, an agent, a keyword, a number or a palette class of
// the acting actor's style guide, and the states' entry callbacks fill the result. Words that fit
// nowhere are skipped; names of several words are recognised by joining pending words into
// phrases. Parsing is not re-entrant (one shared automaton); main thread only.
//
//   ActingCommand cmd("s 2.5", "MAX");
//   float seconds;
//   if (cmd.mbAccepted && cmd.mCommandKind == ActingCommand::eSilent &&
//       cmd.GetParameterByName("linelength", seconds)) ...

#include "acting/DFA.h"
#include "core/containers/Map.h"
#include "core/text/String.h"

class ActingCommand {
public:
    enum { eAct = 0, eLook = 1, eNeither = 3 };                           // mLookOrAct
    enum { ePlain = 0, eStop = 1, ePause = 2, eSilent = 3, eAlias = 4 };  // mCommandKind

    ActingCommand(const String& text, const String& actorName);

    // Parses `text` for `actorName` (replaced by an actor the text names). Only mActingActor is
    // reset: parameters of an earlier parse stay unless overwritten. Sets and answers mbAccepted.
    bool Interpret(const String& text, const String& actorName);
    // The same through another automaton that holds the grammar (BuildCommandDFA).
    bool Interpret(const String& text, const String& actorName, DFA<String>& dfa);

    // The parameter read as a decimal number (its leading number, 0 when there is none, in the C
    // locale); false, `out` untouched, when the command has no such parameter.
    template <class T>
    bool GetParameterByName(const String& key, T& out) const;

    // The grammar, built at the first call.
    static DFA<String>& GetCommandDFA();
    // Adds the grammar (hook, states, start state, transitions) to an empty automaton.
    static void BuildCommandDFA(DFA<String>& dfa);

    Map<String, String> mCommandParams;
    String mActingActor;
    int mLookOrAct = eNeither;
    int mCommandKind = ePlain;
    bool mbAccepted = false;

    // Parameter keys.
    static const String msKeyNatLangMod, msKeyPalClass, msKeyLookTarget, msKeyPauseTime, msKeyLineLen, msKeyAliasID;
    // Token classes.
    static const String msTokActor, msTokAgent, msTokLook, msTokAct, msTokStop, msTokSilent, msTokNatLangMod,
        msTokPreposition, msTokFloat, msTokPalClass, msTokPause, msTokImmediately, msTokAlias, msTokCam;
    // States.
    static const String msStateStart, msStateActor, msStateLook, msStateAct, msStateStop, msStatePause, msStateSilent,
        msStateStopLook, msStateStopAct, msStateLookPreposition, msStateNatLangMod, msStatePalClass, msStateLookTarget,
        msStateModPalClass, msStatePauseTime, msStateImmediately, msStateLineLen, msStateAlias, msStateAliasID;

    // The automaton's hook and entry callbacks; user data is the command being interpreted.
    static void CBDFAPreTranslate(const String& word, String& token, void* pUserData);
    static void CBActor(const String& word, void* pUserData);
    static void CBLook(const String& word, void* pUserData);
    static void CBAct(const String& word, void* pUserData);
    static void CBStop(const String& word, void* pUserData);
    static void CBPause(const String& word, void* pUserData);
    static void CBSilent(const String& word, void* pUserData);
    static void CBStopLook(const String& word, void* pUserData);
    static void CBStopAct(const String& word, void* pUserData);
    static void CBLookPreposition(const String& word, void* pUserData);
    static void CBNatLangMod(const String& word, void* pUserData);
    static void CBPalClass(const String& word, void* pUserData);
    static void CBLookTarget(const String& word, void* pUserData);
    static void CBModPalClass(const String& word, void* pUserData);
    static void CBPauseTime(const String& word, void* pUserData);
    static void CBImmediately(const String& word, void* pUserData);
    static void CBLineLen(const String& word, void* pUserData);
    static void CBAlias(const String& word, void* pUserData);
    static void CBAliasID(const String& word, void* pUserData);
};

template <>
bool ActingCommand::GetParameterByName<float>(const String& key, float& out) const;
