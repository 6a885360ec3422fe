#pragma once
// WordList: the Dictionary collection's list of words, three to six characters in upper case,
// spread over 256 bins by the top byte of each word's CRC-32, so that a look-up hashes once and
// searches one small ordered set.
//
// The word file: 4 header bytes nobody reads, then records up to the end of the file, each a
// length byte N and N characters.  A record of 3 to 6 characters gives a word (its characters up to
// the first zero byte, upper-cased); other lengths are skipped; a last record cut short by the end
// of the file is dropped.
//
// Before the first load the list holds no bins and matches nothing; each load replaces it whole.
// Main thread only.

#include "core/containers/DCArray.h"
#include "core/containers/Set.h"
#include "core/text/String.h"

class WordList {
public:
    // Out of line: the bins' container operations are instantiated in WordList.cpp only.
    WordList();
    ~WordList();
    WordList(const WordList&) = delete;
    WordList& operator=(const WordList&) = delete;

    // The most characters a word has (its record's); a record cut at a zero byte gives fewer.
    static constexpr int kLongestWord = 6;

    // The bin of a word: the top byte of its CRC-32 (from 0, up to its first zero byte).
    static int GetBin(const String& word);

    // Empties the list into 256 empty bins, then reads the file at that native path; false, with the
    // list left empty, when it cannot be opened.
    bool Load(const String& path);
    // 256 empty bins.
    void Reset();
    void Clear() { mBins.Clear(); }
    int GetNumBins() const { return mBins.mSize; }
    int GetNumWords() const;

    // Whether the word, unchanged, is listed (no upper-casing: lower case never matches).
    bool Match(const String& word) const;
    // The longest listed word within the upper-cased text: the whole text first, then each shorter
    // length down to `minimum`, the leftmost of a length first, never a piece starting with a blank;
    // the empty text for none.
    String MatchSubString(const String& text, int minimum) const;

private:
    DCArray<Set<String>> mBins;
};
