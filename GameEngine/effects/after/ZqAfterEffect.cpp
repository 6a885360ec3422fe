/*
 * Builds and runs the screen-space after effects. PrepareAfterEffects registers one ZqAfterEffect
 * per recipe, with its input and output buffers, in a global list. Each frame,
 * PrepareActiveEffectsList queues the effects that the scene and settings call for, and BeginFrame
 * turns each queued effect into a chain whose children are the effects producing its inputs.
 * Execute then draws one chain depth first into the after-effect buffers, and EndFrame drops the
 * queues and chains. Chain nodes point at registered effects without owning them, and static flags
 * in ZqAfterEffectBufferManager tell the first pass of some blurs which buffer to read.
 */
#include "effects/after/ZqAfterEffect.h"

#include "core/containers/Deque.h"
#include "core/debug/ConsoleBase.h"
#include "effects/EffectServices.h"
#include "effects/ZqEffectsManager.h"
#include "effects/instances/ZqRenderBucket.h"
#include "render/device/RenderDevice.h"

// --- ZqAfterEffect ----------------------------------------------------------------------------------

LinkedListBase<ZqAfterEffect, 0> ZqAfterEffect::smAfterEffectsList;

// Every after effect enters the global list on construction and leaves it on destruction, so
// deleting one unregisters it. Lookups by type and by output search this list in construction
// order.
ZqAfterEffect::ZqAfterEffect(const Handle<ZqEffectBinary>& effect) : mhEffect(effect)
{
    smAfterEffectsList.push_back(this);
}

ZqAfterEffect::~ZqAfterEffect() { smAfterEffectsList.remove(this); }

// The first output added is the one ExecuteUseRenderBucket renders into. Adding the scene buffer
// in any position marks the effect as drawing to the back buffer.
void ZqAfterEffect::AddOtputBuffer(ZqAfterEffectBufferType buffer)
{
    mOutputs.Push_Back(buffer);
    if (buffer == eAEBufferScene)
        mbRenderToBackBuffer = true;
}

// -1 when the binary is not loaded, so such an effect never matches a lookup by a catalogue type.
int ZqAfterEffect::GetEffectType() const
{
    const ZqEffectBinary* binary = mhEffect.ObjectPointer();
    return binary ? binary->GetEffectType() : -1;
}

// 0 passes when the binary is missing; ExecuteUseRenderBucket then draws nothing but still marks
// the output produced.
int ZqAfterEffect::NumShaderPasses() const
{
    ZqEffectBinary* binary = mhEffect.ObjectPointer();
    return binary ? binary->GetNumPasses() : 0;
}

// True as soon as any one output is marked produced, and false for an effect without outputs. A
// child whose output another branch already drew is skipped on this basis.
bool ZqAfterEffect::AllBufferProduced() const
{
    for (int i = 0; i < mOutputs.mSize; ++i) {
        if (ZqAfterEffectBufferManager::IsProduced(mOutputs[i]))
            return true;
    }
    return false;
}

// --- ZqAfterEffectChainNode -------------------------------------------------------------------------

ZqAfterEffectChainNode::~ZqAfterEffectChainNode()
{
    // Each node owns its whole subtree: deleting a root frees every child node but no
    // ZqAfterEffect.
    for (int i = 0; i < mChildren.mSize; ++i)
        delete mChildren[i];
}

// Grows the tree below this node: each input that another after effect produces gets a child node
// for that producer, prepared recursively. A missing producer fails the whole preparation;
// children already attached stay in mChildren and are freed with this node by whoever deletes it.
bool ZqAfterEffectChainNode::Prepare()
{
    if (!mpEffect)
        return false;
    for (int i = 0; i < mpEffect->mInputs.mSize; ++i) {
        switch (mpEffect->mInputs[i]) {
        // These buffers get no producer node. The scene and cartoon-outline buffers are outputs of
        // several recipes, and a lookup by output would only find the first one registered.
        case eAEBufferScene:
        case eAEBufferGlow:
        case eAEBuffer2DShadow:
        case eAEBufferCartoonColor:
        case eAEBufferCartoonOutline:
        case eAEBufferCartoonDepth:
        case eAEBufferTemporary:
            continue;
        default:
            break;
        }
        ZqAfterEffect* producer = ZqAfterEffectManager::GetAfterEffectByOutBuffer(mpEffect->mInputs[i]);
        if (!producer)
            return false;
        ZqAfterEffectChainNode* child = new ZqAfterEffectChainNode(producer);
        if (!child->Prepare()) {
            delete child;  // not attached: nobody else would free it
            return false;
        }
        mChildren.Push_Back(child);
    }
    return true;
}

