// Per-user folders, files replaced atomically, and the global data store.
//
// The global data store is one text file, "launcher_prefs.txt" in the configuration folder: a
// comment line, then one value a line as "<domain>:<key>", a tab and the value, with
// backslash, tab, line feed and carriage return written as \\, \t, \n and \r. A line that does
// not read so is skipped with a console line (and dropped when the store is next written).
//
// A write reads the store, changes one value and replaces the whole file, so writers hold an
// exclusive lock from the read to the rename, or one running in another process would replace the
// store without the values the others wrote meanwhile. The lock is taken on a file of its own
// beside the store, "launcher_prefs.lock", which is never renamed (a lock on the store itself
// would go with the file the rename replaces) nor removed (a writer may be about to lock it); its
// name is neither the store's nor one of the replacing write's temporaries. A writer waits for the
// lock a few seconds at most, then refuses the write: one held up for good (a writer stopped in a
// debugger) must not hold up every start, which writes the store. Readers of single values take
// no lock: the rename is atomic.
//
// Only a regular file at the store's name is read, opened without blocking (a FIFO would wait for
// a writer) or following a link; anything else answers no value to a read and refuses a write, so
// it is left in place. That goes for a link too, though a user may keep the store elsewhere so (in
// a folder of dotfiles): every start writes the store, and the rename would put a plain file in the
// link's place, parting the two without a word; refused, the link stays and the line says why.

#include "Platforms/Linux/LinuxFunctions.h"

#include "core/containers/DCArrayNM.h"
#include "core/debug/ConsoleBase.h"
#include "resources/files/ReplacementFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

const char* const sLauncherPrefs = "launcher_prefs.txt";

namespace {

const char* const sStoreLock = "launcher_prefs.lock";
// How long a writer waits for the lock, in tries kLockPollMs apart.
constexpr int kLockTries = 300;
constexpr long kLockPollMs = 10;
// A failed read of the store: what lies at its name is not a regular file. No errno has this value.
constexpr int kNotRegularFile = -1;

// An absolute XDG folder, else $HOME + the usual place; empty when neither is known.
String XdgFolder(const char* variable, const char* underHome)
{
    String base;
    const char* xdg = getenv(variable);
    const char* home = getenv("HOME");
    if (xdg && xdg[0] == '/')
        base = xdg;
    else if (home && home[0] == '/')
        base = String(home) + underHome;
    else
        return String();
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (base != "/")
        base += "/";
    return base + kLinuxMakerFolder + "/";
}

bool IsFolder(const String& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct GlobalValue {
    String mKey;
    String mValue;
};

String Escape(const String& text)
{
    String out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool Unescape(const String& text, String& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            return false;
        }
    }
    return true;
}

// What is left of an open file, in place of `data`: 0, else the errno of the failed read.
int ReadToEnd(int fd, String& data)
{
    data.clear();
    char chunk[4096];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof(chunk));
        if (got == 0)
            return 0;
        if (got > 0)
            data.append(chunk, size_t(got));
        else if (errno != EINTR)
            return errno;
    }
}

// The whole store: 0, else kNotRegularFile or the errno of the failure. The open neither blocks
// nor follows a link.
int ReadStoreFile(const String& path, String& data)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP ? kNotRegularFile : errno;
    struct stat st;
    int error = fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : kNotRegularFile;
    if (error == 0)
        error = ReadToEnd(fd, data);
    close(fd);
    return error;
}

// The values of the store, in file order: 0, else what ReadStoreFile answered, with a console
// line unless it is ENOENT (there is no store yet, which holds no values).
int ReadGlobalData(const String& path, DCArrayNM<GlobalValue>& values)
{
    String data;
    if (path.empty())
        return ENOENT;
    const int error = ReadStoreFile(path, data);
    if (error != 0) {
        if (error != ENOENT)
            ConsoleBase::Log(0) << "Global data: unable to read \"" << path
                                << "\": " << (error == kNotRegularFile ? "not a regular file" : strerror(error))
                                << "\n";
        return error;
    }
    int lineNumber = 0;
    for (size_t start = 0; start < data.size();) {
        size_t end = data.find('\n', start);
        if (end == String::npos)
            end = data.size();
        String line = data.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const size_t tab = line.find('\t');
        GlobalValue value;
        if (tab == String::npos || tab == 0 || !Unescape(line.substr(0, tab), value.mKey) ||
            !Unescape(line.substr(tab + 1), value.mValue)) {
            ConsoleBase::Log(0) << "Global data: skipping damaged line " << lineNumber << " of \"" << path << "\"\n";
            continue;
        }
        bool replaced = false;
        for (GlobalValue& known : values) {
            if (known.mKey == value.mKey) {
                known.mValue = value.mValue;  // a later line wins
                replaced = true;
            }
        }
        if (!replaced)
            values.Push_Back(value);
    }
    return 0;
}

