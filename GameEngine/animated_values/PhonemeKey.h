#pragma once
// PhonemeKey: one mouth shape of a spoken line, as phoneme tracks animate it: the phoneme's name,
// the seconds it takes to fade in, hold and fade out, and the weight its animation reaches. A new
// key is the neutral one ("Neutral", 0, 0, 0, 1.0).
//
// Described members, in order: mPhoneme, mFadeInTime, mHoldTime, mFadeOutTime,
// mTargetContribution; operations, in order:
//   ToString     writes nothing, fails
//   Serialize    the five members, done or failed
//   FromString   "NAME [fadeIn [hold [fadeOut [target]]]]" with '.' decimals whatever the
//                process locale; missing numbers are 0, 0, 0, 1.0; text without a name fails and
//                leaves the key alone
//   Equivalence  the same name and four equal numbers (a NaN is never equal)
//
// As an animated value a key does not blend: a track switches keys only at its keys, a mixer
// keeps its lowest layer's key and a curve between keys gives the neutral key.

#include "core/text/Symbol.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"

class MetaClassDescription;
class MetaMemberDescription;
class String;

class PhonemeKey {
public:
    PhonemeKey();
    PhonemeKey(const PhonemeKey&) = default;
    PhonemeKey& operator=(const PhonemeKey&) = default;

    // Parses `text` as FromString does; false (the key unchanged) without a name.
    bool FromText(const char* text);
    // Equal names and numbers; NaN numbers are never equal.
    bool IsEquivalentTo(const PhonemeKey& other) const;

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_ToString(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_FromString(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);
    static MetaOpResult MetaOperation_Equivalence(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                  void*);

    static const PhonemeKey kNeutralPhoneme;

    Symbol mPhoneme;
    float mFadeInTime = 0.0f;
    float mHoldTime = 0.0f;
    float mFadeOutTime = 0.0f;
    float mTargetContribution = 1.0f;

private:
    struct NeutralTag {};
    explicit PhonemeKey(NeutralTag);
};

ZQ_META_CLASS_NAME(PhonemeKey);
