// The effects on small images against references written from their formulas, their tokens against
// the stored-effect layout lib_quro reads and writes, and the factory once the classes are registered.
#include "lib_quro/bonelayer.h"
#include "lib_quro/m_bone.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/m_style.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/styles/shapestyles_register.h"
#include "lib_quro/styles/ss_angledpen.h"
#include "lib_quro/styles/ss_gradient.h"
#include "lib_quro/styles/ss_halo.h"
#include "lib_quro/styles/ss_shaded.h"
#include "lib_quro/styles/ss_sketchy.h"
#include "lib_quro/styles/ss_soft.h"
#include "lib_quro/styles/ss_splotchy.h"
#include "lib_quro/styles/ss_spots.h"
#include "lib_quro/styles/ss_texture.h"
#include "lib_quro/xgraphics.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_imageops.h"
#include "rv_base/rv_math.h"
#include "rv_imageio/rv_imageio.h"
#include "styles_test_util.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <string>
#include <tuple>

namespace {

using meshtest::Read;
using meshtest::Written;
using stylestest::Word;

// An odd-sized shape: an ellipse of opaque pixels with a one-pixel ramp of partial alpha at its rim,
// its colour varying with the position, fully transparent outside.
uint32_t ShapePixel(int x, int y, int w, int h)
{
    // The centre of pixel x is at x + 0.5, so in the 23 x 17 image pixel (11, 8) lies exactly in
    // the middle and gives d = 0. The half axes are 0.38 of the width and 0.36 of the height, 8.74
    // and 6.12 pixels there, which leaves a transparent margin on all four sides.
    const float dx = (x + 0.5f - w / 2.0f) / (w * 0.38f), dy = (y + 0.5f - h / 2.0f) / (h * 0.36f);
    const float d = std::sqrt(dx * dx + dy * dy);
    // The distance is measured in units of the horizontal half axis, so the ramp is one pixel wide
    // at the left and right ends and narrower at the top and bottom. An edge of 0.5 gives alpha
    // 127.
    const float edge = (1.0f - d) * w * 0.38f;  // pixels inside the rim
    const int a = edge >= 1.0f ? 255 : (edge <= 0.0f ? 0 : static_cast<int>(edge * 255.0f));
    // The colour is written even where alpha is 0, so a change to the colour of a transparent
    // pixel also counts as a difference. The masks wrap the products into a byte: x = 7 gives 259,
    // stored as 3.
    return Word((x * 37) & 255, (y * 53) & 255, 200, a);
}

// Compares whole 32-bit pixels, alpha included, and stops at the first difference in row order.
// The size is taken from a alone, so b must be at least as large. On equal images where is left as
// it was.
bool SameImage(const RV_image* a, const RV_image* b, std::string* where)
{
    for (int y = 0; y < a->height; y++) {
        for (int x = 0; x < a->width; x++) {
            uint32_t pa, pb;
            // Rows are stepped by rowBytes, which need not be the same in the two images. The
            // memcpy reads a word from the byte buffer without breaking alignment or aliasing
            // rules.
            std::memcpy(&pa, a->pixels + a->rowBytes * y + 4 * x, 4);
            std::memcpy(&pb, b->pixels + b->rowBytes * y + 4 * x, 4);
            if (pa != pb) {
                *where = std::to_string(x) + ", " + std::to_string(y);
                return false;
            }
        }
    }
    return true;
}

// Holds the target fImage, an equal fReference for the expected result, and a scratch image for
// the effect. A test runs the effect on fImage, applies the expected steps to fReference or leaves
// it alone, and compares the two.
class EffectTest : public meshtest::GeometryTest {
protected:
    // Both sizes are odd, so there is one middle pixel, and rounding errors in halved sizes or
    // shifted windows are not hidden by symmetry.
    static constexpr int kW = 23, kH = 17;

    void SetUp() override
    {
        meshtest::GeometryTest::SetUp();
        // The factory has to know the effect classes before a test calls CreateShapeStyle;
        // otherwise the dynamic_cast and static_cast to the SS_ classes would have nothing to rest
        // on.
        RegisterShapeStyles();
        // Effect sizes are fractions of the document height, not of the 17-row image: a setting of
        // 0.03 means 3 pixels in these tests.
        fDoc.SetShape(100, 100);  // one document pixel = 0.01 of the height
        Reset();
    }
    void Reset()
    {
        stylestest::Fill(fImage, kW, kH, [](int x, int y) { return ShapePixel(x, y, kW, kH); });
        stylestest::Fill(fReference, kW, kH, [](int x, int y) { return ShapePixel(x, y, kW, kH); });
        // The scratch gets a visible pattern instead of zeros, so an effect that reads it before
        // writing it gives a result that differs from the reference.
        stylestest::Fill(fScratch, kW, kH, [](int x, int y) { return Word(x, y, 9, 77); });  // undefined
        fG.AttachToImage(fImage);
    }
    // The effect through the entry drawing and rendering call, with the target sub-image of bounds.
    void Process2(M_ShapeStyle& effect, RV_Rect bounds, bool rendering, float scale = 1.0f)
    {
        // The bounds are inclusive and may reach past the image, as some shading cases do. The
        // bounding box is empty and the layer null, so this helper suits effects that need
        // neither; the texture test with bones makes its own call.
        RV_image part;
        RV_ImageOps::FillImage(fImage, bounds, &part, true);
        effect.Process2(&fG, &part, bounds, RV_BBox(), fScratch, &fDoc, nullptr, scale, nullptr, rendering);
    }
    // A copy of the target as it is now.
    void Snapshot(RV_BaseImage* copy)
    {
        // Copies pixel by pixel into a separate image, so that the result outlives the next Reset,
        // which refills fImage.
        stylestest::Fill(*copy, kW, kH, [&](int x, int y) {
            uint32_t w;
            std::memcpy(&w, fImage.PixelPtr(x, y), 4);
            return w;
        });
    }
    void ExpectMatchesReference()
    {
        std::string where;
        EXPECT_TRUE(SameImage(fImage, fReference, &where)) << "first difference at " << where;
    }

