#pragma once
// Compiled effects as stored ("zqfxb"), and the blocks they carry.
//
// An effect binary file is a binary object stream whose object is one ZqEffectBinary:
//
//   members      mStateCrc (u32), mVersion (i32), mEffectType (i32), mEffectFeatures (u32),
//                mEffectVariance (u32), by the stream's member rule
//   i32 N        the number of data blocks
//   N blocks     each in a length block: the 64-bit name hash of the block's class, then the
//                block's members by the member rule (the base classes' first)
//
// A block (ZqEffectBinaryData) is meant for one platform and shader language; the compiled-program
// blocks (ZqEffectBinaryDataCg) list techniques, their passes, and per pass the vertex and fragment
// program text, the vertex streams read, where each effect parameter lives in the programs, fixed
// constants, and the render states the pass sets with their mask. While a binary loads it builds
// its effect from the first ZqEffectBinaryDataAsm_GL block of the running platform and frees all
// blocks: a loaded binary holds only its effect. Blocks of unknown classes are reported and
// skipped; a damaged or truncated file fails the load with a console line.
//
// The effect object itself comes from ZqEffectFactory: by default the OpenGL effects of
// effects/gl/; tests put in their own.
//
// A binary also hands out its siblings that differ only in variance (GetVariance), caching the
// ones that loaded. Main thread only.

#include "core/ServiceSeam.h"
#include "core/containers/DCArray.h"
#include "core/containers/LinkedListBase.h"
#include "core/containers/Map.h"
#include "core/containers/SArray.h"
#include "meta/description/MetaClassNames.h"
#include "meta/stream/BinaryBuffer.h"
#include "render/device/ZqRenderResource.h"
#include "render/device/ZqRenderStateBlock.h"
#include "resources/cache/Handle.h"

#include <cstddef>
#include <cstdint>

class MetaClassDescription;
class MetaMemberDescription;
class ZqEffect;
class ZqEffectBinary;

// The vertex streams a pass reads: bit k for stream kind k.
class ZqVertexDeclaration {
public:
    void AddStream(int kind)
    {
        if (kind >= 0 && kind < 32)
            mStreamFlags = uint32_t(mStreamFlags) | (1u << kind);
    }
    bool HasStream(int kind) const { return kind >= 0 && kind < 32 && (uint32_t(mStreamFlags) >> kind) & 1u; }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    ZqULong mStreamFlags;
};

// One block of an effect binary. Made and deleted through the engine heap.
class ZqEffectBinaryData : public ListNode<ZqEffectBinaryData, 0> {
public:
    ZqEffectBinaryData() { mpPrev = mpNext = nullptr; }
    virtual ~ZqEffectBinaryData() = default;
    ZqEffectBinaryData(const ZqEffectBinaryData&) = delete;
    ZqEffectBinaryData& operator=(const ZqEffectBinaryData&) = delete;

    // A new effect built from the block (owned by the caller), or null.
    virtual ZqEffect* CreateEffect(ZqEffectBinary*) { return nullptr; }
    virtual uint32_t GetEstimatedVramUsage() { return 0; }
    virtual const MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetMetaClassObjPointer() { return this; }

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    int mPlatform = 0;  // Platform::PlatformType
};

// Compiled programs by technique and pass.
class ZqEffectBinaryDataCg : public ZqEffectBinaryData {
public:
    struct ParameterLocation {
        int mParameter = 0;  // EffectParameters
        int mLocation = 0;   // first program parameter register, or the texture unit of a texture
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    };

    struct ConstAssignment {
        ConstAssignment() : mValue{{0.0f, 0.0f, 0.0f, 0.0f}} {}
        int mLocation = 0;
        SArray<float, 4> mValue;
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    };

    struct Pass {
        Pass();
        BinaryBuffer mVertexProgram;  // empty: the pass has none
        BinaryBuffer mFragmentProgram;
        ZqVertexDeclaration mVertexDecl;
        DCArray<ParameterLocation> mVertexParameters;
        DCArray<ParameterLocation> mFragmentParameters;
        DCArray<ConstAssignment> mVertexConstants;
        DCArray<ConstAssignment> mFragmentConstants;
        ZqRenderStateBlock mStateBlock;
        ZqRenderStateBlock mStateMask;  // the fields of mStateBlock the pass sets
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    };

    struct Technique {
        int mTechnique = 0;  // ZqEffectTechnique
        DCArray<Pass> mPasses;
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    };

    const MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() override { return this; }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    DCArray<Technique> mTechniques;
};

// Programs for the OpenGL assembly vertex and fragment program extensions: the block this
// platform draws with.
class ZqEffectBinaryDataAsm_GL : public ZqEffectBinaryDataCg {
public:
    // The assembly-program effect of the block (ZqEffectFactory).
    ZqEffect* CreateEffect(ZqEffectBinary* binary) override;
    const MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() override { return this; }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
};

