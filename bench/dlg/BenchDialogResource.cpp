// Removing the unreferenced elements of a classic dialog resource (what every read and write of a
// "dlg" file does first) on a resource of 5,000 items: 50 branches of 90 items each and 500 items
// that nothing holds, each item with an exchange and a line, against the obvious way, which asks
// every parent of a kind whether it holds each child (a walk over the parents per child). Both make
// the same removals and write the same console lines, which the check run compares.

#include "core/debug/ConsoleBase.h"
#include "dlg/DialogResource.h"
#include "meta/TypeRegistry.h"
#include "meta/props/FunctionBase.h"
#include "resources/cache/ObjCacheMgr.h"
#include "support/BenchCheckRun.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// With the full sizes the resource holds 50 × 90 = 4,500 branch items plus 500 stray items, which
// makes the 5,000 that the items counter reports.
constexpr int kBranches = BenchSize(50, 5);
constexpr int kItemsPerBranch = BenchSize(90, 9);
constexpr int kStrayItems = BenchSize(500, 50);

// Every line the console is handed, kept for the check run's comparison.
class LineKeeper : public FunctionBase {
public:
    // The console passes each line as a TextBuffer::Line through pArg, and a line is copied only
    // while mbKeep is set.
    void Call(void* pArg, const MetaClassDescription*) const override
    {
        if (mbKeep)
            mLines.push_back(static_cast<const TextBuffer::Line*>(pArg)->Text());
    }
    bool mbKeep = false;
    // Call is const, so the lines it keeps live in a mutable field.
    mutable std::vector<std::string> mLines;
};

// Built once and kept to the end. Setting pgCon points ConsoleBase::Log at this console, so the
// callbacks added to it see every removal line.
ConsoleBase& Console()
{
    static ConsoleBase* spConsole = nullptr;
    if (!spConsole) {
        Meta::Initialize();
        new ObjCacheMgr();  // kept to the end of the program
        spConsole = new ConsoleBase();
        ConsoleBase::pgCon = spConsole;
    }
    return *spConsole;
}

// Referenced and stray items interleaved, as an editor that deleted choices leaves them.
std::unique_ptr<DialogResource> MakeResource()
{
    // Each item, its one exchange and its one line share a single id across the three maps. The
    // item lists the exchange under that id, and the exchange's element names the line under that
    // id.
    auto res = std::make_unique<DialogResource>();
    res->mName = "bench.dlg";
    auto dialog = new DialogDialog();
    dialog->mName = "Bench";
    res->mResDialogs.insert(1, Ptr<DialogDialog>(dialog));
    res->mDialogs.Push_Back(1);
    int itemID = 0;
    auto addItem = [&](const std::string& name) {
        auto item = new DialogItem();
        item->mName = name.c_str();
        ++itemID;
        auto exchange = new DialogExchange();
        auto line = new DialogLine();
        exchange->mElems.Push_Back(DialogExchange::ExchangeElem{itemID, DialogExchange::eExchangeElemLine});
        item->mExchanges.Push_Back(itemID);
        res->mResItems.insert(itemID, Ptr<DialogItem>(item));
        res->mResExchanges.insert(itemID, Ptr<DialogExchange>(exchange));
        res->mResLines.insert(itemID, Ptr<DialogLine>(line));
        for (DialogBase* e :
             {static_cast<DialogBase*>(item), static_cast<DialogBase*>(exchange), static_cast<DialogBase*>(line)})
            e->mpResource = res.get();
        return itemID;
    };
    // With the full sizes this is 4500 / 500 + 1 = 10, so a stray follows each choice whose id is
    // a multiple of 10: choices take ids 1–10, a stray takes 11, choices 12–20, a stray 21, and so
    // on. With the check-run sizes it is 45 / 50 + 1 = 1, so every choice gets a stray.
    const int strayEvery = kBranches * kItemsPerBranch / kStrayItems + 1;
    int strays = 0;
    for (int b = 1; b <= kBranches; ++b) {
        auto branch = new DialogBranch();
        branch->mName = ("branch " + std::to_string(b)).c_str();
        branch->mpResource = res.get();
        res->mResBranches.insert(b, Ptr<DialogBranch>(branch));
        dialog->mBranches.Push_Back(b);
        for (int i = 0; i < kItemsPerBranch; ++i) {
            branch->mItems.Push_Back(addItem("choice"));
            if (itemID % strayEvery == 0 && strays < kStrayItems) {
                addItem("stray " + std::to_string(++strays));
            }
        }
    }
    // This adds whatever strays the interleaving did not place. With the check-run sizes that is
    // the last 5 of 50, after 45 choice–stray pairs.
    while (strays < kStrayItems)
        addItem("stray " + std::to_string(++strays));
    dialog->mpResource = res.get();
    return res;
}

