// DictionaryMatchSubString's search over a list of 50,000 words: the engine's word list (256 bins
// by CRC-32, one small ordered set searched per piece) against one std::set of every word, each
// asked for every piece of a 40-character text from its length down to 3.
#include <benchmark/benchmark.h>

#include "script_api/WordList.h"
#include "support/BenchCheckRun.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace bench_dictionary {

const int kWords = BenchSize(50000, 2000);
const char* const kText = "the quick brown fox jumps over a lazy dog";

// The words: 3 to 6 upper-case letters from a fixed seed.
std::vector<std::string> MakeWords()
{
    std::vector<std::string> words;
    uint32_t state = 12345;
    for (int i = 0; i < kWords; ++i) {
        state = state * 1103515245u + 12345u;
        const int length = 3 + int((state >> 16) % 4);
        std::string word;
        for (int k = 0; k < length; ++k) {
            state = state * 1103515245u + 12345u;
            word += char('A' + (state >> 16) % 26);
        }
        words.push_back(word);
    }
    return words;
}

void EngineList(benchmark::State& state)
{
    const std::vector<std::string> words = MakeWords();
    char path[] = "/tmp/zq_bench_words_XXXXXX";
    const int fd = mkstemp(path);
    FILE* file = fdopen(fd, "wb");
    std::fwrite("WORD", 1, 4, file);
    for (const std::string& word : words) {
        std::fputc(int(word.size()), file);
        std::fwrite(word.data(), 1, word.size(), file);
    }
    std::fclose(file);
    WordList list;
    list.Load(path);
    unlink(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(list.MatchSubString(kText, 3));
}

void OneSet(benchmark::State& state)
{
    const std::vector<std::string> words = MakeWords();
    const std::set<std::string> list(words.begin(), words.end());
    for (auto _ : state) {
        std::string text = kText;
        for (char& c : text)
            c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
        std::string found;
        const int size = int(text.size());
        for (int length = size; length >= 0 && found.empty(); --length) {
            for (int start = 0; start + length <= size; ++start) {
                if (text[size_t(start)] == ' ')
                    continue;
                std::string piece = text.substr(size_t(start), size_t(length));
                if (list.count(piece)) {
                    found = piece;
                    break;
                }
            }
            if (length - 1 < 3)
                break;
        }
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(EngineList)->Name("Dictionary/match_substring/engine_bins");
BENCHMARK(OneSet)->Name("Dictionary/match_substring/std_set");

}  // namespace bench_dictionary
