// The engine's changes to the Lua core, on a bare state: mixed-type equality through the left
// table's "__eq", table.find and table.contains, math.random with float numbers, numbers past an
// integer's range where Lua wants an integer, counts at the ends of the int range, the empty
// read, and whether a C function may yield (lua_canyield).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "scripting/LuaTestHelpers.h"

using zqtest::BareLuaState;
using zqtest::RunLua;

namespace {

// eqt: a table whose "__eq" answers whether the other operand is the text "name" (and counts
// its calls); plain: a table without one.
const char* kSetup = "calls = 0 "
                     "local mt = { __eq = function(a, b) calls = calls + 1 return b == 'name' end } "
                     "eqt = setmetatable({}, mt) plain = {} "
                     "other = setmetatable({}, mt)";

TEST(LuaEquality, MixedTypesGoThroughTheLeftTable)
{
    BareLuaState L;
    ASSERT_EQ("", RunLua(L, kSetup));
    struct Case {
        const char* expression;
        const char* result;  // the comparison, then how many times "__eq" ran
    } cases[] = {
        {"eqt == 'name'", "true,1"},  {"eqt == 'other'", "false,1"},
        {"eqt ~= 'name'", "false,1"}, {"'name' == eqt", "false,0"},  // a string on the left never asks the table
        {"'name' ~= eqt", "true,0"},  {"plain == 'name'", "false,0"},
        {"eqt == 5", "false,1"},      {"5 == eqt", "false,0"},
        {"eqt == nil", "false,1"},    {"eqt == plain", "false,0"},  // same type: the standard rule (no common "__eq")
        {"eqt == other", "true,2"},  // a common "__eq": it runs, and compares other with a name
        {"eqt == eqt", "true,0"},     {"rawequal(eqt, 'name')", "false,0"},
        {"1 == 1", "true,0"},         {"'a' == 'a'", "true,0"},
    };
    for (const Case& c : cases) {
        const std::string code = std::string("calls = 0 return ") + c.expression + ", calls";
        EXPECT_EQ(c.result, RunLua(L, code.c_str())) << c.expression;
    }
}

TEST(LuaEquality, LuaEqualTakesTheSameRule)
{
    BareLuaState L;
    ASSERT_EQ("", RunLua(L, kSetup));
    lua_getglobal(L, "eqt");
    lua_pushstring(L, "name");
    EXPECT_EQ(1, lua_equal(L, -2, -1));
    EXPECT_EQ(0, lua_equal(L, -1, -2));
    EXPECT_EQ(0, lua_rawequal(L, -2, -1));
    lua_pop(L, 2);
}

TEST(LuaTableFunctions, FindAndContains)
{
    BareLuaState L;
    ASSERT_EQ("", RunLua(L, kSetup));
    struct Case {
        const char* code;
        const char* result;
    } cases[] = {
        {"return table.find({'a', 'b'}, 'b')", "2"},
        {"return table.find({}, 'b')", "nil"},
        {"return table.find({x = 3, y = 4}, 4)", "y"},
        {"return table.contains({'a', 'b'}, 'a')", "true"},
        {"return table.contains({'a', 'b'}, 'c')", "false"},
        // The given value stands on the left: a table with "__eq" matches a name...
        {"return table.contains({'x', 'name'}, eqt)", "true"},
        {"return table.find({'x', 'name'}, eqt)", "2"},
        // ...and a name never matches tables, whatever their "__eq" says.
        {"return table.contains({eqt, other}, 'name')", "false"},
        {"return pcall(table.find, 5, 1)", "false,bad argument #1 to '?' (table expected, got number)"},
        {"return pcall(table.contains)", "false,bad argument #1 to '?' (table expected, got no value)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, RunLua(L, c.code)) << c.code;
    // Registered after the standard functions.
    EXPECT_EQ("true,true,true", RunLua(L, "return table.sort ~= nil, table.find ~= nil, table.contains ~= nil"));
}

// rand() as the test says; else the C library's.
int sForcedRand = -1;

}  // namespace

extern "C" int rand()
{
    if (sForcedRand >= 0)
        return sForcedRand;
    static int (*const sSystemRand)() = reinterpret_cast<int (*)()>(dlsym(RTLD_NEXT, "rand"));
    return sSystemRand();
}

TEST(LuaMathRandom, StaysBelowOneAndWithinItsInterval)
{
    BareLuaState L;
    // RAND_MAX - 1 is the largest value the division sees: in float arithmetic RAND_MAX rounds
    // to 2^31 and so does the dividend, giving 1 (and m + 1 for math.random(m)).
    sForcedRand = RAND_MAX - 1;
    EXPECT_EQ("true", RunLua(L, "return math.random() < 1"));
    EXPECT_EQ("10,5,-3", RunLua(L, "return math.random(10), math.random(5, 5), math.random(-7, -3)"));
    EXPECT_EQ("16777216", RunLua(L, "return math.random(1, 16777216)"));
    sForcedRand = 0;
    EXPECT_EQ("0,1,-7", RunLua(L, "return math.random(), math.random(10), math.random(-7, -3)"));
    sForcedRand = -1;
    EXPECT_EQ("false,bad argument #1 to '?' (interval is empty)", RunLua(L, "return pcall(math.random, 0)"));
}

TEST(LuaIntegers, NumbersPastTheRangeAndNaNBecomeTheLowestInteger)
{
    // Table keys, integer arguments, string.format's integer items and times: each converts
    // without an undefined cast (the sanitizer build checks the core's conversions).
    std::ifstream file(std::string(ZQ_TEST_DATA_DIR) + "/lua/huge_numbers.lua", std::ios::binary);
    ASSERT_TRUE(file);
    const std::string chunk((std::istreambuf_iterator<char>(file)), {});
    BareLuaState L;
    EXPECT_EQ("inf,-inf,big,min,max,nil,nil,0,-9223372036854775808 ffffffffffffffff -9223372036854775808,2,nil,number",
              RunLua(L, chunk.c_str()));
}

// Counts at the ends of the int range, and the empty read: unpack of a range too long to hold is
// an error a script can catch (the count overflowed, and the check of it was compiled away),
// string.rep of a count below 1 gives the empty text (counting down from the lowest int
// overflowed), and reading 0 bytes gives the empty text before the end and nil at it, with no
// null pointer handed on.
TEST(LuaLibraries, CountsAtTheIntRangesEndsAndTheEmptyRead)
{
    BareLuaState L;
    const std::string file = std::string(ZQ_TEST_DATA_DIR) + "/lua/huge_numbers.lua";
    lua_pushstring(L, file.c_str());
    lua_setglobal(L, "path");
    const struct {
        const char* code;
        const char* result;
    } cases[] = {
        {"return pcall(unpack, {}, -2^31, 0)", "false,too many results to unpack"},
        {"return pcall(unpack, {}, -2^31, 2^31)", "true,nil"},  // 2^31 counts as the lowest int: one
        {"return pcall(unpack, {}, 1, 1e6)", "false,too many results to unpack"},
        {"return unpack({1, 2, 3}, -1, 1)", "nil,nil,1"},
        {"return unpack({1, 2, 3})", "1,2,3"},
        {"return #string.rep('x', 2^31), #string.rep('x', -2^31), #string.rep('x', 0/0)", "0,0,0"},
        {"return string.rep('ab', 3), string.rep('', 5)", "ababab,"},
        {"local f = io.open(path) local a = f:read(0) f:read('*a') local b = f:read(0) f:close() "
         "return a == '', b",
         "true,nil"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, RunLua(L, c.code)) << c.code;
}

// canyield(): whether the C function running now could yield.
static int CanYield(lua_State* L)
{
    lua_pushboolean(L, lua_canyield(L));
    return 1;
}

TEST(LuaYield, ACFunctionMayYieldOnlyDirectlyInsideACoroutine)
{
    BareLuaState L;
    lua_register(L, "canyield", CanYield);
    const struct {
        const char* mCode;
        const char* mAnswer;
    } cases[] = {
        {"return canyield()", "false"},  // the main state
        {"return coroutine.wrap(function() return canyield() end)()", "true"},
        {"return coroutine.wrap(function() return select(2, pcall(canyield)) end)()", "false"},
        {"return coroutine.wrap(function() "
         "  return setmetatable({}, {__index = function() return canyield() end}).x end)()",
         "false"},
        // Whenever it answers true, the yield succeeds.
        {"local co = coroutine.create(function() if canyield() then coroutine.yield(7) end end) "
         "return coroutine.resume(co)",
         "true,7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mCode);
        EXPECT_EQ(RunLua(L, c.mCode), c.mAnswer);
    }
}
