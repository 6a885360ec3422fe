/*
 * Names input codes and converts between input codes, WinVKey codes and Mac key characters.
 * Digits, letters, keypad digits, function keys and buttons are named by range from indexed
 * arrays; every other code is found by a linear search of kNamedCodes. The platform mapper holds
 * rows that pair a console pad code with an input code. Initialize builds it from
 * kPlatformMappings and Shutdown drops it; while it is active, GetInputCodeName appends the pad
 * buttons mapped to a code.
 */
#include "input/InputCodes.h"

#include <cstdio>

namespace {

// Returned for codes that have no name, both for input codes and for pad codes.
const char* const kUnknownName = " - UNKNOWN - ";

struct NamedCode {
    int mCode;
    const char* mpName;
};

// The named codes outside the runs of digits, letters, keypad digits, function keys, buttons.
const NamedCode kNamedCodes[] = {
    {0, "None"},
    {8, "Backspace"},
    {9, "Tab"},
    {12, "Clear"},
    {13, "Return"},
    {16, "Shift"},
    {17, "Control"},
    {18, "Alt"},
    {19, "Pause"},
    {20, "Caps Lock"},
    {27, "Escape"},
    {32, "Space Bar"},
    {33, "Page Up"},
    {34, "Page Down"},
    {35, "End"},
    {36, "Home"},
    {37, "Left"},
    {38, "Up"},
    {39, "Right"},
    {40, "Down"},
    {42, "Print Screen"},
    {44, "Snapshot"},
    {45, "Insert"},
    {46, "Delete"},
    {47, "Delp"},
    {91, "Left Windows"},
    {92, "Right Windows"},
    {93, "Application"},
    {106, "NumberPad *"},
    {107, "NumberPad +"},
    {109, "NumberPad -"},
    {110, "NumberPad ."},
    {111, "NumberPad /"},
    {144, "Num Lock"},
    {145, "Scroll Lock"},
    {160, "Left Shift"},
    {161, "Right Shift"},
    {162, "Left Control"},
    {163, "Right Control"},
    {164, "Left Menu"},
    {165, "Right Menu"},
    {186, "Colon"},
    {187, "Equals"},
    {188, "Comma"},
    {189, "Minus"},
    {190, "Period"},
    {191, "Slash"},
    {192, "Tilde"},
    {219, "Left Bracket"},
    {220, "Backslash"},
    {221, "Right Bracket"},
    {222, "Quote"},
    {256, "Enter"},
    {524, "D-Pad Up"},
    {525, "D-Pad Down"},
    {526, "D-Pad Right"},
    {527, "D-Pad Left"},
    {768, "Mouse Left Button"},
    {769, "Mouse Right Button"},
    {770, "Mouse Middle Button"},
    {771, "Mouse X Button"},
    {772, "Mouse Double Left Button"},
    {784, "Mouse Move"},
    {800, "Mouse Rollover"},
    {801, "Mouse Wheel Up"},
    {802, "Mouse Wheel Down"},
    {1024, "Left stick move"},
    {1025, "Right stick move"},
    {1026, "Trigger move"},
    {1280, "Gesture 2-Touch Single Tap"},
    {1281, "Gesture 2-Touch Double Tap"},
    {1296, "Gesture 1-Touch Swipe Left"},
    {1297, "Gesture 1-Touch Swipe Up"},
    {1298, "Gesture 1-Touch Swipe Right"},
    {1299, "Gesture 1-Touch Swipe Down"},
    {1300, "Gesture 2-Touches Swipe Left"},
    {1301, "Gesture 2-Touches Swipe Up"},
    {1302, "Gesture 2-Touches Swipe Right"},
    {1303, "Gesture 2-Touches Swipe Down"},
};

// The range arrays are indexed by code minus the first code of the run, so each must keep exactly
// the run's length: ten digits from 48, twenty-six letters from 65, ten keypad digits from 96,
// twelve function keys from 112 and twelve buttons from 512.
const char* const kDigitNames[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
const char* const kLetterNames[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
const char* const kPadNames[] = {"NumberPad 0", "NumberPad 1", "NumberPad 2", "NumberPad 3", "NumberPad 4",
                                 "NumberPad 5", "NumberPad 6", "NumberPad 7", "NumberPad 8", "NumberPad 9"};
const char* const kFunctionNames[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
const char* const kButtonNames[] = {"Button 0", "Button 1", "Button 2", "Button 3", "Button 4",  "Button 5",
                                    "Button 6", "Button 7", "Button 8", "Button 9", "Button 10", "Button 11"};

// Pad codes count up from one base per family, and each name array below is indexed by code minus
// its base. Enumerators and names must therefore stay in the same order and count.
enum PlatformCode {
    eXboxA = 4352,
    eXboxB,
    eXboxX,
    eXboxY,
    eXboxL,
    eXboxR,
    eXboxLeftTrigger,
    eXboxRightTrigger,
    eXboxStart,
    eXboxBack,
    eXboxLeftStick,
    eXboxRightStick,
    eXboxLeft,
    eXboxRight,
    eXboxUp,
    eXboxDown,
    eWiiA = 4608,
    eWiiB,
    eWii1,
    eWii2,
    eWiiPlus,
    eWiiMinus,
    eWiiHome,
    eWiiLeft,
    eWiiRight,
    eWiiUp,
    eWiiDown,
    eWiiC,
    eWiiZ,
    ePS3Square = 4864,
    ePS3Triangle,
    ePS3Circle,
    ePS3Cross,
    ePS3L1,
    ePS3L2,
    ePS3L3,
    ePS3R1,
    ePS3R2,
    ePS3R3,
    ePS3Start,
    ePS3Select,
    ePS3Left,
    ePS3Right,
    ePS3Up,
    ePS3Down,
    eIPhoneDoubleTap = 5120,
};

const char* const kXboxNames[] = {"Xbox A",
                                  "Xbox B",
                                  "Xbox X",
                                  "Xbox Y",
                                  "Xbox L",
                                  "Xbox R",
                                  "Xbox Left Trigger",
                                  "Xbox Right Trigger",
                                  "Xbox Start",
                                  "Xbox Back",
                                  "Xbox Left Stick",
                                  "Xbox Right Stick",
                                  "Xbox Left",
                                  "Xbox Right",
                                  "Xbox Up",
                                  "Xbox Down"};
const char* const kWiiNames[] = {"Wii A",    "Wii B",     "Wii 1",  "Wii 2",    "Wii +", "Wii -", "Wii Home",
                                 "Wii Left", "Wii Right", "Wii Up", "Wii Down", "Wii C", "Wii Z"};
const char* const kPS3Names[] = {"PS3 Square", "PS3 Triangle", "PS3 Circle", "PS3 Cross", "PS3 L1",    "PS3 L2",
                                 "PS3 L3",     "PS3 R1",       "PS3 R2",     "PS3 R3",    "PS3 Start", "PS3 Select",
                                 "PS3 Left",   "PS3 Right",    "PS3 Up",     "PS3 Down"};

// 512 starts the button range named by GetInputCodeBaseName, so kButton0 + 11 is the last named
// button; 524 to 527 match the D-Pad entries of kNamedCodes.
const int kButton0 = 512;
const int kDPadUp = 524, kDPadDown = 525, kDPadRight = 526, kDPadLeft = 527;

// The console mapper's rows, in order.
const PlatformInputMapper::EventMapping kPlatformMappings[] = {
    {eXboxA, kButton0},
    {eXboxA, eInputCode_MouseLeftButton},
    {eXboxB, kButton0 + 1},
    {eXboxB, eInputCode_MouseRightButton},
    {eXboxX, kButton0 + 2},
    {eXboxY, kButton0 + 3},
    {eXboxL, kButton0 + 4},
    {eXboxR, kButton0 + 5},
    {eXboxBack, kButton0 + 6},
    {eXboxStart, kButton0 + 7},
    {eXboxLeftTrigger, kButton0 + 8},
    {eXboxRightTrigger, kButton0 + 9},
    {eXboxLeftStick, kButton0 + 10},
    {eXboxRightStick, kButton0 + 11},
    {eXboxLeft, kDPadLeft},
    {eXboxRight, kDPadRight},
    {eXboxUp, kDPadUp},
    {eXboxDown, kDPadDown},
    {eWiiA, eInputCode_MouseLeftButton},
    {eWiiB, eInputCode_MouseRightButton},
    {eWii1, kButton0 + 2},
    {eWii2, kButton0 + 3},
    {eWiiPlus, kButton0 + 4},
    {eWiiMinus, kButton0 + 5},
    {eWiiHome, kButton0 + 6},
    {eWiiLeft, kDPadLeft},
    {eWiiRight, kDPadRight},
    {eWiiUp, kDPadUp},
    {eWiiDown, kDPadDown},
    {eWiiC, kButton0 + 8},
    {eWiiZ, kButton0 + 9},
    {ePS3Cross, kButton0},
    {ePS3Cross, eInputCode_MouseLeftButton},
    {ePS3Circle, kButton0 + 1},
    {ePS3Circle, eInputCode_MouseRightButton},
    {ePS3Square, kButton0 + 2},
    {ePS3Triangle, kButton0 + 3},
    {ePS3L1, kButton0 + 4},
    {ePS3R1, kButton0 + 5},
    {ePS3Select, kButton0 + 6},
    {ePS3Start, kButton0 + 7},
    {ePS3L2, kButton0 + 8},
    {ePS3R2, kButton0 + 9},
    {ePS3L3, kButton0 + 10},
    {ePS3R3, kButton0 + 11},
    {ePS3Left, kDPadLeft},
    {ePS3Right, kDPadRight},
    {ePS3Up, kDPadUp},
    {ePS3Down, kDPadDown},
    {eIPhoneDoubleTap, eInputCode_MouseDoubleLeftButton},
};

// The key characters of the function keys and the codes they stand for.
struct MacKey {
    int mCharacter;
    int mCode;
};
// Searched linearly in both directions. A character not listed here falls through to the letter
// and byte rules of MacKeyCodeToInputCode.
const MacKey kMacKeys[] = {
    {0xF700, 38},  {0xF701, 40},  {0xF702, 37},  {0xF703, 39},  {0xF704, 112}, {0xF705, 113}, {0xF706, 114},
    {0xF707, 115}, {0xF708, 116}, {0xF709, 117}, {0xF70A, 118}, {0xF70B, 119}, {0xF70C, 120}, {0xF70D, 121},
    {0xF70E, 122}, {0xF70F, 123}, {0xF727, 45},  {0xF728, 46},  {0xF729, 36},  {0xF72B, 35},  {0xF72C, 33},
    {0xF72D, 34},  {0xF72E, 42},  {0xF72F, 145}, {0xF730, 19},
};

}  // namespace

// Ranges are tried before the table, and an unnamed code gives null rather than kUnknownName. For
// example, 67 gives "C", 514 gives "Button 2", and 524 misses every range and finds "D-Pad Up" in
// the table.
const char* GetInputCodeBaseName(int code)
{
    if (code >= 48 && code <= 57)
        return kDigitNames[code - 48];
    if (code >= 65 && code <= 90)
        return kLetterNames[code - 65];
    if (code >= 96 && code <= 105)
        return kPadNames[code - 96];
    if (code >= 112 && code <= 123)
        return kFunctionNames[code - 112];
    if (code >= 512 && code <= 523)
        return kButtonNames[code - 512];
    for (const NamedCode& named : kNamedCodes) {
        if (named.mCode == code)
            return named.mpName;
    }
    return nullptr;
}

// Takes a pad code, not an input code. For example, 4866 is ePS3Square + 2 and gives kPS3Names[2];
// anything outside the families gives kUnknownName.
String GetPlatformInputCodeName(int code)
{
    if (code >= eXboxA && code <= eXboxDown)
        return kXboxNames[code - eXboxA];
    if (code >= eWiiA && code <= eWiiZ)
        return kWiiNames[code - eWiiA];
    if (code >= ePS3Square && code <= ePS3Down)
        return kPS3Names[code - ePS3Square];
    if (code == eIPhoneDoubleTap)
        return "IPhone Double Tap";
    return kUnknownName;
}

String GetInputCodeName(int code)
{
    // An unknown code still gets a name, kUnknownName, before any pad names are appended.
    const char* base = GetInputCodeBaseName(code);
    String name = base ? base : kUnknownName;
    // Without an active mapper the plain name is returned.
    if (PlatformInputMapper* mapper = PlatformInputMapper::smActiveMapper.Get()) {
        DArray<int> platformCodes;
        // The list is refilled with only this code's rows, in table order, so the result reads
        // like "Name (first, second)".
        mapper->GetMappingForInput(code, platformCodes);
        if (platformCodes.mSize > 0) {
            name += " (";
            for (int i = 0; i < platformCodes.mSize; ++i) {
                if (i > 0)
                    name += ", ";
                name += GetPlatformInputCodeName(platformCodes[i]);
            }
            name += ")";
        }
    }
    return name;
}

// Vkeys 1, 2 and 4 become the mouse buttons, and the keypad operators 106, 107, 109, 110 and 111
// give 0. Any other vkey from 8 to 222 passes through unchanged only if it has a name: 65 stays
// 65, while 108 and 3 give 0.
int WinVKeyToInputCode(int vkey)
{
    switch (vkey) {
    case 1:
        return eInputCode_MouseLeftButton;
    case 2:
        return eInputCode_MouseRightButton;
    case 4:
        return eInputCode_MouseMiddleButton;
    case 106:
    case 107:
    case 109:
    case 110:
    case 111:
        return 0;
    default:
        break;
    }
    return vkey >= 8 && vkey <= 222 && GetInputCodeBaseName(vkey) ? vkey : 0;
}

// The inverse of WinVKeyToInputCode, except that codes 91 to 93 also give 0 here and the whole
// range 106 to 111 is refused.
int InputCodeToWinVKey(int code)
{
    switch (code) {
    case eInputCode_MouseLeftButton:
        return 1;
    case eInputCode_MouseRightButton:
        return 2;
    case eInputCode_MouseMiddleButton:
        return 4;
    default:
        break;
    }
    if ((code >= 91 && code <= 93) || (code >= 106 && code <= 111))
        return 0;
    return code >= 8 && code <= 222 && GetInputCodeBaseName(code) ? code : 0;
}

// Order matters. The table is checked first, then lowercase letters become uppercase codes ('a'
// gives 65), then any other character below 256 passes through unchanged. Higher characters not in
// the table give 0, and so do negative ones.
int MacKeyCodeToInputCode(int character)
{
    for (const MacKey& key : kMacKeys) {
        if (key.mCharacter == character)
            return key.mCode;
    }
    if (character >= 'a' && character <= 'z')
        return character - 'a' + 'A';
    if (character >= 0 && character < 256)
        return character;
    return 0;
}

// Only table entries convert back; letters and other pass-through codes give 0.
int InputCodeToMacKeyCode(int code)
{
    for (const MacKey& key : kMacKeys) {
        if (key.mCode == code)
            return key.mCharacter;
    }
    return 0;
}

// --- the platform mapper -------------------------------------------------------------------------

Ptr<PlatformInputMapper> PlatformInputMapper::smActiveMapper;

// The ref-count hook used by the mapper's Ptr holders; it forwards to ModifyRefCount.
void PtrModifyRefCount(PlatformInputMapper* mapper, int delta) { mapper->ModifyRefCount(delta); }

void PlatformInputMapper::ModifyRefCount(int delta)
{
    // Deletes the mapper once the count drops to zero or below, so nothing may touch it after the
    // call that releases the last reference.
    mRefCount += delta;
    if (mRefCount <= 0)
        delete this;
}

void PlatformInputMapper::GetMappingForInput(int code, DArray<int>& platformCodes) const
{
    // Empties the output first, so earlier contents are dropped rather than appended to.
    platformCodes.mSize = 0;
    // Every matching row is kept, so an input code reached from several pad buttons yields all of
    // them, in table order.
    for (int i = 0; i < mMappings.mSize; ++i) {
        if (mMappings.mpStorage[i].mInputCode == code)
            platformCodes.Push_Back(mMappings.mpStorage[i].mPlatformInputCode);
    }
}

void PlatformInputMapper::Initialize()
{
    // Rows are copied in table order, which sets the order of the pad names in GetInputCodeName.
    PlatformInputMapper* mapper = new PlatformInputMapper();
    for (const EventMapping& row : kPlatformMappings)
        mapper->mMappings.Push_Back(row);
    smActiveMapper = mapper;
}

// Once smActiveMapper is cleared, GetInputCodeName stops adding pad names.
void PlatformInputMapper::Shutdown() { smActiveMapper = nullptr; }
