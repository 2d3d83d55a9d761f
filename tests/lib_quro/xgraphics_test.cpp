#include "lib_quro/xgraphics.h"

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_raster.h"
#include "rv_base/rv_raster3d.h"
#include "tests/lib_quro/render_test_util.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using rendertest::Argb;

namespace {

// Reaches the queue the external raster fills and the filler's internals.
class QueueingGraphics : public XGraphics {
public:
    void Queue(const std::vector<std::vector<RV_Vector2>>& segments)
    {
        fQueueing = true;
        fQueueCapacity = static_cast<int>(segments.size());
        fQueue.reset(new RV_queuedSegment[segments.size()]);
        fQueueCount = 0;
        for (const auto& s : segments) {
            RV_queuedSegment& record = fQueue[fQueueCount++];
            record = RV_queuedSegment{};
            for (int k = 0; k < 4; k++)
                record.points[k] = s[k];
        }
    }
    const RV_queuedSegment& Record(int i) const { return fQueue[i]; }
    int QueueCount() const { return fQueueCount; }
    bool Queueing() const { return fQueueing; }
    float HalfWidth() const { return fHalfWidth; }
    float HalfHeight() const { return fHalfHeight; }
    uint8_t* const* TextureRows() const { return fTextureRows.get(); }
    rgb_color Sample(int32_t u, int32_t v) const { return SampleTexture(u, v); }
    void SetNonZero(bool on) { fExternalNonZero = on; }
};

uint32_t Word(const RV_BaseImage& image, int x, int y)
{
    uint32_t w;
    std::memcpy(&w, image.PixelPtr(x, y), 4);
    return w;
}

void Fill(RV_BaseImage& image, uint32_t word)
{
    for (int y = 0; y < image.Height(); y++)
        for (int x = 0; x < image.Width(); x++)
            std::memcpy(image.PixelPtr(x, y), &word, 4);
}

// A 32-bit image of width x height filled with one word.
void Make(RV_BaseImage& image, int width, int height, uint32_t word)
{
    ASSERT_EQ(image.Initialize(width, height, 32), 0);
    Fill(image, word);
}

// A quad over the pixel rectangle [x0, x1] x [y0, y1] (pixel coordinates, y down), in view units,
// carrying the whole texture (u, v from 0 to 1).
RV_poly PixelQuad(uint8_t kind, float x0, float y0, float x1, float y1, int width, int height)
{
    const float hw = width * 0.5f, hh = height * 0.5f;
    const float xs[4] = {x0, x1, x1, x0};
    const float ys[4] = {y0, y0, y1, y1};
    const float us[4] = {0, 1, 1, 0};
    const float vs[4] = {0, 0, 1, 1};
    RV_poly p;
    p.mode = kind;
    p.count = 4;
    for (int i = 0; i < 4; i++) {
        p.vertex[i][RV_poly::kX] = (xs[i] - hw) / hh;
        p.vertex[i][RV_poly::kY] = (hh - ys[i]) / hh;
        p.vertex[i][RV_poly::kU] = us[i];
        p.vertex[i][RV_poly::kV] = vs[i];
    }
    return p;
}

struct Surface {
    RV_BaseImage target;
    QueueingGraphics g;
    explicit Surface(int width, int height, uint32_t background = 0)
    {
        Make(target, width, height, background);
        EXPECT_EQ(g.AttachToImage(target), 0);
        g.BeginDraw();
    }
    // The whole target covered by the texture.
    void Cover(uint8_t kind)
    {
        RV_poly p = PixelQuad(kind, 0, 0, static_cast<float>(target.Width()),
                              static_cast<float>(target.Height()), target.Width(), target.Height());
        g.DrawPoly(&p, true);
    }
};

// ---- Life cycle ----------------------------------------------------------------------------------------

TEST(XGraphicsTest, AttachRecordsHalfTheTargetSize)
{
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(21, 10, 32), 0);
    QueueingGraphics g;
    EXPECT_EQ(g.FlashWriter(), nullptr);
    EXPECT_EQ(g.FlashDepth(), 0);
    EXPECT_EQ(g.FlashDisplayList()->Count(), 0);
    EXPECT_EQ(g.Texture().pixels, nullptr);
    EXPECT_FALSE(g.ColorBrush());
    EXPECT_EQ(g.AttachToImage(image), 0);
    EXPECT_EQ(g.HalfWidth(), 10.5f);
    EXPECT_EQ(g.HalfHeight(), 5.0f);
    // A failed attach keeps the last sizes.
    EXPECT_EQ(g.AttachToImage(nullptr), -3);
    EXPECT_EQ(g.HalfWidth(), 10.5f);
}

