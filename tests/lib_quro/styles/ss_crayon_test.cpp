// The crayon: its stroke count, tokens and old files, and its strokes on a small frame with a test
// brush: repeatable with minimised randomness, nothing without the brush, transparent at density 0.
#include "lib_quro/styles/ss_crayon.h"

#include "lib_quro/m_brush.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "lib_quro/styles/shapestyles_register.h"
#include "lib_quro/xgraphics.h"
#include "styles_test_util.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace ss_crayon_test {

namespace {

using meshtest::Read;
using meshtest::Written;
using stylestest::At;
using stylestest::Word;

constexpr int kW = 64, kH = 48;

TEST(Crayon, StrokeCount)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        float density, width, bw, bh, scale;
        int expected;
    } rows[] = {
        // 0.75 x 3 x 4 / (0.03125 x 0.5) = 576
        {"exact", 0.75f, 0.03125f, 2.0f, 2.0f, 1.0f, 576},
        {"density 0", 0.0f, 0.02f, 2.0f, 2.0f, 1.0f, 0},
        {"no width", 0.9f, 0.0f, 2.0f, 2.0f, 1.0f, 0},
        {"negative width", 0.9f, -0.02f, 2.0f, 2.0f, 1.0f, 0},
        {"empty box", 0.9f, 0.02f, 0.0f, 0.0f, 1.0f, 0},
        {"not finite", nan, 0.02f, 2.0f, 2.0f, 1.0f, 0},
        {"capped", 1.0f, 1e-9f, 2.0f, 2.0f, 1.0f, 1000000},
        {"infinite density", inf, 0.02f, 2.0f, 2.0f, 1.0f, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(SS_Crayon::StrokeCount(row.density, row.width, row.bw, row.bh, row.scale), row.expected)
            << row.name;
    // Twice the scale, twice the strokes (the count is truncated).
    for (float density : {0.13f, 0.5f, 0.77f}) {
        const int one = SS_Crayon::StrokeCount(density, 0.0031f, 1.7f, 0.9f, 1.0f);
        const int two = SS_Crayon::StrokeCount(density, 0.0031f, 1.7f, 0.9f, 2.0f);
        EXPECT_NEAR(two, 2 * one, 1) << density;
    }
    // A one-pixel line over a whole 4:3 frame of 486 rows: a few ten thousand.
    const int full = SS_Crayon::StrokeCount(1.0f, 1.0f / 486.0f, 2.6667f, 2.0f, 1.0f);
    EXPECT_GT(full, 10000);
    EXPECT_LT(full, 40000);
}

TEST(Crayon, TokensOldFilesAndDamage)
{
    RegisterShapeStyles();
    SS_Crayon c;
    c.fEraseToBackground = true;
    c.fMinimizeRandomness = true;
    c.fRandomSeed = 4711;
    const std::string text = Written([&](RV_IoStream* s) { c.Save(s); });
    EXPECT_NE(text.find("true true 4711 "), std::string::npos) << text;
    SS_StoredEffect stored(12);
    ASSERT_TRUE(Read(text, 31, [&](RV_IoStream* s) { return stored.Load(s); }).ok);
    EXPECT_EQ(Written([&](RV_IoStream* s) { stored.Save(s); }), text);

    const std::string block = "[\n\tkeys 1\n\t\t0 1 0.1 0.5 0.5\n]\n";
    struct Row {
        int version;
        std::string tokens;
        bool minimize;
        bool seedRead;
    } rows[] = {{28, block + block + "true ", false, false},
                {30, block + block + "false true ", true, false},
                {31, block + block + "false true 99 ", true, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        SS_Crayon loaded;
        loaded.fMinimizeRandomness = true;
        const int constructed = loaded.fRandomSeed;
        auto result = Read(row.tokens, row.version, [&](RV_IoStream* s) { return loaded.Load(s); });
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(loaded.fMinimizeRandomness, row.minimize);
        EXPECT_EQ(loaded.fRandomSeed, row.seedRead ? 99 : constructed);
        EXPECT_FLOAT_EQ(loaded.fDensity.GetValue(0), 0.5f);
    }
    SS_Crayon damaged;
    EXPECT_FALSE(Read(block + block, 31, [&](RV_IoStream* s) { return damaged.Load(s); }).ok);
    EXPECT_FALSE(Read(block + block + "true true ", 31, [&](RV_IoStream* s) { return damaged.Load(s); }).ok);
}

// A brush named "Brush002.png": a soft round stamp, installed for one test.
class WithCrayonBrush {
public:
    WithCrayonBrush()
    {
        fBrush.fName = "Brush002.png";
        stylestest::Fill(fBrush.fStamp, 9, 9, [](int x, int y) {
            const float d = std::hypot(x - 4.0f, y - 4.0f);
            return Word(255, 255, 255, d < 4.5f ? 255 : 0);
        });
        stylestest::Fill(fBrush.fImage, 9, 9, [](int, int) { return Word(255, 255, 255, 255); });
        QuroGlobals::BrushList.Add(&fBrush);
    }
    ~WithCrayonBrush() { QuroGlobals::BrushList.Clear(); }
    M_Brush fBrush;
};

// A 64 x 48 frame holding an opaque red rectangle (columns 8 ... 55, rows 8 ... 39); the box is
// that rectangle in layer units (the frame is 2 units high, 24 pixels to the unit).
class CrayonRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fDoc.SetShape(kW, kH);
        fDoc.SetBackCol(rgb_color{0, 255, 0, 255});
        Reset();
    }
    void Reset()
    {
        stylestest::Fill(fImage, kW, kH, [](int x, int y) {
            return (x >= 8 && x <= 55 && y >= 8 && y <= 39) ? Word(255, 0, 0, 255) : 0u;
        });
        stylestest::Fill(fScratch, kW, kH, [](int x, int y) { return Word(x, y, 9, 77); });
        fG.AttachToImage(fImage);
    }
    void Render(SS_Crayon& c)
    {
        RV_BBox box;
        box.AccumulatePoint(RV_Vector2((8 - 32) / 24.0f, (24 - 40) / 24.0f));
        box.AccumulatePoint(RV_Vector2((56 - 32) / 24.0f, (24 - 8) / 24.0f));
        const RV_Rect bounds(8, 8, 55, 39);
        RV_image part;
        RV_ImageOps::FillImage(fImage, bounds, &part, true);
        fG.SetViewMode(RV_viewMode::kCentred);  // layer units: the frame is 2 high, y up
        fG.BeginDraw();
        c.Process2(&fG, &part, bounds, box, fScratch, &fDoc, nullptr, 1.0f, nullptr, true);
        fG.EndDraw();
    }
    std::string Pixels() const
    {
        return std::string(reinterpret_cast<const char*>(fImage.Bits()),
                           static_cast<size_t>(fImage.RowBytes()) * kH);
    }
    int CountAlpha(int minimum) const
    {
        int n = 0;
        for (int y = 8; y <= 39; y++)
            for (int x = 8; x <= 55; x++)
                n += At(fImage.Image(), x, y).a >= minimum;
        return n;
    }

    QuroDoc fDoc;
    RV_BaseImage fImage, fScratch;
    XGraphics fG;
};

