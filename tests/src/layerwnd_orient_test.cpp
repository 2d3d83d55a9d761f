// The Layers palette's camera-facing placement of new layers on the headless backend: where a new
// layer lands and how it is turned for a panned camera and inside a rolled group, with the
// references worked out by plain trigonometry.
#include "src/layerwnd.h"

#include "lib_quro/grouplayer.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "tests/src/layer_window_fixture.h"

#include <cmath>
#include <gtest/gtest.h>

namespace orienttest {

constexpr float kZ0 = 1.7321f;
constexpr float kTwoPi = 6.2831855f;
// The placement scans angles in steps of pi / 1000.
constexpr float kScanStep = 0.0031415927f;

// The difference of two angles folded into (-pi, pi].
float AngleGap(float a, float b)
{
    return std::remainder(a - b, kTwoPi);
}

}  // namespace orienttest

using namespace orienttest;

class CameraFacingTest : public LayerWindowTest {
protected:
    void SetUp() override
    {
        LayerWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        Doc()->SetCurFrame(0);
    }
};

TEST_F(CameraFacingTest, AtTheDefaultCameraTheLayerSitsAtTheOriginUnturned)
{
    MeshLayer fresh;
    const RV_Vector3 track = Doc()->fCameraTrack.GetValue(0);
    ASSERT_NEAR(track.z, kZ0, 1e-5f);
    QuroLayer* made = fLayers->LayerNew(5010, nullptr);
    ASSERT_NE(made, nullptr);
    const RV_Vector3 t = made->fTranslation.GetValue(0);
    EXPECT_NEAR(t.x, 0.0f, 1e-5f);
    EXPECT_NEAR(t.y, 0.0f, 1e-5f);
    EXPECT_NEAR(t.z, 0.0f, 1e-5f);
    EXPECT_EQ(made->fRotationX.CountKeys(), fresh.fRotationX.CountKeys());
    EXPECT_EQ(made->fRotationY.CountKeys(), fresh.fRotationY.CountKeys());
    EXPECT_EQ(made->fRotationZ.CountKeys(), fresh.fRotationZ.CountKeys());
    EXPECT_EQ(made->fRotationY.GetValue(0), 0.0f);
    EXPECT_EQ(made->fRotationZ.GetValue(0), 0.0f);
}

TEST_F(CameraFacingTest, APannedCameraTurnsTheLayerAboutTheVerticalAxisOnly)
{
    // Panned by a about y, the camera looks along (-sin a, 0, -cos a); a layer turned by a about y
    // has the normal (sin a, 0, cos a), straight back at the camera.
    for (const float pan : {0.5f, -1.0f, 2.5f}) {
        SCOPED_TRACE(pan);
        Doc()->fCameraPanTilt.SetValue(0, RV_Vector2(0.0f, pan));
        Doc()->SetCurFrame(0);
        QuroLayer* made = fLayers->LayerNew(5010, nullptr);
        ASSERT_NE(made, nullptr);
        const RV_Vector3 t = made->fTranslation.GetValue(0);
        EXPECT_NEAR(t.x, -kZ0 * std::sin(pan), 1e-4f);
        EXPECT_NEAR(t.y, 0.0f, 1e-4f);
        EXPECT_NEAR(t.z, kZ0 - kZ0 * std::cos(pan), 1e-4f);
        const float y = made->fRotationY.GetValue(0);
        EXPECT_GE(y, 0.0f);
        EXPECT_LT(y, kTwoPi);
        EXPECT_LE(std::fabs(AngleGap(y, pan)), kScanStep);
        EXPECT_TRUE(made->fRotationX.HasKey(0));
        EXPECT_NEAR(made->fRotationX.GetValue(0), 0.0f, 1e-6f);
        EXPECT_NEAR(made->fRotationZ.GetValue(0), 0.0f, 1e-6f);
    }
}

TEST_F(CameraFacingTest, InARolledGroupOnlyTheRollIsUndone)
{
    MeshLayer fresh;
    for (const float roll : {0.4f, -1.2f, 3.0f}) {
        SCOPED_TRACE(roll);
        auto* group = new GroupLayer();
        group->SetDoc(Doc());
        group->SetName("Rolled");
        Doc()->AddLayer(group, true);
        auto* inside = new MeshLayer();
        inside->SetDoc(Doc());
        inside->SetName("Inside");
        group->AddLayer(inside, true);
        group->fRotationZ.SetValue(0, roll);
        Doc()->SetSelLayer(inside);
        Doc()->SetCurFrame(0);

        QuroLayer* made = fLayers->LayerNew(5010, nullptr);
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(made->Parent(), group);
        const RV_Vector3 t = made->fTranslation.GetValue(0);
        EXPECT_NEAR(t.x, 0.0f, 1e-4f);
        EXPECT_NEAR(t.y, 0.0f, 1e-4f);
        EXPECT_NEAR(t.z, 0.0f, 1e-4f);
        EXPECT_EQ(made->fRotationX.CountKeys(), fresh.fRotationX.CountKeys());
        EXPECT_EQ(made->fRotationY.CountKeys(), fresh.fRotationY.CountKeys());
        EXPECT_EQ(made->fRotationY.GetValue(0), 0.0f);
        // The layer's roll cancels the group's, to within one step of the scan.
        EXPECT_LE(std::fabs(AngleGap(made->fRotationZ.GetValue(0), -roll)), kScanStep);
    }
}

TEST_F(CameraFacingTest, WithTheOrientFlagOffNothingIsKeyed)
{
    Doc()->fCameraPanTilt.SetValue(0, RV_Vector2(0.2f, 0.7f));
    Doc()->SetCurFrame(0);
    fLayers->SetOrient(false);
    QuroLayer* made = fLayers->LayerNew(5010, nullptr);
    fLayers->SetOrient(true);
    ASSERT_NE(made, nullptr);
    const RV_Vector3 t = made->fTranslation.GetValue(0);
    EXPECT_EQ(t.x, 0.0f);
    EXPECT_EQ(t.z, 0.0f);
    EXPECT_EQ(made->fRotationX.GetValue(0), 0.0f);
    EXPECT_EQ(made->fRotationY.GetValue(0), 0.0f);
}
