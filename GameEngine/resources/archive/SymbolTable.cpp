/*
 * Keeps a Huffman code over names with counts. AddSymbol gathers leaves in a list in order of
 * first addition and finds repeats through an open-addressed hash index kept beside that list.
 * Build pairs nodes by count through a heap, then walks the tree to give every leaf its code and
 * length. SymbolTable moves names and counts to and from memory or a file in its little-endian
 * stream form and rebuilds the code after every read; ReadSymbol decodes by walking from the root
 * one bit per branch. Nodes and the index live in engine-heap blocks, which Clear frees all at
 * once.
 */
#include "resources/archive/SymbolTable.h"

#include "core/debug/ConsoleBase.h"
#include "core/io/BitBuffer.h"
#include "core/memory/MacHeap.h"
#include "resources/files/FileInterface.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <new>

// Nodes live in engine-heap blocks of their own.
template <class T>
void HuffmanTable<T>::DeleteNodes(NodeList& list)
{
    // Each node is unlinked, then destroyed and its block freed by hand, because NewNode builds
    // nodes in place in heap blocks rather than with new.
    while (SymbolNode* n = list.mpHead) {
        list.remove(n);
        n->~SymbolNode();
        MacHeap::Free(n);
    }
}

template <class T>
HuffmanTable<T>::HuffmanTable() : mpRoot(nullptr), mpIndex(nullptr), mIndexMask(0), mbUnindexed(false)
{
}

template <class T>
HuffmanTable<T>::~HuffmanTable()
{
    Clear();
}

template <class T>
void HuffmanTable<T>::Clear()
{
    DeleteNodes(mSymbols);
    DeleteNodes(mInnerNodes);
    mpRoot = nullptr;
    FreeIndex();
    // Resetting the flag lets the next AddSymbol try to build an index again after a table that
    // once ran out of memory for one.
    mbUnindexed = false;
}

// --- the leaf index -----------------------------------------------------------------------

namespace {

// Names come from files, so their values are whoever wrote the file's choice: the slot is taken
// from a mix of the value with a seed drawn once per process, so no file can line its names up
// in one run of slots.
uint64_t IndexSeed()
{
    // Made once, on the first call: a clock reading is mixed with the address of a local static,
    // and the low bit is forced to 1 so the seed is never zero.
    static const uint64_t seed = [] {
        static int anchor;
        uint64_t s = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        s ^= static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&anchor)) * 0x9E3779B97F4A7C15ull;
        return s | 1;
    }();
    return seed;
}

uint32_t IndexHash(const Symbol& symbol)
{
    // The name's 64-bit value is combined with the seed and mixed with xor-shifts and multiplies;
    // the low 32 bits are kept, and callers mask them down to a slot.
    uint64_t x = symbol.GetCRC() ^ IndexSeed();
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    x ^= x >> 33;
    return static_cast<uint32_t>(x);
}

}  // namespace

template <class T>
void HuffmanTable<T>::FreeIndex()
{
    MacHeap::Free(mpIndex);
    mpIndex = nullptr;
    mIndexMask = 0;
}

template <class T>
typename HuffmanTable<T>::SymbolNode* HuffmanTable<T>::FindLeaf(T const& symbol) const
{
    // With no index, every leaf is compared in list order; this is the path for an empty table and
    // for one whose index could not grow.
    if (!mpIndex) {
        for (SymbolNode* n = mSymbols.mpHead; n; n = n->mpNext)
            if (n->mSymbol == symbol)
                return n;
        return nullptr;
    }
    // Linear probing from the hashed slot. The loop ends because AddSymbol keeps the index at most
    // half full, so an absent name always meets an empty slot.
    for (uint32_t i = IndexHash(symbol) & mIndexMask;; i = (i + 1) & mIndexMask) {
        SymbolNode* n = mpIndex[i];
        if (!n || n->mSymbol == symbol)
            return n;
    }
}

template <class T>
void HuffmanTable<T>::IndexLeaf(SymbolNode* leaf)
{
    // Relies on a free slot existing. Leaves are never removed one at a time, so no slot is ever
    // emptied and probe runs stay unbroken.
    uint32_t i = IndexHash(leaf->mSymbol) & mIndexMask;
    while (mpIndex[i])
        i = (i + 1) & mIndexMask;
    mpIndex[i] = leaf;
}

