#pragma once
// A fixture with a fresh console whose lines are recorded, and a fresh file system whose one
// directory "data/" lives in memory and is the game data home. Both globals are restored after.

#include <gtest/gtest.h>

#include "core/debug/ConsoleBase.h"
#include "support/MemoryFileSysScope.h"

namespace zqtest {

class MemoryFileSysTest : public ::testing::Test, protected MemoryFileSys {
protected:
    void SetUp() override { Install(); }
    void TearDown() override { Remove(); }  // also fails the test if a file was left open
};

}  // namespace zqtest
