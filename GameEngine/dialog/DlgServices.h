#pragma once
// What the dialog graphs answer to the folders below them, installed at start-up by the dialog
// folder's registration:
//   DlgEngineServices      the engine's preferences: which dialog system is live and the switch to
//                          graphs, the game language reaching every graph, the debugging mode
//                          and the choice presentation set
//   DlgLanguageServices    the language folder: a graph's language database, the graph of a
//                          database, the manager's endless-alias switch, the run making a chore
//   DlgScriptServices      the script threads: waits on a running graph
//   DlgSceneServices       scenes: every run stopped when the scenes change
//   DlgGraphTextServices   text objects: the text of a graph's text node

#include "engine/EngineLanguageServices.h"
#include "language/LanguageServices.h"
#include "scene/DialogTextServices.h"
#include "scene/SceneServices.h"
#include "scripting/ScriptServices.h"

class DlgEngineServices : public EngineDialogServices {
public:
    void ResetDialog20Enabled() override;
    bool Dialog20Enabled() override;
    void Dialog20SetEnabled(bool enable) override;
    void DlgSetGameLanguage(const String& language) override;
    void DlgSetDebuggingMode(bool on) override;
    void OnProjectPresentationPropsChanged(const Handle<PropertySet>& props) override;
};

class DlgLanguageServices : public LanguageDialogServices {
public:
    LanguageDB* GetLangDB(const HandleBase& graph) override;
    String FindDlgNameByLanguageDB(const LanguageDB& db) override;
    bool AllowEndlessLangAliasChain() override;
    int GetCurrentInstanceID() override;
};

class DlgScriptServices : public ScriptDlgServices {
public:
    // The thread joins the completed callbacks of the manager's run of that id; false when no run
    // has it (nothing would wake the thread).
    bool AddDlgWait(ScriptObject& thread, int id) override;
    void RemoveDlgWait(ScriptObject& thread, int id) override;
};

class DlgSceneServices : public SceneDlgServices {
public:
    void DlgManagerOnChangeScenes() override;
};

class DlgGraphTextServices : public DlgTextServices {
public:
    // A counting evaluation of the graph from the node of that name, locked meanwhile; the first
    // text node met gives its line, comments and acting commands removed. False without a manager.
    bool GetDlgNodeText(const HandleBase& graph, const String& nodeName, String& text) override;
};
