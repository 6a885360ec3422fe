// The launcher's logic: choosing and loading pages, the bridge requests and the Lua answers.
#include "launcher/Launcher.h"

#include "Platforms/Linux/LinuxFunctions.h"
#include "Platforms/Linux/Platform.h"
#include "core/containers/DCArray.h"
#include "core/debug/ConsoleBase.h"
#include "core/memory/MacHeap.h"
#include "engine/GameEngine.h"
#include "launcher/HeadlessLauncherView.h"
#include "launcher/LauncherView.h"
#include "resources/files/FileInterface.h"
#include "resources/files/FileSysBase.h"
#include "scripting/ScriptManager.h"

#include <cstdlib>
#include <cstring>

const char* const Launcher::kBridgeObjectName = "VyxLauncherObject";
const char* const Launcher::kWindowTitle = "Pombrel";
const char* const Launcher::kIconPath = "images/gameapp.png";
const char* const Launcher::kViewVariable = "ZQ_LAUNCHER";

namespace {

// Set by InstallFrontEnd. While it is null, ChooseFrontEnd falls back to the headless front end.
LauncherFrontEnd* spFrontEnd = nullptr;
// True for the whole of Go, from just after the view opens until it closes; it refuses a nested
// Go.
bool sbRunning = false;

// The front end of runs without a display: a view that launches as soon as its loop runs.
class HeadlessFrontEnd : public LauncherFrontEnd {
public:
    // Each view it opens answers launch by itself. CloseView deletes what OpenView allocated, so
    // the two calls come in pairs.
    LauncherView* OpenView() override { return new HeadlessLauncherView(true); }
    void CloseView(LauncherView* view) override { delete view; }
};
HeadlessFrontEnd sHeadless;

LauncherFrontEnd& ChooseFrontEnd()
{
    // The variable set to exactly "headless" forces the headless front end even when another one
    // is installed.
    const char* setting = getenv(Launcher::kViewVariable);
    if (setting && strcmp(setting, "headless") == 0)
        return sHeadless;
    return spFrontEnd ? *spFrontEnd : sHeadless;
}

bool StartsWithNoCase(const String& text, const char* prefix) { return text.AsLower().StartsWith(String(prefix)); }

// A page of the launcher folder by its plain name: no folder separator, no "..", no scheme.
bool IsPlainPageName(const String& name)
{
    // Example: "index.html" passes, while "../x.html", "a/b.html" and "file:x" fail.
    return name.find_first_of("/\\:") == String::npos && name.find("..") == String::npos;
}

// Runs Lua text from a page: "%20" back to blanks, values pushed as text, a full collection
// after. A precompiled chunk (the Lua signature's escape byte first) is refused.
bool RunLua(const String& text, DCArray<String>& results)
{
    String code(text);
    code.ReplaceAllOccurrences("%20", " ");
    if (!code.empty() && code[0] == '\033') {
        ConsoleBase::Log(0) << "Launcher: refusing a precompiled Lua chunk from the page\n";
        return false;
    }
    // The switch is on only around this one Execute and is turned off afterwards, so other scripts
    // push their values as usual.
    ScriptManager::smbPushValuesAsText = true;
    results = ScriptManager::Execute(code);
    ScriptManager::GarbageCollect(1);
    ScriptManager::smbPushValuesAsText = false;
    return true;
}

}  // namespace

// --- running a launcher ---

const char* Launcher::GetFirstPage(int mode)
{
    // Every mode other than 2, 3 and 4, including 0 and 1, starts at "index.html".
    switch (mode) {
    case 2:
        return "success.html";
    case 3:
        return "finish.html";
    case 4:
        return "finish2.html";
    default:
        return "index.html";
    }
}

LauncherFrontEnd* Launcher::InstallFrontEnd(LauncherFrontEnd* frontEnd)
{
    // The previous front end is returned so a caller can put it back.
    LauncherFrontEnd* previous = spFrontEnd;
    spFrontEnd = frontEnd;
    return previous;
}

bool Launcher::IsRunning() { return sbRunning; }

