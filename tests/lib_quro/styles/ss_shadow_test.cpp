// The drop shadow: its defaults and tokens, and its pixels on a small frame against a reference
// computed pixel by pixel from the shadow's definition.
#include "lib_quro/styles/ss_shadow.h"

#include "lib_quro/qurodoc.h"
#include "lib_quro/styles/shapestyles_register.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_imageops.h"
#include "styles_test_util.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace ss_shadow_test {

namespace {

using meshtest::Read;
using meshtest::Written;
using stylestest::At;
using stylestest::Word;

constexpr int kW = 41, kH = 33;
constexpr float kPi = 3.14159265f;

// An opaque square (columns and rows 15 ... 24) with a soft rim, transparent around it.
uint32_t Square(int x, int y)
{
    if (x < 14 || x > 25 || y < 14 || y > 25)
        return 0;
    const bool rim = x == 14 || x == 25 || y == 14 || y == 25;
    return Word(200, 100, 50, rim ? 128 : 255);
}

TEST(Shadow, DefaultsChannelsAndPadding)
{
    SS_Shadow s;
    EXPECT_EQ(s.StyleID(), 11);
    EXPECT_FLOAT_EQ(s.fLightAngle.GetValue(0), 2.3561945f);
    EXPECT_FLOAT_EQ(s.fOffset.GetValue(0), 0.008230452f);
    EXPECT_FLOAT_EQ(s.fBlur.GetValue(0), 0.002057613f);
    const rgb_color c = s.fShadowColor.value;
    EXPECT_EQ(c.r + c.g + c.b, 0);
    EXPECT_EQ(c.a, 96);
    EXPECT_EQ(s.CountChannels(), 4);
    EXPECT_EQ(s.GetChannel(3), &s.fShadowColor);
    EXPECT_EQ(s.GetChannel(4), nullptr);
    EXPECT_FLOAT_EQ(s.Padding(), 0.008230452f + 0.002057613f);
}

TEST(Shadow, TokensMatchTheStoredLayoutAndAMissingColourFails)
{
    RegisterShapeStyles();
    SS_Shadow s(1.0f, 0.25f, 0.125f, rgb_color{1, 2, 3, 4});
    const std::string text = Written([&](RV_IoStream* st) { s.Save(st); });
    SS_StoredEffect stored(11);
    ASSERT_TRUE(Read(text, 31, [&](RV_IoStream* st) { return stored.Load(st); }).ok);
    EXPECT_EQ(Written([&](RV_IoStream* st) { stored.Save(st); }), text);
    SS_Shadow copy;
    ASSERT_TRUE(Read(text, 31, [&](RV_IoStream* st) { return copy.Load(st); }).ok);
    EXPECT_FLOAT_EQ(copy.fOffset.GetValue(0), 0.25f);
    EXPECT_EQ(copy.fShadowColor.value.b, 3);

    const std::string block = "[\n\tkeys 1\n\t\t0 1 0.1 0.5 0.5\n]\n";
    SS_Shadow damaged;
    EXPECT_FALSE(Read(block + block + block, 31, [&](RV_IoStream* st) { return damaged.Load(st); }).ok);
    // Scripts make the class through the factory's table.
    std::unique_ptr<M_ShapeStyle> made(CreateShadowStyle(0.5f, 0.1f, 0.2f, rgb_color{0, 0, 0, 255}));
    auto* shadow = dynamic_cast<SS_Shadow*>(made.get());
    ASSERT_NE(shadow, nullptr);
    EXPECT_FLOAT_EQ(shadow->fBlur.GetValue(0), 0.2f);
}

class ShadowRenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fDoc.SetShape(100, 100);  // one document pixel = 0.01
        stylestest::Fill(fImage, kW, kH, Square);
        stylestest::Fill(fScratch, kW, kH, [](int x, int y) { return Word(x, y, 9, 77); });
        fG.AttachToImage(fImage);
    }
    void Render(SS_Shadow& s, RV_Rect bounds, float scale = 1.0f)
    {
        RV_image part;
        RV_ImageOps::FillImage(fImage, bounds, &part, true);
        s.Process2(&fG, &part, bounds, RV_BBox(), fScratch, &fDoc, nullptr, scale, nullptr, true);
    }
    // The shadow from its definition, pixel by pixel over the clipped rectangle r: the canvas alpha
    // shifted by (dx, dy) (0 where the shift leaves the frame), inverted, box-blurred, inverted back,
    // scaled by the colour's alpha, and put behind the canvas in the colour weighted by the part of
    // each canvas pixel the shape leaves uncovered.
    void Reference(RV_BaseImage* out, RV_Rect r, int dx, int dy, int blur, rgb_color c)
    {
        const int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
        std::vector<int> a(w * h);
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                const int sx = r.left + x - dx, sy = r.top + y - dy;
                const bool inside = sx >= 0 && sy >= 0 && sx < kW && sy < kH;
                a[y * w + x] = 255 - (inside ? static_cast<int>(Square(sx, sy) & 0xFF) : 0);
            }
        }
        // Blur radii 1 and 2 average windows of three; two passes along every row, then two along
        // every column, each an integer mean with the edge value repeated beyond the ends.
        ASSERT_LE(blur, 2);
        auto mean3 = [](std::vector<int>& line) {
            const std::vector<int> in = line;
            const int n = static_cast<int>(in.size());
            for (int j = 0; j < n; j++)
                line[j] = (in[std::max(j - 1, 0)] + in[j] + in[std::min(j + 1, n - 1)]) / 3;
        };
        for (int pass = 0; blur > 0 && pass < 4; pass++) {
            const bool rows = pass < 2;
            for (int i = 0; i < (rows ? h : w); i++) {
                std::vector<int> line(rows ? w : h);
                for (size_t j = 0; j < line.size(); j++)
                    line[j] = rows ? a[i * w + j] : a[j * w + i];
                mean3(line);
                for (size_t j = 0; j < line.size(); j++)
                    (rows ? a[i * w + j] : a[j * w + i]) = line[j];
            }
        }
        auto times = [](int k, int v) { return k * v / 255; };
        stylestest::Fill(*out, kW, kH, [&](int x, int y) {
            const uint32_t canvas = Square(x, y);
            if (x < r.left || x > r.right || y < r.top || y > r.bottom)
                return canvas;
            int sa = 255 - a[(y - r.top) * w + (x - r.left)];
            if (c.a < 255)
                sa = static_cast<int>(std::lround(sa * c.a / 255.0));
            const int da = canvas & 0xFF;
            if (da == 255 || sa == 0)
                return canvas;
            if (da == 0)
                return Word(c.r, c.g, c.b, sa);
            auto behind = [&](int shift, int s) {
                return std::min(255, times(da, (canvas >> shift) & 0xFF) + times(255 - da, s));
            };
            return Word(behind(8, c.r), behind(16, c.g), behind(24, c.b),
                        std::min(255, da + times(255 - da, sa)));
        });
    }
    void ExpectSame(const RV_BaseImage& reference)
    {
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++)
                ASSERT_EQ(std::memcmp(fImage.PixelPtr(x, y), reference.PixelPtr(x, y), 4), 0)
                    << x << ", " << y;
    }

    QuroDoc fDoc;
    RV_BaseImage fImage, fScratch;
    XGraphics fG;
};

