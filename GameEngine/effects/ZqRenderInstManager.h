#pragma once
// The render-instance manager: the render objects of a scene (or a viewport) queue their render
// instances into its pass lists each frame, it sorts the passes and executes them, and it is
// emptied at the end of the frame. Its per-frame heap holds the render instances, most parameter
// sets, the skin cache's entries and their skinning matrices, and is emptied as a whole once a
// frame after drawing (after the skin cache was reset).

#include "core/LinearHeap.h"

class ZqRenderPasses;

class ZqRenderInstManager {
public:
    // Sorts the queued instances of every pass in the set.
    void SortPasses(const ZqRenderPasses& passes);
    // Empties every pass list (the instances stay in the heap until it is emptied).
    void Clear();

    static LinearHeap smRenderHeap;
};