namespace {

// The substitution flag the first pass of an after effect raises, or null.
bool* SubstitutionFlag(int effectType)
{
    // The blur's flag depends on the root of the chain now executing, as set by Execute: under
    // Glow it flags the glow buffer, under 2DShadowFinal the 2D-shadow buffer, and otherwise none.
    if (effectType == eEffectFX_GaussianBlurX1) {
        if (ZqAfterEffectManager::mCurrenEffectType == eEffectFX_Glow)
            return &ZqAfterEffectBufferManager::mUseGlowAsInputBackBuffer;
        if (ZqAfterEffectManager::mCurrenEffectType == eEffectFX_2DShadowFinal)
            return &ZqAfterEffectBufferManager::mUse2DhadowAsInputBackBuffer;
        return nullptr;
    }
    // The order must follow the enum: ShadowMap3Blur (24) minus ShadowMap0Blur (21) picks entry 3,
    // the shadow map 3 flag.
    bool* const shadowMaps[8] = {&ZqAfterEffectBufferManager::mUseShadowMap0AsInputBackBuffer,
                                 &ZqAfterEffectBufferManager::mUseShadowMap1AsInputBackBuffer,
                                 &ZqAfterEffectBufferManager::mUseShadowMap2AsInputBackBuffer,
                                 &ZqAfterEffectBufferManager::mUseShadowMap3AsInputBackBuffer,
                                 &ZqAfterEffectBufferManager::mUseShadowMap4AsInputBackBuffer,
                                 &ZqAfterEffectBufferManager::mUseShadowMap5AsInputBackBuffer,
                                 &ZqAfterEffectBufferManager::mUseShadowMap6AsInputBackBuffer,
                                 &ZqAfterEffectBufferManager::mUseShadowMap7AsInputBackBuffer};
    if (effectType >= eEffectFX_ShadowMap0Blur && effectType <= eEffectFX_ShadowMap7Blur)
        return shadowMaps[effectType - eEffectFX_ShadowMap0Blur];
    return nullptr;
}

// Clears every substitution flag, including ones raised by earlier chains.
void ClearSubstitutionFlags()
{
    ZqAfterEffectBufferManager::mUseGlowAsInputBackBuffer = false;
    ZqAfterEffectBufferManager::mUse2DhadowAsInputBackBuffer = false;
    ZqAfterEffectBufferManager::mUseShadowMap0AsInputBackBuffer = false;
    ZqAfterEffectBufferManager::mUseShadowMap1AsInputBackBuffer = false;
    ZqAfterEffectBufferManager::mUseShadowMap2AsInputBackBuffer = false;
    ZqAfterEffectBufferManager::mUseShadowMap3AsInputBackBuffer = false;
    ZqAfterEffectBufferManager::mUseShadowMap4AsInputBackBuffer = false;
    ZqAfterEffectBufferManager::mUseShadowMap5AsInputBackBuffer = false;
    ZqAfterEffectBufferManager::mUseShadowMap6AsInputBackBuffer = false;
    ZqAfterEffectBufferManager::mUseShadowMap7AsInputBackBuffer = false;
}

}  // namespace

