// Silent lines of both language systems take their length from their first accepted silent acting
// command, parsed by the acting commands that start-up installs for the language folder.

#include "acting/ActingLineLength.h"
#include "language/LanguageRes.h"
#include "language/LanguageResource.h"
#include "scene/SceneTestHelpers.h"

#include <gtest/gtest.h>

namespace {

class ActingLineLengthTest : public zqtest::SceneTest {};

TEST_F(ActingLineLengthTest, SilentLinesTakeTheirLengthInBothSystems)
{
    ASSERT_NE(dynamic_cast<ActingLineLength*>(&LanguageActingServices::Get()), nullptr);
    const struct {
        const char* text;
        bool silent;
        float length;  // without a voice
    } cases[] = {
        {"{s 2.5} Hmm.", true, 2.5f},
        {"{ s   4 } {s 9}", true, 4.0f},
        {"{stop} {pause 3} {s 1.5}", true, 1.5f},         // other commands are passed over
        {"{s} {s 9}", true, 1.0f},                        // the first silent one names no length: the text
        {"{s -2} {s 9}", true, 1.0f},                     // nor a positive one
        {"{s 2.5} Hmm.", false, 1.0f},                    // a line that is not silent
        {"{s 2.5 Hmm.", true, 1.0f},                      // no command at all
        {"{ss 2.5} {s 6} something longer", true, 6.0f},  // a word the grammar does not take
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        LanguageResource classic;
        classic.SetID(1);
        classic.SetText(c.text);
        if (c.silent)
            classic.mFlags.Set(LanguageResource::eIsSilent);
        EXPECT_FLOAT_EQ(classic.GetLength(), c.length);

        LanguageRes newer;
        newer.mID = 1;
        LanguageResLocal* variant = newer.mLocalData.Push_Back();
        variant->mText = c.text;
        variant->mLocalInfo = LocalizeInfo(1);
        if (c.silent)
            newer.mFlags.Set(LanguageRes::eIsSilent);
        EXPECT_FLOAT_EQ(newer.GetLength(LocalizeInfo(1)), c.length);
    }
}

TEST_F(ActingLineLengthTest, CommandKinds)
{
    ActingLineLength parser;
    const struct {
        const char* command;
        LanguageActingServices::ParsedCommand kind;
        float length;  // -1: left as it was
    } cases[] = {
        {"s 3", LanguageActingServices::eSilentCommand, 3.0f},
        {"s", LanguageActingServices::eSilentCommand, -1.0f},
        {"pause 2", LanguageActingServices::eOtherCommand, -1.0f},
        {"", LanguageActingServices::eNotACommand, -1.0f},
        {"nonsense words", LanguageActingServices::eNotACommand, -1.0f},
    };
    for (const auto& c : cases) {
        float length = -1.0f;
        EXPECT_EQ(parser.ParseActingCommand(c.command, "MAX", length), c.kind) << c.command;
        EXPECT_FLOAT_EQ(length, c.length) << c.command;
    }
}

}  // namespace
