// The render-instance manager's pass lists.

#include "effects/ZqRenderInstManager.h"

#include "render/ZqRenderStateBlock.h"

// Nothing is queued yet: the pass lists join the manager with the render instances.
void ZqRenderInstManager::SortPasses(const ZqRenderPasses&) {}

void ZqRenderInstManager::Clear() {}
