// A figure's canon: the proportions it gives the body parts, the head guides one head length
// apart, and the outlines at the top of the hip and chest; character and pose sets copied from
// the figure and applied back, the figure kept standing on its lowest point.
#include "QEngine/QEFigure.h"

#include "Base/BGeom.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure_Sets.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEStandardParms.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/QEngine/NameFixtures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Builds a small figure: the body carries the hip, the hip carries the chest and left thigh, the
// chest carries the head and collar, and the thigh carries the shin. Only the shin has a mesh, so
// its lowest vertex alone decides the height above the ground.
struct Canon : ::testing::Test {
    void SetUp() override
    {
        // The parts are looked up by names from the string tables, so without the tables no test
        // here can mean anything. A skip at this point leaves all actor pointers null.
        if (!names.Ready())
            GTEST_SKIP() << "the shipped string tables could not be read";
        figure = fixture.NewFigure("Figure 1", 1);
        body = fixture.Root(figure, "Body", {0, 0, 0}, {0, 0.1f, 0});
        body->SetName("Body");
        hip = fixture.Part("Hip", body, {0, 0.5f, 0}, {0, 0.6f, 0});
        chest = fixture.Part("Chest", hip, {0, 0.6f, 0}, {0, 0.8f, 0});
        head = fixture.Part("Head", chest, {0, 0.8f, 0}, {0, 0.9f, 0});
        collar = fixture.Part("Left Collar", chest, {0.05f, 0.78f, 0}, {0.1f, 0.78f, 0});
        thigh = fixture.Part("Left Thigh", hip, {0.1f, 0.5f, 0}, {0.1f, 0.3f, 0});
        shin = fixture.Part("Left Shin", thigh, {0.1f, 0.3f, 0}, {0.1f, 0.05f, 0});
        // The lowest vertex is at y 0.05, which is where the shin's bone ends.
        shinMesh.reset(
            MakeMeshFromLists({{0.08f, 0.3f, 0}, {0.12f, 0.3f, 0}, {0.1f, 0.05f, 0.02f}}, {{0, 1, 2}}));
        shin->SetGeom(shinMesh.get(), nullptr, false);
        breast = new QEParm(0x80001, &fixture.scene, nullptr);
        breast->IParm("BreastSize", 0, 1, chest, 0);
        breast->SetInternalName("BreastSize");
        chest->AddParm(breast);
    }
    void TearDown() override
    {
        // Runs even after a skipped SetUp, hence the null check. The shin lets go of its mesh here
        // because shinMesh is freed before the scene that holds the actor.
        if (shin != nullptr)
            shin->SetGeom(nullptr, nullptr, false);
    }
    float Lowest()
    {
        float y = 0;
        figure->GetHeightAboveGround(&y);
        return y;
    }
    // The actor must have a channel with this code, as the result of the lookup is used unchecked.
    float Value(QEActor3D* a, int code) { return a->FindParmByCode(code)->GetValue(); }
    // The heights of the squares of a guide (four corners each, in order).
    static std::vector<float> Heights(const GEOM* g)
    {
        std::vector<float> ys;
        // A trailing group of fewer than four vertices is left out: 12 vertices give heights from
        // vertices 0, 4 and 8.
        for (int32_t i = 0; i + 3 < g->numbVerts; i += 4)
            ys.push_back(g->verts[i].y);
        return ys;
    }
    // Checks a guide whose squares lie at the given steps, counted in head lengths of d. Each
    // square has four edges, its first two corners lie at minus and plus halfWidth, and its first
    // corner lies 0.75 of a head length forward in z.
    static void ExpectSteps(const GEOM* g, const std::vector<float>& steps, float d, float halfWidth)
    {
        ASSERT_NE(g, nullptr);
        const std::vector<float> ys = Heights(g);
        ASSERT_EQ(ys.size(), steps.size());
        for (size_t i = 0; i < ys.size(); ++i)
            EXPECT_NEAR(ys[i], steps[i] * d, 1e-5f) << i;
        EXPECT_EQ(g->numbElems, 4 * static_cast<int32_t>(steps.size()));
        EXPECT_NEAR(g->verts[1].x, halfWidth, 1e-6f);
        EXPECT_NEAR(g->verts[0].x, -halfWidth, 1e-6f);
        EXPECT_NEAR(g->verts[0].z, 0.75f * d, 1e-6f);
    }

