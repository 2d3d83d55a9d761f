#include "rv_base/rv_graphics.h"

#include "graphics_fixture.h"
#include "rv_base/rv_colorops.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace rv_graphics_stroke_test {

namespace {

// Exposes the crossing rows of the last shape and the pixel-line pen.
class StrokeProbe : public RV_Graphics {
public:
    std::vector<int> SortedRowX(int y) const
    {
        std::vector<int> xs;
        for (const RV_crossing& c : fRows[y].crossings)
            xs.push_back(c.x);
        std::sort(xs.begin(), xs.end());
        return xs;
    }
    RV_Point IntPen() const { return fIntPen; }
};

using Surface = GfxSurface<StrokeProbe>;

// w' = 3 - x and z' = 1: world points with x > 2 lie behind the near plane.
RV_Matrix DepthFromX()
{
    RV_Matrix m;
    m.m[3] = -1.0f;
    m.m[15] = 3.0f;
    m.m[14] = 1.0f;
    return m;
}

// A straight cubic whose parameter runs evenly along it: B(t) = a + t (b - a).
void Straight(RV_Vector2* p, RV_Vector2 a, RV_Vector2 b)
{
    p[0] = a;
    p[1] = a + (b - a) * (1.0f / 3.0f);
    p[2] = a + (b - a) * (2.0f / 3.0f);
    p[3] = b;
}

TEST(RV_GraphicsStroke, PenLinesFollowThePenAndTheTransform)
{
    Surface s(20, 20);
    s.g.MoveTo(2, 2);
    s.g.LineTo(50, 2);   // runs off the right edge
    s.g.LineTo(50, 10);  // wholly outside: nothing, but the pen moves
    s.g.LineTo(5.0f, 10.0f);
    GfxPixelSet expected = GfxBox(2, 2, 19, 2);
    for (const auto& p : GfxBox(5, 10, 19, 10))
        expected.insert(p);
    EXPECT_EQ(expected, s.Changed());

    Surface t(20, 20);
    t.g.Translate(5.0f, 6.0f);
    t.g.HLine(4, 0, 0);
    t.g.VLine(2, 4, 10);
    expected = GfxBox(5, 6, 9, 6);
    for (const auto& p : GfxBox(15, 8, 15, 10))
        expected.insert(p);
    EXPECT_EQ(expected, t.Changed());

    Surface f(20, 20);
    f.g.FrameRect(RV_Rect(2, 3, 6, 5));
    GfxPixelSet frame = GfxBox(2, 3, 6, 5);
    frame.erase({3, 4});
    frame.erase({4, 4});
    frame.erase({5, 4});
    EXPECT_EQ(frame, f.Changed());
}

TEST(RV_GraphicsStroke, LinesAcrossTheNearPlaneDrawTheFrontPartFromTheFront)
{
    Surface s(10, 10);
    s.g.ApplyMatrix(DepthFromX());
    s.g.DrawLine(3.0f, 6.0f, 0.0f, 0.0f);  // behind -> front: cut at (2, 4) in pixels
    const GfxPixelSet changed = s.Changed();
    EXPECT_TRUE(changed.count({0, 0}));
    EXPECT_TRUE(changed.count({2, 4}));
    for (const auto& p : changed) {
        EXPECT_LE(p.first, 2);
        EXPECT_LE(p.second, 4);
    }
    // Drawn from the front end to the cut, so the pixel pen ends at the cut.
    EXPECT_EQ(RV_Point(2, 4), s.g.IntPen());

    Surface behind(10, 10);
    behind.g.ApplyMatrix(DepthFromX());
    behind.g.DrawLine(2.5f, 0.0f, 3.0f, 6.0f);
    EXPECT_TRUE(behind.Changed().empty());
}

TEST(RV_GraphicsStroke, BezierLinesByPenWidth)
{
    RV_Vector2 p[4];
    Straight(p, RV_Vector2(10.0f, 20.0f), RV_Vector2(50.0f, 20.0f));

    Surface thin(64, 40);
    thin.g.DrawBezier(p);
    EXPECT_EQ(GfxBox(10, 20, 50, 20), thin.Changed());

    // Pen 3: a filled stroke of half width (3 - 1) / 2 whose ends are straight cap edges across the
    // curve, so every covered row has the same extent.
    Surface thick(64, 40);
    thick.g.SetPenWidth(3);
    thick.g.DrawBezier(p);
    EXPECT_EQ(GfxBox(11, 19, 50, 20), thick.Changed());

    // A Bezier with control points behind the viewer draws its front part only.
    Surface cut(20, 20);
    cut.g.ApplyMatrix(DepthFromX());
    RV_Vector2 q[4] = {{0.0f, 0.0f}, {1.0f, 1.0f}, {3.5f, 2.0f}, {4.0f, 3.0f}};
    cut.g.DrawBezier(q);
    const GfxPixelSet changed = cut.Changed();
    EXPECT_FALSE(changed.empty());
    for (const auto& px : changed)
        EXPECT_LE(px.first, 2) << px.second;  // x / (3 - x) stays below 2 in front
}

// A wide stroke whose curve runs just off the target still covers the target's edge pixels its
// band reaches: the same as the part of a larger target that the smaller one would show.
TEST(RV_GraphicsStroke, AStrokeJustOffTheTargetCoversTheEdgePixelsItReaches)
{
    constexpr int kW = 40, kH = 30, kMargin = 10;
    struct Case {
        const char* edge;
        RV_Vector2 a, b;  // the curve's ends in the small target's pixels
    } cases[] = {
        {"right", {kW + 1.3f, 4.2f}, {kW + 1.3f, 25.3f}},
        {"left", {-2.2f, 3.3f}, {-1.8f, 26.2f}},
        {"top", {5.3f, -2.2f}, {33.7f, -2.2f}},
        {"bottom", {6.2f, kH + 1.2f}, {32.8f, kH + 1.7f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        Surface small(kW, kH), large(kW + 2 * kMargin, kH + 2 * kMargin);
        for (Surface* s : {&small, &large}) {
            const float shift = s == &large ? static_cast<float>(kMargin) : 0.0f;
            RV_Vector2 p[4];
            Straight(p, RV_Vector2(c.a.x + shift, c.a.y + shift), RV_Vector2(c.b.x + shift, c.b.y + shift));
            s->g.SetColor(RV_ColorOps::Red);
            s->g.BeginShape();
            EXPECT_TRUE(s->g.AddBezierThick(p, 7.0f, 7.0f, -1.0f, 2.0f));
            s->g.EndShape();
        }
        GfxPixelSet expected;
        for (const auto& px : large.Changed())
            if (px.first >= kMargin && px.first < kMargin + kW && px.second >= kMargin &&
                px.second < kMargin + kH)
                expected.insert({px.first - kMargin, px.second - kMargin});
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(expected, small.Changed());
    }
}

TEST(RV_GraphicsStroke, ThinStrokeHalfWidthsBySmoothingAndExternalRaster)
{
    struct Case {
        const char* name;
        bool smoothing;
        bool external;
        std::vector<int> crossings;  // of row 30 for the vertical stroke at x = 20
    } cases[] = {
        {"plain: widths 2, then 1, half width 0.5", false, false, {20, 21}},
        {"smoothing: width 1, then 0, the sides coincide", true, false, {21, 21}},
        // The external raster fills from coverage and keeps no crossings: its sides at 19.5 and
        // 20.5 cover half of pixels 19 and 20 (pixel x spans x .. x + 1), where the width raised
        // to 2 would cover both wholly.
        {"external raster: width 1 stays, half width 0.5", false, true, {}},
    };
    for (const Case& c : cases) {
        Surface s(40, 60);
        s.Snapshot();
        s.g.SetSmoothing(c.smoothing);
        s.g.EnableExternalRaster(c.external);
        ASSERT_EQ(c.external, s.g.ExternalRaster());
        RV_Vector2 p[4];
        Straight(p, RV_Vector2(20.0f, 10.0f), RV_Vector2(20.0f, 50.0f));
        s.g.DrawBezierThick(p, 1.0f, 1.0f, -1.0f, 2.0f);
        EXPECT_EQ(c.crossings, s.g.SortedRowX(30)) << c.name;
        if (c.external) {
            EXPECT_EQ(std::make_pair(19, 20), s.RowExtent(30)) << c.name;
            for (int x : {19, 20})
                EXPECT_NEAR(127, s.Red(x, 30), 2) << c.name << ", x " << x;
        }
    }
}

TEST(RV_GraphicsStroke, PartialStrokeKeepsTheWholeCurvesWidths)
{
    // Vertical curve at x = 30 from y = 0 to 100 in 20 steps of t (tolerance 5); widths 6 -> 2 with
    // the external raster off become half widths 2.5 -> 0.5 by smooth step over the whole curve.
    Surface s(60, 110);
    RV_Vector2 p[4];
    Straight(p, RV_Vector2(30.0f, 0.0f), RV_Vector2(30.0f, 100.0f));
    s.g.DrawBezierThick(p, 6.0f, 2.0f, 0.25f, 0.75f);
    // The stroke starts with the step that reaches t = 0.25 (from t = 0.2) and ends with the one
    // that reaches 0.75; both ends are capped.
    EXPECT_EQ(std::make_pair(-1, -1), s.RowExtent(19));
    EXPECT_NE(-1, s.RowExtent(20).first);
    EXPECT_NE(-1, s.RowExtent(74).first);
    EXPECT_EQ(std::make_pair(-1, -1), s.RowExtent(75));
    struct Row {
        int y;
        int first, last;
    } rows[] = {
        {30, 28, 32},  // t 0.3: half width 2.068 (restarted over 0.25 .. 0.75 it would be 2.444)
        {35, 29, 31},  // t 0.35: 1.937 (restarted: 2.292, columns 28 .. 32)
        {50, 29, 31},  // t 0.5: 1.5
    };
    for (const Row& r : rows)
        EXPECT_EQ(std::make_pair(r.first, r.last), s.RowExtent(r.y)) << r.y;
}

TEST(RV_GraphicsStroke, CollapsedHandlesKeepTheCapsAcrossTheCurve)
{
    // The first and last handles lie on their end points; the caps still stand across the curve
    // (a zero tangent would tilt them), so every covered row has the same extent.
    Surface s(40, 60);
    RV_Vector2 p[4] = {{20.0f, 10.0f}, {20.0f, 10.0f}, {20.0f, 50.0f}, {20.0f, 50.0f}};
    s.g.DrawBezierThick(p, 5.0f, 5.0f, -1.0f, 2.0f);
    EXPECT_EQ(GfxBox(19, 10, 22, 49), s.Changed());
}

TEST(RV_GraphicsStroke, EndCapIsACircleOfTheWidthInPixels)
{
    Surface s(40, 40);
    s.g.Scale(4.0f, 4.0f);         // moves the centre, not the width
    s.g.SetBezierTolerance(0.5f);  // arcs close to the circle
    s.g.DrawEndCap(RV_Vector2(5.0f, 5.0f), 10.0f);
    const GfxPixelSet changed = s.Changed();
    for (const auto& p : GfxBox(10, 10, 30, 30)) {
        // The span filler paints column c for the outline's x around c - 0.5.
        const float dx = static_cast<float>(p.first) - 0.5f - 20.0f;
        const float dy = static_cast<float>(p.second) - 20.0f;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d < 4.2f) {
            EXPECT_TRUE(changed.count(p)) << p.first << "," << p.second;
        }
        if (d > 5.8f) {
            EXPECT_FALSE(changed.count(p)) << p.first << "," << p.second;
        }
    }

    Surface behind(40, 40);
    RV_Matrix flip;
    flip.m[15] = -1.0f;  // w' = -1
    behind.g.ApplyMatrix(flip);
    behind.g.DrawEndCap(RV_Vector2(-20.0f, -20.0f), 10.0f);
    EXPECT_TRUE(behind.Changed().empty());
}

TEST(RV_GraphicsStroke, OutlinesSwitchNoiseOffAndDrawStraightSidesWithoutSmoothing)
{
    Surface quiet(60, 60);
    quiet.g.FrameCircle(RV_Vector2(30.0f, 30.0f), 20.0f);
    Surface noisy(60, 60);
    noisy.g.EnableBezierNoise(6, 4, 3);
    noisy.g.FrameCircle(RV_Vector2(30.0f, 30.0f), 20.0f);
    EXPECT_TRUE(noisy.g.IsBezierNoiseOn());
    EXPECT_EQ(quiet.Changed(), noisy.Changed());

    Surface r(40, 30);
    r.g.SetColor(RV_ColorOps::Black);
    r.g.SetSmoothing(true);
    r.g.FrameRoundedRect(RV_Rect(5, 5, 35, 25), 6);
    EXPECT_TRUE(r.g.Smoothing());
    for (int x = 11; x <= 29; ++x)
        EXPECT_EQ(0, r.Red(x, 5)) << x;  // straight side: full black
    bool soft = false;
    for (const auto& p : GfxBox(5, 5, 11, 11))
        soft = soft || (r.Red(p.first, p.second) > 0 && r.Red(p.first, p.second) < 255);
    EXPECT_TRUE(soft);  // anti-aliased corner
}

TEST(RV_GraphicsStroke, BoundingBoxMargins)
{
    RV_Vector2 p[4];
    Straight(p, RV_Vector2(10.0f, 10.0f), RV_Vector2(40.0f, 10.0f));
    struct Case {
        const char* name;
        float minX, minY, maxX, maxY;
        void (*draw)(RV_Graphics&, RV_Vector2*);
    } cases[] = {
        {"thick stroke: half the larger width", 6.0f, 6.0f, 44.0f, 14.0f,
         [](RV_Graphics& g, RV_Vector2* q) { g.DrawBezierThick(q, 4.0f, 8.0f, -1.0f, 2.0f); }},
        {"Bezier line: half the pen", 9.5f, 9.5f, 40.5f, 10.5f,
         [](RV_Graphics& g, RV_Vector2* q) { g.DrawBezier(q); }},
        {"plain line: nothing", 1000000.0f, 1000000.0f, -1000000.0f, -1000000.0f,
         [](RV_Graphics& g, RV_Vector2*) { g.DrawLine(10.0f, 10.0f, 40.0f, 10.0f); }},
    };
    for (const Case& c : cases) {
        Surface s(64, 32);
        s.g.UseBBox(true);
        s.g.ClearBBox();
        c.draw(s.g, p);
        float b[4];
        s.g.GetBBox(&b[0], &b[1], &b[2], &b[3]);
        EXPECT_FLOAT_EQ(c.minX, b[0]) << c.name;
        EXPECT_FLOAT_EQ(c.minY, b[1]) << c.name;
        EXPECT_FLOAT_EQ(c.maxX, b[2]) << c.name;
        EXPECT_FLOAT_EQ(c.maxY, b[3]) << c.name;
    }
}

}  // namespace

// Strokes added to one shape fill as one polygon by the non-zero rule: their union, as separate
// strokes would paint it, and their overlap is painted once, so a translucent outline keeps one
// colour where its segments cross; even-odd would have left the crossing empty.
TEST(RV_GraphicsStroke, StrokesAddedToOneShapeFillTheirUnionOnce)
{
    RV_Vector2 across[4], down[4];
    Straight(across, RV_Vector2(4.0f, 20.0f), RV_Vector2(36.0f, 20.0f));
    Straight(down, RV_Vector2(20.0f, 4.0f), RV_Vector2(20.0f, 36.0f));

    Surface apart(40, 40);
    apart.g.SetColor(rgb_color{0, 0, 0, 255});
    apart.g.DrawBezierThick(across, 6.0f, 6.0f, -1.0f, 2.0f);
    apart.g.DrawBezierThick(down, 6.0f, 6.0f, -1.0f, 2.0f);

    struct Case {
        bool nonZero;
        uint8_t alpha;
    };
    for (const Case c : {Case{true, 255}, Case{true, 128}, Case{false, 255}}) {
        SCOPED_TRACE(testing::Message() << "non-zero " << c.nonZero << ", alpha " << int(c.alpha));
        Surface one(40, 40);
        one.g.SetColor(rgb_color{0, 0, 0, c.alpha});
        one.g.SetNonZeroFill(c.nonZero);
        one.g.BeginShape();
        EXPECT_TRUE(one.g.AddBezierThick(across, 6.0f, 6.0f, -1.0f, 2.0f));
        EXPECT_TRUE(one.g.AddBezierThick(down, 6.0f, 6.0f, -1.0f, 2.0f));
        one.g.EndShape();
        one.g.SetNonZeroFill(false);
        const GfxPixelSet changed = one.Changed();
        if (!c.nonZero) {
            EXPECT_FALSE(changed.count({20, 20}));  // even-odd: the crossing cancels
            continue;
        }
        EXPECT_EQ(apart.Changed(), changed);
        const uint32_t arm = one.Raw(8, 20);
        for (const auto& p : changed)
            EXPECT_EQ(arm, one.Raw(p.first, p.second)) << p.first << "," << p.second;
    }
}

// A stroke with a control point behind the viewer is not added: the caller draws it on its own.
TEST(RV_GraphicsStroke, AStrokeCutByTheNearPlaneIsLeftToItsOwnShape)
{
    Surface s(40, 40);
    s.g.ApplyMatrix(DepthFromX());
    RV_Vector2 p[4];
    Straight(p, RV_Vector2(0.0f, 0.5f), RV_Vector2(4.0f, 0.5f));  // its end has w < 0
    s.g.SetNonZeroFill(true);
    s.g.BeginShape();
    EXPECT_FALSE(s.g.AddBezierThick(p, 4.0f, 4.0f, -1.0f, 2.0f));
    s.g.EndShape();
    EXPECT_TRUE(s.Changed().empty());
}

}  // namespace rv_graphics_stroke_test
