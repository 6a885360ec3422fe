#include "resources/archive/SymbolTable.h"

#include "core/io/BitBuffer.h"
#include "resources/files/FileMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

typedef HuffmanTable<Symbol>::SymbolNode Node;

static Symbol Sym(uint64_t crc)
{
    Symbol s;
    s.SetCRC(crc);
    return s;
}

static const Node* Leaf(const SymbolTable& t, uint64_t crc)
{
    for (const Node* n = t.GetFirstSymbol(); n; n = n->mpNext)
        if (n->mSymbol.GetCRC() == crc)
            return n;
    return nullptr;
}

// Bits appended least significant first, as BitBuffer reads them.
struct BitWriter {
    std::vector<unsigned char> mBytes;
    unsigned mBits = 0;
    void Put(bool bit)
    {
        if (mBits % 8 == 0)
            mBytes.push_back(0);
        if (bit)
            mBytes.back() |= static_cast<unsigned char>(1u << (mBits % 8));
        ++mBits;
    }
};

// Codes worked out by hand from the building rules; each row lists names with
// counts in insertion order and the expected (code, length) per name.
TEST(SymbolTable, CodesFollowTheTieBreaks)
{
    struct Row {
        const char* what;
        std::vector<uint32_t> counts;
        std::vector<std::pair<uint32_t, uint32_t>> codes;
    } rows[] = {
        // Y+Z (4, Y child 0), then (4) child 0 and X child 1.
        {"X5 Y2 Z2", {5, 2, 2}, {{1, 1}, {0, 2}, {2, 2}}},
        // A+B=2; leaf C (2) was inserted before that node, so C is child 0.
        {"leaf before equal inner node", {1, 1, 2}, {{1, 2}, {3, 2}, {0, 1}}},
        // A+B and C+D both 2: the earlier inner node is child 0.
        {"inner nodes in creation order", {1, 1, 1, 1}, {{0, 2}, {2, 2}, {1, 2}, {3, 2}}},
        // 2^31 is larger unsigned: B+C first, then that node (child 0) with A.
        {"unsigned counts", {0x80000000u, 1, 1}, {{1, 1}, {0, 2}, {2, 2}}},
    };
    for (const Row& r : rows) {
        SymbolTable t;
        for (size_t i = 0; i < r.counts.size(); ++i)
            t.AddSymbol(Sym(100 + i), int(r.counts[i]));
        t.Build();
        ASSERT_NE(t.GetRoot(), nullptr) << r.what;
        for (size_t i = 0; i < r.codes.size(); ++i) {
            const Node* n = Leaf(t, 100 + i);
            ASSERT_NE(n, nullptr);
            EXPECT_EQ(n->mCode, r.codes[i].first) << r.what << " name " << i;
            EXPECT_EQ(n->mCodeLength, r.codes[i].second) << r.what << " name " << i;
        }
    }
}

TEST(SymbolTable, DecodesBitsLeastSignificantFirst)
{
    SymbolTable t;
    t.AddSymbol(Sym('X'), 5);
    t.AddSymbol(Sym('Y'), 2);
    t.AddSymbol(Sym('Z'), 2);
    t.Build();
    // X = 1, Y = 0 0, Z = 0 1: bits 1,0,0,0,1 = 0x11.
    unsigned char bytes[] = {0x11};
    BitBuffer bb;
    bb.SetBuffer(bytes, 1);
    EXPECT_EQ(t.ReadSymbol(bb).GetCRC(), uint64_t('X'));
    EXPECT_EQ(t.ReadSymbol(bb).GetCRC(), uint64_t('Y'));
    EXPECT_EQ(t.ReadSymbol(bb).GetCRC(), uint64_t('Z'));
    EXPECT_EQ(bb.GetPosition(), 5u);
}

TEST(SymbolTable, TablesWithoutBranches)
{
    unsigned char bytes[] = {0xFF};
    BitBuffer bb;
    bb.SetBuffer(bytes, 1);
    bb.SetPosition(3);

    SymbolTable one;
    one.AddSymbol(Sym(42), 7);
    one.Build();
    EXPECT_EQ(one.ReadSymbol(bb).GetCRC(), 42u);
    EXPECT_EQ(bb.GetPosition(), 3u);

    SymbolTable none;
    none.Build();
    EXPECT_EQ(none.GetRoot(), nullptr);
    EXPECT_TRUE(none.ReadSymbol(bb).IsEmpty());
    EXPECT_EQ(bb.GetPosition(), 3u);
}

// An encoder of the test's own: builds the tree by linear search for the
// smallest (count, insertion number), writes each name's branch path bit by bit.
struct ReferenceCode {
    std::vector<std::vector<bool>> mPaths;  // per leaf, in insertion order

