#include "lib_quro/xgraphics.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "mesh_test_util.h"
#include "rv_base/rv_baseimage.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

class ProbeGraphics : public XGraphics {
public:
    static RV_Vector2 Displaced(M_Curve* curve, M_Curve* profile, int n, float t)
    {
        return ProfilePoint(MakeProfileMap(curve, profile, n), t);
    }
    int Samples(float len) const { return ProfileSamples(len); }
    const RV_queuedSegment& Record(int i) const { return fQueue[i]; }
    bool NonZero() const { return fExternalNonZero; }
};

class XGraphicsProfile : public meshtest::GeometryTest {
protected:
    M_Curve* Curve(const std::vector<RV_Vector2>& points, bool closed = false)
    {
        M_Curve* curve = fMesh.AddCurve();
        for (size_t i = 0; i < points.size(); i++)
            curve->AddPoint(fMesh.NewPoint(points[i], 0), static_cast<int>(i), 0);
        curve->fClosed = closed;
        return curve;
    }
    // A 32-bit transparent target in pixel coordinates (world = pixels, y down).
    void Attach(int width, int height)
    {
        ASSERT_EQ(fTarget.Initialize(width, height, 32), 0);
        RV_ImageOps::Clear(fTarget, rgb_color{0, 0, 0, 0});
        ASSERT_EQ(fGraphics.AttachToImage(fTarget), 0);
        fGraphics.BeginDraw();
        fGraphics.SetColor(255, 255, 255, 255);
    }
    uint8_t Alpha(int x, int y) const { return fTarget.PixelPtr(x, y)[0]; }
    // Rows of column x whose alpha is at least half.
    int ColumnHeight(int x) const
    {
        int n = 0;
        for (int y = 0; y < fTarget.Height(); y++)
            n += Alpha(x, y) >= 128;
        return n;
    }
    bool Empty() const
    {
        for (int y = 0; y < fTarget.Height(); y++)
            for (int x = 0; x < fTarget.Width(); x++)
                if (Alpha(x, y) != 0)
                    return false;
        return true;
    }

    M_Mesh fMesh;
    RV_BaseImage fTarget;
    ProbeGraphics fGraphics;
};

// ---- The displaced point ------------------------------------------------------------------------------

TEST_F(XGraphicsProfile, AStraightProfileLeavesTheCurveUnchanged)
{
    M_Curve* curve = Curve({{0, 0}, {2, 1}, {4, 0}, {5, 3}});
    for (M_Curve* profile : {Curve({{0, 0}, {1, 0}}), Curve({{-1, 2}, {3, 4}})}) {
        for (int n : {1, 3}) {
            for (float t : {0.0f, 0.1f, 0.37f, 0.5f, 0.9f, 1.0f}) {
                SCOPED_TRACE(testing::Message() << "n " << n << " t " << t);
                const RV_Vector2 d = ProbeGraphics::Displaced(curve, profile, n, t);
                const RV_Vector2 k = curve->GetPercentLocation(t, false);
                EXPECT_NEAR(d.x, k.x, 2e-3f);
                EXPECT_NEAR(d.y, k.y, 2e-3f);
            }
        }
    }
}

// With n = 2 the bump is laid twice: no deviation at the curve's middle, equal ones at its quarters.
TEST_F(XGraphicsProfile, RepeatedProfileRestartsAtTheMiddle)
{
    M_Curve* curve = Curve({{0, 0}, {4, 0}});
    M_Curve* bump = Curve({{0, 0}, {0.5f, 0.3f}, {1, 0}});
    auto deviation = [&](int n, float t) {
        return ProbeGraphics::Displaced(curve, bump, n, t) - curve->GetPercentLocation(t, false);
    };
    const RV_Vector2 middle = deviation(2, 0.5f);
    EXPECT_NEAR(middle.x, 0.0f, 1e-3f);
    EXPECT_NEAR(middle.y, 0.0f, 1e-3f);
    const RV_Vector2 first = deviation(2, 0.25f);
    const RV_Vector2 second = deviation(2, 0.75f);
    EXPECT_GT(first.y, 0.1f);
    EXPECT_NEAR(first.x, second.x, 1e-3f);
    EXPECT_NEAR(first.y, second.y, 1e-3f);
    // Once over the whole curve, the bump's top sits at the middle, scaled by length / span.
    EXPECT_GT(deviation(1, 0.5f).y, first.y);
}

