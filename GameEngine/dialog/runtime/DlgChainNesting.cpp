#include "dialog/runtime/DlgChainNesting.h"

#include "core/debug/ConsoleBase.h"
#include "dialog/runtime/DlgContext.h"
#include "dialog/runtime/DlgEvent.h"

int DlgChainNesting::smDepth = 0;
bool DlgChainNesting::smbTooDeep = false;

DlgChainNesting::Scope::Scope() { ++smDepth; }

DlgChainNesting::Scope::~Scope()
{
    if (--smDepth == 0)
        smbTooDeep = false;
}

bool DlgChainNesting::MayStart(DlgContext& context)
{
    if (smbTooDeep)
        return false;
    if (smDepth < kMaxDepth)
        return true;
    smbTooDeep = true;
    ConsoleBase::Log(0, "Dlg System") << "Error, dialog chains nested more than " << kMaxDepth
                                      << " deep; the run ends here.\n";
    // Every level shares the queue: the halt keeps each from walking on past its node.
    if (DlgEventQueue* queue = context.GetEventQueue())
        queue->PostEvent(DlgEvent::eEventHalt, DlgEvent::msDefHaltPri);
    return false;
}
