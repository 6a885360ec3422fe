#pragma once
// A list of callables called together with one argument, in the order they were added.
// The list owns its callables (except those flagged kNotOwnedByList) and deletes them when they
// are removed. While the list is being called, a callable may remove itself or any other one (a
// removed one that was still to come is not called) and may add new ones, which are called from
// the next call of the list on; calls of the list from inside a callable nest.
//
// Script functions join a list by name or by their place on the script state's stack; their
// callables come from the script host through MetaScriptServices. Without a script host those two
// forms add nothing.

#include "core/containers/LinkedListBase.h"
#include "meta/props/FunctionBase.h"
#include "meta/props/MetaScriptServices.h"

class String;

template <class T>
class Callbacks {
public:
    Callbacks() = default;
    ~Callbacks() { Clear(); }
    Callbacks(const Callbacks&) = delete;
    Callbacks& operator=(const Callbacks&) = delete;

    // Binds `method` of O to `object` and appends it. Adding a binding twice calls it twice.
    template <class O, class M>
    bool AddCallback(O* object, M method)
    {
        Append(new Method1<O, T, Ptr<O>>(object, method));
        return true;
    }

    // Appends a callable made elsewhere; the list takes it over unless it is flagged.
    bool AddCallback(FunctionBase* callable)
    {
        if (!callable || Contains(callable) || callable->mpPrev || callable->mpNext)
            return false;
        Append(callable);
        return true;
    }

    // Appends a callable for the script function of that name; false without a script host.
    bool AddCallback(const String& functionName)
    {
        return AddCallback(MetaScriptServices::Get().MakeCallableByName(functionName));
    }

    // Appends a callable for the script function at that index of the script state's stack.
    bool AddCallback(int stackIndex)
    {
        return AddCallback(MetaScriptServices::Get().MakeCallableByStackIndex(stackIndex));
    }

    // Removes the first callback bound to the same object and method.
    template <class O, class M>
    bool RemoveCallback(O* object, M method)
    {
        const Method1<O, T, Ptr<O>> wanted(object, method);
        for (FunctionBase* callable = mList.mpHead; callable; callable = callable->mpNext) {
            if (callable->Equals(wanted))
                return RemoveCallback(callable);
        }
        return false;
    }

    // Unlinks a callable of this list and deletes it unless flagged. A callable that is not in
    // this list is left alone (and stays its owner's): the result is false.
    bool RemoveCallback(FunctionBase* callable)
    {
        if (!callable || !Contains(callable))
            return false;
        Unlink(callable);
        return true;
    }

    // Removes every callback bound to `object`; returns how many.
    int RemoveCallbacks(void* object)
    {
        int removed = 0;
        for (FunctionBase* callable = mList.mpHead; callable;) {
            FunctionBase* next = callable->mpNext;
            if (callable->GetMethodObj() == object) {
                Unlink(callable);
                ++removed;
            }
            callable = next;
        }
        return removed;
    }

    void Clear()
    {
        while (FunctionBase* callable = mList.mpHead)
            Unlink(callable);
    }

    // Calls every callback the list holds as the call starts.
    void operator()(const T& argument) const
    {
        CallEach([&argument](FunctionBase& callable) { callable(argument); });
    }
    void operator()(T* argument) const
    {
        CallEach([argument](FunctionBase& callable) { callable(argument); });
    }

    int GetNumCallbacks() const { return mList.mCount; }
    FunctionBase* GetFirst() const { return mList.mpHead; }

private:
    // One running call of the list: the next callable to call (null when none is left) and the
    // last one it calls. Removals move them past the removed callable.
    struct Cursor {
        FunctionBase* mpNext;
        FunctionBase* mpLast;
        Cursor* mpOuter;
    };

    template <class Call>
    void CallEach(const Call& call) const
    {
        Cursor cursor{mList.mpHead, mList.mpTail, mpCursors};
        mpCursors = &cursor;
        while (FunctionBase* callable = cursor.mpNext) {
            cursor.mpNext = callable == cursor.mpLast ? nullptr : callable->mpNext;
            call(*callable);
        }
        mpCursors = cursor.mpOuter;
    }

    void Append(FunctionBase* callable) { mList.push_back(callable); }

    bool Contains(const FunctionBase* callable) const
    {
        for (const FunctionBase* c = mList.mpHead; c; c = c->mpNext) {
            if (c == callable)
                return true;
        }
        return false;
    }

    void Unlink(FunctionBase* callable)
    {
        for (Cursor* cursor = mpCursors; cursor; cursor = cursor->mpOuter) {
            if (callable == cursor->mpLast) {
                cursor->mpLast = callable->mpPrev;
                if (callable == cursor->mpNext)
                    cursor->mpNext = nullptr;
            } else if (callable == cursor->mpNext) {
                cursor->mpNext = callable->mpNext;
            }
        }
        mList.remove(callable);
        if (!(callable->mFlags & FunctionBase::kNotOwnedByList))
            delete callable;
    }

    LinkedListBase<FunctionBase, 0> mList;
    mutable Cursor* mpCursors = nullptr;  // the running calls, innermost first
};
