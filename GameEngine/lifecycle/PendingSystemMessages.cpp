#include "lifecycle/PendingSystemMessages.h"

PendingSystemMessages PendingSystemMessages::msPending;

void PendingSystemMessages::ProcessPending()
{
    // Taken out first: what a handler queues while the walk runs waits for the next drain.
    const DCArray<int> queue = mQueue;
    std::map<int, Handler> handlers;
    std::swap(handlers, mHandlers);
    mQueue.Clear();
    for (int i = 0; i < queue.mSize; ++i) {
        auto found = handlers.find(queue[i]);
        if (found != handlers.end() && found->second)
            found->second();
    }
}
