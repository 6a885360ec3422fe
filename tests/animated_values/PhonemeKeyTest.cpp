// Phoneme keys: the neutral key, their four operations, and how tracks and mixers treat them.

#include "animated_values/PhonemeKey.h"
#include "animated_values/AnimationMixer.h"
#include "animated_values/CompressedKeys.h"
#include "animated_values/ComputedValue.h"
#include "animated_values/KeyframedValue.h"
#include "animated_values/SingleValue.h"
#include "core/text/String.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "support/HandleTestHelpers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <unistd.h>

namespace {

// Initializes Meta after the cache fixture's own setup, before each test queries class
// descriptions and runs operations.
class PhonemeKeyTest : public zqtest::CacheTest {
protected:
    void SetUp() override
    {
        CacheTest::SetUp();
        Meta::Initialize();
    }
};

MetaClassDescription* KeyDesc() { return MetaClassDescription_Typed<PhonemeKey>::GetMetaClassDescription(); }

PhonemeKey MakeKey(const char* name, float in, float hold, float out, float target)
{
    PhonemeKey k;
    k.mPhoneme = Symbol(name);
    k.mFadeInTime = in;
    k.mHoldTime = hold;
    k.mFadeOutTime = out;
    k.mTargetContribution = target;
    return k;
}

// Compares every field exactly. `what` labels each failure with the case.
void ExpectKey(const PhonemeKey& k, const char* name, float in, float hold, float out, float target,
               const std::string& what)
{
    EXPECT_EQ(k.mPhoneme, Symbol(name)) << what;
    EXPECT_EQ(k.mFadeInTime, in) << what;
    EXPECT_EQ(k.mHoldTime, hold) << what;
    EXPECT_EQ(k.mFadeOutTime, out) << what;
    EXPECT_EQ(k.mTargetContribution, target) << what;
}

// Runs the key's FromString operation with a String argument, which changes `k` in place.
MetaOpResult KeyFromString(PhonemeKey& k, const char* text)
{
    String s(text);
    return PerformMetaOperation(&k, KeyDesc(), nullptr, eMetaOpFromString, Meta::MetaOperation_FromString, &s);
}

// Sets a locale whose decimal separator is a comma for the whole process, building one under the
// temporary folder when the system has none; restores "C" when it goes.
class CommaLocale {
public:
    CommaLocale()
    {
        // Uses the system's German locale if it has one. Otherwise it compiles one with localedef
        // into a fresh unique temporary folder, points LOCPATH at that folder, and tries again.
        if (!setlocale(LC_ALL, "de_DE.UTF-8")) {
            char dir[] = "/tmp/zq_locale_XXXXXX";
            if (mkdtemp(dir)) {
                mDir = dir;
                const std::string command = "localedef -i de_DE -f UTF-8 " + mDir + "/de_DE.UTF-8 >/dev/null 2>&1";
                if (std::system(command.c_str()) == 0) {
                    setenv("LOCPATH", mDir.c_str(), 1);
                    setlocale(LC_ALL, "de_DE.UTF-8");
                }
            }
        }
        // Active only when the separator really is a comma, whichever path was taken, so a failed
        // build leaves the comma pass skipped.
        mActive = localeconv()->decimal_point[0] == ',';
    }
    // Runs at scope exit. It puts the process back on "C", drops LOCPATH and deletes the built
    // folder, so later tests see neither the locale nor the folder.
    ~CommaLocale()
    {
        setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
        if (!mDir.empty())
            std::system(("rm -rf " + mDir).c_str());
    }
    bool mActive = false;

private:
    std::string mDir;
};

}  // namespace

TEST_F(PhonemeKeyTest, TheNeutralKeyAndTheDescription)
{
    // A default key and kNeutralPhoneme agree: the name "Neutral", zero times, and a target of 1.
    ExpectKey(PhonemeKey(), "Neutral", 0, 0, 0, 1.0f, "new");
    ExpectKey(PhonemeKey::kNeutralPhoneme, "Neutral", 0, 0, 0, 1.0f, "neutral");
    std::string members;
    for (const MetaMemberDescription* m = KeyDesc()->mpFirstMember; m; m = m->mpNextMember)
        members += std::string(m->mMemberName) + " ";
    // Every name is followed by one space, which accounts for the trailing space. The list must
    // match in both content and declaration order.
    EXPECT_EQ(members, "mPhoneme mFadeInTime mHoldTime mFadeOutTime mTargetContribution ");
    for (int op : {eMetaOpToString, eMetaOpSerialize, eMetaOpFromString, eMetaOpEquivalence})
        EXPECT_NE(KeyDesc()->GetOperationSpecialization(op), nullptr) << op;

    // ToString writes nothing and fails.
    String text("before");
    PhonemeKey k;
    // `text` starts as "before", so the check shows that the failed ToString left it untouched.
    EXPECT_EQ(PerformMetaOperation(&k, KeyDesc(), nullptr, eMetaOpToString, Meta::MetaOperation_ToString, &text),
              eMetaOp_Fail);
    EXPECT_EQ(text, "before");
}