    explicit ReferenceCode(const std::vector<uint32_t>& counts)
    {
        struct N {
            uint32_t count;
            int child0, child1;
        };
        std::vector<N> nodes;
        std::vector<int> pending;  // node indexes in insertion order
        for (uint32_t c : counts) {
            pending.push_back(int(nodes.size()));
            nodes.push_back({c, -1, -1});
        }
        auto takeFirst = [&] {
            size_t best = 0;
            for (size_t i = 1; i < pending.size(); ++i)
                if (nodes[pending[i]].count < nodes[pending[best]].count)
                    best = i;
            const int n = pending[best];
            pending.erase(pending.begin() + long(best));
            return n;
        };
        while (pending.size() > 1) {
            const int a = takeFirst();
            const int b = takeFirst();
            pending.push_back(int(nodes.size()));
            nodes.push_back({nodes[a].count + nodes[b].count, a, b});
        }
        mPaths.resize(counts.size());
        std::vector<std::pair<int, std::vector<bool>>> stack = {{pending[0], {}}};
        while (!stack.empty()) {
            auto [n, path] = stack.back();
            stack.pop_back();
            if (nodes[n].child0 < 0) {
                mPaths[n] = path;
                continue;
            }
            auto p0 = path, p1 = path;
            p0.push_back(false);
            p1.push_back(true);
            stack.push_back({nodes[n].child0, p0});
            stack.push_back({nodes[n].child1, p1});
        }
    }
};

TEST(SymbolTable, RoundTripThroughAnIndependentEncoder)
{
    std::mt19937 rng(777);
    std::vector<std::vector<uint32_t>> tables;
    for (int i = 0; i < 30; ++i) {  // many ties
        std::vector<uint32_t> c(2 + rng() % 60);
        for (auto& x : c)
            x = 1 + rng() % 4;
        tables.push_back(c);
    }
    for (int i = 0; i < 10; ++i) {  // wide and huge counts, sums wrap
        std::vector<uint32_t> c(2 + rng() % 60);
        for (auto& x : c)
            x = rng() % 3 ? uint32_t(rng()) : 0xFFFFFFF0u + rng() % 16;
        tables.push_back(c);
    }
    std::vector<uint32_t> fib = {1, 1};  // codes deeper than 32 bits
    while (fib.size() < 45)
        fib.push_back(fib[fib.size() - 1] + fib[fib.size() - 2]);
    tables.push_back(fib);

    for (size_t ti = 0; ti < tables.size(); ++ti) {
        const std::vector<uint32_t>& counts = tables[ti];
        SymbolTable t;
        for (size_t i = 0; i < counts.size(); ++i)
            t.AddSymbol(Sym(0x9E3779B97F4A7C15ull * (i + 1)), int(counts[i]));
        t.Build();
        ReferenceCode ref(counts);

        size_t i = 0;
        for (const Node* n = t.GetFirstSymbol(); n; n = n->mpNext, ++i) {
            const std::vector<bool>& path = ref.mPaths[i];
            ASSERT_EQ(n->mCodeLength, path.size()) << "table " << ti << " name " << i;
            if (path.size() <= 32) {
                uint32_t code = 0;
                for (size_t k = 0; k < path.size(); ++k)
                    code |= uint32_t(path[k]) << k;
                EXPECT_EQ(n->mCode, code) << "table " << ti << " name " << i;
            }
        }

        std::vector<size_t> message(200);
        for (auto& m : message)
            m = rng() % counts.size();
        BitWriter w;
        for (size_t m : message)
            for (bool bit : ref.mPaths[m])
                w.Put(bit);
        BitBuffer bb;
        bb.SetBuffer(w.mBytes.data(), unsigned(w.mBytes.size()));
        for (size_t m : message)
            ASSERT_EQ(t.ReadSymbol(bb).GetCRC(), 0x9E3779B97F4A7C15ull * (m + 1)) << "table " << ti;
        EXPECT_EQ(bb.GetPosition(), w.mBits);
    }
}

// Stream form laid out by hand: int32 count, then per entry a 64-bit hash and a
// uint32 count, little-endian. Two names with counts 3 and 2:
static const unsigned char kTwoNames[] = {
    2, 0, 0, 0, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 3, 0, 0, 0, 0xAA, 0, 0, 0, 0, 0, 0, 0x80, 2, 0, 0, 0,
};

