// Each effect rendered by the program itself from a document: a 400 x 300 frame with one square of
// 150 pixels (columns and rows 125 ... 274 and 75 ... 224) carrying the effect, read back from PNG.
#include "lib_quro/quro_records.h"
#include "lib_quro/styles/shapestyles_register.h"
#include "lib_quro/styles/ss_angledpen.h"
#include "lib_quro/styles/ss_crayon.h"
#include "lib_quro/styles/ss_gradient.h"
#include "lib_quro/styles/ss_gradient2.h"
#include "lib_quro/styles/ss_halo.h"
#include "lib_quro/styles/ss_shaded.h"
#include "lib_quro/styles/ss_shadow.h"
#include "lib_quro/styles/ss_sketchy.h"
#include "lib_quro/styles/ss_soft.h"
#include "lib_quro/styles/ss_splotchy.h"
#include "lib_quro/styles/ss_spots.h"
#include "lib_quro/styles/ss_texture.h"
#include "lib_quro/styles/ss_texture2.h"
#include "rv_imageio/rv_imageio.h"
#include "styles_test_util.h"
#include "tests/src/velmora_run.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using stylestest::At;
using stylestest::Pixel;

constexpr int kLeft = 125, kTop = 75, kRight = 274, kBottom = 224;
constexpr float kPixel = 1.0f / 300.0f;  // one pixel as a fraction of the document height

struct Rendered {
    bool ok = false;
    RV_BaseImage image;
    const RV_image* operator->() const { return image.Image(); }
};

// Renders the document with "velmora -r -f png" and reads frame 1 back.
void Render(const velmoratest::Sandbox& box, const std::string& document, Rendered* out)
{
    box.Write("effect.vlmr", document);
    const velmoratest::Result r = box.Run({"-r", "effect.vlmr", "-f", "png"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(RV_ImageIo::LoadImage(box.File("effect00001.png").c_str(), &out->image, 0, false), 0);
    ASSERT_EQ(out->image.Width(), 400);
    ASSERT_EQ(out->image.Height(), 300);
    out->ok = true;
}

class EffectRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterShapeStyles();
        RV_ImageIo::InitImageLoader();
    }

    // The square in `fill` with effect `effect` (null: none).
    void RenderSquare(const std::string& fill, M_ShapeStyle* effect, Rendered* out,
                      const stylestest::Handles& handles = stylestest::Handles())
    {
        const std::string tokens = effect ? stylestest::Tokens(*effect) : std::string();
        Render(fBox,
               stylestest::EffectScene(400, 300, fill, effect ? effect->StyleID() : -1, tokens, handles),
               out);
    }

    velmoratest::Sandbox fBox;
};

TEST_F(EffectRenderTest, ShadedBandAlongTheEdgeAwayFromTheLight)
{
    SS_Shaded shaded(1.5707964f, 10 * kPixel, 0.0f, rgb_color{0, 0, 0, 128});
    Rendered png;
    RenderSquare("1 1 1", &shaded, &png);
    ASSERT_TRUE(png.ok);
    for (int x : {kLeft + 5, 200, kRight - 5}) {
        for (int row = 2; row <= 9; row++) {
            const Pixel p = At(png.image, x, kBottom - row);
            SCOPED_TRACE(testing::Message() << "x " << x << " row " << row);
            EXPECT_NEAR(p.r, 127, 1);
            EXPECT_NEAR(p.g, 127, 1);
            EXPECT_NEAR(p.b, 127, 1);
            EXPECT_EQ(p.a, 255);
        }
        for (int row = 12; row < 150; row += 7) {
            const Pixel p = At(png.image, x, kBottom - row);
            EXPECT_EQ(p.r + p.g + p.b, 3 * 255) << "x " << x << " row " << row;
        }
    }
}

TEST_F(EffectRenderTest, SoftEdgeFadesAcrossTheEdge)
{
    SS_Soft soft(10 * kPixel);
    Rendered png;
    RenderSquare("0 0 1", &soft, &png);
    ASSERT_TRUE(png.ok);
    // Along the middle row, across the left edge: falling towards the outside, half on the edge.
    int previous = 256;
    for (int x = kLeft + 12; x >= kLeft - 12; x--) {
        const int a = At(png.image, x, 150).a;
        EXPECT_LE(a, previous) << x;
        previous = a;
    }
    EXPECT_EQ(At(png.image, kLeft + 12, 150).a, 255);
    EXPECT_EQ(At(png.image, kLeft - 12, 150).a, 0);
    const int edge = (At(png.image, kLeft, 150).a + At(png.image, kLeft - 1, 150).a) / 2;
    EXPECT_NEAR(edge, 128, 8);
    EXPECT_EQ(At(png.image, 200, 150).b, 255);  // colours stay
}

