// The hair simulation of the dynamics channel: the progress calls and their fractions, cancelling
// while draping, recalculating again over the same cache, a strand falling under gravity against
// a hand integration of the solver's stages, and hair leaning with a cone force field, saved
// compressed and played back.
#include "QEngine/QEDynamicsSolver.h"
#include "QEngine/QEForceField.h"
#include "QEngine/QEForceProp.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHairDynamicsParm.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QESceneWrite.h"
#include "tests/QEngine/HairFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One guide of three vertices standing up from a one-quad skin: two pinned roots and a free tip.
class SimulationTest : public HairGrowthTest {
protected:
    void SetUp() override
    {
        std::memcpy(savedPath, gCurrentScenePath, sizeof savedPath);
        std::snprintf(gCurrentScenePath, sizeof gCurrentScenePath, "%s/Sim.ws3", folder.Path().c_str());
        SetUpSkin(MakeSkin(1, 1, {0}));
        group->mVertsPerHair = 3;
        group->mTurbStrength = 0.0f;
        ASSERT_EQ(group->GrowGuides(), 0);
        dynamics = Prop()->DynamicsParm();
        ASSERT_NE(dynamics, nullptr);
        n = Prop()->mGeom->numbVerts;
        ASSERT_GT(n, 0);
    }
    void TearDown() override
    {
        if (dynamics)
            dynamics->DeleteCacheFile();
        std::memcpy(gCurrentScenePath, savedPath, sizeof savedPath);
    }
    // Settings under which a free vertex only falls: no springs, damping, pull or limits.
    void OnlyGravity(float gravity)
    {
        QEVertDynamicsData& d = *dynamics->Solver()->Data();
        d.springK = 0.0f;
        d.springDamping = 0.0f;
        d.damping = 0.0f;
        d.selfForce = 0.0f;
        d.keepLengths = false;
        d.maxRotLenDelta = 2.0f;
        d.weightVertPct = 0.0f;
        d.gravity = gravity;
        d.collisionsOn = false;
    }
    std::vector<VERTEX> Cached(int frame)
    {
        std::vector<VERTEX> out(static_cast<size_t>(n), VERTEX{0, 0, 0});
        EXPECT_EQ(dynamics->LoadCachedVerts(out.data(), n, frame), 0) << frame;
        return out;
    }

    TempFolder folder;
    char savedPath[sizeof gCurrentScenePath];
    QEHairDynamicsParm* dynamics = nullptr;
    int n = 0;
};

}  // namespace

TEST_F(SimulationTest, ThirtyFramesCallProgressFortyTwoTimesInEvenSteps)
{
    std::vector<float> fractions;
    std::vector<std::string> texts;
    const int answer = dynamics->RecalculateDynamics([&](const char* text, float fraction) {
        texts.push_back(text);
        fractions.push_back(fraction);
        return 0;
    });
    EXPECT_EQ(answer, 0);
    ASSERT_EQ(fractions.size(), 42u);
    for (size_t k = 0; k < fractions.size(); ++k)
        EXPECT_NEAR(fractions[k], float(k) / 42.0f, 1e-5) << k;
    EXPECT_EQ(texts[12].substr(texts[12].size() - 1), "1");
    EXPECT_EQ(texts[41].substr(texts[41].size() - 2), "30");
    for (int f = 0; f < 30; ++f)
        EXPECT_TRUE(dynamics->Calculated(f)) << f;
    EXPECT_FALSE(dynamics->Calculating());
    EXPECT_TRUE(dynamics->CacheOn());
    EXPECT_EQ(dynamics->Header()[4], 29) << "lastFrame";
    EXPECT_EQ(dynamics->GetValue(), 1.0f);
    EXPECT_EQ(dynamics->Collider(), nullptr) << "collisions are off";
}

TEST_F(SimulationTest, CancellingWhileDrapingLeavesNoCacheAndNoComputedFrame)
{
    int calls = 0;
    const int answer =
        dynamics->RecalculateDynamics([&](const char*, float) { return ++calls == 3 ? 7 : 0; });
    EXPECT_EQ(answer, 7);
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(dynamics->FileOpen());
    EXPECT_FALSE(std::filesystem::exists(dynamics->WorkingName()));
    for (int f = 0; f < 30; ++f)
        EXPECT_FALSE(dynamics->Calculated(f)) << f;
    EXPECT_FALSE(dynamics->Calculating());

    // Cancelling at frame 5 keeps frames 0 .. 3.
    calls = 0;
    EXPECT_EQ(dynamics->RecalculateDynamics([&](const char*, float) { return ++calls == 12 + 5 ? 1 : 0; }),
              1);
    for (int f = 0; f < 30; ++f)
        EXPECT_EQ(dynamics->Calculated(f), f < 4) << f;
}

