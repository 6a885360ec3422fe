#include "core/debug/ConsoleBase.h"

#include "core/debug/DebugPrint.h"
#include "core/memory/MacHeap.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/props/FunctionBase.h"

#include <cstdio>
#include <cstring>

ConsoleBase* ConsoleBase::pgCon = nullptr;
int ConsoleBase::smDefaultPrintThreshold = 0;

ZQ_META_CLASS_NAME_DEFINE(TextBuffer::Line, "TextBuffer::Line")

// ---------------------------------------------------------------- TextBuffer

void TextBuffer::Line::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sLength;
    ZQ_META_MEMBER(pDesc, sLength, TextBuffer::Line, mLength, 0);
}

static char* AlignLineStart(char* p)
{
    const uintptr_t a = alignof(TextBuffer::Line);
    return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + a - 1) & ~(a - 1));
}

static void ClearLine(TextBuffer::Line* line, int32_t flags)
{
    line->mLength = 1;
    line->mFlags = flags;
    line->mpCategory = nullptr;
    line->mLevel = 0;
    line->Text()[0] = 0;
}

TextBuffer::TextBuffer(int size)
{
    // Room for at least two lines, or the ring cannot turn.
    if (size < 2 * kMinLineSize)
        size = 2 * kMinLineSize;
    mpBufferStart = static_cast<char*>(MacHeap::Alloc(size));
    if (!mpBufferStart) {
        mpBufferStart = mFallback;
        size = kFallbackSize;
    }
    mSize = size;
    memset(mpBufferStart, 0, size_t(size));
    mpBufferEnd = mpBufferStart + size;
    mpCurLine = GetFirstLine();
    ClearLine(mpCurLine, 0);
    mpCurLine->mpNext = nullptr;
}

TextBuffer::~TextBuffer()
{
    if (mpBufferStart != mFallback)
        MacHeap::Free(mpBufferStart);
}

void TextBuffer::AppendToCurLine(char c)
{
    Line* cur = mpCurLine;
    char* text = cur->Text();
    text[cur->mLength - 1] = c;
    text[cur->mLength] = 0;
    ++cur->mLength;
}

void TextBuffer::AddChar(char c)
{
    if (c == '\n') {
        EndCurLine();
        return;
    }

    if (mbCutting)
        return;
    Line* cur = mpCurLine;
    char* newTerm = cur->Text() + cur->mLength;  // where the new terminator goes

    if (cur->mpNext) {
        // An older line follows; the one we are about to reach is dropped.
        if (reinterpret_cast<char*>(cur->mpNext) <= newTerm)
            cur->mpNext = cur->mpNext->mpNext;
        AppendToCurLine(c);
        return;
    }
    if (newTerm < mpBufferEnd) {
        AppendToCurLine(c);
        return;
    }

    // The line reached the end of the block.  A line that already starts at
    // the block start cannot move: the rest of it is cut.
    Line* start = GetFirstLine();
    if (cur == start)
        return;

    // Without a block to move it through (the heap is exhausted, and these are the lines that
    // say so) the line stays where it is and is cut here.
    const int n = cur->mLength - 1;
    char* copy = static_cast<char*>(MacHeap::Alloc(n > 0 ? n : 1));
    if (!copy) {
        mbCutting = true;
        return;
    }
    memcpy(copy, cur->Text(), size_t(n));
    cur->mFlags |= kAbandoned;
    ClearLine(start, cur->mFlags & ~kAbandoned);  // keeps start's mpNext
    mpCurLine = start;
    for (int i = 0; i < n; ++i)
        AddChar(copy[i]);
    MacHeap::Free(copy);
    AddChar(c);
}

void TextBuffer::EndCurLine()
{
    mbCutting = false;
    Line* cur = mpCurLine;
    char* next = AlignLineStart(cur->Text() + cur->mLength);
    Line* older = cur->mpNext;
    const ptrdiff_t room = mpBufferEnd - next;

    Line* newLine;
    if (room < kMinLineSize || (room == kMinLineSize && !older)) {
        cur->mpNext = nullptr;
        newLine = GetFirstLine();  // keeps the older lines it links to
    } else {
        // Older lines whose header the new line would cover leave the ring.
        while (older && reinterpret_cast<char*>(older) < next + kMinLineSize)
            older = older->mpNext;
        newLine = reinterpret_cast<Line*>(next);
        newLine->mpNext = older;
        cur->mpNext = newLine;
    }
    ClearLine(newLine, 0);
    mpCurLine = newLine;
}

// ---------------------------------------------------------- ConsoleStreamBuf

ConsoleBase::ConsoleStreamBuf::ConsoleStreamBuf(ConsoleBase* pConsole) : mpConsole(pConsole)
{
    setp(mPutArea, mPutArea + kPutAreaSize);
}

// Text always goes to the global console when this thread may write it; a console
// written before there is one keeps its own text, and a thread's own console keeps
// what its thread writes.
static ConsoleBase* DeliveryTarget(ConsoleBase* own, bool relay)
{
    ConsoleBase* global = ConsoleBase::pgCon;
    return !relay && global && global->IsOwnerThread() ? global : own;
}

int ConsoleBase::ConsoleStreamBuf::sync()
{
    mpConsole = DeliveryTarget(mpConsole, mpConsole->mbRelay);
    char* end = pptr();
    for (char* p = pbase(); p < end; ++p)
        mpConsole->AddChar(*p);
    setp(mPutArea, mPutArea + kPutAreaSize);
    return 0;
}

ConsoleBase::ConsoleStreamBuf::int_type ConsoleBase::ConsoleStreamBuf::underflow() { return 0; }