// With the view zoom and offset, the 3D transform of the canvas's own base matrix is the identity
// in view units; without them it keeps the zoom and offset.
TEST(XGraphicsTest, Current3DTransformUndoesThePixelMapping)
{
    Surface s(40, 20);
    s.g.SetViewMode(RV_viewMode::kCentred);
    s.g.SetViewZoom(2.0f);
    s.g.SetViewOffset(0.25f, -0.5f);
    s.g.BeginDraw();
    RV_Vector3 p(0.3f, -0.7f, 0.0f);
    RV_Matrix withView = s.g.Current3DTransform(true);
    RV_Vector3 q = p;
    withView.Transform(q);
    EXPECT_NEAR(q.x, 0.3f, 1e-5f);
    EXPECT_NEAR(q.y, -0.7f, 1e-5f);
    RV_Matrix plain = s.g.Current3DTransform(false);
    q = p;
    plain.Transform(q);
    EXPECT_NEAR(q.x, (0.3f + 0.25f) * 2.0f, 1e-5f);
    EXPECT_NEAR(q.y, (-0.7f - 0.5f) * 2.0f, 1e-5f);
}

// ---- Texture and the span filler ------------------------------------------------------------------

// Kind 14 blends by the texel's alpha: colour by the tint rule, alpha added and capped.
TEST(XGraphicsSpans, BlendedTexelAlpha)
{
    struct Case {
        const char* name;
        uint32_t pixel;
        uint32_t texel;
        uint32_t alpha;
    };
    const Case cases[] = {
        {"half onto empty", Argb(0, 0, 0, 0), Argb(128, 255, 0, 0), 128},
        {"half onto opaque", Argb(255, 0, 0, 255), Argb(128, 255, 0, 0), 255},
        {"half onto half", Argb(100, 0, 0, 255), Argb(128, 255, 0, 0), 228},
        {"transparent leaves", Argb(77, 1, 2, 3), Argb(0, 255, 255, 255), 77},
        {"opaque writes", Argb(10, 1, 2, 3), Argb(255, 9, 8, 7), 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Surface s(7, 5, c.pixel);
        RV_BaseImage texture;
        Make(texture, 3, 3, c.texel);
        s.g.SetTexture(texture);
        s.Cover(XGraphics::kPolyTextureBlend);
        const uint32_t w = Word(s.target, 3, 2);
        EXPECT_EQ(w & 0xFF, c.alpha);
        uint32_t expected = c.pixel;
        const rgb_color t = RV_ColorOps::UnpackColor32(c.texel);
        if (t.a == 255)
            expected = c.texel;
        else if (t.a != 0)
            RV_ImageOps::TintPixel32(&expected, t);
        EXPECT_EQ(w & ~0xFFu, expected & ~0xFFu);
    }
}

TEST(XGraphicsSpans, TwoLevelKindCopiesTexelsFromHalfAlpha)
{
    for (uint32_t alpha : {127u, 128u}) {
        SCOPED_TRACE(alpha);
        Surface s(6, 6, Argb(255, 0, 0, 255));
        RV_BaseImage texture;
        Make(texture, 2, 2, Argb(alpha, 255, 0, 0));
        s.g.SetTexture(texture);
        s.Cover(XGraphics::kPolyTextureMasked);
        EXPECT_EQ(Word(s.target, 2, 2), alpha >= 128 ? Argb(alpha, 255, 0, 0) : Argb(255, 0, 0, 255));
    }
}

TEST(XGraphicsSpans, SelectedModePaintsAFourPixelCheckerboard)
{
    Surface s(17, 13);
    s.g.SetDrawMode(2);
    RV_BaseImage texture;
    Make(texture, 4, 4, Argb(255, 0, 255, 0));
    s.g.SetTexture(texture);
    s.Cover(XGraphics::kPolyTextureBlend);
    for (int y = 0; y < 13; y++)
        for (int x = 0; x < 17; x++) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const bool painted = ((x >> 2) & 1) == ((y >> 2) & 1);
            EXPECT_EQ(Word(s.target, x, y), painted ? Argb(255, 0, 255, 0) : 0u);
        }
}

