// The choice menu a script draws each frame: DialogGetChoiceDispText for the 40 items a classic
// branch offers, called from Lua, against the runtime's own C++ call (ItemDisplayTextAtIndex) on
// the same items: what the script layer (the call, its argument reads, the preference lookup and
// the comment stripping) adds to reading the texts.
// The check run compares the texts the two give.

#include "animation/Chore.h"
#include "core/thread/Thread.h"
#include "dlg/DialogBranch.h"
#include "dlg/DialogDialog.h"
#include "dlg/DialogExchange.h"
#include "dlg/DialogInstance.h"
#include "dlg/DialogItem.h"
#include "dlg/DialogManager.h"
#include "dlg/DialogResource.h"
#include "dlg/DialogUtils.h"
#include "language/LanguageDatabase.h"
#include "language/LanguageResource.h"
#include "meta/TypeRegistry.h"
#include "meta/props/PropertySet.h"
#include "playback/PlaybackController.h"
#include "resources/cache/ObjCacheMgr.h"
#include "scripting/ScriptManager.h"
#include "support/BenchCheckRun.h"

#include "lauxlib.h"
#include "lua.h"

#include <benchmark/benchmark.h>

#include <string>

namespace bench_dialog_functions {

constexpr int kOffered = 40;

// A dialog "Menu" whose start branch offers 40 items, their display texts lines of the game
// database with a director's comment; it runs on the engine's Lua state until the benchmark ends.
class Menu {
public:
    Menu()
    {
        if (!ObjCacheMgr::spGlobalObjCache) {
            Meta::Initialize();
            new ObjCacheMgr();  // kept to the end of the program
        }
        ObjCacheMgr* cache = ObjCacheMgr::spGlobalObjCache;
        Thread::InitMainThread();
        Thread::GetTempBuffer();
        ScriptManager::Initialize();
        if (!sbBuilt) {
            Build(*cache);
            DialogResource::Initialize();
            sbBuilt = true;
        }
        LanguageDatabase::SetGameLangDB("bench_menu.langdb");
        DialogManager::Initialize();
        DialogManager& manager = *DialogManager::msDialogManager;
        mID = manager.RunDialog(Handle<DialogResource>("bench_menu.dlg"), "Menu", "");
        // The dialog starts at the first step and its branch offers its items at the next.
        for (int step = 0; step < 4 && !Offers(); ++step) {
            manager.PeriodicCall();
            mpConversation = manager.GetDialogInstance(mID);
        }
    }
    ~Menu()
    {
        DialogManager::msDialogManager->DeleteAll();
        DialogManager::ClearAllDlgState();
        PlaybackController::TerminateAll();
        PlaybackController::GarbageCollect();
        LanguageDatabase::Shutdown();
        ScriptManager::Shutdown();
        PropertySet::UpdatePropertyChanges();
    }
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    bool Offers() const { return mpConversation && mpConversation->GetNumItemChoices() == kOffered; }

