// The gradient with stops: its colour lookup, stop order, tokens and old files, and the render on a
// small frame against the gradient's formula (values from the handles, colours from the stops).
#include "lib_quro/styles/ss_gradient2.h"

#include "lib_quro/qurodoc.h"
#include "lib_quro/styles/shapestyles_register.h"
#include "lib_quro/styles/ss_grid.h"
#include "lib_quro/xgraphics.h"
#include "styles_test_util.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using meshtest::Read;
using meshtest::Written;
using stylestest::At;
using stylestest::Pixel;
using stylestest::Word;

const rgb_color kWhite = {255, 255, 255, 255};
const rgb_color kBlack = {0, 0, 0, 255};
const rgb_color kRed = {255, 0, 0, 255};
const rgb_color kBlue = {0, 0, 255, 255};

// A gradient of the given stops (position, colour) at frame 0.
void SetStops(SS_Gradient2& g, std::initializer_list<std::pair<float, rgb_color>> stops)
{
    g.PurgeEntries();
    for (const auto& stop : stops)
        g.AddEntry(stop.first, stop.second, 0);
    g.SortEntries();
}

rgb_color At8(const SS_Gradient2& g, float x)
{
    RV_ColorVector c;
    g.ValueToColor(x, &c);
    return c.AsColorStruct();
}

TEST(Gradient2, NewIsWhiteToBlackLinearWithoutTransparency)
{
    SS_Gradient2 g;
    EXPECT_EQ(g.StyleID(), 9);
    EXPECT_EQ(g.GradientType(), SS_Gradient2::kLinear);
    EXPECT_FALSE(g.fAllowTransparency);
    ASSERT_EQ(g.CountEntries(), 2);
    EXPECT_FLOAT_EQ(g.GetEntry(0)->fPosition.GetValue(0), 0.0f);
    EXPECT_EQ(g.GetEntry(0)->fColor.value.r, 255);
    EXPECT_FLOAT_EQ(g.GetEntry(1)->fPosition.GetValue(0), 1.0f);
    EXPECT_EQ(g.GetEntry(1)->fColor.value.r, 0);
    EXPECT_EQ(g.CountChannels(), 4);
    EXPECT_EQ(g.GetChannel(3), &g.GetEntry(1)->fColor);
    EXPECT_EQ(g.GetChannel(4), nullptr);
    EXPECT_EQ(g.GetEntry(2), nullptr);
    EXPECT_TRUE(g.IsPositionDependent());
    EXPECT_TRUE(g.CanDisplayOnCanvas());
}

TEST(Gradient2, ColourAtAValue)
{
    SS_Gradient2 g;
    SetStops(g, {{0.2f, kWhite}, {0.5f, kRed}, {0.5f, kBlue}, {1.0f, kBlack}});
    struct Row {
        float x;
        rgb_color expected;
    } rows[] = {
        {-1.0f, kWhite},
        {0.2f, kWhite},
        {0.35f, {255, 128, 128, 255}},
        {0.4999f, {255, 0, 0, 255}},
        {0.5f, kBlue},
        {0.75f, {0, 0, 128, 255}},
        {1.0f, kBlack},
        {3.0f, kBlack},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x);
        const rgb_color c = At8(g, row.x);
        EXPECT_NEAR(c.r, row.expected.r, 1);
        EXPECT_NEAR(c.g, row.expected.g, 1);
        EXPECT_NEAR(c.b, row.expected.b, 1);
    }
    // Without stops the output stays as it was.
    g.PurgeEntries();
    RV_ColorVector untouched(0.25f, 0.5f, 0.75f, 1.0f);
    g.ValueToColor(0.5f, &untouched);
    EXPECT_FLOAT_EQ(untouched.g, 0.5f);
}

TEST(Gradient2, AnimatedStopsThatSwapAreSortedAgain)
{
    SS_Gradient2 g;
    g.PurgeEntries();
    GradientEntry* moving = g.AddEntry(0.2f, kRed, 0);
    moving->fPosition.SetValue(10, 0.8f);
    GradientEntry* still = g.AddEntry(0.5f, kBlue, 0);
    g.SetCurFrame(0);
    EXPECT_EQ(g.GetEntry(0), moving);
    g.SetCurFrame(10);
    EXPECT_EQ(g.GetEntry(0), still);
    EXPECT_EQ(At8(g, 0.9f).r, 255);
    EXPECT_EQ(g.Duration(), 10);
}