// Draws children first, depth first, so every input is ready before this effect reads it. Returns
// false when a child fails or this effect has no output. Example with 3 passes and last set:
// passes 0 and 1 draw into the output's buffer and flip it, and pass 2 draws to the back buffer
// with the scene's deltas. With last unset, pass 2 also draws into the output.
bool ZqAfterEffectChainNode::ExecuteUseRenderBucket(bool last)
{
    if (!mpEffect)
        return false;
    for (int i = 0; i < mChildren.mSize; ++i) {
        ZqAfterEffectChainNode* child = mChildren[i];
        if (child->mpEffect && child->mpEffect->AllBufferProduced())
            continue;
        if (!child->ExecuteUseRenderBucket(false))
            return false;
    }
    if (mpEffect->mOutputs.mSize == 0)
        return false;
    const ZqAfterEffectBufferType output = mpEffect->mOutputs[0];
    const int passes = mpEffect->NumShaderPasses();
    // Multi-pass effects get a temporary buffer for their output, released again once the passes
    // are done.
    if (passes > 1)
        ZqAfterEffectBufferManager::PrepareTemporaryBuffer(output, (unsigned long)passes);
    ZqAfterEffectBufferManager::mCurrentRenderTarget = output;
    const int type = mpEffect->GetEffectType();
    for (int pass = 0; pass < passes; ++pass) {
        // Only single-pass draws reset the viewport.
        if (passes == 1)
            RenderDevice::ResetViewport();
        // Only the first pass may read a substituted buffer; every later pass clears all the
        // flags.
        if (pass == 0) {
            if (bool* flag = SubstitutionFlag(type))
                *flag = true;
        } else {
            ClearSubstitutionFlags();
        }
        ZqRenderTarget* target = nullptr;
        // Only the final pass of a chain run with last set skips the output buffer and takes the
        // scene's deltas.
        if (last && pass == passes - 1) {
            ZqAfterEffectBufferManager::PrepareDeltasForRenderTarget(eAEBufferScene);
        } else {
            target = ZqAfterEffectBufferManager::GetBufferAsRenderTarget(output);
            ZqAfterEffectBufferManager::PrepareDeltasForRenderTarget(output);
        }
        // A null target (the pool had none) draws into the back buffer.
        ZqRenderBucket bucket(target, true, nullptr);
        bucket.AddFullScreenQuad(mpEffect->mhEffect, pass);
        bucket.Execute(true);
        if (passes > 1 && pass != passes - 1)
            ZqAfterEffectBufferManager::FlipBuffer(output);
    }
    // Marked produced even when no pass drew, so a later chain that needs this output as an input
    // skips its producer.
    ZqAfterEffectBufferManager::SetProduced(output, true);
    if (passes > 1)
        ZqAfterEffectBufferManager::ReleaseTempoararyBuffer(output);
    return true;
}

// --- ZqAfterEffectManager ---------------------------------------------------------------------------

int ZqAfterEffectManager::mActiveEffects = 0;
// Number of chains built into mCurrentChain this frame; num3DEffects counts the same for
// mCurrent3DChain.
int ZqAfterEffectManager::numEffects = 0;
int ZqAfterEffectManager::num3DEffects = 0;
Deque<ZqAfterEffect*> ZqAfterEffectManager::mAfterEffectQueue;
Deque<ZqAfterEffect*> ZqAfterEffectManager::m3DAfterEffectQueue;
ZqAfterEffectChainNode* ZqAfterEffectManager::mCurrentChain[ZqAfterEffectManager::kMaxChains] = {};
ZqAfterEffectChainNode* ZqAfterEffectManager::mCurrent3DChain[ZqAfterEffectManager::kMaxChains] = {};
// Effect type of the root of the chain now executing; SubstitutionFlag reads it.
int ZqAfterEffectManager::mCurrenEffectType = 0;
Camera* ZqAfterEffectManager::mpOrthoCamera = nullptr;
// Master switch, read by PrepareActiveEffectsList, for glow, depth of field, dim selection and 2D
// shadow.
bool ZqAfterEffectManager::mFXAfterEffectsOn = true;
int ZqAfterEffectManager::mShadowQuality = 1;
float ZqAfterEffectManager::mDimSelectionAmount = 0.0f;
float ZqAfterEffectManager::m2DShadowIntensityB = 0.0f;
float ZqAfterEffectManager::m2DShadowIntensityC = 0.0f;
bool ZqAfterEffectManager::mHRDLightmaps = true;
float ZqAfterEffectManager::mHDRLightmapsIntensity = 1.0f;
Color ZqAfterEffectManager::mFXColorTint = Color(1.0f, 0.0f, 0.0f, 1.0f);
float ZqAfterEffectManager::mFXColorOpacity = 0.5f;
float ZqAfterEffectManager::mFXLevelsBlackPoint = 0.0f;
float ZqAfterEffectManager::mFXLevelsWhitePoint = 1.0f;
float ZqAfterEffectManager::mFXIntensity = 1.0f;
float ZqAfterEffectManager::mFXSaturationR = 1.0f;
float ZqAfterEffectManager::mFXSaturationG = 1.0f;
float ZqAfterEffectManager::mFXSaturationB = 1.0f;
float ZqAfterEffectManager::mFXSaturationRGB = 1.0f;
bool ZqAfterEffectManager::mFXCartoonEnabled = false;
float ZqAfterEffectManager::mOutlineDistanceFader = 1.0f;
float ZqAfterEffectManager::mOutlineDistanceFaderColor = 1.0f;
float ZqAfterEffectManager::mOutineMaxZ = 3.0f;
float ZqAfterEffectManager::mOutineMinZ = 0.0f;
float ZqAfterEffectManager::mOutlineAlpha = 1.0f;

