#pragma once
// Huffman-coded tables of names. A table is stored as its names and counts
// only; the code is rebuilt from the counts on every load, so the tie-breaks
// of Build are part of the file format:
//   - among nodes of equal count, the one inserted first is taken first;
//   - the first node taken becomes child 0, the second child 1;
//   - bit k of a code (least significant first) is the branch at depth k.

#include "core/containers/LinkedListBase.h"
#include "core/memory/Ptr.h"
#include "core/text/Symbol.h"

#include <cstdint>

class BitBuffer;
class FileInterface;

template <class T>
class HuffmanTable {
public:
    struct SymbolNode : ListNode<SymbolNode> {
        T mSymbol;        // leaves only
        uint32_t mCount;  // leaf: counts added; inner: sum of the children (mod 2^32)
        SymbolNode* mpChild[2];
        uint32_t mCodeLength;
        uint32_t mCode;  // bit k is the branch at depth k, k taken mod 32
    };

    // Orders nodes by count, unsigned, smallest first.
    struct SymbolCompare {
        bool operator()(const SymbolNode* a, const SymbolNode* b) const { return a->mCount < b->mCount; }
    };

    HuffmanTable();
    ~HuffmanTable();
    HuffmanTable(const HuffmanTable&) = delete;
    HuffmanTable& operator=(const HuffmanTable&) = delete;

    // Adds count to the name's leaf, or appends a new leaf. Leaves are found through a
    // hash index kept beside the list, so adding M names costs about M steps.
    void AddSymbol(T const& symbol, int count);
    // Builds the tree over the leaves and sets every leaf's code.
    void Build();
    // Deletes every node; no root afterwards.
    void Clear();

    SymbolNode* GetRoot() const { return mpRoot; }
    int GetNumSymbols() const { return mSymbols.size(); }
    // Leaves in order of first addition; follow mpNext.
    SymbolNode* GetFirstSymbol() const { return mSymbols.mpHead; }

protected:
    typedef LinkedListBase<SymbolNode> NodeList;
    static void DeleteNodes(NodeList& list);

    void _Traverse(SymbolNode* node, uint32_t code, uint32_t depth);

    // The index: open addressing over leaf pointers, at most half full.
    SymbolNode* FindLeaf(T const& symbol) const;
    void IndexLeaf(SymbolNode* leaf);
    bool GrowIndex();
    void FreeIndex();

    NodeList mSymbols;     // leaves
    NodeList mInnerNodes;  // made by Build
    SymbolNode* mpRoot;
    SymbolNode** mpIndex;  // null: no index (empty table, or no memory for one)
    uint32_t mIndexMask;   // slots - 1
    bool mbUnindexed;      // the index could not grow: leaves are searched in order until Clear
};

// Stream form (little-endian): int32 entry count, then per entry the name's
// 64-bit hash and its uint32 count.
class SymbolTable : public HuffmanTable<Symbol> {
public:
    static const unsigned int kEntrySize = 12;

    SymbolTable() {}

    // Replaces the table by the one in data and builds it; bytesRead (if given)
    // gets the bytes used. Data too short for its entry count gives a console
    // line, an empty table and false. A count of 0 or less is an empty table.
    bool Read(const void* data, unsigned int size, unsigned int* bytesRead = nullptr);
    // Bytes Write needs.
    unsigned int GetStreamSize() const;
    // Writes the stream form; returns the bytes written, or 0 (and a console
    // line) when capacity is too small.
    unsigned int Write(void* data, unsigned int capacity) const;

    // The same from the file's current position, which ends just past the table.
    // A file that ends inside the table gives a console line, an empty table and
    // false; entries are read in slices, so a count the file cannot back costs
    // no memory.
    bool Read(Ptr<FileInterface> file);
    // Writes the stream form at the file's current position; false (and a
    // console line) when the file takes fewer bytes.
    bool Write(Ptr<FileInterface> file) const;

    // Decodes one name from the bit buffer's read position, one bit per branch.
    // A one-name table reads no bit; an empty table reads none and answers the
    // empty symbol.
    Symbol ReadSymbol(BitBuffer& bits) const;
};
