#include "script_api/WordList.h"

#include "core/text/CRC32.h"
#include "meta/ops/ContainerMetaOps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

WordList::WordList() = default;

WordList::~WordList() = default;

int WordList::GetBin(const String& word)
{
    const uint32_t length = uint32_t(std::strlen(word.c_str()));
    return int(CRC32(0, word.c_str(), length) >> 24);
}

void WordList::Reset()
{
    mBins.Clear();
    mBins.Resize(256);
    for (int i = 0; i < 256; ++i)
        mBins.Push_Back();
}

bool WordList::Load(const String& path)
{
    Reset();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    unsigned char header[4];
    if (std::fread(header, 1, sizeof header, file) == sizeof header) {
        int length;
        while ((length = std::fgetc(file)) != EOF) {
            char record[256];
            if (std::fread(record, 1, size_t(length), file) != size_t(length))
                break;  // cut short by the end of the file: dropped
            if (length < 3 || length > kLongestWord)
                continue;
            record[length] = '\0';
            String word(record);  // up to the first zero byte
            word.ToUpper();
            mBins[GetBin(word)].insert(word);
        }
    }
    std::fclose(file);
    return true;
}

int WordList::GetNumWords() const
{
    int words = 0;
    for (const Set<String>& bin : mBins)
        words += int(bin.size());
    return words;
}

bool WordList::Match(const String& word) const
{
    if (mBins.mSize == 0)
        return false;
    const Set<String>& bin = mBins[GetBin(word)];
    return bin.find(word) != bin.end();
}

String WordList::MatchSubString(const String& text, int minimum) const
{
    if (mBins.mSize == 0)
        return String();
    String upper = text;
    upper.ToUpper();
    const int size = int(upper.size());
    // The whole text first, whatever its length.
    if (size > 0 && upper[0] != ' ' && Match(upper))
        return upper;
    // Then the pieces a word can be: none is longer than a record's six characters, so a long text
    // costs six look-ups a character, not one per piece of every length.
    for (int length = std::min(size - 1, kLongestWord); length >= std::max(minimum, 0); --length) {
        for (int start = 0; start + length <= size; ++start) {
            if (upper[size_t(start)] == ' ')
                continue;
            String piece(upper.c_str() + start, size_t(length));
            if (Match(piece))
                return piece;
        }
    }
    return String();
}
