// The chore agent face: a handler of the add-to-chore-instance operation, reached through the
// class's own operation record, finds the resource's controller and its control curves from the
// operation's argument alone, whatever base order the implementing class has.

#include "playback/PlaybackController.h"
#include "playback/PlaybackFaces.h"

#include "core/text/Symbol.h"
#include "meta/description/MetaClassDescription_Typed.h"

#include <map>
#include <string>

namespace {

class FaceTestLine : public PlaybackControlCurve {
public:
    FaceTestLine(float a, float b) : mA(a), mB(b) {}
    float Evaluate(float time, float) const override { return mA + mB * time; }
    float mA, mB;
};

// Puts another polymorphic base first, so the face does not sit at the start of the object.
class FaceTestFirstBase {
public:
    virtual ~FaceTestFirstBase() = default;
    double mPadding[3] = {1.0, 2.0, 3.0};
};

class FaceTestAgent : public FaceTestFirstBase, public PlaybackChoreAgent {
public:
    PlaybackController* GetCurrentResourceController() const override { return mpController; }
    const PlaybackControlCurve* GetCurrentControlCurve(const Symbol& name) const override
    {
        auto it = mCurves.find(name);
        return it == mCurves.end() ? nullptr : it->second;
    }
    PlaybackController* mpController = nullptr;
    std::map<Symbol, const PlaybackControlCurve*> mCurves;
};

// Stands for a sound's data: its handler sees only the face.
class FaceTestSoundData {
public:
    PlaybackController* mpSeenController = nullptr;
    float mPitchAtTwo = -1.0f;
    bool mPanMissing = false;

    static MetaOpResult AddToChoreInst(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                       void* pUserData)
    {
        FaceTestSoundData* self = static_cast<FaceTestSoundData*>(pObj);
        PlaybackChoreAgent* agent = PlaybackChoreAgent::FromOperationArgument(pUserData);
        self->mpSeenController = agent->GetCurrentResourceController();
        if (const PlaybackControlCurve* pitch = agent->GetCurrentControlCurve(Symbol("pitch")))
            self->mPitchAtTwo = pitch->Evaluate(2.0f, 0.0f);
        self->mPanMissing = agent->GetCurrentControlCurve(Symbol("pan")) == nullptr;
        return eMetaOp_Succeed;
    }
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc)
    {
        static MetaOperationDescription op;
        op.mId = eMetaOpAddToChoreInst;
        op.mpOpFn = &AddToChoreInst;
        pDesc->InstallSpecializedMetaOperation(&op);
    }
};

class FaceTestNoHandler {
public:
    static void InternalGetMetaClassDescription(MetaClassDescription*) {}
};

}  // namespace

ZQ_META_CLASS_NAME(FaceTestSoundData);
ZQ_META_CLASS_NAME(FaceTestNoHandler);

TEST(PlaybackChoreFace, HandlerRecoversControllerAndCurvesFromTheArgument)
{
    PlaybackController controller;
    FaceTestLine pitch(1.0f, 0.25f);
    FaceTestAgent agent;
    agent.mpController = &controller;
    agent.mCurves[Symbol("pitch")] = &pitch;
    ASSERT_NE(static_cast<void*>(static_cast<PlaybackChoreAgent*>(&agent)), static_cast<void*>(&agent));

    FaceTestSoundData data;
    EXPECT_EQ(
        RunAddToChoreInst(&data, MetaClassDescription_Typed<FaceTestSoundData>::GetMetaClassDescription(), &agent),
        eMetaOp_Succeed);
    EXPECT_EQ(data.mpSeenController, &controller);
    EXPECT_FLOAT_EQ(data.mPitchAtTwo, 1.5f);
    EXPECT_TRUE(data.mPanMissing);
}

TEST(PlaybackChoreFace, ClassWithoutHandlerAddsNothing)
{
    FaceTestAgent agent;
    FaceTestNoHandler obj;
    EXPECT_EQ(RunAddToChoreInst(&obj, MetaClassDescription_Typed<FaceTestNoHandler>::GetMetaClassDescription(), &agent),
              eMetaOp_Fail);
}
