/*
 * Turns a line of acting-command text into an ActingCommand by feeding its words to a shared state
 * machine. CBDFAPreTranslate maps each word to a token class (actor, agent, number, keyword,
 * palette class), and that token selects the transition. The callback of each entered state fills
 * the command's kind, its look-or-act choice and mCommandParams. Interpret also retries words that
 * found no transition as phrases joined with the words before them. The command is accepted when
 * the last state reached is an accepting one.
 */
#include "acting/ActingCommand.h"

#include "acting/ActingServices.h"
#include "core/text/Symbol.h"
#include "scene/ActorMapServices.h"
#include "scene/Agent.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <vector>

// Keys of mCommandParams; the values stored under them are the raw or case-adjusted words.
const String ActingCommand::msKeyNatLangMod = "natlangmod";
const String ActingCommand::msKeyPalClass = "palclass";
const String ActingCommand::msKeyLookTarget = "looktarget";
const String ActingCommand::msKeyPauseTime = "pausetime";
const String ActingCommand::msKeyLineLen = "linelength";
const String ActingCommand::msKeyAliasID = "aliasid";

// The token classes CBDFAPreTranslate produces; the transition table is keyed by these, not by the
// typed words.
const String ActingCommand::msTokActor = "actor";
const String ActingCommand::msTokAgent = "agent";
const String ActingCommand::msTokLook = "look";
const String ActingCommand::msTokAct = "act";
const String ActingCommand::msTokStop = "stop";
const String ActingCommand::msTokSilent = "silent";
const String ActingCommand::msTokNatLangMod = "natlangmod";
const String ActingCommand::msTokPreposition = "preposition";
const String ActingCommand::msTokFloat = "float";
const String ActingCommand::msTokPalClass = "palclass";
const String ActingCommand::msTokPause = "pause";
const String ActingCommand::msTokImmediately = "immediately";
const String ActingCommand::msTokAlias = "alias";
const String ActingCommand::msTokCam = "cam";

const String ActingCommand::msStateStart = "START";
const String ActingCommand::msStateActor = "ACTOR";
const String ActingCommand::msStateLook = "LOOK";
const String ActingCommand::msStateAct = "ACT";
const String ActingCommand::msStateStop = "STOP";
const String ActingCommand::msStatePause = "PAUSE";
const String ActingCommand::msStateSilent = "SILENT";
const String ActingCommand::msStateStopLook = "STOPLOOK";
const String ActingCommand::msStateStopAct = "STOPACT";
const String ActingCommand::msStateLookPreposition = "LOOKPREPOSITION";
const String ActingCommand::msStateNatLangMod = "NATLANGMOD";
const String ActingCommand::msStatePalClass = "PALCLASS";
const String ActingCommand::msStateLookTarget = "LOOKTARGET";
const String ActingCommand::msStateModPalClass = "MODPALCLASS";
const String ActingCommand::msStatePauseTime = "PAUSETIME";
const String ActingCommand::msStateImmediately = "IMMEDIATELY";
const String ActingCommand::msStateLineLen = "LINELENGTH";
const String ActingCommand::msStateAlias = "ALIAS";
const String ActingCommand::msStateAliasID = "ALIASID";

namespace {

// Numbers in commands are read the same whatever locale the program runs in.
double ReadNumberC(const String& text)
{
    // Made once on the first call and kept for the program's life. With the C locale the decimal
    // point is always '.', so "1.5" reads as 1.5 even where the program's locale writes 1,5. Text
    // with no number at the front reads as 0.
    static locale_t sCLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return strtod_l(text.c_str(), nullptr, sCLocale);
}

ActingCommand& Command(void* pUserData) { return *static_cast<ActingCommand*>(pUserData); }

bool IsOneOf(const String& word, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (word.IsEquivalentTo(String(name)))
            return true;
    return false;
}

void SetPaletteClass(const String& word, void* pUserData)
{
    ActingCommand& command = Command(pUserData);
    command.mLookOrAct = ActingCommand::eAct;
    String className;
    // Falls back to the word itself when no actor is known or no class matching it is found for
    // the actor, so the parameter is always set.
    if (command.mActingActor.empty() ||
        !ActingGuideServices::Get().FindPaletteClass(command.mActingActor, word, false, &className))
        className = word;
    command.mCommandParams[ActingCommand::msKeyPalClass] = className;
}

}  // namespace

