/*
 * Checks how a stack of up to eight mask levels decides which pixels of a target get painted. Mode
 * bit 8 makes a shape add its pixels to the newest level, bit 16 makes it remove them, and bit 4
 * paints only where every pushed level has its bit. Most tests push a level, draw a shape into it,
 * switch to mode 4, cover the target and compare the changed pixels with an expected set. PushMask
 * has to come before SetDrawMode, since the mask bits are dropped from the mode while no level is
 * pushed.
 */
#include "rv_base/rv_graphics.h"

#include "graphics_fixture.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_result.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <utility>

namespace rv_graphics_mask_test {

namespace {

class ProbeGraphics : public RV_Graphics {
public:
    int MaskDepth() const { return fMaskDepth; }
    // One byte a pixel, in rows of the target's width; bit 0 belongs to the first level pushed,
    // bit 1 to the second. Neither the coordinates nor the buffer are checked, so ask only while a
    // mask buffer exists.
    uint8_t MaskByte(int x, int y) const { return fMask[static_cast<size_t>(y) * fTarget.width + x]; }
    bool HasMaskBuffer() const { return fMask != nullptr; }
};

// A 32-bit white target drawn on in black; Painted() lists the pixels that are no longer white.
class Surface : public GfxSurface<ProbeGraphics> {
public:
    Surface(int w, int h) : GfxSurface<ProbeGraphics>(w, h) { g.SetColor(RV_ColorOps::Black); }
    GfxPixelSet Painted() const { return Changed(); }
    // Only the pixels go back to white: mask levels and draw mode stay, so a test can go on with
    // the same mask.
    void Reset() { Fill(0xFFFFFFFF); }
    // Covers the whole target (a shape while a mask is pushed).
    void Cover() { g.FillRect(RV_Rect(0, 0, image.Width() - 1, image.Height() - 1)); }
};

GfxPixelSet Intersection(const GfxPixelSet& a, const GfxPixelSet& b)
{
    GfxPixelSet s;
    for (const auto& p : a)
        if (b.count(p))
            s.insert(p);
    return s;
}

TEST(RV_GraphicsMask, CircleMaskLimitsACoveringFill)
{
    Surface reference(40, 40);
    reference.g.FillCircle(RV_Vector2(20.0f, 18.0f), 11.0f);
    const GfxPixelSet circle = reference.Painted();
    // A disc of radius 11 covers about 380 pixels, so this bound keeps the later comparison from
    // passing on an empty circle.
    ASSERT_GT(circle.size(), 300u);

    Surface s(40, 40);
    s.g.PushMask(false);
    s.g.SetDrawMode(8);
    s.g.FillCircle(RV_Vector2(20.0f, 18.0f), 11.0f);
    EXPECT_TRUE(s.Painted().empty());  // mask mode leaves the target alone
    s.g.SetDrawMode(4);
    s.g.SetColor(RV_ColorOps::Red);
    s.Cover();
    EXPECT_EQ(circle, s.Painted());
    // The circle went into the mask while the colour was black; red here shows that the covering
    // fill's colour is what counts.
    EXPECT_EQ(RV_ColorOps::PackColor32(RV_ColorOps::Red), s.Raw(20, 18));
    s.g.PopMask();
}

TEST(RV_GraphicsMask, MaskedPaintingNeedsEveryLevel)
{
    Surface s(20, 20);
    s.g.PushMask(false);
    s.g.SetDrawMode(8);
    s.g.FillRect(RV_Rect(2, 2, 11, 11));
    // Pushing with true sets the new level's bit everywhere: inside the rectangle 1 + 2 = 3,
    // outside it only 2, which is not enough to paint.
    s.g.PushMask(true);
    EXPECT_EQ(2, s.g.MaskDepth());
    EXPECT_EQ(0x03, s.g.MaskByte(5, 5));
    EXPECT_EQ(0x02, s.g.MaskByte(15, 15));
    s.g.SetDrawMode(4);
    s.Cover();
    EXPECT_EQ(GfxBox(2, 2, 11, 11), s.Painted());

    // The second level limited to another rectangle: both bits are needed.
    s.Reset();
    s.g.ClearMask();
    s.g.SetDrawMode(8);
    s.g.FillRect(RV_Rect(7, 7, 17, 17));
    s.g.SetDrawMode(4);
    s.Cover();
    // The boxes include their right and bottom edges, so the overlap is 7 .. 11 both ways, 25
    // pixels.
    EXPECT_EQ(Intersection(GfxBox(2, 2, 11, 11), GfxBox(7, 7, 17, 17)), s.Painted());

    // Clearing the second level leaves nothing paintable; the first level keeps its bits.
    s.Reset();
    s.g.ClearMask();
    s.Cover();
    EXPECT_TRUE(s.Painted().empty());
    EXPECT_EQ(0x01, s.g.MaskByte(5, 5));

    // Back at one level the first rectangle shows again.
    s.g.PopMask();
    s.g.SetDrawMode(4);
    s.Cover();
    EXPECT_EQ(GfxBox(2, 2, 11, 11), s.Painted());
    s.g.PopMask();
}

TEST(RV_GraphicsMask, MaskModes)
{
    struct Case {
        const char* name;
        unsigned first;
        unsigned second;
        bool inMask;
    } cases[] = {
        {"add", 8, 0, true},
        {"add, then remove", 8, 16, false},
        {"add and remove at once: adding wins", 24, 0, true},
        {"remove, then add and remove", 16, 24, true},
    };
    for (const Case& c : cases) {
        Surface s(20, 20);
        s.g.PushMask(false);
        for (unsigned mode : {c.first, c.second}) {
            // A second mode of 0 means the case has only one step.
            if (mode == 0)
                continue;
            s.g.SetDrawMode(mode);
            s.g.FillRect(RV_Rect(4, 4, 9, 9));
        }
        EXPECT_TRUE(s.Painted().empty()) << c.name;
        s.g.SetDrawMode(4);
        s.Cover();
        EXPECT_EQ(c.inMask ? GfxBox(4, 4, 9, 9) : GfxPixelSet(), s.Painted()) << c.name;
        s.g.PopMask();
    }
}

TEST(RV_GraphicsMask, PaintAndMaskTogether)
{
    // 12: painted everywhere and added to the mask.
    Surface s(20, 20);
    s.g.PushMask(false);
    // The level is still empty when this fill starts, so its bit 4 part paints only because the
    // pixels it adds count for the same fill.
    s.g.SetDrawMode(12);
    s.g.FillRect(RV_Rect(3, 3, 8, 8));
    EXPECT_EQ(GfxBox(3, 3, 8, 8), s.Painted());
    s.Reset();
    s.g.SetDrawMode(4);
    s.Cover();
    EXPECT_EQ(GfxBox(3, 3, 8, 8), s.Painted());

    // 9: painted and added.
    Surface t(20, 20);
    t.g.PushMask(false);
    t.g.SetDrawMode(9);
    t.g.FillRect(RV_Rect(10, 10, 12, 12));
    EXPECT_EQ(GfxBox(10, 10, 12, 12), t.Painted());
    EXPECT_EQ(0x01, t.g.MaskByte(11, 11));
    EXPECT_EQ(0x00, t.g.MaskByte(9, 11));
}

TEST(RV_GraphicsMask, MaskedPaintingBlendsTranslucentColours)
{
    Surface s(10, 10);
    s.g.PushMask(false);
    s.g.SetDrawMode(8);
    s.g.FillRect(RV_Rect(2, 2, 4, 4));
    s.g.SetDrawMode(4);
    const rgb_color c{0, 0, 0, 100};
    s.g.SetColor(c);
    s.Cover();
    // The expected value is white tinted once by the library's own pixel routine, so masked
    // painting must blend exactly as that does.
    uint32_t expected = 0xFFFFFFFFu;
    RV_ImageOps::TintPixel32(reinterpret_cast<unsigned int*>(&expected), c);
    EXPECT_EQ(expected, s.Raw(3, 3));
    EXPECT_EQ(GfxBox(2, 2, 4, 4), s.Painted());
}

TEST(RV_GraphicsMask, DrawModeBitsFollowTheMaskDepth)
{
    Surface s(8, 8);
    struct Case {
        unsigned in;
        unsigned stored;
    } unmasked[] = {{8, 1}, {0, 1}, {1, 1}, {2, 2}, {6, 2}, {13, 1}};
    for (const Case& c : unmasked) {
        s.g.SetDrawMode(c.in);
        EXPECT_EQ(c.stored, s.g.DrawMode()) << c.in;
    }
    s.g.PushMask(true);
    s.g.SetDrawMode(13);
    EXPECT_EQ(13u, s.g.DrawMode());
    s.g.PopMask();
    EXPECT_EQ(1u, s.g.DrawMode());
    s.g.PushMask(true);
    s.g.SetDrawMode(14);
    // Popping the last level cuts the mode down in the same way: 14 = 8 + 4 + 2 becomes 2.
    s.g.PopMask();
    EXPECT_EQ(2u, s.g.DrawMode());

    // BeginDraw drops the levels but keeps the mode; attaching a target drops both.
    s.g.PushMask(true);
    s.g.SetDrawMode(4);
    s.g.BeginDraw();
    EXPECT_EQ(0, s.g.MaskDepth());
    EXPECT_EQ(4u, s.g.DrawMode());
    s.g.PushMask(true);
    s.g.SetDrawMode(13);
    EXPECT_EQ(RV_OK, s.g.AttachToImage(s.image.Image()));
    EXPECT_EQ(0, s.g.MaskDepth());
    EXPECT_EQ(1u, s.g.DrawMode());
    EXPECT_FALSE(s.g.HasMaskBuffer());
}

TEST(RV_GraphicsMask, AtMostEightLevels)
{
    Surface s(4, 4);
    for (int i = 0; i < 9; ++i)
        s.g.PushMask(i % 2 == 0);
    EXPECT_EQ(8, s.g.MaskDepth());
    // Levels 0, 2, 4 and 6 were pushed with true: 1 + 4 + 16 + 64 = 0x55. The ninth push changes
    // nothing.
    EXPECT_EQ(0x55, s.g.MaskByte(1, 1));
    for (int i = 0; i < 7; ++i)
        s.g.PopMask();
    EXPECT_EQ(1, s.g.MaskDepth());
    s.g.PopMask();
    // One pop more than there are levels, then a clear with none: the depth must stay at 0.
    s.g.PopMask();
    s.g.ClearMask();
    EXPECT_EQ(0, s.g.MaskDepth());
}

TEST(RV_GraphicsMask, SelectionStipple)
{
    Surface s(16, 12);
    s.g.SetDrawMode(2);
    s.g.BeginShape();
    s.g.AddLine(RV_Vector2(1.5f, 1.5f), RV_Vector2(9.5f, 1.5f));
    s.g.AddLine(RV_Vector2(9.5f, 1.5f), RV_Vector2(9.5f, 7.5f));
    s.g.AddLine(RV_Vector2(9.5f, 7.5f), RV_Vector2(1.5f, 7.5f));
    s.g.AddLine(RV_Vector2(1.5f, 7.5f), RV_Vector2(1.5f, 1.5f));
    EXPECT_TRUE(s.g.EndShape());
    GfxPixelSet checker;
    for (const auto& p : GfxBox(2, 2, 9, 7))
        if (((p.first ^ p.second) & 1) == 0)
            checker.insert(p);
    EXPECT_EQ(checker, s.Painted());
    EXPECT_EQ(0x000000FFu, s.Raw(2, 2));

    // An open outline shows nothing.
    Surface open(16, 12);
    open.g.SetDrawMode(2);
    open.g.BeginShape();
    open.g.AddLine(RV_Vector2(1.5f, 1.5f), RV_Vector2(1.5f, 7.5f));
    open.g.AddLine(RV_Vector2(5.5f, 1.5f), RV_Vector2(5.5f, 7.5f));
    // With this third upright every row is crossed an odd number of times, so the crossings cannot
    // pair up into spans.
    open.g.AddLine(RV_Vector2(9.5f, 1.5f), RV_Vector2(9.5f, 7.5f));
    EXPECT_FALSE(open.g.EndShape());
    EXPECT_TRUE(open.Painted().empty());

    // 3: painted, then stippled on top in the same colour.
    Surface both(16, 12);
    both.g.SetDrawMode(3);
    both.g.FillRect(RV_Rect(2, 2, 5, 5));  // fast path: a plain clear
    EXPECT_EQ(GfxBox(2, 2, 5, 5), both.Painted());
}

}  // namespace

}  // namespace rv_graphics_mask_test
