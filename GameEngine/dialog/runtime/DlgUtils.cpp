/*
 * Keeps the process-wide choice between classic dialogs and dialog graphs in one static version
 * number. The number is decided lazily from a property resource and can only be switched on. The
 * file also holds a name-to-class-id table and thin forwards to the shared marked-text helpers.
 */
#include "dialog/runtime/DlgUtils.h"

#include "core/debug/ConsoleBase.h"
#include "core/text/Symbol.h"
#include "dialog/DlgConstants.h"
#include "dialog/runtime/DlgManager.h"
#include "engine/GameEngine.h"
#include "language/MarkedText.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/Handle.h"
#include "resources/files/FileSysBase.h"

int DlgUtils::sgDialogSystemVersion = -1;
bool DlgUtils::sbScriptNodeBlockingDefault = false;

bool DlgUtils::Dialog20Enabled()
{
    if (sgDialogSystemVersion < 0) {
        // The classic default is set before the lookup, so a missing file system, resource, set or
        // key all leave version 1. A stored version other than 2, for example 3, also answers
        // false.
        sgDialogSystemVersion = 1;
        const String name(kDlgSystemInfoPropName);
        if (FileSysBase::pgFileSys && FileSysBase::pgFileSys->ExistResource(name)) {
            Handle<PropertySet> info(name);
            PropertySet* props = info.ObjectPointer();
            const int* version = props ? props->GetKeyValue<int>(Symbol(kDlgSystemInfoVersionKey), true) : nullptr;
            if (version)
                sgDialogSystemVersion = *version;
        }
    }
    return sgDialogSystemVersion == 2;
}

void DlgUtils::Dialog20SetEnabled(bool enable)
{
    // Once graphs are live, enabling does nothing and disabling only logs. When the version is
    // undecided or classic, a disable returns without deciding anything, so an undecided version
    // is still read from the resource later.
    if (sgDialogSystemVersion == 2) {
        if (!enable)
            ConsoleBase::Log(1, "Dlg System") << "Can't disable Dialog 2.0 once enabled\n";
        return;
    }
    if (!enable)
        return;
    ConsoleBase::Log(1, "Dlg System") << "Dialog 2.0 Enabled\n";
    // The version is set first, so any Dialog20Enabled question asked during the preference import
    // or the manager's start already answers true.
    sgDialogSystemVersion = 2;
    GameEngine::ImportSystemPrefs();
    // Graphs live without a manager would run nothing: a switch made after start-up makes it now
    // (at start-up the engine's own step finds it made).
    DlgManager::Initialize();
}

int DlgUtils::NodeClassIDByName(const String& name)
{
    static const struct {
        const char* mpName;
        int mID;
    } kNames[] = {
        {"choices", DlgConstants::eDlgNodeClassID_Choices},
        {"conditional", DlgConstants::eDlgNodeClassID_Conditional},
        {"chore", DlgConstants::eDlgNodeClassID_Chore},
        {"exchange", DlgConstants::eDlgNodeClassID_Exchange},
        {"exit", DlgConstants::eDlgNodeClassID_Exit},
        {"idle", DlgConstants::eDlgNodeClassID_Idle},
        {"jump", DlgConstants::eDlgNodeClassID_Jump},
        {"logic", DlgConstants::eDlgNodeClassID_Logic},
        {"script", DlgConstants::eDlgNodeClassID_Script},
        {"sequence", DlgConstants::eDlgNodeClassID_Sequence},
        {"parallel", DlgConstants::eDlgNodeClassID_Parallel},
        {"start", DlgConstants::eDlgNodeClassID_Start},
        {"text", DlgConstants::eDlgNodeClassID_Text},
        {"wait", DlgConstants::eDlgNodeClassID_Wait},
        {"notes", DlgConstants::eDlgNodeClassID_Notes},
    };
    // The search is a linear, case-insensitive match over the table, and the first matching entry
    // wins. For example, "Sequence" finds the sequence id.
    for (const auto& entry : kNames) {
        if (name.IsEquivalentTo(String(entry.mpName)))
            return entry.mID;
    }
    return DlgConstants::eDlgNodeClassID_Unknown;
}

// The leading scope operator calls the global helper of the same name, not this member, which
// would call itself forever.
void DlgUtils::RemoveAllComments(String& text) { ::RemoveAllComments(text); }

void DlgUtils::RetrieveMarkedText(const String& text, DCArray<String>& out, const char* begin, const char* end,
                                  DCArray<Range>* ranges)
{
    ::RetrieveMarkedText(text, out, begin, end, ranges);
}