// Mask-writing marks only pixels under texels of alpha >= 128; the masked mode then paints there only.
TEST(XGraphicsSpans, MaskWritingFollowsTheSolidTexels)
{
    Surface s(8, 4);
    RV_BaseImage texture;
    Make(texture, 8, 4, Argb(127, 255, 255, 255));
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            const uint32_t solid = Argb(128, 255, 255, 255);
            std::memcpy(texture.PixelPtr(x, y), &solid, 4);
        }
    s.g.PushMask(false);
    s.g.SetDrawMode(8);
    s.g.SetTexture(texture);
    s.Cover(XGraphics::kPolyTextureMasked);
    EXPECT_EQ(Word(s.target, 1, 1), 0u);  // mask writing alone paints nothing

    RV_BaseImage paint;
    Make(paint, 2, 2, Argb(255, 0, 0, 255));
    s.g.SetDrawMode(4);
    s.g.SetTexture(paint);
    s.Cover(XGraphics::kPolyTextureBlend);
    for (int x = 0; x < 8; x++) {
        SCOPED_TRACE(x);
        EXPECT_EQ(Word(s.target, x, 2), x < 4 ? Argb(255, 0, 0, 255) : 0u);
    }

    // Clearing the mask bit under the whole quad: the masked mode paints nothing more.
    s.g.SetDrawMode(16);
    s.g.SetTexture(texture);
    Fill(s.target, 0);
    s.Cover(XGraphics::kPolyTextureMasked);
    s.g.SetDrawMode(4);
    s.g.SetTexture(paint);
    s.Cover(XGraphics::kPolyTextureBlend);
    EXPECT_EQ(Word(s.target, 1, 1), 0u);
    s.g.PopMask();
}

// Edges 4.8 and 5.8: only pixel 5 (centre 5.5) lies between them, drawn with the left end's texel.
TEST(XGraphicsSpans, OnePixelSpanTakesTheLeftTexel)
{
    Surface s(10, 3);
    RV_BaseImage texture;
    Make(texture, 2, 1, Argb(255, 255, 0, 0));
    const uint32_t green = Argb(255, 0, 255, 0);
    std::memcpy(texture.PixelPtr(1, 0), &green, 4);
    s.g.SetTexture(texture);
    RV_poly p = PixelQuad(XGraphics::kPolyTextureBlend, 4.8f, 0.0f, 5.8f, 3.0f, 10, 3);
    s.g.DrawPoly(&p, true);
    EXPECT_EQ(Word(s.target, 4, 1), 0u);
    EXPECT_EQ(Word(s.target, 5, 1), Argb(255, 255, 0, 0));
    EXPECT_EQ(Word(s.target, 6, 1), 0u);
}

TEST(XGraphicsSpans, NothingOutsideTheTargetOrOfOtherKinds)
{
    Surface s(8, 8);
    RV_BaseImage texture;
    Make(texture, 2, 2, Argb(255, 255, 255, 255));
    s.g.SetTexture(texture);
    const RV_poly polys[] = {
        PixelQuad(XGraphics::kPolyTextureBlend, -20, 0, -1, 8, 8, 8),  // left of the target
        PixelQuad(XGraphics::kPolyTextureBlend, 0, 9, 8, 20, 8, 8),    // below it
        PixelQuad(3, 0, 0, 8, 8, 8, 8),                                // an untextured kind
    };
    for (RV_poly p : polys)
        s.g.DrawPoly(&p, true);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            ASSERT_EQ(Word(s.target, x, y), 0u);
    // Without a texture nothing is drawn either.
    s.g.SetTexture(nullptr);
    RV_poly p = PixelQuad(XGraphics::kPolyTextureBlend, 0, 0, 8, 8, 8, 8);
    s.g.DrawPoly(&p, true);
    EXPECT_EQ(Word(s.target, 4, 4), 0u);
}

