#pragma once
// Which of the engine's two dialog systems is live (the dialog graphs or the classic dialogs), the
// names of the node classes, the script node's blocking default, and the marked-text helpers the
// graphs share with the classic dialogs (language/MarkedText.h).
//
// The live system is decided at the first question after the start-up's reset: the classic
// dialogs, unless the game's "dialog_system_info.prop" says "Dialog System Version" 2. The switch
// to graphs ("Enable Dialog System 2.0", or the scripts) goes one way: once graphs are live they
// stay live until the next start. A switch made while the game runs makes the graphs' manager
// too, so graphs run from then on.

#include "core/containers/DCArray.h"
#include "core/text/String.h"

struct Range;

class DlgUtils {
public:
    static constexpr const char* kDlgSystemInfoPropName = "dialog_system_info.prop";
    static constexpr const char* kDlgSystemInfoVersionKey = "Dialog System Version";

    // -1 not decided yet, 1 classic dialogs, 2 dialog graphs.
    static int sgDialogSystemVersion;
    static bool sbScriptNodeBlockingDefault;

    static bool Dialog20Enabled();
    // Enabling writes "Dialog 2.0 Enabled", makes graphs live, imports the system preferences again
    // and makes the manager; disabling once enabled is refused with a line.
    static void Dialog20SetEnabled(bool enable);
    static void ResetDialog20Enabled() { sgDialogSystemVersion = -1; }

    // The class id of a node type's name in any case; 18 for any other name (the cancel-choices
    // class has none).
    static int NodeClassIDByName(const String& name);

    static bool GetScriptNodeBlockingDefault() { return sbScriptNodeBlockingDefault; }
    static void SetScriptNodeBlockingDefault(bool blocking) { sbScriptNodeBlockingDefault = blocking; }

    static void RemoveAllComments(String& text);
    static void RetrieveMarkedText(const String& text, DCArray<String>& out, const char* begin, const char* end,
                                   DCArray<Range>* ranges);
};