TEST_F(PhonemeKeyTest, FromStringInAnyLocale)
{
    struct Case {
        const char* text;
        MetaOpResult result;
        const char* name;
        float in, hold, out, target;
    };
    // A name is followed by up to four numbers, and missing ones keep the defaults 0, 0, 0, 1.
    // Leading spaces and extra tokens are ignored. In the MM case, hold and out stay 0 even though
    // a 3 follows the non-number.
    const Case cases[] = {
        {"AA 0.1 0.2 0.3", eMetaOp_Succeed, "AA", 0.1f, 0.2f, 0.3f, 1.0f},
        {"EE", eMetaOp_Succeed, "EE", 0, 0, 0, 1.0f},
        {"  OO 1.5 2 3 0.25 99", eMetaOp_Succeed, "OO", 1.5f, 2, 3, 0.25f},
        {"MM 0.5 x 3", eMetaOp_Succeed, "MM", 0.5f, 0, 0, 1.0f},  // numbers stop at the first that is not one
        {"", eMetaOp_Fail, "Old", 7, 8, 9, 10},                   // no name: the key as it was
        {"   ", eMetaOp_Fail, "Old", 7, 8, 9, 10},
    };
    // Built before the loop and destroyed after it, so the skip below still restores "C".
    CommaLocale comma;
    for (bool withComma : {false, true}) {
        if (withComma && !comma.mActive)
            continue;
        // The C pass runs first. The comma pass then feeds the same dot-decimal texts, which must
        // parse identically, so the parser must not follow the locale's separator.
        if (!withComma)
            setlocale(LC_ALL, "C");
        else
            setlocale(LC_ALL, "de_DE.UTF-8");
        for (const Case& c : cases) {
            // Each case starts from a distinct key. A failure shows every field untouched, and a
            // success shows every field replaced, defaults included.
            PhonemeKey k = MakeKey("Old", 7, 8, 9, 10);
            EXPECT_EQ(KeyFromString(k, c.text), c.result) << c.text;
            ExpectKey(k, c.name, c.in, c.hold, c.out, c.target,
                      std::string("'") + c.text + "'" + (withComma ? " with a comma locale" : ""));
        }
    }
    // The skip comes after the loop, so the C-locale results above still count.
    if (!comma.mActive)
        GTEST_SKIP() << "no decimal-comma locale could be made here";
}

TEST_F(PhonemeKeyTest, EquivalenceNeverHoldsForNaN)
{
    struct Case {
        PhonemeKey a, b;
        bool equal;
    };
    const Case cases[] = {
        {MakeKey("AA", 1, 2, 3, 4), MakeKey("AA", 1, 2, 3, 4), true},
        {MakeKey("AA", 1, 2, 3, 4), MakeKey("aa", 1, 2, 3, 4), true},  // names compare as symbols
        {MakeKey("AA", 1, 2, 3, 4), MakeKey("EE", 1, 2, 3, 4), false},
        {MakeKey("AA", 1, 2, 3, 4), MakeKey("AA", 1, 2, 3, 5), false},
        {MakeKey("AA", 0.0f, 2, 3, 4), MakeKey("AA", -0.0f, 2, 3, 4), true},
        {MakeKey("AA", NAN, 2, 3, 4), MakeKey("AA", NAN, 2, 3, 4), false},
        {MakeKey("AA", 1, 2, 3, NAN), MakeKey("AA", 1, 2, 3, NAN), false},
    };
    for (const Case& c : cases) {
        PhonemeKey a = c.a;
        // mbEqual is seeded with the opposite of the expected answer, so the test fails unless the
        // operation writes it. The second member points at the key to compare against.
        Meta::EquivalenceInfo info = {!c.equal, &c.b};
        EXPECT_EQ(
            PerformMetaOperation(&a, KeyDesc(), nullptr, eMetaOpEquivalence, Meta::MetaOperation_Equivalence, &info),
            eMetaOp_Succeed);
        // Reports the failing case's index within the array.
        EXPECT_EQ(info.mbEqual, c.equal) << &c - cases;
    }
}