TEST_F(EffectRenderTest, HaloRimInsideTheEdge)
{
    SS_Halo halo;
    halo.fInsetRadius.SetValue(0, 5 * kPixel);
    halo.fBlurRadius.SetValue(0, 0.0f);
    Rendered png;
    RenderSquare("0 0 1", &halo, &png);
    ASSERT_TRUE(png.ok);
    for (int d = 0; d < 5; d++) {
        SCOPED_TRACE(d);
        for (const Pixel p : {At(png.image, 200, kTop + d), At(png.image, kLeft + d, 150),
                              At(png.image, 200, kBottom - d), At(png.image, kRight - d, 150)}) {
            EXPECT_EQ(p.r, 255);
            EXPECT_EQ(p.g, 255);
            EXPECT_EQ(p.b, 0);
            EXPECT_EQ(p.a, 255);
        }
    }
    for (const Pixel p :
         {At(png.image, 200, kTop + 5), At(png.image, kLeft + 5, 150), At(png.image, 200, 150)}) {
        EXPECT_EQ(p.r, 0);
        EXPECT_EQ(p.b, 255);
    }
    EXPECT_EQ(At(png.image, kLeft - 1, 150).a, 0);  // nothing outside the shape
}

TEST_F(EffectRenderTest, GradientAtAngleZeroRunsLeftToRight)
{
    SS_Gradient gradient;
    gradient.fAngle.SetValue(0, 0.0f);
    gradient.fColor1.SetValue(0, rgb_color{255, 0, 0, 255});
    gradient.fColor2.SetValue(0, rgb_color{0, 0, 255, 255});
    Rendered png;
    RenderSquare("0 1 0", &gradient, &png);
    ASSERT_TRUE(png.ok);
    // The gradient spans the pass bounds, the square widened by the renderer's margin of a few
    // pixels: colour 1 to colour 2, linear from left to right, the same on every row.
    for (int y : {kTop + 3, 150, kBottom - 3}) {
        int previous = -1;
        for (int x = kLeft; x <= kRight; x++) {
            const Pixel p = At(png.image, x, y);
            EXPECT_NEAR(p.r + p.b, 255, 2) << x << ", " << y;
            EXPECT_EQ(p.g, 0);
            EXPECT_GE(p.b, previous) << x << ", " << y;
            EXPECT_EQ(p.b, At(png.image, x, 150).b);
            previous = p.b;
        }
        EXPECT_GE(At(png.image, kLeft, y).r, 235);
        EXPECT_GE(At(png.image, kRight, y).b, 235);
        EXPECT_NEAR(At(png.image, 200, y).b, 128, 4);
    }
}

TEST_F(EffectRenderTest, StretchedTextureShowsItsQuadrants)
{
    // A 2 x 2 texture: red, green on top; blue, white below.
    RV_BaseImage texture;
    const uint32_t quadrant[4] = {stylestest::Word(255, 0, 0, 255), stylestest::Word(0, 255, 0, 255),
                                  stylestest::Word(0, 0, 255, 255), stylestest::Word(255, 255, 255, 255)};
    stylestest::Fill(texture, 16, 16, [&](int x, int y) { return quadrant[(y / 8) * 2 + x / 8]; });
    const std::string path = fBox.File("quadrants.png");
    ASSERT_EQ(RV_ImageIo::SaveImage(path.c_str(), &texture, RV_ImageIo::Format_PNG, 100), 0);
    SS_Texture effect;
    effect.fPath = RV_Path(path.c_str());
    effect.fFillMode = 1;
    Rendered png;
    RenderSquare("0 0 0", &effect, &png);
    ASSERT_TRUE(png.ok);
    const struct {
        int x, y, r, g, b;
    } expected[] = {
        {160, 110, 255, 0, 0}, {240, 110, 0, 255, 0}, {160, 190, 0, 0, 255}, {240, 190, 255, 255, 255}};
    for (const auto& e : expected) {
        const Pixel p = At(png.image, e.x, e.y);
        SCOPED_TRACE(testing::Message() << e.x << ", " << e.y);
        EXPECT_NEAR(p.r, e.r, 2);
        EXPECT_NEAR(p.g, e.g, 2);
        EXPECT_NEAR(p.b, e.b, 2);
        EXPECT_EQ(p.a, 255);
    }
}

