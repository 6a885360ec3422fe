#include "core/debug/ConsoleBase.h"
#include "core/memory/MacHeap.h"
#include "core/text/String.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/props/FunctionBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct SeenLine {
    std::string mText;
    int mLevel;
    const char* mpCategory;
};

// Listener that records every line it is handed.
class RecordingListener : public FunctionBase {
public:
    void Call(void* pArg, const MetaClassDescription*) const override
    {
        const TextBuffer::Line* line = static_cast<const TextBuffer::Line*>(pArg);
        mSeen.push_back({line->Text(), line->mLevel, line->mpCategory});
    }
    mutable std::vector<SeenLine> mSeen;
};

std::vector<std::string> sgFunctionLines;
void RecordLine(const TextBuffer::Line& line) { sgFunctionLines.push_back(line.Text()); }

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mpSaved = ConsoleBase::pgCon;
        mpCon = new ConsoleBase;
        ConsoleBase::pgCon = mpCon;
    }
    void TearDown() override
    {
        delete mpCon;
        ConsoleBase::pgCon = mpSaved;
    }
    ConsoleBase* mpCon = nullptr;
    ConsoleBase* mpSaved = nullptr;
};

// Lines still in the ring, oldest first, without the current line and
// without abandoned copies.  Fails the test if the links leave the block.
std::vector<std::string> RingLines(const TextBuffer& tb)
{
    std::vector<std::string> out;
    auto inBlock = [&](const TextBuffer::Line* l) {
        const char* p = reinterpret_cast<const char*>(l);
        return p >= tb.mpBufferStart && p + TextBuffer::kHeaderSize + l->mLength <= tb.mpBufferEnd;
    };
    auto take = [&](const TextBuffer::Line* l) {
        EXPECT_TRUE(inBlock(l));
        EXPECT_EQ(int(strlen(l->Text())) + 1, l->mLength);
        if (!(l->mFlags & TextBuffer::kAbandoned))
            out.push_back(l->Text());
    };
    for (const TextBuffer::Line* l = tb.mpCurLine->mpNext; l; l = l->mpNext)
        take(l);
    int guard = 0;
    for (const TextBuffer::Line* l = tb.GetFirstLine(); l != tb.mpCurLine; l = l->mpNext) {
        if (!l || ++guard > tb.mSize) {
            ADD_FAILURE() << "current line not reachable from the block start";
            break;
        }
        take(l);
    }
    return out;
}

}  // namespace

TEST_F(ConsoleTest, PrintsByLevelAndEveryLineReachesListeners)
{
    RecordingListener listener;
    mpCon->AddCallback(&listener);

    // Threshold 0: levels at or below it print as "<text>\n".
    struct Case {
        int level;
        const char* category;
        bool printed;
    } cases[] = {
        {-1, nullptr, true},
        {0, "Cache", true},
        {1, nullptr, false},
        {5, "Render", false},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        ConsoleBase::pgCon->SetLevel(c.level);
        ConsoleBase::pgCon->SetCategory(c.category);
        *ConsoleBase::pgCon << "msg " << c.level << "\n";
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string text = "msg " + std::to_string(c.level);
        EXPECT_EQ(err, c.printed ? text + "\n" : std::string()) << c.level;
        ASSERT_FALSE(listener.mSeen.empty());
        EXPECT_EQ(listener.mSeen.back().mText, text);
        EXPECT_EQ(listener.mSeen.back().mLevel, c.level);
        EXPECT_EQ(listener.mSeen.back().mpCategory, c.category);
    }
    EXPECT_EQ(listener.mSeen.size(), 4u);
    mpCon->RemoveCallback(&listener);
}