// A vertex far beyond the fixed-point range: the edges saturate, the visible part is still drawn.
TEST(XGraphicsSpans, FarVerticesSaturate)
{
    Surface s(8, 8);
    RV_BaseImage texture;
    Make(texture, 2, 2, Argb(255, 255, 255, 255));
    s.g.SetTexture(texture);
    RV_poly p = PixelQuad(XGraphics::kPolyTextureBlend, 0, 0, 8, 8, 8, 8);
    p.vertex[1][RV_poly::kX] = 1e6f;
    p.vertex[2][RV_poly::kX] = 1e6f;
    s.g.DrawPoly(&p, true);
    EXPECT_EQ(Word(s.target, 4, 1), Argb(255, 255, 255, 255));
}

// World vertices go through the current transform: in the centred view mode world and view units agree.
TEST(XGraphicsSpans, WorldVerticesMatchViewUnits)
{
    RV_BaseImage texture;
    Make(texture, 3, 3, Argb(255, 10, 20, 30));
    Surface view(12, 10), world(12, 10);
    world.g.SetViewMode(RV_viewMode::kCentred);
    world.g.BeginDraw();
    for (Surface* s : {&view, &world}) {
        s->g.SetTexture(texture);
        RV_poly p = PixelQuad(XGraphics::kPolyTextureBlend, 2, 3, 9, 8, 12, 10);
        s->g.DrawPoly(&p, s == &view);
    }
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 12; x++)
            ASSERT_EQ(Word(view.target, x, y), Word(world.target, x, y)) << x << "," << y;
    EXPECT_EQ(Word(view.target, 5, 5), Argb(255, 10, 20, 30));
    EXPECT_EQ(Word(view.target, 1, 5), 0u);
}

// The row table is kept while the height stays, rebuilt otherwise and after a clear.
TEST(XGraphicsSpans, TextureRowTable)
{
    Surface s(6, 6);
    RV_BaseImage a, b, tall;
    Make(a, 2, 4, Argb(255, 255, 0, 0));
    Make(b, 3, 4, Argb(255, 0, 255, 0));
    Make(tall, 2, 5, Argb(255, 0, 0, 255));
    s.g.SetTexture(a);
    uint8_t* const* rows = s.g.TextureRows();
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows[3], a.PixelPtr(0, 3));
    s.g.SetTexture(b);
    EXPECT_EQ(s.g.TextureRows(), rows);
    EXPECT_EQ(rows[2], b.PixelPtr(0, 2));
    s.g.SetTexture(nullptr);
    EXPECT_EQ(s.g.TextureRows(), nullptr);
    EXPECT_EQ(s.g.Texture().pixels, nullptr);
    s.g.SetTexture(tall);
    ASSERT_NE(s.g.TextureRows(), nullptr);
    EXPECT_EQ(s.g.TextureRows()[4], tall.PixelPtr(0, 4));
    s.Cover(XGraphics::kPolyTextureBlend);
    EXPECT_EQ(Word(s.target, 3, 3), Argb(255, 0, 0, 255));
}

TEST(XGraphicsSpans, BilinearSamples)
{
    Surface s(4, 4);
    RV_BaseImage texture;
    Make(texture, 2, 2, Argb(0, 0, 0, 0));
    const uint32_t red = Argb(255, 200, 0, 0);
    const uint32_t blue = Argb(255, 0, 0, 101);
    std::memcpy(texture.PixelPtr(0, 0), &red, 4);
    std::memcpy(texture.PixelPtr(1, 0), &blue, 4);
    s.g.SetTexture(texture);
    struct Case {
        int32_t u, v;
        rgb_color expected;
    };
    const Case cases[] = {
        {0, 0, {200, 0, 0, 255}},      {32768, 0, {100, 0, 51, 255}},     // halves round away from zero
        {65536, 0, {0, 0, 101, 255}},  {32768, 32768, {50, 0, 25, 128}},  // row 1 transparent: half alpha
        {98304, 0, {100, 0, 51, 255}},                                    // x1 wraps to column 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.u << "," << c.v);
        const rgb_color got = s.g.Sample(c.u, c.v);
        EXPECT_EQ(got.r, c.expected.r);
        EXPECT_EQ(got.g, c.expected.g);
        EXPECT_EQ(got.b, c.expected.b);
        EXPECT_EQ(got.a, c.expected.a);
    }
    // Four transparent texels: transparent black.
    Make(texture, 2, 2, Argb(0, 50, 60, 70));
    s.g.SetTexture(texture);
    const rgb_color none = s.g.Sample(32768, 32768);
    EXPECT_EQ(RV_ColorOps::PackColor32(none), 0u);
}

