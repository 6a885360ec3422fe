#pragma once
// The linear heap that holds the class type names (pages of 4096 bytes), released in one step
// when the class registry shuts down.

class LinearHeap;

class MetaNameHeap {
public:
    static void* Alloc(int size);
    static bool Contains(const void* p);
    static void ReleaseAll();
    static LinearHeap& Get();
};
