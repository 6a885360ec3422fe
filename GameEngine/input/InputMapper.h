#pragma once
// Input maps ("imap"): resources that bind input codes and event types to script functions.
//
// Window events become raw events queued by QueueEvent (while input mapping is enabled). Once a
// frame ProcessEvents moves the maps activated since the last step to the tail of the active
// list, queues the rollover events of the agent under the cursor, and hands every queued event,
// in queue order, to every active map, earliest activated first; each map calls the functions of
// its matching mappings, as methods of its handler tables when scripts attached some, else as
// global functions. A mapping's name may hold "<AGENT>", replaced by the event agent's name (its
// blanks as "_"). The queue is emptied every step.
//
// A map becomes active when its first handler table is attached and inactive when its last one
// goes; activation locks its cache record, so an active map stays loaded. A handler table's
// reference in the Lua globals table is released when the table leaves the map (removed, or the
// map deactivated or shut down), so the table is not kept alive after it; a copy of a map carries
// no handler tables. Main thread only.

#include "core/containers/DArray.h"
#include "core/containers/DCArray.h"
#include "core/containers/LinkedListBase.h"
#include "core/containers/Set.h"
#include "core/memory/Ptr.h"
#include "core/memory/WeakPtr.h"
#include "core/text/String.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"
#include "meta/props/Callbacks.h"

#include <memory>

class Agent;
class HandleObjectInfo;
class InputMapper;
class MetaClassDescription;

void PtrModifyRefCount(Agent*, int);
// Maps live in the object cache, which owns them; holders count nothing.
void PtrModifyRefCount(InputMapper*, int);

class InputMapper : public ListNode<InputMapper, 0> {
public:
    // Stored as an int: a file may hold any value, which then matches only events of that type.
    enum EventType : int { eEventBegin = 0, eEventEnd = 1 };

    struct RawEvent {
        int mKey = 0;
        int mType = 0;
        float mX = 0.0f;
        float mY = 0.0f;
        int mController = -1;
        DArray<InputMapper*> mIMAPFilter;
        WeakPtr<Agent> mAgent;

        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    };

    struct EventMapping {
        EventMapping() = default;
        // Copies carry no reference and no callbacks.
        EventMapping(const EventMapping& other);
        EventMapping& operator=(const EventMapping& other);
        EventMapping(EventMapping&& other) noexcept = default;
        EventMapping& operator=(EventMapping&& other) noexcept = default;
        ~EventMapping();

        void ReleaseReference();
        Callbacks<RawEvent>& GetCallbacks();

        int mInputCode = 0;
        EventType mEvent = eEventBegin;
        String mScriptFunction;
        int mScriptFunctionRef = 0;
        std::unique_ptr<Callbacks<RawEvent>> mpCallbacks;
        int mControllerIndexOverride = -1;

        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    };

    InputMapper();
    InputMapper(const InputMapper& other);
    ~InputMapper();
    InputMapper& operator=(const InputMapper&) = delete;

    static void EnableInputMapping(bool enable) { smbInputMappingEnabled = enable; }
    static void QueueEvent(int code, EventType type, float x, float y, Agent* agent, int controller,
                           Ptr<InputMapper> target);
    static void ProcessEvents();
    static void Shutdown();
    static void ClearLuaReferences();

    void SetActive(bool active);
    bool IsActive() const { return mbActive; }
    void AddHandlingTableRef(int reference);
    void RemoveHandlingTableRef(int reference);

    // Edits of the mappings. An index outside the mappings is refused with a console line.
    void AddEvent(int code, EventType type, const String& function, int controllerOverride);
    bool DeleteEvent(int index);
    bool SetInputCode(int index, int code);
    bool SetEvent(int index, EventType type);
    bool SetControllerOverride(int index, int controller);
    bool SetCallback(int index, const String& function);

    void ProcessEvent(const RawEvent& event);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_SetObjectName(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                    void*);
    static MetaOpResult MetaOperation_AddToCache(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);
    static MetaOpResult MetaOperation_OpenEditor(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);

    Set<int> mHandlerTables;
    String mName;
    bool mbActive;
    DCArray<EventMapping> mMappedEvents;
    Ptr<HandleObjectInfo> mpCacheInfo;

    static bool smbInputMappingEnabled;
    static LinkedListBase<InputMapper, 0> smActiveInputMapperList;
    static LinkedListBase<InputMapper, 0> smPendingInputMapperList;
    static DCArray<RawEvent> smPendingEvents;
    static WeakPtr<Agent> smMouseOverAgent;

private:
    bool CheckIndex(int index, const char* edit) const;
    void ReleaseReferences();
    // Takes every handler table out, releasing its reference from the Lua globals table.
    void ReleaseHandlerTables();
    void LockCacheRecord(int delta);
};

ZQ_META_CLASS_NAME(InputMapper);
ZQ_META_CLASS_NAME_AS(InputMapper::EventMapping, "InputMapper::EventMapping");
ZQ_META_CLASS_NAME_AS(InputMapper::RawEvent, "InputMapper::RawEvent");