// The colour brush writes the sample's colour and alpha onto an empty pixel.
TEST(XGraphicsSpans, ColourBrushOntoEmptyPixels)
{
    Surface s(6, 6);
    RV_BaseImage texture;
    Make(texture, 4, 4, Argb(100, 10, 20, 30));
    s.g.SetTexture(texture);
    s.g.SetColorBrush(true);
    s.Cover(XGraphics::kPolyTextureBlend);
    EXPECT_EQ(Word(s.target, 3, 3), Argb(100, 10, 20, 30));
    s.g.SetColorBrush(false);
    Fill(s.target, 0);
    s.Cover(XGraphics::kPolyTextureBlend);
    EXPECT_EQ(Word(s.target, 3, 3) & 0xFF, 100u);
}

// A 16-bit target copies texels with the top bit set, whatever the kind.
TEST(XGraphicsSpans, SixteenBitTargetsCopyTopBitTexels)
{
    RV_BaseImage target, texture;
    ASSERT_EQ(target.Initialize(4, 4, 16), 0);
    ASSERT_EQ(texture.Initialize(4, 1, 16), 0);
    std::memset(target.Bits(), 0, static_cast<size_t>(target.RowBytes()) * 4);
    const uint16_t texels[4] = {0x8123, 0x8123, 0x7FFF, 0x7FFF};
    std::memcpy(texture.PixelPtr(0, 0), texels, 8);
    XGraphics g;
    ASSERT_EQ(g.AttachToImage(target), 0);
    g.BeginDraw();
    g.SetTexture(texture);
    RV_poly p = PixelQuad(XGraphics::kPolyTextureBlend, 0, 0, 4, 4, 4, 4);
    g.DrawPoly(&p, true);
    uint16_t left, right;
    std::memcpy(&left, target.PixelPtr(0, 1), 2);
    std::memcpy(&right, target.PixelPtr(3, 1), 2);
    EXPECT_EQ(left, 0x8123);
    EXPECT_EQ(right, 0);
}

// ---- Depth picking ----------------------------------------------------------------------------------

RV_poly ClipSquare(float x0, float y0, float x1, float y1, float z, int width, int height)
{
    const float hw = width * 0.5f, hh = height * 0.5f;
    const float xs[4] = {x0, x1, x1, x0};
    const float ys[4] = {y0, y0, y1, y1};
    RV_poly p;
    p.mode = 0;
    p.count = 4;
    for (int i = 0; i < 4; i++) {
        p.vertex[i][RV_poly::kX] = (xs[i] - hw) / hh;
        p.vertex[i][RV_poly::kY] = (hh - ys[i]) / hh;
        p.vertex[i][RV_poly::kZ] = z;
        p.vertex[i][RV_poly::kW] = 1.0f;
    }
    return p;
}

TEST(XGraphicsPick, PickZAnswersOncePerDrawOverThePoint)
{
    Surface s(16, 16);
    EXPECT_FALSE(s.g.PickZ());  // no picking, no rasteriser
    RV_Raster3D* raster = s.g.Raster3D();
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(s.g.Raster3D(), raster);
    s.g.BeginZPicking(RV_Point(8, 8), 1);
    EXPECT_FALSE(s.g.PickZ());

    RV_poly away = ClipSquare(0, 0, 4, 4, 0.2f, 16, 16);
    raster->DrawPoly(&away);
    EXPECT_FALSE(s.g.PickZ());
    RV_poly over = ClipSquare(6, 6, 12, 12, 0.2f, 16, 16);
    raster->DrawPoly(&over);
    EXPECT_TRUE(s.g.PickZ());
    EXPECT_FALSE(s.g.PickZ());
    RV_poly behind = ClipSquare(6, 6, 12, 12, 0.1f, 16, 16);
    raster->DrawPoly(&behind);
    EXPECT_FALSE(s.g.PickZ());
    RV_poly nearer = ClipSquare(0, 0, 16, 16, 0.5f, 16, 16);
    raster->DrawPoly(&nearer);
    EXPECT_TRUE(s.g.PickZ());
    EXPECT_FALSE(s.g.PickZ());

    // BeginDraw clears the depths; a point outside the target turns picking off.
    s.g.BeginDraw();
    EXPECT_EQ(raster->GetZRow(8)[8], RV_Raster3D::kClearDepth);
    s.g.BeginZPicking(RV_Point(16, 3), 2);
    raster->DrawPoly(&over);
    EXPECT_FALSE(s.g.PickZ());

    // A larger target attached since the rasteriser was bound: its depth buffer does not reach the
    // window until the next BeginDraw.
    RV_BaseImage larger;
    Make(larger, 40, 40, 0);
    ASSERT_EQ(s.g.AttachToImage(larger), 0);
    s.g.BeginZPicking(RV_Point(30, 30), 2);
    EXPECT_FALSE(s.g.PickZ());
    s.g.BeginDraw();
    s.g.BeginZPicking(RV_Point(30, 30), 2);
    RV_poly wide = ClipSquare(20, 20, 40, 40, 0.3f, 40, 40);
    raster->DrawPoly(&wide);
    EXPECT_TRUE(s.g.PickZ());
}

