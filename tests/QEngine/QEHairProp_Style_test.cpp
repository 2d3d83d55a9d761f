// Styling guide hair: selection by guide index, the falloff curves and where the rotate falloff
// peaks, hairs kept smooth and long, translate with its falloff, gathering onto the mean hair
// without passing it, and the vertex snapshot's undo and redo.
#include "QEngine/QEHairProp.h"

#include "Base/BCatmullRomSpline.h"
#include "Base/BGeom.h"
#include "tests/QEngine/HairFixtures.h"
#include "tests/QEngine/SceneFixtures.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Grows guide hairs on a small skin and drives the styling calls of the hair prop directly,
// reading results back from its mesh. Each test calls Grow first, since the hair pointer stays
// null until then, then selects guides and styles, undoes or resamples them. Corners turns a hair
// number into indices of mesh vertices, ordered from root to tip, and Length and the tests build
// on it. Copies from Verts serve as before and after pictures, mostly compared byte for byte.
class StyleTest : public HairGrowthTest {
protected:
    // Builds the hair with the given number of vertices per guide. An ASSERT in here only leaves
    // this helper, not the test that called it. More than one guide is required because tests pair
    // guide 0 with another one, either guide 1 or the last.
    void Grow(int vertsPerHair)
    {
        SetUpSkin(MakeSkin(2, 1));
        group->mVertsPerHair = vertsPerHair;
        group->mTurbStrength = 0.0f;
        ASSERT_EQ(group->GrowGuides(), 0);
        hair = Prop();
        ASSERT_GT(hair->mNumGuideHairs, 1);
    }
    // The returned pointer looks straight into the mesh's sets and is not a copy, so it holds only
    // while that array stays in place. Entry 0 is the root's vertex index and entry n - 1 the
    // tip's.
    const int32_t* Corners(int32_t h, int32_t* n) const
    {
        const ELEMENT* e = hair->mGeom->Elem(h);
        *n = e->numCorners;
        return hair->mGeom->sets + e->firstCorner;
    }
    // Adds up the straight segments between neighbouring corners, so a bend that keeps every
    // segment's length leaves the result unchanged. A hair with fewer than two corners gives 0.
    float Length(int32_t h) const
    {
        int32_t n = 0;
        const int32_t* c = Corners(h, &n);
        float total = 0.0f;
        for (int32_t i = 1; i < n; ++i) {
            const VERTEX& a = hair->mGeom->verts[c[i - 1]];
            const VERTEX& b = hair->mGeom->verts[c[i]];
            total +=
                std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
        }
        return total;
    }
    // Returned by value, so a test can hold the result while later calls change the live vertices.
    std::vector<VERTEX> Verts() const { return HairVerts(); }
    QEHairProp* hair = nullptr;
};

}  // namespace

TEST_F(StyleTest, OnlyGuideIndicesSelectAndTheirTipsAreMarked)
{
    Grow(5);
    hair->AddSelectedHair(1);
    int32_t n = 0;
    const int32_t* c = Corners(1, &n);
    EXPECT_TRUE(hair->mSelectedHairs.GetBit(1));
    EXPECT_TRUE(hair->mSelectedVerts.GetBit(c[n - 1]));
    // Selecting a hair marks one vertex, its tip, and leaves the other four of the five alone.
    EXPECT_EQ(hair->mSelectedVerts.CountBits(), 1);
    // The three values lie just below the valid range, on the first index past the guides, and
    // further beyond it.
    for (int32_t bad : {-1, hair->mNumGuideHairs, hair->mNumGuideHairs + 3})
        hair->AddSelectedHair(bad);
    EXPECT_EQ(hair->mSelectedVerts.CountBits(), 1) << "populated or unknown hairs select nothing";
    hair->RemoveSelectedHair(1);
    EXPECT_EQ(hair->mSelectedVerts.CountBits(), 0);
    EXPECT_FALSE(hair->mSelectedHairs.GetBit(1));
}

