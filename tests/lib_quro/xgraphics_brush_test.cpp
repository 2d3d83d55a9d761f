#include "lib_quro/xgraphics.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "mesh_test_util.h"
#include "rv_base/rv_baseimage.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace xgraphics_brush_test {

namespace {

class BrushGraphics : public XGraphics {
public:
    float NextRandom() { return fRandom.FRandomSgn(); }
};

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (b << 24) | (g << 16) | (r << 8) | a;
}

void Put(RV_BaseImage& image, int x, int y, uint32_t word)
{
    std::memcpy(image.PixelPtr(x, y), &word, 4);
}

uint32_t Word(const RV_BaseImage& image, int x, int y)
{
    uint32_t w;
    std::memcpy(&w, image.PixelPtr(x, y), 4);
    return w;
}

// The number of generator draws a stroke made: the seeded sequence is searched for the value that
// follows the stroke.
int DrawsMade(BrushGraphics& g, unsigned seed)
{
    const float next = g.NextRandom();
    RV_RandomNumberGenerator reference;
    reference.Seed(seed);
    for (int n = 0; n < 4096; n++)
        if (reference.FRandomSgn() == next)
            return n;
    return -1;
}

class XGraphicsBrush : public meshtest::GeometryTest {
protected:
    // A transparent 32-bit target in pixel coordinates, and a 5 x 5 brush whose only opaque texel is
    // the centre one: a dab of side 12.5 then marks the pixels from its centre to about 3 right of it.
    void SetUpSurface(int width, int height)
    {
        ASSERT_EQ(fTarget.Initialize(width, height, 32), 0);
        Clear();
        ASSERT_EQ(fBrush.Initialize(5, 5, 32), 0);
        RV_ImageOps::Clear(fBrush, rgb_color{0, 0, 0, 0});
        Put(fBrush, 2, 2, Argb(255, 255, 255, 255));
        ASSERT_EQ(fGraphics.AttachToImage(fTarget), 0);
        fGraphics.BeginDraw();
        fGraphics.SetTexture(fBrush);
    }
    void Clear() { RV_ImageOps::Clear(fTarget, rgb_color{0, 0, 0, 0}); }
    // Columns where runs of marked pixels start on row y.
    std::vector<int> RunStarts(int y) const
    {
        std::vector<int> starts;
        bool inside = false;
        for (int x = 0; x < fTarget.Width(); x++) {
            const bool marked = Word(fTarget, x, y) != 0;
            if (marked && !inside)
                starts.push_back(x);
            inside = marked;
        }
        return starts;
    }
    std::vector<uint32_t> Pixels() const
    {
        std::vector<uint32_t> all;
        for (int y = 0; y < fTarget.Height(); y++)
            for (int x = 0; x < fTarget.Width(); x++)
                all.push_back(Word(fTarget, x, y));
        return all;
    }

    RV_BaseImage fTarget;
    RV_BaseImage fBrush;
    BrushGraphics fGraphics;
};

// A straight segment of 100 pixels along row 20, control points a third apart.
void Straight(RV_Vector2* p, float x0 = 10, float x1 = 110, float y = 20)
{
    for (int i = 0; i < 4; i++)
        p[i].Set(x0 + (x1 - x0) * static_cast<float>(i) / 3.0f, y);
}

// ---- Spacing and ranges -------------------------------------------------------------------------------

TEST_F(XGraphicsBrush, DabsFallOneWidthApart)
{
    SetUpSurface(140, 40);
    RV_Vector2 p[4];
    Straight(p);
    fGraphics.SeedRandomNumber(3);
    fGraphics._BrushBezier(p, 10, 10, false, 0, 1, -1, 2);
    const std::vector<int> starts = RunStarts(21);
    ASSERT_EQ(starts.size(), 10u);
    for (size_t i = 0; i < starts.size(); i++)
        EXPECT_EQ(starts[i], 10 + 10 * static_cast<int>(i)) << i;
    EXPECT_EQ(DrawsMade(fGraphics, 3), 10);

    // Spacing 2: every second position.
    Clear();
    fGraphics._BrushBezier(p, 10, 10, false, 0, 2, -1, 2);
    EXPECT_EQ(RunStarts(21), (std::vector<int>{10, 30, 50, 70, 90}));
}

// Dabs whose advanced parameter leaves [lo, hi] are not drawn but still draw their random number.
TEST_F(XGraphicsBrush, RangeLimitsTheDrawnDabsOnly)
{
    SetUpSurface(140, 40);
    RV_Vector2 p[4];
    Straight(p);
    fGraphics.SeedRandomNumber(9);
    fGraphics._BrushBezier(p, 10, 10, false, 0, 1, 0.25f, 0.55f);
    // Dabs at 0, 0.1, ... 0.9 advance to 0.1 .. 1.0: those advanced to 0.3, 0.4 and 0.5 are drawn.
    EXPECT_EQ(RunStarts(21), (std::vector<int>{30, 40, 50}));
    EXPECT_EQ(DrawsMade(fGraphics, 9), 10);
}

