#include "script_api/WordList.h"

#include "core/text/CRC32.h"
#include "meta/ops/ContainerMetaOps.h"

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
            if (length < 3 || length > 6)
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
    String upper = text;
    upper.ToUpper();
    const int size = int(upper.size());
    if (mBins.mSize == 0)
        return String();
    for (int length = size; length >= 0; --length) {
        for (int start = 0; start + length <= size; ++start) {
            if (upper[size_t(start)] == ' ')
                continue;
            String piece(upper.c_str() + start, size_t(length));
            if (Match(piece))
                return piece;
        }
        if (length - 1 < minimum)
            break;
    }
    return String();
}