namespace {

// Marks an unused input slot of a recipe.
constexpr int kNoBuffer = -1;

// The after effects the device makes, in order: the effect, its inputs, its output.
struct AfterEffectRecipe {
    ZqEffectType mType;
    int mInputs[3];
    ZqAfterEffectBufferType mOutput;
};

// Made in this order, which is also the order of the global list. An effect whose binary cannot be
// loaded stops the creation of itself and of every later recipe, leaving the earlier ones
// registered. Inputs are buffer indices, used as given.
const AfterEffectRecipe kRecipes[] = {
    {eEffectFX_Simple, {0, kNoBuffer, kNoBuffer}, eAEBufferScene},
    {eEffectFX_GaussianBlurX1, {0, 23, kNoBuffer}, eAEBufferBlur1},
    {eEffectFX_GaussianBlurX2, {1, 23, kNoBuffer}, eAEBufferBlur2},
    {eEffectFX_GaussianBlurX3, {2, 23, kNoBuffer}, eAEBufferBlur3},
    {eEffectFX_GaussianBlurX4, {3, 23, kNoBuffer}, eAEBufferBlur4},
    {eEffectFX_DepthOfField, {0, 2, 1}, eAEBufferScene},
    {eEffectFX_Glow, {0, 4, kNoBuffer}, eAEBufferScene},
    {eEffectFX_DimSelection, {6, 0, kNoBuffer}, eAEBufferScene},
    {eEffectFX_2DShadowDiffMask, {7, 3, kNoBuffer}, eAEBuffer2DShadowDiff},
    {eEffectFX_2DShadowFinal, {0, 8, kNoBuffer}, eAEBufferScene},
    {eEffectFX_ShadowMap0Blur, {0, 23, kNoBuffer}, ZqAfterEffectBufferType(11)},
    {eEffectFX_ShadowMap1Blur, {0, 23, kNoBuffer}, ZqAfterEffectBufferType(12)},
    {eEffectFX_ShadowMap2Blur, {0, 23, kNoBuffer}, ZqAfterEffectBufferType(13)},
    {eEffectFX_ShadowMap3Blur, {0, 23, kNoBuffer}, ZqAfterEffectBufferType(14)},
    {eEffectFX_ShadowMap4Blur, {0, 23, kNoBuffer}, ZqAfterEffectBufferType(15)},
    {eEffectFX_ShadowMap5Blur, {0, 23, kNoBuffer}, ZqAfterEffectBufferType(16)},
    {eEffectFX_ShadowMap6Blur, {0, 23, kNoBuffer}, ZqAfterEffectBufferType(17)},
    {eEffectFX_ShadowMap7Blur, {0, 23, kNoBuffer}, ZqAfterEffectBufferType(18)},
    {eEffectFX_Color, {0, kNoBuffer, kNoBuffer}, eAEBufferScene},
    {eEffectFX_Levels, {0, kNoBuffer, kNoBuffer}, eAEBufferScene},
    {eEffectFX_Outline, {0, 21, kNoBuffer}, eAEBufferCartoonOutline},
    {eEffectFX_OutlineBlur, {20, 23, kNoBuffer}, eAEBufferCartoonOutline},
    {eEffectFX_FinalOutline, {0, 20, kNoBuffer}, eAEBufferScene},
};

// Stops at kMaxChains whatever the count, and nulls each slot so that a second call deletes
// nothing twice.
void DeleteChains(ZqAfterEffectChainNode** chains, int count)
{
    for (int i = 0; i < count && i < ZqAfterEffectManager::kMaxChains; ++i) {
        delete chains[i];
        chains[i] = nullptr;
    }
}

}  // namespace

