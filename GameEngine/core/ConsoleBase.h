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
// Lines at or below the print threshold (0) go to stderr; every line reaches
// the listeners.  Main thread only.

#include "core/Ptr.h"
#include "core/String.h"
#include "meta/MetaClassNameFwd.h"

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

private:
    void AppendToCurLine(char c);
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

    void SetLevel(int level) { mCurLevel = level; }
    void SetCategory(const char* category) { mpCurCategory = category; }
    int GetLevel() const { return mCurLevel; }
    const char* GetCategory() const { return mpCurCategory; }
    bool IsEnabled() const { return mbEnabled; }
    int GetPrintThreshold() const { return mPrintThreshold; }
    const String& GetName() const { return mName; }
    TextBuffer& GetTextBuffer() { return mTextBuffer; }

    void AddCallback(Ptr<FunctionBase> callback);
    void RemoveCallback(Ptr<FunctionBase> callback);

    void AddChar(char c);
    void CompletedLine();

    // Every insertion checks the enabled flag first.
    template <class T>
    ConsoleBase& operator<<(const T& value)
    {
        if (mbEnabled)
            static_cast<std::ostream&>(*this) << value;
        return *this;
    }
    ConsoleBase& operator<<(std::ostream& (*manip)(std::ostream&))
    {
        if (mbEnabled)
            manip(*this);
        return *this;
    }
    ConsoleBase& operator<<(std::ios_base& (*manip)(std::ios_base&))
    {
        if (mbEnabled)
            manip(*this);
        return *this;
    }

private:
    explicit ConsoleBase(bool enabled);

    ConsoleStreamBuf mStreamBuf;
    TextBuffer mTextBuffer;
    String mName;
    int32_t mPrintThreshold;
    int32_t mCurLevel;
    const char* mpCurCategory;
    bool mbEnabled;
    std::list<Ptr<FunctionBase>> mListeners;
};