// Outside the clip by more than its widths: nothing drawn, no random numbers drawn. Just outside
// but within the widths: dabs are computed (and draw numbers).
TEST_F(XGraphicsBrush, SegmentsOutsideTheClip)
{
    SetUpSurface(140, 40);
    struct Case {
        const char* name;
        float x0, x1;
        int draws;
    };
    const Case cases[] = {
        {"far right", 1000, 1100, 0},
        {"far left", -300, -200, 0},
        {"within the widths", -40, -5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RV_Vector2 p[4];
        Straight(p, c.x0, c.x1);
        fGraphics.SeedRandomNumber(21);
        fGraphics._BrushBezier(p, 10, 10, false, 1.0f, 1, -1, 2);
        EXPECT_EQ(DrawsMade(fGraphics, 21), c.draws);
    }
    // A clip rectangle on the left half keeps a stroke on the right half out.
    fGraphics.SetClipRect(RV_Rect(0, 0, 40, 39));
    RV_Vector2 p[4];
    Straight(p, 80, 130);
    fGraphics.SeedRandomNumber(21);
    fGraphics._BrushBezier(p, 10, 10, false, 1.0f, 1, -1, 2);
    EXPECT_EQ(DrawsMade(fGraphics, 21), 0);
    for (uint32_t w : Pixels())
        ASSERT_EQ(w, 0u);
}

// ---- Seeds and orientation ------------------------------------------------------------------------------

TEST_F(XGraphicsBrush, TheSameSeedPlacesTheSameDabs)
{
    SetUpSurface(140, 40);
    // A brush with a bar in its top rows, so that turned dabs differ.
    RV_BaseImage bar;
    ASSERT_EQ(bar.Initialize(8, 8, 32), 0);
    RV_ImageOps::Clear(bar, rgb_color{0, 0, 0, 0});
    for (int x = 0; x < 8; x++)
        for (int y = 0; y < 3; y++)
            Put(bar, x, y, Argb(200, 255, 255, 255));
    fGraphics.SetTexture(bar);
    RV_Vector2 p[4] = {{10, 30}, {40, 0}, {80, 40}, {120, 10}};
    auto stroke = [&](unsigned seed) {
        Clear();
        fGraphics.SeedRandomNumber(seed);
        fGraphics._BrushBezier(p, 6, 14, true, 3.0f, 0.5f, -1, 2);
        return Pixels();
    };
    const std::vector<uint32_t> first = stroke(11);
    const std::vector<uint32_t> again = stroke(11);
    const std::vector<uint32_t> other = stroke(12);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
}

// Without jitter or follow the texture corner (1, 0) sits up and right of the centre; following a
// stroke to the right turns the dab by 270 degrees, bringing it down and right.
TEST_F(XGraphicsBrush, DabOrientation)
{
    SetUpSurface(60, 60);
    RV_BaseImage quadrants;
    ASSERT_EQ(quadrants.Initialize(4, 4, 32), 0);
    const uint32_t colours[2][2] = {{Argb(255, 255, 0, 0), Argb(255, 0, 255, 0)},     // top: left, right
                                    {Argb(255, 0, 0, 255), Argb(255, 255, 255, 0)}};  // bottom
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            Put(quadrants, x, y, colours[y / 2][x / 2]);
    fGraphics.SetTexture(quadrants);
    // One dab: a segment far shorter than the spacing.
    RV_Vector2 p[4];
    Straight(p, 30, 30.5f, 30);
    // Its parameter advances far beyond 1: the range must reach there for the dab to be drawn.
    fGraphics._BrushBezier(p, 24, 24, false, 0, 1, -1, 1000);
    EXPECT_EQ(Word(fTarget, 40, 20), colours[0][1]);
    EXPECT_EQ(Word(fTarget, 20, 20), colours[0][0]);
    EXPECT_EQ(Word(fTarget, 20, 40), colours[1][0]);
    EXPECT_EQ(Word(fTarget, 40, 40), colours[1][1]);

    Clear();
    fGraphics._BrushBezier(p, 24, 24, true, 0, 1, -1, 1000);
    EXPECT_EQ(Word(fTarget, 40, 40), colours[0][1]);
    EXPECT_EQ(Word(fTarget, 20, 40), colours[1][1]);
    EXPECT_EQ(Word(fTarget, 20, 20), colours[1][0]);
}

// ---- World strokes ------------------------------------------------------------------------------------

TEST_F(XGraphicsBrush, WorldStrokeGrowsTheBoxAndDrawsAsInPixels)
{
    SetUpSurface(140, 40);
    RV_Vector2 p[4];
    Straight(p);
    fGraphics.UseBBox(true);
    fGraphics.ClearBBox();
    fGraphics.SeedRandomNumber(5);
    RV_Vector2 world[4] = {p[0], p[1], p[2], p[3]};
    fGraphics.BrushBezier(world, 10, 8, false, 1.0f, 1, -1, 2);
    float box[4];
    fGraphics.GetBBox(&box[0], &box[1], &box[2], &box[3]);
    EXPECT_FLOAT_EQ(box[0], 10 - 6.5f);  // pad 0.65 x max(w0, w1, pen)
    EXPECT_FLOAT_EQ(box[1], 20 - 6.5f);
    EXPECT_FLOAT_EQ(box[2], 110 + 6.5f);
    EXPECT_FLOAT_EQ(box[3], 20 + 6.5f);
    const std::vector<uint32_t> viaWorld = Pixels();

    Clear();
    fGraphics.SeedRandomNumber(5);
    fGraphics._BrushBezier(p, 10, 8, false, 1.0f, 1, -1, 2);
    EXPECT_EQ(Pixels(), viaWorld);
}

// w' = 1 - x / 50: the segment passes behind the eye at x = 50. Six of its sixteen steps lie wholly
// in front; each draws a dab and a number, the rest draw neither.
TEST_F(XGraphicsBrush, SegmentsBehindTheEyeDrawPerStep)
{
    SetUpSurface(140, 40);
    RV_Matrix perspective;
    perspective.m[3] = -0.02f;
    fGraphics.ApplyMatrix(perspective);
    RV_Vector2 p[4];
    Straight(p);
    fGraphics.SeedRandomNumber(17);
    fGraphics.BrushBezier(p, 10, 10, false, 1.0f, 1, -1, 2);
    EXPECT_EQ(DrawsMade(fGraphics, 17), 6);
    int marked = 0;
    for (uint32_t w : Pixels())
        marked += w != 0;
    EXPECT_GT(marked, 0);
}

// ---- Profile strokes -----------------------------------------------------------------------------------

TEST_F(XGraphicsBrush, ProfileStrokeRepeatsAndTracksTheBox)
{
    SetUpSurface(140, 40);
    M_Mesh mesh;
    M_Curve* curve = mesh.AddCurve();
    curve->AddPoint(mesh.NewPoint(RV_Vector2(10, 20), 0), 0, 0);
    curve->AddPoint(mesh.NewPoint(RV_Vector2(110, 20), 0), 1, 0);
    M_Curve* profile = mesh.AddCurve();
    profile->AddPoint(mesh.NewPoint(RV_Vector2(0, 0), 0), 0, 0);
    profile->AddPoint(mesh.NewPoint(RV_Vector2(1, 0), 0), 1, 0);

    fGraphics.ClearBBox();
    fGraphics.SeedRandomNumber(2);
    fGraphics.BrushBezierWithProfile(curve, profile, 1, 0, 1, 10, 10, false, 1.0f, 1, -1, 2);
    // Steps of w x spacing / 2 over the estimate (200 pixels): 1/40 of the piece.
    const int draws = DrawsMade(fGraphics, 2);
    EXPECT_GE(draws, 40);
    EXPECT_LE(draws, 41);
    float box[4];
    fGraphics.GetBBox(&box[0], &box[1], &box[2], &box[3]);
    EXPECT_NEAR(box[0], 10 - 12.5f, 1e-3f);
    EXPECT_NEAR(box[1], 20 - 12.5f, 1e-3f);
    EXPECT_NEAR(box[3], 20 + 12.5f, 1e-3f);
    EXPECT_GT(box[2], 110.0f);
    const std::vector<uint32_t> first = Pixels();
    EXPECT_NE(Word(fTarget, 60, 21), 0u);

    Clear();
    fGraphics.SeedRandomNumber(2);
    fGraphics.BrushBezierWithProfile(curve, profile, 1, 0, 1, 10, 10, false, 1.0f, 1, -1, 2);
    EXPECT_EQ(Pixels(), first);

    // An empty or reversed piece draws nothing.
    Clear();
    fGraphics.SeedRandomNumber(2);
    fGraphics.BrushBezierWithProfile(curve, profile, 1, 0.6f, 0.4f, 10, 10, false, 1.0f, 1, -1, 2);
    EXPECT_EQ(DrawsMade(fGraphics, 2), 0);
}

}  // namespace

}  // namespace xgraphics_brush_test
