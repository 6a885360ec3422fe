#include "dialog/runtime/DlgChainNesting.h"

#include "core/debug/ConsoleBase.h"
#include "dialog/runtime/DlgContext.h"
#include "dialog/runtime/DlgEvent.h"

DlgNestingLimit DlgChainNesting::smNesting(kMaxDepth);

bool DlgChainNesting::MayStart(DlgContext& context)
{
    const DlgNestingLimit::Entry entry = smNesting.MayEnter();
    if (entry != DlgNestingLimit::eRefusedFirst)
        return entry == DlgNestingLimit::eAllowed;
    ConsoleBase::Log(0, "Dlg System") << "Error, dialog chains nested more than " << kMaxDepth
                                      << " deep; the run ends here.\n";
    // Every level shares the queue: the halt keeps each from walking on past its node.
    if (DlgEventQueue* queue = context.GetEventQueue())
        queue->PostEvent(DlgEvent::eEventHalt, DlgEvent::msDefHaltPri);
    return false;
}