// Starts from an empty registry, so no effect is registered twice. Only on success are the chain
// counts reset and the active set seeded: glow and depth of field are on when the pixel shader
// version is above 2, and otherwise nothing is.
bool ZqAfterEffectManager::PrepareAfterEffects()
{
    ReleaseAllAfterEffect();
    for (const AfterEffectRecipe& recipe : kRecipes) {
        ZqAfterEffect* effect = PrepareAfterEffect(recipe.mType);
        if (!effect) {
            // The catalogue names exist only after ZqInitEffectsSystem has run.
            const char* name = recipe.mType < kEffectTypeCount ? ZqEffectsManager::kEffectName[recipe.mType] : nullptr;
            ConsoleBase::Log(0) << "After effects: no effect binary for " << (name ? name : "an after effect")
                                << "; it and the after effects after it are not made\n";
            return false;
        }
        for (int input : recipe.mInputs) {
            if (input != kNoBuffer)
                effect->AddInputBuffer(ZqAfterEffectBufferType(input));
        }
        effect->AddOtputBuffer(recipe.mOutput);
    }
    numEffects = 0;
    num3DEffects = 0;
    for (int i = 0; i < kMaxChains; ++i)
        mCurrentChain[i] = mCurrent3DChain[i] = nullptr;
    mActiveEffects = RenderDevice::mPixelShaderVersion > 2 ? (eDepthOfField | eGlow) : 0;
    return true;
}

// An effect of the same type is deleted, and so unregistered, first. Features and variance of 0
// give the plain type name. The result is null while the effect system is stopped or the binary is
// missing.
ZqAfterEffect* ZqAfterEffectManager::PrepareAfterEffect(ZqEffectType type)
{
    delete GetAfterEffect(type);
    Handle<ZqEffectBinary> binary = ZqEffectsManager::LoadEffect(type, 0, 0);
    if (!binary.ObjectPointer())
        return nullptr;
    return new ZqAfterEffect(binary);
}

// The first registered effect of that type, or null.
ZqAfterEffect* ZqAfterEffectManager::GetAfterEffect(int type)
{
    for (ZqAfterEffect* effect : ZqAfterEffect::smAfterEffectsList) {
        if (effect->GetEffectType() == type)
            return effect;
    }
    return nullptr;
}

ZqAfterEffect* ZqAfterEffectManager::GetAfterEffectByOutBuffer(int buffer)
{
    for (ZqAfterEffect* effect : ZqAfterEffect::smAfterEffectsList) {
        for (int i = 0; i < effect->mOutputs.mSize; ++i) {
            if (effect->mOutputs[i] == buffer)
                return effect;
        }
    }
    return nullptr;
}

// Queueing the same effect twice yields two chains. False only when no effect of that type is
// registered.
bool ZqAfterEffectManager::ActivateAfterEffect(int type, bool queue3D)
{
    ZqAfterEffect* effect = GetAfterEffect(type);
    if (!effect)
        return false;
    (queue3D ? m3DAfterEffectQueue : mAfterEffectQueue).push_back(effect);
    return true;
}

// Does nothing for a null scene or when the services give no state for it.
void ZqAfterEffectManager::PrepareActiveEffectsList(Scene* scene)
{
    ZqAfterEffectSceneState state;
    if (scene && EffectSceneServices::Get().GetAfterEffectSceneState(scene, state))
        PrepareActiveEffectsList(state);
}

void ZqAfterEffectManager::ReleaseResources()
{
    EffectSceneServices::Get().DeleteCamera(mpOrthoCamera);
    mpOrthoCamera = nullptr;
}

// Bits are rebuilt only for dim selection, 2D shadow, color and levels; glow and depth of field
// keep what PrepareAfterEffects set. The first four effects queued here need technique 0 to 2 and
// mFXAfterEffectsOn, and glow also yields to dim selection. Queue order is chain order, and so
// drawing order. Example: quality 4 sets technique 5 and toon 2, so only color, levels and, with
// cartoon on, the outline pair can be queued.
void ZqAfterEffectManager::PrepareActiveEffectsList(const ZqAfterEffectSceneState& scene)
{
    const int technique = int(ZqEffectsManager::mCurrentTechnique);
    const bool allowed = technique >= 0 && technique <= 2 && mFXAfterEffectsOn;
    auto setBit = [](int bit, bool on) {
        if (on)
            mActiveEffects |= bit;
        else
            mActiveEffects &= ~bit;
    };
    setBit(eDimSelection, mDimSelectionAmount > 0.0f && allowed);
    setBit(e2DShadow, scene.mb2DShadowEnabled && allowed);
    if (IsEffectActive(eGlow) && !IsEffectActive(eDimSelection) && allowed)
        ActivateAfterEffect(eEffectFX_Glow, false);
    if (IsEffectActive(eDepthOfField) && allowed && scene.mbHasCamera && scene.mbCameraDOFEnabled)
        ActivateAfterEffect(eEffectFX_DepthOfField, false);
    if (IsEffectActive(eDimSelection) && allowed)
        ActivateAfterEffect(eEffectFX_DimSelection, false);
    if (IsEffectActive(e2DShadow) && allowed)
        ActivateAfterEffect(eEffectFX_2DShadowFinal, false);
    const bool color = scene.mbFXColorActive || (scene.mbHasCamera && scene.mbCameraFXColorActive);
    setBit(eColor, color);
    if (color)
        ActivateAfterEffect(eEffectFX_Color, false);
    const bool levels =
        technique != 6 && (scene.mbFXLevelsActive || (scene.mbHasCamera && scene.mbCameraFXLevelsActive));
    setBit(eLevels, levels);
    if (levels)
        ActivateAfterEffect(eEffectFX_Levels, false);
    // Toon quality 3 means no outline; levels without a row in kQualities set it.
    if (technique != 6 && mFXCartoonEnabled && mToonShaderQuality != 3) {
        ActivateAfterEffect(eEffectFX_Outline, false);
        ActivateAfterEffect(eEffectFX_FinalOutline, false);
    }
}