// A program that asks for more (the game's --console-level) sets the threshold of the consoles made
// after it: the engine's console then prints its notes too.
TEST(ConsoleDefaultThreshold, ConsolesMadeAfterwardsPrintUpToIt)
{
    ConsoleBase* saved = ConsoleBase::pgCon;
    ConsoleBase::SetDefaultPrintThreshold(1);
    ConsoleBase* raised = new ConsoleBase;
    ConsoleBase::SetDefaultPrintThreshold(0);
    ConsoleBase::pgCon = raised;
    EXPECT_EQ(raised->GetPrintThreshold(), 1);
    testing::internal::CaptureStderr();
    ConsoleBase::Log(1) << "note\n";
    ConsoleBase::Log(2) << "detail\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "note\n");
    delete raised;
    ConsoleBase::pgCon = saved;
    ConsoleBase plain;
    EXPECT_EQ(plain.GetPrintThreshold(), 0);
}

TEST_F(ConsoleTest, SeveralLinesInOneMessageAndStampAtNewline)
{
    RecordingListener listener;
    mpCon->AddCallback(&listener);

    testing::internal::CaptureStderr();
    ConsoleBase::Log(0) << "a\nb\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "a\nb\n");
    ASSERT_EQ(listener.mSeen.size(), 2u);
    EXPECT_EQ(listener.mSeen[0].mText, "a");
    EXPECT_EQ(listener.mSeen[1].mText, "b");

    // The stamp current when the newline arrives is the line's.
    ConsoleBase::Log(3, "Dlg System") << "start ";
    ConsoleBase::Log(-1, "FileSystem") << "end"
                                       << "\n";
    ASSERT_EQ(listener.mSeen.size(), 3u);
    EXPECT_EQ(listener.mSeen[2].mText, "start end");
    EXPECT_EQ(listener.mSeen[2].mLevel, -1);
    EXPECT_STREQ(listener.mSeen[2].mpCategory, "FileSystem");
    mpCon->RemoveCallback(&listener);
}

TEST_F(ConsoleTest, FormatsValuesAndManipulators)
{
    RecordingListener listener;
    mpCon->AddCallback(&listener);
    testing::internal::CaptureStderr();
    ConsoleBase::Log(1) << 42 << ' ' << 1.5f << ' ' << String("s") << ' ' << std::hex << 255 << std::dec << ' ' << -7
                        << std::endl;
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(listener.mSeen.size(), 1u);
    EXPECT_EQ(listener.mSeen[0].mText, "42 1.5 s ff -7");
    mpCon->RemoveCallback(&listener);
}

