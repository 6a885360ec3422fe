/*
 * Install saves the console and file-system globals, then puts fresh ones in place with one memory
 * directory as the game data home. Remove checks for open files and restores the saved globals.
 */
#include "support/MemoryFileSysScope.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace zqtest {

void MemoryFileSys::Install()
{
    mpSavedConsole = ConsoleBase::pgCon;
    mpConsole = new ConsoleBase;
    ConsoleBase::pgCon = mpConsole;
    mpConsole->AddCallback(&mLines);

    mpSavedFileSys = FileSysBase::pgFileSys;
    mpFileSys = new FileSysBase;
    FileSysBase::pgFileSys = mpFileSys;
    mpData = new MemoryDirectory("data/");
    mpFileSys->AddDirectory(mpData, true);
    mpFileSys->SetHomeDirectory(FileSysBase::kHomeGameData, mpData);
    mpFileSys->GoHome(FileSysBase::kHomeGameData);
}

void MemoryFileSys::Remove()
{
    // Checked before the directory is deleted, since the count lives in it.
    EXPECT_EQ(0, mpData->mOpenFiles) << "a stream left a file open";
    delete mpData;
    delete mpFileSys;
    FileSysBase::pgFileSys = mpSavedFileSys;
    mpConsole->RemoveCallback(&mLines);
    delete mpConsole;
    ConsoleBase::pgCon = mpSavedConsole;
}

std::string MemoryFileSysScope::ReadFixture(const std::string& path)
{
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/" + path, std::ios::binary);
    // A missing fixture fails the test, and an empty string is returned.
    EXPECT_TRUE(in.good()) << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace zqtest
