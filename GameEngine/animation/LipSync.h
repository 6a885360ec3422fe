#pragma once
// LipSync: the agent module (on with "module_lipsync.prop") that makes the mouth follow phoneme
// keys. It listens to the agent's keys "Phoneme" and "Phoneme Override" (each key received plays
// its phoneme), "Phoneme Table" (the table in use) and "Phoneme Enable".
//
// Per table in use there is a TableEntry: a looping controller (priority 11000, length 1,
// contribution 1, or 0 while lip sync is off) under which one mixer per animated value of the
// table's phonemes is applied to the agent (skeleton and mesh values) once, when the entry is
// built. Per phoneme there are PhonemeEntries, each with its own looping controller, a child of
// the table's, whose values join those mixers at weight 1: all made when the table entry is built
// and reused from an idle pool, a second one made when a phoneme overlaps itself.
//
// A key starts its phoneme's entry at priority mNextPriority (11100, then +100 per key, back to
// 11100 after a frame in which nothing of the module played), and the entry's weight follows the
// key's envelope: with fade-in a, hold h, fade-out f and target T, the Catmull-Rom segment through
// (0, 0, T, T) while fading in, (0, T, T, 0) during the hold (1.125 T at its middle) and
// (T, T, 0, 0) while fading out, computed each frame for the time before the frame's advance; the
// entry goes back to the pool in the update whose advance reaches a + h + f.
//
// A table entry that is no longer current stays while a phoneme of it plays and is deleted by the
// first frame that finds it idle; selecting its table again before reuses it.
//
// Failures leave the mouth alone, without console lines: no table, a phoneme the table lacks or
// cannot load. A phoneme animation's value whose class has no mixer is skipped (one line).
//
// Main thread only; PeriodicCall runs from the frame's periodic pass.

#include "animated_values/PhonemeKey.h"
#include "animation/Animation.h"
#include "animation/PhonemeTable.h"
#include "core/containers/LinkedListBase.h"
#include "core/containers/Map.h"
#include "core/containers/MultiMap.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "core/thread/Periodic.h"
#include "meta/description/MetaClassNames.h"
#include "resources/cache/Handle.h"

#include <cstdint>

class Agent;
class PlaybackController;
class PropertySet;

class LipSync : public Periodic {
public:
    static constexpr int kTablePriority = 11000;
    static constexpr int kFirstKeyPriority = 11100;
    static constexpr int kPriorityStep = 100;

    class PhonemeEntry : public ListNode<PhonemeEntry, 0> {
    public:
        PhonemeEntry() { mpPrev = mpNext = nullptr; }
        PhonemeEntry(const PhonemeEntry&) = delete;
        PhonemeEntry& operator=(const PhonemeEntry&) = delete;
        // Ends and completes the controller's playback unless it is driven, then releases it.
        ~PhonemeEntry();

        // Back to the idle state's times and weights.
        void ClearEnvelope();

        Ptr<PlaybackController> mpController;
        Symbol mPhoneme;
        float mTime = 0.0f;
        float mFadeInTime = 0.0f;
        float mHoldTime = 0.0f;
        float mFadeOutTime = 0.0f;
        float mTargetContribution = 0.0f;
    };

    class TableEntry {
    public:
        TableEntry() = default;
        TableEntry(const TableEntry&) = delete;
        TableEntry& operator=(const TableEntry&) = delete;
        ~TableEntry();

        // Applies the table's mixers to the agent under the table controller and plays it.
        void Play(Agent* agent);
        // One frame of every playing phoneme's envelope.
        void UpdatePhonemes();
        // From the pool, or made; playing at the tail of the active list. Null when the phoneme
        // cannot play.
        PhonemeEntry* StartPhonemeEntry(const Symbol& phoneme, Agent* agent);
        void StopPhonemeEntry(PhonemeEntry* entry);
        PhonemeEntry* _CreatePhonemeEntry(const Symbol& phoneme, Agent* agent);
        int GetNumPlaying() const { return mActiveEntries.size(); }

        HandleLock<PhonemeTable> mhTable;
        Animation mTableAnimation;
        Ptr<PlaybackController> mpController;
        MultiMap<Symbol, PhonemeEntry*> mIdleEntries;
        LinkedListBase<PhonemeEntry, 0> mActiveEntries;
    };

    LipSync() = default;
    LipSync(const LipSync&) = delete;
    static void* operator new(size_t size);
    static void operator delete(void* p);
    LipSync& operator=(const LipSync&) = delete;
    ~LipSync() override;

    static void OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps);

    void SetAgent(Agent* agent);
    void RemoveFromAgent();

    void SetPhonemeKey(const PhonemeKey& key);
    void SetPhonemeTable(Handle<PhonemeTable> table);
    void SetPhonemeEnable(bool enable);
    TableEntry* BuildTableEntry(Handle<PhonemeTable> table);

    void PeriodicCall() override;

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Ptr<Agent> mAgent;
    Ptr<TableEntry> mCurrentTable;
    Map<String, Ptr<TableEntry>> mTableEntries;  // owns the entries
    int32_t mNextPriority = kFirstKeyPriority;
    PhonemeKey mCurrentKey;
    bool mbPhonemeEnable = true;
};

inline void PtrModifyRefCount(LipSync*, int) {}
// Owned by the module's map (table entries) and their table entry (phoneme entries).
inline void PtrModifyRefCount(LipSync::TableEntry*, int) {}
inline void PtrModifyRefCount(LipSync::PhonemeEntry*, int) {}

extern const Symbol kPropKeyPhoneme;               // "Phoneme"
extern const Symbol kPropKeyPhonemeOverride;       // "Phoneme Override"
extern const Symbol kPropKeyPhonemeTable;          // "Phoneme Table"
extern const Symbol kPropKeyPhonemeEnable;         // "Phoneme Enable"
extern const Symbol kPropKeyMumbleMouth;           // "Mumble Mouth Animation"
extern const Symbol kPropKeyPhonemeBaseAnimation;  // "Phoneme Base Animation"

ZQ_META_CLASS_NAME(LipSync);
ZQ_META_CLASS_NAME_AS(LipSync::TableEntry, "LipSync::TableEntry");
