#pragma once
// The engine log.  A writer stamps the global console with a level and a
// category, inserts text with the stream operators and ends each line with
// "\n":
//
//     ConsoleBase::pgCon->SetLevel(0);
//     ConsoleBase::pgCon->SetCategory("Cache");
//     *ConsoleBase::pgCon << "Loaded " << name << "\n";
//
// or, equivalently and safe before the console exists:
//
//     ConsoleBase::Log(0, "Cache") << "Loaded " << name << "\n";
//
// Lines at or below the print threshold go to stderr; every line reaches the
// listeners.  The threshold is 0 (what a player needs) unless the program asked
// for more before the console was made (SetDefaultPrintThreshold).
//
// The console belongs to the thread that made it (the main thread).  Any other
// thread may write too: its text gathers in a console of its own (one per
// thread), and each finished line is printed at once and queued; the owning
// thread files the queued lines into its ring and hands them to the listeners
// after its own next line, or when it calls DeliverPendingLines.  Lines of one
// thread keep their order.

#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "core/thread/CriticalSection.h"
#include "meta/description/MetaClassNameFwd.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <ostream>
#include <streambuf>

class FunctionBase;
class MetaClassDescription;

// Ring of the most recent console lines in one engine-heap block.
class TextBuffer {
public:
    // Header followed by the line's text and its terminating zero.  Lines sit
    // at alignof(Line) boundaries so the header is always aligned.
    struct Line {
        int32_t mLength;         // text bytes including the terminator
        int32_t mFlags;          // kAbandoned: continued at the buffer start
        const char* mpCategory;  // console category, null for none
        int32_t mLevel;
        Line* mpNext;  // line after this one in the ring, or null
        char mText[4];

        char* Text() { return reinterpret_cast<char*>(this) + kHeaderSize; }
        const char* Text() const { return reinterpret_cast<const char*>(this) + kHeaderSize; }

        // Listeners are called with a line through the generic call.
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    };

    static constexpr int32_t kAbandoned = 0x1000;
    static constexpr int kHeaderSize = int(offsetof(Line, mText));
    static constexpr int kMinLineSize = int(sizeof(Line));

    explicit TextBuffer(int size);
    ~TextBuffer();
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    void AddChar(char c);
    void EndCurLine();

    Line* GetCurLine() const { return mpCurLine; }
    Line* GetFirstLine() const { return reinterpret_cast<Line*>(mpBufferStart); }

    char* mpBufferStart;
    char* mpBufferEnd;
    int32_t mSize;
    Line* mpCurLine;

    // When the heap refuses the block, the ring runs in this small one: lines still reach the
    // listeners, cut at its size.
    static constexpr int kFallbackSize = 256;

private:
    void AppendToCurLine(char c);

    bool mbCutting = false;  // the current line could not move to the start: the rest is dropped
    alignas(Line) char mFallback[kFallbackSize];
};

ZQ_META_CLASS_NAME_EXTERN(TextBuffer::Line);

class ConsoleBase : public std::ostream {
public:
    class ConsoleStreamBuf : public std::streambuf {
    public:
        static constexpr int kPutAreaSize = 3712;

        explicit ConsoleStreamBuf(ConsoleBase* pConsole);

    protected:
        int sync() override;
        int_type underflow() override;
        int_type overflow(int_type c) override;

    private:
        char mPutArea[kPutAreaSize];
        ConsoleBase* mpConsole;
    };

    static constexpr int kLineBufferSize = 2048;

    ConsoleBase();
    ~ConsoleBase() override;
    ConsoleBase(const ConsoleBase&) = delete;
    ConsoleBase& operator=(const ConsoleBase&) = delete;

    // The one console; null until the engine record makes it.
    static ConsoleBase* pgCon;

    // Stamps the global console for one message and answers it; before the
    // console exists answers a console that discards everything.
    static ConsoleBase& Log(int level, const char* category = nullptr);

    void SetLevel(int level) { Writer().mCurLevel = level; }
    void SetCategory(const char* category) { Writer().mpCurCategory = category; }
    int GetLevel() const { return mCurLevel; }
    const char* GetCategory() const { return mpCurCategory; }
    bool IsEnabled() const { return mbEnabled; }
    int GetPrintThreshold() const { return mPrintThreshold; }
    // The print threshold of consoles made from now on, the engine's included.
    static void SetDefaultPrintThreshold(int threshold) { smDefaultPrintThreshold = threshold; }
    static int GetDefaultPrintThreshold() { return smDefaultPrintThreshold; }
    const String& GetName() const { return mName; }
    TextBuffer& GetTextBuffer() { return mTextBuffer; }

    void AddCallback(Ptr<FunctionBase> callback);
    void RemoveCallback(Ptr<FunctionBase> callback);

    void AddChar(char c);
    void CompletedLine();

    // Whether the calling thread is the one the console belongs to.
    bool IsOwnerThread() const { return pthread_equal(mOwnerThread, pthread_self()) != 0; }
    // On the owning thread, between lines: files the lines other threads finished into the
    // ring and calls the listeners with them.  Anywhere else it does nothing.
    void DeliverPendingLines();

    // Every insertion checks the enabled flag first; on another thread it goes to that
    // thread's own console.
    template <class T>
    ConsoleBase& operator<<(const T& value)
    {
        if (mbEnabled)
            static_cast<std::ostream&>(Writer()) << value;
        return *this;
    }
    ConsoleBase& operator<<(std::ostream& (*manip)(std::ostream&))
    {
        if (mbEnabled)
            manip(Writer());
        return *this;
    }
    ConsoleBase& operator<<(std::ios_base& (*manip)(std::ios_base&))
    {
        if (mbEnabled)
            manip(Writer());
        return *this;
    }

private:
    enum Kind { kDisabled, kRelay };
    // A line another thread finished, waiting for the owning thread.
    struct PendingLine {
        PendingLine* mpNext;
        int32_t mLevel;
        const char* mpCategory;
        char mText[1];
    };

    explicit ConsoleBase(Kind kind);

    // This console on its own thread, else the calling thread's console aimed at this one.
    ConsoleBase& Writer() { return IsOwnerThread() ? *this : RelayFor(this); }
    static ConsoleBase& RelayFor(ConsoleBase* target);
    // Prints a line finished on another thread and queues it for the owning thread.
    void PostLine(const char* text, int32_t level, const char* category);
    void CallListeners(TextBuffer::Line& line);

    ConsoleStreamBuf mStreamBuf;
    TextBuffer mTextBuffer;
    String mName;
    static int smDefaultPrintThreshold;
    int32_t mPrintThreshold;
    int32_t mCurLevel;
    const char* mpCurCategory;
    bool mbEnabled;
    std::list<Ptr<FunctionBase>> mListeners;

    pthread_t mOwnerThread;
    ConsoleBase* mpRelayTarget;  // a thread's own console: where its lines go; else null
    bool mbRelay;
    bool mbDelivering;
    CRITICAL_SECTION mPendingLock;
    PendingLine* mpPendingHead;  // read without the lock only through atomic loads
    PendingLine* mpPendingTail;

    friend class ConsoleStreamBuf;
};
