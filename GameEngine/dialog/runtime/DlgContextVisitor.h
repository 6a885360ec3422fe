#pragma once
// Visitors watch a dialog graph run without changing the node classes. A visitor added to a context
// (DlgContext::AddVisitor) is copied with the context into every instance, node instance and child
// instance made from it; each of those lets the visitor see it once, the first time it runs. The
// engine's searches use them: a finder records the nodes a run meets (and halts the run at the first
// when asked); the prop collector gathers the properties of the nodes and children a run meets.
//
// Each node instance class calls the visit operation of its own type; those forward to
// VisitDlgNodeInstanceDefault, which is what every visitor here watches. A node class's operation
// forwards once its instance class exists (DlgContextVisitor.cpp lists them).
//
// Halting a run: the finder sets the node instance's stop request and posts a halt (priority 2000)
// into its queue; the node stops itself at its next update and the halt keeps the instance from
// advancing meanwhile.
//
// Visitors live on the engine heap and count their references. Main thread only.

#include "core/containers/DCArray.h"
#include "core/memory/Ptr.h"
#include "dialog/DlgNodeCriteria.h"
#include "dialog/DlgObjectProps.h"
#include "dialog/runtime/DlgEvent.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/Handle.h"

#include <cstddef>

class Dlg;
class DlgChildInstance;
class DlgInstance;
class DlgNode;
class DlgNodeInstance;
class DlgNodeInstanceCancelChoices;
class DlgNodeInstanceChoices;
class DlgNodeInstanceChore;
class DlgNodeInstanceConditional;
class DlgNodeInstanceExchange;
class DlgNodeInstanceExit;
class DlgNodeInstanceIdle;
class DlgNodeInstanceJump;
class DlgNodeInstanceLogic;
class DlgNodeInstanceNotes;
class DlgNodeInstanceParallel;
class DlgNodeInstanceScript;
class DlgNodeInstanceSequence;
class DlgNodeInstanceStart;
class DlgNodeInstanceText;
class DlgNodeInstanceWait;

class DlgContextVisitor {
public:
    DlgContextVisitor() = default;
    DlgContextVisitor(const DlgContextVisitor&) = delete;
    DlgContextVisitor& operator=(const DlgContextVisitor&) = delete;
    virtual ~DlgContextVisitor() = 0;

    virtual void VisitDlgInstance(const Ptr<DlgInstance>& instance);
    virtual void VisitDlgNodeInstanceCancelChoices(const Ptr<DlgNodeInstanceCancelChoices>& instance);
    virtual void VisitDlgNodeInstanceChoices(const Ptr<DlgNodeInstanceChoices>& instance);
    virtual void VisitDlgNodeInstanceConditional(const Ptr<DlgNodeInstanceConditional>& instance);
    virtual void VisitDlgNodeInstanceChore(const Ptr<DlgNodeInstanceChore>& instance);
    virtual void VisitDlgNodeInstanceExchange(const Ptr<DlgNodeInstanceExchange>& instance);
    virtual void VisitDlgNodeInstanceExit(const Ptr<DlgNodeInstanceExit>& instance);
    virtual void VisitDlgNodeInstanceIdle(const Ptr<DlgNodeInstanceIdle>& instance);
    virtual void VisitDlgNodeInstanceJump(const Ptr<DlgNodeInstanceJump>& instance);
    virtual void VisitDlgNodeInstanceLogic(const Ptr<DlgNodeInstanceLogic>& instance);
    virtual void VisitDlgNodeInstanceNotes(const Ptr<DlgNodeInstanceNotes>& instance);
    virtual void VisitDlgNodeInstanceScript(const Ptr<DlgNodeInstanceScript>& instance);
    virtual void VisitDlgNodeInstanceSequence(const Ptr<DlgNodeInstanceSequence>& instance);
    virtual void VisitDlgNodeInstanceParallel(const Ptr<DlgNodeInstanceParallel>& instance);
    virtual void VisitDlgNodeInstanceStart(const Ptr<DlgNodeInstanceStart>& instance);
    virtual void VisitDlgNodeInstanceWait(const Ptr<DlgNodeInstanceWait>& instance);
    virtual void VisitDlgNodeInstanceText(const Ptr<DlgNodeInstanceText>& instance);
    virtual void VisitDlgChildInstance(const Ptr<DlgChildInstance>& instance);
    virtual void VisitDlgNodeInstanceDefault(const Ptr<DlgNodeInstance>& instance);

