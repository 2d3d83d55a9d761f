// Morph targets: deltas from a target geometry (the 1e-6 rule), the vertex pass in plain
// addition and the limited blend, the delta edits and map, the bound and magnitude, and the
// split into left and right halves.
#include "QEngine/QETargetParm.h"

#include "Base/BGeom.h"
#include "Base/BMemory.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/LayerFixtures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// A mesh of the given points (one polygon over its first three).
GEOM* Mesh(const std::vector<VERTEX>& points)
{
    GEOM* g = GEOM_PreAllocate(1, 3, 0);
    // The vertex count is set before GEOM_AllocMembers so that the vertex array filled below has
    // room for every point.
    g->numbVerts = static_cast<int32_t>(points.size());
    GEOM_AllocMembers(g);
    for (size_t i = 0; i < points.size(); ++i)
        g->verts[i] = points[i];
    // A corner past the last vertex falls back to vertex 0, so even the one-point mesh of the
    // tests gets valid indices (0, 0, 0).
    for (int32_t c = 0; c < 3; ++c)
        g->sets[c] = c < g->numbVerts ? c : 0;
    return g;
}

struct TargetTest : ::testing::Test {
    void SetUp() override
    {
        // The fourth vertex lies just right of x = 0, where the split test needs a delta that
        // belongs to both halves.
        base = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.002f, 0, 0}});
        actor = fixture.NewActor("head");
        actor->mGeom = base;
        morph = static_cast<QETargetParm*>(QEScene::CreateObject(QETargetParm::kID, &fixture.scene, nullptr));
        morph->ITargetParm("smile", 1, 42, actor, 0, nullptr);
        actor->AddParm(morph, false);
    }
    void TearDown() override
    {
        // The fixture owns base and the actor only borrows it. The actor outlives this function,
        // so its pointer is cleared before the mesh is freed.
        actor->mGeom = nullptr;
        GEOM_Free(base);
    }
    // Sets deltas from base + offsets (one per vertex).
    int Target(const std::vector<VERTEX>& offsets)
    {
        // The offsets go onto a copy, so base stays the reference shape. The copy is freed right
        // after SetTargetGeom, so the morph has to hold its own deltas by then. Vertices without
        // an offset stay where they are; more offsets than vertices would write past the array.
        GEOM* t = GEOM_Copy(base, 0);
        for (size_t i = 0; i < offsets.size(); ++i) {
            t->verts[i].x += offsets[i].x;
            t->verts[i].y += offsets[i].y;
            t->verts[i].z += offsets[i].z;
        }
        const int r = morph->SetTargetGeom(t);
        GEOM_Free(t);
        return r;
    }
    std::vector<VERTEX> Apply(float value, std::vector<VERTEX> verts)
    {
        morph->SetValue(value);
        morph->DoVertMunge(verts.data(), static_cast<int>(verts.size()), nullptr);
        return verts;
    }

    LayerScene fixture;
    GEOM* base = nullptr;
    QEActor3D* actor = nullptr;
    QETargetParm* morph = nullptr;
};

TEST_F(TargetTest, InitialisationGivesAnEmptyMorphWithItsTrackingScale)
{
    float tracking = 0;
    morph->GetTrackingScale(&tracking);
    EXPECT_FLOAT_EQ(tracking, 0.02f);
    EXPECT_EQ(morph->DeltaCount(), 0);
    EXPECT_EQ(morph->mTargetActor, actor);
    EXPECT_EQ(morph->IdentityValue(), 0.0f);
    EXPECT_TRUE(morph->CanBeSetToIdentity());
    EXPECT_EQ(morph->FindMagnitudeInv(), std::numeric_limits<float>::infinity());
}

TEST_F(TargetTest, OnlyVerticesMovedByAtLeastAMillionthBecomeDeltas)
{
    EXPECT_EQ(Target({}), 0);
    EXPECT_EQ(morph->DeltaCount(), 0);
    EXPECT_EQ(morph->mMorphFileState, QETargetParm::kDeltasFromTargetGeom);

    // The rule looks at each axis, not at the length: vertex 0 moves about 1.56e-6 in all but
    // 0.9e-6 per axis, and gets no delta. The float 1e-6f lies just below 1e-6, so vertex 2 gets
    // none either.
    EXPECT_EQ(Target({{0.9e-6f, 0.9e-6f, 0.9e-6f}, {0, 1.1e-6f, 0}, {1e-6f, 0, 0}}), 0);
    ASSERT_EQ(morph->DeltaCount(), 1);
    EXPECT_EQ(morph->Indices()[0], 1);

    // Both refusals return 1, but a mesh of another vertex count keeps the deltas while a null
    // target drops them.
    GEOM* other = Mesh({{0, 0, 0}});
    EXPECT_EQ(morph->SetTargetGeom(other), 1);
    EXPECT_EQ(morph->DeltaCount(), 1) << "another vertex count changes nothing";
    GEOM_Free(other);
    EXPECT_EQ(morph->SetTargetGeom(nullptr), 1);
    EXPECT_EQ(morph->DeltaCount(), 0);
}

