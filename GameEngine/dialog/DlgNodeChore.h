#pragma once
// The chore node's model: plays an authored chore at its own priority, once or looping. Its
// runtime is runtime/DlgNodeInstanceChorePlayer.h's DlgNodeInstanceChore.
//
// Stored form: mChore, mPriority, mLooping, then the node base last, each in its own length block.

#include "dialog/DlgNode.h"
#include "resources/cache/Handle.h"

class Chore;

class DlgNodeChore : public DlgNode {
    ZQ_DLG_NODE_CLASS(DlgNodeChore)
public:
    DlgNodeChore();
    DlgNodeChore(const DlgNodeChore& other) = default;

    Ptr<DlgNodeInstance> CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg) override;

    Handle<Chore> mChore;
    int mPriority = 100;  // the chore's controller priority
    bool mLooping = false;
};
ZQ_DLG_NODE_FACTORY(DlgNodeFactoryChore);

ZQ_META_CLASS_NAME(DlgNodeChore);