// High-level shading language sources. Read from files like the others and discarded: the binary
// only builds its effect from the assembly block, so this one is used only by code that asks for it.
class ZqEffectBinaryDataCg_GL : public ZqEffectBinaryDataCg {
public:
    // The GLSL effect of the block (ZqEffectFactory; a ZqCgEffect_GL by default, null without an
    // OpenGL context).
    ZqEffect* CreateEffect(ZqEffectBinary* binary) override;
    const MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() override { return this; }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
};

class ZqEffectBinary : public ZqRenderResource {
public:
    // Heap bytes reported to the cache record of a binary with video memory.
    static constexpr unsigned kReportedHeapUsage = 84;

    // Empty: every member 0.
    ZqEffectBinary();
    // A binary for a type: version 1.
    ZqEffectBinary(int type, uint32_t features, uint32_t variance);
    ~ZqEffectBinary() override;
    ZqEffectBinary(const ZqEffectBinary&) = delete;
    ZqEffectBinary& operator=(const ZqEffectBinary&) = delete;

    int GetEffectType() const { return mEffectType; }
    // The effect, built on first call from the block of this platform; null (with a console
    // line) when the binary has none.
    ZqEffect* GetEffect();
    // The effect's pass count for the current technique; 0 without an effect.
    int GetNumPasses();
    // Deletes the effect held, initialises `effect` and keeps it.
    void SetEffect(ZqEffect* effect);
    void SetHandleToSelf(const Handle<ZqEffectBinary>& handle);
    // The sibling with the same type and features and the given variance (masked by what the type
    // accepts): this binary itself for its own variance or a combination that cannot exist; a
    // sibling that loaded is cached, one that did not is tried again at the next request.
    Handle<ZqEffectBinary> GetVariance(uint32_t variance);
    // The first block (file order) of exactly that class for that platform; platform 1 ("All")
    // accepts any platform.
    ZqEffectBinaryData* _GetBinaryData(const MetaClassDescription* cls, int platform);
    // Drops the effect; a binary in the cache that holds no blocks reloads from its file, which
    // replaces this object (so nothing may touch it after the call).
    void OnDeviceReset() override;

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                const MetaMemberDescription* pContextDescription, void* pUserData);
    static MetaOpResult MetaOperation_AddToCache(void* pObj, const MetaClassDescription* pClassDescription,
                                                 const MetaMemberDescription* pContextDescription, void* pUserData);

    ZqULong mStateCrc;
    int mVersion;
    int mEffectType;
    ZqULong mEffectFeatures;
    ZqULong mEffectVariance;
    // Filled while reading (or by a writer), emptied once the effect exists. Owned.
    LinkedListBase<ZqEffectBinaryData, 0> mBinaryData;
    Ptr<HandleObjectInfo> mpSelf;
    ZqEffect* mpEffect;
    Map<uint32_t, Handle<ZqEffectBinary>, std::less<uint32_t>> mVarianceCache;

private:
    void DeleteBinaryData();
    bool ReadBinaryData(MetaStream& stream);
    bool WriteBinaryData(MetaStream& stream);
};

ZQ_META_CLASS_NAME(ZqVertexDeclaration);
ZQ_META_CLASS_NAME(ZqEffectBinaryData);
ZQ_META_CLASS_NAME(ZqEffectBinaryDataCg);
ZQ_META_CLASS_NAME_AS(ZqEffectBinaryDataCg::ParameterLocation, "ZqEffectBinaryDataCg::ParameterLocation");
ZQ_META_CLASS_NAME_AS(ZqEffectBinaryDataCg::ConstAssignment, "ZqEffectBinaryDataCg::ConstAssignment");
ZQ_META_CLASS_NAME_AS(ZqEffectBinaryDataCg::Pass, "ZqEffectBinaryDataCg::Pass");
ZQ_META_CLASS_NAME_AS(ZqEffectBinaryDataCg::Technique, "ZqEffectBinaryDataCg::Technique");
ZQ_META_CLASS_NAME(ZqEffectBinaryDataAsm_GL);
ZQ_META_CLASS_NAME(ZqEffectBinaryDataCg_GL);
ZQ_META_CLASS_NAME(ZqEffectBinary);

// Builds the effect object of a block (a new object, owned by the caller; null: no effect). The
// defaults build the OpenGL effects (ZqAsmEffect_GL, ZqCgEffect_GL, defined beside them in
// effects/gl/); a test installs its own to record or replace what blocks build.
class ZqEffectFactory : public ServiceSeam<ZqEffectFactory> {
public:
    virtual ~ZqEffectFactory() = default;

    virtual ZqEffect* MakeAsmEffect(ZqEffectBinaryDataAsm_GL& data, ZqEffectBinary* binary);
    virtual ZqEffect* MakeCgEffect(ZqEffectBinaryDataCg_GL& data, ZqEffectBinary* binary);
};
