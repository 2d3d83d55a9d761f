#include "rv_base/rv_graphics.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_result.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

// A 32-bit surface on opaque black; drawn in opaque white, a pixel's red byte is the coverage the
// line gave it.
class LineSurface {
public:
    LineSurface(int w, int h, int depth = 32)
    {
        EXPECT_EQ(RV_OK, fImage.Initialize(w, h, depth));
        std::memset(fImage.Bits(), 0, static_cast<size_t>(fImage.RowBytes()) * h);
        if (depth == 32)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    fImage.PixelPtr(x, y)[0] = 255;
        EXPECT_EQ(RV_OK, g.AttachToImage(fImage.Image()));
        g.SetColor(RV_ColorOps::White);
    }
    int Red(int x, int y) const { return fImage.PixelPtr(x, y)[1]; }
    uint8_t* At(int x, int y) const { return fImage.PixelPtr(x, y); }
    // Pixels whose red byte is not 0.
    std::set<std::pair<int, int>> Painted() const
    {
        std::set<std::pair<int, int>> s;
        for (int y = 0; y < fImage.Height(); ++y)
            for (int x = 0; x < fImage.Width(); ++x)
                if (Red(x, y) != 0)
                    s.insert({x, y});
        return s;
    }

    RV_BaseImage fImage;
    RV_Graphics g;
};

TEST(RV_GraphicsLines, AntiAliasingTables)
{
    RV_Graphics g;
    EXPECT_TRUE(RV_Graphics::gAATablesReady.load());
    EXPECT_EQ(181, RV_Graphics::slope_corr_table[0]);
    EXPECT_EQ(254, RV_Graphics::slope_corr_table[31]);
    for (int i = 1; i < 32; ++i)
        EXPECT_LE(RV_Graphics::slope_corr_table[i - 1], RV_Graphics::slope_corr_table[i]);
    const int head[] = {255, 255, 253, 250};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(head[i], RV_Graphics::filter_table[i]) << i;
    EXPECT_EQ(5, RV_Graphics::filter_table[46]);
    EXPECT_EQ(5, RV_Graphics::filter_table[47]);
    for (int i = 53; i <= 56; ++i)
        EXPECT_EQ(1, RV_Graphics::filter_table[i]) << i;
    for (int i = 57; i < 64; ++i)
        EXPECT_EQ(0, RV_Graphics::filter_table[i]) << i;
}

TEST(RV_GraphicsLines, FixedPointProduct)
{
    const int64_t one = 0x100000;
    struct Case {
        int64_t a, b, product;
    } cases[] = {
        {one, one, one}, {-one, one, -one}, {one / 2, -one / 4, -one / 8}, {-one / 2, -one / 2, one / 4},
        {0, one, 0},     {1023, one, 0},  // a loses its low 10 bits
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.product, RV_Graphics::fix_xy_mult(c.a, c.b)) << c.a << " * " << c.b;
}

TEST(RV_GraphicsLines, RunsAreClipped)
{
    LineSurface s(12, 8);
    s.g._HLine(10, 3, 5);
    std::set<std::pair<int, int>> expected;
    for (int x = 3; x <= 10; ++x)
        expected.insert({x, 5});
    EXPECT_EQ(expected, s.Painted());

    LineSurface c(12, 10);
    c.g.SetClipRect(RV_Rect(5, 0, 8, 9));
    c.g._HLine(10, 3, 5);
    c.g._HLine(0, 4, 6);  // wholly left of the clip
    c.g._VLine(9, -4, 6);
    c.g._VLine(0, 9, 9);  // right of the clip
    expected.clear();
    for (int x = 5; x <= 8; ++x)
        expected.insert({x, 5});
    for (int y = 0; y <= 9; ++y)
        expected.insert({6, y});
    EXPECT_EQ(expected, c.Painted());
}

TEST(RV_GraphicsLines, RunsWriteThePixelValueOfTheDepth)
{
    struct Case {
        const char* name;
        int depth;
        uint32_t expected;
    } cases[] = {
        {"16-bit", 16, 0xFC00},
        {"15-bit", 15, 0x7E00},
        {"32-bit", 32, 0x0080FF80},  // alpha 128 stored as given: no blending
    };
    for (const Case& c : cases) {
        LineSurface s(4, 4, c.depth);
        s.g.SetColor(255, 128, 0, c.depth == 32 ? 128 : 255);
        s.g._VLine(0, 3, 2);
        uint32_t v = 0;
        std::memcpy(&v, s.At(2, 3), static_cast<size_t>(s.g.PixelBytes()));
        EXPECT_EQ(c.expected, v) << c.name;
    }
    LineSurface s8(4, 4, 8);  // index 0 is white
    s8.g.SetColor(RV_ColorOps::Red);
    s8.g._HLine(0, 3, 1);
    EXPECT_EQ(255, s8.g.PixelColor(3, 1).r);
    EXPECT_EQ(0, s8.g.PixelColor(3, 1).g);
    EXPECT_EQ(255, s8.g.PixelColor(3, 2).g);
}

