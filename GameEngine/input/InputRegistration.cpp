// The input subsystem at start-up (meta/TypeRegistry.h): the input maps with their mappings and
// raw events, and the selectable module, which installs its set-up function. The game window
// answers the render device for its client area; picking looks through the scenes' view cameras.
#include "input/GameWindow.h"
#include "input/InputMapper.h"
#include "input/Selectable.h"
#include "input/ViewCameraPicking.h"
#include "meta/ContainerMetaOps.h"
#include "meta/TypeRegistry.h"
#include "resources/Handle.h"
#include "scene/AgentModules.h"
#include "scene/SceneEffectServices.h"

namespace {

void RegisterInputClasses()
{
    MetaClassDescription_Typed<InputMapper::EventMapping>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<InputMapper::EventMapping>>::GetMetaClassDescription();
    MetaClassDescription_Typed<InputMapper::RawEvent>::GetMetaClassDescription();
    MetaClassDescription_Typed<Selectable>::GetMetaClassDescription();
}

void RegisterInputResources()
{
    MetaClassDescription_Typed<InputMapper>::GetMetaClassDescription();
    MetaClassDescription_Typed<Handle<InputMapper>>::GetMetaClassDescription();
}

const Meta::ClassRegistration kRegistration = {"input", nullptr, &RegisterInputClasses, &RegisterInputResources,
                                               nullptr};
const Meta::ClassRegistrar sRegistrar(kRegistration);

// The render device's questions about the game window, beside the effect system's and the
// scene's.
class GameWindowRenderServices : public SceneRenderServices {
public:
    void ResizeClient(int width, int height) override
    {
        if (GameWindow_Mac* window = static_cast<GameWindow_Mac*>(GameWindow::smpGameWin))
            window->ResizeClient(width, height);
    }
    bool GetDeviceRect(int& left, int& top, int& right, int& bottom) override
    {
        CRect rect;
        if (GameWindow::smpGameWin)
            GameWindow::smpGameWin->GetDeviceRect(&rect);
        left = rect.left;
        top = rect.top;
        right = rect.right;
        bottom = rect.bottom;
        return GameWindow::smpGameWin != nullptr;
    }
};

GameWindowRenderServices sRenderServices;
ViewCameraPicking sViewCameras;

struct InstallInputServices {
    InstallInputServices()
    {
        RenderServices::Install(&sRenderServices);
        PickCameraServices::Install(&sViewCameras);
        SetAgentModuleSetup(eModuleSelectable, &Selectable::OnSetupAgent);
    }
};
const InstallInputServices sInstall;

}  // namespace
