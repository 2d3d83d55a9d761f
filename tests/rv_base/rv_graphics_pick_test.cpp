#include "rv_base/rv_graphics.h"

#include "graphics_fixture.h"
#include "rv_base/rv_colorops.h"

#include <functional>
#include <gtest/gtest.h>

namespace rv_graphics_pick_test {

namespace {

// Exposes the near-edge marks of the alpha flood fill.
class FloodProbe : public RV_Graphics {
public:
    int Mark(int x, int y) const { return fFloodMask.PixelPtr(x, y)[0]; }
};

using Surface = GfxSurface<FloodProbe>;

constexpr uint32_t kOpaqueBlack = 0x000000FFu;  // bytes alpha, red, green, blue
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

// An opaque grey pixel word.
constexpr uint32_t Grey(uint32_t v)
{
    return 0xFFu | v << 8 | v << 16 | v << 24;
}

TEST(RV_GraphicsPick, PickReportsAndUndoesChangesInTheWindow)
{
    Surface s(20, 20, 32, kOpaqueBlack);
    s.g.SetColor(RV_ColorOps::White);
    s.g.BeginPicking(RV_Point(10, 10), 2);
    EXPECT_FALSE(s.g.Pick());

    s.g.FillRect(RV_Rect(0, 0, 7, 19));  // left of the window (8 .. 12)
    EXPECT_FALSE(s.g.Pick());

    s.g.FillRect(RV_Rect(12, 12, 15, 15));  // one window pixel: (12, 12)
    EXPECT_TRUE(s.g.Pick());
    EXPECT_EQ(kOpaqueBlack, s.Raw(12, 12));  // restored
    EXPECT_EQ(kOpaqueWhite, s.Raw(13, 13));  // outside the window: kept
    EXPECT_FALSE(s.g.Pick());

    // The same colour with another alpha does not count on 32-bit targets.
    s.Set(10, 10, 0x00000080u);
    EXPECT_FALSE(s.g.Pick());

    // A pick around a point outside the target never reports.
    s.g.BeginPicking(RV_Point(-1, 5), 2);
    s.g.FillRect(RV_Rect(0, 0, 19, 19));
    EXPECT_FALSE(s.g.Pick());
}

TEST(RV_GraphicsPick, PickComparesWholeValuesBelow32Bits)
{
    for (int depth : {8, 16}) {
        Surface s(12, 12, depth, 0);
        s.g.BeginPicking(RV_Point(0, 0), 3);  // window clamped to 0 .. 3
        s.Set(3, 3, 1);
        EXPECT_TRUE(s.g.Pick()) << depth;
        EXPECT_EQ(0u, s.Raw(3, 3)) << depth;
        s.Set(4, 4, 1);
        EXPECT_FALSE(s.g.Pick()) << depth;
    }
}

TEST(RV_GraphicsPick, FloodFillReportsWhetherTheRegionStayedAwayFromTheSides)
{
    struct Case {
        const char* name;
        std::function<void(Surface&)> walls;
        int x, y;
        bool result;
    } cases[] = {
        {"inside a closed outline", [](Surface& s) { s.g.FrameRect(RV_Rect(3, 3, 12, 10)); }, 6, 6, true},
        {"open to the left border", [](Surface& s) { s.g.FrameRect(RV_Rect(-1, 3, 12, 10)); }, 6, 6, false},
        {"touching only the top border", [](Surface& s) { s.g.FrameRect(RV_Rect(3, -1, 12, 10)); }, 6, 6,
         true},
    };
    for (const Case& c : cases) {
        Surface s(16, 14);
        s.g.SetColor(RV_ColorOps::Black);
        c.walls(s);
        s.Snapshot();
        s.g.SetColor(255, 0, 0, 255);
        EXPECT_EQ(c.result, s.g.FloodFill(c.x, c.y)) << c.name;
        EXPECT_EQ(RV_ColorOps::PackColor32(rgb_color{255, 0, 0, 255}), s.Raw(c.x, c.y)) << c.name;
        EXPECT_EQ(kOpaqueBlack, s.Raw(12, 5)) << c.name;   // the wall stays
        EXPECT_EQ(kOpaqueWhite, s.Raw(14, 12)) << c.name;  // outside the outline
    }

    Surface same(8, 8);
    same.g.SetColor(RV_ColorOps::White);
    EXPECT_FALSE(same.g.FloodFill(2, 2));
    EXPECT_TRUE(same.Changed().empty());
    EXPECT_FALSE(same.g.FloodFill(8, 2));
}

TEST(RV_GraphicsPick, FloodFillFillsLargeWindingRegionsCompletely)
{
    // A serpentine of one-pixel-wide vertical corridors joined alternately at the top and the
    // bottom: about 80,000 runs of one pixel each, every one reached from the one before it.
    const int n = 401;
    Surface s(n, n, 32, kOpaqueBlack);
    for (int x = 1; x < n - 1; ++x)
        for (int y = 1; y < n - 1; ++y) {
            const bool corridor = (x & 1) || (y == (((x >> 1) & 1) ? 1 : n - 2));
            if (corridor)
                s.Set(x, y, kOpaqueWhite);
        }
    s.Snapshot();
    s.g.SetColor(0, 0, 255, 255);
    EXPECT_TRUE(s.g.FloodFill(1, 1));
    const uint32_t blue = RV_ColorOps::PackColor32(rgb_color{0, 0, 255, 255});
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            ASSERT_EQ(s.RawBefore(x, y) == kOpaqueWhite ? blue : kOpaqueBlack, s.Raw(x, y)) << x << "," << y;
}

TEST(RV_GraphicsPick, FloodFillAtEveryDepth)
{
    // Black: the system palette's index 255, 0 at 15 and 16 bits.
    for (int depth : {8, 15, 16}) {
        Surface s(10, 10, depth, depth == 8 ? 255u : 0u);
        s.g.SetColor(RV_ColorOps::White);
        s.g._HLine(0, 9, 4);
        s.Snapshot();
        s.g.SetColor(255, 0, 0, 255);
        EXPECT_FALSE(s.g.FloodFill(3, 2)) << depth;  // reaches the sides
        for (int x = 0; x < 10; ++x) {
            EXPECT_NE(s.RawBefore(x, 0), s.Raw(x, 0)) << depth;
            EXPECT_EQ(s.RawBefore(x, 4), s.Raw(x, 4)) << depth;  // the line stops it
            EXPECT_EQ(s.RawBefore(x, 6), s.Raw(x, 6)) << depth;
        }
    }
}

TEST(RV_GraphicsPick, ToleranceTest)
{
    const rgb_color seed{100, 100, 100, 255};
    struct Case {
        const char* name;
        rgb_color pixel;
        int tolerance;
        bool toFull;
        bool passes;
    } cases[] = {
        {"within tolerance", {110, 90, 100, 255}, 10, false, true},
        {"one channel beyond", {111, 100, 100, 255}, 10, false, false},
        {"already clear", {100, 100, 100, 0}, 10, false, false},
        {"clear, making opaque", {100, 100, 100, 0}, 10, true, true},
        {"already opaque, making opaque", {100, 100, 100, 255}, 10, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.passes, RV_Graphics::PixelToleranceTest(seed, c.pixel, c.tolerance, c.toFull)) << c.name;
}

TEST(RV_GraphicsPick, FloodClearAlphaClearsTheRegionAndItsSoftEdge)
{
    // A white square (6 .. 13) in a ring of grey 240 (within 20 of white, beyond 10), outside it a
    // ring of 237 (within 5 of 240) and one of 230; black beyond.
    Surface s(20, 20, 32, kOpaqueBlack);
    const uint32_t rings[] = {Grey(230), Grey(237), Grey(240)};
    for (int r = 0; r < 3; ++r)
        for (const auto& p : GfxBox(3 + r, 3 + r, 16 - r, 16 - r))
            s.Set(p.first, p.second, rings[r]);
    for (const auto& p : GfxBox(6, 6, 13, 13))
        s.Set(p.first, p.second, kOpaqueWhite);
    s.Snapshot();

    EXPECT_TRUE(s.g.FloodClearAlpha(9, 9, 10, false));
    EXPECT_EQ(255, s.g.Mark(5, 9));  // where the white run stopped
    EXPECT_EQ(255, s.g.Mark(14, 9));
    EXPECT_EQ(0, s.g.Mark(9, 5));  // stops above and below are not marked
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inner = x >= 4 && x <= 15 && y >= 4 && y <= 15;  // white, 240 and 237
            EXPECT_EQ(inner ? 0 : 255, s.Alpha(x, y)) << x << "," << y;
            EXPECT_EQ(static_cast<int>(s.RawBefore(x, y) >> 8 & 0xFF), s.Red(x, y));
        }

    // Back to opaque: one pass over the similar region only.
    EXPECT_TRUE(s.g.FloodClearAlpha(9, 9, 10, true));
    EXPECT_EQ(255, s.Alpha(9, 9));
    EXPECT_EQ(0, s.Alpha(5, 9));

    Surface deep16(10, 10, 16, 0x1234);
    EXPECT_FALSE(deep16.g.FloodClearAlpha(5, 5, 10, false));
    EXPECT_TRUE(deep16.Changed().empty());
    EXPECT_FALSE(s.g.FloodClearAlpha(-1, 5, 10, false));
}

}  // namespace

}  // namespace rv_graphics_pick_test
