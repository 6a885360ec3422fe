/*
 * Reads whole files and the unread rest of an open engine file into strings, counts console lines
 * that contain a text, and builds a World in which a scenario runs. A World makes a scratch folder
 * under /tmp, copies the named fixtures into its data/ subfolder, sets up the main thread, a
 * console installed as the global one, and a file system whose game data home is that folder. Its
 * destructor undoes this in reverse: it shuts down the file system, deletes the folders newest
 * first, then the file system and the console, changes back to the working directory recorded at
 * construction, and removes the scratch tree.
 */
#include "StressSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/debug/ConsoleBase.h"
#include "core/thread/Thread.h"
#include "resources/files/DirectoryiPhone.h"
#include "resources/files/FileInterface.h"
#include "resources/files/FileSysBase.h"

namespace stress {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Fixture(const std::string& name) { return ReadFile(std::string(ZQ_TEST_DATA_DIR) + "/" + name); }

std::string ReadRest(FileInterface* file)
{
    std::string out;
    char buffer[4096];
    // Reads in 4096-byte chunks until Read returns zero or a negative count; only positive counts
    // are appended.
    for (int n; (n = file->Read(buffer, sizeof(buffer))) > 0;)
        out.append(buffer, size_t(n));
    return out;
}

void LineCounter::Call(void* line, const MetaClassDescription*) const
{
    const char* text = static_cast<const TextBuffer::Line*>(line)->Text();
    // An empty mpText matches every line, since strstr with an empty needle returns the haystack.
    if (strstr(text, mpText)) {
        // The members are mutable because Call is const; the post-increment stores only the first
        // match's text.
        if (mCount++ == 0)
            mFirst = text;
    }
}

World::World(const std::vector<std::string>& fixtures)
{
    char cwd[4096];
    if (getcwd(cwd, sizeof(cwd)))
        mOldCwd = cwd;
    // mkdtemp rewrites the XXXXXX in place, so pattern then holds the real folder name.
    char pattern[] = "/tmp/zqstressXXXXXX";
    if (!mkdtemp(pattern))
        abort();
    // The trailing '/' lets Path join a relative name by plain concatenation.
    mRoot = std::string(pattern) + "/";
    Thread::InitMainThread();
    mpConsole = new ConsoleBase();
    ConsoleBase::pgCon = mpConsole;
    mpFs = new FileSysBase();
    std::filesystem::create_directories(Path("data"));
    for (const std::string& name : fixtures)
        std::filesystem::copy_file(std::string(ZQ_TEST_DATA_DIR) + "/" + name,
                                   Path("data/" + std::filesystem::path(name).filename().string()));
    mpData = Folder("data/", false);
    mpFs->AddDirectory(mpData, true);
    mpFs->SetHomeDirectory(FileSysBase::kHomeGameData, mpData);
}

DirectoryiPhone* World::Folder(const std::string& rel, bool subFolders)
{
    std::filesystem::create_directories(Path(rel));
    DirectoryiPhone* dir = new DirectoryiPhone();
    dir->Init(Path(rel).c_str(), subFolders, kFileROM);
    mFolders.push_back(dir);
    return dir;
}

World::~World()
{
    mpFs->Shutdown();
    // Folders are deleted in reverse order of creation, after the file system has been shut down.
    for (auto it = mFolders.rbegin(); it != mFolders.rend(); ++it)
        delete *it;
    delete mpFs;
    delete mpConsole;
    if (!mOldCwd.empty() && chdir(mOldCwd.c_str()) != 0)
        perror("chdir");
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(mRoot, ec);
}

}  // namespace stress