TEST_F(TargetTest, PlainAdditionMovesByTheValueTimesTheDelta)
{
    Target({{0, 0, 0}, {0, 2, 0}});
    const std::vector<VERTEX> start(base->verts, base->verts + 4);
    // 0.5 x 2 gives 1 and -1 x 2 gives -2: negative values push the vertex the other way.
    std::vector<VERTEX> out = Apply(0.5f, start);
    EXPECT_FLOAT_EQ(out[1].y, 1.0f);
    out = Apply(-1.0f, start);
    EXPECT_FLOAT_EQ(out[1].y, -2.0f);
    out = Apply(0.0f, start);
    EXPECT_EQ(out[1].y, 0.0f);
    std::vector<VERTEX> shorter(start.begin(), start.begin() + 3);
    morph->SetValue(1.0f);
    morph->DoVertMunge(shorter.data(), 3, nullptr);
    EXPECT_EQ(shorter[1].y, 0.0f) << "another vertex count is left alone";
}

TEST_F(TargetTest, TheLimitedBlendFadesWhatTheVertexAlreadyMovedAlongTheDelta)
{
    Target({{0, 0, 0}, {0, 1, 0}});
    morph->mLimitedBlend = true;
    struct Case {
        float already;  // displacement along y before this morph, in units of the delta
        float after;
    };
    // N = 1 and N = 2 add nothing; N = 0.5 adds 1 - 0.25 * 2 = 0.5 of the delta; against it, all.
    const Case cases[] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {2.0f, 2.0f}, {0.5f, 1.0f}, {-1.0f, 0.0f}};
    for (const Case& c : cases) {
        std::vector<VERTEX> verts(base->verts, base->verts + 4);
        verts[1].y += c.already;
        verts = Apply(1.0f, verts);
        EXPECT_NEAR(verts[1].y, c.after, 1e-6) << c.already;
    }
    // A sideways displacement keeps the whole delta.
    std::vector<VERTEX> verts(base->verts, base->verts + 4);
    // The displacement is at right angles to the delta, so nothing of it counts as already moved.
    verts[1].z += 1.0f;
    verts = Apply(1.0f, verts);
    EXPECT_NEAR(verts[1].y, 1.0f, 1e-6);
}

TEST_F(TargetTest, DeltaEditsKeepArraysAndMapInStep)
{
    Target({{0, 0, 0}, {0, 1, 0}, {0, 0, 2}});
    ASSERT_EQ(morph->BuildMapFromTargetIndexToVertexIndex(), 1);
    const VERTEX d = {3, 3, 3};
    morph->ChangeDelta(0, &d, true);
    morph->RemoveDelta(3);
    EXPECT_EQ(morph->DeltaCount(), 2) << "vertices without delta change nothing";
    morph->AddDelta(3, &d, true);
    ASSERT_NE(morph->GetDelta(3, true), nullptr);
    EXPECT_EQ(morph->GetDelta(3, true)->x, 3.0f);
    // Vertex 1 holds the first delta. Once it is gone, the look-ups through the map must still
    // reach the right entries for vertices 2 and 3.
    morph->RemoveDelta(1);
    EXPECT_EQ(morph->DeltaCount(), 2);
    EXPECT_EQ(morph->GetDelta(1, true), nullptr);
    EXPECT_EQ(morph->GetDelta(1, false), nullptr);
    ASSERT_NE(morph->GetDelta(2, true), nullptr);
    EXPECT_EQ(morph->GetDelta(2, true)->z, 2.0f);
    EXPECT_EQ(morph->GetDelta(3, true)->x, 3.0f);
    const VERTEX e = {-5, 0, 0};
    morph->ChangeDelta(2, &e, true);
    EXPECT_EQ(morph->GetDelta(2, false)->x, -5.0f);
    // The magnitude is the largest single component, here 5. By length (3, 3, 3) would win with
    // about 5.196 and give 0.192.
    EXPECT_FLOAT_EQ(morph->FindMagnitudeInv(), 0.2f);
    // The bound covers the base positions of the vertices that still have deltas, 2 and 3. Vertex
    // 1 at x = 1 no longer counts, so the largest x is 0.002.
    morph->CalcBound();
    EXPECT_EQ(morph->mBound[0], 0.0f);
    EXPECT_EQ(morph->mBound[4], 1.0f);
    EXPECT_EQ(morph->mBound[3], 0.002f);
}

TEST_F(TargetTest, SplittingSharesADeltaNearTheMiddleBetweenLeftAndRight)
{
    Target({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}});
    ASSERT_EQ(morph->SplitMorphLeftRight(), 0);
    QETargetParm* left = dynamic_cast<QETargetParm*>(actor->FindParmByInternalName("smile_l"));
    QETargetParm* right = dynamic_cast<QETargetParm*>(actor->FindParmByInternalName("smile_r"));
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    ASSERT_EQ(left->DeltaCount(), 1);
    ASSERT_EQ(right->DeltaCount(), 1);
    // The two shares, 0.75 and 0.25, add up to the whole delta, so both halves at full value give
    // the unsplit shape.
    EXPECT_NEAR(left->Deltas()[0].y, 0.75f, 1e-6);
    EXPECT_NEAR(right->Deltas()[0].y, 0.25f, 1e-6);
    EXPECT_EQ(morph->DeltaCount(), 1);

    // Without a geometry the split must fail before it adds any channel, which the unchanged count
    // shows.
    actor->mGeom = nullptr;
    const int32_t channels = actor->GetParmList()->Count();
    EXPECT_EQ(morph->SplitMorphLeftRight(), -1);
    EXPECT_EQ(actor->GetParmList()->Count(), channels);
    actor->mGeom = base;
}

}  // namespace
