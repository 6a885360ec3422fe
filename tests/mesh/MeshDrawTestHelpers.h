#pragma once
// The mesh drawing tests' fixture: the scene tests' fixture (cache, console, Lua, agents and
// scenes) with a game window, a mesh object bound to an agent of an active scene, meshes built in
// memory, and effect binaries whose effects tell which slot they stand for and record the
// constants they are given.

#include "scene/SceneTestHelpers.h"

#include "core/memory/MacHeap.h"
#include "effects/ZqEffect.h"
#include "effects/ZqEffectBinary.h"
#include "effects/ZqEffectParameters.h"
#include "effects/instances/ZqRenderInst.h"
#include "effects/instances/ZqRenderInstManager.h"
#include "mesh/RenderObject_Mesh.h"
#include "render/RenderServices.h"
#include "render/device/ZqRenderStateBlock.h"
#include "render_resources/D3DMesh.h"
#include "scene/modules/Camera.h"
#include "support/ServiceScope.h"

#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace zqtest {

// An effect standing for one slot: it records every constant it is given by name.
class SlotEffect : public ZqEffect {
public:
    explicit SlotEffect(int slot) : ZqEffect(ZqEffectType(5)), mSlot(slot) {}

    int InternalGetNumPasses(ZqEffectTechnique) override { return 1; }
    void InternalBegin(ZqEffectTechnique) override {}
    void InternalEnd() override {}
    void InternalBeginPass(unsigned) override {}
    void InternalEndPass() override {}
    bool InternalValidateTechnique(ZqEffectTechnique) override { return true; }
    void InternalGetNeededParameters(ZqEffectParameters& needed) override
    {
        for (int p = 0; p < kEffectParameterCount; ++p)
            needed.SetParameter(EffectParameters(p));
    }
    void InternalDrawPrimitives(const ZqRenderInst& instance, ZqRenderPasses::RenderPass) override
    {
        SetPrarametersForRendering(instance);
        ++mDraws;
    }
    bool InternalSetFXConstScalar(EffectParameters p, float value) override
    {
        mValues[p] = {value};
        return true;
    }
    bool InternalSetFXConstVector(EffectParameters p, const float* v) override
    {
        mValues[p] = {v[0], v[1], v[2], v[3]};
        return true;
    }

    int mSlot;
    int mDraws = 0;
    std::map<int, std::vector<float>> mValues;
};

// An object for the cache to own: on the engine heap, as the cache deletes it.
template <class T, class... Args>
T* CacheNew(Args&&... args)
{
    return new (MacHeap::Alloc(int(sizeof(T)))) T(std::forward<Args>(args)...);
}

class MeshDrawTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        ZqRenderStateBlock::Initialize();
        ZqEffectParameters::Initialize();
        mpScene = NewScene("room.scene");
        mpAgent = NewAgent("box", mpScene);
        for (int slot = 0; slot < ZqRenderPasses::eRenderPassCount; ++slot) {
            ZqEffectBinary* binary = CacheNew<ZqEffectBinary>(5, 0, 0);
            mEffects[slot] = new SlotEffect(slot);
            binary->SetEffect(mEffects[slot]);
            const std::string name = "slot" + std::to_string(slot) + ".zqfxb";
            mhEffects[slot] = Handle<ZqEffectBinary>(mpCache->AddCachedObject<ZqEffectBinary>(name.c_str(), binary));
        }
    }
    void TearDown() override
    {
        mManager.Clear();
        mpObject.reset();
        ZqRenderInstManager::smRenderHeap.FreeAll();
        for (Handle<ZqEffectBinary>& handle : mhEffects)
            handle.Clear();
        SceneTest::TearDown();
    }

    // A triangle set of two triangles whose every slot has its slot effect.
    D3DMesh::TriangleSet NewSet(int alphaMode = kBlendNormal)
    {
        D3DMesh::TriangleSet set;
        set.mAlphaMode = alphaMode;
        set.mNumPrimitives = 2;
        set.mMaxVertIndex = 3;
        set.mDiffuseTextureIndex = 0;
        set.mBoundingSphere.mRadius = 1.0f;
        for (int slot = 0; slot < ZqRenderPasses::eRenderPassCount; ++slot)
            set.mhEffects[slot] = mhEffects[slot];
        return set;
    }

    // Registers the mesh and binds a new object on the agent to it.
    RenderObject_Mesh& Bind(D3DMesh* mesh, const char* name = "box.d3dmesh")
    {
        if (mesh->mDiffuseTextureNames.mSize == 0)
            mesh->mDiffuseTextureNames.Push_Back(String("box.d3dtx"));
        mesh->mName = name;
        mhMesh = Handle<D3DMesh>(mpCache->AddCachedObject<D3DMesh>(name, mesh));
        mpObject.reset(new RenderObject_Mesh(Ptr<Scene>(mpScene)));
        mpObject->SetAgent(Ptr<Agent>(mpAgent));
        mpObject->SetMesh(mhMesh);
        return *mpObject;
    }

    // Queues the object for the passes; every list as "list:slot" words in the order of adding.
    std::string Queue(const ZqRenderPasses& passes, Camera* camera = nullptr, bool noCamera = false)
    {
        mManager.Clear();
        RenderParameters params;
        params.mpRenderInstManager = &mManager;
        params.mRenderPasses = passes;
        params.mpCamera = noCamera ? nullptr : camera ? camera : &mCamera;
        mpObject->Render(params);
        std::string text;
        for (int list = 0; list < ZqRenderPasses::eRenderPassCount; ++list) {
            for (const ZqRenderInst* instance : Instances(list)) {
                const auto* effect = static_cast<const SlotEffect*>(instance->mpEffect);
                text += (text.empty() ? "" : " ") + std::to_string(list) + ":" +
                        (effect ? std::to_string(effect->mSlot) : std::string("-"));
            }
        }
        return text;
    }

    // The instances of a list in the order they were added.
    std::vector<const ZqRenderInst*> Instances(int list) const
    {
        std::vector<const ZqRenderInst*> out;
        for (const ZqRenderInst* i = mManager.GetPassHead(ZqRenderPasses::RenderPass(list)); i; i = i->mpNext)
            out.insert(out.begin(), i);
        return out;
    }

    static ZqRenderPasses Passes(std::initializer_list<int> passes)
    {
        ZqRenderPasses set;
        for (int pass : passes)
            set.Set(pass);
        return set;
    }

    // A game window exists (its size is nobody's business here).
    class GameWindowExists : public RenderWindowServices {
    public:
        bool HasGameWindow() override { return true; }
    };
    GameWindowExists mWindow;
    ServiceScope<RenderWindowServices> mWindowScope{&mWindow};
    Scene* mpScene = nullptr;
    Agent* mpAgent = nullptr;
    Camera mCamera;
    // What the set of the first list's first copy gives the effect of its slot.
    std::map<int, std::vector<float>> Applied(int list)
    {
        const std::vector<const ZqRenderInst*> copies = Instances(list);
        if (copies.empty() || !copies[0]->mpEffect)
            return {};
        auto* effect = static_cast<SlotEffect*>(copies[0]->mpEffect);
        effect->mValues.clear();
        effect->Begin();
        effect->BeginPass(0);
        effect->SetPrarametersForRendering(*copies[0]);
        effect->EndPass();
        effect->End();
        return effect->mValues;
    }

    SlotEffect* mEffects[ZqRenderPasses::eRenderPassCount] = {};
    Handle<ZqEffectBinary> mhEffects[ZqRenderPasses::eRenderPassCount];
    Handle<D3DMesh> mhMesh;
    std::unique_ptr<RenderObject_Mesh> mpObject;
    ZqRenderInstManager mManager;
};

}  // namespace zqtest