// A profile without horizontal extent cannot be scaled: the curve is drawn as it is.
TEST_F(XGraphicsProfile, AProfileWithoutSpanLeavesTheCurve)
{
    M_Curve* curve = Curve({{0, 0}, {4, 0}});
    M_Curve* upright = Curve({{0, 0}, {0, 1}});
    const RV_Vector2 d = ProbeGraphics::Displaced(curve, upright, 1, 0.5f);
    EXPECT_NEAR(d.x, 2.0f, 1e-3f);
    EXPECT_NEAR(d.y, 0.0f, 1e-3f);
}

TEST_F(XGraphicsProfile, LengthEstimateAndSampleCounts)
{
    Attach(16, 16);
    M_Curve* curve = Curve({{0, 0}, {100, 0}});
    M_Curve* profile = Curve({{0, 0}, {1, 0}});
    // The world length 100 spans the diagonal from -0.707 len to 0.707 len: 200 pixels at scale 1.
    EXPECT_NEAR(fGraphics.ComputeProfileCurveLength(curve, profile, 1, 0, 1), 200.0f, 1.5f);
    EXPECT_NEAR(fGraphics.ComputeProfileCurveLength(curve, profile, 4, 0.25f, 0.75f), 100.0f, 1.5f);

    struct Case {
        float len;
        bool antiAliased;
        int samples;
    };
    const Case cases[] = {
        {100, false, 20}, {101, false, 20},   {105, false, 22},   {1, false, 2},
        {0, false, 2},    {1e6f, false, 256}, {1e6f, true, 2048}, {5000, true, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.len);
        fGraphics.EnableExternalRaster(c.antiAliased);
        EXPECT_EQ(fGraphics.Samples(c.len), c.samples);
    }
}

// ---- Width-profiled strokes ------------------------------------------------------------------------------

// A horizontal stroke from x = 10 to 110 on row 30: the column heights follow the width rule.
TEST_F(XGraphicsProfile, ThickStrokeWidths)
{
    struct Case {
        const char* name;
        float w0, w1;
        int column;
        int height;
    };
    const Case cases[] = {
        {"constant start", 8, 8, 20, 8},       {"constant middle", 8, 8, 60, 8},
        {"constant end", 8, 8, 100, 8},        {"from a point: middle is half", 0, 20, 60, 10},
        {"from a point: start", 0, 20, 11, 0}, {"from a point: near the end", 0, 20, 108, 20},
    };
    for (bool antiAliased : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (antiAliased ? " anti-aliased" : ""));
            Attach(120, 60);
            fGraphics.EnableExternalRaster(antiAliased);
            M_Curve* curve = Curve({{10, 30}, {110, 30}});
            M_Curve* profile = Curve({{0, 0}, {1, 0}});
            fGraphics.DrawBezierThickWithProfile(curve, profile, 1, 0, 1, c.w0, c.w1, -1, 2);
            EXPECT_NEAR(ColumnHeight(c.column), c.height, 1);
            EXPECT_FALSE(fGraphics.NonZero());
        }
    }
}

// Round a closed curve the look-ahead past the end wraps to the start: the stroke closes evenly.
TEST_F(XGraphicsProfile, ThickStrokeRoundAClosedCurve)
{
    Attach(60, 60);
    M_Curve* ring = Curve({{10, 30}, {30, 10}, {50, 30}, {30, 50}}, true);
    M_Curve* profile = Curve({{0, 0}, {1, 0}});
    fGraphics.DrawBezierThickWithProfile(ring, profile, 1, 0, 1, 6, 6, -1, 2);
    for (int x : {9, 10, 11})
        EXPECT_EQ(Alpha(x, 30), 255) << x;
    EXPECT_EQ(Alpha(30, 30), 0);
    EXPECT_EQ(Alpha(2, 30), 0);
}

