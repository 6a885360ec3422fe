/*
 * Holds the engine services and the in-memory data folder that every target shares. Start builds
 * them once per process and mounts the folder as the game data home. Begin empties the folder and
 * makes a fresh object cache, Put fills the folder, and End flushes property changes, deletes that
 * cache, drops opened subdirectories and aborts if any file is still open. ReadObject and
 * WriteObject run the serialize operation over an object stream on a folder file.
 */
#include "FuzzSupport.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "core/debug/ConsoleBase.h"
#include "core/text/StringMask.h"
#include "core/thread/JobManager_Async.h"
#include "core/thread/Thread.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySet.h"
#include "meta/stream/MetaStream.h"
#include "resources/cache/ObjCacheMgr.h"
#include "resources/files/FileSysBase.h"
#include "support/DescribedTestClasses.h"

namespace zqfuzz {

namespace {

FuzzDirectory* gpData = nullptr;
JobManager* gpJobs = nullptr;
ObjCacheMgr* gpCache = nullptr;

}  // namespace

String FuzzDirectory::FindFirst(const StringMask& mask)
{
    // Resetting the cursor to the map's start lets every new search see all files again.
    mCursor = mFiles.begin();
    return FindNext(mask);
}

String FuzzDirectory::FindNext(const StringMask& mask)
{
    while (mCursor != mFiles.end()) {
        // The cursor moves past the entry before the test, so the next FindNext resumes after a
        // match.
        const String& name = (mCursor++)->first;
        if (mask == name)
            return name;
    }
    return String();
}

void FuzzDirectory::DropSubDirectories()
{
    for (FileSys_Directory* sub : mSubDirectories)
        delete sub;
    // Clearing after deleting keeps a later call from deleting the same pointers twice.
    mSubDirectories.clear();
}

void Start()
{
    // A non-null folder marks the services as made, so every later call returns at once.
    if (gpData)
        return;
    std::setlocale(LC_ALL, "C");
    Thread::InitMainThread();
    ConsoleBase::pgCon = new ConsoleBase;
    FileSysBase::pgFileSys = new FileSysBase;
    gpData = new FuzzDirectory;
    FileSysBase::pgFileSys->AddDirectory(gpData, true);
    FileSysBase::pgFileSys->SetHomeDirectory(FileSysBase::kHomeGameData, gpData);
    FileSysBase::pgFileSys->GoHome(FileSysBase::kHomeGameData);
    Meta::Initialize();
    Meta::InstallServices();
    // The classes of the stream and container fixtures, so the seeds read deep.
    MetaClassDescription_Typed<StreamTestRecord>::GetMetaClassDescription();
    MetaClassDescription_Typed<StreamTestItem>::GetMetaClassDescription();
    MetaClassDescription_Typed<ContainerTestHolder>::GetMetaClassDescription();
    MetaClassDescription_Typed<ContainerTestPoint>::GetMetaClassDescription();
    gpJobs = new JobManager_Async(1);
}

FuzzDirectory* Data() { return gpData; }
JobManager* Jobs() { return gpJobs; }

void Begin()
{
    Start();
    // Files from the previous input are dropped before the new cache exists.
    gpData->mFiles.clear();
    gpCache = new ObjCacheMgr();
}

void Put(const char* name, const uint8_t* data, size_t size)
{
    gpData->mFiles[name] = std::string(reinterpret_cast<const char*>(data), size);
}

void End()
{
    PropertySet::UpdatePropertyChanges();
    delete gpCache;
    gpCache = nullptr;
    gpData->DropSubDirectories();
    if (gpData->mOpenFiles != 0) {
        fprintf(stderr, "fuzz: %d file(s) left open\n", gpData->mOpenFiles);
        abort();
    }
}

bool ReadObject(const char* name, void* object, const MetaClassDescription* cls)
{
    MetaStream stream;
    bool ok = false;
    if (stream.Open(name, eMetaStream_Read, 0)) {
        // A read counts only when the operation did not fail and the stream is not bad.
        ok = PerformMetaOperation(object, cls, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream) !=
                 eMetaOp_Fail &&
             !stream.IsBad();
    }
    stream.Close();
    return ok;
}

bool WriteObject(const char* name, void* object, const MetaClassDescription* cls)
{
    MetaStream stream;
    bool ok = false;
    if (stream.Open(name, eMetaStream_Write, 0))
        ok = PerformMetaOperation(object, cls, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream) !=
             eMetaOp_Fail;
    // Close runs even when Open failed, and a failed close also fails the write.
    const bool closed = stream.Close();
    return ok && closed;
}

}  // namespace zqfuzz