TEST_F(SimulationTest, AFreeTipFallsAsTheHandIntegratedStagesSay)
{
    const float g = -0.0004f;
    OnlyGravity(g);
    const std::vector<VERTEX> rest(Prop()->mGeom->verts, Prop()->mGeom->verts + n);
    ASSERT_EQ(dynamics->RecalculateDynamics(nullptr), 0);
    // Per frame two sub-steps of h = 1/2; in each the four stages see the velocity grow by g per
    // force evaluation, weighted 1/6, 1/3, 1/3, 1/6: v += 2.5 g, then y += h v. The first two
    // draping frames set the solver up and capture the rest, the ten others and every stored
    // frame move the tip.
    double v = 0.0, y = rest[2].y;
    int moved = 0;
    for (int frame = 0; frame < 30; ++frame) {
        const int want = 10 + frame + 1;
        for (; moved < want; ++moved) {
            for (int s = 0; s < 2; ++s) {
                v += 2.5 * g;
                y += 0.5 * v;
            }
        }
        const std::vector<VERTEX> cached = Cached(frame);
        EXPECT_NEAR(cached[2].y, y, 1e-5) << frame;
        EXPECT_NEAR(cached[2].x, rest[2].x, 1e-6) << frame;
        EXPECT_NEAR(cached[2].z, rest[2].z, 1e-6) << frame;
        EXPECT_EQ(cached[0].y, rest[0].y) << "pinned";
        EXPECT_EQ(cached[1].y, rest[1].y) << "pinned";
    }
}

TEST_F(SimulationTest, RecalculatingAgainOverwritesTheSlotsFromFrameZeroTheSame)
{
    OnlyGravity(-0.0004f);
    dynamics->Solver()->Data()->springK = 0.5f;
    dynamics->Solver()->Data()->damping = 0.02f;
    ASSERT_EQ(dynamics->RecalculateDynamics(nullptr), 0);
    std::vector<std::vector<VERTEX>> first;
    for (int f = 0; f < 30; ++f)
        first.push_back(Cached(f));
    const std::string working = dynamics->WorkingName();
    ASSERT_TRUE(std::filesystem::exists(working));
    ASSERT_EQ(dynamics->RecalculateDynamics(nullptr), 0);
    EXPECT_EQ(dynamics->WorkingName(), working);
    EXPECT_EQ(dynamics->Header()[4], 29);
    for (int f = 0; f < 30; ++f) {
        const std::vector<VERTEX> again = Cached(f);
        EXPECT_EQ(std::memcmp(again.data(), first[size_t(f)].data(), sizeof(VERTEX) * size_t(n)), 0) << f;
    }
    // The hair moved: the stored tip is not the posed tip.
    EXPECT_NE(first[29][2].y, Prop()->mGeom->verts[2].y);
}