    int mID = -1;
    DialogInstance* mpConversation = nullptr;
    static bool sbBuilt;

private:
    static void Build(ObjCacheMgr& cache)
    {
        auto* lines = static_cast<LanguageDatabase*>(
            MetaClassDescription_Typed<LanguageDatabase>::GetMetaClassDescription()->New());
        for (int i = 1; i <= kOffered; ++i)
            lines->mLanguageResources[i].SetText(String("[thoughtful] Ask about thing number ") + String(i));
        cache.AddCachedObject<LanguageDatabase>("bench_menu.langdb", lines);
        auto* chore = static_cast<Chore*>(MetaClassDescription_Typed<Chore>::GetMetaClassDescription()->New());
        chore->SetLength(1000.0f);
        chore->SetHandle(Handle<Chore>(cache.AddCachedObject<Chore>("bench_menu.chore", chore)));

        auto* res =
            static_cast<DialogResource*>(MetaClassDescription_Typed<DialogResource>::GetMetaClassDescription()->New());
        res->mName = "bench_menu.dlg";
        cache.AddCachedObject<DialogResource>("bench_menu.dlg", res);
        int uid = 0;
        auto* dialog = new DialogDialog();
        dialog->mpResource = res;
        dialog->mUID = ZqULong(++uid);
        dialog->mName = "Menu";
        res->mResDialogs.insert(1, Ptr<DialogDialog>(dialog));
        res->mDialogs.Push_Back(1);
        auto* branch = new DialogBranch();
        branch->mpResource = res;
        branch->mUID = ZqULong(++uid);
        branch->mParentUID = dialog->mUID;
        branch->mName = "start";
        res->mResBranches.insert(1, Ptr<DialogBranch>(branch));
        dialog->mBranches.Push_Back(1);
        for (int i = 1; i <= kOffered; ++i) {
            auto* item = new DialogItem();
            item->mpResource = res;
            item->mUID = ZqULong(++uid);
            item->mParentUID = branch->mUID;
            item->mName = String("Item ") + String(i);
            item->mDispTextProxy.SetID(i);
            auto* exchange = new DialogExchange();
            exchange->mpResource = res;
            exchange->mUID = ZqULong(++uid);
            exchange->mParentUID = item->mUID;
            exchange->mhChore = Handle<Chore>("bench_menu.chore");
            res->mResExchanges.insert(i, Ptr<DialogExchange>(exchange));
            item->mExchanges.Push_Back(i);
            res->mResItems.insert(i, Ptr<DialogItem>(item));
            branch->mItems.Push_Back(i);
        }
    }
};

bool Menu::sbBuilt = false;

// At the program's end the cache lets go of what the menu put in it (the resource, its lines, the
// chore, the element classes' default sets).
struct MenuCleanup {
    ~MenuCleanup()
    {
        if (Menu::sbBuilt)
            delete ObjCacheMgr::spGlobalObjCache;
    }
} sMenuCleanup;

// The C++ call, with the comments removed as the script function does.
String CppText(DialogInstance& conversation, int index)
{
    String text = conversation.ItemDisplayTextAtIndex(index);
    DialogUtils::RemoveAllComments(text);
    return text;
}

void BM_MenuFromLua(benchmark::State& state)
{
    Menu menu;
    if (!menu.Offers()) {
        state.SkipWithError("the branch does not offer its items");
        return;
    }
    lua_State* L = ScriptManager::GetState();
    const std::string chunk = "return function() local t for i = 1, " + std::to_string(kOffered) +
                              " do t = DialogGetChoiceDispText(" + std::to_string(menu.mID) + ", i) end return t end";
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0 || !lua_isfunction(L, -1)) {
        state.SkipWithError("the loop does not compile");
        return;
    }
    if (kBenchCheckRun) {
        lua_pushvalue(L, -1);
        lua_pcall(L, 0, 1, 0);
        const char* last = lua_tostring(L, -1);
        if (!last || CppText(*menu.mpConversation, kOffered - 1) != last || String(last).empty())
            state.SkipWithError("the script's text differs from the runtime's");
        lua_pop(L, 1);
    }
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        lua_pcall(L, 0, 1, 0);
        lua_pop(L, 1);
        PropertySet::UpdatePropertyChanges();
    }
    lua_settop(L, 0);
    state.counters["items"] = double(kOffered);
}

void BM_MenuFromCpp(benchmark::State& state)
{
    Menu menu;
    if (!menu.Offers()) {
        state.SkipWithError("the branch does not offer its items");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kOffered; ++i) {
            String text = CppText(*menu.mpConversation, i);
            benchmark::DoNotOptimize(text);
        }
        PropertySet::UpdatePropertyChanges();
    }
    state.counters["items"] = double(kOffered);
}

BENCHMARK(BM_MenuFromLua)->Name("DialogChoices/40_texts/lua")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MenuFromCpp)->Name("DialogChoices/40_texts/cpp")->Unit(benchmark::kMicrosecond);

}  // namespace bench_dialog_functions
