#pragma once
// Deferred deletion for the classic runtime's objects whose work reaches scripts. A conversation
// or an element instance calls script callbacks and chunks in the middle of its own work, and the
// script may ask for what deletes that very object (a choice selected from an item's begin
// callback, a branch set from a branch's enter script, everything deleted at once). Owners let go
// of such an object with DialogRelease: it is deleted at once when none of its calls is on the
// stack, else when the outermost of them returns. Each call that reaches a script holds a
// DialogCallScope for the whole call and, after each script it reached, stops when the object has
// been released meanwhile, touching nothing of its owner's.
//
//   void DialogBranchInstance::Run() {
//       DialogCallScope<DialogBranchInstance> scope(this);
//       DialogUI::msDialogUI->DoBranchBeginCallback(id);
//       if (mCalls.IsReleased())
//           return;
//       ...
//   }
//
// Main thread only.

struct DialogCalls {
    int mDepth = 0;
    bool mbReleased = false;
    bool IsReleased() const { return mbReleased; }
};

template <class T>
class DialogCallScope {
public:
    explicit DialogCallScope(T* object) : mpObject(object) { ++mpObject->mCalls.mDepth; }
    ~DialogCallScope()
    {
        if (--mpObject->mCalls.mDepth == 0 && mpObject->mCalls.mbReleased)
            delete mpObject;
    }
    DialogCallScope(const DialogCallScope&) = delete;
    DialogCallScope& operator=(const DialogCallScope&) = delete;

private:
    T* mpObject;
};

// The owner lets go: deleted now, or when the object's outermost call returns.
template <class T>
void DialogRelease(T* object)
{
    if (!object || object->mCalls.mbReleased)
        return;
    if (object->mCalls.mDepth > 0)
        object->mCalls.mbReleased = true;
    else
        delete object;
}
