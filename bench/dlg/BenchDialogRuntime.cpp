// The classic dialog runtime's per-frame work. Offered choices: the display texts of 40 offered
// items read each frame through temporary item instances (as the interface asks a branch for
// them: each instance made, asked and deleted, its state set cleaned), against reading each
// item's state set and its current exchange directly. Solo conversations: the manager's frame step
// over 200 running solo items, against calling each conversation's own update in a plain loop.
// The check run compares the texts and that every conversation still runs.

#include "animation/Chore.h"
#include "dlg/DialogInstance.h"
#include "dlg/DialogItemInstance.h"
#include "dlg/DialogManager.h"
#include "language/LanguageDatabase.h"
#include "meta/TypeRegistry.h"
#include "meta/props/PropertySet.h"
#include "playback/PlaybackController.h"
#include "resources/cache/ObjCacheMgr.h"
#include "support/BenchCheckRun.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace bench_dialog_runtime {

constexpr int kOffered = 40;
constexpr int kSolos = BenchSize(200, 10);

// One resource for the program: 40 items of two exchanges each (their display texts name no line)
// and a solo item whose chore plays for 1000 s.
struct World {
    World()
    {
        Meta::Initialize();
        if (!ObjCacheMgr::spGlobalObjCache)
            new ObjCacheMgr();  // kept to the end of the program
        ObjCacheMgr* cache = ObjCacheMgr::spGlobalObjCache;
        auto* lines = static_cast<LanguageDatabase*>(
            MetaClassDescription_Typed<LanguageDatabase>::GetMetaClassDescription()->New());
        cache->AddCachedObject<LanguageDatabase>("bench.langdb", lines);
        LanguageDatabase::SetGameLangDB("bench.langdb");
        DialogResource::Initialize();
        auto* chore = static_cast<Chore*>(MetaClassDescription_Typed<Chore>::GetMetaClassDescription()->New());
        chore->SetLength(1000.0f);
        chore->SetHandle(Handle<Chore>(cache->AddCachedObject<Chore>("bench.chore", chore)));

        mpRes =
            static_cast<DialogResource*>(MetaClassDescription_Typed<DialogResource>::GetMetaClassDescription()->New());
        mpRes->mName = "bench_runtime.dlg";
        cache->AddCachedObject<DialogResource>("bench_runtime.dlg", mpRes);
        int uid = 0;
        for (int i = 0; i <= kOffered; ++i) {
            auto* item = new DialogItem();
            item->mpResource = mpRes;
            item->mUID = ZqULong(++uid);
            item->mName = i == kOffered ? "Solo" : "Item";
            for (int e = 0; e < 2; ++e) {
                auto* exchange = new DialogExchange();
                exchange->mpResource = mpRes;
                exchange->mUID = ZqULong(++uid);
                exchange->mhChore = Handle<Chore>("bench.chore");
                const int id = int(mpRes->mResExchanges.size()) + 1;
                mpRes->mResExchanges.insert(id, Ptr<DialogExchange>(exchange));
                item->mExchanges.Push_Back(id);
            }
            mpRes->mResItems.insert(i + 1, Ptr<DialogItem>(item));
            if (i == kOffered)
                mpRes->mSoloItems.Push_Back(i + 1);
            else
                mItems.push_back(item);
        }
    }
    DialogResource* mpRes = nullptr;
    std::vector<DialogItem*> mItems;
};

World* spWorld = nullptr;

// At the program's end the world's cache lets go of what it holds (the resources, the chore, the
// runtime state set).
struct WorldCleanup {
    ~WorldCleanup()
    {
        if (!spWorld)
            return;
        delete ObjCacheMgr::spGlobalObjCache;
        delete spWorld;
        spWorld = nullptr;
    }
} sWorldCleanup;

World& TheWorld()
{
    if (!spWorld)
        spWorld = new World();
    return *spWorld;
}

// The alternative: the current exchange read from the item's state set (or its default) and its
// display text taken, without an item instance.
String DirectText(DialogItem& item)
{
    PropertySet* all = DialogManager::GetAllDlgState().ObjectPointer();
    PropertySet* own = all ? all->GetKeyValue<PropertySet>(Symbol(String(uint32_t(item.mUID))), false) : nullptr;
    const int* stored = own ? own->GetKeyValue<int>(Symbol(DialogItem::CurrentExchangeKey), true) : nullptr;
    Ptr<DialogExchange> exchange = item.GetExchangeAt(stored ? *stored : 0);
    String text = exchange ? exchange->mDispTextProxy.GetText(true) : String();
    return text.empty() ? item.mDispTextProxy.GetText(true) : text;
}

template <bool kDirect>
void BM_OfferedTexts(benchmark::State& state)
{
    World& world = TheWorld();
    if (kBenchCheckRun) {
        for (DialogItem* item : world.mItems) {
            DialogItemInstance temporary(Ptr<DialogItem>(item), String(), -1, 0);
            if (temporary.GetItemInGameDisplayText() != DirectText(*item))
                state.SkipWithError("the two readings differ");
        }
    }
    for (auto _ : state) {
        for (DialogItem* item : world.mItems) {
            String text;
            if (kDirect) {
                text = DirectText(*item);
            } else {
                DialogItemInstance temporary(Ptr<DialogItem>(item), String(), -1, 0);
                text = temporary.GetItemInGameDisplayText();
            }
            benchmark::DoNotOptimize(text);
        }
        PropertySet::UpdatePropertyChanges();
    }
    state.counters["items"] = double(kOffered);
}

BENCHMARK_TEMPLATE(BM_OfferedTexts, false)->Name("OfferedTexts/TemporaryInstances")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_OfferedTexts, true)->Name("OfferedTexts/StateSets")->Unit(benchmark::kMicrosecond);

template <bool kPlainLoop>
void BM_SoloConversations(benchmark::State& state)
{
    World& world = TheWorld();
    DialogManager& manager = *DialogManager::msDialogManager;
    std::vector<int> ids;
    for (int i = 0; i < kSolos; ++i)
        ids.push_back(manager.RunDialog(Handle<DialogResource>("bench_runtime.dlg"), "Solo", ""));
    manager.PeriodicCall();
    if (kBenchCheckRun && manager.GetNumSoloInstanceIDs() != kSolos)
        state.SkipWithError("the solo items do not all play");
    for (auto _ : state) {
        if (kPlainLoop) {
            for (int id : ids)
                if (DialogInstance* conversation = manager.GetDialogInstance(id))
                    conversation->PeriodicUpdate();
        } else {
            manager.PeriodicCall();
        }
    }
    if (kBenchCheckRun && manager.GetNumSoloInstanceIDs() != kSolos)
        state.SkipWithError("a solo item ended");
    manager.DeleteAll();
    PlaybackController::TerminateAll();
    PlaybackController::GarbageCollect();
    (void)world;
    state.counters["conversations"] = double(kSolos);
}

BENCHMARK_TEMPLATE(BM_SoloConversations, false)->Name("SoloConversations/ManagerStep")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_SoloConversations, true)->Name("SoloConversations/PlainLoop")->Unit(benchmark::kMicrosecond);

}  // namespace bench_dialog_runtime
