#pragma once
// ActingPaletteClass: one mood of a style guide: named palette groups, each with the idle looped
// while an agent is in the mood and the talking idle played while it speaks, plus the mood's
// gesture palettes (acting/ActingPalette.h). ActingPaletteGroup is one such group. A class hands
// out the ids of its palettes and groups (UID::Generator) and has its own id in its guide.
//
// After construction or reading a class always has a group and a default group that exists.
// Reading repairs missing ids, a missing default group and palettes outside every group, with
// console lines, and asks for the stream to be written back (MetaStream::SetWriteback).

#include "acting/Acting.h"
#include "acting/ActingPalette.h"
#include "animation/AnimOrChore.h"
#include "core/containers/DCArray.h"
#include "core/containers/Map.h"
#include "core/debug/UID.h"
#include "resources/cache/Handle.h"

class StyleGuide;

class ActingPaletteGroup : public UID::Owner {
public:
    ActingPaletteGroup() = default;
    ActingPaletteGroup(const ActingPaletteGroup&) = default;
    ActingPaletteGroup& operator=(const ActingPaletteGroup&) = default;
    ~ActingPaletteGroup() override = default;
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<ActingPaletteGroup*>(this); }

    // The group's own transition time when it is set (at least 0), else "Style Idle Transition
    // Time" from the preferences (0.5 without); `usedDefault` says which.
    float GetIdleTransitionTime(bool& usedDefault) const;

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    String mName = "New Palette Group";
    AnimOrChore mIdle;
    AnimOrChore mTalkingIdle;
    float mWeight = 1.0f;
    float mIdleTransitionTimeOverride = -1.0f;
    AnimOrChore mTransitionIn;
    AnimOrChore mTransitionOut;
};
ZQ_META_CLASS_NAME(ActingPaletteGroup);

inline void PtrModifyRefCount(ActingPaletteGroup*, int) {}

class ActingPaletteClass : public UID::Generator, public UID::Owner, public ActingOverridablePropOwner {
public:
    enum { eStreamed = 1 };  // mFlags: set on every class written or read

    ActingPaletteClass();
    // The owner part through its copy; palettes and groups as pointer copies (DuplicateSelf makes
    // a deep copy).
    ActingPaletteClass(const ActingPaletteClass& other);
    // The owner part through its assignment (this class keeps its parent); groups and palettes
    // replaced by copies of the other's.
    ActingPaletteClass& operator=(const ActingPaletteClass& other);
    ~ActingPaletteClass() override;
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<ActingPaletteClass*>(this); }

    DCArray<Ptr<ActingPalette>>& GetPalettes() { return mPalettePtrs; }
    DCArray<String>& GetAlternateNames() { return mAlternateNames; }
    // The group with the default id, else the first group.
    ActingPaletteGroup* GetDefaultActingPaletteGroup() const;
    // The first group whose name equals `name` ignoring case; null when none does.
    Ptr<ActingPaletteGroup> FindActingPaletteGroup(const String& name) const;
    ActingPalette* AddPalette();
    void RemovePalette(int paletteID);
    // An empty name takes the first of "New Group 1", "New Group 2", ... that no group has.
    ActingPaletteGroup* AddActingPaletteGroup(const String& name);
    // A deep copy into `destination`: groups and palettes with their ids, the generator's next id,
    // a new own id from `generator`, the values under `newParent`.
    void DuplicateSelf(ActingPaletteClass& destination, UID::Generator& generator, Handle<PropertySet> newParent) const;
    // The time of a mood change from `oldGroup` to `newGroup` (either may be null): the one group
    // there is; with both, the new group's own time when it has one, else the old group's; with
    // neither, "Style Idle Transition Time" (0.5 without).
    static float GetIdleTransitionTime(const ActingPaletteGroup* oldGroup, const ActingPaletteGroup* newGroup);
    // The group of that id, or null.
    ActingPaletteGroup* FindActingPaletteGroupByID(int groupID) const;

    // --- the moods agents stand in at run time (acting/PaletteClassStatus.cpp) ---
    class PaletteClassStatus;
    class PaletteClassMonitor;
    typedef DCArray<Ptr<PaletteClassStatus>> StatusList;
    static constexpr int kIdlePriority = -600;

    // Moves the agent into the class and group (-1: the class's default group), or out of its mood
    // when `paletteClass` is null; false only when that class and group are already active.
    static bool AgentTransitionPaletteClass(const String& agentName, Handle<StyleGuide>& guide,
                                            Ptr<ActingPaletteClass> paletteClass, int groupID, int dialogID);
    // Moves the agent to a manual idle, or out of its mood when the idle has no name; false when
    // refused.
    static bool AgentTransitionPaletteClassManual(const String& agentName, AnimOrChore idle, int dialogID);
    // The last status of the agent's list; false (and null) when it has none.
    static bool GetAgentActivePaletteClassStatus(const String& agentName, PaletteClassStatus** out);
    // Ends at once every status started during that dialog, clears its agents' style keys, sweeps.
    static void TerminateActivePaletteClasses(int dialogID);
    // The sweep: deletes finished statuses.
    static void Update();
    static void DeleteAllPaletteClassStatus();
    // Deletes, from every list, each status of `paletteClass` (the class is going away).
    static void DeletePaletteClassStatuses(ActingPaletteClass* paletteClass);
    static Map<String, StatusList> msPaletteClassStatusMap;

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_LoadDependentResources(void*, const MetaClassDescription*,
                                                             const MetaMemberDescription*, void*);

    String mName = "please enter class name";
    DCArray<Ptr<ActingPalette>> mPalettePtrs;            // owned
    DCArray<Ptr<ActingPaletteGroup>> mPaletteGroupPtrs;  // owned; never empty once built or read
    DCArray<String> mAlternateNames;
    int mDefaultPaletteGroupID = -1;
    Flags mFlags;

private:
    void DeleteGroups();
    void DeletePalettes();
    void CopyGroupsAndPalettes(const ActingPaletteClass& other);
};
ZQ_META_CLASS_NAME(ActingPaletteClass);

inline void PtrModifyRefCount(ActingPaletteClass*, int) {}

namespace ActingPaletteClassHelper {
// A new group named `name` (weight 1, the class's next id), appended to the class.
ActingPaletteGroup* CreatePaletteGroup(ActingPaletteClass* paletteClass, const String& name);
// The group "Default", made the class's default.
ActingPaletteGroup* CreateDefaultPaletteGroup(ActingPaletteClass* paletteClass);
}  // namespace ActingPaletteClassHelper