ActingCommand::ActingCommand(const String& text, const String& actorName) { Interpret(text, actorName); }

DFA<String>& ActingCommand::GetCommandDFA()
{
    // Built on the first call and shared by every command; Interpret points its user data at the
    // command being read.
    static DFA<String> sCommandDFA;
    static bool sbBuilt = false;
    if (!sbBuilt) {
        BuildCommandDFA(sCommandDFA);
        sbBuilt = true;
    }
    return sCommandDFA;
}

void ActingCommand::BuildCommandDFA(DFA<String>& dfa)
{
    dfa.mpPreTranslate = &CBDFAPreTranslate;
    // The flag marks the states a command may end in. "look" alone stops in LOOK and is rejected,
    // while "look at" followed by an agent's name ends in LOOKTARGET and is accepted. A state's
    // callback runs on entry, with the word that led there.
    dfa.AddState(msStateStart, false, nullptr);
    dfa.AddState(msStateActor, false, &CBActor);
    dfa.AddState(msStateLook, false, &CBLook);
    dfa.AddState(msStateAct, false, &CBAct);
    dfa.AddState(msStateStop, true, &CBStop);
    dfa.AddState(msStatePause, true, &CBPause);
    dfa.AddState(msStateSilent, true, &CBSilent);
    dfa.AddState(msStateStopLook, true, &CBStopLook);
    dfa.AddState(msStateStopAct, true, &CBStopAct);
    dfa.AddState(msStateLookPreposition, false, &CBLookPreposition);
    dfa.AddState(msStateNatLangMod, false, &CBNatLangMod);
    dfa.AddState(msStatePalClass, true, &CBPalClass);
    dfa.AddState(msStateLookTarget, true, &CBLookTarget);
    dfa.AddState(msStateModPalClass, true, &CBModPalClass);
    dfa.AddState(msStatePauseTime, true, &CBPauseTime);
    dfa.AddState(msStateImmediately, true, &CBImmediately);
    dfa.AddState(msStateLineLen, true, &CBLineLen);
    dfa.AddState(msStateAlias, false, &CBAlias);
    dfa.AddState(msStateAliasID, true, &CBAliasID);
    dfa.SetStartState(msStateStart);

    // References are enough here: every field names one of the static strings above, which outlive
    // the table.
    struct Row {
        const String& from;
        const String& token;
        const String& to;
    };
    // Example trace: "pause 2" goes from START to PAUSE on the pause token, then to PAUSETIME on
    // the float token. This sets the kind to pause and pausetime to "2".
    const Row rows[] = {
        {msStateStart, msTokActor, msStateActor},
        {msStateStart, msTokLook, msStateLook},
        {msStateStart, msTokAct, msStateAct},
        {msStateStart, msTokPalClass, msStatePalClass},
        {msStateStart, msTokStop, msStateStop},
        {msStateStart, msTokNatLangMod, msStateNatLangMod},
        {msStateStart, msTokPause, msStatePause},
        {msStateStart, msTokImmediately, msStateImmediately},
        {msStateStart, msTokSilent, msStateSilent},
        {msStateStart, msTokAlias, msStateAlias},
        {msStatePause, msTokFloat, msStatePauseTime},
        {msStateSilent, msTokFloat, msStateLineLen},
        {msStateActor, msTokLook, msStateLook},
        {msStateActor, msTokAct, msStateAct},
        {msStateActor, msTokPalClass, msStatePalClass},
        {msStateActor, msTokStop, msStateStop},
        {msStateActor, msTokNatLangMod, msStateNatLangMod},
        {msStateLook, msTokPreposition, msStateLookPreposition},
        {msStateLook, msTokAgent, msStateLookTarget},
        {msStateLook, msTokActor, msStateLookTarget},
        {msStateLook, msTokCam, msStateLookTarget},
        {msStateAct, msTokNatLangMod, msStateNatLangMod},
        {msStateAct, msTokPalClass, msStatePalClass},
        {msStateStop, msTokLook, msStateStopLook},
        {msStateStop, msTokAct, msStateStopAct},
        {msStateStop, msTokPalClass, msStatePalClass},
        {msStateStop, msTokNatLangMod, msStateNatLangMod},
        {msStateStopLook, msTokPreposition, msStateLookPreposition},
        {msStateStopLook, msTokAgent, msStateLookTarget},
        {msStateStopLook, msTokActor, msStateLookTarget},
        {msStateStopLook, msTokCam, msStateLookTarget},
        {msStateStopAct, msTokNatLangMod, msStateNatLangMod},
        {msStateStopAct, msTokPalClass, msStatePalClass},
        {msStateLookPreposition, msTokAgent, msStateLookTarget},
        {msStateLookPreposition, msTokActor, msStateLookTarget},
        {msStateLookPreposition, msTokCam, msStateLookTarget},
        {msStateNatLangMod, msTokPalClass, msStateModPalClass},
        {msStateAlias, msTokFloat, msStateAliasID},
    };
    // Keeps the table at 38 rows; adding or removing a row means changing this count.
    static_assert(std::size(rows) == 38);
    for (const Row& row : rows)
        dfa.AddTransition(row.from, row.token, row.to);
}

