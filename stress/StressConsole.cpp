// The console written from two threads and its own at once: every line arrives whole, with its
// stamp, and each writer's lines in the order written.

#include <cstdio>
#include <cstring>
#include <thread>

#include "StressSupport.h"
#include "core/debug/ConsoleBase.h"

namespace stress {

namespace {

// A line's text: its writer, its number and a tail whose length and letters follow from both.
std::string LineText(int writer, int64_t number)
{
    const int tail = int((number * 7 + writer * 13) % 300);
    return "writer " + std::to_string(writer) + " line " + std::to_string(number) + " " +
           std::string(size_t(tail), char('a' + (number + writer) % 26));
}

// Receives each delivered line and counts the lines that break the rules, keeping the next number
// due from each writer.
class Checker : public FunctionBase {
public:
    void Call(void* arg, const MetaClassDescription*) const override
    {
        const TextBuffer::Line* line = static_cast<const TextBuffer::Line*>(arg);
        int writer = -1;
        long long number = -1;
        // A line that doesn't parse, or names a writer outside 0 to 2, is bad and moves no
        // counter.
        if (sscanf(line->Text(), "writer %d line %lld", &writer, &number) != 2 || writer < 0 || writer > 2) {
            ++mBad;
            return;
        }
        // The number must be the next one due, the text must be whole, the level must be 1 plus
        // the writer, and the category must be "Cache" for writer 1 only.
        if (number != mNext[writer] || LineText(writer, number) != line->Text() || line->mLevel != 1 + writer ||
            (writer == 1) != (line->mpCategory && !strcmp(line->mpCategory, "Cache")))
            ++mBad;
        // The counter follows the line received even after a mismatch, so one gap counts once
        // rather than on every later line.
        mNext[writer] = number + 1;
    }
    using FunctionBase::Call;
    // The counters are mutable because Call is const.
    mutable int64_t mNext[3] = {0, 0, 0};
    mutable int64_t mBad = 0;
};

}  // namespace

bool RunConsoleWriters(const Options& options)
{
    World world({});
    Checker checker;
    world.mpConsole->AddCallback(&checker);
    Deadline deadline(options.mSeconds);
    int64_t written[3] = {0, 0, 0};
    auto write = [&](int writer) {
        const char* category = writer == 1 ? "Cache" : nullptr;
        for (int64_t n = 0; !deadline.Passed(); ++n) {
            ConsoleBase::Log(1 + writer, category) << LineText(writer, n) << "\n";
            written[writer] = n + 1;
            // Writer 0 runs on the calling thread and delivers every 64 lines, so delivery
            // overlaps the other two writers.
            if (writer == 0 && n % 64 == 0)
                world.mpConsole->DeliverPendingLines();
        }
    };
    std::thread first(write, 1), second(write, 2);
    write(0);
    first.join();
    second.join();
    world.mpConsole->DeliverPendingLines();
    world.mpConsole->RemoveCallback(&checker);

    bool held = checker.mBad == 0;
    // Every line written must have been delivered: each writer's next-due number equals its
    // written count.
    for (int w = 0; w < 3; ++w)
        held = held && checker.mNext[w] == written[w];
    printf("%lld, %lld and %lld lines written, %lld, %lld and %lld delivered, %lld bad\n", (long long)written[0],
           (long long)written[1], (long long)written[2], (long long)checker.mNext[0], (long long)checker.mNext[1],
           (long long)checker.mNext[2], (long long)checker.mBad);
    // Both threads must have written at least one line.
    return held && written[1] > 0 && written[2] > 0;
}

}  // namespace stress