TEST(Gradient2, TokensOldFilesAndDamage)
{
    RegisterShapeStyles();
    SS_Gradient2 g;
    SetStops(g, {{0.0f, kRed}, {1.0f, kBlue}});
    g.fType = SS_Gradient2::kReflected;
    g.fAllowTransparency = true;
    const std::string text = Written([&](RV_IoStream* s) { g.Save(s); });
    EXPECT_EQ(text.rfind("2 true 2\n", 0), 0u) << text;
    // The stored layout of a process without the class reads and writes the same tokens.
    SS_StoredEffect stored(9);
    ASSERT_TRUE(Read(text, 31, [&](RV_IoStream* s) { return stored.Load(s); }).ok);
    EXPECT_EQ(Written([&](RV_IoStream* s) { stored.Save(s); }), text);

    const std::string stop = "[\n\tkeys 1\n\t\t0 1 0.1 0.5 0.5\n]\n[\n\tkeys 1\n\t\t0 1 0.1 0.5 1 0 0 1\n]\n";
    SS_Gradient2 old;
    old.fAllowTransparency = true;
    auto result = Read("3 1 " + stop, 27, [&](RV_IoStream* s) { return old.Load(s); });
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(old.GradientType(), SS_Gradient2::kAngle);
    EXPECT_FALSE(old.fAllowTransparency);
    ASSERT_EQ(old.CountEntries(), 1);
    EXPECT_FLOAT_EQ(old.GetEntry(0)->fPosition.GetValue(0), 0.5f);

    struct Bad {
        const char* name;
        std::string text;
    } bad[] = {{"no type", ""},
               {"no flag", "1 "},
               {"count beyond the data", "1 false 100000 " + stop},
               {"negative count", "1 false -1 "},
               {"colour missing", "1 false 1 [\n\tkeys 1\n\t\t0 1 0.1 0.5 0.5\n]\n"}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        SS_Gradient2 damaged;
        EXPECT_FALSE(Read(b.text, 31, [&](RV_IoStream* s) { return damaged.Load(s); }).ok);
    }
}

// A 60 x 30 frame, fully covered by an opaque green shape; the box spans the frame in layer units
// (x -2 ... 2, y -1 ... 1), so pixel column c lies at x = (c + 0.5 - 30) / 15.
class Gradient2RenderTest : public meshtest::GeometryTest {
protected:
    static constexpr int kW = 60, kH = 30;
    void SetUp() override
    {
        meshtest::GeometryTest::SetUp();
        fDoc.SetShape(kW, kH);
        stylestest::Fill(fImage, kW, kH, [](int, int) { return Word(0, 255, 0, 255); });
        stylestest::Fill(fScratch, kW, kH, [](int x, int y) { return Word(x, y, 9, 77); });
        fG.AttachToImage(fImage);
        fBox.AccumulatePoint(RV_Vector2(-2.0f, -1.0f));
        fBox.AccumulatePoint(RV_Vector2(2.0f, 1.0f));
    }
    void Render(SS_Gradient2& g, bool rendering = true)
    {
        fG.SetViewMode(RV_viewMode::kCentred);  // layer units: the frame is 2 high, y up
        fG.BeginDraw();
        g.Process2(&fG, fImage.Image(), RV_Rect(0, 0, kW - 1, kH - 1), fBox, fScratch, &fDoc, nullptr, 1.0f,
                   nullptr, rendering);
        fG.EndDraw();
    }
    static float X(int column) { return (column + 0.5f - kW / 2.0f) / (kH / 2.0f); }
    static float Y(int row) { return (kH / 2.0f - row - 0.5f) / (kH / 2.0f); }

    QuroDoc fDoc;
    RV_BaseImage fImage, fScratch;
    XGraphics fG;
    RV_BBox fBox;
};

TEST_F(Gradient2RenderTest, LinearRunsFromTheBoxsLeftToItsRight)
{
    SS_Gradient2 g;
    Render(g);
    for (int y = 0; y < kH; y += 7) {
        for (int x = 0; x < kW; x++) {
            const int expected = static_cast<int>(std::lround(255.0f * (1.0f - (X(x) + 2.0f) / 4.0f)));
            const Pixel p = At(fImage.Image(), x, y);
            // Corners land on whole pixels: up to a pixel's step (255 / 60) off.
            ASSERT_NEAR(p.r, expected, 5) << x << ", " << y;
            ASSERT_EQ(p.g, p.r) << x << ", " << y;
            ASSERT_EQ(p.a, 255);
        }
    }
}

// Without transparency the shape's own fill shows through a clear stop; with it the shape clears.
TEST_F(Gradient2RenderTest, ClearStopsShowTheFillOrClearTheShape)
{
    for (bool transparency : {false, true}) {
        SCOPED_TRACE(transparency);
        SetUp();
        SS_Gradient2 g;
        SetStops(g, {{0.0f, rgb_color{255, 0, 0, 0}}, {1.0f, rgb_color{255, 0, 0, 0}}});
        g.fAllowTransparency = transparency;
        Render(g);
        const Pixel p = At(fImage.Image(), kW / 2, kH / 2);
        if (transparency) {
            EXPECT_EQ(p.a, 0);
        } else {
            EXPECT_EQ(p.g, 255);
            EXPECT_EQ(p.r, 0);
            EXPECT_EQ(p.a, 255);
        }
    }
}