// Tracks hold keys, never blend them: a knot-knot segment gives prev, a curve the neutral key;
// mixers keep the lowest layer's key.
TEST_F(PhonemeKeyTest, TracksAndMixersDoNotBlendKeys)
{
    const PhonemeKey aa = MakeKey("AA", 0.1f, 0.2f, 0.3f, 0.9f), ee = MakeKey("EE", 1, 1, 1, 1);
    struct Case {
        int prevMode, nextMode;
        float time;
        const PhonemeKey* expected;  // null: the neutral key
    };
    // Between the keys, knot-knot and stepped-flat yield the earlier key, while flat-knot and
    // smooth-smooth yield the neutral key. At time 1.0 the second key is returned, and before the
    // start the first.
    const Case cases[] = {{eTangentKnot, eTangentKnot, 0.9f, &aa},     {eTangentStepped, eTangentFlat, 0.5f, &aa},
                          {eTangentFlat, eTangentKnot, 0.1f, nullptr}, {eTangentSmooth, eTangentSmooth, 0.9f, nullptr},
                          {eTangentKnot, eTangentKnot, 1.0f, &ee},     {eTangentKnot, eTangentKnot, -1.0f, &aa}};
    for (const Case& c : cases) {
        KeyframedValue<PhonemeKey> track;
        for (int i = 0; i < 2; ++i) {
            KeyframedValueSample<PhonemeKey>* s = track.mSamples.Push_Back();
            s->mTime = float(i);
            s->mTangentMode = i == 0 ? c.prevMode : c.nextMode;
            s->mValue = i == 0 ? aa : ee;
        }
        // Fills the samples' reciprocal times before ComputeValue runs.
        track.SetRecipTimes();
        ComputedValue<PhonemeKey> out;
        // Seeded with "Old", so every case proves that ComputeValue wrote a key.
        out.mValue = MakeKey("Old", 0, 0, 0, 0);
        track.ComputeValue(&out, c.time, 1.0f);
        EXPECT_TRUE(out.mValue.IsEquivalentTo(c.expected ? *c.expected : PhonemeKey::kNeutralPhoneme))
            << c.prevMode << "," << c.nextMode << " at " << c.time;
        // Contribution is full in every segment mode.
        EXPECT_EQ(out.mContribution, 1.0f);
    }
    // Empty packed and single tracks.
    CompressedKeys<PhonemeKey> packed;
    ComputedValue<PhonemeKey> out;
    out.mValue = aa;
    // An empty packed track yields the neutral key with zero contribution.
    packed.ComputeValue(&out, 0.0f, 1.0f);
    EXPECT_TRUE(out.mValue.IsEquivalentTo(PhonemeKey::kNeutralPhoneme));
    EXPECT_EQ(out.mContribution, 0.0f);
    SingleValue<PhonemeKey> single(ee);
    // A single-value track reports full contribution even though it is evaluated at 0.5.
    single.ComputeValue(&out, 0.0f, 0.5f);
    EXPECT_TRUE(out.mValue.IsEquivalentTo(ee));
    EXPECT_EQ(out.mContribution, 1.0f);

    // Folds keep the lowest layer; a computed value's Interpolate leaves the target alone.
    ComputedValue<PhonemeKey> layers[2];
    layers[0].mValue = aa;  // the top layer
    layers[0].mContribution = 0.5f;
    layers[1].mValue = ee;
    layers[1].mContribution = 1.0f;
    PhonemeKey result = PhonemeKey::kNeutralPhoneme;
    // The top layer's aa carries 0.5 and the lowest layer's ee carries 1.0. The result is ee, the
    // lowest layer's key, rather than a blend.
    AnimationMixerAccumulater<PhonemeKey>::AccumulateFinal(&result, layers, 2, 1.0f);
    EXPECT_TRUE(result.IsEquivalentTo(ee));
    ::new (&layers[0]) ComputedValue<PhonemeKey>();
    ::new (&layers[1]) ComputedValue<PhonemeKey>();

    ComputedValueBase* made = nullptr;
    // Creates a computed value through the class's operation. The caller owns it and deletes it
    // below.
    ASSERT_EQ(PerformMetaOperation(nullptr, KeyDesc(), nullptr, eMetaOpCreateComputedValue,
                                   Meta::MetaOperation_CreateComputedValue, &made),
              eMetaOp_Succeed);
    ASSERT_NE(made, nullptr);
    static_cast<ComputedValue<PhonemeKey>*>(made->GetComputedValue())->mValue = aa;
    static_cast<ComputedValue<PhonemeKey>*>(made->GetComputedValue())->mContribution = 1.0f;
    PhonemeKey target = ee;
    // The value is aa at full contribution, yet the target stays ee.
    made->Interpolate(&target, 1.0f);
    EXPECT_TRUE(target.IsEquivalentTo(ee));
    delete made;

    // Filled in by the operation with a new mixer, which must report the key's class description
    // and which the caller deletes.
    AnimationMixerCreateInfo info = {0, nullptr};
    EXPECT_EQ(PerformMetaOperation(nullptr, KeyDesc(), nullptr, eMetaOpCreateAnimMixer,
                                   Meta::MetaOperation_CreateAnimMixer, &info),
              eMetaOp_Succeed);
    ASSERT_NE(info.mpMixer, nullptr);
    EXPECT_EQ(info.mpMixer->GetValueClassDescription(), KeyDesc());
    delete info.mpMixer;
}