TEST_F(ConsoleTest, InsertionLargerThanThePutAreaArrivesWhole)
{
    RecordingListener listener;
    mpCon->AddCallback(&listener);
    std::string big;
    for (int i = 0; i < 100; ++i)
        big += std::string(49, char('a' + i % 26)) + "\n";  // 5000 bytes, one insertion
    ConsoleBase::Log(1) << big;
    ASSERT_EQ(listener.mSeen.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(listener.mSeen[i].mText, std::string(49, char('a' + i % 26)));
    mpCon->RemoveCallback(&listener);
}

// The engine's own listener form: a stored free function taking the line,
// called through the generic call with the line's description.
TEST_F(ConsoleTest, StoredFunctionListener)
{
    struct DescChecker : public FunctionBase {
        void Call(void*, const MetaClassDescription* pDesc) const override { mpDesc = pDesc; }
        mutable const MetaClassDescription* mpDesc = nullptr;
    } checker;
    Function1<TextBuffer::Line> fn(&RecordLine);
    sgFunctionLines.clear();
    mpCon->AddCallback(&fn);
    mpCon->AddCallback(&checker);
    ConsoleBase::Log(2, "Dialog System") << "hello " << String("world") << "\n";
    EXPECT_EQ(sgFunctionLines, std::vector<std::string>{"hello world"});

    MetaClassDescription* lineDesc = MetaClassDescription_Typed<TextBuffer::Line>::GetMetaClassDescription();
    EXPECT_EQ(checker.mpDesc, lineDesc);
    EXPECT_STREQ(lineDesc->mTypeName, "TextBuffer::Line");
    ASSERT_NE(lineDesc->mpFirstMember, nullptr);
    EXPECT_STREQ(lineDesc->mpFirstMember->mMemberName, "mLength");
    EXPECT_EQ(lineDesc->mpFirstMember->mOffset, 0);
    mpCon->RemoveCallback(&fn);
    mpCon->RemoveCallback(&checker);
}

TEST_F(ConsoleTest, RemoveCallbackRemovesEveryEntryOfThatCallable)
{
    RecordingListener twice, once;
    mpCon->AddCallback(&twice);
    mpCon->AddCallback(&once);
    mpCon->AddCallback(&twice);
    ConsoleBase::Log(1) << "x\n";
    EXPECT_EQ(twice.mSeen.size(), 2u);
    mpCon->RemoveCallback(&twice);
    ConsoleBase::Log(1) << "y\n";
    EXPECT_EQ(twice.mSeen.size(), 2u);
    EXPECT_EQ(once.mSeen.size(), 2u);
    mpCon->RemoveCallback(&once);
}

TEST_F(ConsoleTest, ListenerMayRemoveItselfWhileCalled)
{
    struct SelfRemoving : public FunctionBase {
        void Call(void*, const MetaClassDescription*) const override
        {
            ++mCalls;
            ConsoleBase::pgCon->RemoveCallback(const_cast<SelfRemoving*>(this));
        }
        mutable int mCalls = 0;
    } self;
    RecordingListener after;
    mpCon->AddCallback(&self);
    mpCon->AddCallback(&after);
    ConsoleBase::Log(1) << "one\ntwo\n";
    EXPECT_EQ(self.mCalls, 1);
    EXPECT_EQ(after.mSeen.size(), 2u);
    mpCon->RemoveCallback(&after);
}

TEST_F(ConsoleTest, LinesFromOtherThreadsArriveWholeAndInOrder)
{
    RecordingListener listener;
    mpCon->AddCallback(&listener);
    const int kLines = 3000;
    auto write = [&](int id) {
        for (int i = 0; i < kLines; ++i) {
            if (id == 2) {  // the stamp-then-insert form
                ConsoleBase::pgCon->SetLevel(3);
                ConsoleBase::pgCon->SetCategory(nullptr);
                *ConsoleBase::pgCon << "writer " << id << " line " << i << "\n";
            } else {
                ConsoleBase::Log(1 + id, id == 1 ? "Cache" : nullptr) << "writer " << id << " line " << i << "\n";
            }
        }
    };
    std::thread first(write, 1), second(write, 2);
    write(0);  // the console's own thread writes meanwhile
    first.join();
    second.join();
    // The console's own thread takes the other threads' lines after its next line, or when asked.
    mpCon->DeliverPendingLines();
    // Every line whole, with its stamp, each writer's in the order written.
    int next[3] = {0, 0, 0};
    for (const SeenLine& seen : listener.mSeen) {
        int id = -1, line = -1;
        ASSERT_EQ(sscanf(seen.mText.c_str(), "writer %d line %d", &id, &line), 2) << seen.mText;
        ASSERT_TRUE(id >= 0 && id <= 2) << seen.mText;
        EXPECT_EQ(seen.mText, "writer " + std::to_string(id) + " line " + std::to_string(line));
        EXPECT_EQ(line, next[id]++) << seen.mText;
        EXPECT_EQ(seen.mLevel, 1 + id);
        EXPECT_STREQ(seen.mpCategory, id == 1 ? "Cache" : nullptr);
    }
    EXPECT_EQ(next[0] + next[1] + next[2], 3 * kLines);

    // A printed line prints once, from the thread that wrote it, before the owner takes it.
    listener.mSeen.clear();
    testing::internal::CaptureStderr();
    std::thread([] {
        ConsoleBase::Log(0) << "from a worker"
                            << "\n";
    }).join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "from a worker\n");
    EXPECT_TRUE(listener.mSeen.empty());
    testing::internal::CaptureStderr();
    ConsoleBase::Log(1) << "own line\n";  // the owner's next line brings it in after itself
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(listener.mSeen.size(), 2u);
    EXPECT_EQ(listener.mSeen[0].mText, "own line");
    EXPECT_EQ(listener.mSeen[1].mText, "from a worker");
    EXPECT_EQ(RingLines(mpCon->GetTextBuffer()).back(), "from a worker");
    mpCon->RemoveCallback(&listener);
}

