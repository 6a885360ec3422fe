// Taking the director's comments and acting commands out of 10,000 lines of dialog text: the
// engine's helper, which removes one piece at a time and searches again from the start of the text
// for each (String::RemoveDelimited), against one scan of the text per marker kind that builds the
// result as it goes (widening over the blanks already written when a piece goes). Both give the
// same texts, which the check run compares.

#include "dlg/DialogUtils.h"
#include "support/BenchCheckRun.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace bench_remove_all_comments {

constexpr int kLines = BenchSize(10000, 200);

std::vector<String> MakeLines()
{
    const char* words[] = {"Welcome",
                           "to",
                           "the",
                           "demo.",
                           "Halt!",
                           "Who",
                           "goes",
                           "there?",
                           "Look",
                           "over",
                           "[quietly]",
                           "[beat]",
                           "{wave}",
                           "{look at GUARD}",
                           "[aside, to the camera]",
                           "{s 1.5}"};
    std::mt19937 random(75);
    std::vector<String> lines;
    for (int i = 0; i < kLines; ++i) {
        std::string line;
        const int count = 4 + int(random() % 12);
        for (int w = 0; w < count; ++w) {
            line += words[random() % std::size(words)];
            line += random() % 5 ? " " : "  ";
        }
        lines.push_back(String(line.c_str()));
    }
    return lines;
}

const std::vector<String>& Lines()
{
    static const std::vector<String>* spLines = new std::vector<String>(MakeLines());
    return *spLines;
}

// One kind of marker in one scan: everything before the current piece is final but for blanks at
// its end, which a removal may take back.
void RemoveKind(const std::string& text, char open, char close, std::string& out)
{
    out.clear();
    size_t i = 0;
    for (;;) {
        const size_t p = text.find(open, i);
        const size_t q = text.find(close, i);
        if (p == std::string::npos || q == std::string::npos || q <= p) {
            out.append(text, i, std::string::npos);
            return;
        }
        out.append(text, i, p - i);
        size_t before = 0;
        while (before < out.size() && out[out.size() - 1 - before] == ' ')
            ++before;
        size_t after = 0;
        while (q + 1 + after < text.size() && text[q + 1 + after] == ' ')
            ++after;
        const bool fullStop = before < out.size() && out[out.size() - 1 - before] == '.';
        const long extra = long(before + after) - (fullStop ? 2 : 1);
        size_t left = 0, right = 0;
        if (extra > 0) {
            left = std::min(before, size_t(extra));
            right = std::min(after, size_t(extra) - left);
        }
        out.erase(out.size() - left);
        i = q + 1 + right;
    }
}

String OneScanPerKind(const String& text)
{
    std::string directed, both;
    RemoveKind(std::string(text.c_str(), text.size()), '[', ']', directed);
    RemoveKind(directed, '{', '}', both);
    const size_t first = both.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return String();
    return String(both.substr(first, both.find_last_not_of(" \t\r\n") - first + 1).c_str());
}

template <bool kOneScan>
void BM_RemoveAllComments(benchmark::State& state)
{
    const std::vector<String>& lines = Lines();
    if (kBenchCheckRun) {
        for (const String& line : lines) {
            String engine = line;
            DialogUtils::RemoveAllComments(engine);
            if (engine != OneScanPerKind(line))
                state.SkipWithError("the two ways give different texts");
        }
    }
    size_t bytes = 0;
    for (auto _ : state) {
        for (const String& line : lines) {
            String text;
            if (kOneScan) {
                text = OneScanPerKind(line);
            } else {
                text = line;
                DialogUtils::RemoveAllComments(text);
            }
            bytes += text.size();
            benchmark::DoNotOptimize(text);
        }
    }
    state.counters["lines"] = double(kLines);
    benchmark::DoNotOptimize(bytes);
}

BENCHMARK_TEMPLATE(BM_RemoveAllComments, false)->Name("RemoveAllComments/Engine")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_RemoveAllComments, true)->Name("RemoveAllComments/OneScanPerKind")->Unit(benchmark::kMicrosecond);

}  // namespace bench_remove_all_comments
