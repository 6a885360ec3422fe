// Animation of a mesh object besides its skeleton: texture values (coordinate transform, texture
// swap, visibility), vertex animation into the animated position and normal streams, and the
// per-vertex alpha stream that scripts raise around a point.
//
// The agent's animation manager adds values to the object's mixers, removes a controller's
// values when its animation stops, and calls UpdateAnimation once a frame; Render calls
// UpdateVertexAnimation for deformable meshes. Mixers come from the value class's CreateAnimMixer
// operation and are owned by the record that holds them.

#include "mesh/RenderObject_Mesh.h"

#include "animated_values/AnimationValueInterface.h"
#include "animated_values/ComputedValue.h"
#include "core/debug/ConsoleBase.h"
#include "engine/GameEngine.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "render/buffers/ZqVertexBuffer.h"
#include "render/textures/ZqTexture.h"
#include "render_resources/D3DMesh.h"
#include "render_resources/ZqVertexBufferSample.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

typedef ZqVertexBufferSample<ZqPositionSampleData, ZqHeapAllocator> PositionSample;
typedef ZqVertexBufferSample<ZqNormalSampleData, ZqHeapAllocator> NormalSample;
typedef ZqVertexBufferSample<ZqPositionSampleData, ZqFastTempAllocator> ScratchPositionSample;
typedef ZqVertexBufferSample<ZqNormalSampleData, ZqFastTempAllocator> ScratchNormalSample;

enum {
    kMixerFirstFloat = RenderObject_Mesh::kMixerUVOffsetX,
    kMixerLastFloat = RenderObject_Mesh::kMixerUVRotationPivotY,
    kMixerTexture = RenderObject_Mesh::kMixerTextureName,
    kMixerVisible = RenderObject_Mesh::kMixerVisibility,
    kTextureMixerCount = RenderObject_Mesh::kNumTextureMixers,
};

// The texture mixer slot of a type code; -1 for a code without one.
int TextureMixerSlot(int code)
{
    switch (code) {
    case 17:
        return 0;  // mUVOffset.x
    case 18:
        return 1;  // mUVOffset.y
    case 19:
        return 2;  // mUVScale.x
    case 20:
        return 3;  // mUVScale.y
    case 24:
        return 4;  // mUVShear.x
    case 25:
        return 5;  // mUVShear.y
    case 26:
        return 6;  // mUVShearOrigin.x
    case 27:
        return 7;  // mUVShearOrigin.y
    case 21:
        return 8;  // mUVRotation
    case 28:
        return 9;  // mUVRotationPivot.x
    case 29:
        return 10;  // mUVRotationPivot.y
    case 22:
        return kMixerTexture;
    case 23:
        return kMixerVisible;
    default:
        return -1;
    }
}

// The value class a slot's mixer blends.
const MetaClassDescription* TextureSlotClass(int slot)
{
    if (slot == kMixerTexture)
        return MetaClassDescription_Typed<String>::GetMetaClassDescription();
    if (slot == kMixerVisible)
        return MetaClassDescription_Typed<bool>::GetMetaClassDescription();
    return MetaClassDescription_Typed<float>::GetMetaClassDescription();
}

float& TextureSlotFloat(RenderObject_Mesh::TextureInstance& texture, int slot)
{
    switch (slot) {
    case 0:
        return texture.mUVOffset.x;
    case 1:
        return texture.mUVOffset.y;
    case 2:
        return texture.mUVScale.x;
    case 3:
        return texture.mUVScale.y;
    case 4:
        return texture.mUVShear.x;
    case 5:
        return texture.mUVShear.y;
    case 6:
        return texture.mUVShearOrigin.x;
    case 7:
        return texture.mUVShearOrigin.y;
    case 8:
        return texture.mUVRotation;
    case 9:
        return texture.mUVRotationPivot.x;
    default:
        return texture.mUVRotationPivot.y;
    }
}

// A mixer of the class through its CreateAnimMixer operation; null when the class makes none.
AnimationMixerBase* CreateMixer(const MetaClassDescription* valueClass)
{
    AnimationMixerCreateInfo info = {0, nullptr};
    PerformMetaOperation(nullptr, valueClass, nullptr, eMetaOpCreateAnimMixer, Meta::MetaOperation_CreateAnimMixer,
                         &info);
    return info.mpMixer;
}

