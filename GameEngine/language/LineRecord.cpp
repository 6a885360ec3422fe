/*
 * Lets a line's cache record go: the record is unpinned and reset only when it still points at
 * this line, and the handle is emptied either way.
 */
#include "language/LineRecord.h"

#include "resources/cache/HandleBase.h"
#include "resources/cache/HandleObjectInfo.h"

void ReleaseLineRecord(HandleBase& hoi, const void* line)
{
    HandleObjectInfo* record = hoi.GetHandleObjectInfo();
    if (!record)
        return;
    if (record->mpHandleObject == line) {
        record->LockAsNotUnloadable(false);
        record->ResetLoadStatus();
        record->SetHandleObjectPointer(nullptr);
    }
    hoi.Clear();
}
