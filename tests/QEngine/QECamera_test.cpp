// The camera and its channels: the optics the channels write, the field of view, the projection
// of a wide view, screen points back into the world and onto the ground, the tracking scale, the
// frustum, the dolly zoom, the depth cameras of lights, old files' channel order and sense, and
// the focus-distance control prop.
#include "QEngine/QECamera.h"

#include "Base/BMatrix.h"
#include "MEngine/source/MECamera.h"
#include "MEngine/source/MEScene.h"
#include "QEngine/QECameraParms.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QELight.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

// A test channel that places its owner: rotation about y (degrees), then a translation.
class PlaceParm : public QEParm {
public:
    PlaceParm() : QEParm(0x80001, nullptr, nullptr) {}
    // The value passed in is ignored; the placement comes from t and yDegrees. Points are row
    // vectors, so the translation sits in row 3, and multiplying m on the right places the owner
    // after whatever its earlier channels have built in mLocalMatrix.
    void DoFunction(float) override
    {
        float m[4][4];
        MAT_Rotate('y', yDegrees * 3.14159265f / 180.0f, m);
        m[3][0] = t.x;
        m[3][1] = t.y;
        m[3][2] = t.z;
        QEActor3D* owner = GetActor();
        MAT_Concat4x4(owner->mLocalMatrix, m, owner->mLocalMatrix);
    }
    VERTEX t = {0.0f, 0.0f, 0.0f};
    float yDegrees = 0.0f;
};

// Gives each test its own scene with one initialised camera, and makes that scene and its movie
// the global current ones. The former globals are put back afterwards, so a pointer to the
// destroyed scene does not stay behind for the next test.
struct CameraTest : ::testing::Test {
    void SetUp() override
    {
        savedScene = QEScene::msCurrentScene;
        savedMovie = gMovie;
        QEScene::msCurrentScene = &scene;
        gMovie = scene.mMovie;
        // An 800 by 400 view gives a port aspect of 2 and puts the view centre at (400, 200); the
        // projection and screen point tests count on both.
        scene.mViewRect = {0, 0, 800, 400};
        camera = NewCamera("MAIN_CAMERA");
    }
    void TearDown() override
    {
        QEScene::msCurrentScene = savedScene;
        gMovie = savedMovie;
    }
    // With init false the optical channels are left out, so a test can start from a bare camera or
    // add just the channels it wants in its own order.
    QECamera* NewCamera(const char* name, bool init = true)
    {
        QECamera* c =
            static_cast<QECamera*>(QEScene::CreateObject(QESceneObject::kCameraID, &scene, nullptr));
        c->SetInternalName(name);
        c->SetName(name);
        if (init)
            c->ICamera(QECamera::kChannelOrderCurrent, QECamera::kChannelSenseCurrent);
        scene.AddActorToEnd(c, false, false);
        return c;
    }
    // Adds a channel to the owner and sets all its keys to the value. The code is the number under
    // which FindParmByCode later finds it, and the order of the calls is the order in the owner's
    // channel list.
    QEParm* Channel(QEActor3D* owner, QESceneObject::ID id, const char* name, int code, float value)
    {
        QEParm* p = static_cast<QEParm*>(QEScene::CreateObject(id, &scene, nullptr));
        p->IParm(name, 1, code, owner, 0);
        owner->AddParm(p, true);
        p->SetValueAllKeys(value);
        return p;
    }
    // The channel is appended to the owner's list; its placement reaches the local matrix only
    // when the owner's channels are run.
    PlaceParm* Place(QEActor3D* owner, VERTEX t, float yDegrees = 0.0f)
    {
        PlaceParm* p = new PlaceParm();
        p->IParm("place", 1, 99, owner, 0);
        owner->AddParm(p, true);
        p->t = t;
        p->yDegrees = yDegrees;
        return p;
    }
    float Value(QEActor3D* owner, int code) { return owner->FindParmByCode(code)->GetValue(); }

    QEScene scene{nullptr, nullptr};
    QECamera* camera = nullptr;
    QEScene* savedScene = nullptr;
    QEMovie* savedMovie = nullptr;
};