// The 3D chains are built only when the main chains were; otherwise the 3D queue waits until
// EndFrame clears it.
bool ZqAfterEffectManager::BeginFrame()
{
    const bool built = PrepareEffectsChain();
    return built && Prepare3DEffectsChain();
}

bool ZqAfterEffectManager::PrepareEffectsChain() { return PrepareChains(mAfterEffectQueue, mCurrentChain, numEffects); }

bool ZqAfterEffectManager::Prepare3DEffectsChain()
{
    return PrepareChains(m3DAfterEffectQueue, mCurrent3DChain, num3DEffects);
}

// Turns each queued effect into a root chain, emptying the queue. On a failed preparation it
// returns false with the node freed, the chains built so far counted in count, and the rest of the
// queue left in place.
bool ZqAfterEffectManager::PrepareChains(Deque<ZqAfterEffect*>& queue, ZqAfterEffectChainNode** chains, int& count)
{
    DeleteChains(chains, count);
    count = 0;
    while (!queue.empty()) {
        if (count == kMaxChains) {
            // Only ten chains fit a frame: the surplus is dropped, said once per frame.
            ConsoleBase::Log(0) << "After effects: " << int(queue.size()) << " queued after effect(s) past the "
                                << kMaxChains << " chains of a frame are dropped\n";
            queue.clear();
            break;
        }
        ZqAfterEffect* effect = queue.front();
        queue.pop_front();
        // Null entries are skipped without using a slot.
        if (!effect)
            continue;
        ZqAfterEffectChainNode* node = new ZqAfterEffectChainNode(effect);
        if (!node->Prepare()) {
            delete node;
            return false;
        }
        chains[count++] = node;
    }
    return true;
}

// Runs one of the main chains only. An empty or out-of-range slot returns false and clears
// renderToBackBuffer; otherwise the result is true whether or not the chain drew.
bool ZqAfterEffectManager::Execute(unsigned long index, bool last, bool& renderToBackBuffer)
{
    ZqAfterEffectChainNode* root = index < (unsigned long)kMaxChains ? mCurrentChain[index] : nullptr;
    if (!root) {
        renderToBackBuffer = false;
        return false;
    }
    // Set before drawing, because the first pass of the chain's blurs reads it through
    // SubstitutionFlag.
    mCurrenEffectType = root->mpEffect ? root->mpEffect->GetEffectType() : 0;
    renderToBackBuffer = root->RenderToBackBuffer();
    root->ExecuteUseRenderBucket(last);
    return true;
}

// Drops this frame's queues and chains; the registered effects stay.
void ZqAfterEffectManager::EndFrame()
{
    mAfterEffectQueue.clear();
    m3DAfterEffectQueue.clear();
    DeleteChains(mCurrentChain, numEffects);
    DeleteChains(mCurrent3DChain, num3DEffects);
    numEffects = 0;
    num3DEffects = 0;
}

// Chains go first because their nodes point at the effects. Each delete unlinks the effect from
// the list, which is what ends the loop.
void ZqAfterEffectManager::ReleaseAllAfterEffect()
{
    DeleteChains(mCurrentChain, kMaxChains);
    DeleteChains(mCurrent3DChain, kMaxChains);
    numEffects = 0;
    num3DEffects = 0;
    while (!ZqAfterEffect::smAfterEffectsList.empty())
        delete *ZqAfterEffect::smAfterEffectsList.begin();
}
