// Built twice, linking the engine's libraries in opposite orders (CMakeLists.txt beside it): both
// programs' mains install the same services, lowest layer first.

#include "Platforms/Linux/PlatformScriptServices.h"
#include "audio/SoundFaces.h"
#include "effects/EffectServices.h"
#include "engine/EngineLanguageServices.h"
#include "engine/EngineScriptServices.h"
#include "input/CursorServices.h"
#include "meta/props/MetaScriptServices.h"
#include "render/RenderServices.h"
#include "resources/cache/CacheServices.h"
#include "scene/DialogTextServices.h"
#include "scene/SceneServices.h"
#include "scene/modules/PickCamera.h"
#include "scene/modules/RenderableModules.h"
#include "scripting/ScriptServices.h"
#include "support/ServiceOrder.h"

#include <gtest/gtest.h>

namespace zqtest {
namespace {

// Each of the two programs built from this source runs this same test, so one passing and the
// other failing means the link order changed what gets installed.
TEST(LinkOrderTest, TheLinkOrderDoesNotChangeTheServicesOrTheirOrder)
{
    // The vector comparison depends on order, so a build that installs the same subsystems in a
    // different sequence fails here, not only one that misses or adds a subsystem.
    EXPECT_EQ(InstalledSubsystems(),
              (std::vector<std::string>{"engine", "scripting", "playback", "render", "language", "effects", "scene",
                                        "animation", "text", "walking", "acting", "speech", "game_state", "input",
                                        "navcam", "mesh", "dialog", "dlg", "lifecycle"}));
    // Each entry pairs a service's installed check with the subsystem folder it is filed under and
    // the answer expected; every entry here expects the service to be installed.
    const SeamState seams[] = {
        Seam<CacheEngineServices>("engine", true),       Seam<MetaScriptServices>("scripting", true),
        Seam<EngineScriptServices>("scripting", true),   Seam<PlatformScriptServices>("scripting", true),
        Seam<CacheScriptServices>("scripting", true),    Seam<CacheRenderServices>("render", true),
        Seam<ScriptSceneServices>("scene", true),        Seam<PickCameraServices>("scene", true),
        Seam<SoundSceneServices>("scene", true),         Seam<SceneGameStateServices>("game_state", true),
        Seam<ScriptInputServices>("input", true),        Seam<CursorServices>("input", true),
        Seam<RenderEffectServices>("effects", true),     Seam<RenderSceneServices>("scene", true),
        Seam<EffectSceneServices>("scene", true),        Seam<RenderWindowServices>("input", true),
        Seam<EffectMeshServices>("mesh", true),          Seam<ScriptPlaybackServices>("playback", true),
        Seam<SceneAnimationServices>("animation", true), Seam<SceneSpeechServices>("speech", true),
        Seam<EngineLanguageServices>("language", true),  Seam<EngineSpeechServices>("speech", true),
        Seam<ScriptSpeechServices>("speech", true),      Seam<DialogTextServices>("dlg", true),
    };
    // Streaming the folder into the failure message names which subsystem's service went missing,
    // since the check itself carries no name.
    for (const SeamState& seam : seams)
        EXPECT_EQ(seam.mpIsInstalled(), seam.mbAnswered) << seam.mpFolder;
    // The scene's renderable and text modules make their objects through mesh/ and text/.
    EXPECT_TRUE(SceneMeshServices::IsInstalled());
    // Unlike the table above, these two checks stream no folder, so a failure here is identified
    // only by its source line.
    EXPECT_TRUE(SceneTextServices::IsInstalled());
}

}  // namespace
}  // namespace zqtest
