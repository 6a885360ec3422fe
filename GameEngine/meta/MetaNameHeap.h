#pragma once
// Storage of the class type names: pages of 4096 bytes, released in one step at shutdown.

class MetaNameHeap {
public:
    static void* Alloc(int size);
    static bool Contains(const void* p);
    static void ReleaseAll();
};
