// The resource folder, the user's language, system strings, the key table and the calls that
// go to the application shell.

#include "Platforms/Linux/LinuxFunctions.h"

#include "core/debug/ConsoleBase.h"
#include "core/thread/JobManager_Async.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* const kLinuxResourceDirVariable = "ZQ_RESOURCE_DIR";
const char* const kLinuxMakerFolder = "Vexmor Games";

namespace {

const char* const kNetworkProbeHost = "www.vexmorgames.com";

// The network check: a TCP connection to port 80 of the host above within 3,000 milliseconds.
bool ProbeMakerHost() { return Linux_ProbeTcp(kNetworkProbeHost, "80", 3000); }

// Starts as Linux_DefaultPlatformCalls answers: no shell calls, plus the default opener and probe.
// Linux_SetPlatformCalls replaces the whole set at once.
LinuxPlatformCalls sCalls = {nullptr, nullptr, nullptr, nullptr, nullptr, &Linux_SpawnURLOpener, &ProbeMakerHost};

// The input codes that have a key: Backspace, Tab, Clear, Return, Shift, Control, Alt, Caps
// Lock, Escape, Space, Page Up and Down, End, Home, the arrows, Help, the digits, the letters,
// the keypad digits, F1 to F12, right shift and control, keypad Enter and the three mouse buttons.
bool InKeyTable(int code)
{
    // Ranges are inclusive. Codes between them, such as 10, 11 or 41 to 46, are outside the table,
    // so Linux_IsKeyDown answers false for them without asking the shell.
    if ((code >= 8 && code <= 9) || (code >= 12 && code <= 13) || (code >= 16 && code <= 18) || code == 20 ||
        code == 27 || (code >= 32 && code <= 40) || code == 47 || (code >= 48 && code <= 57) ||
        (code >= 65 && code <= 90) || (code >= 96 && code <= 105) || (code >= 112 && code <= 123))
        return true;
    return code == 161 || code == 163 || code == 256 || (code >= 768 && code <= 770);
}

String TrimRight(String text)
{
    while (!text.empty() && isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

// The value of "name : value" lines of /proc/cpuinfo, first processor only.
String CpuInfoValue(const String& cpuinfo, const char* name)
{
    size_t start = 0;
    while (start < cpuinfo.size()) {
        size_t end = cpuinfo.find('\n', start);
        if (end == String::npos)
            end = cpuinfo.size();
        // Stops at the first empty line, so only the first processor's block is searched. A text
        // that starts with a blank line yields nothing.
        if (end == start)
            break;  // the blank line after the first processor
        String line = cpuinfo.substr(start, end - start);
        size_t colon = line.find(':');
        // The name is compared after trailing blanks are removed, so "model name\t: X" matches
        // "model name". The whole name must be equal, so "model" does not match that line.
        if (colon != String::npos && TrimRight(line.substr(0, colon)) == name) {
            String value = line.substr(colon + 1);
            return TrimRight(value.RemoveSurroundingWhitespace());
        }
        start = end + 1;
    }
    return String();
}

}  // namespace

const LinuxPlatformCalls& Linux_GetPlatformCalls() { return sCalls; }

LinuxPlatformCalls Linux_SetPlatformCalls(const LinuxPlatformCalls& calls)
{
    // Copies the whole set; a caller such as a test restores it by passing the answer back.
    LinuxPlatformCalls previous = sCalls;
    sCalls = calls;
    return previous;
}

LinuxPlatformCalls Linux_DefaultPlatformCalls()
{
    return LinuxPlatformCalls{nullptr, nullptr, nullptr, nullptr, nullptr, &Linux_SpawnURLOpener, &ProbeMakerHost};
}

String Linux_GetResourceDirectory()
{
    String folder;
    const char* named = getenv(kLinuxResourceDirVariable);
    // An empty variable counts as unset and falls back to the executable's folder.
    if (named && *named) {
        folder = named;
        // A relative folder is joined to the working directory, not resolved: "res" under
        // /home/u/game gives /home/u/game/res. When the working directory cannot be read, the
        // answer is empty.
        if (folder[0] != '/') {
            char cwd[4096];
            if (!getcwd(cwd, sizeof(cwd)))
                return String();
            folder = String(cwd) + "/" + folder;
        }
    } else {
        char path[4096];
        // readlink does not terminate its text, so one byte is kept free for the terminator.
        const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
        if (length <= 0)
            return String();
        path[length] = '\0';
        folder = path;
        const size_t slash = folder.rfind('/');
        // Drops the executable's own name, so /opt/game/bin/run gives /opt/game/bin.
        folder = slash == String::npos ? String() : String(folder.substr(0, slash));
    }
    // Trailing slashes go, but a lone "/" stays.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

void Linux_GetSystemLanguage(char* buffer, int size)
{
    if (!buffer || size <= 0)
        return;
    buffer[0] = '\0';
    static const char* const kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    for (const char* variable : kVariables) {
        const char* value = getenv(variable);
        if (!value || !*value)
            continue;
        String setting = value;
        // Compares pointers, which picks out the LANGUAGE entry because the loop walks kVariables
        // itself.
        if (variable == kVariables[0])
            setting = setting.substr(0, setting.find(':'));  // a list: the first is preferred
        // LANGUAGE=":fr" leaves an empty first entry. That moves on to LC_ALL instead of answering
        // empty.
        if (setting.empty())
            continue;
        // snprintf cuts the text to size - 1 bytes and always terminates it.
        snprintf(buffer, size_t(size), "%s", setting.c_str());
        return;
    }
}

int Linux_LanguageFromLocale(const char* locale)
{
    if (!locale)
        return 0;
    // The language part: territory ("_CA"), codeset (".UTF-8"), modifier ("@euro") and script
    // ("-Hans") are dropped.
    String language;
    // Stops at the first separator and lowercases, so "zh_TW.UTF-8" gives "zh" and "FR" gives
    // "fr". "C" and "POSIX" match no code and answer 0.
    for (const char* p = locale; *p && !strchr("_.@-:", *p); ++p)
        language += char(tolower(static_cast<unsigned char>(*p)));
    static const struct {
        const char* mpCode;
        int mLanguage;
    } kCodes[] = {{"en", 0}, {"fr", 1}, {"it", 2}, {"de", 3}, {"es", 4}, {"nl", 6}, {"ja", 5}, {"ko", 8}, {"zh", 7}};
    for (const auto& code : kCodes) {
        if (language == code.mpCode)
            return code.mLanguage;
    }
    return 0;
}

String Linux_GetOSString()
{
    struct utsname names;
    // On failure, the same shape is kept with both fields empty.
    if (uname(&names) != 0)
        return String("Linux: , ");
    char text[512];
    snprintf(text, sizeof(text), "Linux: %s, %s", names.sysname, names.release);
    return String(text);
}

String Linux_GetCPUString()
{
    String cpuinfo;
    Linux_ReadFile("/proc/cpuinfo", cpuinfo);
    const String name = CpuInfoValue(cpuinfo, "model name");
    // atoi of a missing field's empty text gives 0.
    const int family = atoi(CpuInfoValue(cpuinfo, "cpu family").c_str());
    const int model = atoi(CpuInfoValue(cpuinfo, "model").c_str());
    // The highest clock in whole megahertz, shown in gigahertz.
    int megahertz = 0;
    String maxFrequency;
    if (Linux_ReadFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", maxFrequency))
        megahertz = int(atoll(maxFrequency.c_str()) / 1000);
    else
        megahertz = int(atof(CpuInfoValue(cpuinfo, "cpu MHz").c_str()));
    char text[512];
    snprintf(text, sizeof(text), "%s %d:%d %4.2fGhz", name.c_str(), family, model, double(float(megahertz) / 1000.0f));
    return String(text);
}

String Linux_GetGPUString() { return String(); }

// The processors the process may run on, which is what sizes the job workers.
int Linux_GetProcessorCount() { return JobManager_Async::QueryProcessorCount(); }

bool Linux_IsKeyTableCode(int inputCode) { return InKeyTable(inputCode); }

bool Linux_IsKeyDown(int inputCode)
{
    // Codes outside the table never reach the shell's call.
    if (!InKeyTable(inputCode) || !sCalls.mpIsKeyDown)
        return false;
    return sCalls.mpIsKeyDown(inputCode);
}

void Linux_SetCursorPosition(int x, int y)
{
    if (sCalls.mpSetCursorPosition)
        sCalls.mpSetCursorPosition(x, y);
}

void Linux_ShowSystemCursor(bool show)
{
    if (sCalls.mpShowSystemCursor)
        sCalls.mpShowSystemCursor(show);
}

void Linux_Terminate()
{
    if (sCalls.mpTerminate)
        sCalls.mpTerminate();
}

void Linux_Shutdown() {}

void Linux_Alert(const char* message, const char* title)
{
    // A null title or message becomes a default, so neither the shell nor printf gets null.
    if (!title)
        title = kLinuxMakerFolder;
    if (!message)
        message = "";
    if (sCalls.mpAlert) {
        sCalls.mpAlert(message, title);
        return;
    }
    // Level 0 lines reach the standard error by themselves.
    if (ConsoleBase::pgCon)
        ConsoleBase::Log(0) << title << ": " << message << "\n";
    else
        fprintf(stderr, "%s: %s\n", title, message);
}

bool Linux_OpenURL(const char* url)
{
    static const char* const kSchemes[] = {"http://", "https://", "mailto:"};
    const String text = url ? url : "";
    bool allowed = false;
    for (const char* scheme : kSchemes)
        allowed = allowed || text.AsLower().StartsWith(scheme);
    if (!allowed) {
        ConsoleBase::Log(0) << "OpenURL: refusing \"" << text << "\": only http, https and mailto links open\n";
        return false;
    }
    // With no opener set, an allowed URL still answers false, without a line.
    return sCalls.mpOpenURL && sCalls.mpOpenURL(text.c_str());
}

// With no probe set, the network counts as unavailable.
bool Linux_IsNetworkAvailable() { return sCalls.mpIsNetworkAvailable && sCalls.mpIsNetworkAvailable(); }
