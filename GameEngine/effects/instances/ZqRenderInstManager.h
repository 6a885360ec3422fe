#pragma once
// The render-instance manager: the render objects of a scene (or a viewport) queue their render
// instances into its 22 pass lists each frame, it sorts the passes and executes them, and it is
// emptied at the end of the frame. A frame runs
//
//     AddRenderInst ...   SortPasses(set)   ExecutePasses(set) ...   Clear()
//
// and a pass may be executed any number of times (into different targets) between sorting and
// clearing. Adding after a pass was sorted changes its sorted array only at the next SortPass.
//
// Sorting groups instances by render layer, then effect, render states and parameter-set hashes,
// so that each effect is begun once per run and equal sets are not applied twice in a row. The
// order is total: within a layer the instances without an effect follow the others, and ties
// keep the order of adding. The pre-Z pass sorts nearer depths first (NaN depths last); the
// translucent main pass keeps the order of adding.
//
// The per-frame heap smRenderHeap holds the render instances, their records, the sorted pass
// arrays, most parameter sets, the skin cache's entries and the bucket pass records; the engine
// frame rewinds it as a whole after presenting (after every manager was cleared).

#include "core/memory/LinearHeap.h"
#include "effects/instances/ZqRenderInst.h"
#include "render/device/ZqRenderStateBlock.h"  // ZqRenderPasses

class ZqRenderInstManager {
public:
    typedef ZqRenderPasses::RenderPass RenderPass;
    static constexpr int kNumPasses = ZqRenderPasses::eRenderPassCount;
    static constexpr int kRenderHeapPageSize = 128 * 1024;

    ZqRenderInstManager();
    ZqRenderInstManager(const ZqRenderInstManager&) = delete;
    ZqRenderInstManager& operator=(const ZqRenderInstManager&) = delete;
    // The instances belong to the heap: nothing to free.
    ~ZqRenderInstManager() = default;

    // Puts the instance at the head of the pass's list. False (nothing queued) for a null
    // instance or a pass outside 0..21.
    bool AddRenderInst(RenderPass pass, ZqRenderInst* instance);

    // Builds the pass's sorted array (its instances in sort order, then the end marker) from the
    // heap; an empty pass gets none.
    void SortPass(RenderPass pass);
    // SortPass for every pass of the set, in ascending order.
    void SortPasses(const ZqRenderPasses& passes);
    // Draws the sorted pass run by run: each run of one effect once per effect pass, instances
    // without an effect through their object's DoRender. Afterwards depth writing is on, every
    // colour channel written and the depth test less-or-equal.
    void ExecutePass(RenderPass pass);
    // ExecutePass for every pass of the set, in ascending order.
    void ExecutePasses(const ZqRenderPasses& passes);
    // Empties every pass list and sorted array (the instances stay in the heap until it is
    // rewound).
    void Clear();

    int GetPassCount(RenderPass pass) const;
    ZqRenderInst* GetPassHead(RenderPass pass) const;
    // The sorted array of a pass (GetPassCount instances, then the end marker), or null.
    ZqRenderInst* const* GetSortedPass(RenderPass pass) const;
    const ZqRenderInst* GetEndMarker() const { return &mEndMarker; }

    // Whether a comes before b: render layer (signed), instances with an effect before those
    // without, effect address, render-state words, hashes of the matrices, skinning, material,
    // textures and lights sets (0 when absent), order of adding. A strict total order.
    static bool RenderInstSort(const ZqRenderInst* a, const ZqRenderInst* b);
    // Whether a comes before b in the pre-Z pass: smaller depth, NaN last, then order of adding.
    static bool RenderInstSortPreZ(const ZqRenderInst* a, const ZqRenderInst* b);

    ZqRenderInst* mPassHeads[kNumPasses];
    ZqRenderInst** mSortedPasses[kNumPasses];
    int mPassCounts[kNumPasses];
    // Closes every sorted array; recognised by its address.
    ZqRenderInst mEndMarker;

    static LinearHeap smRenderHeap;
};
