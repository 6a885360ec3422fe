#pragma once
// Messages from the operating system that wait for the next frame: each queued id runs the
// handler the map holds for it, in arrival order, early in the frame (GameEngineLifecycle::Loop). Nothing
// on this platform posts one, so the queue stays empty; the drain runs every frame all the same.
// Main thread only.

#include "core/containers/DCArray.h"
#include "core/debug/UID.h"

#include <map>

class PendingSystemMessages : public UID::Generator {
public:
    typedef void (*Handler)();

    ~PendingSystemMessages() override = default;

    // Calls the handler of every queued id in queue order (ids without one are skipped), then
    // empties the queue and the map. A handler that queues another message runs it in the
    // next frame's drain.
    void ProcessPending();

    static PendingSystemMessages msPending;

    std::map<int, Handler> mHandlers;
    DCArray<int> mQueue;
};

// The system messages' collection; nothing to set up on this platform.
class SystemMessageCollectionBase {
public:
    static void InitSystem() {}
};
