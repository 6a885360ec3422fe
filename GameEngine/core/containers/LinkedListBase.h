#pragma once
// Intrusive doubly linked lists: the links live in the element's ListNode<T, N> base, so an
// object can sit in several lists through bases that differ in N. Lists never allocate and
// do not unlink dying elements by themselves.

template <class T, int N = 0>
class ListNode {
public:
    constexpr ListNode() : mpPrev(nullptr), mpNext(nullptr) {}
    // A copy is a new object: it is in no list.
    ListNode(const ListNode&) : mpPrev(nullptr), mpNext(nullptr) {}
    ListNode& operator=(const ListNode&) { return *this; }

    T* mpPrev;
    T* mpNext;
};

template <class T, int N = 0>
class LinkedListBase {
    typedef ListNode<T, N> Node;
    static Node* Links(T* element) { return static_cast<Node*>(element); }

public:
    class iterator {
    public:
        iterator(T* element = nullptr) : mpCurrent(element) {}
        T* operator*() const { return mpCurrent; }
        T* operator->() const { return mpCurrent; }
        iterator& operator++()
        {
            mpCurrent = Links(mpCurrent)->mpNext;
            return *this;
        }
        bool operator==(const iterator& other) const { return mpCurrent == other.mpCurrent; }

        T* mpCurrent;
    };

    constexpr LinkedListBase() : mCount(0), mpHead(nullptr), mpTail(nullptr) {}
    LinkedListBase(const LinkedListBase&) = delete;
    LinkedListBase& operator=(const LinkedListBase&) = delete;

    iterator begin() const { return iterator(mpHead); }
    iterator end() const { return iterator(nullptr); }
    int size() const { return mCount; }
    bool empty() const { return mCount == 0; }

    // Links the element before `pos` (the end position appends).
    void insert(iterator& pos, T* element)
    {
        Node* node = Links(element);
        T* before = pos.mpCurrent;
        if (before == mpHead) {
            node->mpPrev = nullptr;
            node->mpNext = mpHead;
            if (mpHead)
                Links(mpHead)->mpPrev = element;
            mpHead = element;
            if (!mpTail)
                mpTail = element;
        } else if (!before) {
            node->mpPrev = mpTail;
            node->mpNext = nullptr;
            if (mpTail)
                Links(mpTail)->mpNext = element;
            mpTail = element;
            if (!mpHead)
                mpHead = element;
        } else {
            Node* at = Links(before);
            node->mpNext = before;
            node->mpPrev = at->mpPrev;
            Links(at->mpPrev)->mpNext = element;
            at->mpPrev = element;
        }
        ++mCount;
    }

    void push_back(T* element)
    {
        iterator e = end();
        insert(e, element);
    }

    // False, with nothing changed, when the element is not linked here.
    bool remove(T* element)
    {
        Node* node = Links(element);
        if (element == mpHead) {
            mpHead = node->mpNext;
            if (mpHead)
                Links(mpHead)->mpPrev = nullptr;
            else
                mpTail = nullptr;
        } else if (element == mpTail) {
            mpTail = node->mpPrev;
            if (mpTail)
                Links(mpTail)->mpNext = nullptr;
            else
                mpHead = nullptr;
        } else {
            if (!node->mpPrev || !node->mpNext)
                return false;
            Links(node->mpPrev)->mpNext = node->mpNext;
            Links(node->mpNext)->mpPrev = node->mpPrev;
        }
        node->mpPrev = nullptr;
        node->mpNext = nullptr;
        --mCount;
        return true;
    }

    // Unlinks and deletes every element, head first.
    void clear_and_delete()
    {
        while (T* element = mpHead) {
            remove(element);
            delete element;
        }
    }

    int mCount;
    T* mpHead;
    T* mpTail;
};