    // Declared before the scene, so the names are installed before any actor exists and stay until
    // all of them are gone.
    InstalledStringTable names{ShippedStringTables(), nullptr};
    FigureScene fixture;
    QEFigure* figure = nullptr;
    QEActor3D *body = nullptr, *hip = nullptr, *chest = nullptr, *head = nullptr, *collar = nullptr;
    QEActor3D *thigh = nullptr, *shin = nullptr;
    GeomPtr shinMesh;
    QEParm* breast = nullptr;
};

// Channel codes: 5 y translation, 7 .. 9 x, y, z scale, 10 uniform scale.
TEST_F(Canon, FourHeads)
{
    figure->SetCanon(1152);
    EXPECT_FLOAT_EQ(figure->mCanonType, 4.0f);
    EXPECT_FLOAT_EQ(Value(body, 10), 0.35f);
    EXPECT_FLOAT_EQ(Value(body, 5), -0.326f);
    // The canon writes the channel's initial value as well as its current one, so a reset to the
    // initial value keeps the proportions.
    EXPECT_FLOAT_EQ(body->FindParmByCode(10)->GetInitValue(), 0.35f);
    EXPECT_FLOAT_EQ(Value(head, 10), 1.75f);
    EXPECT_FLOAT_EQ(Value(head, 7), 1.0925f);
    EXPECT_FLOAT_EQ(breast->GetValue(), -1.6f);
    EXPECT_FLOAT_EQ(Value(chest, 7), 1.0545f);
    // The collar named only by its table name takes the chest's values.
    EXPECT_FLOAT_EQ(Value(collar, 7), 1.0545f);
    EXPECT_FLOAT_EQ(Value(collar, 8), 0.77f);
    EXPECT_FLOAT_EQ(Value(hip, 7), 1.387f);
    // Four heads need five squares, one at the ground and one on top of each head length, up to 4
    // * 0.058333 = 0.2333.
    ExpectSteps(figure->mHeadGuideGeom, {0, 1, 2, 3, 4}, 0.058333274f, 0.058333274f);
}

TEST_F(Canon, NeutralNineAndEightAndAHalf)
{
    // The four-head canon comes first so that the neutral one has changed scales, height and
    // breast value to bring back to rest.
    figure->SetCanon(1152);
    figure->SetCanon(1151);
    EXPECT_FLOAT_EQ(figure->mCanonType, 4.0f);  // kept
    for (QEActor3D* a : {body, head, chest, hip, collar})
        for (int code = 7; code <= 10; ++code)
            EXPECT_FLOAT_EQ(Value(a, code), 1.0f) << a->GetName() << " " << code;
    EXPECT_FLOAT_EQ(Value(body, 5), 0.0f);
    EXPECT_FLOAT_EQ(breast->GetValue(), 0.0f);

    figure->SetCanon(1156);
    EXPECT_FLOAT_EQ(figure->mCanonType, 9.0f);
    // The half width is a factor times the head length, and the factor depends on the canon: 1 for
    // four heads, 1.3333 for nine, which gives 0.1167 here.
    ExpectSteps(figure->mHeadGuideGeom, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0.0875f, 1.3333f * 0.0875f);

    // Setting the type directly changes no proportions, so only the guide is made anew. The odd
    // half head goes at the bottom: after 0 and 0.5 the steps are whole heads, and the top lies at
    // 8.5 * 0.0875 = 0.74375.
    figure->mCanonType = 8.5f;
    ASSERT_EQ(figure->MakeHeadGuides(), 1);
    ExpectSteps(figure->mHeadGuideGeom, {0, 0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 8.5f}, 0.0875f,
                1.16666f * 0.0875f);
}

TEST_F(Canon, PlanesSitOnTopOfTheirPart)
{
    GeomPtr mesh(MakeMeshFromLists({{0, 0.5f, 0}, {0.1f, 0.62f, 0}, {0, 0.58f, 0.1f}}, {{0, 1, 2}}));
    // The hip only borrows this local mesh, so the pointer is cleared again before the mesh goes
    // out of scope.
    hip->mGeom = mesh.get();
    ASSERT_EQ(figure->MakeHipPlane(), 1);
    ASSERT_NE(figure->mHipPlaneGeom, nullptr);
    ASSERT_NE(figure->mHipPlaneEdgeList, nullptr);
    EXPECT_EQ(figure->mHipPlaneGeom->numbVerts, 4);
    EXPECT_FLOAT_EQ(figure->mHipPlaneGeom->verts[2].x, 0.1f);
    // The outline lies at the height of the highest vertex, 0.62, not at the 0.5 or 0.58 of the
    // others.
    EXPECT_FLOAT_EQ(figure->mHipPlaneGeom->verts[2].y, 0.62f);
    EXPECT_FLOAT_EQ(figure->mHipPlaneGeom->verts[2].z, -0.03f);
    hip->mGeom = nullptr;

    // Without a hip the old outline stays.
    GEOM* old = figure->mHipPlaneGeom;
    hip->SetName("Pelvis");
    EXPECT_EQ(figure->MakeHipPlane(), 0);
    EXPECT_EQ(figure->mHipPlaneGeom, old);
}