    QuroDoc fDoc;
    RV_BaseImage fImage, fReference, fScratch;
    XGraphics fG;
};

// ---------------------------------------------------------------------------------------------------
// Factory and tokens
// ---------------------------------------------------------------------------------------------------

TEST_F(EffectTest, RegisteredFactoryMakesTheEffectClasses)
{
    // SS_StoredEffect also carries a style ID, so the right ID alone does not prove that the real
    // class was made. The cast must fail for each ID from 0 to 12.
    for (int id = 0; id <= 12; id++) {
        std::unique_ptr<M_ShapeStyle> effect(CreateShapeStyle(id));
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->StyleID(), id);
        EXPECT_EQ(dynamic_cast<SS_StoredEffect*>(effect.get()), nullptr) << id;
    }
    // The temporary unique_ptr lives until the end of the full expression, so the cast pointer is
    // still valid when it is compared, and the effect is freed afterwards.
    EXPECT_NE(dynamic_cast<SS_Shaded*>(std::unique_ptr<M_ShapeStyle>(CreateShapeStyleFromMenu(10203)).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<SS_AngledPen*>(std::unique_ptr<M_ShapeStyle>(CreateShapeStyle(8)).get()), nullptr);
    // 12 is the highest ID in the table; the next one must give null, not a stored effect.
    EXPECT_EQ(CreateShapeStyle(13), nullptr);

    // Scripts add shading and soft edges through the same table.
    M_Style style(0);
    // The two setters fill separate slots: the soft edge is expected in fFillEffect1 and the
    // shading in fFillEffect2.
    style.SetSoftEdge(0.02f);
    // The arguments are angle, offset, blur and colour. The distinct numbers show a swapped pair:
    // 1.0 must arrive in the light angle and 0.05 in the blur.
    style.SetShading(1.0f, 0.1f, 0.05f, rgb_color{10, 20, 30, 40});
    auto* soft = dynamic_cast<SS_Soft*>(style.fFillEffect1.get());
    auto* shaded = dynamic_cast<SS_Shaded*>(style.fFillEffect2.get());
    ASSERT_NE(soft, nullptr);
    ASSERT_NE(shaded, nullptr);
    EXPECT_FLOAT_EQ(soft->fBlurRadius.GetValue(0), 0.02f);
    EXPECT_FLOAT_EQ(shaded->fLightAngle.GetValue(0), 1.0f);
    EXPECT_FLOAT_EQ(shaded->fBlur.GetValue(0), 0.05f);
    EXPECT_EQ(shaded->fShadowColor.value.g, 20);
    EXPECT_FALSE(shaded->fShadowOnly);
}

// The classes write what the stored effects of lib_quro wrote, byte for byte, and read it back.
TEST_F(EffectTest, TokensMatchTheStoredLayout)
{
    // Three comparisons per style: the default tokens of the class equal those of the stored
    // effect, they load without error, and saving after the load gives the same text. A field that
    // is written but lost on reading shows in the last one if its value changes.
    for (int id = 0; id <= 8; id++) {
        SCOPED_TRACE(id);
        SS_StoredEffect stored(id);
        std::unique_ptr<M_ShapeStyle> effect(CreateShapeStyle(id));
        const std::string text = Written([&](RV_IoStream* s) { stored.Save(s); });
        EXPECT_EQ(Written([&](RV_IoStream* s) { effect->Save(s); }), text);
        auto result = Read(text, 31, [&](RV_IoStream* s) { return effect->Load(s); });
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(Written([&](RV_IoStream* s) { effect->Save(s); }), text);
    }
    // Changed settings survive a round trip through the stored reader.
    SS_Spots spots;
    // Values other than the defaults are needed here: with defaults, a stored reader that dropped
    // these tokens would still write the expected text.
    spots.fAngle = 0.5f;
    spots.fSpotColor = rgb_color{1, 2, 3, 4};
    const std::string text = Written([&](RV_IoStream* s) { spots.Save(s); });
    SS_StoredEffect stored(3);
    ASSERT_TRUE(Read(text, 31, [&](RV_IoStream* s) { return stored.Load(s); }).ok);
    EXPECT_EQ(Written([&](RV_IoStream* s) { stored.Save(s); }), text);
}

// Checks the layout of old streams, the error message for tokens that end early, and how the
// loaders take damaged text.
TEST_F(EffectTest, OldAndDamagedTokens)
{
    // Streams up to version 15: three floats and a colour of four integers, keys at frame 0.
    SS_Shaded shaded;
    // The tokens are angle 0.5, offset 0.1, blur 0.2, the colour 10 20 30 40 and the shadow-only
    // flag. A version above 15 would expect animated channels in brackets instead.
    auto result = Read("0.5 0.1 0.2 10 20 30 40 true ", 15, [&](RV_IoStream* s) { return shaded.Load(s); });
    ASSERT_TRUE(result.ok) << result.error;
    // The single old value must become exactly one key, at frame 0; a second key would turn a
    // constant setting into an animated one.
    EXPECT_EQ(shaded.fLightAngle.CountKeys(), 1);
    EXPECT_EQ(shaded.fLightAngle.GetKeyWhen(0), 0);
    EXPECT_FLOAT_EQ(shaded.fOffset.GetValue(0), 0.1f);
    EXPECT_FLOAT_EQ(shaded.fBlur.GetValue(0), 0.2f);
    EXPECT_EQ(shaded.fShadowColor.value.a, 40);
    EXPECT_TRUE(shaded.fShadowOnly);
    SS_Soft soft;
    ASSERT_TRUE(Read("0.25 ", 15, [&](RV_IoStream* s) { return soft.Load(s); }).ok);
    EXPECT_FLOAT_EQ(soft.Radius(), 0.25f);
    SS_Halo halo;
    // Inset comes first, then blur, the four colour integers and the halo-only flag, so 0.02 must
    // land in the blur radius.
    ASSERT_TRUE(Read("0.01 0.02 1 2 3 4 true ", 15, [&](RV_IoStream* s) { return halo.Load(s); }).ok);
    EXPECT_FLOAT_EQ(halo.fBlurRadius.GetValue(0), 0.02f);
    EXPECT_TRUE(halo.fHaloOnly);

    // Shaded tokens that stop after the blur channel.
    const std::string full = Written([&](RV_IoStream* s) { SS_Shaded().Save(s); });
    // Walks to the third closing bracket. The angle, offset and blur channels each end in one, so
    // the text up to there is whole channels with the shadow colour and the flag cut off.
    const size_t third = full.find("]", full.find("]", full.find("]") + 1) + 1);
    ASSERT_NE(third, std::string::npos);
    result = Read(full.substr(0, third + 1), 31, [&](RV_IoStream* s) { return shaded.Load(s); });
    EXPECT_FALSE(result.ok);
    // The pattern leaves both line numbers open, so edits that move code do not break the test,
    // but it fixes the wording and the source name, which has no extension.
    EXPECT_TRUE(std::regex_match(
        result.error,
        std::regex(R"(Read error at line \d+\. In code file lib_quro/styles/ss_shaded, line \d+\.)")))
        << result.error;

    // Every effect fails on a truncated copy of its tokens, and never crashes on damaged ones.
    for (int id = 0; id <= 8; id++) {
        SCOPED_TRACE(id);
        std::unique_ptr<M_ShapeStyle> effect(CreateShapeStyle(id));
        const std::string good = Written([&](RV_IoStream* s) { effect->Save(s); });
        // The letter x cannot start the tokens of any of these styles, so the load must fail on
        // the first read.
        EXPECT_FALSE(Read("x ", 31, [&](RV_IoStream* s) { return effect->Load(s); }).ok);
        // The result is ignored on purpose, since a damaged copy may still be readable. The same
        // effect object takes the copies one after another, so a load also starts from whatever
        // state the previous one left.
        for (const std::string& damaged : meshtest::DamagedCopies(good))
            Read(damaged, 31, [&](RV_IoStream* s) { return effect->Load(s); });
    }
}

// Checks the three alpha tables entry by entry against a straight ramp between two thresholds.
TEST_F(EffectTest, LevelTables)
{
    SS_Spots spots;
    SS_Sketchy sketchy;
    SS_AngledPen pen;
    const struct {
        const char* name;
        const uint8_t* table;
        int zeroUpTo, fullFrom;
    } tables[] = {{"spots", SS_Spots::fLevelTable, 64, 128},
                  {"sketchy", SS_Sketchy::fLevelTable, 56, 120},
                  {"angled pen", SS_AngledPen::fLevelTable, 15, 40}};
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        for (int a = 0; a < 256; a++) {
            // The ramp is rounded half up before it is clamped. For spots, a = 96 gives 32 x 255 /
            // 64 = 127.5 and so 128; for the angled pen, a = 20 gives 5 x 255 / 25 = 51. Below
            // zeroUpTo the value is negative and is raised to 0.
            const double expected = std::floor((a - t.zeroUpTo) * 255.0 / (t.fullFrom - t.zeroUpTo) + 0.5);
            EXPECT_EQ(t.table[a], static_cast<int>(std::min(255.0, std::max(0.0, expected)))) << a;
        }
        // Both thresholds belong to the flat parts: the lower one still maps to 0 and the upper
        // one already maps to 255.
        EXPECT_EQ(t.table[t.zeroUpTo], 0);
        EXPECT_EQ(t.table[t.fullFrom], 255);
    }
}

