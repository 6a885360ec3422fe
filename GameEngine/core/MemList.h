/*
 * An intrusive doubly linked list: elements derive from MemListNode<T, N>, and the list keeps a
 * head, a tail and a count. N picks which node base is used, so one object can sit on several
 * lists. Elements are linked in place and the list allocates nothing.
 */
#pragma once
// Minimal intrusive list used by the memory and thread services (pool chains,
// pool registry, thread-local slots). Same field layout as the engine's
// intrusive lists; to be replaced by them.

template <class T, int N>
class MemListNode {
public:
    T* mpPrev = nullptr;
    T* mpNext = nullptr;
};

template <class T, int N>
class MemListBase {
public:
    int mCount = 0;
    T* mpHead = nullptr;
    T* mpTail = nullptr;

    constexpr MemListBase() = default;

    // The static_cast needs T to derive from MemListNode<T, N>.
    static MemListNode<T, N>* Links(T* element) { return static_cast<MemListNode<T, N>*>(element); }
    static T* Next(T* element) { return Links(element)->mpNext; }

    void PushFront(T* element)
    {
        Links(element)->mpPrev = nullptr;
        Links(element)->mpNext = mpHead;
        if (mpHead)
            Links(mpHead)->mpPrev = element;
        else
            mpTail = element;
        mpHead = element;
        ++mCount;
    }

    void PushBack(T* element)
    {
        Links(element)->mpPrev = mpTail;
        Links(element)->mpNext = nullptr;
        if (mpTail)
            Links(mpTail)->mpNext = element;
        else
            mpHead = element;
        mpTail = element;
        ++mCount;
    }

    // Links element before pos (null pos: at the tail).
    void InsertBefore(T* pos, T* element)
    {
        // pos is compared with the head first; on an empty list a null pos equals the null head
        // and goes to PushFront, with the same result as PushBack.
        if (pos == mpHead) {
            PushFront(element);
        } else if (!pos) {
            PushBack(element);
        } else {
            T* prev = Links(pos)->mpPrev;
            Links(element)->mpPrev = prev;
            Links(element)->mpNext = pos;
            Links(prev)->mpNext = element;
            Links(pos)->mpPrev = element;
            ++mCount;
        }
    }

    // A lone element is both head and tail and is handled by the first branch, which clears both.
    bool Remove(T* element)
    {
        MemListNode<T, N>* links = Links(element);
        if (element == mpHead) {
            mpHead = links->mpNext;
            if (mpHead)
                Links(mpHead)->mpPrev = nullptr;
            else
                mpTail = nullptr;
        } else if (element == mpTail) {
            mpTail = links->mpPrev;
            if (mpTail)
                Links(mpTail)->mpNext = nullptr;
            else
                mpHead = nullptr;
        } else {
            // A middle element with a null link is taken as not on this list, and the count is
            // left unchanged.
            if (!links->mpPrev || !links->mpNext)
                return false;
            Links(links->mpPrev)->mpNext = links->mpNext;
            Links(links->mpNext)->mpPrev = links->mpPrev;
        }
        // The links are cleared so the element reads as unlinked after removal.
        links->mpPrev = nullptr;
        links->mpNext = nullptr;
        --mCount;
        return true;
    }
};