TEST_F(CameraTest, ICameraMakesTheTenOpticalChannelsInOrderWithTheirValues)
{
    struct Row {
        const char* name;
        QESceneObject::ID id;
        int code;
        bool hidden;
        float value;
        float tracking;
    };
    const Row rows[] = {{"aspect", 0x80009, 11, true, 1.0f, 0.01f},
                        {"focal", 0x80010, 12, false, 25.4f, 0.1f},
                        {"Perspective", 0x80079, 93, false, 25.4f, 0.1f},
                        {"focusDistance", 0x8008b, 105, false, 2.0f, 0.01f},
                        {"fStop", 0x8008c, 106, false, 2.8f, 0.01f},
                        {"shutterOpen", 0x8008d, 107, false, 0.0f, 0.01f},
                        {"shutterClose", 0x8008e, 108, false, 0.5f, 0.01f},
                        {"aperture", 0x80008, 13, true, 1.0f, 0.025f},
                        {"hither", 0x80012, 14, false, 0.048f, 0.005f},
                        {"yon", 0x80013, 15, false, 100.0f, 0.1f}};
    ASSERT_EQ(camera->GetParmList()->Count(), 10);
    for (int i = 0; i < 10; ++i) {
        // NthItem counts from 1, the table from 0.
        QEParm* p = static_cast<QEParm*>(camera->GetParmList()->NthItem(i + 1));
        EXPECT_STREQ(p->GetInternalName(), rows[i].name);
        EXPECT_EQ(p->GetType(), rows[i].id) << rows[i].name;
        EXPECT_EQ(p->GetChannelCode(), rows[i].code) << rows[i].name;
        EXPECT_EQ(p->IsHidden(), rows[i].hidden) << rows[i].name;
        EXPECT_FLOAT_EQ(p->GetValue(), rows[i].value) << rows[i].name;
        EXPECT_FLOAT_EQ(p->GetInitValue(), rows[i].value) << rows[i].name;
        float tracking = 0;
        p->GetTrackingScale(&tracking);
        EXPECT_FLOAT_EQ(tracking, rows[i].tracking) << rows[i].name;
    }
    // The initial tracking scale is kept apart from the current one: the aspect channel reads 0.01
    // now but 1 here.
    float initTracking = 0;
    camera->FindParmByCode(11)->GetInitTrackingScale(&initTracking);
    EXPECT_EQ(initTracking, 1.0f);
    EXPECT_TRUE(camera->IsKorvuCameraModel());
    EXPECT_EQ(camera->mTrackingScale, 0.005f);
    EXPECT_NE(camera->mGeom, nullptr) << "Camera.obj of the installation";
}

// The channels hold millimetres for the focal length while the camera holds inches: 50 / 25.4 =
// 1.9685. Values out of range are corrected in the channel itself too, so an f-stop of 0 reads
// back as 0.01 and a shutter opening of -0.2 as 0.
TEST_F(CameraTest, OpticalChannelsWriteTheCameraAndCorrectWhatTheyRead)
{
    camera->FindParmByCode(12)->SetValue(50.0f);
    camera->FindParmByCode(106)->SetValue(0.0f);
    camera->FindParmByCode(107)->SetValue(-0.2f);
    // A focus distance this close to zero is taken as exactly 0 in the camera.
    camera->FindParmByCode(105)->SetValue(0.00005f);
    camera->FindParmByCode(14)->SetValue(0.25f);
    camera->FindParmByCode(15)->SetValue(500.0f);
    camera->ApplyParms();
    EXPECT_NEAR(camera->mFocal, 1.9685f, 1e-4);
    EXPECT_FLOAT_EQ(Value(camera, 106), 0.01f);
    EXPECT_FLOAT_EQ(camera->mFStop, 0.01f);
    EXPECT_EQ(Value(camera, 107), 0.0f);
    EXPECT_EQ(camera->mFocusDistance, 0.0f);
    EXPECT_EQ(camera->mHither, 0.25f);
    EXPECT_EQ(camera->mYon, 500.0f);

    // A tiny focal length snaps to 0, the value that stands for an orthographic camera, instead of
    // giving an extremely wide perspective.
    camera->FindParmByCode(12)->SetValue(0.005f);
    camera->ApplyParms();
    EXPECT_EQ(camera->mFocal, 0.0f);
    float f = -1;
    camera->GetFocalLength(&f);
    EXPECT_EQ(f, 0.0f);
}

// The angle is 2 * atan(aperture / (2 * focal in inches)). 25.4 mm with aperture 1 gives 2 *
// atan(0.5) = 53.13 degrees, and aperture 2 gives 2 * atan(1) = 90. Focal length 0 would divide by
// zero and has the fixed answer 90.
TEST_F(CameraTest, FieldOfViewIsNinetyWhenOrthographicAndTwiceTheHalfAngleOtherwise)
{
    struct Case {
        float focalMm;
        float aperture;
        float degrees;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 90.0f}, {25.4f, 1.0f, 53.1301f}, {50.8f, 1.0f, 28.0725f}, {25.4f, 2.0f, 90.0f}};
    for (const Case& c : cases) {
        camera->FindParmByCode(12)->SetValue(c.focalMm);
        // The aperture is written to the field, not to its channel. Running ApplyParms here would
        // let the aperture channel write its own value over it.
        camera->mAperture = c.aperture;
        EXPECT_NEAR(camera->GetFieldOfView(), c.degrees, 1e-3) << c.focalMm << " " << c.aperture;
    }
    // Without a focal channel the focal length reads 1 inch.
    QECamera* bare = NewCamera("bare", false);
    float f = 0;
    bare->GetFocalLength(&f);
    EXPECT_EQ(f, 1.0f);
    EXPECT_NEAR(bare->GetFieldOfView(), 53.1301f, 1e-3);
}

