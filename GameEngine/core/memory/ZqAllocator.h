#pragma once
// Where templated data takes its storage: the engine heap, the scratch
// buffers, or nowhere.

class IZqAllocator {
public:
    virtual void* Allocate(int size) = 0;
    virtual void Deallocate(void* block) = 0;

protected:
    constexpr IZqAllocator() = default;
    ~IZqAllocator() = default;
};

class ZqHeapAllocator : public IZqAllocator {
public:
    constexpr ZqHeapAllocator() = default;
    void* Allocate(int size) override;
    void Deallocate(void* block) override;
    static ZqHeapAllocator Instance;
};

// Fast buffer first, then the temporary buffer; released by the markers, not by Deallocate.
class ZqFastTempAllocator : public IZqAllocator {
public:
    constexpr ZqFastTempAllocator() = default;
    void* Allocate(int size) override;
    void Deallocate(void* block) override;
    static ZqFastTempAllocator Instance;
};

class ZqNullAllocator : public IZqAllocator {
public:
    constexpr ZqNullAllocator() = default;
    void* Allocate(int size) override;
    void Deallocate(void* block) override;
    static ZqNullAllocator Instance;
};