bool ActingCommand::Interpret(const String& text, const String& actorName)
{
    return Interpret(text, actorName, GetCommandDFA());
}

bool ActingCommand::Interpret(const String& text, const String& actorName, DFA<String>& dfa)
{
    // Set before any word is read so that CBDFAPreTranslate can look up palette classes for this
    // actor; an actor word in the text replaces it.
    mActingActor = actorName;
    // The callbacks find the command through this pointer, which is cleared again before
    // returning.
    dfa.mpUserData = this;
    dfa.Reset();

    // Words between the delimiters ',' and ' '; runs of delimiters give no empty words. The whole
    // text is split, however long.
    std::vector<String> pending;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = text.find_first_not_of(", ", pos);
        if (start == String::npos)
            break;
        size_t end = text.find_first_of(", ", start);
        if (end == String::npos)
            end = text.size();
        const String word = text.substr(start, end - start);
        pos = end;

        // A word taken on its own clears every pending phrase.
        if (dfa.ProcessInputToken(word)) {
            pending.clear();
            continue;
        }
        bool taken = false;
        // Otherwise the word is appended to every pending phrase, oldest and longest first, and
        // the phrases keep the word even when it fails. Example: when nothing is taken, "a b c"
        // tries a; then b and "a b"; then c, "a b c" and "b c".
        for (String& phrase : pending) {
            phrase += ' ';
            phrase += word;
            if (dfa.ProcessInputToken(phrase)) {
                taken = true;
                break;
            }
        }
        if (taken)
            pending.clear();
        else
            pending.push_back(word);
    }
    // Acceptance depends only on the state after the last word; words that found no transition do
    // not reject the command on their own.
    mbAccepted = dfa.mbAccepting;
    dfa.mpUserData = nullptr;
    return mbAccepted;
}

template <>
bool ActingCommand::GetParameterByName<float>(const String& key, float& out) const
{
    // A missing key returns false and leaves out unchanged; text that is not a number stores 0.
    auto found = mCommandParams.find(key);
    if (found == mCommandParams.end())
        return false;
    out = float(ReadNumberC(found->second));
    return true;
}

