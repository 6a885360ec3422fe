// Writing an unprinted console line (level 1, one listener) against building
// the same text in a string stream, and weak pointers against std::weak_ptr.
#include "core/debug/ConsoleBase.h"
#include "core/memory/WeakPtr.h"
#include "meta/props/FunctionBase.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>

namespace {

// Counts each call; Call is const, so the counter is mutable.
class CountingListener : public FunctionBase {
public:
    void Call(void*, const MetaClassDescription*) const override { ++mLines; }
    mutable long mLines = 0;
};

}  // namespace

static void BM_ConsoleLine(benchmark::State& state)
{
    ConsoleBase con;
    // Set to this stack console for the run and cleared before returning, so the global never
    // outlives it.
    ConsoleBase::pgCon = &con;
    CountingListener listener;
    con.AddCallback(&listener);
    int i = 0;
    for (auto _ : state)
        ConsoleBase::Log(1, "Cache") << "Loaded resource " << i++ << " of " << 4096 << "\n";
    benchmark::DoNotOptimize(listener.mLines);
    con.RemoveCallback(&listener);
    ConsoleBase::pgCon = nullptr;
}
BENCHMARK(BM_ConsoleLine);

static void BM_StringStreamLine(benchmark::State& state)
{
    std::ostringstream out;
    int i = 0;
    for (auto _ : state) {
        out << "Loaded resource " << i++ << " of " << 4096 << "\n";
        // Emptied once past 2048 bytes, so the stream's memory stays bounded however many
        // iterations run.
        if (out.tellp() > 2048)
            out.str(std::string());
    }
    benchmark::DoNotOptimize(out);
}
BENCHMARK(BM_StringStreamLine);

namespace {
class Target : public WeakPointerID {
public:
    int mValue = 1;
};
}  // namespace

static void BM_WeakPtrAssignRead(benchmark::State& state)
{
    Target t;
    WeakPtr<Target> keep(&t);  // slot exists, as for a long-lived object
    for (auto _ : state) {
        // Each iteration constructs, reads through and destroys one weak pointer to the same
        // target.
        WeakPtr<Target> w(&t);
        benchmark::DoNotOptimize(w.Get()->mValue);
    }
}
BENCHMARK(BM_WeakPtrAssignRead);

static void BM_StdWeakPtrLockRead(benchmark::State& state)
{
    auto t = std::make_shared<Target>();
    for (auto _ : state) {
        // The standard counterpart: construct a weak_ptr, lock it into a shared_ptr, read through
        // it.
        std::weak_ptr<Target> w(t);
        benchmark::DoNotOptimize(w.lock()->mValue);
    }
}
BENCHMARK(BM_StdWeakPtrLockRead);