TEST(RV_GraphicsLines, SelectionRunsInvertEverySecondPixel)
{
    LineSurface s(8, 3);
    s.g._SelectionHLine(6, 1, 1);
    for (int x = 0; x < 8; ++x) {
        const bool inverted = x >= 1 && x <= 6 && (x - 1) % 2 == 0;
        EXPECT_EQ(inverted ? 255 : 0, s.Red(x, 1)) << x;
        EXPECT_EQ(255, s.At(x, 1)[0]) << "alpha kept at " << x;
    }
    LineSurface v(3, 6, 16);
    v.g._SelectionVLine(0, 5, 1);
    for (int y = 0; y < 6; ++y) {
        uint16_t p;
        std::memcpy(&p, v.At(1, y), 2);
        EXPECT_EQ(y % 2 == 0 ? 0xFFFF : 0, p) << y;
    }
}

TEST(RV_GraphicsLines, BresenhamLineFromThePen)
{
    LineSurface s(8, 6);
    s.g._MoveTo(0, 0);
    s.g._LineTo(4, 2);
    const std::set<std::pair<int, int>> expected = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}};
    EXPECT_EQ(expected, s.Painted());

    // The pen moved to the end; a line past the clip is clipped.
    s.g._LineTo(4, 40);
    for (int y = 2; y < 6; ++y)
        EXPECT_EQ(255, s.Red(4, y)) << y;
}

// A slanted line the clip cuts keeps its own steps: inside the clip it paints what it paints
// uncut (cut ends moved onto the clip's edges would step elsewhere, so a line panned across an
// edge would change its pixels), and a square pen's squares lie on the uncut line's path.
TEST(RV_GraphicsLines, ACutLinePaintsThePixelsOfTheWholeLine)
{
    const RV_Rect clip(10, 8, 29, 21);
    struct Line {
        int x0, y0, x1, y1;
    };
    const Line lines[] = {{-3, 2, 37, 19},  {36, 25, 1, 3},   {12, -4, 21, 29}, {28, 29, 15, 0},
                          {0, 21, 39, 9},   {5, 9, 31, 10},   {11, 1, 14, 28},  {-7, 30, 40, -2},
                          {14, 12, 33, 17}, {25, 15, 25, 15}, {2, 3, 38, 27}};
    for (const Line& l : lines) {
        SCOPED_TRACE(testing::Message() << l.x0 << "," << l.y0 << " - " << l.x1 << "," << l.y1);
        for (int pen : {1, 3}) {
            SCOPED_TRACE(pen);
            LineSurface whole(40, 30), cut(40, 30);
            whole.g.SetPenWidth(pen);
            cut.g.SetPenWidth(pen);
            cut.g.SetClipRect(clip);
            for (LineSurface* s : {&whole, &cut}) {
                s->g._MoveTo(l.x0, l.y0);
                s->g._LineTo(l.x1, l.y1);
            }
            std::set<std::pair<int, int>> inside;
            for (const auto& p : whole.Painted())
                if (clip.Contains(RV_Point(p.first, p.second)))
                    inside.insert(p);
            const std::set<std::pair<int, int>> painted = cut.Painted();
            if (pen == 1) {
                EXPECT_EQ(inside, painted);
            } else {
                for (const auto& p : painted)
                    EXPECT_EQ(inside.count(p), 1u) << p.first << "," << p.second;
            }
        }
    }
}

TEST(RV_GraphicsLines, DrawLineRoundsAndCulls)
{
    LineSurface s(10, 10);
    s.g._DrawLine(0.6f, 2.4f, 5.4f, 2.4f);
    std::set<std::pair<int, int>> expected;
    for (int x = 1; x <= 5; ++x)
        expected.insert({x, 2});
    EXPECT_EQ(expected, s.Painted());
    // Both ends more than 16 pixels left of the clip: nothing, and the pen is not moved.
    s.g._MoveTo(7, 7);
    s.g._DrawLine(-30.0f, 1.0f, -17.0f, 9.0f);
    s.g._LineTo(7, 7);
    EXPECT_EQ(255, s.Red(7, 7));
    EXPECT_EQ(expected.size() + 1, s.Painted().size());
}