// Rows of angle, offset and blur (document pixels), scale and rectangle (partly off the frame too).
TEST_F(ShadowRenderTest, PixelsMatchTheShadowComputedPixelByPixel)
{
    struct Row {
        const char* name;
        float angle;
        float offset, blur, scale;
        RV_Rect r;
        rgb_color colour;
        int dx, dy, blurPixels;
    } rows[] = {
        {"default direction", 2.3561945f, 4, 1, 1.0f, RV_Rect(8, 8, 32, 32), {0, 0, 0, 96}, 3, 3, 1},
        {"angle 0 falls left", 0.0f, 6, 0, 1.0f, RV_Rect(5, 5, 35, 30), {10, 20, 30, 255}, -6, 0, 0},
        {"half scale halves both", kPi / 2.0f, 8, 4, 0.5f, RV_Rect(5, 5, 35, 32), {0, 0, 255, 200}, 0, 4, 2},
        {"rectangle off the frame", kPi, 5, 2, 1.0f, RV_Rect(-10, -4, 30, 50), {0, 0, 0, 96}, 5, 0, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        SS_Shadow s(row.angle, row.offset / 100.0f, row.blur / 100.0f, row.colour);
        Render(s, row.r, row.scale);
        RV_Rect clipped(std::max(row.r.left, 0), std::max(row.r.top, 0), std::min(row.r.right, kW - 1),
                        std::min(row.r.bottom, kH - 1));
        RV_BaseImage reference;
        Reference(&reference, clipped, row.dx, row.dy, row.blurPixels, row.colour);
        ExpectSame(reference);
    }
}

TEST_F(ShadowRenderTest, AngleZeroFallsLeftAndTheShapeStaysInFront)
{
    SS_Shadow s(0.0f, 0.06f, 0.0f, rgb_color{0, 0, 255, 255});
    Render(s, RV_Rect(0, 0, kW - 1, kH - 1));
    EXPECT_EQ(At(fImage.Image(), 10, 20).b, 255);  // left of the square: the shadow
    EXPECT_EQ(At(fImage.Image(), 10, 20).a, 255);
    EXPECT_EQ(At(fImage.Image(), 30, 20).a, 0);    // right of it: nothing
    EXPECT_EQ(At(fImage.Image(), 20, 20).r, 200);  // the square itself
}

TEST_F(ShadowRenderTest, RectangleOutsideTheFrameDrawsNothing)
{
    SS_Shadow s;
    Render(s, RV_Rect(60, 60, 80, 80));
    for (int y = 0; y < kH; y++)
        for (int x = 0; x < kW; x++)
            ASSERT_EQ(At(fImage.Image(), x, y).a, (Square(x, y) & 0xFF)) << x << ", " << y;
}

}  // namespace

}  // namespace ss_shadow_test
