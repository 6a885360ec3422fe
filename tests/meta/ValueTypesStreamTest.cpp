// Stream forms of the core value types, alone and as members of a described class.
//
// Expected bytes are laid out by hand from the documented forms (little-endian words, IEEE
// floats, length blocks counting their own 4 bytes). Version CRCs were worked out with Python's
// zlib.crc32 over the blocking word and each member's name and class CRC (see
// tests/core/ValueTypesMetaTest.cpp); class name hashes are pinned by the type-name golden test.

#include "support/StreamTestHelpers.h"

#include "core/CoreValueTypesMeta.h"
#include "meta/stream/SerializedVersionInfo.h"

#include <cstring>

// Streams the value types between two int sentinels; the ZQ_META_MEMBER order below is the stream
// order, and HolderBody lays the bytes out in the same order.
class ValueTypesStreamHolder {
public:
    int mBefore = 0;
    Vector3 mPos;
    Quaternion mRot;
    Symbol mName;
    Transform mXf;
    Color mTint;
    Polar mDir;
    DebugString mNote;
    Flags mFlags;
    Vector2 mUV;
    int mAfter = 0;

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc)
    {
        // One static record per member, eleven in all, so the records outlive this call.
        static MetaMemberDescription m[11];
        ZQ_META_MEMBER(pDesc, m[0], ValueTypesStreamHolder, mBefore, 0);
        ZQ_META_MEMBER(pDesc, m[1], ValueTypesStreamHolder, mPos, 0);
        ZQ_META_MEMBER(pDesc, m[2], ValueTypesStreamHolder, mRot, 0);
        ZQ_META_MEMBER(pDesc, m[3], ValueTypesStreamHolder, mName, 0);
        ZQ_META_MEMBER(pDesc, m[4], ValueTypesStreamHolder, mXf, 0);
        ZQ_META_MEMBER(pDesc, m[5], ValueTypesStreamHolder, mTint, 0);
        ZQ_META_MEMBER(pDesc, m[6], ValueTypesStreamHolder, mDir, 0);
        ZQ_META_MEMBER(pDesc, m[7], ValueTypesStreamHolder, mNote, 0);
        ZQ_META_MEMBER(pDesc, m[8], ValueTypesStreamHolder, mFlags, 0);
        ZQ_META_MEMBER(pDesc, m[9], ValueTypesStreamHolder, mUV, 0);
        ZQ_META_MEMBER(pDesc, m[10], ValueTypesStreamHolder, mAfter, 0);
    }
};
ZQ_META_CLASS_NAME(ValueTypesStreamHolder);

using namespace zqtest;