// The scale s is port aspect over output aspect, 2 / 1.3333 = 1.5. With aperture 1 the x term is
// -2 / 1.5 = -1.3333, and the y term is that times the aspect of 2, -2.6667.
TEST_F(CameraTest, AWideViewKeepsTheOutputFrameHeightAndTheViewAspect)
{
    camera->ApplyParms();
    ASSERT_EQ(camera->ComputePerspectiveMatrices(), 0);
    EXPECT_FLOAT_EQ(camera->mAspect, 2.0f);
    const float s = 2.0f / 1.3333f;  // port aspect over output aspect
    EXPECT_NEAR(camera->mProjectionMatrix[0][0], -2.0f / (s * camera->mAperture), 1e-5);
    EXPECT_NEAR(camera->mProjectionMatrix[1][1], -2.0f / (s * camera->mAperture) * 2.0f, 1e-5);
    // With no camera current before, this one stays current.
    EXPECT_EQ(scene.mCurrentCamera, camera);

    // Render dimensions of 400 by 200 replace the default output aspect by 2, equal to the port's,
    // so s becomes 1 and the x term is plain -2.
    scene.mUseRenderDims = true;
    scene.mRenderWidth = 400;
    scene.mRenderHeight = 200;
    ASSERT_EQ(camera->ComputePerspectiveMatrices(), 0);
    EXPECT_NEAR(camera->mProjectionMatrix[0][0], -2.0f, 1e-5) << "render aspect 2 = port aspect: no scale";

    // A camera that is switched off refuses to compute its matrices and reports -1.
    camera->mFlags |= kActorOff;
    EXPECT_EQ(camera->ComputePerspectiveMatrices(), -1);
}

// Projects world points with the scene's screen matrix and takes them back with ScreenToWorld,
// once in perspective and once orthographic. The camera is moved and turned 20 degrees, so a
// mixed-up axis or a missing rotation would show.
TEST_F(CameraTest, ScreenPointsMapBackToTheWorldPointsThatProjectedThere)
{
    const VERTEX points[] = {
        {0.3f, 0.8f, -2.0f}, {-1.0f, 0.2f, -6.0f}, {0.0f, 1.0f, 0.0f}, {2.0f, -0.5f, 1.0f}};
    Place(camera, {0.0f, 1.0f, 3.0f}, 20.0f);
    for (float focal : {25.4f, 0.0f}) {
        camera->FindParmByCode(12)->SetValue(focal);
        camera->ApplyParms();
        ASSERT_EQ(camera->ComputePerspectiveMatrices(), 0);
        for (const VERTEX& p : points) {
            VERTEX screen;
            MAT_VertTransform(&p, &screen, 1, scene.mScreenMatrix);
            // ScreenToWorld expects z to be the distance from the camera plane, not the depth the
            // projection produced, so it is replaced before the way back.
            screen.z = camera->DistanceToCameraPlane(&p);
            VERTEX back;
            camera->ScreenToWorld(&screen, &back);
            EXPECT_NEAR(back.x, p.x, 2e-3) << focal << " " << p.x << "," << p.y << "," << p.z << " -> "
                                           << back.x << "," << back.y << "," << back.z;
            EXPECT_NEAR(back.y, p.y, 2e-3) << focal;
            EXPECT_NEAR(back.z, p.z, 2e-3) << focal;
        }
    }
    // Depth 0 is the camera position.
    VERTEX eye, atEye;
    camera->GetCamWorldPos(&eye);
    // With depth 0 the pixel has no influence: any x and y give the eye point. The last focal
    // length set by the loop is 0, so this holds for the orthographic camera.
    const VERTEX zero = {10.0f, 10.0f, 0.0f};
    camera->ScreenToWorld(&zero, &atEye);
    EXPECT_EQ(atEye.x, eye.x);
    EXPECT_EQ(atEye.z, eye.z);
}

// The camera stands 1 above the ground at z = 5 and looks along negative z. Rows are counted
// downwards from the top, with row 200 as the horizon.
TEST_F(CameraTest, ScreenToGroundMeetsTheGroundOnlyAlongRaysThatReachIt)
{
    Place(camera, {0.0f, 1.0f, 5.0f});
    camera->ApplyParms();
    ASSERT_EQ(camera->ComputePerspectiveMatrices(), 0);
    // The view axis is level: the centre row's rays run parallel to the ground.
    const VERTEX level = {400.0f, 200.0f, 0.0f};
    VERTEX ground = {-9.0f, -9.0f, -9.0f};
    EXPECT_FALSE(camera->ScreenToGround(&level, &ground));
    // When no ground point exists the output receives the screen point's x and y, so it does not
    // keep its old content of -9.
    EXPECT_EQ(ground.x, level.x);
    EXPECT_EQ(ground.y, level.y);
    // Above the centre the rays rise away from the ground.
    const VERTEX up = {400.0f, 20.0f, 0.0f};
    EXPECT_FALSE(camera->ScreenToGround(&up, &ground));
    const VERTEX down = {400.0f, 380.0f, 0.0f};
    ASSERT_TRUE(camera->ScreenToGround(&down, &ground));
    EXPECT_EQ(ground.y, 0.0f);
    // The hit lies in front of the camera, so its z is smaller than the camera's 5, and the centre
    // column keeps x at 0.
    EXPECT_LT(ground.z, 5.0f);
    EXPECT_NEAR(ground.x, 0.0f, 1e-4);
}