TEST(RV_GraphicsLines, AntiAliasedHorizontalLineCoverages)
{
    LineSurface s(16, 16);
    s.g.SetSmoothing(true);
    s.g._DrawAALine(2.0f, 10.0f, 8.0f, 10.0f);
    const int row10[] = {86, 177, 180, 180, 180, 180, 92, 1};
    for (int x = 2; x <= 9; ++x)
        EXPECT_EQ(row10[x - 2], s.Red(x, 10)) << "column " << x;
    for (int x = 4; x <= 7; ++x) {
        EXPECT_EQ(28, s.Red(x, 9)) << "column " << x;
        EXPECT_EQ(31, s.Red(x, 11)) << "column " << x;
    }
    EXPECT_EQ(13, s.Red(2, 9));
    EXPECT_EQ(15, s.Red(2, 11));
    EXPECT_EQ(14, s.Red(8, 9));
    EXPECT_EQ(16, s.Red(8, 11));
    for (const auto& p : s.Painted()) {
        EXPECT_GE(p.first, 2);
        EXPECT_LE(p.first, 9);
        EXPECT_GE(p.second, 9);
        EXPECT_LE(p.second, 11);
    }
    // The same line through the pen of the pixel-line layer.
    LineSurface t(16, 16);
    t.g.SetSmoothing(true);
    t.g._MoveTo(2, 10);
    t.g._LineTo(8, 10);
    for (int x = 2; x <= 9; ++x)
        EXPECT_EQ(row10[x - 2], t.Red(x, 10)) << "column " << x;
}

TEST(RV_GraphicsLines, AntiAliasedSlopeCorrection)
{
    // Drawn from (2, 12) upwards to the right the slope is +1 (no correction); from (12, 12) upwards
    // to the left it is -1, which takes the last table entry (254).
    LineSurface up(16, 16);
    up.g._DrawAALine(12.0f, 2.0f, 2.0f, 12.0f);
    EXPECT_EQ(255, up.Red(7, 7));
    LineSurface down(16, 16);
    down.g._DrawAALine(2.0f, 2.0f, 12.0f, 12.0f);
    EXPECT_EQ(253, down.Red(7, 7));
}

TEST(RV_GraphicsLines, AntiAliasedLineEnds)
{
    // Both ends inside one major pixel: still two positions across.
    LineSurface s(10, 10);
    s.g._DrawAALine(5.2f, 5.0f, 5.4f, 5.1f);
    std::set<int> columns;
    for (const auto& p : s.Painted())
        columns.insert(p.first);
    EXPECT_EQ(2u, columns.size());

    // A zero-length line has no slope: it stays at its point.
    LineSurface z(20, 20);
    z.g._DrawAALine(10.0f, 10.0f, 10.0f, 10.0f);
    EXPECT_FALSE(z.Painted().empty());
    for (const auto& p : z.Painted()) {
        EXPECT_NEAR(10, p.first, 1);
        EXPECT_NEAR(10, p.second, 2);
    }
}

TEST(RV_GraphicsLines, TranslucentAntiAliasedLine)
{
    // Coverage 180 in an alpha-128 colour: row 180 >> 2 = 45 of the alpha table, 45 * 128 / 255 = 22.
    LineSurface s(16, 16);
    s.g.SetColor(255, 255, 255, 128);
    s.g._DrawAALine(2.0f, 10.0f, 8.0f, 10.0f);
    EXPECT_EQ(RV_ImageOps::gAlphaMask[180 >> 2][128], s.Red(5, 10));
    EXPECT_EQ(22, s.Red(5, 10));
}

// The outline of smoothed shapes is drawn twice; both passes are blended in one visit where no
// cross-section is clamped. The result must equal two separate lines, pixel for pixel.
class TwiceGraphics : public RV_Graphics {
public:
    using RV_Graphics::DrawAALineTimes;
};