namespace {

// Little-endian: 0x11223344 becomes the bytes 44 33 22 11.
std::string U32(uint32_t v)
{
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    return std::string(b, 4);
}

// Low word first, then high word, so the eight bytes are little-endian as a whole.
std::string U64(uint64_t v) { return U32(uint32_t(v)) + U32(uint32_t(v >> 32)); }

// Copies the float's bit pattern rather than converting its value: 1.0f has bits 0x3F800000,
// written 00 00 80 3F.
std::string F32(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return U32(bits);
}

// The length counts its own 4 bytes: Polar's three floats (12 bytes) get the prefix 16.
std::string Block(const std::string& content) { return U32(uint32_t(content.size() + 4)) + content; }

// Its eight bytes all differ, so a swapped word or byte shows in the comparison.
const uint64_t kSymbolValue = 0x0123456789ABCDEFull;

// Every float here is exactly representable in binary, so read-back values can be compared with
// plain equality.
ValueTypesStreamHolder SampleValueHolder()
{
    ValueTypesStreamHolder h;
    h.mBefore = 0x11223344;
    h.mPos = Vector3(1.0f, 2.0f, -0.5f);
    h.mRot = Quaternion(0.0f, 0.5f, 0.0f, 0.75f);
    // Sets the hash directly; the symbol carries no name text.
    h.mName.SetCRC(kSymbolValue);
    h.mXf = Transform(Quaternion(0.25f, 0.0f, 0.0f, 1.0f), Vector3(3.0f, 4.0f, 5.0f));
    h.mTint = Color(0.5f, 0.25f, 0.0f, 1.0f);
    h.mDir = Polar(2.0f, 0.125f, -1.0f);
    h.mFlags = Flags(0x21);
    h.mUV = Vector2(0.75f, -8.0f);
    h.mAfter = -2;
    return h;
}

// The holder's body: blocks around the members whose class lacks class flag 0x2 (Transform,
// Polar, DebugString); a debug string is an empty string (a zero length) where files carry them.
std::string HolderBody(bool blocks, bool debugStrings)
{
    auto maybeBlock = [&](const std::string& s) { return blocks ? Block(s) : s; };
    // Order: mBefore, Vector3 as three floats, Quaternion as four, the symbol hash and its debug
    // string, Transform's quaternion and vector (28 bytes, so a prefix of 32 when blocked), Color
    // as four floats, Polar, mNote, Flags, Vector2, mAfter. With blocks but no debug strings,
    // mNote is an empty block, a bare U32(4).
    return U32(0x11223344) + F32(1.0f) + F32(2.0f) + F32(-0.5f) + F32(0.0f) + F32(0.5f) + F32(0.0f) + F32(0.75f) +
           U64(kSymbolValue) + (debugStrings ? U32(0) : "") +
           maybeBlock(F32(0.25f) + F32(0.0f) + F32(0.0f) + F32(1.0f) + F32(3.0f) + F32(4.0f) + F32(5.0f)) + F32(0.5f) +
           F32(0.25f) + F32(0.0f) + F32(1.0f) + maybeBlock(F32(2.0f) + F32(0.125f) + F32(-1.0f)) +
           maybeBlock(debugStrings ? U32(0) : "") + U32(0x21) + F32(0.75f) + F32(-8.0f) + U32(uint32_t(-2));
}

void ExpectHolder(const ValueTypesStreamHolder& a, const ValueTypesStreamHolder& b)
{
    EXPECT_EQ(a.mBefore, b.mBefore);
    EXPECT_EQ(a.mPos, b.mPos);
    EXPECT_EQ(a.mRot, b.mRot);
    EXPECT_EQ(a.mName, b.mName);
    EXPECT_EQ(a.mXf, b.mXf);
    EXPECT_EQ(a.mTint, b.mTint);
    EXPECT_EQ(a.mDir.mR, b.mDir.mR);
    EXPECT_EQ(a.mDir.mTheta, b.mDir.mTheta);
    EXPECT_EQ(a.mDir.mPhi, b.mDir.mPhi);
    EXPECT_EQ(a.mFlags, b.mFlags);
    EXPECT_EQ(a.mUV, b.mUV);
    EXPECT_EQ(a.mAfter, b.mAfter);
}

struct VersionRow {
    MetaClassDescription* desc;
    uint32_t crc;  // 0: not pinned (a test class)
};

class ValueTypesStreamTest : public StreamTest {
protected:
    // A plain version-3 stream: "ERTM", the version table, the body.
    void AddPlainStream(const char* name, const std::vector<MetaClassDescription*>& classes, const std::string& body)
    {
        // Header: "ERTM", the class count, then for each class its 8-byte name hash and 4-byte
        // version CRC taken from the compiled descriptions, so the table agrees with this build.
        std::string bytes = "ERTM" + U32(uint32_t(classes.size()));
        for (MetaClassDescription* d : classes)
            bytes += U64(d->mNameHash) + U32(SerializedVersionInfo::RetrieveCompiledVersionInfo(d)->mVersionCrc);
        AddFile(name, bytes + body);
    }

