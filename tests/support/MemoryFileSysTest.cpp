/*
 * Around each test, SetUp puts in a fresh recorded console and a memory file system, and TearDown
 * restores the saved globals.
 */
#include "support/MemoryFileSysTest.h"

namespace zqtest {

void MemoryFileSysTest::SetUp()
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

void MemoryFileSysTest::TearDown()
{
    // Read before the directory that holds the count is deleted.
    EXPECT_EQ(0, mpData->mOpenFiles) << "a stream left a file open";
    delete mpData;
    delete mpFileSys;
    FileSysBase::pgFileSys = mpSavedFileSys;
    // The recorder is detached before its console is deleted.
    mpConsole->RemoveCallback(&mLines);
    delete mpConsole;
    ConsoleBase::pgCon = mpSavedConsole;
}

}  // namespace zqtest
