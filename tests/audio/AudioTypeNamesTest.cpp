// The audio folder's described classes: their internal names and name hashes against
// tests/data/meta/type_names_audio.txt (tools/fixtures/type_name_model.py), and the class each
// sound extension finds.

#include "audio/AudioData.h"
#include "audio/Sound.h"
#include "audio/SoundData.h"
#include "audio/VoiceData.h"
#include "meta/TypeRegistry.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "support/TypeNameGolden.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace {

TEST(AudioTypeNames, NamesAndHashesMatchTheGoldenFile)
{
    // Meta::Initialize is called before any of the four class descriptions is fetched or its name
    // and hash read.
    Meta::Initialize();
    std::map<std::string, uint64_t> golden = zqtest::ReadTypeNameGolden("type_names_audio.txt");
    const MetaClassDescription* descs[] = {MetaClassDescription_Typed<SoundData>::GetMetaClassDescription(),
                                           MetaClassDescription_Typed<AudioData>::GetMetaClassDescription(),
                                           MetaClassDescription_Typed<VoiceData>::GetMetaClassDescription(),
                                           MetaClassDescription_Typed<Sound>::GetMetaClassDescription()};
    // The golden file must list exactly these four classes, so an extra or missing entry stops the
    // test before the per-class checks run.
    ASSERT_EQ(golden.size(), std::size(descs));
    for (const MetaClassDescription* desc : descs) {
        const std::string name = desc->GetToolDescriptionName().c_str();
        // Each tool name must appear once in the golden map, so golden[name] below finds a value
        // read from the file rather than inserting a zero.
        ASSERT_EQ(golden.count(name), 1u) << name;
        EXPECT_EQ(desc->mNameHash, golden[name]) << name;
    }
    // Each extension listed, wma and wmv included, must find the SoundData description, descs[0],
    // not the voice or audio classes.
    for (const char* extension : {"wav", "vox", "aud", "mp3", "ogg", "aif", "wma", "wmv", "mid", "mod"})
        EXPECT_EQ(MetaClassDescription::FindMetaClassDescriptionByExtention(extension), descs[0]) << extension;
}

}  // namespace
