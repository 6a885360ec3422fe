#pragma once
// The Lua face of one engine thing: an object of a described class, a resource record (a
// handle's HandleObjectInfo), a container, a symbol or a script thread.  In Lua it is a table
// whose one entry "__ScriptObject" is a userdata holding the ScriptObject pointer.
//
// Each object sits in exactly one of three lists: the object list (the engine holds its table,
// and the map finds it from the engine object), the thread list, or the collected-object list
// (its table was handed to Lua's collector; the userdata's "__gc" deletes it).  Classes with
// kMetaClass_Rule hand their tables over whenever they are pushed.
//
// A script object that dies writes null into its userdata, so a table or userdata a script
// kept reads as "no object" afterwards instead of reaching freed memory.  Main thread only.
//
// A container read from a property value may go while a script holds it (the key removed, its
// value replaced, the set unloaded), and so may a container element of it (its holder changed):
// their objects keep the set, the key, the value's class and the way to each element (its key in
// a map, its position in an array) instead of trusting the pointer, and GetObjectPtr looks the
// value up again every time.

#include "core/Flags.h"
#include "core/containers/LinkedListBase.h"
#include "core/memory/GPool.h"
#include "core/memory/WeakPtr.h"
#include "core/text/Symbol.h"
#include "scripting/ScriptManager.h"

class HandleBase;
class PlaybackController;
template <class T>
class MetaClassDescription_Typed;

class ScriptObject : public WeakPointerID, public ListNode<ScriptObject, 0> {
public:
    ZQ_DECLARE_CLASS_GPOOL(ScriptObject)

    enum Kind {
        eObject = 1,
        eSleepingThread = 2,
        eExecutingThread = 3,
        eDeadThread = 4,
        eSymbol = 5,
        eAgent = 6,
        ePropertySet = 7,
        eChore = 8,
        eScene = 9,
        eTexture = 10,
        eDlg = 11,
    };
    enum : int {
        eSleepTimed = 0x1,
        eTableCollectable = 0x2,  // the table was handed to Lua's collector
        eTableCollected = 0x4,
        eMustNotSleep = 0x80,
        eInObjectList = 0x100,
        eInThreadList = 0x200,
        eInCollectedList = 0x400,
        kListFlags = eInObjectList | eInThreadList | eInCollectedList,
    };

    ScriptObject();
    ~ScriptObject() override;
    ScriptObject(const ScriptObject&) = delete;
    ScriptObject& operator=(const ScriptObject&) = delete;

    void SetObjectPtr(void* object, const MetaClassDescription* cls);
    void AllocTable();
    void FreeTable(bool clearKey);
    int PushTable(lua_State* L, bool keepOutOfCollector);
    void SetTableToGarbageCollect(lua_State* L, bool tableOnTop);
    void OnGarbageCollect();
    void SetType(int kind);
    void ManageListMembership();
    void SetSymbol(const Symbol& symbol);
    void SetSleepTime(float seconds);
    // Releases the coroutine of a script thread.
    void ReleaseThreadRef();

    // --- waits of a sleeping thread (ScriptThreads.cpp) ---
    // Record the instance waited on and register the completion callback when it exists. A dialog
    // graph's id that no running graph has leaves the thread as it was before it slept for it.
    void SetDialogWaitingOn(int dialogId);
    void SetDlgWaitingOn(int dlgId);
    // Completion callbacks: each wakes the thread.
    void DialogCompleted(int dialogId);
    void DlgCompleted(int dlgId);
    void PlaybackCompleted(PlaybackController* controller);
    // Drops every wait: the controller and its callback, both dialog callbacks, both ids.
    void DropWaits();

    // Binds this container's object to the value of `key` as `set` yields it (parents searched),
    // which must be of class `cls`.
    void HoldPropertyValue(const HandleBase& set, const Symbol& key, const MetaClassDescription* cls);
    // Binds this container's object to the element at `position` of the container `holder` stands
    // for (as found at this call), when that is a property value's: found again through the
    // holder's way, then by the element's key in a keyed container, else by `position`. False,
    // binding nothing (the pointer is then trusted), for any other holder, for a key that cannot
    // be copied, or without memory for the way.
    bool HoldElementOf(const ScriptObject& holder, int position);
    // Whether this object stands for a property value (found again or not).
    bool HoldsPropertyValue() const { return mpHeldValue != nullptr; }
    // The name of the set a property value is read from; empty for other objects.
    String HeldValueSetName() const;

    String GetObjectLabel() const;
    String GetLabel() const { return String(); }
    static void ReportGetObjectError();

    // The engine object as the class `wanted`: a resource record's object (loaded on demand)
    // when the record's class is `wanted` (else the wrong-type line and null); otherwise the
    // bound object when its class is `wanted`, else null. A property value is looked up again
    // first: null once its key holds no value of its class.
    void* GetObjectPtr(const MetaClassDescription* wanted);
    template <class T>
    T* GetObjectPtr()
    {
        return static_cast<T*>(GetObjectPtr(MetaClassDescription_Typed<T>::GetMetaClassDescription()));
    }

    static void Init() {}
    static void Shutdown() {}
    static void Update() {}
    static void Track() {}

    static ScriptObject* FindScriptObject(void* object);

    int mRefCount = 0;
    int mTableRef = -1;
    int mThreadRef = -1;
    int mType = eObject;
    PlaybackController* mpWaitController = nullptr;  // counted while set (ScriptPlaybackServices)
    int mDlgWaitingOn = -1;
    int mDialogWaitingOn = -1;
    float mSleepTime = 0.0f;
    void* mpObject = nullptr;
    const MetaClassDescription* mpObjectDescription = nullptr;
    Symbol mSymbol;
    int mFunctionIndex = 0;
    int mArgCount = 0;
    Flags mFlags{eInObjectList};
    int mWaitCount = 0;
    // The userdata of the table while this object lives, and the engine's reference to it in the
    // registry, out of scripts' reach (kept until the table is handed to the collector, so the
    // userdata outlives any script's edits).
    ScriptObject** mpUserData = nullptr;
    int mUserDataRef = -1;

    static LinkedListBase<ScriptObject, 0> msObjectList;
    static LinkedListBase<ScriptObject, 0> msThreadList;
    static LinkedListBase<ScriptObject, 0> msGarbageCollectedObjectList;
    static Map<void*, ScriptObject*> smScriptObjectMap;
    static int sgSOCount;

private:
    struct HeldValue;
    // The value the key holds now, as a container; null when it holds none of the class.
    void* FindHeldValue();
    void LeaveList();
    void JoinList(LinkedListBase<ScriptObject, 0>& list, int flag);

    HeldValue* mpHeldValue = nullptr;
};