TEST(XGraphicsPick, RasteriserWithoutATarget)
{
    XGraphics g;
    ASSERT_NE(g.Raster3D(), nullptr);
    EXPECT_EQ(g.Raster3D()->GetZRow(0), nullptr);
    g.BeginZPicking(RV_Point(0, 0), 3);
    EXPECT_FALSE(g.PickZ());
}

// ---- Grid and axis ----------------------------------------------------------------------------------

// Pixel mode at 2 pixels per world unit, world 0 at pixel 60: grid lines land on their own columns.
TEST(XGraphicsAids, GridLineCounts)
{
    struct Case {
        float spacing;
        int lines;
        int firstColumn;
        int lastColumn;
    };
    const Case cases[] = {
        {1.0f, 51, 10, 110},  // x = -25 .. 25
        {2.0f, 26, 8, 108},   // x = -26 .. 24
        {10.0f, 6, 0, 100},   // x = -30 .. 20
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spacing);
        Surface s(121, 121);
        s.g.SetColor(255, 255, 255, 255);
        s.g.Translate(60, 60);
        s.g.Scale(2, 2);
        s.g.DrawGrid(c.spacing);
        // Row 61 (world y 0.5) and column 61 (world x 0.5) carry no line of their own.
        std::vector<int> columns, rows;
        for (int i = 0; i < 121; i++) {
            if (Word(s.target, i, 61) != 0)
                columns.push_back(i);
            if (Word(s.target, 61, i) != 0)
                rows.push_back(i);
        }
        ASSERT_EQ(static_cast<int>(columns.size()), c.lines);
        EXPECT_EQ(columns.front(), c.firstColumn);
        EXPECT_EQ(columns.back(), c.lastColumn);
        EXPECT_EQ(rows, columns);
    }
}

TEST(XGraphicsAids, AxisCrossAndTransformedBezier)
{
    Surface s(41, 41);
    s.g.SetColor(255, 255, 255, 255);
    s.g.Translate(20, 20);
    s.g.Scale(100, 100);
    s.g.DrawAxis(0, 0);
    EXPECT_NE(Word(s.target, 10, 20), 0u);  // horizontal bar ends
    EXPECT_NE(Word(s.target, 30, 20), 0u);
    EXPECT_NE(Word(s.target, 20, 10), 0u);  // vertical bar
    EXPECT_NE(Word(s.target, 28, 22), 0u);  // arrow barb (x + 0.08, y + 0.02)
    EXPECT_EQ(Word(s.target, 5, 5), 0u);

    RV_Vector2 p[4] = {{0, 0}, {0.1f, 0}, {0, 0.1f}, {-0.1f, -0.1f}};
    s.g.TransformBezier(p);
    EXPECT_FLOAT_EQ(p[0].x, 20.0f);
    EXPECT_FLOAT_EQ(p[1].x, 30.0f);
    EXPECT_FLOAT_EQ(p[2].y, 30.0f);
    EXPECT_FLOAT_EQ(p[3].y, 10.0f);
}

// ---- Queue chaining ---------------------------------------------------------------------------------

