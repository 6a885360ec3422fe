#pragma once
// The play routine of the Sound and Audio collections: reads the sound at `mIndex` (its extension
// replaced by `mpExtension`; the sound data finds the file by its base name), the volume after it
// (1 when not given) and then the fade-in seconds (0) or, for a voice play, whether it plays in
// the voice group (false); clears the stack and starts the play on a new controller, the sound
// attached to it under the empty name or a generated one.  Null when the sound cannot be had (a
// missing one is named in a line when `mbNameMissing`; one the device cannot play was named as it
// failed to open).

class PlaybackController;
class ScriptCall;

struct LuaSoundPlay {
    int mIndex;
    const char* mpExtension;
    bool mbVoiceArgument;
    bool mbAnonymous;
    bool mbNameMissing;
};

PlaybackController* LuaHelperPlaySound(ScriptCall& call, const LuaSoundPlay& play);