// Twice the slots (at least 16), every leaf placed anew. False when there is no memory: the
// table then does without an index.
template <class T>
bool HuffmanTable<T>::GrowIndex()
{
    // The first index has 16 slots and each growth doubles it; the byte size is checked against
    // INT_MAX because MacHeap::Alloc takes an int.
    const uint64_t slots = mpIndex ? (static_cast<uint64_t>(mIndexMask) + 1) * 2 : 16;
    SymbolNode** index = slots * sizeof(SymbolNode*) <= INT_MAX
                             ? static_cast<SymbolNode**>(MacHeap::Alloc(static_cast<int>(slots * sizeof(SymbolNode*))))
                             : nullptr;
    // The old index is freed whether or not the new one was made, so on failure mpIndex is null
    // and FindLeaf falls back to the list scan.
    FreeIndex();
    if (!index)
        return false;
    // All slots start null, which both probes read as empty. Every leaf, including one just
    // appended by AddSymbol, is then placed again under the new mask.
    memset(index, 0, slots * sizeof(SymbolNode*));
    mpIndex = index;
    mIndexMask = static_cast<uint32_t>(slots - 1);
    for (SymbolNode* n = mSymbols.mpHead; n; n = n->mpNext)
        IndexLeaf(n);
    return true;
}

template <class T>
static typename HuffmanTable<T>::SymbolNode* NewNode(uint32_t count)
{
    // The value-initialised node has both children null, which _Traverse and ReadSymbol take as a
    // leaf; null comes back when the heap is out.
    void* p = MacHeap::Alloc(static_cast<int>(sizeof(typename HuffmanTable<T>::SymbolNode)));
    if (!p)
        return nullptr;
    auto* node = new (p) typename HuffmanTable<T>::SymbolNode();
    node->mCount = count;
    return node;
}

template <class T>
void HuffmanTable<T>::AddSymbol(T const& symbol, int count)
{
    // A repeat only adds to the count, which wraps modulo 2^32; a negative count converts to
    // unsigned and so subtracts.
    if (SymbolNode* n = FindLeaf(symbol)) {
        n->mCount += static_cast<uint32_t>(count);
        return;
    }
    SymbolNode* node = NewNode<T>(static_cast<uint32_t>(count));
    if (!node) {
        // On allocation failure the name is dropped with a console line, and the table stays as it
        // was.
        ConsoleBase::Log(0) << "SymbolTable: out of memory adding a name\n";
        return;
    }
    node->mSymbol = symbol;
    mSymbols.push_back(node);
    if (mbUnindexed)
        return;
    // The index stays at most half full. With 16 slots, the 8th leaf is placed directly (8 x 2 <=
    // 16); the 9th grows the index to 32 slots, which places all nine. The first leaf finds no
    // index yet and so makes the 16-slot one.
    if (mpIndex && static_cast<uint64_t>(mSymbols.size()) * 2 <= static_cast<uint64_t>(mIndexMask) + 1)
        IndexLeaf(node);
    else if (!GrowIndex())
        mbUnindexed = true;
}

// A node waiting in the build set. Ordering by (count, insertion number) is the
// ordered multiset's rule: equal counts keep their order of insertion.
template <class T>
struct HuffmanPending {
    uint32_t mCount;
    uint32_t mOrder;
    typename HuffmanTable<T>::SymbolNode* mpNode;
    // "Later" than o; a max-heap under this keeps the first node to take on top.
    bool operator<(const HuffmanPending& o) const { return mCount != o.mCount ? mCount > o.mCount : mOrder > o.mOrder; }
};

template <class T>
void HuffmanTable<T>::Build()
{
    // An empty table builds nothing and sets no root.
    const int leaves = mSymbols.size();
    if (leaves == 0)
        return;
    // Each round takes two entries out and puts one back, so the heap never holds more than one
    // entry per leaf; the guard keeps the int byte size from overflowing.
    if (static_cast<size_t>(leaves) > INT_MAX / sizeof(HuffmanPending<T>)) {
        ConsoleBase::Log(0) << "SymbolTable: too many names to build a code\n";
        return;
    }
    auto* set = static_cast<HuffmanPending<T>*>(MacHeap::Alloc(static_cast<int>(leaves * sizeof(HuffmanPending<T>))));
    if (!set) {
        ConsoleBase::Log(0) << "SymbolTable: out of memory building the code\n";
        return;
    }
    int size = 0;
    uint32_t order = 0;
    // Leaves enter in list order with order numbers 0, 1, 2 and so on, which is how equal counts
    // are broken by first addition.
    for (SymbolNode* n = mSymbols.mpHead; n; n = n->mpNext) {
        set[size++] = HuffmanPending<T>{n->mCount, order++, n};
        std::push_heap(set, set + size);
    }
    // Example: counts A=1, B=1, C=2 get orders 0, 1, 2. A and B are taken first (A as child 0)
    // into an inner node of count 2 and order 3. C ties with that node but has the lower order, so
    // C becomes child 0 of the root and the inner node child 1.
    while (size > 1) {
        std::pop_heap(set, set + size--);
        SymbolNode* first = set[size].mpNode;
        std::pop_heap(set, set + size--);
        SymbolNode* second = set[size].mpNode;
        // The inner count is the children's sum, wrapping modulo 2^32. The next order number
        // places the inner node after every earlier node of equal count.
        SymbolNode* inner = NewNode<T>(first->mCount + second->mCount);
        // On failure the inner nodes made so far stay in mInnerNodes for Clear to free, and no
        // codes are assigned.
        if (!inner) {
            ConsoleBase::Log(0) << "SymbolTable: out of memory building the code\n";
            MacHeap::Free(set);
            return;
        }
        inner->mpChild[0] = first;
        inner->mpChild[1] = second;
        mInnerNodes.push_back(inner);
        set[size++] = HuffmanPending<T>{inner->mCount, order++, inner};
        std::push_heap(set, set + size);
    }
    // The one entry left is the root. With a single leaf the loop never runs, so the root is that
    // leaf, and it gets a code of length 0.
    mpRoot = set[0].mpNode;
    MacHeap::Free(set);
    _Traverse(mpRoot, 0, 0);
}

