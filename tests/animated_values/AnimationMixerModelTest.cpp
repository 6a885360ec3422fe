// Random mixers of every value class against tools/fixtures/mixer_model.py, a float32 model of the
// mixing rules written apart from the engine (tests/data/mixers/mixer_cases.txt, checked by
// tools/ci/check_fixtures.sh): every case's result, bit for bit. Inner mixers included, and one
// Transform mix of 200 entries, whose scratch outgrows the fast buffer.

#include "animated_values/AnimationMixer.h"
#include "animated_values/KeyframedValue.h"
#include "core/thread/Thread.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "playback/PlaybackController.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Publishes its value with its own contribution and additive mix.
template <class T>
class ModelValue : public AnimatedValueInterface<T> {
public:
    // The time arguments are ignored. The value goes out with mContribution through
    // AnimMixerOutputValue, into the additive part when the additive flag is set. mAdditiveMix is
    // then overwritten with mMix, so each fixture line sets its own mix.
    void ComputeValue(void* out, float, float) override
    {
        ComputedValue<T>* record = static_cast<ComputedValue<T>*>(out);
        AnimMixerOutputValue<T>(record, this->TestFlag(kAnimValue_Additive), mValue, mContribution);
        record->mAdditiveMix = mMix;
    }
    T mValue;
    float mContribution = 1.0f;
    float mMix = 1.0f;
};

float Float(const std::string& word)
{
    // The hex word is taken as the raw bits of a float32, so fixture numbers are exact; for
    // example "3F800000" gives 1.0f. A word that is not hex makes stoul throw.
    const uint32_t u = uint32_t(std::stoul(word, nullptr, 16));
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

std::string Word(float f)
{
    // This is the inverse of Float: eight upper-case, zero-padded hex digits of the bits, so 1.0f
    // gives "3F800000". Comparing these words compares results bit for bit.
    uint32_t u;
    std::memcpy(&u, &f, 4);
    char text[16];
    std::snprintf(text, sizeof(text), "%08X", u);
    return text;
}

// The words of a value class, both ways.
template <class T>
struct Words;
template <>
struct Words<bool> {
    // Any nonzero integer reads as true; writing gives "1" or "0".
    static bool Read(std::istream& in)
    {
        int v = 0;
        in >> v;
        return v != 0;
    }
    static void Write(std::vector<std::string>& out, bool v) { out.push_back(v ? "1" : "0"); }
};
template <>
struct Words<int> {
    static int Read(std::istream& in)
    {
        int v = 0;
        in >> v;
        return v;
    }
    static void Write(std::vector<std::string>& out, int v) { out.push_back(std::to_string(v)); }
};
template <>
struct Words<String> {
    // "-" stands for the empty string both ways, because stream extraction skips whitespace and
    // can never yield an empty word.
    static String Read(std::istream& in)
    {
        std::string w;
        in >> w;
        return w == "-" ? String() : String(w.c_str());
    }
    static void Write(std::vector<std::string>& out, const String& v) { out.push_back(v.empty() ? "-" : v.c_str()); }
};
// Classes of floats only.
template <class T, int N>
struct FloatWords {
    // T is read as N consecutive floats in memory order, one hex word each. This relies on T being
    // laid out as exactly N floats.
    static T Read(std::istream& in)
    {
        T v;
        float* f = reinterpret_cast<float*>(&v);
        for (int i = 0; i < N; ++i) {
            std::string w;
            in >> w;
            f[i] = Float(w);
        }
        return v;
    }
    static void Write(std::vector<std::string>& out, const T& v)
    {
        const float* f = reinterpret_cast<const float*>(&v);
        for (int i = 0; i < N; ++i)
            out.push_back(Word(f[i]));
    }
};
template <>
struct Words<float> : FloatWords<float, 1> {
};
template <>
struct Words<Vector3> : FloatWords<Vector3, 3> {
};
template <>
struct Words<Color> : FloatWords<Color, 4> {
};
template <>
struct Words<Quaternion> : FloatWords<Quaternion, 4> {
};
template <>
struct Words<Transform> : FloatWords<Transform, 7> {
};

// name and kind come from the "case" line, lines holds the body lines verbatim for Run, and expect
// is the whole expected answer as one string.
struct Case {
    std::string name, kind;
    std::vector<std::string> lines;
    std::string expect;
};

std::vector<Case> ReadCases()
{
    std::vector<Case> cases;
    // If the file cannot be opened the loop reads nothing and the empty result fails the test's
    // ASSERT_FALSE.
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/mixers/mixer_cases.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string head;
        words >> head;
        if (head == "case") {
            cases.emplace_back();
            words >> cases.back().name >> cases.back().kind;
        } else if (head == "expect") {
            // substr(7) drops "expect" and the one space after it.
            cases.back().expect = line.substr(7);
        } else if (head != "end" && head != "#" && !head.empty() && !cases.empty()) {
            cases.back().lines.push_back(line);
        }
    }
    return cases;
}

class MixerModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Thread::InitMainThread();
        Meta::Initialize();  // the create-mixer operations
    }

    // Controllers are numbered by the order of their "controller" lines. "value" and "inner" lines
    // attach to the most recently created mixer, and an "inner" index names a mixer by creation
    // order, so that mixer must come earlier. The last mixer is the one evaluated.
    template <class T>
    std::string Run(const Case& c)
    {
        std::vector<Ptr<PlaybackController>> controllers;
        std::vector<std::unique_ptr<AnimationMixerBase>> mixers;
        std::vector<std::unique_ptr<ModelValue<T>>> values;
        for (const std::string& line : c.lines) {
            std::istringstream in(line);
            std::string head;
            in >> head;
            if (head == "controller") {
                int priority;
                std::string contribution, mix;
                in >> priority >> contribution >> mix;
                // The Ptr in controllers holds the reference. A length of 1 plus Play keeps the
                // controller active for the single evaluation.
                PlaybackController* controller = new PlaybackController();
                controllers.push_back(controller);
                controller->SetLength(1.0f);
                controller->SetPriority(priority);
                controller->SetAdditiveMix(Float(mix));
                controller->SetContribution(Float(contribution));
                controller->Play();
            } else if (head == "mixer") {
                AnimationMixerCreateInfo info = {0, nullptr};
                PerformMetaOperation(nullptr, MetaClassDescription_Typed<T>::GetMetaClassDescription(), nullptr,
                                     eMetaOpCreateAnimMixer, Meta::MetaOperation_CreateAnimMixer, &info);
                // The unique_ptr takes ownership of whatever mixer the operation filled in.
                mixers.emplace_back(info.mpMixer);
            } else if (head == "value") {
                int controller, additive;
                std::string weight, contribution, mix;
                in >> controller >> weight >> additive >> contribution >> mix;
                values.emplace_back(new ModelValue<T>());
                ModelValue<T>* value = values.back().get();
                value->mValue = Words<T>::Read(in);
                value->mContribution = Float(contribution);
                value->mMix = Float(mix);
                if (additive)
                    value->mFlags = int32_t(kAnimValue_Additive);
                // The bounds span almost the whole float range, so no clamping applies.
                mixers.back()->AddValue(controllers[size_t(controller)], value, Float(weight), nullptr, -3.4e38f,
                                        3.4e38f);
            } else if (head == "inner") {
                int controller, index;
                std::string weight;
                in >> controller >> weight >> index;
                mixers.back()->AddValue(controllers[size_t(controller)], mixers[size_t(index)].get(), Float(weight),
                                        nullptr, -3.4e38f, 3.4e38f);
            }
        }
        // The answer words go in this order: value, additive value, contribution, rotation
        // contribution (Transform only), additive mix. The expect line must follow the same order.
        ComputedValue<T> out;
        mixers.back()->ComputeValue(&out, 0.0f, 1.0f);
        std::vector<std::string> words;
        Words<T>::Write(words, out.mValue);
        Words<T>::Write(words, out.mAdditiveValue);
        words.push_back(Word(out.mContribution));
        if constexpr (std::is_same_v<T, Transform>)
            words.push_back(Word(out.mRotationContribution));
        words.push_back(Word(out.mAdditiveMix));
        // Mixers are popped from the back, so later mixers, whose entries may point at earlier
        // inner mixers, are destroyed first.
        while (!mixers.empty())
            mixers.pop_back();
        controllers.clear();
        // This runs only after the Ptrs are cleared, so every controller of this case can be
        // collected before the next case.
        PlaybackController::GarbageCollect();
        std::string joined;
        for (const std::string& w : words)
            joined += (joined.empty() ? "" : " ") + w;
        return joined;
    }
};

TEST_F(MixerModelTest, EveryCaseMatchesTheModelBitForBit)
{
    const std::vector<Case> cases = ReadCases();
    ASSERT_FALSE(cases.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string got;
        // An unknown kind records a failure and leaves got empty. The EXPECT_EQ below still runs
        // and shows the expected text.
        if (c.kind == "bool")
            got = Run<bool>(c);
        else if (c.kind == "int")
            got = Run<int>(c);
        else if (c.kind == "float")
            got = Run<float>(c);
        else if (c.kind == "Vector3")
            got = Run<Vector3>(c);
        else if (c.kind == "Color")
            got = Run<Color>(c);
        else if (c.kind == "Quaternion")
            got = Run<Quaternion>(c);
        else if (c.kind == "Transform")
            got = Run<Transform>(c);
        else if (c.kind == "String")
            got = Run<String>(c);
        else
            ADD_FAILURE() << "unknown class " << c.kind;
        EXPECT_EQ(got, c.expect);
    }
    // After all cases, no controller may outlive its case.
    EXPECT_EQ(PlaybackController::msPlaybackControllerList.size(), 0);
}

}  // namespace