void ActingCommand::CBDFAPreTranslate(const String& word, String& token, void* pUserData)
{
    ActingCommand& command = Command(pUserData);
    token = word;
    // The tests run in this order, so a word naming a game actor becomes an actor token even if it
    // is also an agent or a keyword such as "look".
    if (ActorMapServices::Get().GameActorExists(word))
        token = msTokActor;
    else if (Agent::FindAgent(Symbol(word)))
        token = msTokAgent;
    else if (IsOneOf(word, {"look", "looking"}))
        token = msTokLook;
    else if (IsOneOf(word, {"act", "acting"}))
        token = msTokAct;
    else if (IsOneOf(word, {"stop"}))
        token = msTokStop;
    else if (IsOneOf(word, {"s"}))
        token = msTokSilent;
    else if (IsOneOf(word, {"slightly", "very"}))
        token = msTokNatLangMod;
    else if (IsOneOf(word, {"at", "towards", "in", "on"}))
        token = msTokPreposition;
    else {
        const float number = float(ReadNumberC(word));
        // A non-number also reads as 0, so zero counts as a number only when spelled "0", ".0" or
        // "0.0". "00" or "0.0000001" is not a float and goes on to the palette-class test. Only a
        // leading number is read, so "2x" counts as 2.
        if (number < -0.000001f || number > 0.000001f || word == "0" || word == ".0" || word == "0.0")
            token = msTokFloat;
        else if (!command.mActingActor.empty() &&
                 ActingGuideServices::Get().FindPaletteClass(command.mActingActor, word, true, nullptr))
            token = msTokPalClass;
    }
}

void ActingCommand::CBActor(const String& word, void* pUserData)
{
    ActingCommand& command = Command(pUserData);
    command.mActingActor = word;
    // Upper-cased so the stored actor name has the same form that CBLookTarget gives actor
    // targets.
    command.mActingActor.ToUpper();
}

void ActingCommand::CBLook(const String&, void* pUserData) { Command(pUserData).mLookOrAct = eLook; }

void ActingCommand::CBAct(const String&, void* pUserData) { Command(pUserData).mLookOrAct = eAct; }

void ActingCommand::CBStop(const String&, void* pUserData) { Command(pUserData).mCommandKind = eStop; }

void ActingCommand::CBPause(const String&, void* pUserData) { Command(pUserData).mCommandKind = ePause; }

void ActingCommand::CBSilent(const String&, void* pUserData) { Command(pUserData).mCommandKind = eSilent; }

void ActingCommand::CBStopLook(const String&, void* pUserData) { Command(pUserData).mLookOrAct = eLook; }

void ActingCommand::CBStopAct(const String&, void* pUserData) { Command(pUserData).mLookOrAct = eAct; }

// The preposition only moves the machine on; it stores nothing.
void ActingCommand::CBLookPreposition(const String&, void*) {}

void ActingCommand::CBNatLangMod(const String& word, void* pUserData)
{
    // Stored in lower case, whatever case was typed.
    Command(pUserData).mCommandParams[msKeyNatLangMod] = word.AsLower();
}

void ActingCommand::CBPalClass(const String& word, void* pUserData) { SetPaletteClass(word, pUserData); }

void ActingCommand::CBModPalClass(const String& word, void* pUserData) { SetPaletteClass(word, pUserData); }

void ActingCommand::CBLookTarget(const String& word, void* pUserData)
{
    String target = word;
    // Actor names are upper-cased as in CBActor; agent names and "cam" are kept as typed.
    if (ActorMapServices::Get().GameActorExists(word))
        target.ToUpper();
    Command(pUserData).mCommandParams[msKeyLookTarget] = target;
}

void ActingCommand::CBPauseTime(const String& word, void* pUserData)
{
    // Kept as text; GetParameterByName<float> reads it with the C locale.
    Command(pUserData).mCommandParams[msKeyPauseTime] = word;
}

void ActingCommand::CBImmediately(const String&, void* pUserData)
{
    ActingCommand& command = Command(pUserData);
    // "immediately" is a pause of length "0", so it reads back the same as "pause 0".
    command.mCommandKind = ePause;
    command.mCommandParams[msKeyPauseTime] = "0";
}

void ActingCommand::CBLineLen(const String& word, void* pUserData)
{
    Command(pUserData).mCommandParams[msKeyLineLen] = word;
}

void ActingCommand::CBAlias(const String&, void* pUserData) { Command(pUserData).mCommandKind = eAlias; }

void ActingCommand::CBAliasID(const String& word, void* pUserData)
{
    // Kept as the typed number text.
    Command(pUserData).mCommandParams[msKeyAliasID] = word;
}