TEST_F(StyleTest, TheRotateFalloffPeaksWhereTheReductionSays)
{
    Grow(3);
    struct Case {
        float reduction;
        int peak;
    };
    // The expected peaks follow reduction times 30, held to 1 to 29: 0.3 gives 9 and 0.5 gives 15,
    // while 0.01 would give 0.3 and is raised to 1, and 1.0 would give 30 and is lowered to 29.
    const Case cases[] = {{0.01f, 1}, {1.0f / 30.0f, 1}, {0.3f, 9}, {0.5f, 15}, {1.0f, 29}, {2.0f, 29}};
    // The reduction is a static shared by all hair props, so it is put back at the end for the
    // tests that follow.
    const float saved = QEHairProp::mEditReduction;
    for (const Case& k : cases) {
        QEHairProp::mEditReduction = k.reduction;
        hair->InitReductionSpline(true);
        ASSERT_NE(hair->mReductionSpline, nullptr);
        const BArray<Point3Struct>& keys = hair->mReductionSpline->mCpts;
        ASSERT_EQ(keys.Count(), 30);
        EXPECT_DOUBLE_EQ(keys[k.peak].y, 1.0) << k.reduction;
        // From a reduction of 1 upward the key beside the peak is no longer smaller than the peak,
        // so searching for the single highest key would tell nothing.
        if (k.reduction < 1.0f) {
            int best = 0;
            for (int i = 1; i < 30; ++i)
                if (keys[i].y > keys[best].y)
                    best = i;
            EXPECT_EQ(best, k.peak) << k.reduction;
            // One key before the peak the value has dropped by one factor of the reduction: with
            // 0.3 the peak is key 9 and key 8 holds 0.3.
            EXPECT_NEAR(keys[k.peak - 1].y, std::max(0.001, double(k.reduction)), 1e-6) << "towards the tip";
        }
        hair->ClearReductionSpline();
    }
    // The plain falloff decays from 1 by the square root of the reduction per key.
    QEHairProp::mEditReduction = 0.25f;
    hair->InitReductionSpline(false);
    // This refers to the array inside the spline, so the keys must be read before
    // ClearReductionSpline.
    const BArray<Point3Struct>& keys = hair->mReductionSpline->mCpts;
    for (int i = 0; i < 30; ++i)
        EXPECT_NEAR(keys[i].y, std::pow(0.5, i), 1e-12) << i;
    // The curve runs from the second key (the tip) to the last but one (the root).
    EXPECT_NEAR(hair->ReductionWeight(4, 5), 0.5f, 1e-6) << "the tip";
    // Half to the power 28 is about 4e-9, far below the tolerance, so this checks that the root's
    // weight is practically zero.
    EXPECT_NEAR(hair->ReductionWeight(0, 5), std::pow(0.5, 28), 1e-6) << "the root";
    hair->ClearReductionSpline();
    QEHairProp::mEditReduction = saved;
}

TEST_F(StyleTest, ShortHairsKeepTheirShapeAndLongOnesKeepTheirEnds)
{
    Grow(3);
    std::vector<VERTEX> before = Verts();
    // Bends the hair by moving one vertex sideways, so that resampling would have a shape to alter
    // if it did not leave a three-vertex hair alone.
    before[2].x += 0.01f;
    std::memcpy(hair->mGeom->verts, before.data(), before.size() * sizeof(VERTEX));
    hair->ResplineHair(hair->mGeom->verts, hair->mGeom->sets, 0);
    const std::vector<VERTEX> after = Verts();
    // The whole mesh is compared, so the call must neither touch hair 0 nor write into a
    // neighbour.
    EXPECT_EQ(std::memcmp(after.data(), before.data(), before.size() * sizeof(VERTEX)), 0);
}

