// Every resource handle class described at start-up animates: its computed-value operation (48)
// makes a record and its create-mixer operation (7) a mixer of its own class for kind 0, nothing
// for any other kind. A line's handle has no operation 7: a line is never blended.

#include "animated_values/AnimationMixer.h"
#include "animated_values/ComputedValue.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "support/HandleTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

class AnimatedHandles : public zqtest::CacheTest {
protected:
    void SetUp() override
    {
        CacheTest::SetUp();
        Meta::Initialize();
    }
};

}  // namespace

TEST_F(AnimatedHandles, EveryHandleClassMakesComputedValuesAndMixers)
{
    std::vector<std::string> seen;
    for (MetaClassDescription* d = MetaClassDescription::spFirstMetaClassDescription; d; d = d->mpNextDescription) {
        const std::string name = d->GetToolDescriptionName().c_str();
        if (name.rfind("Handle<", 0) != 0)
            continue;
        seen.push_back(name);
        ComputedValueBase* made = nullptr;
        EXPECT_EQ(PerformMetaOperation(nullptr, d, nullptr, eMetaOpCreateComputedValue,
                                       Meta::MetaOperation_CreateComputedValue, &made),
                  eMetaOp_Succeed)
            << name;
        delete made;
        if (name == "Handle<LanguageRes>") {
            EXPECT_EQ(d->FindOperationHandler(eMetaOpCreateAnimMixer), nullptr);
            continue;
        }
        for (const int kind : {0, 1}) {
            AnimationMixerCreateInfo info = {kind, nullptr};
            EXPECT_EQ(PerformMetaOperation(nullptr, d, nullptr, eMetaOpCreateAnimMixer,
                                           Meta::MetaOperation_CreateAnimMixer, &info),
                      eMetaOp_Succeed)
                << name;
            EXPECT_EQ(info.mpMixer != nullptr, kind == 0) << name;
            if (info.mpMixer) {
                EXPECT_EQ(info.mpMixer->GetValueClassDescription(), d) << name;
                delete info.mpMixer;
            }
        }
    }
    // The classes of this program's subsystems are among them.
    for (const char* expected :
         {"Handle<PropertySet>", "Handle<ZqTexture>", "Handle<ZqEffectBinary>", "Handle<Scene>", "Handle<InputMapper>",
          "Handle<D3DMesh>", "Handle<Font>", "Handle<AudioData>", "Handle<SoundData>", "Handle<VoiceData>",
          "Handle<LanguageRes>", "Handle<LanguageDatabase>", "Handle<LanguageResource>"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), expected), seen.end()) << expected;
}
