// A mesh object's selection box on the real device: the dim-selection spot lands on the screen
// rectangle of the agent's extents as the scene's view camera sees them, and nothing is drawn when
// the agent is not selectable, a corner lies behind the camera or the rectangle is narrower than a
// pixel.
//
// The expected rectangle comes from tools/fixtures/shadow_model.py --selection (the block between its
// BEGIN and END lines is its output, verbatim): corners projected by a pinhole model of the camera
// written from the camera's documented conventions. The spot at window pixel (x, y) (rows from the
// top) covers rows H - y - h .. H - y - 1 from the bottom and columns x .. x + w - 1.

#include "GLMeshSceneTestHelpers.h"

#include "core/math/Quaternion.h"
#include "mesh/RenderObject_Mesh.h"
#include "scene/modules/AfterEffectModule.h"

#include <string>

namespace {

// clang-format off
// BEGIN selection box golden (tools/fixtures/shadow_model.py --selection)
constexpr int kBoxX = 449, kBoxY = 309, kBoxWidth = 278, kBoxHeight = 289;
// END selection box golden
// clang-format on

class GLMeshSelectionBoxTest : public zqtest::GLMeshSceneTest {
protected:
    struct Box {
        const char* mName;
        Transform mPlace;
        Vector3 mLo, mHi;
        bool mSelectable = true;
        bool mExtents = true;
        bool mOtherScene = false;  // a scene without a view camera
    };

    void SetUp() override
    {
        GLMeshSceneTest::SetUp();
        mpScene->CreateCameraLayer(mpScene->mName, 0);
        Agent* viewer = NewAgent("Viewer", mpScene, {NewSet("viewer.prop", {mCameraModule})});
        Agent::SetupNewAgents();
        viewer->mpNode->SetWorldTransform(Transform(Quaternion(), Vector3(0.0f, 0.0f, -10.0f)));
        Camera* camera = GetAgentModule<Camera>(*viewer);
        ASSERT_NE(camera, nullptr);
        camera->SetHFOV(60.0f);
        if (mpScene->GetViewCamera() != camera)
            mpScene->PushViewCamera(Ptr<Camera>(camera));
        ASSERT_EQ(mpScene->GetViewCamera(), camera);
    }
    void TearDown() override
    {
        for (RenderObject_Mesh* mesh : mMeshes)
            delete mesh;
        GLMeshSceneTest::TearDown();
    }

    RenderObject_Mesh* NewBox(const Box& box)
    {
        Scene* scene = box.mOtherScene ? NewScene((std::string(box.mName) + ".scene").c_str()) : mpScene;
        Agent* agent = NewAgent(box.mName, scene);
        agent->mpNode->SetWorldTransform(box.mPlace);
        RenderObject_Mesh* mesh = new RenderObject_Mesh(Ptr<Scene>(scene));
        mMeshes.push_back(mesh);
        mesh->mpAgent = agent;
        agent->mpNode->GetObjData<AfterEffect>(Symbol(), true)->SetSelectable(box.mSelectable);
        if (box.mExtents) {
            PropertySet& props = *agent->GetRuntimeProperties();
            props.SetKeyValue<Vector3>(Symbol("Extents Min"), box.mLo);
            props.SetKeyValue<Vector3>(Symbol("Extents Max"), box.mHi);
        }
        return mesh;
    }
    static uint8_t At(const std::vector<uint8_t>& frame, int x, int y, int channel)
    {
        return frame[(size_t(y) * kW + x) * 4 + channel];
    }

    std::vector<RenderObject_Mesh*> mMeshes;
};

const Transform kPlace(Quaternion(Vector3(0, 1, 0), 0.4f), Vector3(0.5f, -0.25f, 2.0f));
const Vector3 kLo(-1.0f, -0.5f, -1.0f), kHi(1.0f, 2.0f, 1.5f);

TEST_F(GLMeshSelectionBoxTest, TheSpotCoversTheProjectedExtents)
{
    RenderObject_Mesh* mesh = NewBox({"Box", kPlace, kLo, kHi});
    RenderDevice::ClearAll();
    ASSERT_TRUE(mesh->RenderSelectionBox());
    const std::vector<uint8_t> frame = ReadFrame();
    const int left = kBoxX, right = kBoxX + kBoxWidth - 1;
    const int bottom = kH - kBoxY - kBoxHeight, top = kH - kBoxY - 1;
    for (auto [x, y] : {std::pair{left, bottom}, {right, bottom}, {left, top}, {right, top}}) {
        EXPECT_GE(At(frame, x, y, 2), 39) << "inside at " << x << ", " << y;
        EXPECT_EQ(At(frame, x, y, 3), 255) << "inside at " << x << ", " << y;
    }
    for (auto [x, y] : {std::pair{left - 1, bottom}, {right + 1, top}, {left, bottom - 1}, {right, top + 1}})
        EXPECT_EQ(At(frame, x, y, 3), 0) << "outside at " << x << ", " << y;
}

TEST_F(GLMeshSelectionBoxTest, NothingIsDrawnWithoutAWholeRectangleInFront)
{
    const Transform upright(Quaternion(), Vector3(0.3f, 0.0f, 2.0f));
    const Box cases[] = {
        {.mName = "Unselectable", .mPlace = kPlace, .mLo = kLo, .mHi = kHi, .mSelectable = false},
        {.mName = "NoExtents", .mPlace = kPlace, .mLo = kLo, .mHi = kHi, .mExtents = false},
        // z from the agent's 2 down to -12.5: two and a half units behind the camera at -10
        {.mName = "Behind", .mPlace = kPlace, .mLo = Vector3(-1, -0.5f, -14.5f), .mHi = kHi},
        // 0.0001 wide twelve units away: far below a pixel
        {.mName = "Thin", .mPlace = upright, .mLo = Vector3(0, -1, 0), .mHi = Vector3(0.0001f, 1, 0)},
        {.mName = "Unseen", .mPlace = kPlace, .mLo = kLo, .mHi = kHi, .mOtherScene = true},
    };
    for (const Box& box : cases) {
        SCOPED_TRACE(box.mName);
        RenderObject_Mesh* mesh = NewBox(box);
        RenderDevice::ClearAll();
        EXPECT_FALSE(mesh->RenderSelectionBox());
        const std::vector<uint8_t> frame = ReadFrame();
        size_t drawn = 0;
        for (size_t i = 3; i < frame.size(); i += 4)
            drawn += frame[i] != 0;
        EXPECT_EQ(drawn, 0u);
    }
}

}  // namespace