TEST_F(EffectRenderTest, SketchyRoundsTheCorners)
{
    SS_Sketchy sketchy;
    sketchy.fRadius = 10 * kPixel;
    Rendered png;
    RenderSquare("0.2 0.4 0.6", &sketchy, &png);
    ASSERT_TRUE(png.ok);
    // Reference: the quick blur of radius 10 is two box passes of 5 pixels each way, a triangle
    // of 9 taps; the corner pixel keeps (5 + 4 + 3 + 2 + 1) / 25 of it along each axis, and the
    // level table maps that alpha through round((a - 56) / 64 x 255).
    const float kept = 15.0f / 25.0f;
    const float corner = std::round((kept * kept * 255.0f - 56.0f) / 64.0f * 255.0f);
    for (const auto& c :
         {std::pair<int, int>{kLeft, kTop}, {kRight, kTop}, {kLeft, kBottom}, {kRight, kBottom}}) {
        EXPECT_NEAR(At(png.image, c.first, c.second).a, corner, 6.0f);
        EXPECT_LT(At(png.image, c.first, c.second).a, 255);
    }
    for (const auto& mid : {std::pair<int, int>{200, kTop}, {200, kBottom}, {kLeft, 150}, {kRight, 150}})
        EXPECT_EQ(At(png.image, mid.first, mid.second).a, 255);
}