TEST(SymbolTable, StreamFormAndDuplicateNames)
{
    const unsigned char stored[] = {
        3,    0, 0, 0, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 5,    0,    0,    0,    0xAA, 0, 0, 0, 0, 0, 0,
        0x80, 2, 0, 0, 0,    0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF,  // -2: 5 - 2 = 3
        0xEE,  // not part of the table
    };
    SymbolTable t;
    unsigned used = 0;
    ASSERT_TRUE(t.Read(stored, sizeof stored, &used));
    EXPECT_EQ(used, 40u);
    EXPECT_EQ(t.GetNumSymbols(), 2);
    ASSERT_NE(t.GetRoot(), nullptr);
    EXPECT_EQ(Leaf(t, 0x0102030405060708ull)->mCount, 3u);
    EXPECT_EQ(Leaf(t, 0x80000000000000AAull)->mCount, 2u);

    ASSERT_EQ(t.GetStreamSize(), sizeof kTwoNames);
    unsigned char out[sizeof kTwoNames + 1] = {};
    EXPECT_EQ(t.Write(out, sizeof out), sizeof kTwoNames);
    EXPECT_EQ(0, std::memcmp(out, kTwoNames, sizeof kTwoNames));
    EXPECT_EQ(t.Write(out, sizeof kTwoNames - 1), 0u);

    // Read replaces what was there.
    const unsigned char one[] = {1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    ASSERT_TRUE(t.Read(one, sizeof one));
    EXPECT_EQ(t.GetNumSymbols(), 1);
    EXPECT_EQ(t.GetFirstSymbol()->mSymbol.GetCRC(), 9u);
}

// A large table found through the index: names alike in one of their halves, and every name
// listed again far from its first entry, keep the order of first addition and add up, as a plain
// std::map over the stream (written here, not through the table) says they must.
TEST(SymbolTable, ManyNamesKeepTheirOrderAndAddUp)
{
    std::vector<unsigned char> stored(4);
    std::vector<uint64_t> order;
    std::map<uint64_t, uint32_t> sums;
    auto put = [&](uint64_t name, uint32_t count) {
        for (int b = 0; b < 8; ++b)
            stored.push_back(static_cast<unsigned char>(name >> (8 * b)));
        for (int b = 0; b < 4; ++b)
            stored.push_back(static_cast<unsigned char>(count >> (8 * b)));
        if (sums.emplace(name, 0).second)
            order.push_back(name);
        sums[name] += count;
    };
    const int kNames = 40000;
    for (int i = 0; i < kNames; ++i)
        put(i % 2 ? uint64_t(i) << 32 : uint64_t(i) * 0x10000, uint32_t(1 + i % 7));
    for (int i = kNames - 1; i >= 0; i -= 3)
        put(i % 2 ? uint64_t(i) << 32 : uint64_t(i) * 0x10000, 1000);
    const uint32_t entries = uint32_t((stored.size() - 4) / SymbolTable::kEntrySize);
    memcpy(stored.data(), &entries, 4);

    SymbolTable t;
    ASSERT_TRUE(t.Read(stored.data(), unsigned(stored.size())));
    ASSERT_EQ(t.GetNumSymbols(), kNames);
    size_t i = 0;
    for (const Node* n = t.GetFirstSymbol(); n; n = n->mpNext, ++i) {
        ASSERT_EQ(n->mSymbol.GetCRC(), order[i]) << i;
        ASSERT_EQ(n->mCount, sums[order[i]]) << i;
    }
    t.AddSymbol(Sym(order[123]), 5);  // still found after the read
    EXPECT_EQ(Leaf(t, order[123])->mCount, sums[order[123]] + 5);
    EXPECT_EQ(t.GetNumSymbols(), kNames);
}

TEST(SymbolTable, BadStreams)
{
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        bool ok;
    } cases[] = {
        {"empty", {}, false},
        {"short count", {1, 0, 0}, false},
        {"zero entries", {0, 0, 0, 0}, true},
        {"negative count", {0xFF, 0xFF, 0xFF, 0xFF}, true},
        {"entry cut short", {1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 0, 0}, false},
        {"count beyond the data", {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8, 1, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SymbolTable t;
        t.AddSymbol(Sym(1), 1);
        t.Build();
        // Exact-size copy so ASan sees any read past the data.
        std::unique_ptr<unsigned char[]> data(new unsigned char[c.bytes.size() + 1]);
        if (!c.bytes.empty())
            std::memcpy(data.get(), c.bytes.data(), c.bytes.size());
        EXPECT_EQ(t.Read(data.get(), unsigned(c.bytes.size())), c.ok) << c.what;
        EXPECT_EQ(t.GetNumSymbols(), 0) << c.what;
        EXPECT_EQ(t.GetRoot(), nullptr) << c.what;
    }
}

// The file form is the stream form at the file's position.
TEST(SymbolTable, FileFormAtTheFilePosition)
{
    SymbolTable t;
    t.AddSymbol(Sym(0x0102030405060708ull), 3);
    t.AddSymbol(Sym(0x80000000000000AAull), 2);
    t.Build();
    FileMemory f;
    f.Write("head", 4);
    ASSERT_TRUE(t.Write(Ptr<FileInterface>(&f)));
    f.Write("tail", 4);
    ASSERT_EQ(f.FileSize(), int(8 + sizeof kTwoNames));
    unsigned char written[sizeof kTwoNames];
    f.Seek(4, kSeekStart);
    ASSERT_EQ(f.Read(reinterpret_cast<char*>(written), int(sizeof written)), int(sizeof written));
    EXPECT_EQ(0, std::memcmp(written, kTwoNames, sizeof kTwoNames));

    SymbolTable r;
    r.AddSymbol(Sym(77), 1);  // replaced
    f.Seek(4, kSeekStart);
    ASSERT_TRUE(r.Read(Ptr<FileInterface>(&f)));
    EXPECT_EQ(f.Tell(), int(4 + sizeof kTwoNames));  // just past the table
    EXPECT_EQ(r.GetNumSymbols(), 2);
    EXPECT_EQ(Leaf(r, 77), nullptr);
    EXPECT_EQ(Leaf(r, 0x0102030405060708ull)->mCount, 3u);
    EXPECT_EQ(Leaf(r, 0x80000000000000AAull)->mCodeLength, 1u);

    // Counts of 0 or less: an empty table, position past the count.
    for (uint32_t count : {0u, 0x80000000u}) {
        unsigned char bytes[4];
        std::memcpy(bytes, &count, 4);
        FileInterface_MemBuffer m;
        m.SetBuffer(reinterpret_cast<char*>(bytes), 4, 0, false);
        EXPECT_TRUE(r.Read(Ptr<FileInterface>(&m))) << count;
        EXPECT_EQ(r.GetNumSymbols(), 0);
        EXPECT_EQ(r.GetRoot(), nullptr);
        EXPECT_EQ(m.Tell(), 4);
    }
}

// More names than one slice of file calls; the file cut at every kind of place.
TEST(SymbolTable, FileFormTruncated)
{
    const int names = 150;  // slices of 64, 64 and 22 entries
    SymbolTable t;
    for (int i = 0; i < names; ++i)
        t.AddSymbol(Sym(1000 + i), 1 + i % 7);
    t.Build();
    FileMemory f;
    ASSERT_TRUE(t.Write(Ptr<FileInterface>(&f)));
    const int size = f.FileSize();
    ASSERT_EQ(size, 4 + names * 12);
    std::vector<char> bytes(static_cast<size_t>(size));
    f.Seek(0, kSeekStart);
    ASSERT_EQ(f.Read(bytes.data(), size), size);

    const int cuts[] = {0, 3, 4, 4 + 12 * 64, 4 + 12 * 64 + 5, 4 + 12 * 140, size - 1, size};
    for (int cut : cuts) {
        // Exact-size copy so ASan sees any read past the data.
        std::unique_ptr<char[]> data(new char[size_t(cut) + 1]);
        std::memcpy(data.get(), bytes.data(), size_t(cut));
        FileInterface_MemBuffer m;
        m.SetBuffer(data.get(), cut, 0, false);
        SymbolTable r;
        r.AddSymbol(Sym(1), 1);
        const bool whole = cut == size;
        EXPECT_EQ(r.Read(Ptr<FileInterface>(&m)), whole) << cut;
        EXPECT_EQ(r.GetNumSymbols(), whole ? names : 0) << cut;
        EXPECT_EQ(r.GetRoot() != nullptr, whole) << cut;
    }

    // A count the file cannot back fails at the end of the data.
    char huge[4 + 12] = {char(0xFF), char(0xFF), char(0xFF), 0x7F};
    FileInterface_MemBuffer m;
    m.SetBuffer(huge, int(sizeof huge), 0, false);
    SymbolTable r;
    EXPECT_FALSE(r.Read(Ptr<FileInterface>(&m)));
    EXPECT_EQ(r.GetNumSymbols(), 0);
    EXPECT_FALSE(r.Read(Ptr<FileInterface>()));

    // A file that takes only part of the table.
    for (int room : {0, 3, 4 + 12 * 64, size - 1}) {
        std::vector<char> out(size_t(room) + 1);
        FileInterface_MemBuffer w;
        w.SetBuffer(out.data(), room, 0, true);
        EXPECT_FALSE(t.Write(Ptr<FileInterface>(&w))) << room;
    }
    EXPECT_FALSE(t.Write(Ptr<FileInterface>()));
}

TEST(SymbolTable, RebuildAndClear)
{
    SymbolTable t;
    t.AddSymbol(Sym(1), 1);
    t.AddSymbol(Sym(2), 1);
    t.Build();
    t.AddSymbol(Sym(3), 5);
    t.Build();  // earlier inner nodes stay owned by the table; the new tree covers 3
    EXPECT_EQ(Leaf(t, 3)->mCodeLength, 1u);
    EXPECT_EQ(Leaf(t, 1)->mCodeLength, 2u);
    t.Clear();
    EXPECT_EQ(t.GetNumSymbols(), 0);
    EXPECT_EQ(t.GetRoot(), nullptr);
}
