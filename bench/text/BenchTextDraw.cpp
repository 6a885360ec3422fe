// Drawing texts: 200 unchanged text objects queued into the translucent pass per frame (anchor,
// virtual screen, projection and the render instances of the panel, shadows and glyphs, all from
// the frame's heap), the manager cleared and the heap rewound after each frame, against the same
// with every text's buffers rebuilt before it is queued; items are texts. Each text has the panel
// and the shadow on, over a two-page font: five instances a text.

#include "../render/BenchGLWorld.h"

#include "effects/ZqEffectBinary.h"
#include "effects/ZqEffectsManager.h"
#include "effects/instances/ZqRenderInstManager.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "render/RenderServices.h"
#include "render/textures/ZqTexture.h"
#include "resources/cache/ObjCacheMgr.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/modules/Camera.h"
#include "text/RenderObject_Text.h"
#include "text/TextAlignmentType.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

// Named, so the folder's other benchmarks can share its unity batch.
namespace TextDrawBench {
namespace {

constexpr int kTexts = 200;

class BenchScreen : public RenderWindowServices {
public:
    bool HasGameWindow() override { return true; }
    bool GetDeviceRect(int& left, int& top, int& right, int& bottom) override
    {
        left = top = 0;
        right = 1280;
        bottom = 720;
        return true;
    }
};

struct TextWorld {
    TextWorld()
    {
        BenchGLWorld& gl = BenchGLWorld::Get();
        Meta::Initialize();
        cache = new ObjCacheMgr();
        // The "Text" effect binary the texts look up each frame: one technique of one pass, written
        // by the engine into the in-memory directory.
        if (ZqEffectsManager::IsRunning() || ZqEffectsManager::ZqInitEffectsSystem()) {
            ZqEffectBinary binary(eEffectText, 0, 0);
            auto* block = new ZqEffectBinaryDataAsm_GL();
            block->mPlatform = 6;
            block->mTechniques.Push_Back()->mPasses.Push_Back();
            binary.mBinaryData.push_back(block);
            MetaStream out;
            if (out.Open("text.zqfxb.written", eMetaStream_Write, 0)) {
                PerformMetaOperation(&binary, MetaClassDescription_Typed<ZqEffectBinary>::GetMetaClassDescription(),
                                     nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &out);
                if (out.Close())
                    gl.mpDirectory->AddPlainTwin("text.zqfxb.written", "text.zqfxb");
            }
        }
        RenderWindowServices::Install(&screen);
        font = std::make_unique<Font>();
        font->mHeight = 16.0f;
        for (int c = 0; c < 256; ++c) {
            Font::GlyphInfo glyph;
            glyph.mTexturePage = c % 2;
            glyph.mGlyph = TRect<float>(0.0f, 0.1f, 0.0f, 0.1f);
            glyph.mWidth = float(6 + c % 5);
            glyph.mHeight = 16.0f;
            font->mGlyphInfo.Push_Back(glyph);
        }
        font->mTexturePages.Resize(2);
        font->mTexturePages.Push_Back(ZqTexture());
        font->mTexturePages.Push_Back(ZqTexture());

        scene = new Scene();
        scene->mbActive = true;
        Ptr<Agent> eye = Agent::AllocateAgent("bench eye", scene);
        camera = new Camera();
        camera->mpAgent = eye;
        camera->mHFOV = 60.0f;
        camera->mNearClip = 1.0f;
        camera->mFarClip = 1000.0f;
        scene->mViewCamera = camera;  // the scene's view camera, without a camera layer
        agents.push_back(eye);
        for (int i = 0; i < kTexts; ++i) {
            Ptr<Agent> agent = Agent::AllocateAgent(("sign " + std::to_string(i)).c_str(), scene);
            agent->GetNode()->SetWorldPosition(Vector3(float(i % 20 - 10), float(i / 20 - 5), 40.0f));
            auto* text = new RenderObject_Text(Ptr<Scene>(scene));
            text->SetAgent(agent);
            text->mhFont = Handle<Font>(font.get(), "bench.font", true);
            text->mText = "Open the door";
            text->mFlags.mFlags = TextAlignmentType::eCentered | TextAlignmentType::eMiddle |
                                  RenderObject_Text::kBackground | RenderObject_Text::kShadow;
            text->mbTextDirty = true;
            text->PrepareToRender();
            texts.push_back(text);
            agents.push_back(agent);
        }
    }

    ObjCacheMgr* cache = nullptr;
    BenchScreen screen;
    std::unique_ptr<Font> font;
    Scene* scene = nullptr;
    Camera* camera = nullptr;
    std::vector<Ptr<Agent>> agents;
    std::vector<RenderObject_Text*> texts;
};

TextWorld& TheWorld()
{
    static TextWorld* world = new TextWorld();  // kept for the program's life
    return *world;
}

// One frame of every text queued; `rebuild` marks each text dirty first, so that its buffers
// are built again before it is queued.
void QueueTexts(benchmark::State& state, bool rebuild)
{
    if (!BenchGLWorld::Get().mbReady)
        return state.SkipWithError("no OpenGL context");
    TextWorld& world = TheWorld();
    ZqRenderInstManager manager;
    RenderParameters params;
    params.mpRenderInstManager = &manager;
    params.mRenderPasses.Set(ZqRenderPasses::eRenderPassMainAlpha);
    params.mpCamera = world.camera;
    for (auto _ : state) {
        for (RenderObject_Text* text : world.texts) {
            text->mbTextDirty = rebuild;
            text->PrepareToRender();
            text->Render(params);
        }
        if (manager.GetPassCount(ZqRenderPasses::eRenderPassMainAlpha) != 5 * kTexts)
            return state.SkipWithError("not every text was queued");
        manager.Clear();
        ZqRenderInstManager::smRenderHeap.FreeAll();
    }
    state.SetItemsProcessed(state.iterations() * kTexts);
}

void BM_QueueUnchangedTextsPerFrame(benchmark::State& state) { QueueTexts(state, false); }
BENCHMARK(BM_QueueUnchangedTextsPerFrame);

void BM_QueueTextsRebuiltEveryFrame(benchmark::State& state) { QueueTexts(state, true); }
BENCHMARK(BM_QueueTextsRebuiltEveryFrame);

}  // namespace
}  // namespace TextDrawBench
