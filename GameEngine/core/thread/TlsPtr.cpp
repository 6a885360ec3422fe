/*
 * Backs each TlsPtr slot with a pthread key whose per-thread value is a heap Cell holding the
 * value and its slot. GetValue makes the cell on first use; DeleteValue or the key's destructor at
 * thread exit frees it. Every slot joins Thread's list, so engine threads delete values when their
 * entry returns.
 */
#include "core/thread/TlsPtr.h"

#include "core/debug/MemConsole.h"

TlsPtrBase::TlsPtrBase()
{
    mbKeyValid = pthread_key_create(&mKey, &TlsPtrBase::DeleteCell) == 0;
    if (!mbKeyValid)
        MemConsoleLine("TlsPtr: no thread-local key left");
    // The slot is registered even without a key; its lookups then give null, and DeleteValue does
    // nothing.
    Thread::smTlsPtrList.push_back(this);
}

TlsPtrBase::~TlsPtrBase()
{
    Thread::smTlsPtrList.remove(this);
    if (mbKeyValid)
        pthread_key_delete(mKey);
}

// Run by the system for each cell a thread leaves behind when it ends.
void TlsPtrBase::DeleteCell(void* block)
{
    Cell* cell = static_cast<Cell*>(block);
    if (cell->mpValue)
        cell->mpSlot->_Delete(cell->mpValue);
    MacHeap::Free(cell);
}

void* TlsPtrBase::PeekValue() const
{
    Cell* cell = mbKeyValid ? static_cast<Cell*>(pthread_getspecific(mKey)) : nullptr;
    return cell ? cell->mpValue : nullptr;
}

void* TlsPtrBase::GetValue() const
{
    if (!mbKeyValid)
        return nullptr;
    if (Cell* cell = static_cast<Cell*>(pthread_getspecific(mKey)))
        return cell->mpValue;
    Cell* cell = static_cast<Cell*>(MacHeap::Alloc(int(sizeof(Cell))));
    if (!cell)
        return nullptr;
    cell->mpSlot = this;
    cell->mpValue = _New();
    if (!cell->mpValue || pthread_setspecific(mKey, cell) != 0) {
        if (cell->mpValue)
            _Delete(cell->mpValue);
        MacHeap::Free(cell);
        return nullptr;
    }
    return cell->mpValue;
}

void TlsPtrBase::DeleteValue()
{
    Cell* cell = mbKeyValid ? static_cast<Cell*>(pthread_getspecific(mKey)) : nullptr;
    if (!cell)
        return;
    // Emptying the key first keeps the system from calling DeleteCell again for this thread at
    // exit.
    pthread_setspecific(mKey, nullptr);
    DeleteCell(cell);
}
