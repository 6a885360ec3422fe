// The animated values a whole program registers at start-up, as the engine's table of them says:
// the handles of the animatable resource classes make computed values (operation 48) and, for kind
// 0, mixers of their own class (operation 7); a line's handle makes computed values only (a line
// is never blended); every other handle (look-at, eyes, IK, style-guide maps) neither. Keyed,
// packed and constant values exist for the value types animation files carry, and no others.

#include "animated_values/AnimationMixer.h"
#include "animated_values/ComputedValue.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "support/HandleTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Runs the cache fixture's setup first, then Meta::Initialize, so the registered class
// descriptions exist before each test walks them.
class AnimatedHandles : public zqtest::CacheTest {
protected:
    void SetUp() override
    {
        CacheTest::SetUp();
        Meta::Initialize();
    }
};

// The resource classes whose handles animate.
const std::set<std::string> kAnimatedResources = {"ActorAgentMapper",
                                                  "Animation",
                                                  "AnimOrChore",
                                                  "AudioData",
                                                  "SoundData",
                                                  "Chore",
                                                  "D3DMesh",
                                                  "DialogResource",
                                                  "Dlg",
                                                  "Font",
                                                  "InputMapper",
                                                  "LanguageDatabase",
                                                  "LanguageResource",
                                                  "PhonemeTable",
                                                  "PropertySet",
                                                  "Rule",
                                                  "Rules",
                                                  "SaveGame",
                                                  "Scene",
                                                  "Skeleton",
                                                  "StyleGuide",
                                                  "StyleGuideRef",
                                                  "ZqEffectBinary",
                                                  "ZqTexture",
                                                  "VoiceData",
                                                  "WalkBoxes"};

// The value types of keyed values; all but chore handles have packed and constant ones too.
const std::set<std::string> kKeyedTypes = {"float",
                                           "int",
                                           "bool",
                                           "Vector3",
                                           "Quaternion",
                                           "Transform",
                                           "Color",
                                           "String",
                                           "AnimOrChore",
                                           "PhonemeKey",
                                           "ScriptEnum",
                                           "Handle<D3DMesh>",
                                           "Handle<PhonemeTable>",
                                           "Handle<SoundData>",
                                           "Handle<ZqTexture>",
                                           "Handle<Chore>",
                                           "ZqVertexBufferSample<ZqPositionSampleData,ZqHeapAllocator>",
                                           "ZqVertexBufferSample<ZqNormalSampleData,ZqHeapAllocator>"};

// The type between the first "<" of a name and its last ">"; empty when the name does not start so.
std::string Argument(const std::string& name, const std::string& start)
{
    // rfind(start, 0) is a starts-with test; it fails on an empty name, so back() is never reached
    // for one.
    if (name.rfind(start, 0) != 0 || name.back() != '>')
        return std::string();
    // Drops the prefix and the final '>': Argument("KeyframedValue<Handle<Chore>>",
    // "KeyframedValue<") gives "Handle<Chore>", which is 29 - 15 - 1 = 13 characters from index
    // 15.
    return name.substr(start.size(), name.size() - start.size() - 1);
}

}  // namespace

