/*
 * Checks a drawing surface laid over an in-memory image, from the view transform and matrix stack
 * to clipping, stored settings, pixel access and the bounding box. A typical test builds a zeroed
 * image, puts a surface on it, changes a setting and compares the outcome with values worked out
 * by hand. The surface draws straight into the image's own memory, so the image is declared first
 * and outlives it. View settings are made before BeginDraw, which takes them into the transform. A
 * small derived class opens up inner state such as the clip rectangle and the matrix depth.
 */
#include "rv_base/rv_graphics.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_result.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Exposes the state the surface keeps for derived surfaces.
class ProbeGraphics : public RV_Graphics {
public:
    using RV_Graphics::RV_Graphics;
    bool AxisAligned() const { return fAxisAligned; }
    int MatrixDepth() const { return fMatrixDepth; }
    RV_Rect ClipRect() const { return fClipRect; }
    const RV_image& ClipImage() const { return fClipImage; }
    uint16_t Color15() const { return fColor15; }
    uint16_t Color16() const { return fColor16; }
    uint32_t Color32() const { return fColor32; }
    int NoiseWavelength() const { return fNoiseWavelength; }
};

// Owns a cleared pixel buffer for one test. The overloaded address operator returns the buffer's
// RV_image, so `&img` can be passed wherever a surface wants its target; it is not the address of
// this struct.
struct Image {
    Image(int w, int h, int depth)
    {
        // A constructor cannot hold a fatal ASSERT, so a failed Initialize is recorded and the
        // lines below still run.
        EXPECT_EQ(RV_OK, buffer.Initialize(w, h, depth));
        // Clears by row bytes rather than by width, so padding at the row ends is zeroed too. The
        // cast comes before the product to keep it out of int arithmetic.
        std::memset(buffer.Bits(), 0, static_cast<size_t>(buffer.RowBytes()) * h);
    }
    const RV_image* operator&() const { return buffer.Image(); }
    RV_BaseImage buffer;
};

TEST(RV_GraphicsView, CentredViewMapsHeightToTwoUnits)
{
    // The target is 200 x 100, so the centre is (100, 50) and one unit is half the height, 50
    // pixels. World (1, 1) lands at x 100 + 50 = 150 and y 50 - 50 = 0: y points up in this mode.
    Image img(200, 100, 32);
    ProbeGraphics g(&img);
    g.SetViewMode(RV_viewMode::kCentred);
    g.BeginDraw();
    RV_Point p;
    EXPECT_TRUE(g.WorldToScreen(RV_Vector2(0.0f, 0.0f), p));
    EXPECT_EQ(RV_Point(100, 50), p);
    EXPECT_TRUE(g.WorldToScreen(RV_Vector2(1.0f, 1.0f), p));
    EXPECT_EQ(RV_Point(150, 0), p);
    EXPECT_NEAR(1.0f, g.CurrentScale(false), 1e-5f);

    g.SetViewZoom(2.0f);
    g.BeginDraw();
    // Passing false leaves the view zoom in the scale (2), passing true takes it out (1). At zoom
    // 2 a unit is 100 pixels, so world x 0.5 lies 50 pixels right of the centre, at 150.
    EXPECT_NEAR(2.0f, g.CurrentScale(false), 1e-4f);
    EXPECT_NEAR(1.0f, g.CurrentScale(true), 1e-4f);
    EXPECT_TRUE(g.WorldToScreen(RV_Vector2(0.5f, 0.0f), p));
    EXPECT_EQ(RV_Point(150, 50), p);

    // The normalised view point and the way back.
    RV_Vector2 v;
    EXPECT_TRUE(g.WorldToScreen(RV_Vector2(0.5f, 0.25f), v));
    EXPECT_NEAR(1.0f, v.x, 1e-5f);
    EXPECT_NEAR(0.5f, v.y, 1e-5f);
    RV_Vector2 w;
    // The inverse divides by the 100 pixels a unit has at zoom 2: (150 - 100) / 100 = 0.5, and (50
    // - 25) / 100 = 0.25 with y turned over.
    g.ScreenToWorld(RV_Point(150, 25), w);
    EXPECT_NEAR(0.5f, w.x, 1e-5f);
    EXPECT_NEAR(0.25f, w.y, 1e-5f);
    RV_Point q;
    // The extra offset is added before the extra scale: the pixel is (150, 25), so x is (150 + 10)
    // * 2 = 320 and y is 25 * 2 = 50. Scaling first would give x 310.
    EXPECT_TRUE(g.WorldToScreen(RV_Vector2(0.5f, 0.25f), &q, 10.0f, 0.0f, 2.0f));
    EXPECT_EQ(RV_Point(320, 50), q);
}