bool Launcher::Go(int mode)
{
    // A page calling the bridge's Go slot: one launcher (and one toolkit application) at a time.
    if (sbRunning) {
        ConsoleBase::Log(0) << "Launcher: a launcher is already running\n";
        return false;
    }
    FileSysBase* fs = FileSysBase::pgFileSys;
    // Without a file system the folder is just "Launcher\\", relative to nothing.
    const String folder = (fs ? fs->GetHomeDirName(FileSysBase::kHomeGameData) : String()) + "Launcher\\";

    LauncherFrontEnd* frontEnd = &ChooseFrontEnd();
    // A game without launcher pages starts straight into the game: no window of the front end
    // opens for a page that is not there (the headless view launches by itself).
    if (frontEnd != &sHeadless && !(fs && fs->ExistResource(String(GetFirstPage(mode))))) {
        ConsoleBase::Log(1) << "Launcher: no page \"" << GetFirstPage(mode) << "\" in \"" << folder
                            << "\"; starting the game\n";
        frontEnd = &sHeadless;
    }
    LauncherView* view = frontEnd->OpenView();
    // OpenView may give null. The headless view is taken instead, so the game still starts.
    if (!view) {
        ConsoleBase::Log(0) << "Launcher: the launcher window cannot open here; going on without it\n";
        frontEnd = &sHeadless;
        view = frontEnd->OpenView();
    }
    // Set before the Launcher is built, so a Go request coming in while its first page loads is
    // already refused.
    sbRunning = true;
    bool launch = false;
    {
        // Scoped so the Launcher's destructor detaches it from the view before CloseView may
        // delete the view.
        Launcher launcher(folder, mode, *view);
        // A view that needs a page but got none never runs its loop, and launch stays false. The
        // self-answering headless view runs without one.
        if (!launcher.HasShownPage() && view->NeedsPage()) {
            ConsoleBase::Log(0) << "Launcher: no page \"" << GetFirstPage(mode) << "\" to show in \"" << folder
                                << "\"\n";
        } else {
            // The system cursor is shown only while the launcher window's loop runs.
            Linux_ShowSystemCursor(true);
            view->RunEventLoop();
            Linux_ShowSystemCursor(false);
            // Read before the Launcher is destroyed. Only a "command=launch" request sets it.
            launch = launcher.GetLaunch();
        }
    }
    frontEnd->CloseView(view);
    sbRunning = false;
    return launch;
}

Launcher::Launcher(const String& folder, int mode, LauncherView& view)
    : mpView(&view), mPageMode(mode), mbLaunch(false), mbViewInitialized(false), mbPageShown(false)
{
    mFolder = folder;
    mFolder.BackSlashesToForward();
    // The folder is an absolute path: its leading '/' is the URL's third one.
    mBaseURL = String("file:///") + (mFolder.StartsWith("/") ? mFolder.substr(1) : mFolder);
    // Attached before Init, so the reports the view makes while the first page loads reach this
    // launcher.
    mpView->Attach(this);
    Init();
}

// Detached so the view never calls back into a destroyed launcher.
Launcher::~Launcher() { mpView->Attach(nullptr); }

void Launcher::Init()
{
    // Lua is ready before any page can send a "lua" request.
    ScriptManager::Initialize();
    const char* page = GetFirstPage(mPageMode);
    mpView->SetWindowIcon(mBaseURL + kIconPath);
    LoadURL(page);
}

// --- pages ---

void Launcher::LoadURL(const char* page)
{
    FileSysBase* fs = FileSysBase::pgFileSys;
    const String name(page ? page : "");
    // With no file system, an empty name or a missing resource nothing is shown and mbPageShown
    // stays false.
    if (!fs || name.empty() || !fs->ExistResource(name))
        return;
    FileInterface* file = fs->OpenFile(name, kFileModeRead, kFilePlain);
    if (!file)
        return;
    // Seeking to the end gives the length; the second seek rewinds for the read.
    const int length = file->Seek(0, kSeekEnd);
    file->Seek(0, kSeekStart);
    if (length <= 0) {
        fs->CloseFile(file);
        return;
    }
    // The engine's temporary buffer when the page fits, else a block of the heap.
    char* buffer = nullptr;
    char* heap = nullptr;
    // Strictly greater so the terminator fits: a 100-byte page needs a buffer of at least 101.
    if (!GameEngine::IsTempBufferLocked() && GameEngine::GetTempBufferSize() > length)
        buffer = GameEngine::LockTempBuffer();
    if (!buffer)
        buffer = heap = static_cast<char*>(MacHeap::Alloc(length + 1));
    String text;
    if (buffer) {
        const int read = file->Read(buffer, length);
        // Terminated at the bytes actually read, so a failed read gives an empty text.
        buffer[read > 0 ? read : 0] = '\0';
        text = buffer;
        text.Chomp();
    }
    fs->CloseFile(file);
    // The heap block is freed if one was taken. Otherwise the temporary buffer is released, and
    // only when this call locked it.
    if (heap)
        MacHeap::Free(heap);
    else if (buffer)
        GameEngine::ReleaseTempBuffer();
    // An empty page is not shown, and the view is not initialised for it.
    if (text.empty())
        return;

    // The first page shown initialises the view; later pages only replace the page text.
    InitializeView(*mpView);
    mpView->SetHtml(text, mBaseURL);
    mpView->Show();
    mbPageShown = true;
}