ConsoleBase::ConsoleStreamBuf::int_type ConsoleBase::ConsoleStreamBuf::overflow(int_type c)
{
    if (pptr() > pbase() && sync() != 0)
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        mpConsole = DeliveryTarget(mpConsole, mpConsole->mbRelay);
        mpConsole->AddChar(traits_type::to_char_type(c));
    }
    return 0;
}

// --------------------------------------------------------------- ConsoleBase

ConsoleBase::ConsoleBase()
    : std::ostream(nullptr), mStreamBuf(this), mTextBuffer(kLineBufferSize), mName("Unnamed console"),
      mPrintThreshold(smDefaultPrintThreshold), mCurLevel(0), mpCurCategory(nullptr), mbEnabled(true),
      mOwnerThread(pthread_self()), mpRelayTarget(nullptr), mbRelay(false), mbDelivering(false), mpPendingHead(nullptr),
      mpPendingTail(nullptr)
{
    InitializeCriticalSection(&mPendingLock);
    rdbuf(&mStreamBuf);
    setf(std::ios::unitbuf);
}

ConsoleBase::ConsoleBase(Kind kind) : ConsoleBase()
{
    mbEnabled = kind != kDisabled;
    mbRelay = kind == kRelay;
}

ConsoleBase::~ConsoleBase()
{
    mListeners.clear();
    if (pgCon == this)
        pgCon = nullptr;
    while (PendingLine* line = mpPendingHead) {
        mpPendingHead = line->mpNext;
        MacHeap::Free(line);
    }
    DeleteCriticalSection(&mPendingLock);
}

ConsoleBase& ConsoleBase::Log(int level, const char* category)
{
    if (!pgCon) {
        // Never destroyed: code run from static destructors at exit (a cache flushed by its
        // owner's destructor) may still write here after every function-local static is gone.
        static ConsoleBase& sNullConsole = *new ConsoleBase(kDisabled);
        return sNullConsole;
    }
    ConsoleBase& writer = pgCon->Writer();
    writer.mCurLevel = level;
    writer.mpCurCategory = category;
    return writer;
}

ConsoleBase& ConsoleBase::RelayFor(ConsoleBase* target)
{
    thread_local ConsoleBase tRelay(kRelay);
    tRelay.mpRelayTarget = target;
    return tRelay;
}

void ConsoleBase::AddCallback(Ptr<FunctionBase> callback) { mListeners.push_back(callback); }

void ConsoleBase::RemoveCallback(Ptr<FunctionBase> callback) { mListeners.remove(callback); }

void ConsoleBase::AddChar(char c)
{
    if (c == '\n')
        CompletedLine();
    mTextBuffer.AddChar(c);
    if (c == '\n' && !mbRelay && __atomic_load_n(&mpPendingHead, __ATOMIC_ACQUIRE))
        DeliverPendingLines();
}

void ConsoleBase::CompletedLine()
{
    TextBuffer::Line* line = mTextBuffer.GetCurLine();
    line->mLevel = mCurLevel;
    line->mpCategory = mpCurCategory;
    if (mbRelay) {
        if (mpRelayTarget)
            mpRelayTarget->PostLine(line->Text(), line->mLevel, line->mpCategory);
        return;
    }
    if (mPrintThreshold >= line->mLevel)
        PrintDebugTextf("%s\n", line->Text());
    CallListeners(*line);
}

void ConsoleBase::CallListeners(TextBuffer::Line& line)
{
    // A listener may remove itself while it runs.
    for (auto it = mListeners.begin(); it != mListeners.end();) {
        auto next = std::next(it);
        FunctionBase* callback = *it;
        if (callback)
            (*callback)(line);
        it = next;
    }
}

void ConsoleBase::PostLine(const char* text, int32_t level, const char* category)
{
    // Printed by the writing thread, so the line shows even if the owner never takes it.
    if (mPrintThreshold >= level)
        PrintDebugTextf("%s\n", text);
    const size_t length = strlen(text);
    PendingLine* line = static_cast<PendingLine*>(MacHeap::Alloc(int(offsetof(PendingLine, mText) + length + 1)));
    if (!line)
        return;  // printed already; the ring and the listeners go without it
    line->mpNext = nullptr;
    line->mLevel = level;
    line->mpCategory = category;
    memcpy(line->mText, text, length + 1);
    CriticalSectionLock lock(&mPendingLock);
    if (mpPendingTail)
        mpPendingTail->mpNext = line;
    else
        __atomic_store_n(&mpPendingHead, line, __ATOMIC_RELEASE);
    mpPendingTail = line;
}

void ConsoleBase::DeliverPendingLines()
{
    // Only between lines of its own: a line in progress stays whole.
    if (mbRelay || mbDelivering || !IsOwnerThread() || mTextBuffer.GetCurLine()->mLength != 1 ||
        !__atomic_load_n(&mpPendingHead, __ATOMIC_ACQUIRE))
        return;
    PendingLine* lines;
    {
        CriticalSectionLock lock(&mPendingLock);
        lines = mpPendingHead;
        __atomic_store_n(&mpPendingHead, nullptr, __ATOMIC_RELEASE);
        mpPendingTail = nullptr;
    }
    mbDelivering = true;
    while (PendingLine* pending = lines) {
        lines = pending->mpNext;
        for (const char* p = pending->mText; *p; ++p)
            mTextBuffer.AddChar(*p);
        TextBuffer::Line* line = mTextBuffer.GetCurLine();
        line->mLevel = pending->mLevel;
        line->mpCategory = pending->mpCategory;
        CallListeners(*line);
        mTextBuffer.AddChar('\n');
        MacHeap::Free(pending);
    }
    mbDelivering = false;
}
