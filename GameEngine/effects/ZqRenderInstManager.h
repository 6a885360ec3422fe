#pragma once
// The render-instance manager's per-frame heap: render instances, most parameter sets, the skin
// cache's entries and their skinning matrices come from it, and it is emptied as a whole once a
// frame after drawing (after the skin cache was reset). The manager itself, its pass lists and the
// render instances join this class when they are built.

#include "core/LinearHeap.h"

class ZqRenderInstManager {
public:
    static LinearHeap smRenderHeap;
};
