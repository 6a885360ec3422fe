#pragma once
// Shared by the classic dialog runtime tests: the scene fixture with the real runtime (the manager
// and the interface the folder's start-up made, its answers installed), a dialog resource built in
// memory and cached as "test.dlg", chores made in memory (0.5 s unless said), every interface
// callback list recording "(name id)" into the Lua table `log`, Lua functions that reach the
// manager (RunDialog, Stop, StopAll, DeleteAll, Select, SetBranch, Wait), and frames on the test
// clock in the engine's order: controllers, scripts, the manager, the periodic objects.

#include "DialogUITestHelpers.h"

#include "animation/Chore.h"
#include "dlg/DialogBranchInstance.h"
#include "dlg/DialogDialogInstance.h"
#include "dlg/DialogInstance.h"
#include "dlg/DialogItemInstance.h"
#include "dlg/DialogManager.h"
#include "scripting/ScriptManager.h"
#include "scripting/ScriptObject.h"

#include <initializer_list>
#include <string>

namespace dlgtest {

class DialogRuntimeTest : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        ASSERT_NE(DialogManager::msDialogManager, nullptr) << "the folder's install step makes the manager";
        ASSERT_NE(DialogUI::msDialogUI, nullptr);
        mpRes =
            static_cast<DialogResource*>(MetaClassDescription_Typed<DialogResource>::GetMetaClassDescription()->New());
        mpRes->mName = "test.dlg";
        mhRes = Handle<DialogResource>(mpCache->AddCachedObject<DialogResource>("test.dlg", mpRes));
        DialogResource::Initialize();  // the element classes' default sets
        DialogManager::Initialize();
        AddFile("classic_timed.langdb", zqtest::MemoryFileSysScope::ReadFixture("language/classic_timed.langdb"));
        LanguageDatabase::SetGameLangDB("classic_timed.langdb");
        TimedText::GetFlags() = 0;
        lua_State* L = State();
        zqtest::RunLua(
            L, "log = {}\n"
               "local function rec(name) return function(id) log[#log + 1] = name .. ' ' .. tostring(id) end end\n"
               "OnNewChoice = rec('choices') OnDlgBegin = rec('dlg_begin') OnDlgEnd = rec('dlg_end')\n"
               "OnBranchBegin = rec('branch_begin') OnBranchEnd = rec('branch_end')\n"
               "OnItemBegin = rec('item_begin') OnItemEnd = rec('item_end')\n"
               "OnExchangeBegin = rec('exchange_begin') OnExchangeEnd = rec('exchange_end')\n");
        const char* names[] = {"OnNewChoice", "OnDlgBegin", "OnDlgEnd",        "OnBranchBegin", "OnBranchEnd",
                               "OnItemBegin", "OnItemEnd",  "OnExchangeBegin", "OnExchangeEnd"};
        for (int list = DialogUI::eNewChoice; list <= DialogUI::eExchangeEnd; ++list)
            ASSERT_TRUE(DialogUI::msDialogUI->SetScriptCallback(DialogUI::CallbackList(list), names[list]));
        lua_register(L, "RunDialog", [](lua_State* L) {
            lua_pushnumber(L, Manager().RunDialog(Handle<DialogResource>("test.dlg"), lua_tostring(L, 1),
                                                  lua_isstring(L, 2) ? lua_tostring(L, 2) : ""));
            return 1;
        });
        lua_register(L, "Stop", [](lua_State* L) {
            lua_pushboolean(L, Manager().StopDialog(int(lua_tonumber(L, 1))));
            return 1;
        });
        lua_register(L, "StopAll", [](lua_State*) {
            Manager().StopAll();
            return 0;
        });
        lua_register(L, "DeleteAll", [](lua_State*) {
            Manager().DeleteAll();
            return 0;
        });
        lua_register(L, "Select", [](lua_State* L) {
            if (DialogInstance* conversation = Manager().GetDialogInstance(int(lua_tonumber(L, 1))))
                conversation->SelectItem(int(lua_tonumber(L, 2)));
            return 0;
        });
        lua_register(L, "SetBranch", [](lua_State* L) {
            if (DialogInstance* conversation = Manager().GetDialogInstance(int(lua_tonumber(L, 1))))
                conversation->SetActiveBranch(lua_tostring(L, 2), lua_tostring(L, 3));
            return 0;
        });
        // Wait(id): the thread sleeps on the conversation.
        lua_register(L, "Wait", [](lua_State* L) {
            const int id = int(lua_tonumber(L, 1));
            lua_settop(L, 0);
            ScriptManager::SleepThread(ScriptManager::smpExecutingThread, id, -1);
            return ScriptManager::DoYield(L);
        });
    }
    void TearDown() override
    {
        Manager().DeleteAll();
        DialogManager::ClearAllDlgState();
        DialogUI::msDialogUI->DeleteAll();
        for (int list = DialogUI::eNewChoice; list <= DialogUI::eExchangeEnd; ++list)
            DialogUI::msDialogUI->GetCallbacks(DialogUI::CallbackList(list)).Clear();
        TimedText::GetFlags() = 0;
        Subtitle::ClearCallbacks();
        PlaybackController::TerminateAll();
        PlaybackController::GarbageCollect();
        LanguageDatabase::Shutdown();
        PropertySet::UpdatePropertyChanges();
        SceneTest::TearDown();
        // The record does not free its live preferences' values.
        zqtest::EngineRecord::LivePreferences().ClearKeys(false);
    }

    static DialogManager& Manager() { return *DialogManager::msDialogManager; }

    void ClearConsole() { mEntries.mEntries.clear(); }
    static std::string Trimmed(std::string text)
    {
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }
    // Every console line since the last ClearConsole, each ended by "\n".
    std::string ConsoleText() const
    {
        std::string out;
        for (const zqtest::ConsoleEntry& entry : mEntries.mEntries)
            out += Trimmed(entry.mText) + "\n";
        return out;
    }
    // The lines of one category, without their ends.
    std::vector<std::string> LinesOf(const std::string& category) const
    {
        std::vector<std::string> out;
        for (const zqtest::ConsoleEntry& entry : mEntries.mEntries)
            if (entry.mCategory == category)
                out.push_back(Trimmed(entry.mText));
        return out;
    }

    // The recorded callbacks since the last call, joined by ",".
    std::string Log()
    {
        std::string out = zqtest::RunLua(State(), "return table.concat(log, ',')");
        zqtest::RunLua(State(), "log = {}");
        return out;
    }

    // `text` with every "#" replaced by `id` and every "@" by `other`.
    static std::string Ids(std::string text, int id, int other = 0)
    {
        std::string out;
        for (char c : text)
            out += c == '#' ? std::to_string(id) : c == '@' ? std::to_string(other) : std::string(1, c);
        return out;
    }

    // One frame of `seconds` (1/8 s by default, exact in binary).
    void Frame(float seconds = 0.125f)
    {
        TestClock::Advance(seconds);
        PlaybackController::UpdatePlaybackControllers(seconds, seconds);
        ScriptManager::Update(seconds);
        Manager().PeriodicCall();
        Periodic::CallPeriodics();
        PropertySet::UpdatePropertyChanges();
    }
    void Frames(int count, float seconds = 0.125f)
    {
        for (int i = 0; i < count; ++i)
            Frame(seconds);
    }

    // A chore of `length` seconds cached under `name`, with the chore flags given.
    Chore* MakeChore(const char* name, float length = 0.5f, int flags = 0)
    {
        auto* chore = static_cast<Chore*>(MetaClassDescription_Typed<Chore>::GetMetaClassDescription()->New());
        chore->SetLength(length);
        chore->mFlags.Set(flags);
        Handle<Chore> handle(mpCache->AddCachedObject<Chore>(name, chore));
        chore->SetHandle(handle);
        return chore;
    }

    // Elements of the test resource; unique ids count from 1 in the order they are made.
    template <class T>
    T* Add(Map<int, Ptr<T>>& table, int& id)
    {
        T* element = new T();
        element->mpResource = mpRes;
        element->mUID = ZqULong(++mNextUID);
        id = int(table.size()) + 1;
        table.insert(id, Ptr<T>(element));
        return element;
    }
    DialogDialog* Dialog(const char* name)
    {
        int id = 0;
        DialogDialog* dialog = Add(mpRes->mResDialogs, id);
        dialog->mName = name;
        mpRes->mDialogs.Push_Back(id);
        return dialog;
    }
    DialogBranch* Branch(DialogDialog* dialog, const char* name)
    {
        int id = 0;
        DialogBranch* branch = Add(mpRes->mResBranches, id);
        branch->mName = name;
        branch->mParentUID = dialog->mUID;
        dialog->mBranches.Push_Back(id);
        return branch;
    }
    // An item with one exchange per chore name ("" for an exchange without a chore).
    DialogItem* NewItem(const char* name, int trigger, std::initializer_list<const char*> chores, int& id)
    {
        DialogItem* item = Add(mpRes->mResItems, id);
        item->mName = name;
        item->mExitTrigger = trigger;
        for (const char* chore : chores) {
            int exchangeID = 0;
            DialogExchange* exchange = Add(mpRes->mResExchanges, exchangeID);
            exchange->mParentUID = item->mUID;
            if (*chore)
                exchange->mhChore = Handle<Chore>(chore);
            item->mExchanges.Push_Back(exchangeID);
        }
        return item;
    }
    enum List { eItem, eEnter, eExit };
    DialogItem* Item(DialogBranch* branch, List list, const char* name, int trigger = 0,
                     std::initializer_list<const char*> chores = {"line.chore"})
    {
        int id = 0;
        DialogItem* item = NewItem(name, trigger, chores, id);
        item->mParentUID = branch->mUID;
        (list == eItem ? branch->mItems : list == eEnter ? branch->mEnterItems : branch->mExitItems).Push_Back(id);
        return item;
    }
    DialogItem* Solo(const char* name, std::initializer_list<const char*> chores = {"line.chore"})
    {
        int id = 0;
        DialogItem* item = NewItem(name, 0, chores, id);
        mpRes->mSoloItems.Push_Back(id);
        return item;
    }
    DialogExchange* ExchangeOf(DialogItem* item, int index) { return item->GetExchangeAt(index).Get(); }
    // A line of the classic database appended to the exchange.
    void AddLine(DialogExchange* exchange, int langID)
    {
        int id = 0;
        DialogLine* line = Add(mpRes->mResLines, id);
        line->mLangResProxy.SetID(langID);
        line->mLangResProxy.GetText(true);
        exchange->mElems.Push_Back(DialogExchange::ExchangeElem{id, DialogExchange::eExchangeElemLine});
    }

    DialogInstance* Conversation(int id) { return Manager().GetDialogInstance(id); }

    zqtest::EngineRecord mEngine;
    TestClock mClock;
    DialogResource* mpRes = nullptr;
    Handle<DialogResource> mhRes;
    int mNextUID = 0;
};

}  // namespace dlgtest
