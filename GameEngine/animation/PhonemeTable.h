#pragma once
// PhonemeTable ("ptable"): for each phoneme, the animation or chore that shapes the mouth for it
// and a relative priority (stored, not used in mixing).
//
// A new table holds the twelve phonemes "AA", "EE", "I", "O", "U", "MM", "FV", "TH", "LL", "NN",
// "SH", "Default" without animations (no "Neutral"). Reading a file merges its entries into the
// map: a phoneme read replaces the entry of that name or is added, the others stay.
//
// The file: a meta stream holding one PhonemeTable, members by the member walk:
//   mName        String
//   mAnimations  int32 N, then N x (Symbol key, PhonemeEntry: mAnimation (AnimOrChore: the
//                animation's and the chore's names as handles), mRelativePriority int32),
//                ascending by key; a count below 1 reads nothing more
// A stream that runs short or fails a member gives a failed read (one console line); entries
// read before the fault stay.
//
// Main thread only.

#include "animation/AnimOrChore.h"
#include "core/containers/Map.h"
#include "core/containers/Set.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"

#include <cstdint>

class Agent;
class Animation;
class PlaybackController;

class PhonemeTable {
public:
    struct PhonemeEntry {
        AnimOrChore mAnimation;
        int32_t mRelativePriority = 0;

        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    };

    static constexpr int kNumDefaultPhonemes = 12;
    static const char* const kDefaultPhonemes[kNumDefaultPhonemes];

    PhonemeTable();
    PhonemeTable(const PhonemeTable&) = default;
    PhonemeTable& operator=(const PhonemeTable&) = default;
    ~PhonemeTable() = default;

    // The length of the phoneme's animation or chore; 0 when the table lacks the phoneme.
    float GetPhonemeLength(const Symbol& phoneme) const;
    // Every phoneme whose reference names a resource that exists, in key order.
    void GetPhonemes(Set<Symbol>& out) const;
    // The name of the phoneme's animation or chore; empty when the table lacks the phoneme.
    String GetPhonemeName(const Symbol& phoneme) const;
    // The animation that plays the phoneme on the agent under the controller (an animation locked
    // on the controller, or the agent's instance of a chore attached to it), or null.
    Animation* GetPhonemeAnimation(const Symbol& phoneme, Agent* agent, PlaybackController* controller) const;

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_SetObjectName(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                    void*);

    String mName;
    Map<Symbol, PhonemeEntry> mAnimations;
};

// Tables belong to the object cache.
inline void PtrModifyRefCount(PhonemeTable*, int) {}

ZQ_META_CLASS_NAME(PhonemeTable);
ZQ_META_CLASS_NAME_AS(PhonemeTable::PhonemeEntry, "PhonemeTable::PhonemeEntry");
