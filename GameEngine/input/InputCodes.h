#pragma once
// Input codes: one int for every input of any device. Keys use the Windows virtual-key numbers
// (8 to 222), 256 is the keypad Enter, 512 to 527 the controller buttons and directional pad,
// 768 to 772 the mouse buttons (772 the left double click), 784 the mouse move, 800 the rollover
// of an agent, 801 and 802 the wheel, 1024 to 1026 stick and trigger moves, 1280 to 1303 touch
// gestures. The raw controls of the console platforms have codes of their own (4352 and up),
// mapped onto engine codes by the active PlatformInputMapper.
//
// The conversions between input codes, Windows virtual keys and the key characters the shell
// reports (function keys as the characters 0xF700 and up) are plain functions of the code.

#include "core/containers/DArray.h"
#include "core/containers/DCArray.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"

enum InputCode {
    eInputCode_None = 0,
    eInputCode_Shift = 16,
    eInputCode_Control = 17,
    eInputCode_Alt = 18,
    eInputCode_Enter = 256,
    eInputCode_MouseLeftButton = 768,
    eInputCode_MouseRightButton = 769,
    eInputCode_MouseMiddleButton = 770,
    eInputCode_MouseXButton = 771,
    eInputCode_MouseDoubleLeftButton = 772,
    eInputCode_MouseMove = 784,
    eInputCode_MouseRollover = 800,
    eInputCode_MouseWheelUp = 801,
    eInputCode_MouseWheelDown = 802,
};

// The code's name, " - UNKNOWN - " for an unnamed code, followed by " (<platform names>)" when
// the active platform mapper maps platform controls onto it.
String GetInputCodeName(int code);
// The name of a platform control, else " - UNKNOWN - ".
String GetPlatformInputCodeName(int code);
// The plain name of an engine code; null for an unnamed code.
const char* GetInputCodeBaseName(int code);

int WinVKeyToInputCode(int vkey);
int InputCodeToWinVKey(int code);
int MacKeyCodeToInputCode(int character);
int InputCodeToMacKeyCode(int code);

class PlatformInputMapper {
public:
    struct EventMapping {
        int mPlatformInputCode = 0;
        int mInputCode = 0;
    };

    PlatformInputMapper() = default;

    // Empties the array, then appends the platform code of every mapping onto `code`, in order.
    void GetMappingForInput(int code, DArray<int>& platformCodes) const;
    // The object deletes itself when the count reaches 0.
    void ModifyRefCount(int delta);

    // Builds the console mapper and makes it the active one.
    static void Initialize();
    static void Shutdown();

    int mRefCount = 0;
    String mName;
    DCArray<EventMapping> mMappings;

    static Ptr<PlatformInputMapper> smActiveMapper;
};

void PtrModifyRefCount(PlatformInputMapper* mapper, int delta);
