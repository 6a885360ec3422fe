// What the engine's changes leave alone: each snippet of tests/data/lua_compat/ prints the same
// from our lua (the patched build) as from Debian's lua5.1 (the unchanged reference).  The
// snippets keep to numbers that float and double both hold exactly (integers below 2^24, short
// binary fractions).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

TEST(LuaCompat, SnippetsPrintWhatStockLuaPrints)
{
    const char* debian = "/usr/bin/lua5.1";
    ASSERT_EQ(0, access(debian, X_OK)) << "Debian's lua5.1 is missing (tools/ci/install-deps.sh installs it)";
    for (const char* snippet : {"strings", "functions", "tables", "coroutines", "calls"}) {
        const std::string file = std::string(ZQ_TEST_DATA_DIR) + "/lua_compat/" + snippet + ".lua";
        const std::string ours = Output(std::string(ZQ_LUA_BIN) + " " + file);
        const std::string theirs = Output(std::string(debian) + " " + file);
        EXPECT_GT(ours.size(), 50u) << snippet;
        EXPECT_EQ(theirs, ours) << snippet;
    }
}

}  // namespace