TEST_F(CrayonRenderTest, WithoutTheBrushNothingIsDrawn)
{
    SS_Crayon c;
    const std::string before = Pixels();
    Render(c);
    EXPECT_EQ(Pixels(), before);
}

TEST_F(CrayonRenderTest, MinimisedRandomnessRepeatsAcrossRendersAndFrames)
{
    WithCrayonBrush brush;
    SS_Crayon c;
    c.fLineWidth.SetValue(0, 3.0f / kH);
    c.fMinimizeRandomness = true;
    c.fRandomSeed = 7;
    c.fDensity.SetValue(0, 0.3f);
    Render(c);
    const std::string first = Pixels();
    const int painted = CountAlpha(128);
    EXPECT_GT(painted, 100);
    EXPECT_LT(painted, 48 * 32);  // the gaps stay transparent
    Reset();
    Render(c);
    EXPECT_EQ(Pixels(), first);
    Reset();
    fDoc.SetCurFrame(7);
    Render(c);
    EXPECT_EQ(Pixels(), first);
    // The shape's pixels keep its own colour where strokes cover them.
    for (int y = 8; y <= 39; y++) {
        for (int x = 8; x <= 55; x++) {
            const stylestest::Pixel p = At(fImage.Image(), x, y);
            if (p.a == 0)
                continue;
            ASSERT_EQ(p.r, 255) << x << ", " << y;
            ASSERT_EQ(p.g, 0) << x << ", " << y;
        }
    }
    // Without the option another frame draws other strokes.
    c.fMinimizeRandomness = false;
    Reset();
    fDoc.SetCurFrame(1);
    Render(c);
    const std::string one = Pixels();
    Reset();
    fDoc.SetCurFrame(2);
    Render(c);
    EXPECT_NE(Pixels(), one);
}