// The writers' lock, held from Take until the object goes. Nothing at the lock's name is followed
// or blocks the open, which is for reading only: a lock needs no more, so the user's own lock file
// at 0400 still locks.
class StoreLock {
public:
    StoreLock() = default;
    ~StoreLock()
    {
        if (mFd >= 0)
            close(mFd);  // releases the lock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    // False, with errno, when it cannot be had: EWOULDBLOCK when another writer held it all the
    // while Take waited (kLockTries tries).
    bool Take(const String& path)
    {
        mFd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (mFd < 0)
            return false;
        for (int tries = kLockTries;; --tries) {
            if (flock(mFd, LOCK_EX | LOCK_NB) == 0)
                return true;
            if (errno != EWOULDBLOCK || tries == 1)
                return false;
            const timespec interval = {0, kLockPollMs * 1000000L};
            nanosleep(&interval, nullptr);
        }
    }

private:
    int mFd = -1;
};

String GlobalKey(const char* domain, const char* key) { return String(domain ? domain : "") + ":" + (key ? key : ""); }

bool WriteGlobalValue(const char* domain, const char* key, const String& value)
{
    const String folder = Linux_GetConfigFolder();
    if (folder.empty()) {
        ConsoleBase::Log(0) << "Global data: no HOME or XDG_CONFIG_HOME to keep it in\n";
        return false;
    }
    if (!Linux_MakeFolders(folder)) {
        ConsoleBase::Log(0) << "Global data: unable to make the folder \"" << folder << "\": " << strerror(errno)
                            << "\n";
        return false;
    }
    const String lockPath = folder + sStoreLock;
    StoreLock lock;
    if (!lock.Take(lockPath)) {
        ConsoleBase::Log(0) << "Global data: unable to lock \"" << lockPath << "\": " << strerror(errno) << "\n";
        return false;
    }
    const String path = folder + sLauncherPrefs;
    DCArrayNM<GlobalValue> values;
    const int readError = ReadGlobalData(path, values);
    if (readError != 0 && readError != ENOENT)
        return false;  // taking it for empty would replace every value it holds with this one
    const String name = GlobalKey(domain, key);
    bool replaced = false;
    for (GlobalValue& known : values) {
        if (known.mKey == name) {
            known.mValue = value;
            replaced = true;
        }
    }
    if (!replaced)
        values.Push_Back(GlobalValue{name, value});
    String data = "# global data: <domain>:<key>, a tab, the value\n";
    for (const GlobalValue& known : values)
        data += Escape(known.mKey) + "\t" + Escape(known.mValue) + "\n";
    return Linux_WriteFileAtomically(path, data);
}

}  // namespace

String Linux_GetUserDataFolder() { return XdgFolder("XDG_DATA_HOME", "/.local/share"); }

String Linux_GetConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", "/.config"); }

bool Linux_MakeFolders(const String& path)
{
    if (path.empty())
        return false;
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const String part = slash == String::npos ? path : String(path.substr(0, slash));
        if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == String::npos || slash + 1 == path.size())
            break;
    }
    if (!IsFolder(path)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

bool Linux_ReadFile(const String& path, String& data)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const int error = ReadToEnd(fd, data);
    close(fd);
    errno = error;
    return error == 0;
}

bool Linux_WriteFileAtomically(const String& path, const String& data)
{
    ReplacementFile file;
    const char* step = "create";
    bool ok = file.Open(path, 0600);
    int error = file.GetErrorNumber();
    for (size_t done = 0; ok && done < data.size();) {
        const ssize_t wrote = write(file.GetDescriptor(), data.data() + done, data.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            step = "write";
            error = wrote < 0 ? errno : EIO;
            ok = false;
        } else {
            done += size_t(wrote);
        }
    }
    if (ok && !file.Commit()) {
        step = file.GetFailedStep();
        error = file.GetErrorNumber();
        ok = false;
    }
    if (!ok) {
        ConsoleBase::Log(0) << "Unable to " << step << " \"" << path << "\": " << strerror(error) << "\n";
        return false;  // the temporary goes with `file`
    }
    return true;
}

String Linux_GlobalData_Path()
{
    const String folder = Linux_GetConfigFolder();
    return folder.empty() ? String() : String(folder + sLauncherPrefs);
}

bool Linux_GlobalData_Get(const char* domain, const char* key, String& value)
{
    DCArrayNM<GlobalValue> values;
    if (ReadGlobalData(Linux_GlobalData_Path(), values) != 0)
        return false;
    const String name = GlobalKey(domain, key);
    for (const GlobalValue& known : values) {
        if (known.mKey == name) {
            // What the caller's 1,024-byte buffer held.
            value = known.mValue.substr(0, 1023);
            return true;
        }
    }
    return false;
}

bool Linux_GlobalData_Set(const char* domain, const char* key, const char* value)
{
    return WriteGlobalValue(domain, key, String(value ? value : ""));
}

bool Linux_GlobalData_Set_Int(const char* domain, const char* key, int value)
{
    return WriteGlobalValue(domain, key, String(value));
}
