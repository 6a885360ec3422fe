#pragma once
// The id lists of the classic dialog elements (DArray<int>): search, removal, swapping.

#include "core/containers/DArray.h"

#include <cstring>

namespace DialogIDList {

// The first position of `id`; -1 when absent.
inline int IndexOf(const DArray<int>& list, int id)
{
    for (int i = 0; i < list.mSize; ++i)
        if (list.mpStorage[i] == id)
            return i;
    return -1;
}

inline bool Contains(const DArray<int>& list, int id) { return IndexOf(list, id) >= 0; }

// Closes up the position; later entries keep their order. Nothing outside the list.
inline void RemoveAt(DArray<int>& list, int index)
{
    if (index < 0 || index >= list.mSize)
        return;
    std::memmove(list.mpStorage + index, list.mpStorage + index + 1, size_t(list.mSize - index - 1) * sizeof(int));
    --list.mSize;
}

// Every position holding `id` is closed up.
inline void RemoveAll(DArray<int>& list, int id)
{
    int kept = 0;
    for (int i = 0; i < list.mSize; ++i)
        if (list.mpStorage[i] != id)
            list.mpStorage[kept++] = list.mpStorage[i];
    list.mSize = kept;
}

// Swaps the entry at `index` with the one after it (down, 0) or before it (any other direction);
// false when either lies outside the list.
inline bool Shift(DArray<int>& list, int index, int dir)
{
    const int target = dir == 0 ? index + 1 : index - 1;
    if (index < 0 || index >= list.mSize || target < 0 || target >= list.mSize)
        return false;
    const int id = list.mpStorage[index];
    list.mpStorage[index] = list.mpStorage[target];
    list.mpStorage[target] = id;
    return true;
}

// The id at a position; 0 (no element) outside the list.
inline int At(const DArray<int>& list, int index)
{
    return index >= 0 && index < list.mSize ? list.mpStorage[index] : 0;
}

}  // namespace DialogIDList
