/*
 * Holds the engine log. Insertions reach ConsoleStreamBuf, and unitbuf flushes each one through
 * sync into ConsoleBase::AddChar. On a newline, CompletedLine stamps the current line with level
 * and category, prints it when at or under the threshold and calls the listeners. TextBuffer then
 * ends the line. TextBuffer keeps lines with headers in one block, wrapping to the start and
 * unlinking older lines that new text covers.
 */
#include "core/ConsoleBase.h"

#include "core/DebugPrint.h"
#include "core/MacHeap.h"
#include "meta/FunctionBase.h"
#include "meta/MetaClassDescription_Typed.h"

#include <cstdio>
#include <cstring>

ConsoleBase* ConsoleBase::pgCon = nullptr;

ZQ_META_CLASS_NAME_DEFINE(TextBuffer::Line, "TextBuffer::Line")

// ---------------------------------------------------------------- TextBuffer

void TextBuffer::Line::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sLength;
    ZQ_META_MEMBER(pDesc, sLength, TextBuffer::Line, mLength, 0);
}

// Rounds up to the next multiple of the power-of-two alignment. For example, with 8, an address
// ending 0x13 becomes 0x18.
static char* AlignLineStart(char* p)
{
    const uintptr_t a = alignof(TextBuffer::Line);
    return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + a - 1) & ~(a - 1));
}

// Length 1 counts only the terminator. mpNext is left as it was.
static void ClearLine(TextBuffer::Line* line, int32_t flags)
{
    line->mLength = 1;
    line->mFlags = flags;
    line->mpCategory = nullptr;
    line->mLevel = 0;
    line->Text()[0] = 0;
}

// The block is zeroed, and the first line sits at its start with nothing after it.
TextBuffer::TextBuffer(int size)
{
    // Room for at least two lines, or the ring cannot turn.
    if (size < 2 * kMinLineSize)
        size = 2 * kMinLineSize;
    mSize = size;
    mpBufferStart = static_cast<char*>(MacHeap::Alloc(size));
    memset(mpBufferStart, 0, size_t(size));
    mpBufferEnd = mpBufferStart + size;
    mpCurLine = GetFirstLine();
    ClearLine(mpCurLine, 0);
    mpCurLine->mpNext = nullptr;
}

TextBuffer::~TextBuffer() { MacHeap::Free(mpBufferStart); }

// The old terminator is overwritten and a new one is written after it. For example, "ab" (length
// 3) plus 'c' gives "abc" (length 4). The caller checks there is room.
void TextBuffer::AppendToCurLine(char c)
{
    Line* cur = mpCurLine;
    char* text = cur->Text();
    text[cur->mLength - 1] = c;
    text[cur->mLength] = 0;
    ++cur->mLength;
}

// The newline itself is never stored; it only ends the line.
void TextBuffer::AddChar(char c)
{
    if (c == '\n') {
        EndCurLine();
        return;
    }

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

    // The text is copied without its terminator and replayed from the block start, so it meets the
    // same overrun rules. A line longer than the block is cut when the replay reaches the end.
    const int n = cur->mLength - 1;
    char* copy = static_cast<char*>(MacHeap::Alloc(n > 0 ? n : 1));
    memcpy(copy, cur->Text(), size_t(n));
    cur->mFlags |= kAbandoned;
    ClearLine(start, cur->mFlags & ~kAbandoned);  // keeps start's mpNext
    mpCurLine = start;
    for (int i = 0; i < n; ++i)
        AddChar(copy[i]);
    MacHeap::Free(copy);
    AddChar(c);
}

// The next line starts aligned past this line's terminator. Too little room wraps it to the block
// start.
void TextBuffer::EndCurLine()
{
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
    // The whole member array is the put area; sync empties it and sets it again.
    setp(mPutArea, mPutArea + kPutAreaSize);
}

int ConsoleBase::ConsoleStreamBuf::sync()
{
    // Text always goes to the global console; a console written before there
    // is one keeps its own text.
    if (ConsoleBase::pgCon)
        mpConsole = ConsoleBase::pgCon;
    char* end = pptr();
    for (char* p = pbase(); p < end; ++p)
        mpConsole->AddChar(*p);
    setp(mPutArea, mPutArea + kPutAreaSize);
    return 0;
}

ConsoleBase::ConsoleStreamBuf::int_type ConsoleBase::ConsoleStreamBuf::underflow() { return 0; }

// Pending text is flushed first, then c goes straight to the console without buffering.
ConsoleBase::ConsoleStreamBuf::int_type ConsoleBase::ConsoleStreamBuf::overflow(int_type c)
{
    if (pptr() > pbase() && sync() != 0)
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        if (ConsoleBase::pgCon)
            mpConsole = ConsoleBase::pgCon;
        mpConsole->AddChar(traits_type::to_char_type(c));
    }
    return 0;
}

// --------------------------------------------------------------- ConsoleBase

ConsoleBase::ConsoleBase() : ConsoleBase(true) {}

// ostream starts with a null buffer because the base is built before mStreamBuf exists. unitbuf
// then flushes every insertion to the text buffer.
ConsoleBase::ConsoleBase(bool enabled)
    : std::ostream(nullptr), mStreamBuf(this), mTextBuffer(kLineBufferSize), mName("Unnamed console"),
      mPrintThreshold(0), mCurLevel(0), mpCurCategory(nullptr), mbEnabled(enabled)
{
    rdbuf(&mStreamBuf);
    setf(std::ios::unitbuf);
}

ConsoleBase::~ConsoleBase()
{
    mListeners.clear();
    if (pgCon == this)
        pgCon = nullptr;
}

// The stamp stays on the console for later lines until changed. The fallback console is built
// disabled, so insertions skip formatting.
ConsoleBase& ConsoleBase::Log(int level, const char* category)
{
    if (!pgCon) {
        static ConsoleBase sNullConsole(false);
        return sNullConsole;
    }
    pgCon->mCurLevel = level;
    pgCon->mpCurCategory = category;
    return *pgCon;
}

void ConsoleBase::AddCallback(Ptr<FunctionBase> callback) { mListeners.push_back(callback); }

void ConsoleBase::RemoveCallback(Ptr<FunctionBase> callback) { mListeners.remove(callback); }

void ConsoleBase::AddChar(char c)
{
    if (c == '\n')
        CompletedLine();
    mTextBuffer.AddChar(c);
}

// Runs before the newline reaches TextBuffer, so the current line is still the one just completed.
// It prints when its level is at or under mPrintThreshold.
void ConsoleBase::CompletedLine()
{
    TextBuffer::Line* line = mTextBuffer.GetCurLine();
    line->mLevel = mCurLevel;
    line->mpCategory = mpCurCategory;
    if (mPrintThreshold >= line->mLevel)
        PrintDebugTextf("%s\n", line->Text());

    // A listener may remove itself while it runs.
    for (auto it = mListeners.begin(); it != mListeners.end();) {
        // The next position is taken before the call, so removing the current listener does not
        // break the loop.
        auto next = std::next(it);
        FunctionBase* callback = *it;
        if (callback)
            (*callback)(*line);
        it = next;
    }
}
