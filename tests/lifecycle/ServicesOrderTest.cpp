// The engine's start installs every linked subsystem's services in the layer table's order and
// its shutdown takes all of them out again, as often as the engine starts in one process.

#include "LifecycleTestHelpers.h"

#include "Platforms/Linux/Platform.h"
#include "Platforms/Linux/PlatformScriptServices.h"
#include "acting/ActingServices.h"
#include "animation/AnimationTargets.h"
#include "animation/ChoreInst.h"
#include "audio/SoundFaces.h"
#include "core/debug/MetricsPlatformServices.h"
#include "dlg/DialogRuntimeServices.h"
#include "effects/EffectServices.h"
#include "engine/EngineScriptServices.h"
#include "input/CursorServices.h"
#include "language/LanguageServices.h"
#include "mesh/MeshSkeletonServices.h"
#include "meta/props/MetaScriptServices.h"
#include "render/RenderServices.h"
#include "resources/cache/CacheServices.h"
#include "scene/ActorMapServices.h"
#include "scene/DialogTextServices.h"
#include "scene/SceneServices.h"
#include "scene/SubtitleDialogServices.h"
#include "scene/modules/PickCamera.h"
#include "scene/modules/RenderableModules.h"
#include "scripting/ScriptServices.h"
#include "support/ServiceOrder.h"

namespace zqtest {
namespace {

// Each services class with whether a folder this program links answers it; the rest keep their
// defaults until their subsystems are built (this program takes the mesh objects it draws from
// their library, without their start-up).
const std::vector<SeamState> kSeams = {
    Seam<CacheEngineServices>("engine", true),
    Seam<MetaScriptServices>("scripting", true),
    Seam<EngineScriptServices>("scripting", true),
    Seam<PlatformScriptServices>("scripting", true),
    Seam<CacheScriptServices>("scripting", true),
    Seam<CacheRenderServices>("render", true),
    Seam<EngineLanguageServices>("language", true),
    Seam<EngineSpeechServices>("speech", true),
    Seam<EngineDialogServices>("dialog", true),
    Seam<RenderEffectServices>("effects", true),
    Seam<RenderSceneServices>("scene", true),
    Seam<EffectSceneServices>("scene", true),
    Seam<RenderWindowServices>("input", true),
    Seam<EffectMeshServices>("mesh", false),
    Seam<SceneMeshServices>("mesh", false),
    Seam<SceneTextServices>("text", true),
    Seam<MeshSkeletonServices>("animation", false),
    // The animation manager's targets above it.
    Seam<AnimationMeshServices>("mesh", false),
    Seam<AnimationMoverServices>("walking", true),
    Seam<AnimationStyleServices>("acting", true),
    Seam<ScriptSceneServices>("scene", true),
    Seam<PickCameraServices>("scene", true),
    Seam<SoundSceneServices>("scene", true),
    Seam<SceneGameStateServices>("game_state", true),
    Seam<ScriptInputServices>("input", true),
    Seam<CursorServices>("input", true),
    Seam<ScriptPlaybackServices>("playback", true),
    Seam<ScriptDialogServices>("dlg", true),
    Seam<ScriptDlgServices>("dialog", true),
    Seam<LanguageDialogServices>("dialog", true),
    Seam<ScriptSpeechServices>("speech", true),
    Seam<SceneAnimationServices>("animation", true),
    Seam<SceneWalkingServices>("walking", true),
    Seam<WalkAnimatorServices>("walking", true),
    Seam<SceneSpeechServices>("speech", true),
    Seam<SubtitleDialogServices>("dlg", true),
    Seam<SceneActingServices>("acting", true),
    Seam<SceneDialogServices>("dlg", true),
    Seam<SceneDlgServices>("dialog", true),
    Seam<ActorMapServices>("dlg", true),
    Seam<DialogTextServices>("dlg", true),
    Seam<DlgTextServices>("dialog", true),
    Seam<DialogRuntimeServices>("dlg", true),
    Seam<ActingGuideServices>("acting", true),
    Seam<LanguageActingServices>("acting", true),
    Seam<ActingStatusServices>("acting", true),
};

TEST_F(LifecycleTest, EachStartInstallsEveryServiceInLayerOrderAndShutdownRemovesThem)
{
    // The fixture took out what the program's main installed.
    EXPECT_EQ(InstalledSubsystems(), std::vector<std::string>{});
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(Start());
        EXPECT_EQ(InstalledSubsystems(),
                  (std::vector<std::string>{"engine", "scripting", "playback", "render", "language", "effects", "scene",
                                            "animation", "text", "walking", "acting", "speech", "game_state", "input",
                                            "navcam", "dialog", "dlg", "lifecycle"}));
        for (const SeamState& seam : kSeams)
            EXPECT_EQ(seam.mpIsInstalled(), seam.mbAnswered) << seam.mpFolder;
        // The platform's half: its pause answer while it runs, the engine's stop call.
        EXPECT_TRUE(MetricsPlatformServices::IsInstalled());
        EXPECT_NE(Platform::smEngineCalls.mpStop, nullptr);

        Stop();
        EXPECT_EQ(InstalledSubsystems(), std::vector<std::string>{});
        for (const SeamState& seam : kSeams)
            EXPECT_FALSE(seam.mpIsInstalled()) << seam.mpFolder;
        EXPECT_FALSE(MetricsPlatformServices::IsInstalled());
        EXPECT_EQ(Platform::smEngineCalls.mpStop, nullptr);
    }
}

}  // namespace
}  // namespace zqtest