TEST(ConsoleNoGlobal, LogBeforeTheConsoleExistsIsDiscarded)
{
    ConsoleBase* saved = ConsoleBase::pgCon;
    ConsoleBase::pgCon = nullptr;
    testing::internal::CaptureStderr();
    ConsoleBase::Log(-1, "Cache") << "lost " << 1 << "\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(ConsoleBase::Log(0).IsEnabled());

    // A console destroyed while global leaves no dangling pointer behind.
    ConsoleBase* con = new ConsoleBase;
    ConsoleBase::pgCon = con;
    delete con;
    EXPECT_EQ(ConsoleBase::pgCon, nullptr);
    ConsoleBase::pgCon = saved;
}

// The ring keeps a complete run of the newest lines whatever the line
// lengths; checked against the plain list of lines written.
TEST_F(ConsoleTest, RingHoldsTheNewestLinesIntact)
{
    TextBuffer& tb = mpCon->GetTextBuffer();
    std::vector<std::string> written;
    uint32_t seed = 12345;
    size_t bytes = 0;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Mostly short lines, now and then one of several hundred bytes.
        int len = (seed >> 16) % 40;
        if (i % 17 == 0)
            len = 300 + (seed >> 8) % 900;
        std::string text = std::to_string(i) + ":" + std::string(size_t(len), char('a' + i % 26));
        ConsoleBase::Log(1) << text << "\n";
        written.push_back(text);
        bytes += text.size();

        std::vector<std::string> ring = RingLines(tb);
        ASSERT_FALSE(ring.empty()) << i;
        ASSERT_LE(ring.size(), written.size());
        // The ring is exactly the last ring.size() lines written.
        for (size_t k = 0; k < ring.size(); ++k)
            ASSERT_EQ(ring[k], written[written.size() - ring.size() + k]) << i;
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_GT(bytes, 10u * 2048u);

    // After many short lines the block is full of them.
    for (int i = 0; i < 200; ++i)
        ConsoleBase::Log(1) << "s" << i << "\n";
    EXPECT_GE(RingLines(tb).size(), 30u);
    EXPECT_EQ(RingLines(tb).back(), "s199");

    ConsoleBase::Log(1) << "partial text";
    EXPECT_STREQ(tb.mpCurLine->Text(), "partial text");
}

TEST_F(ConsoleTest, LineReachingTheEndContinuesAtTheStart)
{
    TextBuffer& tb = mpCon->GetTextBuffer();
    // Fill with short lines until the current line starts in the last 300 bytes.
    int i = 0;
    while (reinterpret_cast<char*>(tb.mpCurLine) < tb.mpBufferEnd - 300)
        ConsoleBase::Log(1) << "line " << i++ << "\n";
    TextBuffer::Line* oldCopy = tb.mpCurLine;

    const std::string longText(500, 'L');
    ConsoleBase::Log(1) << longText;
    EXPECT_EQ(tb.mpCurLine, tb.GetFirstLine());
    EXPECT_EQ(std::string(tb.mpCurLine->Text()), longText);
    EXPECT_EQ(tb.mpCurLine->mFlags & TextBuffer::kAbandoned, 0);
    EXPECT_NE(oldCopy->mFlags & TextBuffer::kAbandoned, 0);
    EXPECT_EQ(longText.compare(0, strlen(oldCopy->Text()), oldCopy->Text()), 0);

    ConsoleBase::Log(1) << "\n";
    std::vector<std::string> ring = RingLines(tb);
    ASSERT_FALSE(ring.empty());
    EXPECT_EQ(ring.back(), longText);
    EXPECT_EQ(ring[ring.size() - 2], "line " + std::to_string(i - 1));
}

