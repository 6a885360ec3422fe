#pragma once
// A fixture with a fresh console whose lines are recorded, and a fresh file system whose one
// directory "data/" lives in memory and is the game data home. Both globals are restored after.

#include <gtest/gtest.h>

#include "core/ConsoleBase.h"
#include "resources/FileSysBase.h"
#include "support/ConsoleCapture.h"
#include "support/MemoryDirectory.h"

namespace zqtest {

class MemoryFileSysTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;  // also fails the test if a file was left open

    ConsoleBase* mpConsole = nullptr;
    ConsoleBase* mpSavedConsole = nullptr;
    LineRecorder mLines;
    FileSysBase* mpFileSys = nullptr;
    FileSysBase* mpSavedFileSys = nullptr;
    MemoryDirectory* mpData = nullptr;
};

}  // namespace zqtest
