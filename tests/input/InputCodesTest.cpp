// Input code names and the conversions between codes, virtual keys and key characters. The
// expected values are copied from the code table of the key reference, not computed.
#include "input/InputCodes.h"

#include <gtest/gtest.h>

namespace {

// Fixture that runs PlatformInputMapper::Initialize before each test and Shutdown after it, so the
// platform-control suffixes in names come from a mapper set up fresh for every test; the
// TEST-based conversion suites below run without one.
class InputCodes : public ::testing::Test {
protected:
    void SetUp() override { PlatformInputMapper::Initialize(); }
    void TearDown() override { PlatformInputMapper::Shutdown(); }
};

// Codes at the ends of each named range, codes past them, a negative code and codes inside a range
// such as 108 and 127 are checked together; every unnamed one must give the same unknown string,
// and the streamed code identifies a failing row.
TEST_F(InputCodes, NamesWithTheirPlatformControls)
{
    const struct {
        int mCode;
        const char* mpName;
    } cases[] = {
        {0, "None"},
        {8, "Backspace"},
        {32, "Space Bar"},
        {48, "0"},
        {57, "9"},
        {65, "A"},
        {90, "Z"},
        {96, "NumberPad 0"},
        {107, "NumberPad +"},
        {123, "F12"},
        {222, "Quote"},
        {256, "Enter"},
        {512, "Button 0 (Xbox A, PS3 Cross)"},
        {513, "Button 1 (Xbox B, PS3 Circle)"},
        {514, "Button 2 (Xbox X, Wii 1, PS3 Square)"},
        {518, "Button 6 (Xbox Back, Wii Home, PS3 Select)"},
        {523, "Button 11 (Xbox Right Stick, PS3 R3)"},
        {524, "D-Pad Up (Xbox Up, Wii Up, PS3 Up)"},
        {527, "D-Pad Left (Xbox Left, Wii Left, PS3 Left)"},
        {768, "Mouse Left Button (Xbox A, Wii A, PS3 Cross)"},
        {769, "Mouse Right Button (Xbox B, Wii B, PS3 Circle)"},
        {771, "Mouse X Button"},
        {772, "Mouse Double Left Button (IPhone Double Tap)"},
        {802, "Mouse Wheel Down"},
        {1303, "Gesture 2-Touches Swipe Down"},
        {1304, " - UNKNOWN - "},
        {-1, " - UNKNOWN - "},
        {127, " - UNKNOWN - "},
        {108, " - UNKNOWN - "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(GetInputCodeName(c.mCode).c_str()), c.mpName) << c.mCode;

    // GetPlatformInputCodeName gives one platform control's name for a platform code; a generic
    // code such as 512, which GetInputCodeName names above, gives the unknown string here, as does
    // 4368.
    EXPECT_EQ(std::string(GetPlatformInputCodeName(4352).c_str()), "Xbox A");
    EXPECT_EQ(std::string(GetPlatformInputCodeName(4620).c_str()), "Wii Z");
    EXPECT_EQ(std::string(GetPlatformInputCodeName(4879).c_str()), "PS3 Down");
    EXPECT_EQ(std::string(GetPlatformInputCodeName(5120).c_str()), "IPhone Double Tap");
    EXPECT_EQ(std::string(GetPlatformInputCodeName(4368).c_str()), " - UNKNOWN - ");
    EXPECT_EQ(std::string(GetPlatformInputCodeName(512).c_str()), " - UNKNOWN - ");
}

// With the mapper shut down, the name of 768 loses the parenthesised platform list the first test
// expects; TearDown then calls Shutdown a second time.
TEST_F(InputCodes, NoMapperNoPlatformNames)
{
    PlatformInputMapper::Shutdown();
    EXPECT_EQ(std::string(GetInputCodeName(768).c_str()), "Mouse Left Button");
}

// Each value is tried both ways: WinVKeyToInputCode must give mToCode and InputCodeToWinVKey must
// give mToVKey, with 0 meaning no mapping. For example, key 1 becomes code 768 and code 768
// becomes key 1, while 91 converts only from key to code.
TEST(InputCodeConversions, VirtualKeys)
{
    const struct {
        int mIn;
        int mToCode;
        int mToVKey;
    } cases[] = {
        // vkey -> code, code -> vkey
        {1, 768, 0}, {2, 769, 0}, {4, 770, 0}, {3, 0, 0},   {8, 8, 8},   {13, 13, 13},    {65, 65, 65},    {91, 91, 0},
        {93, 93, 0}, {106, 0, 0}, {107, 0, 0}, {108, 0, 0}, {111, 0, 0}, {112, 112, 112}, {222, 222, 222}, {223, 0, 0},
        {256, 0, 0}, {768, 0, 1}, {769, 0, 2}, {770, 0, 4}, {771, 0, 0}, {127, 0, 0},     {-5, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WinVKeyToInputCode(c.mIn), c.mToCode) << c.mIn;
        EXPECT_EQ(InputCodeToWinVKey(c.mIn), c.mToVKey) << c.mIn;
    }
}

// Characters from 0xF700 up map to codes, letters map to their uppercase code so 'q' and 'Q' both
// give 81, the other tested characters below 256 map to themselves, and 256 and -1 give 0.
TEST(InputCodeConversions, KeyCharacters)
{
    const struct {
        int mCharacter;
        int mCode;
    } cases[] = {
        {0xF700, 38}, {0xF701, 40}, {0xF702, 37}, {0xF703, 39}, {0xF704, 112}, {0xF70F, 123}, {0xF727, 45},
        {0xF728, 46}, {0xF729, 36}, {0xF72B, 35}, {0xF72C, 33}, {0xF72D, 34},  {0xF72E, 42},  {0xF72F, 145},
        {0xF730, 19}, {0xF72A, 0},  {0xF710, 0},  {'q', 81},    {'Q', 81},     {'a', 65},     {'z', 90},
        {13, 13},     {9, 9},       {27, 27},     {32, 32},     {'5', 53},     {16, 16},      {127, 127},
        {255, 255},   {256, 0},     {-1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MacKeyCodeToInputCode(c.mCharacter), c.mCode) << std::hex << c.mCharacter;

    // The reverse covers the function-key characters alone.
    for (const auto& c : cases) {
        // Only rows with a character from 0xF700 up and a nonzero code are reversed, because
        // letters and control characters have no reverse (65 and 13 give 0 below) and the 0xF72A
        // and 0xF710 rows have no code.
        if (c.mCharacter >= 0xF700 && c.mCode != 0) {
            EXPECT_EQ(InputCodeToMacKeyCode(c.mCode), c.mCharacter) << c.mCode;
        }
    }
    EXPECT_EQ(InputCodeToMacKeyCode(65), 0);
    EXPECT_EQ(InputCodeToMacKeyCode(13), 0);
}

// GetMappingForInput empties the output before filling it: the 99 pushed first is gone even for
// 770, which has no platform mapping, and 520 then yields exactly three platform codes in this
// order.
TEST_F(InputCodes, MappingForInputEmptiesFirst)
{
    DArray<int> codes;
    codes.Push_Back(99);
    PlatformInputMapper::smActiveMapper->GetMappingForInput(770, codes);
    EXPECT_EQ(codes.mSize, 0);
    PlatformInputMapper::smActiveMapper->GetMappingForInput(520, codes);
    ASSERT_EQ(codes.mSize, 3);
    EXPECT_EQ(codes[0], 4358);  // Xbox Left Trigger
    EXPECT_EQ(codes[1], 4619);  // Wii C
    EXPECT_EQ(codes[2], 4869);  // PS3 L2
}

}  // namespace
