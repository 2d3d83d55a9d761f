#include "lib_quro/meshlayer.h"

#include "lib_quro/qurodoc.h"
#include "lib_quro/xgraphics.h"
#include "tests/lib_quro/m_mesh_test_util.h"
#include "tests/lib_quro/skeleton_test_util.h"

#include <gtest/gtest.h>

namespace {

using meshtest::MakeCurve;

// The rest-frame display steps drawing and rendering share, reachable from the tests.
class ExposedMeshLayer : public MeshLayer {
public:
    using MeshLayer::PreviewRestFrame;
    using MeshLayer::RestoreRestFrame;
};
using meshtest::XY;

// A document with a followed vector layer holding one curve, and an artwork layer of two points at
// (x0, 0) and (x1, 1) (middle line y = 0.5) that bends along it.
class BendTest : public ::testing::Test {
protected:
    void Build(const std::vector<XY>& path, bool closed, float x0, float x1, float following)
    {
        fPath = static_cast<MeshLayer*>(QuroLayer::CreateLayer(QuroLayer::LT_VECTOR));
        fCurve = MakeCurve(*fPath->Mesh(), path, closed);
        for (int i = 0; i < fCurve->GetNumPoints(); i++)
            fCurve->GetCurvature(i)->SetValue(0, 0.0f);  // corners: straight sides
        fArt = new ExposedMeshLayer();
        MakeCurve(*fArt->Mesh(), {{x0, 0.0f}, {x1, 1.0f}}, false);
        fDoc.AddLayer(fPath, true);
        fDoc.AddLayer(fArt, true);
        fPath->SetCurFrame(0);
        fArt->SetFollowingCurve(fPath, fCurve, following, true);
        fArt->fFollowing.SetValue(0, following);
        fArt->SetCurFrame(1);
    }
    RV_Vector2 Pos(int i) const { return fArt->Mesh()->GetPoint(i)->fPos; }
    // The followed curve's point at fraction t of its length (within a segment the curve's own
    // parameter, which these tests do not restate).
    RV_Vector2 On(float t) const { return fCurve->GetPercentLocation(t, false); }

    QuroDoc fDoc;
    MeshLayer* fPath = nullptr;
    ExposedMeshLayer* fArt = nullptr;
    M_Curve* fCurve = nullptr;
};

// An open straight curve of length 10 along x.
TEST_F(BendTest, OpenCurvePlacesTheArtworkByFollowing)
{
    struct Row {
        float following, x0, x1, left, right;
    } rows[] = {
        {0.0f, 0.0f, 2.0f, 0.0f, 0.2f},  // the first fifth
        {1.0f, 0.0f, 2.0f, 0.8f, 1.0f},  // the last fifth
        {0.5f, 3.0f, 5.0f, 0.4f, 0.6f},
        {0.7f, -6.0f, 6.0f, 0.0f, 1.0f},  // wider than the curve: span 1, shift 0
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.following);
        Build({{0, 0}, {10, 0}}, false, row.x0, row.x1, row.following);
        EXPECT_VEC2_NEAR(Pos(0), On(row.left).x, -0.5f, 1e-3f);
        EXPECT_VEC2_NEAR(Pos(1), On(row.right).x, 0.5f, 1e-3f);
        ASSERT_TRUE(fArt->BendWithCurve());
    }
}

// A closed square of side 10 (length 40) from the origin, counter-clockwise, artwork 2 wide (a
// twentieth). Following 0.6 starts at 24 along, on the top side heading -x, whose left is -y; at
// 0.99 the artwork starts on the left side heading -y and its right end wraps onto the bottom side.
TEST_F(BendTest, ClosedCurveStartsAtFollowingAndWraps)
{
    const std::vector<XY> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    Build(square, true, 0.0f, 2.0f, 0.6f);
    EXPECT_VEC2_NEAR(Pos(0), On(0.6f).x, 10.5f, 1e-3f);
    EXPECT_VEC2_NEAR(Pos(1), On(0.65f).x, 9.5f, 1e-3f);
    EXPECT_GT(Pos(0).x, Pos(1).x);
    Build(square, true, 0.0f, 2.0f, 0.99f);
    EXPECT_VEC2_NEAR(Pos(0), -0.5f, On(0.99f).y, 1e-3f);
    EXPECT_VEC2_NEAR(Pos(1), On(0.04f).x, 0.5f, 1e-3f);
    EXPECT_GT(Pos(1).x, 0.0f);
}