TEST_F(Canon, RotationsAndProportionsByHand)
{
    applyRots(head, 10, 20, 30);
    float x = 0, y = 0, z = 0;
    getRots(head, &x, &y, &z);
    EXPECT_FLOAT_EQ(x, 10);
    EXPECT_FLOAT_EQ(z, 30);
    // The four scales are passed with the uniform one, 2, first and the z scale, 5, last.
    applyProportionsNoInit(head, 0, 2, 3, 4, 5, 0);
    float s = 0, sx = 0, sy = 0, sz = 0, taper = -7;
    getProportions(head, &s, &sx, &sy, &sz, &taper);
    EXPECT_FLOAT_EQ(s, 2);
    EXPECT_FLOAT_EQ(sz, 5);
    EXPECT_FLOAT_EQ(taper, -7);  // no taper channel: unchanged
    // The uniform scale now reads 2 while its initial value is still 1. SetCanon, by contrast,
    // moves both.
    EXPECT_FLOAT_EQ(head->FindParmByCode(10)->GetInitValue(), 1);
}

TEST_F(Canon, ScaledEndPointsAndOffsets)
{
    // The bone (0, 1, 0) from (1, 0, 0), scaled 2 in y, turned 90 degrees about z and moved by
    // (5, 5, 5): the end point follows the turn and scale, never the move.
    float m[4][4] = {{0, 1, 0, 0}, {-2, 0, 0, 0}, {0, 0, 1, 0}, {5, 5, 5, 1}};
    const VERTEX origin = {1, 0, 0}, end = {1, 1, 0};
    VERTEX out = {};
    // The matrix works on row vectors, so its second row sends the bone (0, 1, 0) to (-2, 0, 0).
    // Added to the untransformed origin (1, 0, 0) this gives (-1, 0, 0); the fourth row, the move,
    // is left out.
    ComputeScaledEndPoint(&origin, &end, m, &out);
    EXPECT_FLOAT_EQ(out.x, -1);
    EXPECT_FLOAT_EQ(out.y, 0);
    EXPECT_FLOAT_EQ(out.z, 0);
    VERTEX same = end;
    ComputeScaledEndPoint(&origin, &same, m, &same);
    EXPECT_FLOAT_EQ(same.x, -1) << "the output may be the input";

    // Channels at rest move nothing; a y taper of 1 draws a point 0.25 below the shin's origin
    // and 0.1 beside its axis in to 0.1 / (0.25 * 2 + 1).
    auto* taper = new QETaperParm(0x8001b, &fixture.scene, nullptr, 1);
    taper->IParm("taperY", 0, 1, shin, 0);
    shin->AddParm(taper);
    // Relative to the shin's origin (0.1, 0.3, 0) this point lies at (0.1, -0.25, 0).
    const VERTEX point = {0.2f, 0.05f, 0};
    ComputeScaledAndTransformedOffset(shin, &point, &out);
    EXPECT_NEAR(out.x, 0, 1e-6f);
    EXPECT_NEAR(out.y, 0, 1e-6f);
    taper->SetValue(1);
    ComputeScaledAndTransformedOffset(shin, &point, &out);
    // The result is how far the point moves, not where it ends up: the distance from the axis
    // shrinks from 0.1 to 0.0667, a move of -0.0333 in x.
    EXPECT_NEAR(out.x, 0.1f / 1.5f - 0.1f, 1e-6f);
    EXPECT_NEAR(out.y, 0, 1e-6f);
    EXPECT_NEAR(out.z, 0, 1e-6f);
}

// The record's part index of the left shin and the hip.
constexpr int kLShin = 7, kHip = 4;