void AddToMixer(AnimationMixerBase* mixer, Ptr<PlaybackController>& controller,
                const Ptr<AnimationValueInterfaceBase>& value)
{
    mixer->AddValue(controller.Get(), value, 1.0f, Ptr<TransitionRemapper>(), -FLT_MAX, FLT_MAX);
}

void ReportMeshNotLoaded(const char* operation, const Handle<D3DMesh>& mesh)
{
    ConsoleBase::Log(0) << operation << ": Attempting to animate mesh \"" << mesh.GetObjectName()
                        << "\", but the mesh could not be loaded.\n";
}

// Evaluates one vertex mixer (of the heap sample class Sample) into a scratch sample of the
// region's vertex count and lays it over the accumulator from the region's first vertex:
// BlendAccumulate by its contribution, then Accumulate of its additive part; true when it
// contributed (a contribution above 1e-6).
template <class Sample, class Accumulator>
bool MixVertexAnimation(AnimationMixerBase* mixer, const D3DMesh::VertexAnimation& animation, Accumulator& accumulator)
{
    // A region without vertices has nothing to move (and the mixer's result must land in vertices
    // made before its scratch marks).
    if (animation.mNumVertices <= 0)
        return false;
    const int fastMarker = GameEngine::GetFastBufferMarker();
    const int tempMarker = GameEngine::GetTempBufferMarker();
    bool contributed = false;
    {
        ComputedValue<Sample> computed;
        computed.mContribution = 0.0f;
        computed.mAdditiveMix = 1.0f;
        computed.mValue = Sample(&ZqFastTempAllocator::Instance);
        computed.mValue.SetNumVerts(animation.mNumVertices);
        mixer->ComputeValue(&computed, 0.0f, 1.0f);
        if (computed.mContribution > 0.000001f) {
            accumulator.BlendAccumulate(computed.mValue, computed.mContribution, animation.mStartIndex);
            accumulator.Accumulate(computed.mAdditiveValue, animation.mStartIndex);
            contributed = true;
        }
    }
    // The computed value's samples lived in the scratch buffers after the accumulators.
    GameEngine::SetFastBufferMarker(fastMarker);
    GameEngine::SetTempBufferMarker(tempMarker);
    return contributed;
}

// Writes the accumulated vertices to the start of an animated stream (at most its size).
template <class Sample>
void WriteAnimatedStream(ZqVertexBuffer* buffer, Sample& sample)
{
    if (!buffer || !buffer->Lock(false))
        return;
    const int64_t bytes = int64_t(sample.GetNumVerts()) * Sample::GetVertSize();
    const int64_t room = int64_t(buffer->mNumVerts) * buffer->mVertSize;
    if (buffer->GetData() && bytes > 0)
        std::memcpy(buffer->GetData(), sample.GetData(), size_t(bytes < room ? bytes : room));
    buffer->Unlock();
}

}  // namespace

D3DMesh* RenderObject_Mesh::_GetAnimatedMesh(const char* operation)
{
    D3DMesh* mesh = mhD3DMesh.ObjectPointer();
    if (!mesh)
        ReportMeshNotLoaded(operation, mhD3DMesh);
    return mesh;
}

bool RenderObject_Mesh::AddAnimatedTextureValue(Ptr<PlaybackController>& controller,
                                                Ptr<AnimationValueInterfaceBase> value)
{
    if (!value || value->mName == Symbol())
        return false;
    if (!_GetAnimatedMesh("AddAnimatedTextureValue"))
        return false;
    TextureInstance* texture = nullptr;
    for (int i = 0; i < mTextureInstances.mSize && !texture; ++i) {
        if (mTextureInstances[i].mNameSymbol == value->mName)
            texture = &mTextureInstances[i];
    }
    if (!texture)
        return false;
    const int slot = TextureMixerSlot(value->GetTypeCode());
    // A value of another class would be evaluated into a record of the wrong size.
    if (slot < 0 || value->GetValueClassDescription() != TextureSlotClass(slot))
        return false;
    Ptr<AnimationMixerBase>& mixer = texture->mAnimationMixers[slot];
    if (!mixer)
        mixer = CreateMixer(value->GetValueClassDescription());
    if (!mixer)
        return false;
    AddToMixer(mixer, controller, value);
    return true;
}

