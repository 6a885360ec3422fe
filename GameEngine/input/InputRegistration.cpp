// The input subsystem at start-up (meta/TypeRegistry.h): the input maps with their mappings and
// raw events. The game window answers the render device for its client area and the cursors,
// and the input maps and cursors the script host's shutdown.
#include "animated_values/AnimatedValueTypes.h"
#include "input/Cursor.h"
#include "input/CursorServices.h"
#include "input/GameWindow.h"
#include "input/InputMapper.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/ContainerMetaOps.h"
#include "render/RenderServices.h"
#include "resources/cache/Handle.h"
#include "scene/Agent.h"
#include "scripting/ScriptServices.h"

namespace {

void RegisterInputClasses()
{
    MetaClassDescription_Typed<InputMapper::EventMapping>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<InputMapper::EventMapping>>::GetMetaClassDescription();
    MetaClassDescription_Typed<InputMapper::RawEvent>::GetMetaClassDescription();
}

void RegisterInputResources() { RegisterAnimatedResourceHandle<InputMapper>(); }

// The render device's questions about the game window and the cursors.
class GameWindowRenderServices : public RenderWindowServices {
public:
    bool HasGameWindow() override { return GameWindow::smpGameWin != nullptr; }
    void ReleaseCursorResources() override { Cursor::ReleaseCursorResources(); }
    void DrawCursors() override { Cursor::DrawCursors(); }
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

// What the game window and the input maps ask of the cursors, and drawing them over the frame.
class CursorEngineServices : public CursorServices {
public:
    void Update() override { Cursor::Update(); }
    void DrawCursors() override { Cursor::DrawCursors(); }
    bool GetCursorPosition(int index, int& x, int& y) override
    {
        Cursor* cursor = Cursor::GetCursor(index);
        if (!cursor)
            return false;
        x = cursor->GetPosition().x;
        y = cursor->GetPosition().y;
        return true;
    }
};

// The script host's shutdown: the input maps' Lua references and the cursor's script callbacks.
class InputScriptServices : public ScriptInputServices {
public:
    void ReleaseInputMapReferences() override { InputMapper::ClearLuaReferences(); }
    void ReleaseCursorCallbacks() override { Cursor::ReleaseCursorCallbacks(); }
};

GameWindowRenderServices sRenderServices;
CursorEngineServices sCursorServices;
InputScriptServices sScriptServices;

RenderWindowServices* spRenderServicesBefore = nullptr;
CursorServices* spCursorServicesBefore = nullptr;
ScriptInputServices* spScriptServicesBefore = nullptr;

void InstallInputServices()
{
    spRenderServicesBefore = RenderWindowServices::Install(&sRenderServices);
    spCursorServicesBefore = CursorServices::Install(&sCursorServices);
    spScriptServicesBefore = ScriptInputServices::Install(&sScriptServices);
}

void RemoveInputServices()
{
    ScriptInputServices::Restore(&sScriptServices, spScriptServicesBefore);
    CursorServices::Restore(&sCursorServices, spCursorServicesBefore);
    RenderWindowServices::Restore(&sRenderServices, spRenderServicesBefore);
}

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_input;
const Meta::SubsystemRegistration gRegistration_input = {
    .mpRegisterClasses = &RegisterInputClasses,
    .mpRegisterResources = &RegisterInputResources,
    .mpInstallServices = &InstallInputServices,
    .mpRemoveServices = &RemoveInputServices,
};