TEST_F(SimulationTest, HairUnderAConeFieldLeansAlongItsAxisAndPlaysBackTheSameAfterACompressedSave)
{
    OnlyGravity(0.0f);
    // A cone at the root, turned so that it opens along +x, wide and long enough to hold the hair.
    QEConeForceFieldProp* cone = CreateConeForceFieldProp(nullptr, &s.scene);
    ASSERT_NE(cone, nullptr);
    cone->mSpreadParm->SetValueAllKeys(89.0f);
    cone->mRangeParm->SetValueAllKeys(10.0f);
    cone->mAmplitudeParm->SetValueAllKeys(5.0f);
    cone->FindParmByCode(2)->SetValueAllKeys(-90.0f);  // about y: -z onto +x or -x
    cone->SetChanged(true);
    VERTEX axis = {0, 0, 0};
    const VERTEX root = Prop()->mGeom->verts[0];
    const VERTEX probe = {root.x + 0.001f, root.y + 0.001f, root.z};
    for (const float side : {1.0f, -1.0f}) {
        const VERTEX p = {probe.x + side * 0.5f, probe.y, probe.z};
        const VERTEX f = cone->mField->Force(0.0f, p, VERTEX{0, 0, 0});
        if (f.x != 0.0f)
            axis = f;
    }
    ASSERT_NE(axis.x, 0.0f) << "the cone opens along x";
    // Move the apex one unit behind the root along the axis.
    const float unit = axis.x > 0.0f ? 1.0f : -1.0f;
    cone->FindParmByCode(4)->SetValueAllKeys(root.x - unit - cone->mField->mApex.x);
    cone->SetChanged(true);
    const VERTEX atTip = cone->mField->Force(0.0f, Prop()->mGeom->verts[2], VERTEX{0, 0, 0});
    ASSERT_NEAR(atTip.x, 5.0f * unit, 0.1f) << "the tip lies near the axis, inside the cone";
    const std::vector<VERTEX> rest(Prop()->mGeom->verts, Prop()->mGeom->verts + n);
    ASSERT_EQ(dynamics->RecalculateDynamics(nullptr), 0);
    const std::vector<VERTEX> last = Cached(29);
    EXPECT_GT((last[2].x - rest[2].x) * axis.x, 0.0f) << "the tip moved along the axis";
    EXPECT_NEAR(last[2].z, rest[2].z, 1e-5);
    EXPECT_EQ(last[0].x, rest[0].x);

    // Saved compressed with its cache and opened again: the cone comes back into the new scene's
    // manager and the hair plays the stored frames.
    const std::vector<VERTEX> frame12 = Cached(12);
    const std::string path = folder.Path() + "/Windy.wsz";
    FigureScene reopened;
    ASSERT_TRUE(SaveWithCacheAndReopen(s.scene, path, reopened, true));
    if (testtools::HaveTool("gzip")) {
        EXPECT_EQ(testtools::RunTool({"gzip", "-t", path}).status, 0);
        const std::string text = testtools::RunTool({"gzip", "-dc", path}).out;
        EXPECT_NE(text.find("\nconeForceFieldProp ForceField\n\t{\n"), std::string::npos);
        EXPECT_NE(text.find("\nhairGrowthGroup Scalp\n\t{\n"), std::string::npos);
    }
    auto* readCone = dynamic_cast<QEConeForceFieldProp*>(reopened.scene.GetActorByInternalName("ForceField"));
    ASSERT_NE(readCone, nullptr);
    ASSERT_EQ(reopened.scene.mForceFieldManager->Count(), 1);
    EXPECT_EQ((*reopened.scene.mForceFieldManager)[0], readCone->mField);
    EXPECT_NEAR(readCone->mSpreadParm->GetValueFrame(0.0f), 89.0f, 1e-5);
    auto* hair = dynamic_cast<QEHairProp*>(reopened.scene.GetActorByInternalName("Scalp"));
    ASSERT_NE(hair, nullptr);
    QEHairDynamicsParm* read = hair->DynamicsParm();
    ASSERT_NE(read, nullptr);
    read->SetInitialized(true);
    read->SetValueFrame(1.0f, 0);  // as in the uncompressed playback test below
    for (const int frame : {12, 29}) {
        const std::vector<VERTEX>& stored = frame == 12 ? frame12 : last;
        reopened.scene.mMovie->SetCurrentFrame(float(frame), kFrameUnchanged, kFrameNoInterpolation,
                                               kFrameKeepMaterials);
        hair->Interpolate();
        hair->mFlags |= kActorWorldVertsStale;
        hair->ComputeWorldSpaceVerts(false);
        ASSERT_TRUE(read->Calculated(frame)) << frame;
        EXPECT_EQ(std::memcmp(hair->mEdgeList->drawVerts, stored.data(), sizeof(VERTEX) * size_t(n)), 0)
            << frame;
    }
    read->DeleteCacheFile();
}

TEST_F(SimulationTest, ASimulatedSceneSavedWithItsCachePlaysBackTheSameFrames)
{
    OnlyGravity(-0.0004f);
    ASSERT_EQ(dynamics->RecalculateDynamics(nullptr), 0);
    const std::vector<VERTEX> frame7 = Cached(7);
    const std::string path = folder.Path() + "/Saved.ws3";
    FigureScene reopened;
    ASSERT_TRUE(SaveWithCacheAndReopen(s.scene, path, reopened));
    auto* hair = dynamic_cast<QEHairProp*>(reopened.scene.GetActorByInternalName("Scalp"));
    ASSERT_NE(hair, nullptr);
    ASSERT_EQ(hair->mGrowthGroup,
              reopened.scene.mHairGroups.empty() ? nullptr : reopened.scene.mHairGroups[0]);
    QEHairDynamicsParm* read = hair->DynamicsParm();
    ASSERT_NE(read, nullptr);
    read->SetInitialized(true);
    reopened.scene.mMovie->SetCurrentFrame(7.0f, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
    // The channel made without a string table has no name to match its block by (as in the
    // cached-hair tests): key it on as the recalculation did.
    read->SetValueFrame(1.0f, 0);
    hair->Interpolate();
    hair->mFlags |= kActorWorldVertsStale;
    hair->ComputeWorldSpaceVerts(false);
    EXPECT_TRUE(read->Calculated(7));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(hair->mEdgeList->drawVerts[i].x, frame7[size_t(i)].x) << i;
        EXPECT_EQ(hair->mEdgeList->drawVerts[i].y, frame7[size_t(i)].y) << i;
        EXPECT_EQ(hair->mEdgeList->drawVerts[i].z, frame7[size_t(i)].z) << i;
    }
    read->DeleteCacheFile();
}
