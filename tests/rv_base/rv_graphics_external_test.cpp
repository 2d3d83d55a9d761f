#include "rv_base/rv_graphics.h"

#include "graphics_fixture.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_imageops.h"

#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

namespace rv_graphics_external_test {

namespace {

// Exposes the segment queue.
class QueueProbe : public RV_Graphics {
public:
    int QueueCount() const { return fQueueCount; }
    RV_queuedSegment& Record(int i) { return fQueue[i]; }
    bool Queueing() const { return fQueueing; }
    using RV_Graphics::ChainSegmentQueue;
};

using Surface = GfxSurface<QueueProbe>;

constexpr uint32_t kOpaqueBlack = 0x000000FFu;  // bytes alpha, red, green, blue

// A surface with the external raster on, drawing white on opaque black.
struct ExternalSurface : Surface {
    ExternalSurface(int w, int h) : Surface(w, h, 32, kOpaqueBlack)
    {
        g.SetColor(RV_ColorOps::White);
        g.EnableExternalRaster(true);
        EXPECT_TRUE(g.ExternalRaster());
    }
};

void ExpectPoint(RV_Vector2 expected, RV_Vector2 actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
}

void StraightBezier(RV_Graphics& g, RV_Vector2 a, RV_Vector2 b)
{
    RV_Vector2 p[4] = {a, a + (b - a) * (1.0f / 3.0f), a + (b - a) * (2.0f / 3.0f), b};
    g.AddBezier(p);
}

// A square outline of four queued straight Beziers (pixel coordinates under the identity).
void QueuedSquare(RV_Graphics& g, float l, float t, float r, float b)
{
    StraightBezier(g, RV_Vector2(l, t), RV_Vector2(r, t));
    StraightBezier(g, RV_Vector2(r, t), RV_Vector2(r, b));
    StraightBezier(g, RV_Vector2(r, b), RV_Vector2(l, b));
    StraightBezier(g, RV_Vector2(l, b), RV_Vector2(l, t));
}

void PixelEdge(RV_Graphics& g, float x0, float y0, float x1, float y1)
{
    RV_Vector2 e[2] = {{x0, y0}, {x1, y1}};
    g._AddLine(e);
}

TEST(RV_GraphicsExternal, CircleArcsAreChainedIntoOneOutline)
{
    ExternalSurface s(64, 64);
    EXPECT_TRUE(s.g.FillCircle(RV_Vector2(32.0f, 32.0f), 20.0f));
    // Queued left-top, top-right, left-bottom, bottom-right; replayed as one continuous outline.
    const RV_Vector2 left(12.0f, 32.0f), top(32.0f, 12.0f), right(52.0f, 32.0f), bottom(32.0f, 52.0f);
    const RV_Vector2 ends[4][2] = {{left, top}, {top, right}, {right, bottom}, {bottom, left}};
    ASSERT_EQ(4, s.g.QueueCount());  // the queue keeps its count after EndShape
    for (int i = 0; i < 4; ++i) {
        ExpectPoint(ends[i][0], s.g.Record(i).points[0], "start");
        ExpectPoint(ends[i][1], s.g.Record(i).points[3], "end");
    }
    const float k = 9.0f * 20.0f * 2.0f * 0.03125f;
    ExpectPoint(RV_Vector2(52.0f, 32.0f + k), s.g.Record(2).points[1], "reversed handle");
    EXPECT_FALSE(s.g.Queueing());
    EXPECT_EQ(255, s.Red(32, 32));
    EXPECT_EQ(0, s.Red(5, 5));
}

TEST(RV_GraphicsExternal, ChainingMovesWholeRecords)
{
    ExternalSurface s(16, 16);
    s.g.BeginShape();
    // A: P0 -> P1, B: P2 -> P3, C: P2 -> P1 (joins A's end reversed), D: P3 -> P4 (joins B).
    const RV_Vector2 p0(0.0f, 0.0f), p1(5.0f, 0.0f), p2(5.0f, 5.0f), p3(0.0f, 5.0f), p4(0.0f, 9.0f);
    StraightBezier(s.g, p0, p1);
    StraightBezier(s.g, p3, p4);
    StraightBezier(s.g, p2, p1);
    StraightBezier(s.g, p2, p3);
    ASSERT_EQ(4, s.g.QueueCount());
    for (int i = 0; i < 4; ++i) {
        s.g.Record(i).kind = static_cast<uint8_t>(10 + i);
        s.g.Record(i).repeat = i;
        s.g.Record(i).t0 = static_cast<float>(i);
    }
    s.g.ChainSegmentQueue();
    // A, then C reversed (P1 -> P2), then D (P2 -> P3), then B (P3 -> P4).
    const int order[4] = {0, 2, 3, 1};
    const RV_Vector2 starts[4] = {p0, p1, p2, p3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(order[i], s.g.Record(i).repeat) << i;
        EXPECT_EQ(10 + order[i], s.g.Record(i).kind) << i;
        EXPECT_FLOAT_EQ(static_cast<float>(order[i]), s.g.Record(i).t0) << i;
        ExpectPoint(starts[i], s.g.Record(i).points[0], "chained start");
    }
}

TEST(RV_GraphicsExternal, EdgesJoinIntoSubPathsOnlyWhereTheyMeet)
{
    // The same triangle edges: in joined order one sub-path is filled; given so that no edge starts
    // where the previous one ended, every edge is a sub-path of its own and encloses nothing, even
    // though the crossing rows see a closed outline.
    struct Case {
        const char* name;
        float edges[3][4];
        bool painted;
    } cases[] = {
        {"joined", {{5, 5, 35, 8}, {35, 8, 12, 30}, {12, 30, 5, 5}}, true},
        {"disjoint", {{5, 5, 35, 8}, {12, 30, 5, 5}, {35, 8, 12, 30}}, false},
    };
    for (const Case& c : cases) {
        ExternalSurface s(40, 40);
        s.g.BeginShape();
        for (const auto& e : c.edges)
            PixelEdge(s.g, e[0], e[1], e[2], e[3]);
        EXPECT_TRUE(s.g.EndShape()) << c.name;
        EXPECT_EQ(c.painted, !s.Changed().empty()) << c.name;
    }
}

TEST(RV_GraphicsExternal, CoverageIsAreaSampledWithPixelCentresOnHalves)
{
    ExternalSurface s(40, 40);
    s.g.BeginShape();
    QueuedSquare(s.g, 10.5f, 10.0f, 30.5f, 30.0f);
    EXPECT_TRUE(s.g.EndShape());
    EXPECT_EQ(0, s.Red(9, 20));
    EXPECT_NEAR(128, s.Red(10, 20), 2);  // pixel 10 spans 10 .. 11: half covered
    EXPECT_EQ(255, s.Red(11, 20));
    EXPECT_EQ(255, s.Red(29, 20));
    EXPECT_NEAR(128, s.Red(30, 20), 2);
    EXPECT_EQ(255, s.Red(20, 10));
    EXPECT_EQ(0, s.Red(20, 30));

    // A colour with alpha blends by alpha times coverage.
    ExternalSurface half(40, 40);
    half.g.SetColor(255, 255, 255, 128);
    half.g.BeginShape();
    QueuedSquare(half.g, 10.0f, 10.0f, 30.0f, 30.0f);
    half.g.EndShape();
    EXPECT_NEAR(128, half.Red(20, 20), 2);

    // The clip rectangle bounds the render.
    ExternalSurface clipped(40, 40);
    clipped.g.SetClipRect(RV_Rect(0, 0, 19, 39));
    clipped.g.FillCircle(RV_Vector2(20.0f, 20.0f), 15.0f);
    EXPECT_EQ(255, clipped.Red(19, 20));
    for (int y = 0; y < 40; ++y)
        for (int x = 20; x < 40; ++x)
            ASSERT_EQ(kOpaqueBlack, clipped.Raw(x, y)) << x << "," << y;
}

using Contours = std::vector<std::vector<RV_Vector2>>;

// The stock scanline pipeline (even-odd, 24.8 input, argb32 blending) fills the contours into
// pixels (w x h, bytes alpha, red, green, blue), limited to the clip (right and bottom inclusive).
void StockFill(std::vector<uint8_t>& pixels, int w, int h, const Contours& contours, rgb_color c,
               RV_Rect clip, bool nonZero = false)
{
    agg::rendering_buffer buffer(pixels.data(), w, h, w * 4);
    agg::pixfmt_argb32 format(buffer);
    agg::renderer_base<agg::pixfmt_argb32> renderer(format);
    renderer.clip_box(clip.left, clip.top, clip.right, clip.bottom);
    agg::rasterizer_scanline_aa<> raster;
    agg::scanline_u8 scanline;
    raster.filling_rule(nonZero ? agg::fill_non_zero : agg::fill_even_odd);
    raster.clip_box(clip.left, clip.top, clip.right + 1, clip.bottom + 1);
    auto sub = [](float v) { return static_cast<int>(static_cast<double>(v) * 256.0); };
    for (const auto& contour : contours) {
        raster.move_to(sub(contour[0].x), sub(contour[0].y));
        for (size_t i = 1; i <= contour.size(); ++i)
            raster.line_to(sub(contour[i % contour.size()].x), sub(contour[i % contour.size()].y));
    }
    agg::render_scanlines_aa_solid(raster, scanline, renderer, agg::rgba8(c.r, c.g, c.b, c.a));
}

void ExternalFill(RV_Graphics& g, const Contours& contours)
{
    g.BeginShape();
    for (const auto& contour : contours)
        for (size_t i = 0; i < contour.size(); ++i) {
            const RV_Vector2& a = contour[i];
            const RV_Vector2& b = contour[(i + 1) % contour.size()];
            PixelEdge(g, a.x, a.y, b.x, b.y);
        }
    g.EndShape();
}

TEST(RV_GraphicsExternal, CoverageEqualsTheStockScanlinePipeline)
{
    // The external path sweeps the rasteriser's cells itself; it must give exactly what the stock
    // scanline pipeline (even-odd, 24.8 input, argb32 blending) gives for the same edges, over a
    // background of varied colours and alphas, opaque and translucent, with edges leaving the target.
    constexpr int kW = 37;
    constexpr int kH = 29;
    const uint32_t seed = 20261217u;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(-6.0f, 43.0f);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> corners(3, 9);
    const rgb_color colours[] = {{200, 90, 30, 255}, {40, 180, 220, 128}, {255, 255, 255, 3}};
    int64_t painted = 0;
    for (int round = 0; round < 12; ++round) {
        std::vector<std::vector<RV_Vector2>> contours(1 + round % 3);
        for (auto& contour : contours) {
            contour.resize(static_cast<size_t>(corners(random)));
            for (RV_Vector2& v : contour)
                v.Set(coordinate(random), coordinate(random));
        }
        std::vector<uint8_t> background(static_cast<size_t>(kW) * kH * 4);
        for (uint8_t& b : background)
            b = static_cast<uint8_t>(byte(random));
        const rgb_color c = colours[round % 3];

        ExternalSurface s(kW, kH);
        for (int y = 0; y < kH; ++y)
            std::memcpy(s.image.PixelPtr(0, y), &background[static_cast<size_t>(y) * kW * 4], kW * 4);
        s.Snapshot();
        s.g.SetColor(c);
        ExternalFill(s.g, contours);

        std::vector<uint8_t> reference = background;
        StockFill(reference, kW, kH, contours, c, RV_Rect(0, 0, kW - 1, kH - 1));

        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                uint32_t expected;
                std::memcpy(&expected, &reference[(static_cast<size_t>(y) * kW + x) * 4], 4);
                ASSERT_EQ(expected, s.Raw(x, y))
                    << "seed " << seed << ", round " << round << ", pixel " << x << "," << y;
                painted += s.Raw(x, y) != s.RawBefore(x, y);
            }
    }
    EXPECT_GT(painted, 2000);
}

TEST(RV_GraphicsExternal, ShapesOfManyBandsEqualTheStockPipeline)
{
    // The rows are made a band at a time (at most 32768 cells a band): lines that cross from one
    // band into the next start again at the band's first row. Large shapes over many bands, and a
    // target so wide that each band is one row, must still equal the stock pipeline.
    struct Case {
        const char* name;
        int w, h;
        int corners;
    } cases[] = {
        {"a few bands", 300, 260, 9},
        {"many bands", 1200, 400, 14},
        // Edges are clamped to 23000 pixels: a shape about that wide still needs one band a row.
        {"one row a band", 22000, 6, 7},
    };
    const uint32_t seed = 20261230u;
    std::mt19937 random(seed);
    for (const Case& c : cases) {
        std::uniform_real_distribution<float> x(-10.0f, static_cast<float>(c.w) + 10.0f);
        std::uniform_real_distribution<float> y(-10.0f, static_cast<float>(c.h) + 10.0f);
        Contours contours(2);
        for (auto& contour : contours) {
            contour.resize(static_cast<size_t>(c.corners));
            for (RV_Vector2& v : contour)
                v.Set(x(random), y(random));
        }
        const rgb_color colour{30, 200, 120, 255};
        ExternalSurface s(c.w, c.h);
        std::vector<uint8_t> reference(static_cast<size_t>(c.w) * c.h * 4);
        for (int row = 0; row < c.h; ++row)
            std::memcpy(&reference[static_cast<size_t>(row) * c.w * 4], s.image.PixelPtr(0, row),
                        static_cast<size_t>(c.w) * 4);
        s.g.SetColor(colour);
        ExternalFill(s.g, contours);
        StockFill(reference, c.w, c.h, contours, colour, RV_Rect(0, 0, c.w - 1, c.h - 1));
        int64_t painted = 0;
        for (int row = 0; row < c.h; ++row)
            for (int col = 0; col < c.w; ++col) {
                uint32_t expected;
                std::memcpy(&expected, &reference[(static_cast<size_t>(row) * c.w + col) * 4], 4);
                ASSERT_EQ(expected, s.Raw(col, row))
                    << c.name << ", seed " << seed << ", pixel " << col << "," << row;
                painted += s.Raw(col, row) != kOpaqueBlack;
            }
        EXPECT_GT(painted, int64_t(c.w) * c.h / 10) << c.name;
    }
}

TEST(RV_GraphicsExternal, CoverageBlendEqualsColouredCoverageBlitted)
{
    // Blending the coverage straight into another image must give what the buffered way gives:
    // white coverage on a transparent target (here the stock pipeline's), its red byte as alpha
    // under the colour, and RV_ImageOps::BlitAlpha of the bounding box grown by the margin to the
    // image at the offset. Over varied backgrounds, offsets either way, margins, clips, both rules.
    constexpr int kW = 45;
    constexpr int kH = 37;
    constexpr int kDw = 41;
    constexpr int kDh = 33;
    const uint32_t seed = 20261229u;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(-5.0f, 49.0f);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> corners(3, 8);
    struct Case {
        int offsetX, offsetY, margin;
        RV_Rect clip;
        bool nonZero;
    } cases[] = {
        {0, 0, 4, RV_Rect(0, 0, kW - 1, kH - 1), false}, {3, 2, 4, RV_Rect(0, 0, kW - 1, kH - 1), true},
        {-4, 5, 0, RV_Rect(6, 3, 38, 30), false},        {7, -6, 1, RV_Rect(0, 0, kW - 1, kH - 1), false},
        {2, 2, 4, RV_Rect(10, 12, 20, 22), true},
    };
    int64_t blended = 0;
    for (int round = 0; round < 20; ++round) {
        const Case& c = cases[round % 5];
        Contours contours(1 + round % 2);
        for (auto& contour : contours) {
            contour.resize(static_cast<size_t>(corners(random)));
            for (RV_Vector2& v : contour)
                v.Set(coordinate(random), coordinate(random));
        }
        const rgb_color colour{static_cast<uint8_t>(byte(random)), static_cast<uint8_t>(byte(random)),
                               static_cast<uint8_t>(byte(random)), 255};
        RV_BaseImage background;
        ASSERT_EQ(RV_OK, background.Initialize(kDw, kDh, 32));
        for (int y = 0; y < kDh; ++y)
            for (uint8_t* p = background.PixelPtr(0, y); p < background.PixelPtr(0, y) + 4 * kDw; ++p)
                *p = static_cast<uint8_t>(byte(random));
        RV_BaseImage expected, actual;
        ASSERT_EQ(RV_OK, expected.Initialize(kDw, kDh, 32));
        ASSERT_EQ(RV_OK, actual.Initialize(kDw, kDh, 32));
        for (int y = 0; y < kDh; ++y) {
            std::memcpy(expected.PixelPtr(0, y), background.PixelPtr(0, y), 4 * kDw);
            std::memcpy(actual.PixelPtr(0, y), background.PixelPtr(0, y), 4 * kDw);
        }

        // Straight: world edges under the identity, so the bounding box follows them; in every
        // fourth round the first contour goes in as pixel edges, which leave the box alone, so the
        // box cuts the coverage.
        Surface s(kW, kH, 32, 0u);
        s.Snapshot();
        s.g.SetColor(RV_ColorOps::White);
        s.g.EnableExternalRaster(true);
        s.g.SetExternalNonZeroFill(c.nonZero);
        s.g.SetClipRect(c.clip);
        const RV_CoverageBlend blend{actual.Image(), c.offsetX, c.offsetY, c.margin, colour};
        s.g.SetCoverageBlend(&blend);
        s.g.UseBBox(true);
        s.g.ClearBBox();
        s.g.BeginShape();
        for (size_t k = 0; k < contours.size(); ++k)
            for (size_t i = 0; i < contours[k].size(); ++i) {
                RV_Vector2 e[2] = {contours[k][i], contours[k][(i + 1) % contours[k].size()]};
                if (k == 0 && round % 4 == 3)
                    s.g._AddLine(e);
                else
                    s.g.AddLine(e[0], e[1]);
            }
        s.g.EndShape();
        s.g.SetCoverageBlend(nullptr);
        EXPECT_TRUE(s.Changed().empty()) << "the target stays as it was, round " << round;
        float minX, minY, maxX, maxY;
        s.g.GetBBox(&minX, &minY, &maxX, &maxY);

        // Buffered: coverage, colour, blit of the box.
        std::vector<uint8_t> coverage(static_cast<size_t>(kW) * kH * 4, 0);
        StockFill(coverage, kW, kH, contours, RV_ColorOps::White, c.clip, c.nonZero);
        const RV_Rect box(std::max(c.clip.left, static_cast<int>(std::floor(minX)) - c.margin),
                          std::max(c.clip.top, static_cast<int>(std::floor(minY)) - c.margin),
                          std::min(c.clip.right, static_cast<int>(std::ceil(maxX)) + c.margin),
                          std::min(c.clip.bottom, static_cast<int>(std::ceil(maxY)) + c.margin));
        ASSERT_TRUE(box.left <= box.right && box.top <= box.bottom) << round;
        RV_BaseImage part;
        ASSERT_EQ(RV_OK, part.Initialize(box.right - box.left + 1, box.bottom - box.top + 1, 32));
        for (int y = box.top; y <= box.bottom; ++y)
            for (int x = box.left; x <= box.right; ++x) {
                uint8_t* p = part.PixelPtr(x - box.left, y - box.top);
                p[0] = coverage[(static_cast<size_t>(y) * kW + x) * 4 + 1];
                p[1] = colour.r;
                p[2] = colour.g;
                p[3] = colour.b;
            }
        RV_ImageOps::BlitAlpha(part.Image(), expected.Image(), box.left - c.offsetX, box.top - c.offsetY,
                               true);

        for (int y = 0; y < kDh; ++y)
            for (int x = 0; x < kDw; ++x) {
                uint32_t want, got, was;
                std::memcpy(&want, expected.PixelPtr(x, y), 4);
                std::memcpy(&got, actual.PixelPtr(x, y), 4);
                std::memcpy(&was, background.PixelPtr(x, y), 4);
                ASSERT_EQ(want, got) << "seed " << seed << ", round " << round << ", pixel " << x << "," << y;
                blended += got != was;
            }
    }
    EXPECT_GT(blended, 3000);
}

// A blend into an image it cannot take (not 32-bit pixels, or none) is refused, and the coverage
// goes to the target as without one.
TEST(RV_GraphicsExternal, ACoverageBlendIntoAnImageItCannotTakeIsRefused)
{
    RV_BaseImage narrow, wide;
    ASSERT_EQ(RV_OK, narrow.Initialize(16, 16, 16));
    ASSERT_EQ(RV_OK, wide.Initialize(16, 16, 32));
    RV_image none = *wide.Image();
    none.pixels = nullptr;
    struct Row {
        const char* what;
        const RV_image* image;
        bool taken;
    } rows[] = {
        {"16-bit", narrow.Image(), false}, {"no pixels", &none, false}, {"32-bit", wide.Image(), true}};
    for (const Row& row : rows) {
        ExternalSurface s(16, 16);
        const RV_CoverageBlend blend{row.image, 0, 0, 0, rgb_color{255, 0, 0, 255}};
        EXPECT_EQ(s.g.SetCoverageBlend(&blend), row.taken) << row.what;
        EXPECT_TRUE(s.g.FillCircle(RV_Vector2(8.0f, 8.0f), 5.0f)) << row.what;
        EXPECT_EQ(s.Changed().empty(), row.taken) << row.what;
        s.g.SetCoverageBlend(nullptr);
    }
}

TEST(RV_GraphicsExternal, ShapesInARowOnOneSurfaceEachEqualTheStockPipeline)
{
    // The rasteriser keeps its cells and edges from shape to shape: whatever one shape leaves must
    // not reach the next, whether that one is wider, narrower, elsewhere, cut by the target or by a
    // clip rectangle.
    constexpr int kW = 61;
    constexpr int kH = 47;
    struct Case {
        const char* name;
        Contours contours;
        rgb_color colour;
        RV_Rect clip;
    };
    const RV_Rect whole(0, 0, kW - 1, kH - 1);
    const Case cases[] = {
        {"wide star",
         {{{2.3f, 20.1f}, {58.7f, 3.2f}, {40.2f, 44.9f}, {30.5f, 1.1f}, {5.9f, 40.4f}}},
         {200, 90, 30, 255},
         whole},
        {"within one pixel", {{{30.2f, 30.1f}, {30.9f, 30.3f}, {30.4f, 30.8f}}}, {255, 255, 255, 255}, whole},
        {"off the top left", {{{-20.5f, -9.7f}, {25.3f, -3.1f}, {12.8f, 33.6f}}}, {40, 180, 220, 128}, whole},
        {"ring in a clip",
         {{{10.0f, 10.0f}, {50.0f, 12.0f}, {48.0f, 40.0f}, {12.0f, 38.0f}},
          {{20.0f, 20.0f}, {40.0f, 21.0f}, {39.0f, 30.0f}, {21.0f, 29.0f}}},
         {10, 250, 90, 255},
         RV_Rect(15, 8, 44, 33)},
        {"narrow sliver again", {{{55.1f, 2.0f}, {56.3f, 45.0f}, {54.2f, 44.0f}}}, {90, 20, 240, 255}, whole},
    };
    ExternalSurface s(kW, kH);
    std::vector<uint8_t> reference(static_cast<size_t>(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
        std::memcpy(&reference[static_cast<size_t>(y) * kW * 4], s.image.PixelPtr(0, y), kW * 4);
    for (const Case& c : cases) {
        s.g.SetClipRect(c.clip);
        s.g.SetColor(c.colour);
        ExternalFill(s.g, c.contours);
        StockFill(reference, kW, kH, c.contours, c.colour, c.clip);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                uint32_t expected;
                std::memcpy(&expected, &reference[(static_cast<size_t>(y) * kW + x) * 4], 4);
                ASSERT_EQ(expected, s.Raw(x, y)) << c.name << ", pixel " << x << "," << y;
            }
    }
}

TEST(RV_GraphicsExternal, EdgesAreClampedTo23000Pixels)
{
    // A wedge from a far apex: each coordinate is clamped on its own, so the apex (-50000, -25000)
    // becomes (-23000, -23000) and the visible edges turn from slope 0.5 to nearly 1; the apex
    // (-22000, -11000) on the unclamped edges is drawn as given.
    auto wedge = [](float apexX, float apexY) {
        auto s = std::make_unique<ExternalSurface>(32, 32);
        s->g.BeginShape();
        PixelEdge(s->g, apexX, apexY, 20.0f, 10.0f);
        PixelEdge(s->g, 20.0f, 10.0f, 20.0f, 30.0f);
        PixelEdge(s->g, 20.0f, 30.0f, apexX, apexY);
        s->g.EndShape();
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                pixels.push_back(s->Raw(x, y));
        return pixels;
    };
    const std::vector<uint32_t> clamped = wedge(-50000.0f, -25000.0f);
    EXPECT_EQ(wedge(-23000.0f, -23000.0f), clamped);
    EXPECT_NE(wedge(-22000.0f, -11000.0f), clamped);
}

TEST(RV_GraphicsExternal, GapFillingStrokesTheQueuedOutlineInDrawMode1Only)
{
    struct Case {
        const char* name;
        unsigned mode;
    } cases[] = {{"paint", 1}, {"selection stipple", 2}};
    for (const Case& c : cases) {
        ExternalSurface plain(40, 40);
        ExternalSurface gaps(40, 40);
        gaps.g.EnableGapFilling(true);
        for (ExternalSurface* s : {&plain, &gaps}) {
            s->g.SetDrawMode(c.mode);
            s->g.BeginShape();
            QueuedSquare(s->g, 10.25f, 10.25f, 30.25f, 30.25f);
            s->g.EndShape();
        }
        if (c.mode == 1) {
            // A band of width 1 along every side adds coverage on both sides of the edge.
            EXPECT_GT(gaps.Red(10, 20), plain.Red(10, 20)) << c.name;
            EXPECT_GT(gaps.Red(9, 20), plain.Red(9, 20)) << c.name;
            EXPECT_EQ(255, gaps.Red(20, 20)) << c.name;
            EXPECT_EQ(0, gaps.Red(20, 5)) << c.name;
        } else {
            EXPECT_EQ(plain.Changed(), gaps.Changed()) << c.name;
        }
    }
}

TEST(RV_GraphicsExternal, CurvesCutByTheNearPlaneFallBackToTheSmoothedFiller)
{
    // w' = 3 - x and z' = 1 (points with x > 2 behind the near plane), then pixels scaled by 8.
    RV_Matrix depthFromX;
    depthFromX.m[3] = -1.0f;
    depthFromX.m[15] = 3.0f;
    depthFromX.m[14] = 1.0f;
    auto draw = [&](RV_Graphics& g) {
        g.Scale(8.0f, 8.0f);
        g.ApplyMatrix(depthFromX);
        g.BeginShape();
        RV_Vector2 curve[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {4.0f, 0.0f}, {2.5f, 5.0f}};
        g.AddBezier(curve);
        RV_Vector2 back[4] = {{2.5f, 5.0f}, {1.5f, 4.0f}, {0.5f, 2.0f}, {0.0f, 0.0f}};
        g.AddBezier(back);
        return g.EndShape();
    };
    ExternalSurface external(64, 96);
    Surface reference(64, 96, 32, kOpaqueBlack);
    reference.g.SetColor(RV_ColorOps::White);
    reference.g.SetSmoothing(true);
    EXPECT_TRUE(draw(external.g));
    EXPECT_TRUE(draw(reference.g));
    EXPECT_FALSE(external.Changed().empty());
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(reference.Raw(x, y), external.Raw(x, y)) << x << "," << y;
    EXPECT_TRUE(external.g.ExternalRaster());
    EXPECT_FALSE(external.g.Smoothing());
}

TEST(RV_GraphicsExternal, TheRasteriserFollowsTheTarget)
{
    // Attached to a second image, the rasteriser draws there and never into the first one's
    // (freed) pixels.
    Surface s(32, 32, 32, kOpaqueBlack);
    s.g.SetColor(RV_ColorOps::White);
    s.g.EnableExternalRaster(true);
    RV_BaseImage second;
    ASSERT_EQ(RV_OK, second.Initialize(48, 40, 32));
    RV_ImageOps::Clear(second.Image(), RV_ColorOps::Black);
    ASSERT_EQ(RV_OK, s.g.AttachToImage(second.Image()));
    s.image.Free();
    EXPECT_TRUE(s.g.ExternalRaster());
    EXPECT_TRUE(s.g.FillCircle(RV_Vector2(30.0f, 20.0f), 10.0f));
    EXPECT_EQ(255, second.PixelPtr(30, 20)[1]);

    // Only 32-bit targets have one: elsewhere the flag stays off and the built-in filler draws.
    RV_BaseImage deep16;
    ASSERT_EQ(RV_OK, deep16.Initialize(32, 32, 16));
    ASSERT_EQ(RV_OK, s.g.AttachToImage(deep16.Image()));
    EXPECT_FALSE(s.g.ExternalRaster());
    s.g.EnableExternalRaster(true);
    EXPECT_FALSE(s.g.ExternalRaster());
    EXPECT_EQ(-3, s.g.AttachToImage(nullptr));
    EXPECT_FALSE(s.g.ExternalRaster());

    ExternalSurface reset(16, 16);
    reset.g.ResetState();
    EXPECT_FALSE(reset.g.ExternalRaster());
}

TEST(RV_GraphicsExternal, ClosedResultMatchesTheBuiltInFillersOverShapesInARow)
{
    // With the external raster in the plain draw mode the rows keep only each row's parity; the
    // closed result must still be the built-in filler's, which counts its crossings, for outlines
    // closed and open, reaching past the target's rows, and for shapes in a row on one surface
    // (nothing of one shape's rows may reach the next).
    constexpr int kW = 41;
    constexpr int kH = 33;
    const uint32_t seed = 20261229u;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(-9.0f, 45.0f);
    std::uniform_int_distribution<int> corners(2, 8);
    ExternalSurface external(kW, kH);
    Surface builtIn(kW, kH);
    int open = 0;
    for (int round = 0; round < 60; ++round) {
        std::vector<RV_Vector2> contour(static_cast<size_t>(corners(random)));
        for (RV_Vector2& v : contour)
            v.Set(coordinate(random), coordinate(random));
        // Every third outline leaves out its closing edge, every fifth one more edge.
        size_t edges = contour.size();
        if (round % 3 == 0)
            --edges;
        if (round % 5 == 0 && edges > 1)
            --edges;
        bool closed[2];
        RV_Graphics* surfaces[2] = {&external.g, &builtIn.g};
        for (int k = 0; k < 2; ++k) {
            if (round % 7 == 0)
                surfaces[k]->SetClipRect(RV_Rect(4, 6, 30, 20));
            else
                surfaces[k]->ClearClipRect();
            surfaces[k]->BeginShape();
            for (size_t i = 0; i < edges; ++i) {
                const RV_Vector2& a = contour[i];
                const RV_Vector2& b = contour[(i + 1) % contour.size()];
                RV_Vector2 e[2] = {a, b};
                surfaces[k]->_AddLine(e);
            }
            closed[k] = surfaces[k]->EndShape();
        }
        EXPECT_EQ(closed[1], closed[0]) << "seed " << seed << ", round " << round;
        open += closed[1] ? 0 : 1;
    }
    EXPECT_GT(open, 10);
}

TEST(RV_GraphicsExternal, ClosedResultAndMasksStillUseTheCrossings)
{
    ExternalSurface open(40, 40);
    open.g.BeginShape();
    StraightBezier(open.g, RV_Vector2(5.0f, 5.0f), RV_Vector2(30.0f, 5.0f));
    StraightBezier(open.g, RV_Vector2(30.0f, 5.0f), RV_Vector2(30.0f, 30.0f));
    EXPECT_FALSE(open.g.EndShape());

    // Mask mode writes the mask from the crossing rows; masked painting then shows only there.
    ExternalSurface masked(40, 40);
    masked.g.PushMask(false);
    masked.g.SetDrawMode(8);
    masked.g.FillCircle(RV_Vector2(20.0f, 20.0f), 8.0f);
    EXPECT_TRUE(masked.Changed().empty());
    masked.g.SetDrawMode(4);
    masked.g.FillRect(RV_Rect(0, 0, 39, 39));
    EXPECT_EQ(255, masked.Red(20, 20));
    EXPECT_EQ(0, masked.Red(2, 2));
    masked.g.PopMask();
}

}  // namespace

}  // namespace rv_graphics_external_test
