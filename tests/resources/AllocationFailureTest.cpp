// Running out of memory while archives, zips and property sets load: each load is run once for
// its allocation count, then again with its k-th allocation refused, for every k, each time in a
// child process (the engine's own out-of-memory exit ends a process). A run may end in only
// three ways: the right result; a clean refusal (what could not be read reports a failure, with
// a console line, and the same load done again gives the right result); or the engine's
// out-of-memory exit. A crash, a sanitizer report, a leak, or wrong data reported as read fails.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "core/memory/MacHeap.h"
#include "core/thread/JobManager_Async.h"
#include "core/thread/Thread.h"
#include "meta/ops/IntrinsicMetaOps.h"
#include "meta/props/PropertySet.h"
#include "resources/archive/WkArchive.h"
#include "resources/cache/Handle.h"
#include "resources/cache/ObjCacheMgr.h"
#include "resources/files/DirectoryZip.h"
#include "support/ConsoleCapture.h"
#include "support/FileSysTestHelpers.h"

// GCC says AddressSanitizer is on with __SANITIZE_ADDRESS__, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define ZQ_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZQ_TEST_ASAN 1
#endif
#endif
#if defined(ZQ_TEST_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using namespace zqtest;

// Inflates each block as it is added, on the adding thread: the loader's allocations are all
// made on one thread, in the same order every run.
class InlineJobSet : public JobSet {
public:
    void Reset(int) override { mFailed = mOutOfMemory = false; }
    bool Wait() override { return !mFailed; }
    bool RanOutOfMemory() const override { return mOutOfMemory; }
    void AddJob_Null() override {}
    void AddJob_ZlibDecompress(const void* source, int sourceSize, void* dest, int destSize) override
    {
        JobManager_Async::Job job{};
        job.mpSource = source;
        job.mSourceSize = sourceSize;
        job.mpDest = dest;
        job.mDestSize = destSize;
        const JobManager_Async::JobResult result = JobManager_Async::RunJobFor(job);
        mFailed |= result != JobManager_Async::kJobDone;
        mOutOfMemory |= result == JobManager_Async::kJobOutOfMemory;
    }
    bool mFailed = false;
    bool mOutOfMemory = false;
};

class InlineJobManager : public JobManager {
public:
    JobSet* CreateJobSet() override { return new InlineJobSet; }
};

const char kRefused[] = "refused";

// What a load gave: one line per file or key, its checksum or value, or kRefused.
typedef std::vector<std::pair<std::string, std::string>> Outcome;

std::string Describe(const Outcome& outcome)
{
    std::string s;
    for (const auto& item : outcome)
        s += item.first + "=" + item.second + " ";
    return s;
}