// ---------------------------------------------------------------------------------------------------
// Shaded
// ---------------------------------------------------------------------------------------------------

// The shading as its steps read: the whole image copied into the scratch at (dx, dy) after the
// clipped bounds were cleared, then blur, invert, rescale and composite over those bounds.
void LiteralShaded(const RV_image* image, const RV_image* scratch, RV_Rect bounds, float d, float angle,
                   int blur, rgb_color c, bool rendering, bool shadowOnly)
{
    // The right and bottom edges are inclusive, hence the -1. On the 23 x 17 image the bounds (-6,
    // -4, 30, 11) become (0, 0, 22, 11).
    RV_Rect r(std::max(bounds.left, 0), std::max(bounds.top, 0), std::min(bounds.right, image->width - 1),
              std::min(bounds.bottom, image->height - 1));
    // Bounds wholly outside the image turn inside out when clipped, for example left 40 against
    // right 22, and there is nothing to draw.
    if (r.left > r.right || r.top > r.bottom)
        return;
    d = std::min(256.0f, std::max(1.0f, d));
    // Image rows grow downwards, so the sine is negated. At 135 degrees and a distance of 3 both
    // shifts are -2.12, rounded to -2: the copy moves up and left towards the light, and after the
    // inversion the shadow falls on the lower right.
    const int dx = static_cast<int>(std::lround(std::cos(angle) * d));
    const int dy = static_cast<int>(std::lround(-std::sin(angle) * d));
    // The clearing has to come before the blit. The shifted copy leaves a strip of r uncovered,
    // and that strip must have alpha 0 so that the inversion turns it into full shadow.
    RV_ImageOps::FillRect(scratch, r, rgb_color{0, 0, 0, 0});
    // The whole image is copied, not just r, so that pixels from outside the bounds can move into
    // them.
    RV_ImageOps::Blit(image, scratch, dx, dy);
    RV_image s, t;
    // s is a window onto the scratch and t below is one onto the image. Nothing is copied back at
    // the end because the writes land in the image itself.
    RV_ImageOps::FillImage(scratch, r, &s, false);
    if (blur > 0)
        RV_ImageOps::AlphaBlurQuick(&s, blur);
    for (int y = 0; y < s.height; y++) {
        for (int x = 0; x < s.width; x++) {
            uint8_t* p = s.pixels + s.rowBytes * y + 4 * x;
            // Byte 0 is alpha, followed by red, green and blue. Where the shifted shape was opaque
            // the shadow vanishes, and where it was absent the shadow is full; the old colour is
            // replaced altogether.
            p[0] = static_cast<uint8_t>(255 - p[0]);
            p[1] = c.r;
            p[2] = c.g;
            p[3] = c.b;
        }
    }
    // The colour's own alpha sets the strength of the shadow. At 255 there is nothing to scale, so
    // the step is skipped.
    if (c.a != 255)
        RV_ImageOps::RescaleAlpha(&s, 0, 255, c.a);
    RV_ImageOps::FillImage(image, r, &t, false);
    // Off the render path shadowOnly is not looked at: the canvas takes the mask blit whichever
    // way the flag is set.
    if (!rendering)
        RV_ImageOps::BlitAlphaMask(&s, &t, 0, 0);
    else if (shadowOnly)
        RV_ImageOps::BlitAlphaMin(&s, &t, 0, 0);
    else
        RV_ImageOps::BlitAlpha(&s, &t, 0, 0, false);
}