TEST(RV_GraphicsLines, DoublePassEqualsTwoLines)
{
    const unsigned seed = 1234;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> coord(-10.0f, 70.0f);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int depth : {8, 16, 32}) {
        RV_BaseImage a, b;
        ASSERT_EQ(RV_OK, a.Initialize(60, 50, depth));
        ASSERT_EQ(RV_OK, b.Initialize(60, 50, depth));
        const size_t bytes = static_cast<size_t>(a.RowBytes()) * 50;
        for (size_t i = 0; i < bytes; ++i)
            a.Bits()[i] = static_cast<uint8_t>(byte(rng));
        std::memcpy(b.Bits(), a.Bits(), bytes);
        TwiceGraphics fused;
        RV_Graphics separate;
        fused.AttachToImage(a.Image());
        separate.AttachToImage(b.Image());
        fused.SetClipRect(RV_Rect(3, 2, 55, 46));
        separate.SetClipRect(RV_Rect(3, 2, 55, 46));
        for (int i = 0; i < 200; ++i) {
            const rgb_color c{static_cast<uint8_t>(byte(rng)), static_cast<uint8_t>(byte(rng)),
                              static_cast<uint8_t>(byte(rng)), static_cast<uint8_t>(i % 2 ? 255 : byte(rng))};
            const float x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
            fused.SetColor(c);
            separate.SetColor(c);
            fused.DrawAALineTimes(x0, y0, x1, y1, 2);
            separate._DrawAALine(x0, y0, x1, y1);
            separate._DrawAALine(x0, y0, x1, y1);
        }
        EXPECT_EQ(0, std::memcmp(a.Bits(), b.Bits(), bytes)) << "depth " << depth << ", seed " << seed;
    }
}

TEST(RV_GraphicsLines, AntiAliasedLineOnAWideTarget)
{
    // More than 2048 pixels from the origin: the stepping must not overflow.
    LineSurface s(3000, 4);
    s.g._DrawAALine(2.0f, 2.0f, 2990.0f, 2.0f);
    for (int x = 4; x <= 2988; ++x)
        ASSERT_EQ(180, s.Red(x, 2)) << "column " << x;
    for (int x = 2992; x < 3000; ++x)
        EXPECT_EQ(0, s.Red(x, 2)) << "column " << x;
    LineSurface t(4, 3000);
    t.g._DrawAALine(2.0f, 2990.0f, 2.0f, 2.0f);
    for (int y = 4; y <= 2988; ++y)
        ASSERT_EQ(180, t.Red(2, y)) << "row " << y;
}

TEST(RV_GraphicsLines, AntiAliasedLineStaysInTheClip)
{
    LineSurface s(20, 20);
    s.g.SetClipRect(RV_Rect(5, 5, 14, 14));
    s.g._DrawAALine(0.0f, 9.5f, 19.0f, 9.5f);
    s.g._DrawAALine(9.5f, -5.0f, 9.5f, 30.0f);
    for (const auto& p : s.Painted()) {
        EXPECT_GE(p.first, 5);
        EXPECT_LE(p.first, 14);
        EXPECT_GE(p.second, 5);
        EXPECT_LE(p.second, 14);
    }
    // Other depths draw as well; 24-bit targets draw nothing.
    for (int depth : {8, 15, 16}) {
        LineSurface d(12, 12, depth);
        d.g.SetColor(RV_ColorOps::Red);
        d.g._DrawAALine(1.0f, 6.0f, 10.0f, 6.0f);
        uint32_t v = 0;
        std::memcpy(&v, d.At(5, 6), static_cast<size_t>(d.g.PixelBytes()));
        EXPECT_NE(0u, v) << depth;
    }
    LineSurface d24(12, 12, 24);
    d24.g._DrawAALine(1.0f, 6.0f, 10.0f, 6.0f);
    EXPECT_EQ(0, d24.At(5, 6)[0]);
}

TEST(RV_GraphicsLines, SquarePen)
{
    LineSurface s(30, 20);
    s.g.SetPenWidth(3);
    s.g._DrawThickLine(10, 10, 10, 10);
    EXPECT_EQ((std::set<std::pair<int, int>>{{10, 10}}), s.Painted());

    LineSurface t(30, 20);
    t.g.SetPenWidth(3);
    t.g._MoveTo(10, 10);
    t.g._LineTo(20, 10);
    std::set<std::pair<int, int>> band;
    for (int y = 9; y <= 11; ++y)
        for (int x = 9; x <= 21; ++x)
            band.insert({x, y});
    EXPECT_EQ(band, t.Painted());

    // A pen wider than the clip draws nothing; one at the clip edge stays inside.
    LineSurface u(10, 10);
    u.g.SetClipRect(RV_Rect(2, 2, 4, 4));
    u.g.SetPenWidth(5);
    u.g._DrawThickLine(0, 0, 9, 9);
    EXPECT_TRUE(u.Painted().empty());
    u.g.SetPenWidth(2);
    u.g._DrawThickLine(-5, 3, 20, 3);
    for (const auto& p : u.Painted()) {
        EXPECT_GE(p.first, 2);
        EXPECT_LE(p.first, 4);
        EXPECT_GE(p.second, 2);
        EXPECT_LE(p.second, 4);
    }
    EXPECT_FALSE(u.Painted().empty());
}