// All points on one vertical line: the artwork stands at following x shift.
TEST_F(BendTest, ZeroWidthArtworkStandsAtItsShift)
{
    Build({{0, 0}, {10, 0}}, false, 3.0f, 3.0f, 0.25f);
    EXPECT_VEC2_NEAR(Pos(0), On(0.25f).x, -0.5f, 1e-3f);
    EXPECT_VEC2_NEAR(Pos(1), On(0.25f).x, 0.5f, 1e-3f);
}

TEST_F(BendTest, NonVectorFollowedLayerLeavesThePointsUnbent)
{
    Build({{0, 0}, {10, 0}}, false, 0.0f, 2.0f, 0.0f);
    QuroLayer* note = QuroLayer::CreateLayer(QuroLayer::LT_NOTE);
    fDoc.AddLayer(note, true);
    fArt->SetFollowingCurve(note, fCurve, 0.0f, true);
    fArt->SetCurFrame(1);
    EXPECT_FALSE(fArt->BendWithCurve());
    EXPECT_VEC2_NEAR(Pos(0), 0.0f, 0.0f, 1e-6f);
    EXPECT_VEC2_NEAR(Pos(1), 2.0f, 1.0f, 1e-6f);

    fArt->SetFollowingCurve(fPath, fCurve, 0.0f, false);  // bending off
    fArt->SetCurFrame(1);
    EXPECT_FALSE(fArt->BendWithCurve());
    EXPECT_VEC2_NEAR(Pos(1), 2.0f, 1.0f, 1e-6f);
}

// The rest frame shows the artwork as drawn; only the curve-following tool shows it bent there, for
// the drawing's duration.
TEST_F(BendTest, TheRestFrameIsUnbentOutsideTheFollowTool)
{
    Build({{0, 0}, {10, 0}}, false, 0.0f, 2.0f, 1.0f);
    EXPECT_VEC2_NEAR(Pos(1), On(1.0f).x, 0.5f, 1e-3f);
    fArt->SetCurFrame(0);
    EXPECT_VEC2_NEAR(Pos(0), 0.0f, 0.0f, 1e-6f);
    EXPECT_VEC2_NEAR(Pos(1), 2.0f, 1.0f, 1e-6f);

    // With the tool at frame 0 drawing and rendering bend the points for display, then put them back.
    fDoc.SetCurFrame(0);
    EXPECT_FALSE(fArt->PreviewRestFrame(&fDoc));
    fDoc.SetCurrentTool("RV_FollowCurve");
    ASSERT_TRUE(fArt->PreviewRestFrame(&fDoc));
    EXPECT_VEC2_NEAR(Pos(1), On(1.0f).x, 0.5f, 1e-3f);
    fArt->RestoreRestFrame();
    EXPECT_VEC2_NEAR(Pos(1), 2.0f, 1.0f, 1e-6f);
    RV_BaseImage image;
    image.Initialize(32, 32, 32);
    XGraphics g;
    g.AttachToImage(image);
    g.BeginDraw();
    QuroLayerDrawMode mode;
    QuroDrawStatus status;
    fArt->DrawMe(&fDoc, &g, nullptr, &mode, nullptr, &status, nullptr);
    EXPECT_VEC2_NEAR(Pos(1), 2.0f, 1.0f, 1e-6f);
    EXPECT_VEC2_NEAR(fArt->Mesh()->GetPoint(1)->fTempPos, 2.0f, 1.0f, 1e-6f);
}

}  // namespace