// Depth first with a stack of its own: a skewed tree is as deep as it has
// leaves, too deep for recursion with tables from files.
template <class T>
void HuffmanTable<T>::_Traverse(SymbolNode* node, uint32_t code, uint32_t depth)
{
    struct Step {
        SymbolNode* mpNode;
        uint32_t mCode;
        uint32_t mDepth;
    };
    // Each pass pops one step and pushes at most two, one level deeper, so the
    // stack never holds more than the tree's depth + 1 <= number of leaves + 1.
    const size_t capacity = static_cast<size_t>(mSymbols.size()) + 1;
    // A stack too large for an int byte count leaves the codes unassigned.
    if (capacity > INT_MAX / sizeof(Step))
        return;
    Step* stack = static_cast<Step*>(MacHeap::Alloc(static_cast<int>(capacity * sizeof(Step))));
    if (!stack) {
        ConsoleBase::Log(0) << "SymbolTable: out of memory assigning codes\n";
        return;
    }
    size_t top = 0;
    stack[top++] = Step{node, code, depth};
    while (top) {
        const Step s = stack[--top];
        SymbolNode* n = s.mpNode;
        // Build gives every inner node two children, so a node without children is a leaf.
        if (!n->mpChild[0] && !n->mpChild[1]) {
            n->mCode = s.mCode;
            n->mCodeLength = s.mDepth;
            continue;
        }
        // Child 1 sets the code bit for its depth and child 0 leaves it clear. In the example
        // above, C gets code 0 with length 1, A gets code 1 and B code 3, both with length 2.
        // Child 1 is pushed first so child 0 is handled first, though the codes do not depend on
        // that order.
        stack[top++] = Step{n->mpChild[1], s.mCode | (1u << (s.mDepth & 31)), s.mDepth + 1};
        stack[top++] = Step{n->mpChild[0], s.mCode, s.mDepth + 1};
    }
    MacHeap::Free(stack);
}

// Members are defined in this file rather than the header, so the one type in use is instantiated
// here explicitly.
template class HuffmanTable<Symbol>;

