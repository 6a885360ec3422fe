#pragma once
// A fixture for code that reads the user's environment: a temporary folder holds the home,
// data and configuration folders (HOME, XDG_DATA_HOME, XDG_CONFIG_HOME point into it), the
// locale variables are cleared, and everything (the variables, the working folder) is put back
// afterwards, so no test reads or writes the real user's folders.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace zqtest {

class TempHomeTest : public ::testing::Test {
protected:
    static constexpr const char* kVariables[] = {
        "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "ZQ_RESOURCE_DIR",
    };

    void SetUp() override
    {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        mOldCwd = cwd;
        for (const char* name : kVariables) {
            const char* value = getenv(name);
            mSaved[name] = value ? std::optional<std::string>(value) : std::nullopt;
            unsetenv(name);
        }
        char tmpl[] = "/tmp/zqhomeXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        mRoot = std::string(tmpl) + "/";
        std::filesystem::create_directories(mRoot + "home");
        SetEnv("HOME", mRoot + "home");
        SetEnv("XDG_DATA_HOME", mRoot + "data");
        SetEnv("XDG_CONFIG_HOME", mRoot + "config");
    }

    void TearDown() override
    {
        ASSERT_EQ(chdir(mOldCwd.c_str()), 0);
        for (const auto& [name, value] : mSaved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        std::error_code ec;
        std::filesystem::remove_all(mRoot, ec);
    }

    static void SetEnv(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }
    static void UnsetEnv(const char* name) { unsetenv(name); }

    std::string Path(const std::string& relative) const { return mRoot + relative; }

    void Put(const std::string& relative, const std::string& data) const
    {
        std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
        std::ofstream out(Path(relative), std::ios::binary);
        out << data;
    }

    std::string Read(const std::string& relative) const
    {
        std::ifstream in(Path(relative), std::ios::binary);
        std::stringstream data;
        data << in.rdbuf();
        return data.str();
    }

    bool Exists(const std::string& relative) const { return std::filesystem::exists(Path(relative)); }

    // Names in a folder, for checks that nothing was left behind.
    int CountEntries(const std::string& relative) const
    {
        int count = 0;
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(Path(relative), ec);
             !ec && it != std::filesystem::directory_iterator(); ++it)
            ++count;
        return count;
    }

    std::string mRoot;
    std::string mOldCwd;
    std::map<std::string, std::optional<std::string>> mSaved;
};

}  // namespace zqtest
