/*
 * Keeps one pointer per thread under a POSIX key. GetValue builds a thread's value through _New on
 * first use, PeekValue never builds one, and DeleteValue passes the value to _Delete.
 */
#include "core/TlsPtr.h"

#include "core/MemConsole.h"

TlsPtrBase::TlsPtrBase()
{
    mbKeyValid = pthread_key_create(&mKey, nullptr) == 0;
    if (!mbKeyValid)
        MemConsoleLine("TlsPtr: no thread-local key left");
    Thread::smTlsPtrList.push_back(this);
}

TlsPtrBase::~TlsPtrBase()
{
    Thread::smTlsPtrList.remove(this);
    if (mbKeyValid)
        pthread_key_delete(mKey);
}

void* TlsPtrBase::PeekValue() const { return mbKeyValid ? pthread_getspecific(mKey) : nullptr; }

void* TlsPtrBase::GetValue() const
{
    if (!mbKeyValid)
        return nullptr;
    void* value = pthread_getspecific(mKey);
    if (!value) {
        value = _New();
        pthread_setspecific(mKey, value);
    }
    return value;
}

void TlsPtrBase::DeleteValue()
{
    void* value = PeekValue();
    if (!value)
        return;
    // The slot is cleared first so that a later GetValue builds a fresh value instead of returning
    // the freed one.
    pthread_setspecific(mKey, nullptr);
    _Delete(value);
}
