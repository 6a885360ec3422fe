/*
 * Default behaviour of the container interface. Heap containers live on the engine heap, and the
 * walk goes by index with an int cookie held on that heap. The key methods give empty answers, and
 * console lines report refused indices and failed storage.
 */
#include "core/containers/ContainerInterface.h"

#include "core/debug/ConsoleBase.h"
#include "core/memory/MacHeap.h"
#include "meta/ops/MetaOperationDefaults.h"

void* ContainerInterface::operator new(size_t bytes) noexcept { return MacHeap::Alloc(int(bytes)); }

void ContainerInterface::operator delete(void* block) { MacHeap::Free(block); }

ContainerInterface::~ContainerInterface() {}

void* ContainerInterface::BeginIteration()
{
    // The cookie is an int index starting at 0. It is null when the heap has no room, and every
    // iterated call then gives nothing.
    int* cookie = static_cast<int*>(MacHeap::Alloc(int(sizeof(int))));
    if (cookie)
        *cookie = 0;
    return cookie;
}

bool ContainerInterface::AdvanceIteration(void* cookie)
{
    int* index = static_cast<int*>(cookie);
    if (!index)
        return false;
    // Stepping past the last element frees the cookie, so the caller must not use it after a false
    // result. For example, with 3 elements the index goes 0, 1, 2, and the step to 3 frees it.
    if (++*index >= GetNumberOfElements()) {
        MacHeap::Free(index);
        return false;
    }
    return true;
}

String ContainerInterface::GetIteratedElementName(void* cookie)
{
    return cookie ? GetElementName(*static_cast<int*>(cookie)) : String();
}

void* ContainerInterface::GetIteratedElement(void* cookie)
{
    return cookie ? GetElement(*static_cast<int*>(cookie)) : nullptr;
}

const void* ContainerInterface::GetIteratedKey(void* cookie)
{
    return cookie ? GetKey(*static_cast<int*>(cookie)) : nullptr;
}

bool ContainerInterface::KeyedContainer() const { return false; }

const void* ContainerInterface::GetKey(int) { return nullptr; }

void* ContainerInterface::GetElementAtKey(const void*) { return nullptr; }

MetaClassDescription* ContainerInterface::GetContainerKeyClassDescription() { return nullptr; }

// Containers that cannot presize ignore the request.
void ContainerInterface::AllocateElements(int) {}

void ContainerInterface::ClearElements() {}

void ContainerInterface::KeyToString(const void* key, const MetaClassDescription* keyClass, String& out)
{
    // ToString reads the value only.
    PerformMetaOperation(const_cast<void*>(key), keyClass, nullptr, eMetaOpToString, Meta::MetaOperation_ToString,
                         &out);
}

void ContainerInterface::ReportBadIndex(const char* operation, int index, int count)
{
    ConsoleBase::Log(0) << "Container " << operation << ": index " << index << " outside the " << count
                        << " elements\n";
}

void ContainerInterface::ReportNoStorage(int elements, size_t elementSize)
{
    ConsoleBase::Log(0) << "Container: no storage for " << elements << " elements of " << int(elementSize)
                        << " bytes\n";
}