TEST_F(ConsoleTest, LineLongerThanTheBlockIsCut)
{
    RecordingListener listener;
    mpCon->AddCallback(&listener);
    TextBuffer& tb = mpCon->GetTextBuffer();
    ConsoleBase::Log(1) << "before\n" << std::string(5000, 'z') << "\nafter\n";
    ASSERT_EQ(listener.mSeen.size(), 3u);
    const std::string& cut = listener.mSeen[1].mText;
    EXPECT_EQ(cut, std::string(cut.size(), 'z'));
    EXPECT_EQ(int(cut.size()), ConsoleBase::kLineBufferSize - TextBuffer::kHeaderSize - 1);
    EXPECT_EQ(listener.mSeen[2].mText, "after");
    EXPECT_EQ(RingLines(tb).back(), "after");

    // The platform print cuts at 1023 characters.
    testing::internal::CaptureStderr();
    ConsoleBase::Log(0) << std::string(1500, 'p') << "\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(1023, 'p'));
    mpCon->RemoveCallback(&listener);
}

// Out of memory is exactly when the console has most to say: a ring the heap refuses, or a
// line that needs a block to move to the start, still gives every line to the listeners.
TEST(ConsoleOutOfMemory, ARefusedRingStillDeliversLines)
{
    ConsoleBase* saved = ConsoleBase::pgCon;
    MacHeap::FailThreadAllocation(1);
    {
        ConsoleBase con;
        EXPECT_TRUE(MacHeap::ThreadAllocationFailed());
        ConsoleBase::pgCon = &con;
        RecordingListener listener;
        con.AddCallback(&listener);
        const std::string longText(600, 'x');
        ConsoleBase::Log(1) << "Out of memory\n" << longText << "\nafter\n";
        ASSERT_EQ(listener.mSeen.size(), 3u);
        EXPECT_EQ(listener.mSeen[0].mText, "Out of memory");
        // A line longer than the small ring is cut.
        EXPECT_FALSE(listener.mSeen[1].mText.empty());
        EXPECT_EQ(longText.compare(0, listener.mSeen[1].mText.size(), listener.mSeen[1].mText), 0);
        EXPECT_EQ(listener.mSeen[2].mText, "after");
        EXPECT_EQ(RingLines(con.GetTextBuffer()).back(), "after");
        con.RemoveCallback(&listener);
    }
    MacHeap::FailThreadAllocation(0);
    ConsoleBase::pgCon = saved;
}

TEST_F(ConsoleTest, ALineThatCannotMoveToTheStartIsCut)
{
    RecordingListener listener;
    mpCon->AddCallback(&listener);
    TextBuffer& tb = mpCon->GetTextBuffer();
    int i = 0;
    while (reinterpret_cast<char*>(tb.mpCurLine) < tb.mpBufferEnd - 300)
        ConsoleBase::Log(1) << "line " << i++ << "\n";
    listener.mSeen.clear();

    const std::string longText(500, 'L');
    MacHeap::FailThreadAllocation(1);
    ConsoleBase::Log(1) << longText << "\nafter\n";
    EXPECT_TRUE(MacHeap::ThreadAllocationFailed());
    MacHeap::FailThreadAllocation(0);

    // The head of the line that fitted before the end of the block, and nothing after it.
    ASSERT_EQ(listener.mSeen.size(), 2u);
    const std::string& cut = listener.mSeen[0].mText;
    EXPECT_GT(cut.size(), 200u);
    EXPECT_LT(cut.size(), 300u);
    EXPECT_EQ(cut, std::string(cut.size(), 'L'));
    EXPECT_EQ(listener.mSeen[1].mText, "after");
    std::vector<std::string> ring = RingLines(tb);
    ASSERT_GE(ring.size(), 3u);
    EXPECT_EQ(ring[ring.size() - 3], "line " + std::to_string(i - 1));
    EXPECT_EQ(ring[ring.size() - 2], cut);
    EXPECT_EQ(ring.back(), "after");
    mpCon->RemoveCallback(&listener);
}