TEST_F(AnimatedHandles, TheAnimatedResourceHandlesMakeComputedValuesAndMixers)
{
    std::vector<std::string> seen;
    // Walks the linked list of every registered class description and keeps only those named
    // "Handle<...>".
    for (MetaClassDescription* d = MetaClassDescription::spFirstMetaClassDescription; d; d = d->mpNextDescription) {
        const std::string name = d->GetToolDescriptionName().c_str();
        const std::string resource = Argument(name, "Handle<");
        if (resource.empty())
            continue;
        // Every handle name is recorded so that the list at the end can check that the expected
        // handles were registered.
        seen.push_back(name);
        const bool animated = kAnimatedResources.count(resource) != 0;
        // LanguageRes handles make computed values but are not animated, so no mixer is expected
        // from them.
        const bool computes = animated || resource == "LanguageRes";
        ComputedValueBase* made = nullptr;
        // The operation runs with no object and hands the created value back through made; it
        // should succeed exactly when the handle computes.
        EXPECT_EQ(PerformMetaOperation(nullptr, d, nullptr, eMetaOpCreateComputedValue,
                                       Meta::MetaOperation_CreateComputedValue, &made),
                  computes ? eMetaOp_Succeed : eMetaOp_Fail)
            << name;
        EXPECT_EQ(made != nullptr, computes) << name;
        // For a handle that does not compute, made stays null and the delete does nothing.
        delete made;
        if (!animated) {
            // A handle that is not animated must have no mixer handler registered at all, not
            // merely one that fails.
            EXPECT_EQ(d->FindOperationHandler(eMetaOpCreateAnimMixer), nullptr) << name;
            continue;
        }
        // Both kinds succeed as operations, but only kind 0 yields a mixer; kind 1 leaves mpMixer
        // null.
        for (const int kind : {0, 1}) {
            AnimationMixerCreateInfo info = {kind, nullptr};
            EXPECT_EQ(PerformMetaOperation(nullptr, d, nullptr, eMetaOpCreateAnimMixer,
                                           Meta::MetaOperation_CreateAnimMixer, &info),
                      eMetaOp_Succeed)
                << name;
            EXPECT_EQ(info.mpMixer != nullptr, kind == 0) << name;
            if (info.mpMixer) {
                // The mixer's value class must be the handle's own description, not a shared one.
                EXPECT_EQ(info.mpMixer->GetValueClassDescription(), d) << name;
                delete info.mpMixer;
            }
        }
    }
    // The classes of this program's subsystems are among them, those that do not animate too.
    for (const char* expected : {"Handle<PropertySet>",
                                 "Handle<ZqTexture>",
                                 "Handle<ZqEffectBinary>",
                                 "Handle<Scene>",
                                 "Handle<InputMapper>",
                                 "Handle<D3DMesh>",
                                 "Handle<Font>",
                                 "Handle<AudioData>",
                                 "Handle<SoundData>",
                                 "Handle<VoiceData>",
                                 "Handle<LanguageRes>",
                                 "Handle<LanguageDatabase>",
                                 "Handle<LanguageResource>",
                                 "Handle<Skeleton>",
                                 "Handle<WalkBoxes>",
                                 "Handle<Chore>",
                                 "Handle<Procedural_LookAt>",
                                 "Handle<ProceduralEyes>",
                                 "Handle<InverseKinematics>",
                                 "Handle<InverseKinematicsAttach>",
                                 "Handle<StyleGuideMapper>"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), expected), seen.end()) << expected;
}

TEST_F(AnimatedHandles, KeyedPackedAndConstantValuesOfTheCarriedTypesOnly)
{
    // Maps each value type to the family prefixes under which a registered class carries it.
    std::map<std::string, std::set<std::string>> families;  // value type -> its families found
    for (MetaClassDescription* d = MetaClassDescription::spFirstMetaClassDescription; d; d = d->mpNextDescription) {
        const std::string name = d->GetToolDescriptionName().c_str();
        // Each name is tried against all three prefixes, and a match records that family for the
        // inner type.
        for (const char* family : {"KeyframedValue<", "CompressedKeys<", "SingleValue<"}) {
            const std::string type = Argument(name, family);
            if (!type.empty())
                families[type].insert(family);
        }
    }
    for (const std::string& type : kKeyedTypes) {
        const std::set<std::string> expected =
            type == "Handle<Chore>" ? std::set<std::string>{"KeyframedValue<"}
                                    : std::set<std::string>{"KeyframedValue<", "CompressedKeys<", "SingleValue<"};
        // operator[] gives an empty set for a type that was never found, so a missing type fails
        // against its expected families instead of being skipped.
        EXPECT_EQ(families[type], expected) << type;
    }
    // Any found type that is not a keyed type fails; its set came from an insert, so it is
    // non-empty and *found.begin() names one family in the message.
    for (const auto& [type, found] : families)
        EXPECT_EQ(kKeyedTypes.count(type), 1u) << type << " has " << *found.begin() << "...";
}