// The obvious way: every parent of the kind asked for each child.
template <class Child, class Parent>
std::vector<int> UnheldByScan(DialogResource& res, const DArray<int>* listed)
{
    std::vector<int> out;
    for (auto& child : res.GetResMap<Child>()) {
        bool held = false;
        for (int i = 0; listed && i < listed->mSize && !held; ++i)
            held = (*listed)[i] == child.first;
        for (auto& parent : res.GetResMap<Parent>())
            if (!held && parent.second->HasElemWithID(child.first))
                held = true;
        if (!held)
            out.push_back(child.first);
    }
    return out;
}

// Dialogs have no parent kind, so one is kept only if the resource's dialog list names its id.
std::vector<int> UnlistedByScan(const Map<int, Ptr<DialogDialog>>& table, const DArray<int>& listed)
{
    std::vector<int> out;
    for (auto& entry : table) {
        bool held = false;
        for (int i = 0; i < listed.mSize && !held; ++i)
            held = listed[i] == entry.first;
        if (!held)
            out.push_back(entry.first);
    }
    return out;
}

// Stages run from parents down to lines, so each stage sees the removals of the one before it. A
// passing check run needs exactly kStrayItems lines, one per stray item, so the exchange and line
// stages log nothing there.
void RemoveUnusedByScan(DialogResource& res)
{
    auto say = [&res](const char* kind, const String& what) {
        ConsoleBase::Log(0, DialogBase::kConsoleCategory)
            << "Removing unreferenced " << kind << what << " from resource " << res.mName << "\n";
    };
    for (int id : UnlistedByScan(res.mResDialogs, res.mDialogs))
        if (Ptr<DialogDialog> dialog = res.GetRes<DialogDialog>(id)) {
            say("dialog ", dialog->mName);
            res.RemoveResDialog(id);
        }
    for (int id : UnheldByScan<DialogBranch, DialogDialog>(res, nullptr))
        if (Ptr<DialogBranch> branch = res.GetRes<DialogBranch>(id)) {
            say("dialog branch ", branch->mName);
            res.RemoveResBranch(id);
        }
    for (int id : UnheldByScan<DialogItem, DialogBranch>(res, &res.mSoloItems))
        if (Ptr<DialogItem> item = res.GetRes<DialogItem>(id)) {
            say("dialog item ", item->mName);
            res.RemoveResItem(id);
        }
    for (int id : UnheldByScan<DialogExchange, DialogItem>(res, nullptr))
        if (res.GetRes<DialogExchange>(id)) {
            // An exchange has no name, so its kind carries no trailing space and the name part is
            // empty.
            say("dialog exchange", String());
            res.RemoveResExchange(id);
        }
    for (int id : UnheldByScan<DialogLine, DialogExchange>(res, nullptr))
        if (Ptr<DialogLine> line = res.GetRes<DialogLine>(id)) {
            say("dialog line ", line->mLangResProxy.GetText(true));
            res.RemoveResLine(id);
        }
}

template <bool kScan>
void Remove(DialogResource& res)
{
    if (kScan)
        RemoveUnusedByScan(res);
    else
        res.RemoveUnusedElems();
}

template <bool kScan>
void BM_RemoveUnusedElems(benchmark::State& state)
{
    ConsoleBase& console = Console();
    if (kBenchCheckRun) {
        // The same removals and lines both ways.
        LineKeeper keeper;
        // The keeper sees both runs in turn. Its lines from the scan are copied and then cleared
        // before the engine's run.
        console.AddCallback(&keeper);
        keeper.mbKeep = true;
        auto a = MakeResource();
        Remove<true>(*a);
        const std::vector<std::string> scanned = keeper.mLines;
        keeper.mLines.clear();
        auto b = MakeResource();
        Remove<false>(*b);
        // The callback is removed before the local keeper goes out of scope, so the console never
        // calls it afterwards.
        console.RemoveCallback(&keeper);
        // The item and line counts show that both ways leave the same amount behind. The line
        // count ties the scan to one logged removal per stray.
        if (scanned != keeper.mLines || a->mResItems.size() != b->mResItems.size() ||
            a->mResLines.size() != b->mResLines.size() || scanned.size() != size_t(kStrayItems))
            state.SkipWithError("the two ways remove differently");
    }
    for (auto _ : state) {
        // Building and freeing the resource fall outside the timing, so only the removal is
        // measured.
        state.PauseTiming();
        std::unique_ptr<DialogResource> res = MakeResource();
        state.ResumeTiming();
        Remove<kScan>(*res);
        state.PauseTiming();
        res.reset();
        state.ResumeTiming();
    }
    state.counters["items"] = double(kBranches * kItemsPerBranch + kStrayItems);
}

BENCHMARK_TEMPLATE(BM_RemoveUnusedElems, false)
    ->Name("RemoveUnusedElems/OneSetOfHeldIDs")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RemoveUnusedElems, true)
    ->Name("RemoveUnusedElems/ScanParentsPerChild")
    ->Unit(benchmark::kMillisecond);

}  // namespace
