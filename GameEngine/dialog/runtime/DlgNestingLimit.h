#pragma once
// A count of nested calls against a limit, for work that may lead back into itself (a chain
// running its own node, a begin callback starting a run). Each level holds a Scope for its life
// and asks MayEnter before starting the next one. Past the limit the first refusal answers
// eRefusedFirst, so the caller writes its line once; from then on every start is refused until the
// outermost Scope has gone, so the levels unwind instead of each starting its other work anew.
//
//   static DlgNestingLimit smNesting{32};
//   if (smNesting.MayEnter() != DlgNestingLimit::eAllowed)
//       return;  // the caller's line on eRefusedFirst
//   DlgNestingLimit::Scope scope(smNesting);
//
// Main thread only.

class DlgNestingLimit {
public:
    enum Entry { eAllowed, eRefusedFirst, eRefused };

    // One level of nesting for the scope's life.
    class Scope {
    public:
        explicit Scope(DlgNestingLimit& limit) : mLimit(limit) { ++mLimit.mDepth; }
        ~Scope()
        {
            if (--mLimit.mDepth == 0)
                mLimit.mbTooDeep = false;
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        DlgNestingLimit& mLimit;
    };

    explicit constexpr DlgNestingLimit(int maxDepth) : mMaxDepth(maxDepth) {}
    DlgNestingLimit(const DlgNestingLimit&) = delete;
    DlgNestingLimit& operator=(const DlgNestingLimit&) = delete;

    // Whether one more level may begin inside the scopes on the stack.
    Entry MayEnter()
    {
        if (mbTooDeep)
            return eRefused;
        if (mDepth < mMaxDepth)
            return eAllowed;
        mbTooDeep = true;
        return eRefusedFirst;
    }
    // Whether starts are being refused (since one went too deep inside the outermost scope).
    bool IsRefusing() const { return mbTooDeep; }

private:
    const int mMaxDepth;
    int mDepth = 0;          // scopes on the stack
    bool mbTooDeep = false;  // refused once since the outermost scope began
};
