// What speech/ adds at start-up (meta/TypeRegistry.h): nothing yet; voice-line playback and the
// subtitles register here.

#include "meta/TypeRegistry.h"

extern const Meta::SubsystemRegistration gRegistration_speech;
const Meta::SubsystemRegistration gRegistration_speech = {};
