#pragma once
// Things planted at a name a writer might use for its temporary file, to show that it neither
// writes through them nor waits on them: a link to a file of the player's, a dangling link, a hard
// link, a FIFO, a folder, and in a test run as root another user's file (of the uid 65534, "nobody").
// Each case plants its thing at a path and tells whether it, and what it reaches, is as it was;
// what a case makes beside it (a link's target) lies in the same folder.
//
//   for (const zqtest::PlantedFile& planted : zqtest::PlantedFiles()) {
//       ASSERT_TRUE(planted.mPlace(folder + "/out.wav.tmp"));
//       ... write out.wav ...
//       EXPECT_TRUE(planted.mIntact(folder + "/out.wav.tmp")) << planted.mName;
//   }

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace zqtest {

struct PlantedFile {
    const char* mName;
    std::function<bool(const std::string& path)> mPlace;
    std::function<bool(const std::string& path)> mIntact;
};

namespace planted {

inline std::string Beside(const std::string& path, const char* name)
{
    const size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
}

inline bool Put(const std::string& path, const char* text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

inline bool Holds(const std::string& path, const char* text)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str() == text;
}

inline bool Is(const std::string& path, mode_t type)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

}  // namespace planted

inline std::vector<PlantedFile> PlantedFiles()
{
    using namespace planted;
    std::vector<PlantedFile> files = {
        {"a link to a file of the player's",
         [](const std::string& path) {
             return Put(Beside(path, "mine.txt"), "mine") && symlink("mine.txt", path.c_str()) == 0;
         },
         [](const std::string& path) { return Is(path, S_IFLNK) && Holds(Beside(path, "mine.txt"), "mine"); }},
        {"a dangling link", [](const std::string& path) { return symlink("gone.txt", path.c_str()) == 0; },
         [](const std::string& path) {
             return Is(path, S_IFLNK) && access(Beside(path, "gone.txt").c_str(), F_OK) != 0;
         }},
        {"a hard link to a file of the player's",
         [](const std::string& path) {
             return Put(Beside(path, "other.txt"), "other") &&
                    link(Beside(path, "other.txt").c_str(), path.c_str()) == 0;
         },
         [](const std::string& path) {
             struct stat st;
             return Holds(Beside(path, "other.txt"), "other") && lstat(path.c_str(), &st) == 0 && st.st_nlink == 2;
         }},
        {"a FIFO", [](const std::string& path) { return mkfifo(path.c_str(), 0600) == 0; },
         [](const std::string& path) { return Is(path, S_IFIFO); }},
        {"a folder", [](const std::string& path) { return mkdir(path.c_str(), 0700) == 0; },
         [](const std::string& path) { return Is(path, S_IFDIR); }},
    };
    if (geteuid() != 0)
        return files;
    files.push_back(
        {"another user's file",
         [](const std::string& path) { return Put(path, "theirs") && chown(path.c_str(), 65534, 65534) == 0; },
         [](const std::string& path) {
             struct stat st;
             return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 65534 && Holds(path, "theirs");
         }});
    return files;
}

}  // namespace zqtest