// With a current camera in the display scene, the ground is met through that camera's matrix.
TEST_F(CameraTest, ScreenToGroundLooksThroughTheDisplaySceneCameraWhenThereIsOne)
{
    ASSERT_NE(scene.mMEScene, nullptr);
    MECamera* display = new MECamera();
    // With row vectors this matrix sends world (x, y, z) to (x, z, -y - 2). The ground point (3,
    // 0, 4) therefore lands on screen at (3, 4), and ScreenToGround must lead from there back to
    // it.
    const float rows[4][4] = {{1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}, {0, 0, -2, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            display->mTransform[r][c] = rows[r][c];
    ASSERT_EQ(scene.mMEScene->AddCamera(display), 0);
    const int32_t saved = scene.mMEScene->mCurrentCamera;
    // The added camera is the last in the list, so its index is the count less one. The main
    // camera's own matrices are not computed in this test; the result has to come from the display
    // camera.
    scene.mMEScene->mCurrentCamera = scene.mMEScene->mCameras.Count() - 1;
    const VERTEX screen = {3.0f, 4.0f, 0.0f};
    VERTEX ground = {-9.0f, -9.0f, -9.0f};
    ASSERT_TRUE(camera->ScreenToGround(&screen, &ground));
    EXPECT_NEAR(ground.x, 3.0f, 1e-5f);
    EXPECT_EQ(ground.y, 0.0f);
    EXPECT_NEAR(ground.z, 4.0f, 1e-5f);
    scene.mMEScene->mCurrentCamera = saved;
}

// A long lens close to its subject would give almost no movement per pixel, which would make
// dragging useless, so the scale stops at 0.005.
TEST_F(CameraTest, TrackingScaleNeverFallsBelowItsFloor)
{
    Place(camera, {0.0f, 0.0f, 0.2f});
    camera->FindParmByCode(12)->SetValue(1000.0f);
    camera->ApplyParms();
    ASSERT_EQ(camera->ComputePerspectiveMatrices(), 0);
    EXPECT_EQ(camera->mTrackingScale, 0.005f);

    // A wide lens far from the reference point moves the world more than the floor per pixel.
    camera->FindParmByCode(12)->SetValue(10.0f);
    QEActor3D* far = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
    scene.AddActorToEnd(far, false, false);
    // The world origin is set by hand, and the actor becomes the reference point once it is
    // selected.
    far->mWorldOrigin = {0.0f, 0.0f, -500.0f};
    QEActor3D* saved = gSelectedActor;
    // The selection is global, so the former actor is saved and put back at the end.
    gSelectedActor = far;
    camera->ApplyParms();
    camera->ComputePerspectiveMatrices();
    EXPECT_GT(camera->mTrackingScale, 0.005f);
    gSelectedActor = saved;
}

// A box that straddles the side planes must count as visible, even when it surrounds the eye.
// Boxes around the eye of half size 0.001, 0.5 and 50 cover both the tiny and the huge case.
TEST_F(CameraTest, ABoxIsOutsideTheFrustumOnlyWhenOneSidePlaneHasAllOfIt)
{
    Place(camera, {1.0f, 2.0f, 3.0f}, 30.0f);
    camera->ApplyParms();
    // The planes are built from the camera's matrices as they stand, so ApplyParms has to come
    // first.
    camera->SetupFrustum();
    VERTEX eye;
    camera->GetCamWorldPos(&eye);
    for (float half : {0.001f, 0.5f, 50.0f}) {
        const VERTEX min = {eye.x - half, eye.y - half, eye.z - half},
                     max = {eye.x + half, eye.y + half, eye.z + half};
        EXPECT_FALSE(camera->IsBoxOutSideFrustum(min, max)) << half;
    }
    // In front along the view axis: inside; far to the camera's right: outside.
    float m[4][4];
    // Row 0 of the world matrix points to the camera's right and row 2 backwards. Subtracting row
    // 2 times 10 therefore goes forward, and adding it goes behind the eye.
    MAT_Copy(camera->mFullWorldMatrix, m);
    const VERTEX front = {eye.x - m[2][0] * 10.0f, eye.y - m[2][1] * 10.0f, eye.z - m[2][2] * 10.0f};
    EXPECT_FALSE(camera->IsBoxOutSideFrustum({front.x - 0.1f, front.y - 0.1f, front.z - 0.1f},
                                             {front.x + 0.1f, front.y + 0.1f, front.z + 0.1f}));
    // At 10 units ahead the view reaches only a few units sideways, so a small box 100 to the
    // right lies wholly beyond one side plane.
    const VERTEX right = {front.x + m[0][0] * 100.0f, front.y + m[0][1] * 100.0f, front.z + m[0][2] * 100.0f};
    EXPECT_TRUE(camera->IsBoxOutSideFrustum({right.x - 0.1f, right.y - 0.1f, right.z - 0.1f},
                                            {right.x + 0.1f, right.y + 0.1f, right.z + 0.1f}));
    // Behind the camera.
    const VERTEX back = {eye.x + m[2][0] * 10.0f, eye.y + m[2][1] * 10.0f, eye.z + m[2][2] * 10.0f};
    EXPECT_TRUE(camera->IsBoxOutSideFrustum({back.x - 0.1f, back.y - 0.1f, back.z - 0.1f},
                                            {back.x + 0.1f, back.y + 0.1f, back.z + 0.1f}));
}

// Setting this channel also sets the focal length, and on the default camera model it rescales the
// scale and translation channels so that the subject keeps its size in the view.
TEST_F(CameraTest, PerspectiveChangesTheFocalLengthAndKeepsTheFraming)
{
    QEParm* perspective = camera->FindParmByCode(93);
    // Values above 1000 mm are cut to 1000 in both channels. The camera has no scale or
    // translation channels yet, and the change must work without them.
    perspective->SetValue(5000.0f);
    EXPECT_EQ(Value(camera, 12), 1000.0f);
    EXPECT_EQ(perspective->GetValue(), 1000.0f);

    QEParm* scale = Channel(camera, 0x80019, "scale", 10, 1.0f);
    QEParm* x = Channel(camera, 0x8002a, "xTran", 4, 0.0f);
    QEParm* y = Channel(camera, 0x8002b, "yTran", 5, 1.0f);
    QEParm* z = Channel(camera, 0x8002c, "zTran", 6, 4.0f);
    // A value this small makes the camera orthographic. There is no usable ratio to a focal length
    // of 0, so scale and translation stay as they were.
    perspective->SetValue(0.005f);
    EXPECT_EQ(Value(camera, 12), 0.0f);
    EXPECT_EQ(scale->GetValue(), 1.0f);
    EXPECT_EQ(z->GetValue(), 4.0f);

    // The focal length is put back first, because the compensation works from the ratio of new to
    // old. 50.8 / 25.4 = 2, so scale goes from 1 to 2, y from 1 to 0.5 and z from 4 to 2.
    camera->FindParmByCode(12)->SetValue(25.4f);
    perspective->SetValue(50.8f);
    EXPECT_FLOAT_EQ(Value(camera, 12), 50.8f);
    EXPECT_FLOAT_EQ(scale->GetValue(), 2.0f);
    EXPECT_FLOAT_EQ(x->GetValue(), 0.0f);
    EXPECT_FLOAT_EQ(y->GetValue(), 0.5f);
    EXPECT_FLOAT_EQ(z->GetValue(), 2.0f);

    // A real camera changes only its focal length.
    camera->SetCameraModel(QECamera::kRealModel);
    EXPECT_TRUE(perspective->IsHidden());
    perspective->SetValue(25.4f);
    // The ratio here is one half, yet the scale stays 2: only the focal length follows under this
    // model.
    EXPECT_FLOAT_EQ(scale->GetValue(), 2.0f);
    EXPECT_FLOAT_EQ(Value(camera, 12), 25.4f);
}

// An infinite light has a direction but no position, so its translation must not reach the camera.
// The light is given both a turn and a place to tell the two apart.
TEST_F(CameraTest, TheDepthCameraOfAnInfiniteLightFollowsItsTurnNotItsPlace)
{
    QELight* light = static_cast<QELight*>(QEScene::CreateObject(QESceneObject::kLightID, &scene, nullptr));
    scene.AddActorToEnd(light, false, false);
    light->mLightType = QELight::kInfinite;
    QECamera* depth = NewCamera("shadowCam");
    depth->SetCameraModel(QECamera::kDepthModel);
    depth->mParent = light;
    Place(depth, {0.0f, 0.0f, 1.1f});
    // The light's world matrix is written directly; its own matrix calculation is not run here and
    // cannot replace it.
    MAT_Rotate('x', -0.5f, light->mWorldMatrix);
    light->mWorldMatrix[3][0] = 5.0f;
    light->mWorldMatrix[3][1] = 6.0f;
    light->mWorldMatrix[3][2] = 7.0f;
    // The local matrix has to be ready before the world matrix, which combines it with the
    // parent's.
    depth->CalcLocalMat();
    depth->CalcWorldMat();
    VERTEX eye;
    depth->GetCamWorldPos(&eye);
    // The camera's place (0, 0, 1.1) turned by the light, not moved to it.
    EXPECT_NEAR(eye.x, 0.0f, 1e-5);
    // A pure turn keeps the length 1.1. Any of the light's (5, 6, 7) leaking in would change it or
    // move x away from 0.
    EXPECT_NEAR(std::sqrt(eye.y * eye.y + eye.z * eye.z), 1.1f, 1e-5);
    EXPECT_NE(eye.y, 0.0f);
    EXPECT_TRUE(depth->WantsAutoPlacement());

    // Forces the camera orthographic for good: the focal channel is hidden, and its keys and
    // initial value become 0, so neither playback nor a reset brings perspective back.
    FixInifiniteLiteCam(depth);
    QEParm* focal = depth->FindParmByCode(12);
    EXPECT_TRUE(focal->IsHidden());
    EXPECT_TRUE(focal->IsValueAllKeys(0.0f));
    EXPECT_EQ(focal->GetInitValue(), 0.0f);
    EXPECT_EQ(depth->mFocal, 0.0f);
    ASSERT_EQ(depth->ComputePerspectiveMatrices(), 0);
    EXPECT_EQ(depth->mAspect, 1.0f);
    EXPECT_NEAR(depth->mProjectionMatrix[0][0], 2.0f / depth->mAperture, 1e-6)
        << "orthographic, no aperture scale";
    depth->mParent = nullptr;  // the light goes first in the scene's destruction
}

// The falloff end is the cosine of the half angle. 45 degrees makes a cone of 90, widened to 100,
// so the half angle is 50. The focal length is 0.5 / tan(50) = 0.4195 inches, or 10.656 mm.
TEST_F(CameraTest, TheAutomaticFocalOfASpotLightsDepthCameraWidensItsConeByTenDegrees)
{
    EXPECT_NEAR(QECamAutoFocalLength(std::cos(3.14159265f / 4.0f), 1.0f), 10.656f, 1e-3);
    QELight* light = static_cast<QELight*>(QEScene::CreateObject(QESceneObject::kLightID, &scene, nullptr));
    scene.AddActorToEnd(light, false, false);
    light->mLightType = QELight::kSpot;
    light->mFalloffEnd = std::cos(3.14159265f / 4.0f);
    QECamera* depth = NewCamera("spotCam");
    depth->SetCameraModel(QECamera::kDepthModel);
    depth->mParent = light;
    // The hidden flag is set beforehand to show that running the channel clears it.
    depth->mFlags |= kActorHidden;
    QEParm* autoFocal = Channel(depth, QECamAutoFocal::kID, "autoFocal", 58, 0.0f);
    depth->mAspect = 1.0f;
    // The channel is run directly. It writes its result to three places: the focal channel and
    // itself in millimetres, and the camera's mFocal in inches.
    autoFocal->DoFunction(1.0f);
    EXPECT_NEAR(Value(depth, 12), 10.656f, 1e-3);
    EXPECT_NEAR(autoFocal->GetValue(), 10.656f, 1e-3);
    EXPECT_NEAR(depth->mFocal, 10.656f / 25.4f, 1e-4);
    EXPECT_EQ(depth->mFlags & kActorHidden, 0u);

    // The automatic focal length makes sense only for a cone, so for an infinite light the channel
    // drops to 0 at all its keys.
    light->mLightType = QELight::kInfinite;
    autoFocal->DoFunction(1.0f);
    EXPECT_TRUE(autoFocal->IsValueAllKeys(0.0f));
    depth->mParent = nullptr;
}

// Running the three channels centres the scene box in the light's view and scales to fit it. They
// read the global gSceneBoundBox, which is saved here and put back at the end.
TEST_F(CameraTest, AutomaticCentreAndScaleFitTheSceneBoxSeenFromTheLight)
{
    QELight* light = static_cast<QELight*>(QEScene::CreateObject(QESceneObject::kLightID, &scene, nullptr));
    scene.AddActorToEnd(light, false, false);
    QECamera* depth = NewCamera("sunCam", false);
    depth->SetCameraModel(QECamera::kDepthModel);
    depth->mParent = light;
    QEParm* cx = Channel(depth, QECamAutoSceneCenterX::kID, "cx", 37, 0.0f);
    QEParm* cy = Channel(depth, QECamAutoSceneCenterY::kID, "cy", 38, 0.0f);
    QEParm* s = Channel(depth, QECamAutoSceneScale::kID, "s", 39, 0.0f);
    const BOUNDING_BOX saved = gSceneBoundBox;
    // The box runs from (1, -1, -3) to (5, 1, 3), so its centre is x = (1 + 5) / 2 = 3 and y = 0.
    // The widest extent across the view is 4, which gives a scale slightly above it; the depth of
    // 6 plays no part.
    gSceneBoundBox = {1.0f, -1.0f, -3.0f, 5.0f, 1.0f, 3.0f};
    depth->CalcLocalMat();
    EXPECT_FLOAT_EQ(cx->GetValue(), 3.0f);
    EXPECT_FLOAT_EQ(cy->GetValue(), 0.0f);
    EXPECT_NEAR(s->GetValue(), 4.1f, 1e-5);
    // The scale channel comes after the centre channels and so multiplies their translation too: 3
    // * 4.1 = 12.3.
    EXPECT_NEAR(depth->mLocalMatrix[3][0], 3.0f * 4.1f, 1e-4);
    EXPECT_NEAR(depth->mLocalMatrix[0][0], 4.1f, 1e-5);

    // GEOM_InitBBox makes the box empty. The channel value 7 must survive, but it does not move
    // the camera either: the matrix keeps a translation of 0.
    GEOM_InitBBox(&gSceneBoundBox);
    cx->SetValue(7.0f);
    depth->CalcLocalMat();
    EXPECT_EQ(cx->GetValue(), 7.0f) << "an empty scene box leaves the channels alone";
    EXPECT_EQ(depth->mLocalMatrix[3][0], 0.0f);
    gSceneBoundBox = saved;
    depth->mParent = nullptr;
}

// Old files store the transform channels in the opposite order and describe the opposite motion.
// Conversion negates translations and rotations, inverts scales (4 becomes 0.25) and reverses the
// transform channels, while the focal channel keeps its place and value.
TEST_F(CameraTest, OldFilesChannelsAreNegatedInvertedAndReorderedOnce)
{
    QECamera* old = NewCamera("oldCam", false);
    old->mVersionChannelOrder = QECamera::kChannelOrderOld;
    old->mVersionChannelSense = QECamera::kChannelSenseOld;
    QEParm* focal = Channel(old, 0x80010, "focal", 12, 35.0f);
    QEParm* xTran = Channel(old, 0x8002a, "xTran", 4, 2.0f);
    QEParm* yRot = Channel(old, 0x80025, "yRot", 2, 30.0f);
    QEParm* zTran = Channel(old, 0x8002c, "zTran", 6, -4.0f);
    QEParm* xScale = Channel(old, 0x80027, "xScale", 7, 4.0f);
    // A scale of 0 has no inverse. Both the initial value and the key at frame 5 must stay 0
    // instead of becoming infinite.
    xScale->SetInitValue(0.0f);
    // The movie gets 10 frames first, so that frame 5 lies within it.
    gMovie->SetNumbFrames(10, kFrameCountQuiet);
    unsigned char created = 0;
    xScale->GetInterp()->SetKeyFrame(5, 0.0f, &created);  // a key of 0 stays 0

    EXPECT_TRUE(old->EnforceChannelOrder(true));
    std::string order;
    for (int32_t i = 1; i <= old->GetParmList()->Count(); ++i)
        order += std::string(static_cast<QEParm*>(old->GetParmList()->NthItem(i))->GetInternalName()) + " ";
    EXPECT_EQ(order, "focal xScale zTran yRot xTran ");
    EXPECT_EQ(focal->GetValue(), 35.0f);
    EXPECT_EQ(xTran->GetValue(), -2.0f);
    EXPECT_EQ(yRot->GetValue(), -30.0f);
    EXPECT_EQ(zTran->GetValue(), 4.0f);
    EXPECT_EQ(xScale->GetValue(), 0.25f);
    EXPECT_EQ(xScale->GetInitValue(), 0.0f);
    for (int k = 0; k < xScale->GetInterp()->GetNumbKeys(); ++k) {
        if (xScale->GetInterp()->GetKey(k)->frame == 5) {
            EXPECT_EQ(xScale->GetInterp()->GetKey(k)->value, 0.0f);
        }
    }
    // The version marks are what makes the conversion happen once. The second call finds them
    // current, returns false and leaves xTran at -2; converting again would turn it back to 2.
    EXPECT_EQ(old->mVersionChannelOrder, QECamera::kChannelOrderCurrent);
    EXPECT_EQ(old->mVersionChannelSense, QECamera::kChannelSenseCurrent);
    EXPECT_FALSE(old->EnforceChannelOrder(true));
    EXPECT_EQ(xTran->GetValue(), -2.0f);
}

// The head's origin (1, 2, 3) goes through its world matrix, which adds 1 to y, giving (1, 3, 3).
// The eye stands kKorvuEyeDistance further along z, and the local matrix already carries the
// target's place.
TEST_F(CameraTest, ATargetActorCarriesTheCameraToItsWorldOrigin)
{
    QEActor3D* head = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
    scene.AddActorToEnd(head, false, false);
    head->mOrigin = {1.0f, 2.0f, 3.0f};
    MAT_Translate(0.0f, 1.0f, 0.0f, head->mWorldMatrix);
    camera->mTargetActor = head;
    camera->CalcLocalMat();
    camera->CalcWorldMat();
    VERTEX eye;
    camera->GetCamWorldPos(&eye);
    EXPECT_NEAR(eye.x, 1.0f, 1e-6);
    EXPECT_NEAR(eye.y, 3.0f, 1e-6);
    EXPECT_NEAR(eye.z, 3.0f + QECamera::kKorvuEyeDistance, 1e-6);
    float local[4][4];
    camera->GetLocalMatrix(local);
    EXPECT_NEAR(local[3][1], 3.0f, 1e-6);
}

// The prop is found by its internal name and shows where the focus lies. It is touched only while
// the camera is the scene's current one; the first ApplyParms leaves it without a parent.
TEST_F(CameraTest, FocusDistanceOnTheCurrentCameraPlacesTheControlProp)
{
    QEActor3D* prop = static_cast<QEActor3D*>(QEScene::CreateObject(QESceneObject::kPropID, &scene, nullptr));
    prop->SetInternalName("FocusDistanceControl");
    scene.AddActorToEnd(prop, false, false);
    QEParm* z = Channel(prop, 0x8002c, "zTran", 6, 0.0f);
    camera->FindParmByCode(105)->SetValue(3.0f);
    camera->ApplyParms();
    EXPECT_EQ(prop->mParent, nullptr) << "not the current camera";

    scene.SetCurrentCamera(camera, false);
    camera->ApplyParms();
    EXPECT_EQ(camera->mFocusDistance, 3.0f);
    EXPECT_EQ(prop->mParent, camera);
    // The prop becomes a child of the camera, which looks along negative z, so a distance of 3
    // puts it at -3.
    EXPECT_EQ(z->GetValue(), -3.0f);

    // The prop is switched off first: dragging the focus channel shows it, and the end of the drag
    // hides it again.
    prop->mFlags |= kActorOff;
    QEParm* focus = camera->FindParmByCode(105);
    focus->BeginParmTracking();
    EXPECT_TRUE(prop->GetOnOff());
    focus->EndParmTracking();
    EXPECT_FALSE(prop->GetOnOff());
}

// The lookup goes through the scene's camera slots, so the camera must be placed in one first. An
// unknown name or a null scene gives null.
TEST_F(CameraTest, SceneCamerasAreFoundByDisplayNameAndTurnedByTracking)
{
    scene.mCameras[QEScene::kDollyCamera] = camera;
    EXPECT_EQ(FindSceneCamera(&scene, "MAIN_CAMERA"), camera);
    EXPECT_EQ(FindSceneCamera(&scene, "other"), nullptr);
    EXPECT_EQ(FindSceneCamera(nullptr, "MAIN_CAMERA"), nullptr);
    QEParm* xRot = Channel(camera, 0x80024, "xRot", 1, 10.0f);
    QEParm* yRot = Channel(camera, 0x80025, "yRot", 2, 20.0f);
    // The two amounts cross over: the first, 5, is taken from the y rotation (20 - 5 = 15) and the
    // second, 3, from the x rotation (10 - 3 = 7).
    KorvuCameraTracking("MAIN_CAMERA", 5, 3);
    EXPECT_EQ(xRot->GetValue(), 7.0f);
    EXPECT_EQ(yRot->GetValue(), 15.0f);
    EXPECT_EQ(InverseViewMat(nullptr), nullptr);
    // The pointer leads to the camera's own matrix, not to a copy, so later changes to the camera
    // show through it.
    EXPECT_EQ(InverseViewMat(camera), camera->mInvScreenMatrix);
}

// A level drag of 40 pixels from the view centre must turn the camera about y alone; x and z may
// differ from 0 only by rounding.
TEST_F(CameraTest, TrackballDragTurnsTheCameraThroughItsRotationChannels)
{
    QEParm* xRot = Channel(camera, 0x80024, "xRot", 1, 0.0f);
    QEParm* yRot = Channel(camera, 0x80025, "yRot", 2, 0.0f);
    QEParm* zRot = Channel(camera, 0x80026, "zRot", 3, 0.0f);
    camera->ApplyParms();
    const VERTEX previous = {400.0f, 200.0f, 0.0f}, sideways = {440.0f, 200.0f, 0.0f};
    camera->DoTrackBallRotate(&sideways, &previous);
    EXPECT_NE(yRot->GetValue(), 0.0f);
    EXPECT_NEAR(xRot->GetValue(), 0.0f, 1e-3);
    EXPECT_NEAR(zRot->GetValue(), 0.0f, 1e-3);
    const float turned = yRot->GetValue();
    // A drag that ends where it began has no rotation axis, and it must leave the channel exactly
    // as it was.
    const VERTEX still = previous;
    camera->DoTrackBallRotate(&still, &previous);
    EXPECT_EQ(yRot->GetValue(), turned);
}

}  // namespace
