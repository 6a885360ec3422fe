#pragma once
// What the language folder asks of the folders above it, one class per answering folder. Until a
// folder installs its implementation the defaults answer as an engine without it.
//
//   LanguageDialogServices   dialog/ (the dialog graphs): no graph has a language database, no
//                            database belongs to a graph, aliases are followed one step, no dialog
//                            instance is current
//   LanguageActingServices   acting/: no text parses as an acting command, so a silent line takes
//                            no length from its text

#include "core/ServiceSeam.h"
#include "core/text/String.h"

class HandleBase;
class LanguageDB;

class LanguageDialogServices : public ServiceSeam<LanguageDialogServices> {
public:
    virtual ~LanguageDialogServices() = default;

    // The language database of a loaded dialog graph: its per-language database when it uses one
    // and that loads, else the one it embeds. Null when the handle holds no graph.
    virtual LanguageDB* GetLangDB(const HandleBase&) { return nullptr; }
    // The resource name of the first live graph whose language database is this one; empty for none.
    virtual String FindDlgNameByLanguageDB(const LanguageDB&) { return String(); }
    // Whether aliases are followed to the end of a chain (a script switch of the graph manager).
    virtual bool AllowEndlessLangAliasChain() { return false; }
    // The id of the dialog instance being run; -1 when none.
    virtual int GetCurrentInstanceID() { return -1; }
};

class LanguageActingServices : public ServiceSeam<LanguageActingServices> {
public:
    virtual ~LanguageActingServices() = default;

    enum ParsedCommand {
        eNotACommand = 0,  // does not parse as a valid acting command
        eOtherCommand,     // valid, not a silent command
        eSilentCommand,    // valid silent command; the length is set when it names one
    };
    // One acting command's text, its surrounding white space stripped, spoken by `actor`. For a
    // silent command `lineLength` gets the seconds it names, and stays untouched when it names none.
    virtual ParsedCommand ParseActingCommand(const String&, const String&, float&) { return eNotACommand; }
};