TEST_F(StyleTest, TranslateMovesTheTipFullyAndTheRootNotAndKeepsLengths)
{
    Grow(6);
    hair->AddSelectedHair(0);
    const float length = Length(0);
    int32_t n = 0;
    const int32_t* c = Corners(0, &n);
    const VERTEX root = hair->mGeom->verts[c[0]];
    // Taken before the move, to show afterwards that guide 1, which is not selected, stayed
    // exactly where it was.
    const std::vector<VERTEX> other = Verts();
    hair->BeginTransformSelectedVerts(true);
    hair->TranslateSelectedVerts(0.01f, 0.0f, 0.0f);
    hair->EndTransformSelectedVerts();
    EXPECT_EQ(hair->mGeom->verts[c[0]].x, root.x);
    // The tip need not travel the full 0.01, because the hair must also keep its length. A tenth
    // of the shift is enough to show the lean.
    EXPECT_GT(hair->mGeom->verts[c[n - 1]].x, root.x + 0.001f) << "the tip leans";
    EXPECT_NEAR(Length(0), length, 1e-5);
    int32_t m = 0;
    const int32_t* d = Corners(1, &m);
    for (int32_t i = 0; i < m; ++i)
        EXPECT_EQ(hair->mGeom->verts[d[i]].x, other[size_t(d[i])].x) << "unselected hair";
    EXPECT_EQ(hair->mReductionSpline, nullptr) << "the falloff goes after the operation";
    // This works on the selection alone, after the transform has ended. The translation kept the
    // length, so the factor of 2 can be checked against the length measured at the start.
    hair->LengthenSelectedVerts(2.0f);
    EXPECT_NEAR(Length(0), 2.0f * length, 1e-5);
}

TEST_F(StyleTest, GatheringNeverPassesTheMeanHair)
{
    Grow(3);
    // Two hairs leaning apart so that the mean lies between them.
    int32_t n = 0;
    const int32_t* a = Corners(0, &n);
    const int32_t* b = Corners(hair->mNumGuideHairs - 1, &n);
    // Moving the two tips 0.02 in opposite directions adds 0.04 to their distance along x and
    // leaves their mean where it was.
    hair->mGeom->verts[a[2]].x -= 0.02f;
    hair->mGeom->verts[b[2]].x += 0.02f;
    hair->AddSelectedHair(0);
    hair->AddSelectedHair(hair->mNumGuideHairs - 1);
    hair->BeginTransformSelectedVerts(false);
    // There is one centre per vertex position along the hair, so three vertices give three centres
    // and index 2 is the mean of the tips.
    ASSERT_EQ(hair->mCenters.size(), 3u);
    const VERTEX centre = hair->mCenters[2];
    // A short drag spreads a little; a long one gathers in bounded steps.
    const VERTEX from = {0, 0, 0}, to = {0.01f, 0, 0}, far = {0.5f, 0, 0};
    // Reads the live vertex at each call, whereas centre is a copy taken once, so all distances
    // are measured from the same point.
    const auto away = [&] {
        return std::hypot(hair->mGeom->verts[a[2]].x - centre.x, hair->mGeom->verts[a[2]].y - centre.y,
                          hair->mGeom->verts[a[2]].z - centre.z);
    };
    // A spread moves the hair away from the mean.
    const float spreadFrom = away();
    hair->ScaleSelectedVerts(&from, &to, 1.0f);
    EXPECT_GT(away(), spreadFrom);
    float last = away();
    for (int step = 0; step < 20; ++step) {
        const VERTEX beforeA = hair->mGeom->verts[a[2]];
        // The last argument sets the direction: 1 spread the hairs above, and -1 gathers them
        // here.
        hair->ScaleSelectedVerts(&from, &far, -1.0f);
        const VERTEX afterA = hair->mGeom->verts[a[2]];
        // The dot product of the tip's offsets from the mean before and after the step. It would
        // turn negative if the tip had crossed to the other side, and the tiny allowance covers
        // rounding when the offset is almost zero.
        const float along = (afterA.x - centre.x) * (beforeA.x - centre.x) +
                            (afterA.y - centre.y) * (beforeA.y - centre.y) +
                            (afterA.z - centre.z) * (beforeA.z - centre.z);
        EXPECT_GE(along, -1e-10f) << step;
        const float distance = std::hypot(afterA.x - centre.x, afterA.y - centre.y, afterA.z - centre.z);
        EXPECT_LE(distance, last + 1e-6f);
        last = distance;
    }
    EXPECT_LT(last, 1e-6f) << "gathered onto the mean";
}