TEST(RV_GraphicsLines, Markers)
{
    LineSurface s(20, 20);
    s.g.DrawFatMarker(10.0f, 10.0f, 2.4f);
    std::set<std::pair<int, int>> square;
    for (int y = 8; y <= 11; ++y)
        for (int x = 8; x <= 11; ++x)
            square.insert({x, y});
    EXPECT_EQ(square, s.Painted());
    LineSurface n(20, 20);
    n.g.DrawFatMarker(10.0f, 10.0f, 0.4f);
    EXPECT_TRUE(n.Painted().empty());

    LineSurface m(20, 20);
    m.g.DrawMarker(10.0f, 10.0f);
    EXPECT_EQ(16u, m.Painted().size());  // outline of a 5 x 5 square
    EXPECT_EQ(255, m.Red(8, 8));
    EXPECT_EQ(255, m.Red(12, 12));
    EXPECT_EQ(0, m.Red(10, 10));

    LineSurface c(20, 20);
    c.g.SetClipRect(RV_Rect(5, 0, 19, 19));
    c.g.DrawMarker(2.0f, 10.0f);  // 3 pixels left of the clip
    EXPECT_TRUE(c.Painted().empty());
    c.g.DrawMarker(4.0f, 10.0f, 0.0f);  // 1 pixel left: the part inside
    const std::set<std::pair<int, int>> part = {{5, 8}, {6, 8}, {6, 9}, {6, 10}, {6, 11}, {6, 12}, {5, 12}};
    EXPECT_EQ(part, c.Painted());
}

// A marker whose point lies two pixels beyond a side of the clip shows the side of its square
// that lies inside, as one a pixel beyond shows what is inside of it; three beyond shows nothing.
TEST(RV_GraphicsLines, AMarkerTwoPixelsBeyondTheClipShowsItsNearSide)
{
    const RV_Rect clip(5, 4, 14, 12);
    struct Case {
        RV_Vector2 at;
        RV_Rect side;  // the pixels it paints
    } cases[] = {
        {RV_Vector2(3.0f, 8.0f), RV_Rect(5, 6, 5, 10)},
        {RV_Vector2(16.0f, 8.0f), RV_Rect(14, 6, 14, 10)},
        {RV_Vector2(9.0f, 2.0f), RV_Rect(7, 4, 11, 4)},
        {RV_Vector2(9.0f, 14.0f), RV_Rect(7, 12, 11, 12)},
        {RV_Vector2(16.0f, 14.0f), RV_Rect(14, 12, 14, 12)},
        {RV_Vector2(2.0f, 8.0f), RV_Rect(0, 0, -1, -1)},
    };
    for (const Case& c : cases) {
        LineSurface s(20, 20);
        s.g.SetClipRect(clip);
        s.g.DrawMarker(c.at.x, c.at.y);
        std::set<std::pair<int, int>> side;
        for (int y = c.side.top; y <= c.side.bottom; ++y)
            for (int x = c.side.left; x <= c.side.right; ++x)
                side.insert({x, y});
        EXPECT_EQ(side, s.Painted()) << c.at.x << " " << c.at.y;
    }
}

// A fat marker over each side and corner of the clip, and wholly outside it: the pixels of its
// square that lie inside the clip, no other.
TEST(RV_GraphicsLines, FatMarkersAreCutToTheClip)
{
    const RV_Rect clip(5, 4, 14, 12);
    for (const RV_Vector2 at : {RV_Vector2(5.0f, 8.0f), RV_Vector2(14.0f, 8.0f), RV_Vector2(9.0f, 4.0f),
                                RV_Vector2(9.0f, 13.0f), RV_Vector2(4.0f, 3.0f), RV_Vector2(15.0f, 13.0f),
                                RV_Vector2(1.0f, 8.0f), RV_Vector2(9.0f, 17.0f)}) {
        LineSurface s(20, 20);
        s.g.SetClipRect(clip);
        s.g.DrawFatMarker(at.x, at.y, 3.0f);
        std::set<std::pair<int, int>> inside;
        for (int y = static_cast<int>(at.y) - 3; y <= static_cast<int>(at.y) + 2; ++y)
            for (int x = static_cast<int>(at.x) - 3; x <= static_cast<int>(at.x) + 2; ++x)
                if (x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom)
                    inside.insert({x, y});
        EXPECT_EQ(inside, s.Painted()) << at.x << " " << at.y;
    }
}

}  // namespace