TEST_F(Canon, ACharacterSetKeepsTheFigureStanding)
{
    CharacterSetRecord set;
    std::memset(&set, 0, sizeof set);
    // A marker in a field that GetCharacterSet must leave as it was.
    set.caller[0] = 1234;
    figure->GetCharacterSet(&set);
    EXPECT_EQ(set.caller[0], 1234);
    // In a part's row, index 0 is the x scale (code 7) and index 1 the y scale (code 8), as the
    // values applied further down show.
    EXPECT_FLOAT_EQ(set.parts[kLShin][1], 1.0f);
    EXPECT_FLOAT_EQ(set.body[3], 1.0f);

    const float ground = Lowest();
    const float hipY = hip->FindParmByCode(5)->GetValue();
    set.bodyYTran = 5.0f;  // not applied
    figure->ApplyCharacterSet(&set);
    EXPECT_FLOAT_EQ(shin->FindParmByCode(8)->GetValue(), 1.0f);
    EXPECT_NEAR(Lowest(), ground, 1e-5f);
    EXPECT_NEAR(hip->FindParmByCode(5)->GetValue(), hipY, 1e-5f);
    EXPECT_FLOAT_EQ(body->FindParmByCode(5)->GetValue(), 0.0f);

    // A longer shin reaches lower; the figure is lifted back onto its lowest point.
    set.parts[kLShin][1] = 2.0f;
    figure->ApplyCharacterSet(&set);
    EXPECT_FLOAT_EQ(shin->FindParmByCode(8)->GetValue(), 2.0f);
    EXPECT_NEAR(Lowest(), ground, 1e-4f);
    // The lift goes into the y channel of the hip, the body's child, as it does in
    // SetHeightAboveGround.
    EXPECT_GT(hip->FindParmByCode(5)->GetValue(), hipY + 0.1f);
}

TEST_F(Canon, APoseSetComesBackWithoutTheHandTypes)
{
    thigh->FindParmByCode(1)->SetValue(30.0f);
    body->FindParmByCode(2)->SetValue(15.0f);
    PoseSetRecord pose;
    std::memset(&pose, 0, sizeof pose);
    figure->mLeftHandType = 7;
    figure->GetPoseSet(&pose);
    EXPECT_FLOAT_EQ(pose.parts[5][0], 30.0f);  // left thigh x rotation
    EXPECT_FLOAT_EQ(pose.bodyRot[1], 15.0f);
    EXPECT_EQ(pose.leftHandType, 7);

    // Both channels and the hand type are changed after the copy, so what ApplyPoseSet brings back
    // can be told from what it leaves alone.
    thigh->FindParmByCode(1)->SetValue(-10.0f);
    body->FindParmByCode(2)->SetValue(0.0f);
    figure->mLeftHandType = 3;
    figure->ApplyPoseSet(&pose);
    EXPECT_FLOAT_EQ(thigh->FindParmByCode(1)->GetValue(), 30.0f);
    EXPECT_FLOAT_EQ(body->FindParmByCode(2)->GetValue(), 15.0f);
    EXPECT_EQ(figure->mLeftHandType, 3);
}

TEST_F(Canon, AFigureWithoutAHipSkipsOnlyTheHipsFields)
{
    hip->SetName("Pelvis");
    CharacterSetRecord set;
    std::memset(&set, 0, sizeof set);
    // No real scale has this value, so it shows whether the row was written. A hip that cannot be
    // found by name keeps its row untouched while the shin's row is still filled.
    set.parts[kHip][1] = -9.0f;
    figure->GetCharacterSet(&set);
    EXPECT_FLOAT_EQ(set.parts[kHip][1], -9.0f);
    EXPECT_FLOAT_EQ(set.parts[kLShin][1], 1.0f);
    set.parts[kLShin][0] = 1.5f;
    figure->ApplyCharacterSet(&set);
    EXPECT_FLOAT_EQ(shin->FindParmByCode(7)->GetValue(), 1.5f);
    // The record still holds -9 for the hip, so a y scale of 1 proves that its row was passed
    // over.
    EXPECT_FLOAT_EQ(hip->FindParmByCode(8)->GetValue(), 1.0f);

    // A figure with no actors has nothing to apply to, and both calls report that by returning 0.
    QEFigure* empty = fixture.NewFigure("Figure 2", 2);
    EXPECT_EQ(empty->ApplyCharacterSet(&set), 0);
    PoseSetRecord pose;
    std::memset(&pose, 0, sizeof pose);
    EXPECT_EQ(empty->ApplyPoseSet(&pose), 0);
}

}  // namespace
