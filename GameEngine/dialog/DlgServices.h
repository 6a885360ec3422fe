#pragma once
// What the dialog graphs answer to the folders below them, installed at start-up by the dialog
// folder's registration:
//   DlgEngineServices     the engine's preferences: the game language reaches every graph, the
//                         debugging mode the dialog preferences (the live-system switch and the
//                         choice presentation come with the graphs' manager)
//   DlgLanguageServices   the language folder: a graph's language database, the graph of a
//                         database

#include "engine/EngineLanguageServices.h"
#include "language/LanguageServices.h"

class DlgEngineServices : public EngineDialogServices {
public:
    void DlgSetGameLanguage(const String& language) override;
    void DlgSetDebuggingMode(bool on) override;
};

class DlgLanguageServices : public LanguageDialogServices {
public:
    LanguageDB* GetLangDB(const HandleBase& graph) override;
    String FindDlgNameByLanguageDB(const LanguageDB& db) override;
};