// Runs the effect and LiteralShaded on equal images and asks for identical pixels. The table
// covers the clipping, the limits of the offset, skipped blur, translucent colours and the three
// ways of compositing.
TEST_F(EffectTest, ShadedMatchesItsStepsOnAnOddImage)
{
    // Offsets and blurs are given in document pixels and divided by 100 when the effect is made.
    // literalOffset differs from offsetPx in just two rows, 0.2 against 1 and 300 against 256,
    // where the effect has to limit the shift itself.
    const struct {
        const char* name;
        float angleDegrees, offsetPx, blurPx;
        rgb_color colour;
        RV_Rect bounds;
        bool rendering, shadowOnly;
        float literalOffset;  // the shift the steps use
    } cases[] = {
        {"defaults inside", 135, 3, 3, {0, 0, 0, 128}, RV_Rect(2, 3, 20, 14), true, false, 3},
        {"light from below, hard",
         270,
         4,
         0,
         {10, 200, 30, 255},
         RV_Rect(0, 0, kW - 1, kH - 1),
         true,
         false,
         4},
        {"bounds past the image", 30, 5, 2, {0, 0, 0, 200}, RV_Rect(-6, -4, 30, 11), true, false, 5},
        {"under a pixel shifts by one",
         0,
         0.2f,
         0,
         {0, 0, 0, 255},
         RV_Rect(0, 0, kW - 1, kH - 1),
         true,
         false,
         1},
        {"over 256 shifts by 256",
         180,
         300,
         0,
         {0, 0, 0, 255},
         RV_Rect(0, 0, kW - 1, kH - 1),
         true,
         false,
         256},
        {"shadow only", 90, 3, 1, {0, 0, 0, 128}, RV_Rect(1, 1, 21, 15), true, true, 3},
        {"shadow only, transparent colour", 90, 3, 1, {0, 0, 0, 0}, RV_Rect(1, 1, 21, 15), true, true, 3},
        {"canvas ignores shadow only", 90, 3, 1, {0, 0, 0, 128}, RV_Rect(1, 1, 21, 15), false, true, 3},
        {"canvas", 200, 2, 2, {50, 60, 70, 90}, RV_Rect(0, 0, kW - 1, kH - 1), false, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both images must be fresh for each row, because the reference is drawn on in place as
        // well.
        Reset();
        const float angle = c.angleDegrees * 3.1415927f / 180.0f;
        SS_Shaded shaded(angle, c.offsetPx / 100.0f, c.blurPx / 100.0f, c.colour);
        shaded.fShadowOnly = c.shadowOnly;
        Process2(shaded, c.bounds, c.rendering);
        RV_BaseImage literalScratch;
        // The reference has a zeroed scratch of its own while the effect gets the patterned one,
        // so equal results also show that the old scratch content has no influence.
        stylestest::Fill(literalScratch, kW, kH, [](int, int) { return 0u; });
        // fReference is input and output at once: it holds the plain shape before the call and the
        // expected picture after it.
        LiteralShaded(fReference, literalScratch, c.bounds, c.literalOffset, angle,
                      static_cast<int>(c.blurPx), c.colour, c.rendering, c.shadowOnly && c.rendering);
        ExpectMatchesReference();
    }
    // A transparent shadow colour leaves the shape as it was.
    Reset();
    // The offset of 3 pixels is real, so it is the alpha of 0 that has to make the effect
    // invisible here.
    SS_Shaded clear(1.0f, 0.03f, 0.0f, rgb_color{0, 0, 0, 0});
    Process2(clear, RV_Rect(0, 0, kW - 1, kH - 1), true);
    std::string where;
    stylestest::Fill(fReference, kW, kH, [](int x, int y) { return ShapePixel(x, y, kW, kH); });
    EXPECT_TRUE(SameImage(fImage, fReference, &where)) << where;
    // Bounds wholly outside the target change nothing.
    SS_Shaded outside;
    // The image ends at column 22 and row 16, so these bounds share no pixel with it.
    Process2(outside, RV_Rect(40, 40, 50, 50), true);
    EXPECT_TRUE(SameImage(fImage, fReference, &where)) << where;
}

// ---------------------------------------------------------------------------------------------------
// Halo
// ---------------------------------------------------------------------------------------------------

// The inverse minimum filter as written: the full square window scanned for every pixel.
void LiteralInverseMin(const RV_image* source, const RV_image* dest, int r, rgb_color c)
{
    // Slow on purpose: it looks at (2r + 1) squared pixels for each result, which leaves no
    // shortcut that could share an error with the effect.
    for (int y = 0; y < dest->height; y++) {
        for (int x = 0; x < dest->width; x++) {
            int alpha = 255;
            // A window that reaches over the border keeps alpha 255, as if transparent pixels lay
            // outside. With r = 2 on 23 x 17 the window fits for columns 2 to 20 and rows 2 to 14.
            // With r = 9 it fits in no row, so the halo colour is full everywhere.
            if (x - r >= 0 && x + r < source->width && y - r >= 0 && y + r < source->height) {
                int m = 255;
                for (int j = y - r; j <= y + r; j++)
                    for (int i = x - r; i <= x + r; i++)
                        m = std::min<int>(m, source->pixels[source->rowBytes * j + 4 * i]);
                // A window that is opaque throughout gives 0, so the halo stays out of the inside
                // of the shape; one transparent pixel in reach gives 255. With r = 0 the pixel is
                // its own window, and a rim alpha of 127 becomes 128.
                alpha = 255 - m;
            }
            uint8_t* p = dest->pixels + dest->rowBytes * y + 4 * x;
            p[0] = static_cast<uint8_t>(alpha);
            p[1] = c.r;
            p[2] = c.g;
            p[3] = c.b;
        }
    }
}

// Builds the expected halo from the filter, the alpha scaling, the blur and the final blit, then
// checks that the size of the scratch has no effect on the result.
TEST_F(EffectTest, HaloMatchesItsStepsOnAnOddImage)
{
    const struct {
        const char* name;
        float insetPx, blurPx;
        rgb_color colour;
        bool haloOnly;
    } cases[] = {
        {"inset 0: the partly transparent rim", 0, 0, {255, 255, 0, 255}, false},
        {"inset 2, hard", 2, 0, {255, 255, 0, 255}, false},
        {"inset 3, blurred, translucent", 3, 4, {0, 255, 255, 128}, false},
        {"blur under half a pixel is skipped", 1, 0.4f, {255, 0, 0, 255}, false},
        {"halo only", 2, 2, {255, 255, 0, 255}, true},
        {"halo only, inset past half the shape", 9, 0, {255, 255, 0, 255}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        SS_Halo halo;
        // Insets and blurs are document pixels in the table and fractions of the height of 100 in
        // the effect, so an inset of 2 is stored as 0.02.
        halo.fInsetRadius.SetValue(0, c.insetPx / 100.0f);
        halo.fBlurRadius.SetValue(0, c.blurPx / 100.0f);
        halo.fHaloColor.SetValue(0, c.colour);
        halo.fHaloOnly = c.haloOnly;
        Process2(halo, RV_Rect(0, 0, kW - 1, kH - 1), true);

        RV_BaseImage work;
        stylestest::Fill(work, kW, kH, [](int, int) { return 0u; });
        LiteralInverseMin(fReference, work, static_cast<int>(c.insetPx), c.colour);
        // The order of scaling and blurring counts: both work on 8-bit alpha and round, so
        // swapping them could change single values and break the exact comparison.
        if (c.colour.a != 255)
            RV_ImageOps::RescaleAlpha(work, 0, 255, c.colour.a);
        // A blur of 0.4 pixels would round to 0 and is left out; from 0.5 on the radius is rounded
        // to whole pixels.
        if (c.blurPx >= 0.5f)
            RV_ImageOps::AlphaBlurQuick(work, static_cast<int>(std::lround(c.blurPx)));
        // With haloOnly the halo is combined with the shape by BlitAlphaMin; otherwise it is drawn
        // over the shape's own colour.
        if (c.haloOnly)
            RV_ImageOps::BlitAlphaMin(work, fReference, 0, 0);
        else
            RV_ImageOps::BlitAlpha(work, fReference, 0, 0, false);
        ExpectMatchesReference();
    }
    // A work image larger than the target gives the same result: only the part the target uses
    // is filtered and blurred.
    Reset();
    SS_Halo halo;
    halo.fInsetRadius.SetValue(0, 0.02f);
    Process2(halo, RV_Rect(0, 0, kW - 1, kH - 1), true);
    RV_BaseImage first;
    // The result has to be saved before Reset, which puts the plain shape back into fImage.
    Snapshot(&first);
    Reset();
    // The scratch is now 43 x 26 instead of 23 x 17 and filled with one partly opaque colour,
    // which would show if pixels beyond the target part entered the filter or the blur.
    stylestest::Fill(fScratch, kW + 20, kH + 9, [](int, int) { return Word(1, 2, 3, 200); });
    Process2(halo, RV_Rect(0, 0, kW - 1, kH - 1), true);
    std::string where;
    EXPECT_TRUE(SameImage(fImage, first, &where)) << where;
}

// ---------------------------------------------------------------------------------------------------
// The older effects
// ---------------------------------------------------------------------------------------------------

// Hand-edited values that would divide by zero leave the shape as it was.
TEST_F(EffectTest, ZeroSizesLeaveTheShape)
{
    // The order matters, because the static_casts below rely on it: two splotchy effects, three
    // spots, then a soft edge. The soft radius of 0.001 is a tenth of a pixel here and must count
    // as no blur.
    std::unique_ptr<M_ShapeStyle> cases[] = {
        std::unique_ptr<M_ShapeStyle>(new SS_Splotchy()), std::unique_ptr<M_ShapeStyle>(new SS_Splotchy()),
        std::unique_ptr<M_ShapeStyle>(new SS_Spots()),    std::unique_ptr<M_ShapeStyle>(new SS_Spots()),
        std::unique_ptr<M_ShapeStyle>(new SS_Spots()),    std::unique_ptr<M_ShapeStyle>(new SS_Soft(0.001f))};
    static_cast<SS_Splotchy*>(cases[0].get())->fScale = 0.0f;
    static_cast<SS_Splotchy*>(cases[1].get())->fScale = -0.1f;
    static_cast<SS_Spots*>(cases[2].get())->fSpotLength = 0.0f;
    static_cast<SS_Spots*>(cases[3].get())->fLengthSpacing = -1.0f;
    static_cast<SS_Spots*>(cases[4].get())->fWidthSpacing = 0.0f;
    for (auto& effect : cases) {
        SCOPED_TRACE(effect->StyleID());
        Reset();
        Process2(*effect, RV_Rect(0, 0, kW - 1, kH - 1), true);
        ExpectMatchesReference();
    }
    // A splotchy magnitude of 0 changes nothing in colour mode.
    Reset();
    // Colour mode is used because adding 0 to the channels is exact, whereas monochrome mode
    // converts to hue and brightness and back, which can round a channel.
    SS_Splotchy flat;
    flat.fMagnitude = 0;
    flat.fMonochrome = false;
    Process2(flat, RV_Rect(0, 0, kW - 1, kH - 1), true);
    ExpectMatchesReference();
}

// Noise effects render the same on every call: nothing random on the render path.
TEST_F(EffectTest, NoiseEffectsAreDeterministicAndKeepAlpha)
{
    for (int id : {1, 3}) {
        SCOPED_TRACE(id);
        std::unique_ptr<M_ShapeStyle> effect(CreateShapeStyle(id));
        Reset();
        // Sizes follow the document height, so 20 instead of 100 makes the features five times
        // smaller, small enough for several to fit into 23 x 17 pixels.
        fDoc.SetShape(20, 20);  // small document: blotches and spots of a few pixels
        Process2(*effect, RV_Rect(0, 0, kW - 1, kH - 1), true);
        RV_BaseImage first;
        Snapshot(&first);
        Reset();
        Process2(*effect, RV_Rect(0, 0, kW - 1, kH - 1), true);
        std::string where;
        EXPECT_TRUE(SameImage(fImage, first, &where)) << where;
        int changed = 0;
        for (int y = 0; y < kH; y++) {
            for (int x = 0; x < kW; x++) {
                const stylestest::Pixel a = stylestest::At(fImage, x, y),
                                        b = stylestest::At(fReference, x, y);
                // fReference still holds the untouched shape, since the effect was run on fImage
                // alone; alpha must match it at each pixel, the partly transparent rim included.
                EXPECT_EQ(a.a, b.a);
                changed += a.r != b.r || a.g != b.g || a.b != b.b;
            }
        }
        // Guards the checks above: an effect that did nothing would also be repeatable and keep
        // alpha.
        EXPECT_GT(changed, 0);
        fDoc.SetShape(100, 100);
    }
}

// The blotches are the field the effect's formula gives at each pixel, in colour and in brightness:
// the point displaced by the turbulence at it, at 16 pixels along x and at 16 along x and z, then
// noise there, 16 along x and 16 along x and z, added to the channels (or to the brightness),
// truncated and clamped.
TEST_F(EffectTest, SplotchyIsItsFieldAtEveryPixel)
{
    for (const bool monochrome : {false, true}) {
        SCOPED_TRACE(monochrome ? "monochrome" : "colour");
        Reset();
        SS_Splotchy splotchy;
        splotchy.fMagnitude = 60;
        splotchy.fScale = 0.09f;
        splotchy.fMonochrome = monochrome;
        const float scale = 0.9f;
        Process2(splotchy, RV_Rect(0, 0, kW - 1, kH - 1), true, scale);
        // The blotch size in pixels is document height x fScale x scale = 100 x 0.09 x 0.9 = 8.1,
        // and f is the matching frequency, about 0.123.
        const float s = 100.0f * splotchy.fScale * scale, f = 1.0f / s;
        // The cast cuts towards zero, so noise of -0.9 changes nothing, and the clamp follows the
        // addition: 230 + 40 gives 255.
        auto add = [](int c, float n) { return std::clamp(c + static_cast<int>(n), 0, 255); };
        for (int y = 0; y < kH; y++) {
            for (int x = 0; x < kW; x++) {
                const RV_Vector3 at(static_cast<float>(x), static_cast<float>(y), 0.0f);
                // All three turbulence samples are taken around the original point, not the partly
                // moved one. The offsets of 16 give each axis its own value; without them the
                // point would move along one diagonal only.
                const RV_Vector3 moved =
                    at + RV_Vector3(RV_Math::Turbulence(at, 2.0f * s, f),
                                    RV_Math::Turbulence(at + RV_Vector3(16, 0, 0), 2.0f * s, f),
                                    RV_Math::Turbulence(at + RV_Vector3(16, 0, 16), 2.0f * s, f));
                const float m = static_cast<float>(splotchy.fMagnitude);
                // This sample serves both modes: it is added to the brightness in monochrome and
                // to red in colour, where green and blue take samples of their own.
                const float nx = RV_Math::Noise(moved, m, f);
                const stylestest::Pixel before = stylestest::At(fReference, x, y);
                stylestest::Pixel want = before;
                if (monochrome) {
                    // The alpha of 255 just fills the struct for the conversion. The pixel's real
                    // alpha is put back from before when want is built.
                    hsv_color hsv = RV_ColorOps::Rgb2Hsv(
                        rgb_color{uint8_t(before.r), uint8_t(before.g), uint8_t(before.b), 255});
                    hsv.v = static_cast<uint8_t>(add(hsv.v, nx));
                    const rgb_color rgb = RV_ColorOps::Hsv2Rgb(hsv);
                    want = stylestest::Pixel{rgb.r, rgb.g, rgb.b, before.a};
                } else {
                    want.r = add(before.r, nx);
                    want.g = add(before.g, RV_Math::Noise(moved + RV_Vector3(16, 0, 0), m, f));
                    want.b = add(before.b, RV_Math::Noise(moved + RV_Vector3(16, 0, 16), m, f));
                }
                const stylestest::Pixel got = stylestest::At(fImage, x, y);
                // The comparison is exact, so the expected values must use the same order of float
                // operations, truncation and clamping as the effect.
                ASSERT_EQ(std::make_tuple(got.r, got.g, got.b, got.a),
                          std::make_tuple(want.r, want.g, want.b, want.a))
                    << x << ", " << y;
            }
        }
    }
}

// Runs the brightness mode on one flat colour, so that the expected hue and saturation are the
// same for each pixel.
TEST_F(EffectTest, SplotchyMonochromeKeepsHue)
{
    stylestest::Fill(fImage, kW, kH, [](int, int) { return Word(200, 100, 50, 255); });
    SS_Splotchy splotchy;
    splotchy.fMagnitude = 40;
    splotchy.fScale = 0.05f;
    Process2(splotchy, RV_Rect(0, 0, kW - 1, kH - 1), true);
    for (int y = 0; y < kH; y++) {
        for (int x = 0; x < kW; x++) {
            const stylestest::Pixel p = stylestest::At(fImage, x, y);
            // Hue and saturation kept, within the 8-bit round trip of the lightness model.
            const hsv_color before = RV_ColorOps::Rgb2Hsv(rgb_color{200, 100, 50, 255});
            const hsv_color after =
                RV_ColorOps::Rgb2Hsv(rgb_color{uint8_t(p.r), uint8_t(p.g), uint8_t(p.b), 255});
            // Close to black or white the 8-bit channels lie so near to each other that hue and
            // saturation are mostly rounding, so those pixels are not checked.
            if (after.v > 16 && after.v < 240) {
                EXPECT_NEAR(after.h, before.h, 3) << x << ", " << y;
                EXPECT_NEAR(after.s, before.s, 6) << x << ", " << y;
            }
        }
    }
}

// Checks the radial form, the case of two transparent colours and the default vertical gradient,
// with loose limits instead of exact pixels.
TEST_F(EffectTest, RadialGradientFromTheCentreToTheCorners)
{
    stylestest::Fill(fImage, kW, kH, [](int, int) { return Word(9, 9, 9, 255); });
    SS_Gradient gradient;
    gradient.fRadial = true;
    gradient.fAngle.SetValue(0, 1.0f);  // ignored
    gradient.fColor1.SetValue(0, rgb_color{255, 0, 0, 255});
    gradient.fColor2.SetValue(0, rgb_color{0, 0, 255, 255});
    Process2(gradient, RV_Rect(0, 0, kW - 1, kH - 1), true);
    // The middle pixel is (11, 8). It need not be pure red: the limit of 220 leaves room for the
    // way the gradient is sampled.
    const stylestest::Pixel centre = stylestest::At(fImage, kW / 2, kH / 2);
    EXPECT_GE(centre.r, 220);
    // The first entry names the pair type, from which the list's element type is deduced; the
    // other braces are converted to it.
    for (const auto& c : {std::pair<int, int>{0, 0}, {kW - 1, 0}, {0, kH - 1}, {kW - 1, kH - 1}}) {
        const stylestest::Pixel p = stylestest::At(fImage, c.first, c.second);
        EXPECT_GE(p.b, 200) << c.first << ", " << c.second;
        EXPECT_EQ(p.a, 255);
    }
    // Two transparent colours leave the shape unchanged.
    Reset();
    // Reset comes first because the comparison needs the ellipse again; the flat grey used above
    // would not match fReference.
    SS_Gradient clear;
    clear.fColor1.SetValue(0, rgb_color{255, 0, 0, 0});
    clear.fColor2.SetValue(0, rgb_color{0, 0, 255, 0});
    Process2(clear, RV_Rect(0, 0, kW - 1, kH - 1), true);
    ExpectMatchesReference();
    // The default puts colour 1 (white) at the top and colour 2 (black) at the bottom.
    stylestest::Fill(fImage, kW, kH, [](int, int) { return Word(9, 9, 9, 255); });
    SS_Gradient vertical;
    Process2(vertical, RV_Rect(0, 0, kW - 1, kH - 1), true);
    EXPECT_GE(stylestest::At(fImage, kW / 2, 0).r, 230);
    EXPECT_LE(stylestest::At(fImage, kW / 2, kH - 1).r, 25);
}

// The pens change only alpha; a transparent shape stays transparent.
TEST_F(EffectTest, PensChangeOnlyAlpha)
{
    // 7 is the sketchy pen and 8 the angled one; the static_casts below depend on that pairing.
    for (int id : {7, 8}) {
        // In document pixels the radii are 0, 0.4 and 3. Even at 0 and below half a pixel the pen
        // must still change some alpha and must not fail on an empty kernel.
        for (float radius : {0.0f, 0.004f, 0.03f}) {
            SCOPED_TRACE(testing::Message() << id << " radius " << radius);
            std::unique_ptr<M_ShapeStyle> effect(CreateShapeStyle(id));
            if (id == 7)
                static_cast<SS_Sketchy*>(effect.get())->fRadius = radius;
            else
                static_cast<SS_AngledPen*>(effect.get())->fRadius = radius;
            Reset();
            Process2(*effect, RV_Rect(0, 0, kW - 1, kH - 1), true);
            int changed = 0;
            for (int y = 0; y < kH; y++) {
                for (int x = 0; x < kW; x++) {
                    const stylestest::Pixel a = stylestest::At(fImage, x, y),
                                            b = stylestest::At(fReference, x, y);
                    // Colour is compared at transparent pixels too, so a pen may not clear the
                    // colour where it takes alpha to 0.
                    ASSERT_EQ(a.r, b.r);
                    ASSERT_EQ(a.g, b.g);
                    ASSERT_EQ(a.b, b.b);
                    changed += a.a != b.a;
                }
            }
            EXPECT_GT(changed, 0);
        }
        std::unique_ptr<M_ShapeStyle> effect(CreateShapeStyle(id));
        // Colour varies under an alpha of 0, so a pen that derived alpha from the colour or from
        // its own noise would make pixels visible.
        stylestest::Fill(fImage, kW, kH, [](int x, int y) { return Word(x, y, 5, 0); });
        Process2(*effect, RV_Rect(0, 0, kW - 1, kH - 1), true);
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++)
                ASSERT_EQ(stylestest::At(fImage, x, y).a, 0);
    }
}

// An effect with no path and one whose file cannot be read must both leave the target alone
// instead of clearing or filling it.
TEST_F(EffectTest, TextureWithoutAFileLeavesTheShape)
{
    SS_Texture texture;
    Process2(texture, RV_Rect(0, 0, kW - 1, kH - 1), true);
    ExpectMatchesReference();
    texture.fPath = RV_Path("/nonexistent/velmora-texture.png");
    Process2(texture, RV_Rect(0, 0, kW - 1, kH - 1), true);
    ExpectMatchesReference();
}

// A layer under a bone layer maps its texture through the skeleton, except at document frame 0
// while no bone tool is current: there it maps as a layer without bones does.
TEST_F(EffectTest, TextureFollowsTheParentSkeletonExceptAtFrameZeroWithoutABoneTool)
{
    // The loader is set up before the ramp is saved here and read back by the texture.
    RV_ImageIo::InitImageLoader();
    TempFolder folder;
    RV_BaseImage ramp;  // red across, green down: any move of the mapping shows
    // Red and green reach 15 x 16 = 240 at most, so the ramp contains no 255; the check on the
    // centre pixel below relies on this.
    stylestest::Fill(ramp, 16, 16, [](int x, int y) { return Word(x * 16, y * 16, 0, 255); });
    const std::string path = folder.File("ramp.png");
    // SaveImage returns 0 on success. Without the file the texture would leave the target white
    // and the comparisons would say nothing.
    ASSERT_EQ(RV_ImageIo::SaveImage(path.c_str(), &ramp, RV_ImageIo::Format_PNG, 100), 0);
    SS_Texture texture;
    texture.fPath = RV_Path(path.c_str());
    texture.fFillMode = 1;

    QuroDoc doc;
    doc.SetShape(61, 47);
    // The layers are handed to the document or to the bone layer and are not deleted here. boned
    // sits under the bones, while plain sits directly in the document and serves as the control.
    BoneLayer* bones = new BoneLayer();
    doc.AddLayer(bones);
    MeshLayer* boned = new MeshLayer();
    bones->AddLayer(boned, false);
    MeshLayer* plain = new MeshLayer();
    doc.AddLayer(plain);
    M_Bone* bone = bones->Skeleton()->AddBone(0);
    bone->fLength = 0.5f;
    // The keys at frame 0 are the rest pose, lying flat with angle 0. The lambda turns the current
    // pose by 0.6 radians, about 34 degrees, so rest and pose differ clearly.
    bone->fAnimPos.SetValue(0, RV_Vector2(-0.3f, 0.0f));
    bone->fAnimAngle.SetValue(0, 0.0f);

    // The texture over an opaque white target; the skeleton posed after the frame is set, so that
    // every case sees the same turned bone.
    auto textured = [&](int frame, const char* tool, MeshLayer* layer, RV_BaseImage* out) {
        doc.SetCurFrame(frame);
        doc.SetCurrentTool(tool);
        bone->fPos = RV_Vector2(-0.3f, 0.0f);
        bone->fAngle = 0.6f;
        // The matrices are brought up to date after the pose is set by hand; otherwise the texture
        // would be mapped with those of the earlier pose.
        bones->Skeleton()->UpdateBoneMatrix(-1);
        stylestest::Fill(*out, 61, 47, [](int, int) { return Word(255, 255, 255, 255); });
        RV_BaseImage scratch;
        stylestest::Fill(scratch, 61, 47, [](int, int) { return 0u; });
        XGraphics g;
        // Each call draws into its own output with a fresh XGraphics, so the four pictures share
        // no drawing state.
        g.AttachToImage(out->Image());
        g.SetViewMode(RV_viewMode::kCentred);
        g.BeginDraw();
        RV_BBox box;
        box.AccumulatePoint(RV_Vector2(-0.6f, -0.6f));
        box.AccumulatePoint(RV_Vector2(0.6f, 0.6f));
        // The layer is what links the texture to a skeleton, so it must be passed here; the
        // fixture's Process2 passes null.
        texture.Process2(&g, out->Image(), RV_Rect(0, 0, 60, 46), box, scratch.Image(), &doc, layer, 1.0f,
                         nullptr, true);
        g.EndDraw();
    };
    RV_BaseImage unbent, restFrame, boneTool, posedFrame;
    // The four pictures vary layer, tool and frame. unbent, from the layer without bones, is the
    // yardstick for the mapping that ignores the skeleton.
    textured(0, "", plain, &unbent);
    textured(0, "RV_Select", boned, &restFrame);
    textured(0, "RV_ManipulateBones", boned, &boneTool);
    textured(1, "", boned, &posedFrame);
    std::string where;
    EXPECT_EQ(stylestest::At(unbent, 30, 23).a, 255);
    // The target started white with red 255, which the ramp cannot produce, so another value
    // proves that the texture was drawn.
    EXPECT_NE(stylestest::At(unbent, 30, 23).r, 255) << "the texture shows";
    // Both checks are needed: this one shows that the bones are ignored at frame 0 with the select
    // tool, and the next that the turned bone would have been visible.
    EXPECT_TRUE(SameImage(restFrame, unbent, &where)) << "first difference at " << where;
    EXPECT_FALSE(SameImage(boneTool, unbent, &where)) << "a bone tool shows the bones at frame 0";
    // At frame 1 the bones apply without a bone tool, and the picture must equal the one the bone
    // tool shows at frame 0, since both see the same pose.
    EXPECT_TRUE(SameImage(posedFrame, boneTool, &where)) << "first difference at " << where;
}

// The expected picture is the quick alpha blur by 0.03 x 100 = 3 pixels over the whole image.
// Matching whole pixels also proves that the colours stay as they were.
TEST_F(EffectTest, SoftEdgeBlursAlphaOnly)
{
    SS_Soft soft(0.03f);
    Process2(soft, RV_Rect(0, 0, kW - 1, kH - 1), true);
    RV_ImageOps::AlphaBlurQuick(fReference, 3);
    ExpectMatchesReference();
    // The padding follows the radius, as a fraction of the height like the radius itself, so that
    // a caller can leave room for the blur outside the shape.
    EXPECT_FLOAT_EQ(soft.Padding(), 0.03f);
    SS_Shaded shaded;
    EXPECT_FLOAT_EQ(shaded.Padding(), 0.033333335f);
    EXPECT_TRUE(shaded.CanDisplayOnCanvas());
    EXPECT_FALSE(soft.CanDisplayOnCanvas());
}

}  // namespace