bool RenderObject_Mesh::AddAnimatedVertexValue(Ptr<PlaybackController>& controller,
                                               Ptr<AnimationValueInterfaceBase> value)
{
    if (!value)
        return false;
    D3DMesh* mesh = _GetAnimatedMesh("AddAnimatedVertexValue");
    if (!mesh)
        return false;
    int index = -1;
    for (int i = 0; i < mesh->mVertexAnimations.mSize && index < 0; ++i) {
        if (mesh->mVertexAnimations[i].mName == value->mName)
            index = i;
    }
    if (index < 0 || index >= mVertexAnimationInstances.mSize)
        return false;
    VertexAnimationInstance& instance = mVertexAnimationInstances[index];
    const int code = value->GetTypeCode();
    const MetaClassDescription* sampleClass;
    Ptr<AnimationMixerBase>* mixer;
    if (code == 65) {
        sampleClass = MetaClassDescription_Typed<PositionSample>::GetMetaClassDescription();
        mixer = &instance.mPositionMixer;
    } else if (code == 66) {
        sampleClass = MetaClassDescription_Typed<NormalSample>::GetMetaClassDescription();
        mixer = &instance.mNormalMixer;
    } else {
        return false;
    }
    if (value->GetValueClassDescription() != sampleClass)
        return false;
    if (!*mixer)
        *mixer = CreateMixer(sampleClass);
    if (!*mixer)
        return false;
    AddToMixer(*mixer, controller, value);
    return true;
}

void RenderObject_Mesh::RemoveAnimation(PlaybackController* controller)
{
    for (int i = 0; i < mTextureInstances.mSize; ++i) {
        for (int slot = 0; slot < kTextureMixerCount; ++slot) {
            if (AnimationMixerBase* mixer = mTextureInstances[i].mAnimationMixers[slot])
                mixer->RemoveValue(controller);
        }
    }
    for (int i = 0; i < mVertexAnimationInstances.mSize; ++i) {
        VertexAnimationInstance& instance = mVertexAnimationInstances[i];
        if (instance.mPositionMixer)
            instance.mPositionMixer->RemoveValue(controller);
        if (instance.mNormalMixer)
            instance.mNormalMixer->RemoveValue(controller);
    }
}

void RenderObject_Mesh::UpdateAnimation()
{
    for (int i = 0; i < mTextureInstances.mSize; ++i) {
        TextureInstance& texture = mTextureInstances[i];
        for (int slot = kMixerFirstFloat; slot <= kMixerLastFloat; ++slot) {
            if (AnimationMixerBase* mixer = texture.mAnimationMixers[slot]) {
                float& target = TextureSlotFloat(texture, slot);
                target = mixer->GetBlendedValue<float>(target, 0.0f);
            }
        }
        if (AnimationMixerBase* mixer = texture.mAnimationMixers[kMixerTexture]) {
            const String current = texture.mhTexture.GetObjectName();
            const String shown = mixer->GetBlendedValue<String>(current, 0.0f);
            if (!shown.empty() && !shown.IsEquivalentTo(current)) {
                Handle<ZqTexture> swapped(shown);
                // A name that does not load leaves the texture in place.
                if (swapped.Loaded() || (!swapped.GetObjectName().empty() && swapped.ObjectPointer()))
                    texture.mhTexture = swapped;
            }
        }
        if (AnimationMixerBase* mixer = texture.mAnimationMixers[kMixerVisible]) {
            const bool visible = !texture.mbHidden;
            const bool blended = mixer->GetBlendedValue<bool>(visible, 0.0f);
            if (blended != visible)
                texture.mbHidden = !blended;
        }
    }
}

void RenderObject_Mesh::UpdateVertexAnimation()
{
    const int fastMarker = GameEngine::GetFastBufferMarker();
    const int tempMarker = GameEngine::GetTempBufferMarker();
    mbAnimatedPositionsValid = false;
    mbAnimatedNormalsValid = false;
    D3DMesh* mesh = mhD3DMesh.ObjectPointer();
    {
        ScratchPositionSample positions;
        ScratchNormalSample normals;
        const int count = mVertexAnimationInstances.mSize;
        if (mesh && count > 0) {
            positions.Copy(mesh->mInitialAnimatedPositions);
            normals.Copy(mesh->mInitialAnimatedNormals);
        }
        for (int i = 0; mesh && i < count && i < mesh->mVertexAnimations.mSize; ++i) {
            const D3DMesh::VertexAnimation& animation = mesh->mVertexAnimations[i];
            VertexAnimationInstance& instance = mVertexAnimationInstances[i];
            if (instance.mPositionMixer &&
                MixVertexAnimation<PositionSample>(instance.mPositionMixer, animation, positions))
                mbAnimatedPositionsValid = true;
            if (instance.mNormalMixer && MixVertexAnimation<NormalSample>(instance.mNormalMixer, animation, normals))
                mbAnimatedNormalsValid = true;
        }
        if (mbAnimatedPositionsValid)
            WriteAnimatedStream(mpAnimatedPositions, positions);
        if (mbAnimatedNormalsValid)
            WriteAnimatedStream(mpAnimatedNormals, normals);
    }
    GameEngine::SetFastBufferMarker(fastMarker);
    GameEngine::SetTempBufferMarker(tempMarker);
}

