#pragma once
// Registered thread-local slots: each thread sees its own value, made on first
// use and deleted when the thread ends (whoever started it).

#include "core/containers/LinkedListBase.h"
#include "core/memory/MacHeap.h"
#include "core/thread/Thread.h"

#include <new>
#include <pthread.h>

class TlsPtrBase : public ListNode<TlsPtrBase, 0> {
public:
    TlsPtrBase();
    virtual ~TlsPtrBase();
    TlsPtrBase(const TlsPtrBase&) = delete;
    TlsPtrBase& operator=(const TlsPtrBase&) = delete;

    virtual void* _New() const = 0;
    virtual void _Delete(void* value) const = 0;

    // The calling thread's value, made on first use (null only when the slot could not be made).
    void* GetValue() const;
    // The calling thread's value without making one.
    void* PeekValue() const;
    // Deletes the calling thread's value, if any, and empties its slot.
    void DeleteValue();

private:
    // What a thread's key holds: its value and the slot that deletes it, so that a thread the
    // engine did not start still deletes its values when it ends.
    struct Cell {
        const TlsPtrBase* mpSlot;
        void* mpValue;
    };
    static void DeleteCell(void* cell);

    pthread_key_t mKey{};
    bool mbKeyValid = false;
};

template <class T>
class TlsPtr : public TlsPtrBase {
public:
    TlsPtr() = default;
    ~TlsPtr() override { DeleteValue(); }

    void* _New() const override
    {
        void* block = MacHeap::Alloc(int(sizeof(T)));
        return block ? new (block) T() : nullptr;
    }

    void _Delete(void* value) const override
    {
        static_cast<T*>(value)->~T();
        MacHeap::Free(value);
    }

    T* Get() const { return static_cast<T*>(GetValue()); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
};