// Without perspective across the plane the scale is the same everywhere but where a probe point
// lies behind the viewer (its depth past w), where it is capped at 10: a plane tilted in depth.
TEST(RV_GraphicsView, TheScaleIsCappedOnlyWhereThePlaneLiesBehindTheViewer)
{
    Image img(100, 100, 32);
    ProbeGraphics g(&img);
    g.SetIdentityMatrix();
    RV_Matrix tilted;
    tilted.m[0] = tilted.m[5] = 2000.0f;
    tilted.m[2] = 1.0f;  // depth = x, w = 1: behind the viewer past x = 1
    g.ApplyMatrix(tilted);
    // 0.02 world units on the diagonal, 2000 pixels a unit: 40 pixels over a hundredth of 100.
    const float step = 0.01414214f;
    // Depth equals x here, so the diagonal step also moves the depth by `step`, which adds the
    // last term. The root is very nearly 40, well above 10, so the cap is plainly not a general
    // limit.
    const float open = std::sqrt(2.0f * (2000.0f * step) * (2000.0f * step) + step * step);
    EXPECT_NEAR(open, g.CurrentScale(false, RV_Vector2(0.0f, 0.0f)), open * 1e-4f);
    // x = 0.9 plus the small step stays below 1, still in front of the viewer. The next two
    // points, at 1.5 and 40, are past it and get the cap.
    EXPECT_NEAR(open, g.CurrentScale(false, RV_Vector2(0.9f, -3.0f)), open * 1e-4f);
    EXPECT_FLOAT_EQ(10.0f, g.CurrentScale(false, RV_Vector2(1.5f, 0.0f)));
    EXPECT_FLOAT_EQ(10.0f, g.CurrentScale(false, RV_Vector2(40.0f, 7.0f)));
}

TEST(RV_GraphicsView, OffsetIsAppliedBeforeZoomAndRotation)
{
    Image img(100, 100, 32);
    ProbeGraphics g(&img);
    // With no view mode set, the origin sits at pixel (0, 0) and a unit is one pixel. Turning or
    // zooming before the shift would give another point: turned first, (0, 0) stays put and ends
    // at (20, 0).
    g.SetViewOffset(10.0f, 0.0f);
    g.SetViewZoom(2.0f);
    g.SetViewRotation(1.5707964f);
    g.BeginDraw();
    RV_Point p;
    ASSERT_TRUE(g.WorldToScreen(RV_Vector2(0.0f, 0.0f), p));
    // (0, 0) + offset (10, 0), zoomed to (20, 0), turned a quarter to (0, 20).
    EXPECT_EQ(RV_Point(0, 20), p);
}

TEST(RV_GraphicsView, AxisAlignedFlag)
{
    Image img(10, 10, 32);
    ProbeGraphics g(&img);
    EXPECT_TRUE(g.AxisAligned());
    // An angle this small counts as no rotation, so the flag stays set; 0.5 clears it.
    g.SetViewRotation(1e-7f);
    g.BeginDraw();
    EXPECT_TRUE(g.AxisAligned());
    g.SetViewRotation(0.5f);
    g.BeginDraw();
    EXPECT_FALSE(g.AxisAligned());
    // EndDraw brings the flag back although the view rotation is still 0.5.
    g.EndDraw();
    EXPECT_TRUE(g.AxisAligned());

    g.SetViewRotation(0.0f);
    g.BeginDraw();
    // Scaling, translating, loading the identity and popping leave the axes parallel to the
    // screen, so none of these steps may clear the flag.
    g.Push();
    g.Scale(2.0f, 3.0f);
    g.Translate(1.0f, 1.0f);
    g.SetIdentityMatrix();
    g.Pop();
    EXPECT_TRUE(g.AxisAligned());
    g.Rotate(0.1f);
    EXPECT_FALSE(g.AxisAligned());
    g.BeginDraw();
    // Even a default-constructed matrix clears the flag: ApplyMatrix does not keep it set for a
    // matrix that happens to have no rotation.
    g.ApplyMatrix(RV_Matrix());
    EXPECT_FALSE(g.AxisAligned());
}