// The four arcs of a circle queued left-top, top-right, left-bottom, bottom-right are replayed as one
// outline: left-top, top-right, right-bottom, bottom-left.
TEST(XGraphicsTest, EndShapeChainsTheQueuedOutline)
{
    RV_BaseImage image;
    ASSERT_EQ(image.Initialize(20, 20, 32), 0);
    RV_ImageOps::Clear(image, rgb_color{0, 0, 0, 0});
    QueueingGraphics g;
    ASSERT_EQ(g.AttachToImage(image), 0);
    g.EnableExternalRaster(true);
    g.BeginDraw();
    g.SetColor(255, 0, 0, 255);
    g.BeginShape();

    const RV_Vector2 left(2, 10), top(10, 2), right(18, 10), bottom(10, 18);
    auto arc = [](RV_Vector2 a, RV_Vector2 b) {
        return std::vector<RV_Vector2>{a, a + (b - a) * 0.333f, a + (b - a) * 0.667f, b};
    };
    g.Queue({arc(left, top), arc(top, right), arc(left, bottom), arc(bottom, right)});
    g.EndShape();

    EXPECT_EQ(g.QueueCount(), 0);
    EXPECT_FALSE(g.Queueing());
    const RV_Vector2 order[4][2] = {{left, top}, {top, right}, {right, bottom}, {bottom, left}};
    const char* const arcs[4] = {"left to top", "top to right", "right to bottom", "bottom to left"};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(arcs[i]);
        EXPECT_EQ(g.Record(i).points[0].x, order[i][0].x);
        EXPECT_EQ(g.Record(i).points[0].y, order[i][0].y);
        EXPECT_EQ(g.Record(i).points[3].x, order[i][1].x);
        EXPECT_EQ(g.Record(i).points[3].y, order[i][1].y);
    }
    // The replayed outline was filled.
    EXPECT_EQ(image.PixelPtr(10, 10)[1], 255);
    EXPECT_EQ(image.PixelPtr(0, 0)[1], 0);
}

// A queued outline cut by the eye plane (w = 1 - x / 50) is filled by the built-in filler instead;
// the anti-aliasing rasteriser and the smoothing flag come back as they were.
TEST(XGraphicsTest, EndShapeCutByTheEyePlane)
{
    Surface s(80, 80);
    s.g.EnableExternalRaster(true);
    s.g.SetColor(255, 255, 255, 255);
    RV_Matrix perspective;
    perspective.m[3] = -0.02f;
    s.g.ApplyMatrix(perspective);
    s.g.BeginShape();
    const RV_Vector2 corners[4] = {{10, 10}, {80, 10}, {80, 30}, {10, 30}};
    for (int i = 0; i < 4; i++) {
        const RV_Vector2 a = corners[i], b = corners[(i + 1) % 4];
        RV_Vector2 p[4] = {a, a + (b - a) * 0.25f, a + (b - a) * 0.75f, b};
        s.g.AddBezier(p);
    }
    EXPECT_TRUE(s.g.EndShape());
    EXPECT_TRUE(s.g.ExternalRaster());
    EXPECT_FALSE(s.g.Smoothing());
    // World (20, 20) lies in front, at pixel (33.3, 33.3).
    EXPECT_EQ(Word(s.target, 33, 33) & 0xFF, 255u);
    EXPECT_EQ(Word(s.target, 5, 5), 0u);
}

// Two squares of the same winding overlapping: even-odd leaves the overlap empty, non-zero fills it.
TEST(XGraphicsTest, ExternalFillRule)
{
    for (bool nonZero : {false, true}) {
        SCOPED_TRACE(nonZero);
        Surface s(30, 30);
        s.g.EnableExternalRaster(true);
        s.g.SetColor(255, 255, 255, 255);
        s.g.SetNonZero(nonZero);
        s.g.BeginShape();
        for (float o : {0.0f, 10.0f}) {
            const RV_Vector2 a(2 + o, 2 + o), b(18 + o, 2 + o), c(18 + o, 18 + o), d(2 + o, 18 + o);
            s.g.AddLine(a, b);
            s.g.AddLine(b, c);
            s.g.AddLine(c, d);
            s.g.AddLine(d, a);
        }
        s.g.EndShape();
        EXPECT_EQ(Word(s.target, 5, 5) & 0xFF, 255u);
        EXPECT_EQ(Word(s.target, 15, 15) & 0xFF, nonZero ? 255u : 0u);
    }
}

}  // namespace