// --- the dynamic alpha stream (SetAlphaStream, the constant alpha, is with the property keys) ---

void RenderObject_Mesh::CreateDynamicAlphaValueStream()
{
    D3DMesh* mesh = mhD3DMesh.ObjectPointer();
    if (!mesh)
        return;
    delete mpDynamicAlphaValueStream;
    const int count = mesh->GetVertCount() > 0 ? mesh->GetVertCount() : 0;
    mpDynamicAlphaValueStream = new ZqVertexBuffer();
    mpDynamicAlphaValueStream->CreateStream(count, 4, 6, ZqVertexBuffer::eVBUsageDynamic);
    mpDynamicAlphaValueStream->AddVertexComponent(eVertexStreamAlpha, 0, 1, eVertexComponentFloat);
    // Every vertex starts opaque, as the mesh's own alpha stream does.
    mDynamicAlphaValues.Clear();
    for (int i = 0; i < count && mDynamicAlphaValues.Push_Back(1.0f); ++i) {
    }
    _UploadDynamicAlphaValues();
}

void RenderObject_Mesh::_UploadDynamicAlphaValues()
{
    ZqVertexBuffer* stream = mpDynamicAlphaValueStream;
    // A locked dynamic stream gets fresh storage: every vertex is written again.
    if (!stream || !stream->Lock(false))
        return;
    for (int i = 0; i < mDynamicAlphaValues.mSize; ++i)
        stream->SetData(i, &mDynamicAlphaValues[i]);
    stream->Unlock();
}

float RenderObject_Mesh::GetAverageAlphaStreamValue()
{
    D3DMesh* mesh = mhD3DMesh.ObjectPointer();
    if (!mpDynamicAlphaValueStream)
        return mesh ? mesh->GetAverageAlphaStreamValue() : 1.0f;
    int count = mesh ? mesh->GetVertCount() : mDynamicAlphaValues.mSize;
    if (count > mDynamicAlphaValues.mSize)
        count = mDynamicAlphaValues.mSize;
    // No vertices: nothing dimmed.
    if (count <= 0)
        return 1.0f;
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
        sum += mDynamicAlphaValues[i];
    return sum / float(count);
}

void RenderObject_Mesh::AdjustAlphaStream(const Vector3& center, float radius, float amount)
{
    D3DMesh* mesh = mhD3DMesh.ObjectPointer();
    if (!mesh)
        return;
    if (!mpDynamicAlphaValueStream) {
        mesh->AdjustAlphaStream(center, radius, amount);
        return;
    }
    ZqVertexBuffer* positions = mesh->mpPositionBuffer;
    if (!positions || positions->mVertSize < 12 || !positions->Lock(true))
        return;
    int count = mesh->GetVertCount();
    if (count > mDynamicAlphaValues.mSize)
        count = mDynamicAlphaValues.mSize;
    if (count > positions->mNumVerts)
        count = positions->mNumVerts;
    const uint8_t* data = static_cast<const uint8_t*>(positions->GetData());
    for (int i = 0; data && i < count; ++i) {
        float p[3];
        std::memcpy(p, data + size_t(i) * size_t(positions->mVertSize), sizeof(p));
        const float dx = p[0] - center.x, dy = p[1] - center.y, dz = p[2] - center.z;
        const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (distance < radius) {
            const float falloff = 1.0f - distance / radius;
            const float alpha = mDynamicAlphaValues[i] + amount * falloff * falloff;
            // Not above 0 (or not a number): 0.
            mDynamicAlphaValues[i] = alpha > 0.0f ? (alpha < 1.0f ? alpha : 1.0f) : 0.0f;
        }
    }
    positions->Unlock();
    _UploadDynamicAlphaValues();
}