std::string Crc(const std::string& bytes)
{
    return std::to_string(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

// Every entry of a directory, through its enumeration and its files.
Outcome ReadDirectory(FileSys_Directory* dir)
{
    Outcome outcome;
    StringMask all("*");
    for (String name = dir->FindFirst(all); !name.empty(); name = dir->FindNext(all)) {
        FileInterface* file = dir->OpenFile(name, kFileModeRead);
        std::string status = kRefused;
        if (file) {
            const int size = file->FileSize();
            std::string bytes = ReadRest(file);
            if (int(bytes.size()) == size)
                status = Crc(bytes);
            FileSysBase::pgFileSys->CloseFile(file);
        }
        outcome.push_back({S(name), status});
    }
    return outcome;
}

class AllocationFailureTest : public FileSysTest {
protected:
    void SetUp() override
    {
        FileSysTest::SetUp();
        Thread::InitMainThread();
        mpConsole->AddCallback(&mLines);
        MakeDir("data");
        for (const char* name :
             {"archive/v8.wkarch", "archive/packed.wkarch", "zip/default.zip", "prop/base.prop", "prop/basic.prop"})
            std::filesystem::copy_file(std::string(ZQ_TEST_DATA_DIR) + "/" + name,
                                       Path("data/" + std::filesystem::path(name).filename().string()));
        mpData = Folder("data/", false, kFileROM);
        mpFs->AddDirectory(mpData, true);
        mpFs->SetHomeDirectory(FileSysBase::kHomeGameData, mpData);
        mpSavedJobs = WkArchive::spJobManager;
        WkArchive::spJobManager = &mJobs;
        Meta::InitializeIntrinsics();
        mpCache = new ObjCacheMgr();
        MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription();
    }

    void TearDown() override
    {
        delete mpCache;
        WkArchive::spJobManager = mpSavedJobs;
        mpConsole->RemoveCallback(&mLines);
        FileSysTest::TearDown();
    }

    // The directories are made on the stack: what is tested is what they do, not the test's new.
    Outcome LoadArchive(const char* name)
    {
        WkArchive archive;
        archive.SetFileType(kFileROM);
        archive.InitAchive(mpData->GetPath() + name);
        return ReadDirectory(&archive);
    }

    Outcome LoadZip()
    {
        DirectoryZip zip;
        zip.SetFileType(kFileROM);
        return zip.InitZip("default.zip") ? ReadDirectory(&zip) : Outcome();
    }

    // basic.prop: four keys of its own, two more from its parent base.prop, which lists it as a
    // child.
    Outcome LoadPropertySet()
    {
        Outcome outcome;
        {
            Handle<PropertySet> handle("basic.prop");
            PropertySet* set = handle.ObjectPointer();
            if (!set)
                return {{"basic.prop", kRefused}};
            auto value = [&](const char* key) -> std::string {
                const Symbol k(key);
                const MetaClassDescription* c = set->GetKeyMetaClassDescription(k);
                void* v = set->GetBlindKeyValue(k, true);
                if (!c || !v)
                    return "missing";
                if (int* i = set->GetKeyValue<int>(k, true))
                    return std::to_string(*i);
                if (float* f = set->GetKeyValue<float>(k, true))
                    return std::to_string(*f);
                if (String* s = set->GetKeyValue<String>(k, true))
                    return S(*s);
                if (bool* b = set->GetKeyValue<bool>(k, true))
                    return *b ? "true" : "false";
                return "?";
            };
            for (const char* key : {"Count", "Level", "Name", "Radius", "Colour", "Visible"})
                outcome.push_back({key, value(key)});
            // The parent knows its child, however late it loaded: changes reach the child.
            Handle<PropertySet> base("base.prop");
            bool linked = false;
            if (PropertySet* parent = base.ObjectPointer())
                for (const Ptr<PropertySet>& child : parent->mChildList)
                    linked = linked || child.Get() == set;
            outcome.push_back({"linked", linked ? "yes" : "no"});
        }
        // Nothing stays behind for the next run: the sets go, and so do their records.
        mpCache->UnlockAll();
        mpCache->FlushAll();
        return outcome;
    }

    enum ChildResult {
        kRight = 0,
        kCleanRefusal = 1,
        kWrong = 2,
        kRefusedSilently = 3,
        kWrongOnRetry = 4,
        kLeaked = 5,
        kNotReached = 16,  // added: the load made fewer than k allocations
    };

    // Runs `load` with the k-th allocation refused; in a child process.
    int Child(const std::function<Outcome()>& load, int64_t k, const Outcome& right)
    {
        mLines.mLines.clear();
        const int64_t heapBefore = MacHeap::GetNumAllocatedBytes64();
        MacHeap::FailThreadAllocation(k);
        const Outcome got = load();
        const int64_t heapAfter = MacHeap::GetNumAllocatedBytes64();
        const bool reached = MacHeap::ThreadAllocationFailed();
        MacHeap::FailThreadAllocation(0);

        int result = kRight;
        if (got != right) {
            // Refused as a whole (nothing, or one refusal, found), or item by item: never another
            // value, and never some of the items missing.
            bool refusedOnly =
                got.empty() || got.size() == right.size() || (got.size() == 1 && got[0].second == kRefused);
            for (size_t i = 0; refusedOnly && i < got.size() && got.size() == right.size(); ++i)
                refusedOnly =
                    got[i].first == right[i].first && (got[i].second == right[i].second || got[i].second == kRefused);
            if (!refusedOnly)
                result = kWrong;
            else if (mLines.mLines.empty())
                result = kRefusedSilently;
            else if (load() != right)
                result = kWrongOnRetry;
            else
                result = kCleanRefusal;
            if (result != kCleanRefusal)
                fprintf(stderr, "got: %s\n", Describe(got).c_str());
        }
#if defined(ZQ_TEST_ASAN)
        // Leaks hide on the ways out of a failure. A heap scan is dear: only a run that left the
        // engine heap fuller than it found it is scanned (pools that grew are no leak).
        if (result == kCleanRefusal && heapAfter != heapBefore && __lsan_do_recoverable_leak_check() != 0)
            result = kLeaked;
#else
        (void)heapBefore;
        (void)heapAfter;
#endif
        return result | (reached ? 0 : kNotReached);
    }

    // Every k until the load makes fewer than k allocations; the failures, described.
    std::vector<std::string> FailEachAllocation(const char* name, const std::function<Outcome()>& load)
    {
        const int64_t before = MacHeap::GetThreadAllocationCount();
        const Outcome right = load();
        const int64_t count = MacHeap::GetThreadAllocationCount() - before;
        EXPECT_GT(count, 0) << name;
        EXPECT_FALSE(right.empty()) << name;
        for (const auto& item : right)
            EXPECT_NE(item.second, kRefused) << name << ": " << item.first;
        std::vector<std::string> failures;
        const std::string log = Path("child.log");
        int refusals = 0, exits = 0;
        for (int64_t k = 1;; ++k) {
            fflush(nullptr);
            const pid_t pid = fork();
            if (pid == 0) {
                const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                dup2(fd, 2);
                _exit(Child(load, k, right));
            }
            int status = 0;
            waitpid(pid, &status, 0);
            const std::string err = ReadAll(log);
            if (WIFEXITED(status) && (WEXITSTATUS(status) & kNotReached))
                break;  // past the last allocation
            if (WIFEXITED(status) && WEXITSTATUS(status) == kRight)
                continue;
            if (WIFEXITED(status) && WEXITSTATUS(status) == kCleanRefusal) {
                ++refusals;
                continue;
            }
            if (WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT && err.find("out of memory") != std::string::npos) {
                ++exits;
                continue;
            }
            failures.push_back(std::string(name) + ", allocation " + std::to_string(k) + ": " +
                               (WIFEXITED(status) ? "result " + std::to_string(WEXITSTATUS(status))
                                                  : "signal " + std::to_string(WTERMSIG(status))) +
                               "\n" + err.substr(0, 2000));
            if (failures.size() >= 5)
                break;
        }
        // The loads do fail somewhere: a run that never refused tested nothing.
        EXPECT_GT(refusals + exits, 0) << name;
        fprintf(stderr, "%s: %lld allocations, %d clean refusals, %d out-of-memory exits\n", name, (long long)count,
                refusals, exits);
        return failures;
    }

    LineRecorder mLines;
    DirectoryiPhone* mpData = nullptr;
    InlineJobManager mJobs;
    JobManager* mpSavedJobs = nullptr;
    ObjCacheMgr* mpCache = nullptr;
};

}  // namespace

TEST_F(AllocationFailureTest, EveryAllocationOfALoadMayFail)
{
    struct Case {
        const char* name;
        std::function<Outcome()> load;
    } cases[] = {
        {"plain archive", [&] { return LoadArchive("v8.wkarch"); }},
        {"compressed archive", [&] { return LoadArchive("packed.wkarch"); }},
        {"zip", [&] { return LoadZip(); }},
        {"property set with a parent", [&] { return LoadPropertySet(); }},
    };
    for (const Case& c : cases) {
        for (const std::string& failure : FailEachAllocation(c.name, c.load))
            ADD_FAILURE() << failure;
    }
}
