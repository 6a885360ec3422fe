#pragma once
// Script numbers (32-bit floats) taken as ints. A cast of NaN or of a number outside the int
// range is undefined; these conversions give 0x80000000 for them instead, as x86's conversion
// does and as Lua's own integer readers do in our build.

#include <cstdint>

struct lua_State;

// Truncated toward zero; NaN and numbers outside the int range give 0x80000000.
int32_t TruncateToInt(float number);

// The number at a script function's argument `index` as TruncateToInt takes it (a value that is
// no number counts as 0). A number outside the int range, or NaN, also writes a console line
// naming the function and the argument.
int32_t ScriptIntArgument(lua_State* L, int index, const char* function, const char* argument);
