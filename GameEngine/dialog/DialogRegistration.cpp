// The dialog graphs at start-up (meta/TypeRegistry.h).

#include "meta/TypeRegistry.h"

extern const Meta::SubsystemRegistration gRegistration_dialog;
const Meta::SubsystemRegistration gRegistration_dialog = {};