// Spots and splotchy change only pixels inside the shape; the pens' blurs reach at most into the
// renderer's 4-pixel margin around it; sketchy and angled pen keep the shape's colour wherever
// anything shows.
TEST_F(EffectRenderTest, EffectsStayInsideTheShape)
{
    Rendered plain;
    RenderSquare("0.2 0.4 0.6", nullptr, &plain);
    ASSERT_TRUE(plain.ok);
    const Pixel colour = At(plain.image, 200, 150);
    struct Case {
        const char* name;
        std::function<M_ShapeStyle*()> make;
        bool keepsColour;
        int reach;  // pixels outside the square that may change
    };
    const Case cases[] = {
        {"spots", [] { return new SS_Spots(); }, false, 0},
        {"splotchy", [] { return new SS_Splotchy(); }, false, 0},
        {"angled pen", [] { return new SS_AngledPen(); }, true, 4},
        {"sketchy", [] { return new SS_Sketchy(); }, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<M_ShapeStyle> effect(c.make());
        Rendered png;
        RenderSquare("0.2 0.4 0.6", effect.get(), &png);
        ASSERT_TRUE(png.ok);
        int changed = 0;
        for (int y = 0; y < 300; y++) {
            for (int x = 0; x < 400; x++) {
                const Pixel a = At(plain.image, x, y), b = At(png.image, x, y);
                const int m = c.reach;
                const bool inside = x >= kLeft - m && x <= kRight + m && y >= kTop - m && y <= kBottom + m;
                if (!inside) {
                    ASSERT_EQ(b.a, 0) << x << ", " << y;
                    continue;
                }
                changed += a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a;
                if (c.keepsColour && b.a > 0) {
                    // Compositing a partly transparent pixel onto the empty frame rounds its colour.
                    const int tolerance = b.a == 255 ? 0 : 3;
                    ASSERT_NEAR(b.r, colour.r, tolerance) << x << ", " << y;
                    ASSERT_NEAR(b.g, colour.g, tolerance) << x << ", " << y;
                    ASSERT_NEAR(b.b, colour.b, tolerance) << x << ", " << y;
                }
            }
        }
        EXPECT_GT(changed, 0);
    }
}

// ---------------------------------------------------------------------------------------------------
// Gradient, image texture, shadow and crayon
// ---------------------------------------------------------------------------------------------------

// A pixel of the frame laid over white.
int OnWhite(int channel, int alpha)
{
    return (channel * alpha + 255 * (255 - alpha) + 127) / 255;
}

// The handles on the square's left and right edges: the first 0.5 left of its centre, the second
// at scale 2 turned a quarter clockwise, a whole square's width from it.
TEST_F(EffectRenderTest, LinearGradientBetweenHandlesOnTheSideEdges)
{
    SS_Gradient2 gradient;
    stylestest::Handles handles;
    handles.scale = "2";
    handles.rotation = "-1.5707964";
    handles.offset = "-0.5 0";
    Rendered png;
    RenderSquare("1 0 0", &gradient, &png, handles);
    ASSERT_TRUE(png.ok);
    for (int y : {kTop + 10, 150, kBottom - 10}) {
        SCOPED_TRACE(y);
        const Pixel left = At(png.image, kLeft + 1, y), right = At(png.image, kRight - 1, y);
        EXPECT_GE(left.r, 250);
        EXPECT_GE(left.g, 250);
        EXPECT_LE(right.r, 5);
        EXPECT_LE(right.g, 5);
        for (int x : {199, 200}) {
            const Pixel mid = At(png.image, x, y);
            EXPECT_NEAR(mid.r, 128, 2) << x;
            EXPECT_NEAR(mid.g, 128, 2) << x;
            EXPECT_NEAR(mid.b, 128, 2) << x;
            EXPECT_EQ(mid.a, 255);
        }
    }
}

TEST_F(EffectRenderTest, ShadowFallsBelowTheSquare)
{
    SS_Shadow shadow(1.5707964f, 10 * kPixel, 0.0f, rgb_color{0, 0, 0, 96});
    Rendered png;
    RenderSquare("1 1 1", &shadow, &png);
    ASSERT_TRUE(png.ok);
    for (int x : {kLeft + 3, 200, kRight - 3}) {
        for (int row = 1; row <= 9; row++) {
            const Pixel p = At(png.image, x, kBottom + row);
            SCOPED_TRACE(testing::Message() << "x " << x << " row " << row);
            EXPECT_NEAR(OnWhite(p.r, p.a), 159, 1);
            EXPECT_NEAR(OnWhite(p.g, p.a), 159, 1);
            EXPECT_NEAR(OnWhite(p.b, p.a), 159, 1);
        }
        EXPECT_EQ(At(png.image, x, kBottom + 14).a, 0);
        EXPECT_EQ(At(png.image, x, kTop - 3).a, 0);
    }
    EXPECT_EQ(At(png.image, 200, 150).r, 255);
}

TEST_F(EffectRenderTest, ImageTextureCentresItsImageOnTheFirstHandle)
{
    // 3 x 3 blocks of 3 x 3 pixels, each block its own colour.
    RV_BaseImage texture;
    stylestest::Fill(texture, 9, 9, [](int x, int y) {
        return stylestest::Word(40 + 60 * (x / 3), 40 + 60 * (y / 3), 200, 255);
    });
    const std::string path = fBox.File("blocks.png");
    ASSERT_EQ(RV_ImageIo::SaveImage(path.c_str(), &texture, RV_ImageIo::Format_PNG, 100), 0);
    SS_Texture2 effect;
    effect.fPath = RV_Path(path.c_str());
    effect.fFillMode = 1;
    Rendered png;
    RenderSquare("0 0 0", &effect, &png);
    ASSERT_TRUE(png.ok);
    const Pixel centre = At(png.image, 200, 150);
    EXPECT_NEAR(centre.r, 100, 2);
    EXPECT_NEAR(centre.g, 100, 2);
    EXPECT_NEAR(centre.b, 200, 2);
    for (int i = 0; i < 400; i += 9) {
        EXPECT_EQ(At(png.image, i, kTop - 3).a, 0) << i;
        EXPECT_EQ(At(png.image, i, kBottom + 3).a, 0) << i;
    }
    for (int j = 0; j < 300; j += 9) {
        EXPECT_EQ(At(png.image, kLeft - 3, j).a, 0) << j;
        EXPECT_EQ(At(png.image, kRight + 3, j).a, 0) << j;
    }
}

TEST_F(EffectRenderTest, CrayonStrokesOfTheSquaresColourWithGapsBetween)
{
    SS_Crayon crayon;
    crayon.fMinimizeRandomness = true;
    crayon.fRandomSeed = 1234;
    crayon.fDensity.SetValue(0, 0.3f);
    Rendered png;
    RenderSquare("0 0 1", &crayon, &png);
    ASSERT_TRUE(png.ok);
    int strokes = 0, gaps = 0;
    for (int y = kTop + 8; y <= kBottom - 8; y += 2) {
        for (int x = kLeft + 8; x <= kRight - 8; x += 2) {
            const Pixel p = At(png.image, x, y);
            if (p.a == 0) {
                gaps++;
                continue;
            }
            if (p.a == 255) {
                ASSERT_EQ(p.b, 255) << x << ", " << y;
                ASSERT_EQ(p.r, 0) << x << ", " << y;
                strokes++;
            }
        }
    }
    EXPECT_GT(strokes, 200);
    EXPECT_GT(gaps, 50);
    // The same document renders the same strokes again.
    Rendered again;
    RenderSquare("0 0 1", &crayon, &again);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(
        std::memcmp(png.image.Bits(), again.image.Bits(), static_cast<size_t>(png.image.RowBytes()) * 300),
        0);
}

// The document's render style with the crayon-textured fills (4 to 7) redraws the plain blue square
// as strokes of the shape's colour, which keep clear of the shape's edge: the edge turns ragged,
// with the background showing between the strokes' ends, where the plain fill is solid. The
// background is transparent, or for hatching the document's white under grey strokes.
TEST_F(EffectRenderTest, CrayonTexturedRenderStylesDrawStrokes)
{
    enum Gap { kNone, kClear, kWhite };
    struct Row {
        const char* name;
        int fill;
        Gap gap;
        int minAlpha, maxAlpha;  // of the stroke pixels
    } rows[] = {
        {"normal", QuroRenderStyle::RS_FILL_NORMAL, kNone, 255, 255},
        {"crayon", QuroRenderStyle::RS_FILL_CRAYON, kClear, 32, 255},
        {"hatched", QuroRenderStyle::RS_FILL_HATCHED, kWhite, 255, 255},
        {"pen", QuroRenderStyle::RS_FILL_PEN, kClear, 32, 80},  // translucent strokes
        {"chalk", QuroRenderStyle::RS_FILL_CHALK, kClear, 32, 220},
    };
    const std::string scene = stylestest::EffectScene(400, 300, "0 0 1", -1, "");
    const std::string after = "back_color 255 255 255 255\n";
    const size_t at = scene.find(after);
    ASSERT_NE(at, std::string::npos);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string document = scene;
        document.insert(at + after.size(), "global_render_style " + std::to_string(row.fill) + " 0 0 true\n");
        Rendered png;
        Render(fBox, document, &png);
        ASSERT_TRUE(png.ok);
        // The background shows: nearly transparent, or nearly white.
        auto isGap = [&](const Pixel& p) {
            if (row.gap == kWhite)
                return p.a == 255 && p.r >= 250 && p.g >= 250 && p.b >= 250;
            return p.a < 32;
        };
        int strokes = 0, samples = 0, wrong = 0;
        std::string first;
        for (int y = kTop + 8; y <= kBottom - 8; y += 2) {
            for (int x = kLeft + 8; x <= kRight - 8; x += 2) {
                const Pixel p = At(png.image, x, y);
                samples++;
                if (isGap(p))
                    continue;
                strokes++;
                bool ok = p.a >= row.minAlpha && p.a <= row.maxAlpha;
                if (row.gap == kWhite)  // grey over white: one darker value in every channel
                    ok = ok && p.r < 255 && p.r == p.g && p.g == p.b;
                else  // the shape's blue, paled or darkened by the style
                    ok = ok && p.b > p.r && p.r == p.g;
                if (!ok && wrong++ == 0)
                    first = testing::PrintToString(std::vector<int>{x, y, p.r, p.g, p.b, p.a});
            }
        }
        EXPECT_EQ(wrong, 0) << "first at (x, y, r, g, b, a) " << first;
        // The first column or row inside each of the square's four edges: one edge alone varies
        // too much with the strokes' seed.
        int edgeGaps = 0;
        for (int i = 0; i < 150; i++) {
            edgeGaps +=
                isGap(At(png.image, kLeft + 1, kTop + i)) + isGap(At(png.image, kRight - 1, kTop + i));
            edgeGaps +=
                isGap(At(png.image, kLeft + i, kTop + 1)) + isGap(At(png.image, kLeft + i, kBottom - 1));
        }
        if (row.gap == kNone) {
            EXPECT_EQ(strokes, samples);
            EXPECT_EQ(edgeGaps, 0);
            EXPECT_EQ(At(png.image, kLeft + 1, 150).b, 255);
            EXPECT_EQ(At(png.image, kLeft + 1, 150).r, 0);
        } else {
            EXPECT_GT(strokes, samples / 2) << strokes << " of " << samples;
            EXPECT_GT(edgeGaps, 60) << edgeGaps << " of 600";
        }
        // The layer stores no random number, yet another run draws the same strokes.
        if (row.fill == QuroRenderStyle::RS_FILL_CRAYON) {
            Rendered again;
            Render(fBox, document, &again);
            ASSERT_TRUE(again.ok);
            EXPECT_EQ(std::memcmp(png.image.Bits(), again.image.Bits(),
                                  static_cast<size_t>(png.image.RowBytes()) * 300),
                      0);
        }
        // Nothing outside the square.
        EXPECT_EQ(At(png.image, kLeft - 20, 150).a, 0);
        EXPECT_EQ(At(png.image, 200, kBottom + 20).a, 0);
    }
}

}  // namespace
