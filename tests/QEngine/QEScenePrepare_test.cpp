/*
 * Checks what meScenePrepareProc copies into a mesh-engine scene, from its QEScene and from the
 * engine's globals, before drawing. Each test sets its inputs, runs the callback and reads the
 * MEScene's fields back. The fixture owns one QEScene, and the values land in that scene's own
 * mMEScene. Several tests run the callback repeatedly on the same pair, so that a value left over
 * from an earlier call shows up as a failure.
 */
#include "QEngine/QEScenePrepare.h"

#include "MEngine/source/MEObject.h"
#include "MEngine/source/MEScene.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/SceneFixtures.h"

#include <gtest/gtest.h>

namespace qesceneprepare_test {

namespace {

// EXPECT_FLOAT_EQ allows four units in the last place, so expected values may be rounded decimals
// such as 0.5000076f.
void ExpectColor(const MEMaterialColor4& c, float r, float g, float b, float a)
{
    EXPECT_FLOAT_EQ(c.r, r);
    EXPECT_FLOAT_EQ(c.g, g);
    EXPECT_FLOAT_EQ(c.b, b);
    EXPECT_FLOAT_EQ(c.a, a);
}

// Saves every global the prepare callback reads.
class PrepareTest : public ::testing::Test {
protected:
    QEScene scene{nullptr, nullptr};
    // Bound while the fixture is built, so scene has to stay declared above it: members are
    // initialised in declaration order.
    MEScene& me = *scene.mMEScene;
    Restore<RGBColor> keepForeground{gForegroundColor};
    Restore<RGBColor> keepShadow{gShadowColor};
    Restore<int32_t> keepGround{gGroundShadows};
    Restore<int32_t> keepDepthCue{gDepthCue};
    Restore<float> keepZMin{gZMin};
    Restore<float> keepZMax{gZMax};
    // One test points this global at actors on its own stack, so the value must not outlive that
    // test.
    Restore<QEActor3D*> keepSelected{gSelectedActor};
    Restore<QEKorvuPrefs> keepPrefs{gKorvuPrefs};
};

TEST_F(PrepareTest, NullSceneOrUserDataGivesMinusOne)
{
    EXPECT_EQ(meScenePrepareProc(nullptr, &scene), -1);
    EXPECT_EQ(meScenePrepareProc(&me, nullptr), -1);
    EXPECT_EQ(meScenePrepareProc(nullptr, nullptr), -1);
    // With both pointers set the answer is 0, so the -1 above comes from the nulls.
    EXPECT_EQ(meScenePrepareProc(&me, &scene), 0);
}

TEST_F(PrepareTest, BackgroundComesFromTheSceneInSixteenBitSteps)
{
    scene.mBackgroundColor = RGBColor{65535, 32768, 0};
    ASSERT_EQ(meScenePrepareProc(&me, &scene), 0);
    // The divisor here is 65535: 32768 / 65535 = 0.5000076, where 65536 would give exactly 0.5 and
    // fail.
    ExpectColor(me.mBackgroundColor, 1.0f, 0.5000076f, 0.0f, 1.0f);
}

TEST_F(PrepareTest, TheSceneRunsItThroughItsMeshEngineScene)
{
    scene.mBackgroundColor = RGBColor{0, 0, 65535};
    // The test installs no callback, so the blue arriving shows that the QEScene had already
    // hooked it up with itself as the user data.
    EXPECT_FALSE(me.PrepareForDrawing());  // the callback answers 0
    ExpectColor(me.mBackgroundColor, 0.0f, 0.0f, 1.0f, 1.0f);
}

struct ForegroundCase {
    int32_t style;
    bool surfaceTakesForeground;
};

TEST_F(PrepareTest, ForegroundDividesBy65536AndColoursSilhouettes)
{
    gForegroundColor = RGBColor{0, 65535, 32768};
    // Unlike the background, full intensity stays just below one (65535 / 65536 = 0.99998), and
    // 32768 gives exactly 0.5.
    const float g = 65535.0f / 65536.0f, b = 0.5f;
    for (ForegroundCase c :
         {ForegroundCase{QEScene::kSilhouette, true}, ForegroundCase{QEScene::kShaded, false}}) {
        scene.mDisplayStyle = c.style;
        // Reset on each pass: the silhouette case overwrites the surface colour, and the shaded
        // case must find it untouched.
        me.mDefaultMaterial.mModeSurfaceColor = MEMaterialColor4(0.1f, 0.2f, 0.3f, 0.4f);
        ASSERT_EQ(meScenePrepareProc(&me, &scene), 0);
        ExpectColor(me.mForegroundColor, 0.0f, g, b, 1.0f);
        ExpectColor(me.mDefaultMaterial.mModeLineColor, 0.0f, g, b, 1.0f);
        if (c.surfaceTakesForeground)
            ExpectColor(me.mDefaultMaterial.mModeSurfaceColor, 0.0f, g, b, 1.0f);
        else
            ExpectColor(me.mDefaultMaterial.mModeSurfaceColor, 0.1f, 0.2f, 0.3f, 0.4f);
    }
}

TEST_F(PrepareTest, ShadowColourAndGroundShadowFlag)
{
    gShadowColor = RGBColor{256, 256, 65535};
    // On, off, on again: the flag has to be cleared as well as set on a scene that is reused.
    for (int32_t ground : {1, 0, 1}) {
        gGroundShadows = ground;
        ASSERT_EQ(meScenePrepareProc(&me, &scene), 0);
        EXPECT_EQ((me.mFlags & kMESceneDropShadows) != 0, ground != 0);
    }
    ExpectColor(me.mShadowColor, 256.0f / 65535.0f, 256.0f / 65535.0f, 1.0f, 1.0f);
}

TEST_F(PrepareTest, DepthCueSetsTheFlagAndRangeOnlyWhenOn)
{
    gZMin = 2.0f;
    gZMax = 40.0f;
    gDepthCue = 1;
    ASSERT_EQ(meScenePrepareProc(&me, &scene), 0);
    EXPECT_NE(me.mFlags & kMESceneDepthCue, 0u);
    EXPECT_FLOAT_EQ(me.mDepthCueNear, 2.0f);
    EXPECT_FLOAT_EQ(me.mDepthCueFar, 40.0f);
    gDepthCue = 0;
    // Changed while the cue is off; the near value staying at 2 shows that the range is then not
    // copied.
    gZMin = 5.0f;
    ASSERT_EQ(meScenePrepareProc(&me, &scene), 0);
    EXPECT_EQ(me.mFlags & kMESceneDepthCue, 0u);
    EXPECT_FLOAT_EQ(me.mDepthCueNear, 2.0f);
}

struct AspectCase {
    long width;
    long height;
    int32_t productionFrame;
    bool aspectOn;
    float aspect;
};

TEST_F(PrepareTest, AspectFromTheOutputSizeIsOneWithoutPositiveHeight)
{
    // A zero or negative height gives 1, and so does a zero width, where the plain quotient would
    // be 0. Frame 3 only turns mAspectOn off; the ratio 640 / 480 = 1.333 is still stored.
    const AspectCase cases[] = {
        {640, 0, 2, true, 1.0f}, {640, 480, 2, true, 640.0f / 480.0f},  {640, -480, 1, true, 1.0f},
        {0, 480, 2, true, 1.0f}, {640, 480, 3, false, 640.0f / 480.0f},
    };
    for (const AspectCase& c : cases) {
        scene.SetAspect(c.width, c.height);
        scene.mProductionFrame = c.productionFrame;
        ASSERT_EQ(meScenePrepareProc(&me, &scene), 0);
        EXPECT_EQ(me.mAspectOn, c.aspectOn) << c.width << " x " << c.height;
        EXPECT_FLOAT_EQ(me.mAspect, c.aspect) << c.width << " x " << c.height;
    }
}

TEST_F(PrepareTest, PreferenceSwitchesComeFromTheEnginePreferences)
{
    // The two switches hold opposite values and are then swapped, so reading the wrong preference
    // fails.
    gKorvuPrefs.meSceneSwitchA = 1;
    gKorvuPrefs.meSceneSwitchB = 0;
    ASSERT_EQ(meScenePrepareProc(&me, &scene), 0);
    EXPECT_TRUE(me.mPrefSwitchA);
    EXPECT_FALSE(me.mPrefSwitchB);
    gKorvuPrefs.meSceneSwitchA = 0;
    gKorvuPrefs.meSceneSwitchB = 1;
    ASSERT_EQ(meScenePrepareProc(&me, &scene), 0);
    EXPECT_FALSE(me.mPrefSwitchA);
    EXPECT_TRUE(me.mPrefSwitchB);
}

TEST_F(PrepareTest, CurrentObjectFollowsTheSelectedActorOfThisScene)
{
    auto* object = new MEObject();
    object->mInternalName = "hip:1";
    me.AddObject(object);
    RecordingActor hip("hip:1", nullptr, QESceneObject::kBodyPartID, &scene);
    // Same name as the mesh object but no scene, so only the check of the actor's scene can reject
    // it.
    RecordingActor elsewhere("hip:1", nullptr, QESceneObject::kBodyPartID, nullptr);
    RecordingActor unknown("chest:1", nullptr, QESceneObject::kBodyPartID, &scene);

    gSelectedActor = &hip;
    ASSERT_EQ(meScenePrepareProc(&me, &scene), 0);
    EXPECT_EQ(me.mCurrentObject, object);
    gSelectedActor = &unknown;
    ASSERT_EQ(meScenePrepareProc(&me, &scene), 0);
    EXPECT_EQ(me.mCurrentObject, nullptr);
    // Makes mCurrentObject non-null again; otherwise the null left by the unknown actor would let
    // the next check pass by itself.
    gSelectedActor = &hip;
    meScenePrepareProc(&me, &scene);
    gSelectedActor = &elsewhere;
    ASSERT_EQ(meScenePrepareProc(&me, &scene), 0);
    EXPECT_EQ(me.mCurrentObject, nullptr);
    gSelectedActor = nullptr;
    ASSERT_EQ(meScenePrepareProc(&me, &scene), 0);
    EXPECT_EQ(me.mCurrentObject, nullptr);
}

}  // namespace

}  // namespace qesceneprepare_test