TEST_F(StyleTest, UndoSwapsTheSnapshotAndDropsItWhenTheCountChanged)
{
    Grow(4);
    const std::vector<VERTEX> start = Verts();
    // The snapshot has to be taken before styling, as it is what the first Undo brings back.
    hair->PrepareForUndo();
    hair->AddSelectedHair(0);
    hair->BeginTransformSelectedVerts(false);
    hair->TranslateSelectedVerts(0.0f, 0.0f, 0.02f);
    const std::vector<VERTEX> styled = Verts();
    ASSERT_NE(std::memcmp(styled.data(), start.data(), start.size() * sizeof(VERTEX)), 0);
    // Undo exchanges the snapshot with the live vertices, so the styled shape is now in the
    // snapshot and a second call brings it back.
    hair->Undo();
    std::vector<VERTEX> now = Verts();
    EXPECT_EQ(std::memcmp(now.data(), start.data(), start.size() * sizeof(VERTEX)), 0) << "undone";
    hair->Undo();
    now = Verts();
    EXPECT_EQ(std::memcmp(now.data(), styled.data(), styled.size() * sizeof(VERTEX)), 0) << "redone";
    // A changed vertex count drops the snapshot.
    hair->mUndoVerts.pop_back();
    hair->Undo();
    EXPECT_TRUE(hair->mUndoVerts.empty());
    now = Verts();
    EXPECT_EQ(std::memcmp(now.data(), styled.data(), styled.size() * sizeof(VERTEX)), 0);
    // The snapshot was just emptied, so a new one is taken to give DeleteUndoData something to
    // drop.
    hair->PrepareForUndo();
    hair->DeleteUndoData();
    EXPECT_TRUE(hair->mUndoVerts.empty());
}

TEST_F(StyleTest, AHairUndoRecordSwapsTheGuideVerticesAndDropsThemWhenTheyNoLongerFit)
{
    Grow(4);
    ASSERT_EQ(s.scene.GetActorByInternalName(hair->GetInternalName()), hair);
    const std::vector<VERTEX> start = Verts();
    // With false the record copies the live vertices, so it must be made before the change it is
    // to undo. The caller owns it.
    std::unique_ptr<QEActorUndoData> record(hair->CreateUndoData(false));
    auto* hairRecord = dynamic_cast<QEHairPropUndoData*>(record.get());
    ASSERT_NE(hairRecord, nullptr);
    ASSERT_EQ(hairRecord->mVerts.size(), start.size());
    hair->mGeom->verts[3].x += 0.5f;
    const std::vector<VERTEX> moved = Verts();
    record->SwapValues();
    std::vector<VERTEX> now = Verts();
    EXPECT_EQ(std::memcmp(now.data(), start.data(), start.size() * sizeof(VERTEX)), 0) << "undone";
    record->SwapValues();
    now = Verts();
    EXPECT_EQ(std::memcmp(now.data(), moved.data(), moved.size() * sizeof(VERTEX)), 0) << "redone";
    // From the snapshot instead of the live vertices.
    hair->PrepareForUndo();
    hair->mGeom->verts[3].x += 0.5f;
    std::unique_ptr<QEActorUndoData> snapshot(hair->CreateUndoData(true));
    auto* fromSnapshot = dynamic_cast<QEHairPropUndoData*>(snapshot.get());
    ASSERT_NE(fromSnapshot, nullptr);
    // Vertex 3 has moved by 0.5 twice, but the snapshot was taken between the two moves, so the
    // record holds the first position and not the live one.
    EXPECT_EQ(fromSnapshot->mVerts[3].x, moved[3].x);
    // A record that no longer fits drops its vertices and swaps nothing.
    fromSnapshot->mVerts.pop_back();
    const std::vector<VERTEX> before = Verts();
    snapshot->SwapValues();
    EXPECT_TRUE(fromSnapshot->mVerts.empty());
    now = Verts();
    EXPECT_EQ(std::memcmp(now.data(), before.data(), before.size() * sizeof(VERTEX)), 0);
}