    // Opens `name` for reading; the file reports debug strings as given.
    bool OpenRead(MetaStream& stream, const char* name, bool debugStrings)
    {
        if (!stream.Open(name, eMetaStream_Read, 0))
            return false;
        // The helpers' files are MemoryFile; the flag is set after opening and decides whether
        // symbols and debug strings read a length-prefixed string.
        static_cast<MemoryFile*>(stream.GetFile())->mbDebugStrings = debugStrings;
        return true;
    }
};

TEST_F(ValueTypesStreamTest, SymbolIsItsHashAndAnEmptyDebugString)
{
    Symbol written;
    written.SetCRC(kSymbolValue);
    {
        MetaStream stream;
        ASSERT_TRUE(stream.Open("data/symbol.bin", eMetaStream_Write, 0));
        EXPECT_TRUE(PerformMetaSerialize(&stream, &written));
        // 8 hash bytes plus a zero length: 12 bytes, the same count the read checks below.
        EXPECT_TRUE(CollectedBody(stream) == U64(kSymbolValue) + U32(0));
        // The symbol records its own class version: hash of "Symbol", CRC 0x8472F3D3.
        ASSERT_EQ(stream.mVersionInfo.mSize, 1);
        EXPECT_EQ(stream.mVersionInfo[0].mTypeSymbolCrc, 0x004F023463D89FB0ull);
        EXPECT_EQ(stream.mVersionInfo[0].mVersionCrc, 0x8472F3D3u);
        EXPECT_TRUE(stream.Close());
    }
    MetaStream stream;
    ASSERT_TRUE(OpenRead(stream, "symbol.bin", true));
    // Starts from a different name so equality afterwards proves the read replaced it.
    Symbol read("something else");
    const int start = stream.Tell();
    EXPECT_TRUE(PerformMetaSerialize(&stream, &read));
    EXPECT_EQ(stream.Tell() - start, 12);
    EXPECT_EQ(read, written);
    EXPECT_FALSE(stream.IsBad());
}

TEST_F(ValueTypesStreamTest, SymbolReadsTheDebugStringOnlyWhereTheFileHasThem)
{
    struct Case {
        const char* what;
        std::string body;
        bool debugStrings;
        int symbolBytes;
    } cases[] = {
        {"empty debug string", U64(kSymbolValue) + U32(0), true, 12},
        {"debug string with text", U64(kSymbolValue) + U32(3) + "abc", true, 15},
        {"no debug strings", U64(kSymbolValue), false, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No version table; the 0x7777 after the symbol shows where the read stopped.
        AddPlainStream("symbol.ertm", {}, c.body + U32(0x7777));
        MetaStream stream;
        ASSERT_TRUE(OpenRead(stream, "symbol.ertm", c.debugStrings));
        Symbol read;
        const int start = stream.Tell();
        EXPECT_TRUE(PerformMetaSerialize(&stream, &read));
        EXPECT_EQ(stream.Tell() - start, c.symbolBytes);
        EXPECT_EQ(read.GetCRC(), kSymbolValue);
        int marker = 0;
        // A wrong symbol size would leave the stream off the marker, and it would not read as
        // 0x7777.
        stream.serialize_int(marker);
        EXPECT_EQ(marker, 0x7777);
        EXPECT_FALSE(stream.IsBad());
    }
}

TEST_F(ValueTypesStreamTest, ValueMembersWriteTheirDocumentedForms)
{
    ValueTypesStreamHolder written = SampleValueHolder();
    {
        MetaStream stream;
        ASSERT_TRUE(stream.Open("data/holder.bin", eMetaStream_Write, 0));
        EXPECT_TRUE(PerformMetaSerialize(&stream, &written));
        EXPECT_TRUE(CollectedBody(stream) == HolderBody(true, true));

        // Classes in the order first met; the vectors, quaternions and debug strings stream
        // themselves and record nothing.
        const VersionRow rows[] = {
            {Desc<ValueTypesStreamHolder>(), 0}, {Desc<Symbol>(), 0x8472F3D3}, {Desc<Transform>(), 0x4538B540},
            {Desc<Color>(), 0xBDA12E25},         {Desc<Polar>(), 0x0EB43CF0},  {Desc<Flags>(), 0x1D4ADBA7},
            {Desc<Vector2>(), 0x6DFC6C4C},
        };
        // Seven rows: the ints, the vector, the quaternion and the debug string add none.
        ASSERT_EQ(stream.mVersionInfo.mSize, int(std::size(rows)));
        for (int i = 0; i < int(std::size(rows)); ++i) {
            SCOPED_TRACE(rows[i].desc->mTypeName);
            EXPECT_EQ(stream.mVersionInfo[i].mTypeSymbolCrc, rows[i].desc->mNameHash);
            if (rows[i].crc) {
                EXPECT_EQ(stream.mVersionInfo[i].mVersionCrc, rows[i].crc);
            }
        }
        EXPECT_TRUE(stream.Close());
    }
    MetaStream stream;
    ASSERT_TRUE(OpenRead(stream, "holder.bin", true));
    ValueTypesStreamHolder read;
    EXPECT_TRUE(PerformMetaSerialize(&stream, &read));
    EXPECT_FALSE(stream.IsBad());
    ExpectHolder(written, read);
}

TEST_F(ValueTypesStreamTest, FilesWithoutBlocksOrDebugStringsReadBackToBack)
{
    const std::vector<MetaClassDescription*> classes = {Desc<ValueTypesStreamHolder>(),
                                                        Desc<Transform>(),
                                                        Desc<Color>(),
                                                        Desc<Polar>(),
                                                        Desc<Flags>(),
                                                        Desc<Vector2>()};
    // An unblocked file: Transform and Polar are read without length prefixes, and with no debug
    // strings mNote takes no bytes at all.
    mpData->mbBlocking = false;
    // The 0x5555 marker shows the reader consumed exactly the body, no more and no less.
    AddPlainStream("holder.ertm", classes, HolderBody(false, false) + U32(0x5555));
    MetaStream stream;
    ASSERT_TRUE(OpenRead(stream, "holder.ertm", false));
    ValueTypesStreamHolder read;
    EXPECT_TRUE(PerformMetaSerialize(&stream, &read));
    int marker = 0;
    stream.serialize_int(marker);
    EXPECT_EQ(marker, 0x5555);
    EXPECT_FALSE(stream.IsBad());
    // Compared against a fresh sample, since the file was laid out by hand rather than written
    // from an object.
    ExpectHolder(SampleValueHolder(), read);
}

}  // namespace
