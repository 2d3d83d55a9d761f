#include "rv_base/rv_graphics.h"

#include "graphics_fixture.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_font.h"
#include "rv_base/rv_raster.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace rv_graphics_blit_test {

namespace {

using Surface = GfxSurface<RV_Graphics>;

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

// A bitmap font whose every glyph is one pixel wide and advances one pixel: F = 8 (ascent), line
// height 10. A glyph paints only the row just above the baseline; the space paints nothing.
class OnePixelFont : public RV_Font {
public:
    OnePixelFont()
    {
        for (int c = 0; c < 256; ++c) {
            fOffsets[c] = c;
            fWidths[c] = 1;
            fAdvances[c] = 1;
            fDeltas[c] = 0;
        }
        std::memset(fBitmap, 0, sizeof(fBitmap));
        for (int c = 0; c < 256; ++c)
            if (c != ' ')
                fBitmap[kBase - 1][c] = 255;
        fKind = kBitmap;
        fOwnsTables = false;
        fFontWidth = 256;
        fFontHeight = kHeight;
        fFontBaseHeight = kBase;
        fCharOffset = fOffsets;
        fCharWidth = fWidths;
        fCharAdvance = fAdvances;
        fCharDelta = fDeltas;
        fFontBmp = &fBitmap[0][0];
    }
    static constexpr int kHeight = 10;
    static constexpr int kBase = 8;

private:
    int32_t fOffsets[256], fWidths[256], fAdvances[256], fDeltas[256];
    uint8_t fBitmap[kHeight][256];
};

// The pixels a one-pixel-font text of n characters paints from column x with its baseline on y.
GfxPixelSet TextAt(int x, int baseline, int n)
{
    return GfxBox(x, baseline - 1, x + n - 1, baseline - 1);
}

GfxPixelSet Union(std::initializer_list<GfxPixelSet> sets)
{
    GfxPixelSet u;
    for (const GfxPixelSet& s : sets)
        u.insert(s.begin(), s.end());
    return u;
}

// A 10 x 10 source whose pixel (x, y) holds the word y * 16 + x + 1 with full alpha.
struct Source {
    Source(int w = 10, int h = 10)
    {
        EXPECT_EQ(RV_OK, image.Initialize(w, h, 32));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                *reinterpret_cast<uint32_t*>(image.PixelPtr(x, y)) = Word(x, y);
    }
    static uint32_t Word(int x, int y) { return static_cast<uint32_t>(y * 16 + x + 1) << 8 | 0xFF; }
    RV_BaseImage image;
};

TEST(RV_GraphicsBlit, BlitsPlaceTheImageAtTheWorldPointInsideTheClip)
{
    Source src;
    Surface s(20, 20);
    s.g.Blit(src.image.Image(), -5.0f, -5.0f);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(x < 5 && y < 5 ? Source::Word(x + 5, y + 5) : kOpaqueWhite, s.Raw(x, y))
                << x << "," << y;

    Surface clipped(20, 20);
    clipped.g.SetClipRect(RV_Rect(4, 4, 15, 15));
    clipped.g.Translate(1.0f, 1.0f);
    clipped.g.Blit(src.image.Image(), 1.4f, 1.6f);  // pixel (2, 3) after rounding
    EXPECT_EQ(Source::Word(2, 1), clipped.Raw(4, 4));
    EXPECT_EQ(kOpaqueWhite, clipped.Raw(3, 4));
    EXPECT_EQ(GfxBox(4, 4, 11, 12), clipped.Changed());

    Surface behind(20, 20);
    RV_Matrix flip;
    flip.m[15] = -1.0f;
    behind.g.ApplyMatrix(flip);
    behind.g.Blit(src.image.Image(), -2.0f, -2.0f);
    EXPECT_TRUE(behind.Changed().empty());
}

TEST(RV_GraphicsBlit, CompositingBlitsPassTheirArguments)
{
    RV_BaseImage red;
    ASSERT_EQ(RV_OK, red.Initialize(4, 4, 32));
    RV_ImageOps::Clear(red.Image(), rgb_color{255, 0, 0, 128});
    struct Case {
        const char* name;
        std::function<void(RV_Graphics&, const RV_image*)> blit;
        bool changes;
    } cases[] = {
        {"alpha", [](RV_Graphics& g, const RV_image* i) { g.BlitAlpha(i, 2.0f, 2.0f, false); }, true},
        {"alpha min", [](RV_Graphics& g, const RV_image* i) { g.BlitAlphaMin(i, 2.0f, 2.0f); }, true},
        {"alpha mod, +64",
         [](RV_Graphics& g, const RV_image* i) { g.BlitAlphaMod(i, 2.0f, 2.0f, 64, false); }, true},
        {"alpha mod, -255: skipped",
         [](RV_Graphics& g, const RV_image* i) { g.BlitAlphaMod(i, 2.0f, 2.0f, -255, false); }, false},
    };
    for (const Case& c : cases) {
        Surface s(8, 8);
        c.blit(s.g, red.Image());
        EXPECT_EQ(c.changes ? GfxBox(2, 2, 5, 5) : GfxPixelSet{}, s.Changed()) << c.name;
    }
}

TEST(RV_GraphicsBlit, StretchBlitsFollowTheTransformWhileAxisAligned)
{
    Source src(4, 4);
    Surface s(64, 64);
    s.g.StretchBlit(src.image.Image(), 10.0f, 20.0f, 30.0f, 40.0f, false);
    EXPECT_EQ(GfxBox(10, 20, 39, 59), s.Changed());
    EXPECT_EQ(Source::Word(0, 0), s.Raw(10, 20));
    EXPECT_EQ(Source::Word(3, 3), s.Raw(39, 59));

    // Scaled by 2: the corners follow the transform...
    Surface scaled(128, 128);
    scaled.g.Scale(2.0f, 2.0f);
    scaled.g.StretchBlitAlpha(src.image.Image(), 10.0f, 20.0f, 30.0f, 40.0f, false, false);
    EXPECT_EQ(GfxBox(20, 40, 78, 118), scaled.Changed());

    // ...but once a matrix is applied only the position does; the size is taken in pixels.
    Surface rotated(128, 128);
    rotated.g.Scale(2.0f, 2.0f);
    rotated.g.ApplyMatrix(RV_Matrix());
    rotated.g.StretchBlit(src.image.Image(), 10.0f, 20.0f, 30.0f, 40.0f, false);
    EXPECT_EQ(GfxBox(20, 40, 49, 79), rotated.Changed());
}

TEST(RV_GraphicsBlit, PolygonsInWorldCoordinates)
{
    Surface s(200, 100);
    s.g.SetColor(255, 0, 0, 255);
    RV_poly poly;
    poly.mode = 0;
    poly.count = 3;
    const float corners[3][2] = {{20.0f, 10.0f}, {180.0f, 20.0f}, {100.0f, 90.0f}};
    for (int i = 0; i < 3; ++i) {
        poly.vertex[i][RV_poly::kX] = corners[i][0];
        poly.vertex[i][RV_poly::kY] = corners[i][1];
    }
    EXPECT_TRUE(s.g.DrawPoly(&poly));
    EXPECT_EQ(RV_ColorOps::PackColor32(rgb_color{255, 0, 0, 255}), s.Raw(100, 40));
    EXPECT_EQ(kOpaqueWhite, s.Raw(5, 90));
    // Converted in place to view units: the height spans 2, the origin at the centre, y up.
    EXPECT_FLOAT_EQ(-1.6f, poly.vertex[0][RV_poly::kX]);
    EXPECT_FLOAT_EQ(0.8f, poly.vertex[0][RV_poly::kY]);

    // w' = 1 - x / 150: the second vertex lies behind the viewer.
    Surface cut(200, 100);
    RV_Matrix depth;
    depth.m[3] = -1.0f / 150.0f;
    cut.g.ApplyMatrix(depth);
    RV_poly p;
    p.count = 3;
    const float at[3][2] = {{30.0f, 30.0f}, {300.0f, 30.0f}, {60.0f, 60.0f}};
    for (int i = 0; i < 3; ++i) {
        p.vertex[i][RV_poly::kX] = at[i][0];
        p.vertex[i][RV_poly::kY] = at[i][1];
    }
    EXPECT_FALSE(cut.g.DrawPoly(&p));
    EXPECT_TRUE(cut.Changed().empty());
    EXPECT_NEAR(-1.25f, p.vertex[0][RV_poly::kX], 1e-5f);  // pixel (37.5, 37.5)
    EXPECT_NEAR(0.25f, p.vertex[0][RV_poly::kY], 1e-5f);
    EXPECT_FLOAT_EQ(300.0f, p.vertex[1][RV_poly::kX]);
    EXPECT_FLOAT_EQ(60.0f, p.vertex[2][RV_poly::kX]);
}

TEST(RV_GraphicsBlit, StringsAlignedAtThePen)
{
    OnePixelFont font;
    struct Case {
        const char* name;
        RV_textAlignment h, v;
        GfxPixelSet painted;  // "abc" at the pen (100, 20); F = 8, so F - F / 8 = 7, F / 2 - F / 8 = 3
    } cases[] = {
        {"ends at the pen, below it", RV_Graphics::kAlignLeft, RV_Graphics::kAlignBottom, TextAt(97, 27, 3)},
        {"centred on the pen", RV_Graphics::kAlignCenter, RV_Graphics::kAlignCenter, TextAt(99, 23, 3)},
        {"from the pen, baseline on it", RV_Graphics::kAlignRight, RV_Graphics::kAlignTop,
         TextAt(100, 20, 3)},
    };
    for (const Case& c : cases) {
        Surface s(160, 60);
        s.g.SetFont(&font);
        s.g.MoveTo(100.0f, 20.0f);
        s.g.DrawString("abc", c.h, c.v);
        EXPECT_EQ(c.painted, s.Changed()) << c.name;
        EXPECT_EQ(3, s.g.StringWidth("abc"));
    }

    Surface none(40, 40);
    none.g.MoveTo(10.0f, 20.0f);
    none.g.DrawString("abc", 1, 1);
    EXPECT_TRUE(none.Changed().empty());
    EXPECT_EQ(0, none.g.StringWidth("abc"));

    // More than a line height below the target: skipped.
    Surface below(40, 40);
    below.g.SetFont(&font);
    below.g.MoveTo(10.0f, 51.0f);
    below.g.DrawString("abc", 1, 1);
    EXPECT_TRUE(below.Changed().empty());
}

TEST(RV_GraphicsBlit, StringsInARectangle)
{
    OnePixelFont font;
    const RV_Rect r(10, 10, 49, 29);  // 40 x 20
    struct Case {
        const char* name;
        RV_textAlignment h, v;
        GfxPixelSet painted;  // "abcd"
    } cases[] = {
        {"centred both ways", 4, 4, TextAt(28, 23, 4)},  // x 10 + 20 - 2; y 10 + 10 + 3
        {"right, top", 1, 2, TextAt(45, 17, 4)},         // ends left of x 49; baseline 10 + 7
        {"left, bottom edge", 0, 3, TextAt(10, 29, 4)},
        {"left, top edge", 0, 0, TextAt(10, 10, 4)},
        {"word wrap that fits: left", 5, 4, TextAt(10, 23, 4)},
    };
    for (const Case& c : cases) {
        Surface s(64, 40);
        s.g.SetFont(&font);
        s.g.DrawString("abcd", r, c.h, c.v);
        EXPECT_EQ(c.painted, s.Changed()) << c.name;
    }
}

TEST(RV_GraphicsBlit, WordWrap)
{
    OnePixelFont font;
    // Lines start at the rectangle's top-left corner, each with its top on the pen (baseline 7
    // below), one line height (10) apart.
    struct Case {
        const char* name;
        const char* text;
        int width;
        GfxPixelSet painted;
        int lines;
    } cases[] = {
        {"three words, width 6: three lines", "abc def ghi", 6,
         Union({TextAt(10, 17, 3), TextAt(10, 27, 3), TextAt(10, 37, 3)}), 3},
        {"three words, width 7: the last two share a line", "abc def ghi", 7,
         Union({TextAt(10, 17, 3), TextAt(10, 27, 3), TextAt(14, 27, 3)}), 2},
        {"a long word is broken before the character that does not fit", "abcdefgh", 3,
         Union({TextAt(10, 17, 3), TextAt(10, 27, 3), TextAt(10, 37, 2)}), 3},
    };
    for (const Case& c : cases) {
        Surface s(64, 64);
        s.g.SetFont(&font);
        s.g.DrawString(c.text, RV_Rect(10, 10, 10 + c.width - 1, 59), RV_Graphics::kAlignWordWrap,
                       RV_Graphics::kAlignCenter);
        EXPECT_EQ(c.painted, s.Changed()) << c.name;
        EXPECT_EQ(c.lines * OnePixelFont::kHeight, s.g.StringHeightWithWordWrap(c.text, c.width)) << c.name;
    }
    Surface s(64, 64);
    EXPECT_EQ(0, s.g.StringHeightWithWordWrap("abc def", 3));
    s.g.SetFont(&font);
    EXPECT_EQ(OnePixelFont::kHeight, s.g.StringHeightWithWordWrap("abc def", 7));
    // Stray continuation bytes step back past the line start; every line still holds a character.
    EXPECT_EQ(5 * OnePixelFont::kHeight, s.g.StringHeightWithWordWrap("a\x80\x80\x80\x80"
                                                                      "b",
                                                                      2));
}

TEST(RV_GraphicsBlit, SelectionRectangle)
{
    // Dotted runs invert every second pixel from the start of each side, so a corner two runs
    // start on is inverted twice; the inside is inverted first when asked.
    struct Case {
        int x, y;
        int plain, inverted;  // red after SelectionRect on white, without / with invert
    } cases[] = {
        {4, 2, 0, 255},    // top run
        {3, 2, 255, 0},    // between the top run's dots
        {2, 2, 255, 0},    // top and left runs
        {7, 2, 0, 255},    // right run only
        {4, 4, 255, 0},    // inside
        {0, 0, 255, 255},  // outside
    };
    for (bool invert : {false, true}) {
        Surface s(10, 10);
        s.g.SelectionRect(RV_Rect(2, 2, 7, 6), invert);
        for (const Case& c : cases) {
            EXPECT_EQ(invert ? c.inverted : c.plain, s.Red(c.x, c.y)) << c.x << "," << c.y << " " << invert;
            EXPECT_EQ(255, s.Alpha(c.x, c.y));
        }
    }
}

}  // namespace

}  // namespace rv_graphics_blit_test
