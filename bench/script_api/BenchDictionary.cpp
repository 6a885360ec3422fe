// DictionaryMatchSubString's search over a list of 50,000 words: the engine's word list (256 bins
// by CRC-32, one small ordered set searched per piece) against one std::set of every word, each
// asked for every piece of a 40-character text from its length down to 3.  Then texts of 200 and
// 20,000 characters that hold no word: the engine asks for the whole text and the pieces of 6
// characters and fewer (no word is longer), against one std::set asked for every piece of every
// length, which grows with the cube of the text's length.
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

// The list of the engine, loaded from a word file of the words.
void LoadList(WordList& list, const std::vector<std::string>& words)
{
    char path[] = "/tmp/zq_bench_words_XXXXXX";
    const int fd = mkstemp(path);
    FILE* file = fdopen(fd, "wb");
    std::fwrite("WORD", 1, 4, file);
    for (const std::string& word : words) {
        std::fputc(int(word.size()), file);
        std::fwrite(word.data(), 1, word.size(), file);
    }
    std::fclose(file);
    list.Load(path);
    unlink(path);
}

// A text of that many characters in which no word is found: digits.
std::string NoWordText(int64_t length)
{
    std::string text(size_t(length), ' ');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char('0' + i % 10);
    return text;
}

// Every piece of every length, from the text's length down to the minimum, in one std::set.
std::string EveryPiece(const std::set<std::string>& list, std::string text, int minimum)
{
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
        if (length - 1 < minimum)
            break;
    }
    return found;
}

void EngineList(benchmark::State& state)
{
    WordList list;
    LoadList(list, MakeWords());
    for (auto _ : state)
        benchmark::DoNotOptimize(list.MatchSubString(kText, 3));
}

void OneSet(benchmark::State& state)
{
    const std::vector<std::string> words = MakeWords();
    const std::set<std::string> list(words.begin(), words.end());
    for (auto _ : state)
        benchmark::DoNotOptimize(EveryPiece(list, kText, 3));
}

void EngineListLongText(benchmark::State& state)
{
    WordList list;
    LoadList(list, MakeWords());
    const String text = NoWordText(state.range(0)).c_str();
    for (auto _ : state)
        benchmark::DoNotOptimize(list.MatchSubString(text, 3));
}

void OneSetLongText(benchmark::State& state)
{
    const std::vector<std::string> words = MakeWords();
    const std::set<std::string> list(words.begin(), words.end());
    const std::string text = NoWordText(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(EveryPiece(list, text, 3));
}

BENCHMARK(EngineList)->Name("Dictionary/match_substring/engine_bins");
BENCHMARK(OneSet)->Name("Dictionary/match_substring/std_set");
BENCHMARK(EngineListLongText)->Name("Dictionary/match_substring_long/engine_bins")->Arg(200)->Arg(20000);
BENCHMARK(OneSetLongText)->Name("Dictionary/match_substring_long/std_set_every_piece")->Arg(200);

}  // namespace bench_dictionary
