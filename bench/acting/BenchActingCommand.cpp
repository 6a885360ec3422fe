// Acting commands: 10,000 command texts parsed for a speaker whose style guide holds 40 classes
// (each with an alternate name), through the one shared automaton as the engine does, against an
// automaton built for every command. The texts mix silent lengths, pauses, looks, classes by name
// and by alternate name with modifiers, and unknown words that go to the guide.

#include "acting/ActingCommand.h"
#include "acting/StyleGuide.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "resources/cache/ObjCacheMgr.h"
#include "support/BenchCheckRun.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct CommandBench {
    CommandBench()
    {
        mpCache = std::make_unique<ObjCacheMgr>();
        StyleGuide* guide =
            static_cast<StyleGuide*>(MetaClassDescription_Typed<StyleGuide>::GetMetaClassDescription()->New());
        for (int i = 0; i < 40; ++i) {
            ActingPaletteClass* paletteClass = guide->AddPaletteClass(true);
            paletteClass->mName = String(("Mood" + std::to_string(i)).c_str());
            paletteClass->mAlternateNames.Push_Back(String(("feeling" + std::to_string(i)).c_str()));
        }
        mpCache->AddCachedObject<StyleGuide>("HERO.style", guide);
        const char* shapes[] = {"s 2.5",
                                "pause 1",
                                "very Mood%d",
                                "slightly feeling%d",
                                "act Mood%d",
                                "look at cam",
                                "stop act feeling%d",
                                "immediately",
                                "please Mood%d now"};
        char text[64];
        for (int i = 0; i < BenchSize(10000, 500); ++i) {
            snprintf(text, sizeof(text), shapes[i % 9], (i * 7) % 40);
            mTexts.emplace_back(text);
        }
    }

    std::unique_ptr<ObjCacheMgr> mpCache;
    std::vector<String> mTexts;
};

// Kept to the end of the process: its cache must not be flushed by an exit handler, after main
// has taken the services down.
CommandBench& Bench()
{
    static CommandBench* const spBench = new CommandBench;
    return *spBench;
}

void BM_CommandsSharedAutomaton(benchmark::State& state)
{
    CommandBench& bench = Bench();
    int accepted = 0;
    for (auto _ : state) {
        for (const String& text : bench.mTexts)
            accepted += ActingCommand(text, "HERO").mbAccepted;
    }
    benchmark::DoNotOptimize(accepted);
    state.SetItemsProcessed(state.iterations() * int64_t(bench.mTexts.size()));
}
BENCHMARK(BM_CommandsSharedAutomaton)->Unit(benchmark::kMillisecond);

// What every command would pay with an automaton of its own: the grammar built, then the parse.
void BM_CommandsAutomatonPerCommand(benchmark::State& state)
{
    CommandBench& bench = Bench();
    int accepted = 0;
    for (auto _ : state) {
        for (const String& text : bench.mTexts) {
            DFA<String> own;
            ActingCommand::BuildCommandDFA(own);
            ActingCommand command{String(), String()};
            accepted += command.Interpret(text, "HERO", own);
        }
    }
    benchmark::DoNotOptimize(accepted);
    state.SetItemsProcessed(state.iterations() * int64_t(bench.mTexts.size()));
}
BENCHMARK(BM_CommandsAutomatonPerCommand)->Unit(benchmark::kMillisecond);

}  // namespace