TEST_F(XGraphicsProfile, ThickStrokeClampedRange)
{
    Attach(120, 60);
    M_Curve* curve = Curve({{10, 30}, {110, 30}});
    M_Curve* profile = Curve({{0, 0}, {1, 0}});
    fGraphics.DrawBezierThickWithProfile(curve, profile, 1, 0.1f, 0.2f, 8, 8, 0.3f, 0.9f);
    EXPECT_TRUE(Empty());
    // Clamped to [0.5, 1]: only the right half.
    fGraphics.DrawBezierThickWithProfile(curve, profile, 1, 0, 1, 8, 8, 0.5f, 1.0f);
    EXPECT_EQ(ColumnHeight(40), 0);
    EXPECT_NEAR(ColumnHeight(80), 8, 1);
}

TEST_F(XGraphicsProfile, ThinLineAlongTheDisplacedPiece)
{
    Attach(120, 60);
    M_Curve* curve = Curve({{10, 30}, {110, 30}});
    M_Curve* profile = Curve({{0, 0}, {1, 0}});
    fGraphics.DrawBezierWithProfile(curve, profile, 1, 0.3f, 0.3f);
    EXPECT_TRUE(Empty());
    fGraphics.DrawBezierWithProfile(curve, profile, 1, 0.0f, 0.5f);
    EXPECT_EQ(Alpha(40, 30), 255);
    EXPECT_EQ(ColumnHeight(40), 1);
    EXPECT_EQ(Alpha(80, 30), 0);
}

// ---- Filled outlines ------------------------------------------------------------------------------------

TEST_F(XGraphicsProfile, ProfilePiecesOutlineAShape)
{
    // A closed, smooth curve around (30, 30) with a straight profile: its inside is filled.
    Attach(60, 60);
    M_Curve* ring = Curve({{10, 30}, {30, 10}, {50, 30}, {30, 50}}, true);
    M_Curve* profile = Curve({{0, 0}, {1, 0}});
    fGraphics.BeginShape();
    fGraphics.AddBezierWithProfile(ring, profile, 1, 0.0f, 0.5f);
    fGraphics.AddBezierWithProfile(ring, profile, 1, 0.5f, 0.5f);  // empty piece: no edges
    fGraphics.AddBezierWithProfile(ring, profile, 1, 0.5f, 1.0f);
    EXPECT_TRUE(fGraphics.EndShape());
    EXPECT_EQ(Alpha(30, 30), 255);
    EXPECT_EQ(Alpha(2, 2), 0);
}

// Queued with the anti-aliasing rasteriser: a profile piece and a plain Bezier queued against the
// outline's direction are reversed (the piece's fractions swapped) and chained, so the shape closes.
TEST_F(XGraphicsProfile, QueuedProfilePiecesAreChainedAndReversed)
{
    Attach(60, 60);
    fGraphics.EnableExternalRaster(true);
    const RV_Vector2 a(10, 10), b(50, 10), c(30, 50);
    M_Curve* ab = Curve({a, b});
    M_Curve* cb = Curve({c, b});
    M_Curve* profile = Curve({{0, 0}, {1, 0}});
    fGraphics.BeginShape();
    fGraphics.AddBezierWithProfile(ab, profile, 1, 0, 1);
    fGraphics.AddBezierWithProfile(cb, profile, 1, 0, 1);
    RV_Vector2 ac[4] = {a, a + (c - a) * 0.25f, a + (c - a) * 0.75f, c};
    fGraphics.AddBezier(ac);
    EXPECT_EQ(Alpha(30, 23), 0);  // queued: nothing drawn yet
    fGraphics.EndShape();

    const RV_queuedSegment& second = fGraphics.Record(1);
    EXPECT_EQ(second.kind, 1);
    EXPECT_EQ(second.curve, cb);
    EXPECT_EQ(second.t0, 1.0f);
    EXPECT_EQ(second.t1, 0.0f);
    EXPECT_NEAR(second.points[0].x, b.x, 1e-3f);
    const RV_queuedSegment& third = fGraphics.Record(2);
    EXPECT_EQ(third.kind, 0);
    EXPECT_EQ(third.points[0].x, c.x);
    EXPECT_EQ(third.points[3].x, a.x);
    EXPECT_EQ(Alpha(30, 23), 255);
    EXPECT_EQ(Alpha(5, 40), 0);
}

}  // namespace