static uint32_t GetLE32(const unsigned char* b)
{
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

static void PutLE32(unsigned char* b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<unsigned char>(v >> (8 * i));
}

// count stored entries, each a 64-bit name and a 32-bit count.
static void AddEntries(SymbolTable& table, const unsigned char* e, int32_t count)
{
    // Each 12-byte entry holds the name's low 32 bits, its high 32 bits, then the count, all
    // little-endian.
    for (int32_t i = 0; i < count; ++i, e += SymbolTable::kEntrySize) {
        Symbol name;
        name.SetCRC(static_cast<uint64_t>(GetLE32(e)) | static_cast<uint64_t>(GetLE32(e + 4)) << 32);
        table.AddSymbol(name, static_cast<int>(GetLE32(e + 8)));
    }
}

static void PutEntry(unsigned char* b, const HuffmanTable<Symbol>::SymbolNode* n)
{
    const uint64_t crc = n->mSymbol.GetCRC();
    PutLE32(b, static_cast<uint32_t>(crc));
    PutLE32(b + 4, static_cast<uint32_t>(crc >> 32));
    PutLE32(b + 8, n->mCount);
}

// Entries moved per file call.
static const int kSliceEntries = 64;

bool SymbolTable::Read(const void* data, unsigned int size, unsigned int* bytesRead)
{
    const unsigned char* b = static_cast<const unsigned char*>(data);
    if (bytesRead)
        *bytesRead = 0;
    Clear();
    // Earlier contents are dropped first, so every failure leaves an empty table.
    if (size < 4 || !b) {
        ConsoleBase::Log(0) << "SymbolTable: stream ends before the entry count\n";
        return false;
    }
    const int32_t count = static_cast<int32_t>(GetLE32(b));
    // A count of zero or less means an empty table that takes only the 4-byte count.
    if (count <= 0) {
        if (bytesRead)
            *bytesRead = 4;
        return true;
    }
    // The need is computed in 64 bits and compared with the bytes after the count, which exist
    // because size >= 4 here. For example, 3 entries need 36 bytes, so a 39-byte stream fails and
    // a 40-byte one passes.
    if (static_cast<uint64_t>(count) * kEntrySize > size - 4) {
        ConsoleBase::Log(0) << "SymbolTable: " << count << " entries need " << static_cast<uint64_t>(count) * kEntrySize
                            << " bytes, the stream has " << size - 4 << "\n";
        return false;
    }
    AddEntries(*this, b + 4, count);
    Build();
    if (bytesRead)
        *bytesRead = 4 + static_cast<unsigned>(count) * kEntrySize;
    return true;
}

bool SymbolTable::Read(Ptr<FileInterface> file)
{
    Clear();
    // The slice holds 64 entries (768 bytes) on the stack, so memory grows only with entries the
    // file actually delivers.
    unsigned char slice[kSliceEntries * kEntrySize];
    if (!file || file->Read(reinterpret_cast<char*>(slice), 4) != 4) {
        ConsoleBase::Log(0) << "SymbolTable: file ends before the entry count\n";
        return false;
    }
    const int32_t count = static_cast<int32_t>(GetLE32(slice));
    // A count of zero or less skips the loop and builds an empty table.
    for (int32_t done = 0; done < count;) {
        const int32_t n = std::min<int32_t>(count - done, kSliceEntries);
        const int want = static_cast<int>(n * kEntrySize);
        const int got = file->Read(reinterpret_cast<char*>(slice), want);
        if (got != want) {
            // The entry named is the first incomplete one, because whole entries received in the
            // short slice are counted in.
            ConsoleBase::Log(0) << "SymbolTable: file \"" << file->GetFilename() << "\" ends in entry "
                                << done + (got > 0 ? got / static_cast<int>(kEntrySize) : 0) << " of " << count << "\n";
            Clear();
            return false;
        }
        AddEntries(*this, slice, n);
        done += n;
    }
    Build();
    return true;
}

unsigned int SymbolTable::GetStreamSize() const
{
    // The result is clamped to UINT_MAX to fit the return type; a table that large is then refused
    // by Write, which compares the true 64-bit need.
    const uint64_t need = 4 + static_cast<uint64_t>(mSymbols.size()) * kEntrySize;
    return need > UINT_MAX ? UINT_MAX : static_cast<unsigned>(need);
}

unsigned int SymbolTable::Write(void* data, unsigned int capacity) const
{
    const uint64_t need = 4 + static_cast<uint64_t>(mSymbols.size()) * kEntrySize;
    if (!data || need > capacity) {
        ConsoleBase::Log(0) << "SymbolTable: no room to write the table\n";
        return 0;
    }
    unsigned char* b = static_cast<unsigned char*>(data);
    PutLE32(b, static_cast<uint32_t>(mSymbols.size()));
    b += 4;
    for (const SymbolNode* n = mSymbols.mpHead; n; n = n->mpNext, b += kEntrySize)
        PutEntry(b, n);
    return static_cast<unsigned>(need);
}

bool SymbolTable::Write(Ptr<FileInterface> file) const
{
    unsigned char slice[kSliceEntries * kEntrySize];
    PutLE32(slice, static_cast<uint32_t>(mSymbols.size()));
    bool ok = file && file->Write(reinterpret_cast<char*>(slice), 4) == 4;
    for (const SymbolNode* n = mSymbols.mpHead; ok && n;) {
        int used = 0;
        // Entries fill the slice until it holds 768 bytes or the list ends, then go out in one
        // call; any short write stops the loop.
        for (; n && used < static_cast<int>(sizeof slice); n = n->mpNext, used += static_cast<int>(kEntrySize))
            PutEntry(slice + used, n);
        ok = file->Write(reinterpret_cast<char*>(slice), used) == used;
    }
    if (!ok)
        ConsoleBase::Log(0) << "SymbolTable: the file took only part of the table\n";
    return ok;
}

Symbol SymbolTable::ReadSymbol(BitBuffer& bits) const
{
    // Build gives inner nodes both children, so testing child 0 is enough to spot a leaf. The
    // value ReadBit returns indexes the child, and a root that is itself a leaf returns without
    // reading.
    const SymbolNode* n = mpRoot;
    if (!n)
        return Symbol();
    while (n->mpChild[0])
        n = n->mpChild[bits.ReadBit()];
    return n->mSymbol;
}