    void ModifyRefCount(int delta);

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    int mRefCount = 0;
    int mVisitCount = 0;  // visits received; nothing reads it

protected:
    // The instance's node while it is alive, else null.
    static DlgNode* NodeOf(const Ptr<DlgNodeInstance>& instance);
    // The graph the instance resolves ids in.
    static const Handle<Dlg>& DlgOf(const Ptr<DlgNodeInstance>& instance);
    // Sets the node instance's stop request and posts a halt into its queue.
    static void HaltRun(const Ptr<DlgNodeInstance>& instance);
};

class DlgContextVisitorFactory {
public:
    virtual ~DlgContextVisitorFactory() = default;
    // A new visitor each call; null when the heap refuses.
    virtual Ptr<DlgContextVisitor> CreateVisitor() = 0;
};

// Records the id and graph of every node met that passes its criteria, in the order met; with
// mbStopAtFirst it halts the run at the first.
class DlgVisitorNodeFinderCrit : public DlgContextVisitor {
public:
    explicit DlgVisitorNodeFinderCrit(bool stopAtFirst) : mbStopAtFirst(stopAtFirst) {}

    void VisitDlgInstance(const Ptr<DlgInstance>& instance) override;
    void VisitDlgNodeInstanceDefault(const Ptr<DlgNodeInstance>& instance) override;

    DlgNodeCriteria mCriteria;
    DCArray<DlgObjIDAndDlg> mFound;
    bool mbStopAtFirst;
};

class DlgVisitorNodeFinderCritFactory : public DlgContextVisitorFactory {
public:
    static DlgVisitorNodeFinderCritFactory msFactory;
    // Default criteria, stop at the first.
    Ptr<DlgContextVisitor> CreateVisitor() override;
};

// Finds a node of class T: the first met halts the run (a later find would replace it).
template <class T>
class DlgVisitorNodeFinder : public DlgContextVisitor {
public:
    void VisitDlgInstance(const Ptr<DlgInstance>&) override { ++mVisitCount; }
    void VisitDlgNodeInstanceDefault(const Ptr<DlgNodeInstance>& instance) override;
    // Whether the node is a T; then it is kept with the graph of the instance that ran it, and the
    // run halts.
    bool TestNode(Ptr<DlgNode> node, Ptr<DlgNodeInstance> instance);

    T* mpFound = nullptr;
    Handle<Dlg> mhFoundDlg;
};

template <class T>
class DlgVisitorNodeFinderFactory : public DlgContextVisitorFactory {
public:
    static DlgVisitorNodeFinderFactory msFactory;
    Ptr<DlgContextVisitor> CreateVisitor() override { return Ptr<DlgContextVisitor>(new DlgVisitorNodeFinder<T>()); }
};

template <class T>
DlgVisitorNodeFinderFactory<T> DlgVisitorNodeFinderFactory<T>::msFactory;

template <class T>
void DlgVisitorNodeFinder<T>::VisitDlgNodeInstanceDefault(const Ptr<DlgNodeInstance>& instance)
{
    ++mVisitCount;
    if (DlgNode* node = NodeOf(instance))
        TestNode(Ptr<DlgNode>(node), instance);
}

template <class T>
bool DlgVisitorNodeFinder<T>::TestNode(Ptr<DlgNode> node, Ptr<DlgNodeInstance> instance)
{
    T* found = dynamic_cast<T*>(node.Get());
    if (!found)
        return false;
    mpFound = found;
    mhFoundDlg = DlgOf(instance);
    HaltRun(instance);
    return true;
}

// Gathers the property sets of one group (mPropsType) of every node and child met: their keys, and
// their parents; with keys in mKeyFilter or its parents, only those keys and no parents. Later visits overwrite
// earlier values of a key.
class DlgVisitorPropCollector : public DlgContextVisitor {
public:
    DlgVisitorPropCollector();
    ~DlgVisitorPropCollector() override;

    void VisitDlgInstance(const Ptr<DlgInstance>& instance) override;
    void VisitDlgNodeInstanceDefault(const Ptr<DlgNodeInstance>& instance) override;
    void VisitDlgChildInstance(const Ptr<DlgChildInstance>& instance) override;
    void SuckInProps(Ptr<PropertySet> props);

    PropertySet mCollectedProps;
    PropertySet mKeyFilter;
    Handle<PropertySet> mhKeyFilter;  // names mKeyFilter
    DlgObjectProps::PropsTypeT mPropsType = DlgObjectProps::eUserProps;
};

class DlgVisitorPropCollectorFactory : public DlgContextVisitorFactory {
public:
    static DlgVisitorPropCollectorFactory msFactory;
    Ptr<DlgContextVisitor> CreateVisitor() override;
};