namespace {

// The angled pen's alpha convolution over the kernel's non-zero taps equals the full convolution.
TEST_F(EffectTest, MotionBlurAlphaMatchesTheFullConvolution)
{
    // Length 1 is the shortest kernel, and the angles cover a horizontal, a diagonal and two
    // oblique directions, one of them beyond 180 degrees.
    for (int length : {1, 4, 9}) {
        for (int angle : {0, 45, 100, 200}) {
            SCOPED_TRACE(testing::Message() << "length " << length << " angle " << angle);
            auto kernel = std::make_unique<RV_filterKernel>();
            // PrepareMotionBlur takes the length by pointer and may change it, so it gets a copy
            // and the loop variable stays fixed.
            int l = length;
            RV_ImageOps::PrepareMotionBlur(kernel.get(), &l, angle);
            // Large enough for windows wholly inside and windows over every border.
            constexpr int w = 45, h = 41;
            RV_BaseImage source, full, sparse;
            stylestest::Fill(source, w, h, [](int x, int y) { return ShapePixel(x, y, w, h); });
            stylestest::Fill(full, w, h, [](int, int) { return 0u; });
            stylestest::Fill(sparse, w, h, [](int, int) { return 0u; });
            // Both calls use the same source and kernel and write to separate zeroed images, so a
            // difference can come only from the way the taps are summed.
            RV_ImageOps::FilterImage(source, full, kernel.get(), false, true);
            SS_AngledPen::MotionBlurAlpha(source, sparse, *kernel);
            // Alpha alone is compared, because the pen's version computes nothing else; the colour
            // bytes of the two results may differ.
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                    ASSERT_EQ(stylestest::At(sparse, x, y).a, stylestest::At(full, x, y).a) << x << ", " << y;
        }
    }
}

}  // namespace