TEST_F(CrayonRenderTest, DensityZeroLeavesTheShapeTransparent)
{
    WithCrayonBrush brush;
    for (bool erase : {false, true}) {
        SCOPED_TRACE(erase);
        Reset();
        SS_Crayon c;
        c.fDensity.SetValue(0, 0.0f);
        c.fEraseToBackground = erase;
        c.fSkipFirstErase = false;
        Render(c);
        EXPECT_EQ(CountAlpha(1), 0);
    }
}

// Erasing to the background puts background-coloured strokes under the crayon; with the erase
// strokes skipped the background is a solid shape under the strokes.
TEST_F(CrayonRenderTest, EraseToBackgroundAndItsSkippedStrokes)
{
    WithCrayonBrush brush;
    SS_Crayon c;
    c.fLineWidth.SetValue(0, 3.0f / kH);
    c.fMinimizeRandomness = true;
    c.fRandomSeed = 99;
    c.fDensity.SetValue(0, 0.3f);
    c.fEraseToBackground = true;
    c.fSkipFirstErase = true;
    Render(c);
    // Everything deeper than the 3-pixel shrink is covered: the background or a stroke.
    int green = 0, red = 0;
    for (int y = 12; y <= 35; y++) {
        for (int x = 12; x <= 51; x++) {
            const stylestest::Pixel p = At(fImage.Image(), x, y);
            ASSERT_EQ(p.a, 255) << x << ", " << y;
            green += p.g == 255 && p.r == 0;
            red += p.r == 255 && p.g == 0;
        }
    }
    EXPECT_GT(green, 0);
    EXPECT_GT(red, 0);
}

TEST_F(CrayonRenderTest, HatchingStrokesAreFlatAndTranslucent)
{
    WithCrayonBrush brush;
    SS_Crayon c;
    c.fLineWidth.SetValue(0, 1.0f / kH);
    c.fMinimizeRandomness = true;
    c.fBrushStrokes = false;
    c.fHorizontalStrokes = true;
    c.fStrokeAlpha = 64;
    c.fRandomSeed = 5;
    c.fDensity.SetValue(0, 0.05f);
    Render(c);
    const int painted = CountAlpha(1);
    EXPECT_GT(painted, 0);
    EXPECT_GT(painted - CountAlpha(128), CountAlpha(128));  // mostly translucent
    // Flat: painted pixels have painted neighbours beside them far more often than above them.
    int beside = 0, above = 0;
    for (int y = 9; y <= 39; y++) {
        for (int x = 9; x <= 55; x++) {
            if (At(fImage.Image(), x, y).a == 0)
                continue;
            beside += At(fImage.Image(), x - 1, y).a != 0;
            above += At(fImage.Image(), x, y - 1).a != 0;
        }
    }
    EXPECT_GT(beside, 3 * above);
}

}  // namespace

}  // namespace ss_crayon_test
