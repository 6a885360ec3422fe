// The launcher's bridge: each line of the input is a request a page writes into the bridge
// property ("command=...", "lua=...", "nav=...", "browse=...", "mailto=..."), carried out in turn
// by a launcher on a view without a window, over a folder with two pages. Lua requests run in the
// engine's state, confined and on a budget (LuaSandbox.h); the platform opens no URL.
#include "FuzzSupport.h"
#include "LuaSandbox.h"

#include "Platforms/Linux/Platform.h"
#include "launcher/HeadlessLauncherView.h"
#include "launcher/Launcher.h"

#include <string>

namespace {

class QuietPlatform : public Platform {
public:
    bool IsNetworkAvailable() override { return true; }
    void OpenURL(const String&) override {}
};

const char kPage[] = "<html><body onload=\"start()\"><p>page</p></body></html>";

}  // namespace

ZQ_FUZZ_TARGET(LauncherRequest, const uint8_t* data, size_t size)
{
    zqfuzz::Begin();
    zqfuzz::Put("success.html", reinterpret_cast<const uint8_t*>(kPage), sizeof(kPage) - 1);
    zqfuzz::Put("second.html", reinterpret_cast<const uint8_t*>(kPage), sizeof(kPage) - 1);
    static QuietPlatform platform;
    Platform::smInstance = &platform;
    {
        HeadlessLauncherView view;
        Launcher launcher("data/Launcher/", 2, view);
        if (lua_State* L = ScriptManager::GetState())
            zqfuzz::lua::Confine(L);
        const std::string input(reinterpret_cast<const char*>(data), size);
        size_t start = 0;
        while (start <= input.size()) {
            size_t end = input.find('\n', start);
            if (end == std::string::npos)
                end = input.size();
            zqfuzz::lua::Refill();
            launcher.SetRequest(String(input.data() + start, end - start));
            start = end + 1;
        }
    }
    Platform::smInstance = nullptr;
    ScriptManager::Shutdown();
    zqfuzz::End();
    return 0;
}