void Launcher::InitializeView(LauncherView& view)
{
    if (mbViewInitialized)
        return;
    LauncherViewSettings settings;
    settings.mWidth = 700;
    settings.mHeight = 483;
    settings.mFontFamily = "Verdana";
    settings.mFontPoints = 16;
    settings.mbFontBold = true;
    settings.mbJavaScript = true;
    settings.mbPrivateBrowsing = true;
    // Local pages reach no remote address.
    settings.mbLocalContentCanReachRemote = false;
    settings.mAllowedFolder = mFolder;
    view.Initialize(settings);
    // The bridge is added after Initialize and added again each time a new page clears the window
    // object.
    SetLauncherObject();
    view.TakeFocus();
    view.SetTitle(kWindowTitle);
    mbViewInitialized = true;
}

void Launcher::SetLauncherObject() { mpView->AddBridgeObject(kBridgeObjectName); }

void Launcher::ExecuteJavaScript(const String& script) { mpView->EvaluateJavaScript(script); }

void Launcher::CheckOnline()
{
    // Having no platform instance counts as offline.
    const bool online = Platform::smInstance && Platform::smInstance->IsNetworkAvailable();
    ExecuteJavaScript(online ? "onlineCheck(1)" : "onlineCheck(0)");
}

// --- requests ---

void Launcher::SetRequest(const String& request)
{
    mScriptRequest = request;
    ProcessScriptRequest();
}

void Launcher::ProcessScriptRequest()
{
    // Split at the first '=': "lua=a=b" gives name "lua" and value "a=b". With no '=' the whole
    // request is the name and the value is empty.
    const size_t split = mScriptRequest.find('=');
    const String name = mScriptRequest.substr(0, split);
    const String value = split == String::npos ? String() : String(mScriptRequest.substr(split + 1));

    if (name == "command") {
        if (value == "is_online") {
            CheckOnline();
        } else if (value == "launch") {
            // Set before Close, because Go reads the flag once the loop that Close ends has
            // returned.
            mbLaunch = true;
            mpView->Close();
        }
    } else if (name == "lua") {
        ExecuteLua(value);
    } else if (name == "nav") {
        // Navigation stays within the launcher's own resources: only plain page names are loaded.
        if (IsPlainPageName(value))
            LoadURL(value.c_str());
        else
            ConsoleBase::Log(0) << "Launcher: refusing to show \"" << value << "\": not a page of the launcher\n";
    } else if (name == "browse") {
        if (StartsWithNoCase(value, "http://") || StartsWithNoCase(value, "https://")) {
            if (Platform::smInstance)
                Platform::smInstance->OpenURL(value);
        } else {
            ConsoleBase::Log(0) << "Launcher: refusing to browse \"" << value << "\": not an http or https URL\n";
        }
    } else if (name == "mailto") {
        if (StartsWithNoCase(value, "mailto:")) {
            String address(value);
            // The whole value, scheme included, is URL-encoded before it is opened.
            address.URLEncode();
            if (Platform::smInstance)
                Platform::smInstance->OpenURL(address);
        } else {
            ConsoleBase::Log(0) << "Launcher: refusing to mail \"" << value << "\": not a mailto: address\n";
        }
    }
}

// --- Lua ---

void Launcher::ExecuteLua(const String& text)
{
    DCArray<String> results;
    if (!RunLua(text, results))
        return;
    // Example: results "1" and "a" give the script luaResult("1","a");. With no results it is
    // luaResult();.
    String answer("luaResult(");
    for (int i = 0; i < results.mSize; ++i) {
        if (i)
            answer += ",";
        answer += QuoteForScript(results[i]);
    }
    answer += ");";
    ExecuteJavaScript(answer);
}

String Launcher::ExecuteLuaForResult(const String& text)
{
    DCArray<String> results;
    // Refused text and text that yields no values both answer an empty string; only the first
    // value is returned.
    if (!RunLua(text, results) || results.mSize == 0)
        return String();
    return results[0];
}

String Launcher::QuoteForScript(const String& text)
{
    static const char kHex[] = "0123456789abcdef";
    String quoted("\"");
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            if (c < 0x20) {
                quoted += "\\u00";
                quoted += kHex[c >> 4];
                quoted += kHex[c & 15];
            } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                       (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8) {
                // U+2028 and U+2029 end a line inside a script's string.
                quoted += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                // Skips the two continuation bytes just written out as one escape.
                i += 2;
            } else {
                quoted += static_cast<char>(c);
            }
        }
    }
    quoted += "\"";
    return quoted;
}

// --- slots and reports of the view ---

void Launcher::OnSetTitle(const String& title) { mpView->SetTitle(title); }

// The page's new window object has lost the bridge, so it is added again.
void Launcher::OnWindowObjectCleared() { SetLauncherObject(); }

// Go handles the teardown after the loop returns, so a closed view needs nothing more here.
void Launcher::OnViewClosed() {}
