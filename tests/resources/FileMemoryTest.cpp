// Files in memory: the paged memory file, the buffer window, the placeholder, and the
// base Compare and Copy that work over any file.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/thread/Thread.h"
#include "resources/files/FileMemory.h"
#include "resources/files/FileiPhone.h"
#include "support/FileSysTestHelpers.h"

namespace {

// A memory file that can be put past its end, to make holes.
class HoleyMemoryFile : public FileMemory {
public:
    void JumpTo(int pos) { mPos = pos; }
};

std::string Pattern(int n, int seed)
{
    std::string s(n, 0);
    for (int i = 0; i < n; ++i)
        s[i] = char((i * 31 + seed) & 0xFF);
    return s;
}

TEST(FileMemory, SeekClampsToTheFile)
{
    FileMemory f;
    std::string data = Pattern(100, 1);
    ASSERT_EQ(f.Write(data.data(), 100), 100);
    struct Case {
        int offset, origin, expect;
    } cases[] = {
        {-5, kSeekStart, 0}, {500, kSeekStart, 100}, {10, kSeekEnd, 90}, {-20, kSeekCurrent, 70},
        {7, 9, 70},  // unknown origin leaves the position
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.Seek(c.offset, c.origin), c.expect) << c.offset << "/" << c.origin;
    EXPECT_EQ(f.Tell(), 70);
}

TEST(FileMemory, WritesAcrossPagesReadBack)
{
    FileMemory f;
    std::string data = Pattern(3 * FileMemory::kPageSize + 123, 7);
    // Uneven pieces so writes and reads straddle page ends.
    for (size_t at = 0; at < data.size(); at += 40000)
        f.Write(data.data() + at, int(std::min<size_t>(40000, data.size() - at)));
    EXPECT_EQ(f.FileSize(), int(data.size()));
    EXPECT_EQ(f.GetPageCount(), 4);

    f.Seek(0, kSeekStart);
    std::string back(data.size() + 10, 'x');
    EXPECT_EQ(f.Read(&back[0], int(back.size())), int(data.size()));
    EXPECT_EQ(back.substr(0, data.size()), data);
    EXPECT_EQ(f.Read(&back[0], 10), 0);  // at the end
}

TEST(FileMemory, PageTableDoubles)
{
    FileMemory f;
    std::vector<char> page(FileMemory::kPageSize, 'p');
    int expect[] = {8, 8, 8, 8, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16, 16, 32};
    for (int i = 0; i < 17; ++i) {
        f.Write(page.data(), FileMemory::kPageSize);
        EXPECT_EQ(f.GetPageCapacity(), expect[i]) << "after page " << i + 1;
    }
}

TEST(FileMemory, HolesReadAsZerosAndCopyAsHoles)
{
    HoleyMemoryFile f;
    f.JumpTo(70000);
    ASSERT_EQ(f.Write("0123456789", 10), 10);
    EXPECT_EQ(f.FileSize(), 70010);
    EXPECT_EQ(f.GetPageCount(), 2);
    EXPECT_EQ(f.GetPage(0), nullptr);
    EXPECT_NE(f.GetPage(1), nullptr);

    // Reading over the hole delivers zeros, not whatever the buffer held.
    f.Seek(0, kSeekStart);
    std::vector<char> buf(100, 'x');
    EXPECT_EQ(f.Read(buf.data(), 100), 100);
    EXPECT_EQ(std::count(buf.begin(), buf.end(), 0), 100);
    f.Seek(69995, kSeekStart);
    std::string tail(15, 'x');
    EXPECT_EQ(f.Read(&tail[0], 15), 15);
    EXPECT_EQ(tail, std::string(5, '\0') + "0123456789");

    // Copy to a disk file seeks over the hole; to another memory file it writes zeros.
    char tmpl[] = "/tmp/zqfmXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string path = std::string(tmpl) + "/copy.bin";
    FileiPhone disk;
    ASSERT_TRUE(disk.Open(path.c_str(), kFileModeWrite, kFilePlain));
    EXPECT_EQ(f.Copy(&disk), 70010);
    EXPECT_TRUE(disk.Close());
    std::string onDisk = zqtest::ReadAll(path);
    FileMemory mem;
    EXPECT_EQ(f.Copy(&mem), 70010);
    ASSERT_EQ(mem.FileSize(), 70010);
    std::string inMem(70010, 'x');
    mem.Seek(0, kSeekStart);
    mem.Read(&inMem[0], 70010);
    std::string expect = std::string(70000, '\0') + "0123456789";
    EXPECT_TRUE(onDisk == expect);
    EXPECT_TRUE(inMem == expect);
    std::filesystem::remove_all(tmpl);
}

TEST(FileMemory, CloseEmptiesAndTheFileIsReusable)
{
    FileMemory f;
    EXPECT_TRUE(f.IsRead() && f.IsWrite());
    std::string a = Pattern(70000, 3);
    f.Write(a.data(), int(a.size()));
    int capacity = f.GetPageCapacity();
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(f.FileSize(), 0);
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_EQ(f.GetPageCount(), 0);
    EXPECT_EQ(f.GetPageCapacity(), capacity);
    f.Write("abc", 3);
    f.Seek(0, kSeekStart);
    char b[3];
    EXPECT_EQ(f.Read(b, 3), 3);
    EXPECT_EQ(std::string(b, 3), "abc");
}

TEST(FileInterface_MemBuffer, MovesOnlyInsideTheWindow)
{
    char data[100];
    memset(data, 'd', sizeof(data));
    FileInterface_MemBuffer f;
    f.SetBuffer(data, 100, 0, false);
    char buf[150];
    EXPECT_EQ(f.Read(buf, 150), 100);
    EXPECT_EQ(f.Read(buf, 150), 0);
    EXPECT_EQ(f.Seek(5, kSeekEnd), -5);  // the end is FileSize(), which is 0
    EXPECT_EQ(f.Read(buf, 10), 0);       // before the window: nothing moves
    EXPECT_EQ(f.Seek(0, kSeekStart), 0);
    EXPECT_EQ(f.Write("x", 1), 0);  // not writable
    EXPECT_EQ(data[0], 'd');

    // A window at base position 1000: file positions 1000..1099.
    f.SetBuffer(data, 100, 1000, true);
    f.Seek(999, kSeekStart);
    EXPECT_EQ(f.Write("ab", 2), 0);
    f.Seek(1098, kSeekStart);
    EXPECT_EQ(f.Write("abcd", 4), 2);
    EXPECT_EQ(std::string(data + 98, 2), "ab");
    EXPECT_EQ(f.Tell(), 1100);
    EXPECT_EQ(f.Read(buf, 1), 0);
}

TEST(DummyFile, CountsWhatIsWritten)
{
    DummyFile f;
    EXPECT_TRUE(f.Open("x", kFileModeWrite, kFilePlain));
    EXPECT_EQ(f.Write(nullptr, 4), 4);
    EXPECT_EQ(f.Write("abcdefghijklm", 13), 13);
    EXPECT_EQ(f.Tell(), 17);
    EXPECT_EQ(f.FileSize(), 0);
    EXPECT_EQ(f.Seek(3, kSeekStart), 0);
    char c;
    EXPECT_EQ(f.Read(&c, 1), 0);
}

// Counts reads, to see how Compare walks the files.
class CountingFile : public FileMemory {
public:
    int Read(char* buffer, int count) override
    {
        int n = FileMemory::Read(buffer, count);
        mReads.push_back(n);
        return n;
    }
    std::vector<int> mReads;
};

TEST(FileInterface, CompareWalksInSlicesAndRestoresPositions)
{
    std::string data = Pattern(20000, 5);
    CountingFile a, b;
    a.Write(data.data(), 20000);
    b.Write(data.data(), 20000);
    a.Seek(123, kSeekStart);
    b.Seek(456, kSeekStart);
    EXPECT_TRUE(a.Compare(&b));
    EXPECT_EQ(a.mReads, (std::vector<int>{8192, 8192, 3616}));
    EXPECT_EQ(a.Tell(), 123);
    EXPECT_EQ(b.Tell(), 456);

    // A difference in the last slice.
    b.Seek(19999, kSeekStart);
    b.Write("!", 1);
    EXPECT_FALSE(a.Compare(&b));

    // The scratch buffer is borrowed and given back, or left alone while another holds it.
    Thread::InitMainThread();
    EXPECT_FALSE(a.Compare(&b));
    EXPECT_FALSE(Thread::IsTempBufferLocked());
    Thread::LockTempBuffer();
    b.Seek(19999, kSeekStart);
    b.Write(data.data() + 19999, 1);
    EXPECT_TRUE(a.Compare(&b));
    EXPECT_TRUE(Thread::IsTempBufferLocked());
    Thread::ReleaseTempBuffer();

    // Different sizes answer at once.
    CountingFile c;
    c.Write(data.data(), 100);
    a.mReads.clear();
    EXPECT_FALSE(a.Compare(&c));
    EXPECT_TRUE(a.mReads.empty());
}

// Claims a size it never delivers.
class ShortFile : public DummyFile {
public:
    int FileSize() override { return 10; }
};

TEST(FileInterface, CompareOfFilesThatDeliverNothingEnds)
{
    ShortFile a, b;
    EXPECT_FALSE(a.Compare(&b));
}

TEST(FileInterface, BaseCopyWritesTheWholeFileAtTheDestinationPosition)
{
    char tmpl[] = "/tmp/zqfmXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string path = std::string(tmpl) + "/src.bin";
    std::string data = Pattern(300, 9);
    zqtest::WriteAll(path, data);

    FileiPhone src;
    ASSERT_TRUE(src.Open(path.c_str(), kFileModeRead, kFilePlain));
    src.Seek(50, kSeekStart);
    FileMemory dest;
    dest.Write("head", 4);
    EXPECT_EQ(src.Copy(&dest), 300);
    EXPECT_EQ(src.Tell(), 50);
    std::string back(304, 'x');
    dest.Seek(0, kSeekStart);
    EXPECT_EQ(dest.Read(&back[0], 304), 304);
    EXPECT_EQ(back, "head" + data);
    EXPECT_TRUE(src.Close());
    std::filesystem::remove_all(tmpl);
}

}  // namespace