// The angle type wraps where its value goes from 1 back to 0 (straight up from the centre here):
// away from the centre every pixel shows the colour of its own angle, with no grey wedge on the
// seam.
TEST_F(Gradient2RenderTest, AngleHasNoWedgeOnTheSeam)
{
    SS_Gradient2 g;
    g.fType = SS_Gradient2::kAngle;
    Render(g);
    int checked = 0;
    for (int y = 0; y < kH / 2 - 6; y++) {
        for (int x = 0; x < kW; x++) {
            const float px = X(x), py = Y(y);
            if (std::fabs(px) < 2.5f / 15.0f)
                continue;  // the seam column itself
            // dir = (0, 1) towards the top of the box, orth = (-1, 0).
            const float len = std::sqrt(px * px + py * py);
            const float v = (std::atan2(px / len, -py / len) + 3.14159265f) / (2.0f * 3.14159265f);
            const int expected = static_cast<int>(std::lround(255.0f * (1.0f - v)));
            ASSERT_NEAR(At(fImage.Image(), x, y).r, expected, 12) << x << ", " << y;
            checked++;
        }
    }
    EXPECT_GT(checked, 300);
}

// The editing canvas paints only where the shape has coverage and keeps its alpha.
TEST_F(Gradient2RenderTest, EditingCanvasKeepsTheShapesCoverage)
{
    stylestest::Fill(fImage, kW, kH, [](int x, int) { return Word(0, 255, 0, x < kW / 2 ? 0 : 200); });
    SS_Gradient2 g;
    Render(g, false);
    EXPECT_EQ(At(fImage.Image(), 5, 5).a, 0);
    EXPECT_EQ(At(fImage.Image(), 5, 5).g, 255);
    const Pixel right = At(fImage.Image(), kW - 3, 5);
    EXPECT_EQ(right.a, 200);
    EXPECT_LT(right.r, 40);
}

// The grid has a cell of about 6 pixels when rendering and 16 when editing, and at least one column
// and one row however small the shape.
TEST_F(Gradient2RenderTest, TheGridKeepsOneCellForTinyShapes)
{
    struct Row {
        RV_Rect bounds;
        bool rendering;
        int columns, rows;
    } rows[] = {
        {RV_Rect(0, 0, kW - 1, kH - 1), true, 10, 5}, {RV_Rect(0, 0, kW - 1, kH - 1), false, 3, 1},
        {RV_Rect(10, 10, 14, 13), true, 1, 1},        {RV_Rect(10, 10, 14, 13), false, 1, 1},
        {RV_Rect(20, 20, 20, 20), true, 1, 1},        {RV_Rect(0, 0, 5, 11), true, 1, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.bounds.Width() << " x " << row.bounds.Height() << " rendering " << row.rendering);
        fG.SetViewMode(RV_viewMode::kCentred);
        fG.BeginDraw();
        SS_EffectGrid grid;
        ASSERT_TRUE(grid.Begin(&fG, fScratch, row.bounds, fBox, &fDoc, nullptr, row.rendering, false));
        EXPECT_EQ(grid.Columns(), row.columns);
        EXPECT_EQ(grid.Rows(), row.rows);
        grid.End(SS_EffectGrid::kBlend);
        fG.EndDraw();
    }
}

// A shape of 5 x 4 pixels (under one 6-pixel cell) still gets the gradient through its single
// cell: grey falling from light on the left to dark on the right. The cell's corners snap to whole
// pixels, so the first column may keep the fill.
TEST_F(Gradient2RenderTest, ATinyShapeStillShowsTheGradient)
{
    constexpr int kTinyW = 5, kTinyH = 4;
    fDoc.SetShape(kTinyW, kTinyH);
    stylestest::Fill(fScratch, kTinyW, kTinyH, [](int x, int y) { return Word(x, y, 9, 77); });
    RV_BBox box;  // the frame in layer units: 2 high
    box.AccumulatePoint(RV_Vector2(-1.25f, -1.0f));
    box.AccumulatePoint(RV_Vector2(1.25f, 1.0f));
    for (bool rendering : {true, false}) {
        SCOPED_TRACE(rendering);
        stylestest::Fill(fImage, kTinyW, kTinyH, [](int, int) { return Word(0, 255, 0, 255); });
        fG.AttachToImage(fImage);
        SS_Gradient2 g;
        fG.SetViewMode(RV_viewMode::kCentred);
        fG.BeginDraw();
        g.Process2(&fG, fImage.Image(), RV_Rect(0, 0, kTinyW - 1, kTinyH - 1), box, fScratch, &fDoc, nullptr,
                   1.0f, nullptr, rendering);
        fG.EndDraw();
        for (int y = 0; y < kTinyH; y++) {
            int previous = 256;
            for (int x = 0; x < kTinyW; x++) {
                const Pixel p = At(fImage.Image(), x, y);
                EXPECT_EQ(p.a, 255) << x << ", " << y;
                if (x == 0 && p.r == 0 && p.g == 255 && p.b == 0)
                    continue;
                EXPECT_EQ(p.g, p.r) << x << ", " << y;
                EXPECT_EQ(p.b, p.r) << x << ", " << y;
                EXPECT_LT(p.r, previous) << x << ", " << y;
                previous = p.r;
            }
            EXPECT_GT(At(fImage.Image(), 1, y).r, 180) << y;
            EXPECT_LT(At(fImage.Image(), kTinyW - 1, y).r, 75) << y;
        }
    }
}

}  // namespace
