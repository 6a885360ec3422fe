#pragma once
// The runtime of the start, text and exit nodes. Start and text count their execution (in the run
// and counting modes) and complete in the update that reaches them. Exit, in a live run, counts and
// posts an exit (1000) into the shared queue, then keeps running until the instance that handles
// exits drops it; in the counting mode it counts and completes; in a plain evaluation it never
// completes, so an evaluation stops there.

#include "dialog/runtime/DlgNodeInstance.h"

class DlgNodeInstanceStart : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    ~DlgNodeInstanceStart() override;

    void Accept(Ptr<DlgContextVisitor> visitor) override;
    int Update() override;
};

class DlgNodeInstanceExit : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    ~DlgNodeInstanceExit() override;

    void Accept(Ptr<DlgContextVisitor> visitor) override;
    int Update() override;
};

class DlgNodeInstanceText : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    ~DlgNodeInstanceText() override;

    void Accept(Ptr<DlgContextVisitor> visitor) override;
    int Update() override;
};
