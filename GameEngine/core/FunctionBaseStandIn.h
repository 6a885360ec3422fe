#pragma once
// The console's listeners are the reflection layer's stored callables.
#include "meta/FunctionBase.h"