TEST(RV_GraphicsView, MatrixStackStaysWithinItsDepth)
{
    // The matrix stack works without a target image.
    ProbeGraphics g;
    for (int i = 0; i < 32; ++i)
        g.Push();
    // Depth counts from 0 and stops at 31, so the 32nd Push is ignored. One Pop then gives 30,
    // which shows that the extra Push was not counted.
    EXPECT_EQ(31, g.MatrixDepth());
    g.Pop();
    EXPECT_EQ(30, g.MatrixDepth());
    // Thirty pops reach 0 and the other ten are ignored; the depth does not turn negative.
    for (int i = 0; i < 40; ++i)
        g.Pop();
    EXPECT_EQ(0, g.MatrixDepth());

    // Push copies the current matrix; Pop brings the one below back.
    g.Translate(5.0f, 0.0f);
    g.Push();
    g.Translate(1.0f, 0.0f);
    // Element 12 holds the x translation: 5 + 1 = 6 on the pushed copy, and 5 again after Pop.
    EXPECT_FLOAT_EQ(6.0f, g.CurrentTransform().m[12]);
    g.Pop();
    EXPECT_FLOAT_EQ(5.0f, g.CurrentTransform().m[12]);
}

TEST(RV_GraphicsView, PointsBehindTheViewerHaveFixedResults)
{
    Image img(10, 10, 32);
    RV_Graphics g(&img);
    RV_Matrix flat;
    flat.m[15] = 0.0f;  // w' = 0 everywhere
    g.ApplyMatrix(flat);
    RV_Point p;
    EXPECT_FALSE(g.WorldToScreen(RV_Vector2(1.0f, 2.0f), p));
    EXPECT_EQ(RV_Point(-10, -10), p);
    // Starts at a value of its own so that the check proves a failed call writes the fixed point
    // (-10, -10) instead of leaving the argument alone.
    RV_Point q(3, 3);
    EXPECT_FALSE(g.WorldToScreen(RV_Vector2(1.0f, 2.0f), &q, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(RV_Point(-10, -10), q);
    RV_Vector2 v;
    EXPECT_FALSE(g.WorldToScreen(RV_Vector2(1.0f, 2.0f), v));
    // The normalised form has its own fixed result, (-2, 1.1), rather than the pixel form's (-10,
    // -10).
    EXPECT_FLOAT_EQ(-2.0f, v.x);
    EXPECT_FLOAT_EQ(1.1f, v.y);
}

TEST(RV_GraphicsState, ClipRectIsClampedAndNormalised)
{
    // Clip edges are inclusive, so a 20 x 10 target ends at right 19 and bottom 9. A rectangle
    // wholly outside is pulled onto the nearest edge, here the corner pixel (19, 9), and does not
    // become empty.
    Image img(20, 10, 32);
    ProbeGraphics g(&img);
    struct Case {
        const char* name;
        RV_Rect in;
        RV_Rect out;
    } cases[] = {
        {"inside", RV_Rect(2, 3, 8, 6), RV_Rect(2, 3, 8, 6)},
        {"partly outside", RV_Rect(-5, -2, 30, 4), RV_Rect(0, 0, 19, 4)},
        {"reversed", RV_Rect(8, 6, 2, 3), RV_Rect(2, 3, 8, 6)},
        {"far outside", RV_Rect(40, 40, 50, 50), RV_Rect(19, 9, 19, 9)},
    };
    for (const Case& c : cases) {
        g.SetClipRect(c.in);
        const RV_Rect r = g.ClipRect();
        EXPECT_EQ(c.out.left, r.left) << c.name;
        EXPECT_EQ(c.out.top, r.top) << c.name;
        EXPECT_EQ(c.out.right, r.right) << c.name;
        EXPECT_EQ(c.out.bottom, r.bottom) << c.name;
        // The clip image is a window on the target's own memory that begins at the clip's top left
        // pixel.
        EXPECT_EQ(g.PixelPtr(r.left, r.top), g.ClipImage().pixels) << c.name;
        EXPECT_EQ(r.Width(), g.ClipImage().width) << c.name;
    }
    // In world coordinates: the transform applies.
    g.Translate(3.0f, 1.0f);
    g.SetClipRect(RV_Rect(0, 0, 4, 4));
    EXPECT_EQ(3, g.ClipRect().left);
    EXPECT_EQ(1, g.ClipRect().top);
    EXPECT_EQ(7, g.ClipRect().right);
    // Clearing restores the whole target and disregards the translation by (3, 1) that is still in
    // force.
    g.ClearClipRect();
    EXPECT_EQ(19, g.ClipRect().right);
    EXPECT_EQ(img.buffer.Bits(), g.ClipImage().pixels);
}

TEST(RV_GraphicsState, StoredSettings)
{
    ProbeGraphics g;
    // Too small a limit is raised to 2 instead of refused. The noise wavelength below is likewise
    // raised from 0 to 1.
    g.SetBezierMaxSubdivision(0);
    EXPECT_EQ(2, g.BezierMaxSubdivision());
    g.SetBezierMaxSubdivision(64);
    EXPECT_EQ(64, g.BezierMaxSubdivision());
    g.EnableBezierNoise(8, 0, 0);
    EXPECT_TRUE(g.IsBezierNoiseOn());
    EXPECT_EQ(1, g.NoiseWavelength());
    g.DisableBezierNoise();
    EXPECT_FALSE(g.IsBezierNoiseOn());

    // These settings are moved off their defaults first, so that the checks after ResetState can
    // see them come back.
    g.SetPenWidth(4);
    g.SetSmoothing(true);
    g.SetBezierTolerance(2.0f);
    g.SetColor(10, 20, 30, 40);
    g.SetViewZoom(3.0f);
    g.ResetState();
    EXPECT_EQ(1, g.PenWidth());
    EXPECT_FALSE(g.Smoothing());
    EXPECT_FLOAT_EQ(5.0f, g.BezierTolerance());
    EXPECT_EQ(128, g.BezierMaxSubdivision());
    EXPECT_EQ(1u, g.DrawMode());
    EXPECT_EQ(255, g.Color().a);
    EXPECT_EQ(0, g.Color().r);
    EXPECT_FLOAT_EQ(3.0f, g.ViewZoom());  // the view is not part of the state
}

TEST(RV_GraphicsState, ColourPixelForms)
{
    Image img(4, 1, 32);
    ProbeGraphics g(&img);
    g.SetColor(255, 128, 0, 255);
    // Red 255 >> 3 = 31 gives 0xF800 and green 128 >> 2 = 32 gives 0x0400. In the 15-bit form
    // green has five bits: 128 >> 3 = 16 gives 0x0200, beside red at 0x7C00.
    EXPECT_EQ(0xFC00, g.Color16());
    EXPECT_EQ(0x7E00, g.Color15());
    // Stored as the bytes alpha, red, green, blue.
    g._HLine(0, 0, 0);
    const uint8_t* p = img.buffer.Bits();
    EXPECT_EQ(255, p[0]);
    EXPECT_EQ(255, p[1]);
    EXPECT_EQ(128, p[2]);
    EXPECT_EQ(0, p[3]);
    EXPECT_EQ(RV_ColorOps::PackColor32(g.Color()), g.Color32());
}

TEST(RV_GraphicsTarget, AttachAndSubImages)
{
    RV_Graphics g;
    EXPECT_EQ(RV_ERR_BAD_ARGUMENT, g.AttachToImage(nullptr));
    // A default image has no pixels and is refused just as a null pointer is.
    RV_image none;
    EXPECT_EQ(RV_ERR_BAD_ARGUMENT, g.AttachToImage(&none));
    RV_image out;
    EXPECT_EQ(RV_ERR_NO_PIXELS, g.FillImage(&out));
    g._HLine(0, 5, 0);  // unattached: nothing, no crash
    g.FillRect(RV_Rect(0, 0, 3, 3));

    Image img(10, 8, 32);
    EXPECT_EQ(RV_OK, g.AttachToImage(&img));
    EXPECT_EQ(10, g.Width());
    EXPECT_EQ(8, g.Height());
    EXPECT_EQ(32, g.PixelBits());
    EXPECT_EQ(4, g.PixelBytes());
    EXPECT_EQ(RV_OK, g.FillImage(&out));
    EXPECT_EQ(img.buffer.Bits(), out.pixels);
    // The reversed rectangle is put in order first and both edges count: 8 - 2 + 1 = 7 wide and 6
    // - 3 + 1 = 4 high, starting at pixel (2, 3).
    EXPECT_EQ(RV_OK, g.FillImage(&out, RV_Rect(8, 6, 2, 3)));
    EXPECT_EQ(g.PixelPtr(2, 3), out.pixels);
    EXPECT_EQ(7, out.width);
    EXPECT_EQ(4, out.height);
    // Cut to the target this leaves columns 0 to 3 and rows 0 to 7, hence 4 x 8.
    EXPECT_EQ(RV_OK, g.FillImage(&out, RV_Rect(-4, -4, 3, 20)));
    EXPECT_EQ(img.buffer.Bits(), out.pixels);
    EXPECT_EQ(4, out.width);
    EXPECT_EQ(8, out.height);
    // A rectangle wholly off the target is an error here, unlike SetClipRect, which moves it onto
    // the edge.
    EXPECT_EQ(RV_ERR_BAD_ARGUMENT, g.FillImage(&out, RV_Rect(10, 0, 12, 3)));
    EXPECT_EQ(static_cast<const RV_image*>(g), g.Image());
}

TEST(RV_GraphicsPixels, PixelColourByDepth)
{
    // Narrow channels widen by a left shift with zero low bits: 31 becomes 0xF8, not 0xFF. Green
    // is 16 << 3 in the 15-bit case and 32 << 2 in the 16-bit one, 0x80 both times.
    struct Case {
        const char* name;
        int depth;
        uint32_t raw;
        rgb_color expected;
    } cases[] = {
        {"15-bit", 15, 0x7E1F, {0xF8, 0x80, 0xF8, 255}},
        {"16-bit", 16, 0xFC1F, {0xF8, 0x80, 0xF8, 255}},
        {"32-bit", 32, 0x30201004, {0x10, 0x20, 0x30, 0x04}},
    };
    for (const Case& c : cases) {
        Image img(2, 2, c.depth);
        RV_Graphics g(&img);
        // Copies just the pixel's own bytes, so the 15- and 16-bit cases take the low half of
        // `raw` on a little-endian machine. There the 32-bit value lies in memory as 04, 10, 20,
        // 30: alpha, red, green, blue.
        std::memcpy(g.PixelPtr(1, 1), &c.raw, static_cast<size_t>(g.PixelBytes()));
        const rgb_color got = g.PixelColor(1, 1);
        EXPECT_EQ(c.expected.r, got.r) << c.name;
        EXPECT_EQ(c.expected.g, got.g) << c.name;
        EXPECT_EQ(c.expected.b, got.b) << c.name;
        EXPECT_EQ(c.expected.a, got.a) << c.name;
    }
    Image img8(2, 2, 8);
    RV_Graphics g8(&img8);
    g8.Clear(RV_ColorOps::White);
    const rgb_color white = g8.PixelColor(0, 0);
    EXPECT_EQ(255, white.r);
    EXPECT_EQ(255, white.b);
    EXPECT_EQ(255, white.a);
    Image img24(2, 2, 24);
    RV_Graphics g24(&img24);
    // A 24-bit pixel has no alpha byte and reads back with alpha 0, whereas the 8-bit white above
    // reads back as 255.
    EXPECT_EQ(0, g24.PixelColor(0, 0).a);
}

TEST(RV_GraphicsPixels, FullWhite)
{
    // Each channel must be at its full value: 0xFFBF has green 61 of 63 and fails, and so does a
    // 32-bit pixel with alpha 254. A point off the target is never white.
    struct Case {
        const char* name;
        int depth;
        uint32_t raw;
        RV_Point at;
        bool white;
    } cases[] = {
        {"16-bit 0xFFFF", 16, 0xFFFF, RV_Point(0, 0), true},
        {"15-bit 0x7FFF", 15, 0x7FFF, RV_Point(0, 0), true},
        {"16-bit green short", 16, 0xFFBF, RV_Point(0, 0), false},
        {"32-bit opaque white", 32, 0xFFFFFFFF, RV_Point(0, 0), true},
        {"32-bit alpha 254", 32, 0xFFFFFFFE, RV_Point(0, 0), false},
        {"left of the target", 32, 0xFFFFFFFF, RV_Point(-1, 0), false},
        {"below the target", 32, 0xFFFFFFFF, RV_Point(0, 2), false},
    };
    for (const Case& c : cases) {
        Image img(2, 2, c.depth);
        RV_Graphics g(&img);
        // The whole image is filled, so the two outside points can fail for no other reason than
        // their position.
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                std::memcpy(g.PixelPtr(x, y), &c.raw, static_cast<size_t>(g.PixelBytes()));
        EXPECT_EQ(c.white, g.IsFullWhite(c.at)) << c.name;
    }
}

TEST(RV_GraphicsPixels, ClearIgnoresTheClip)
{
    Image img(6, 4, 32);
    RV_Graphics g(&img);
    // The clip covers four pixels, yet Clear must reach all 24.
    g.SetClipRect(RV_Rect(1, 1, 2, 2));
    g.Clear(0, 0, 255, 255);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(255, g.PixelColor(x, y).b);
}

TEST(RV_GraphicsBBox, WorldPrimitivesGrowTheBox)
{
    Image img(50, 50, 32);
    RV_Graphics g(&img);
    g.UseBBox(true);
    g.ClearBBox();
    float x0, y0, x1, y1;
    g.GetBBox(&x0, &y0, &x1, &y1);
    // An empty box is inside out, with minima at 1000000 and maxima at -1000000, so the first
    // point added sets both sides.
    EXPECT_FLOAT_EQ(1000000.0f, x0);
    EXPECT_FLOAT_EQ(-1000000.0f, y1);

    g.SetPenWidth(4);
    g.BeginShape();
    g.AddLine(RV_Vector2(10.0f, 20.0f), RV_Vector2(30.0f, 5.0f));
    g.GetBBox(&x0, &y0, &x1, &y1);
    // Half the pen width, 2, is added on each side: x runs from 10 - 2 to 30 + 2 and y from 5 - 2
    // to 20 + 2.
    EXPECT_FLOAT_EQ(8.0f, x0);
    EXPECT_FLOAT_EQ(3.0f, y0);
    EXPECT_FLOAT_EQ(32.0f, x1);
    EXPECT_FLOAT_EQ(22.0f, y1);

    g.EnableBezierNoise(3, 10, 0);
    RV_Vector2 curve[4] = {{0.0f, 0.0f}, {40.0f, 0.0f}, {40.0f, 40.0f}, {5.0f, 45.0f}};
    g.AddBezier(curve);
    g.GetBBox(&x0, &y0, &x1, &y1);
    // The margin is now half the pen plus the noise amplitude, 2 + 3 = 5, around the control
    // points. The curve itself stays short of x = 40, so a right edge of 45 shows that the box
    // bounds the control points, not the curve.
    EXPECT_FLOAT_EQ(-5.0f, x0);
    EXPECT_FLOAT_EQ(-5.0f, y0);
    EXPECT_FLOAT_EQ(45.0f, x1);
    EXPECT_FLOAT_EQ(50.0f, y1);
    g.EndShape();

    // Off: nothing changes.
    g.UseBBox(false);
    // ClearBBox still works while the box is off, as the left edge returns from -5 to 1000000; the
    // line after it then adds nothing.
    g.ClearBBox();
    g.AddLine(RV_Vector2(1.0f, 1.0f), RV_Vector2(2.0f, 2.0f));
    g.GetBBox(&x0, &y0, &x1, &y1);
    EXPECT_FLOAT_EQ(1000000.0f, x0);
}

}  // namespace
