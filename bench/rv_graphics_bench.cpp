// The drawing surface against cairo's image surface on a 1920 x 1080 32-bit target, single-threaded:
// anti-aliased even-odd fills of circles, stars and a glyph-like outline of cubics by the built-in
// span filler ("ours"), by the surface's external path ("external": Anti-Grain Geometry's clipper and
// cell generator with our own row sweep and blend), by Anti-Grain Geometry's stock scanline pipeline
// alone on the same flattened edges ("agg": rasterizer_scanline_aa, scanline_u8,
// render_scanlines_aa_solid on pixfmt_argb32) and by cairo, and one-pixel anti-aliased lines. Each
// benchmark draws one shape per iteration (items_per_second = shapes per second). The Coverage/*
// entries run once and report, as counters, how far a path's coverage of a shape (white on black,
// red channel) lies from cairo's; Coverage/*/agg also reports how far the stock pipeline lies from
// the surface's external path (vs_external_max_diff, expected 0).
#include "rv_base/rv_graphics.h"

#include "rv_base/rv_colorops.h"
#include "rv_base/rv_result.h"

#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr float kCx = 960.0f;
constexpr float kCy = 540.0f;

// ---- Shapes as outlines both renderers are fed ---------------------------------------------------

struct Segment {
    bool cubic;
    RV_Vector2 p[4];  // line: p[0]-p[1]; cubic: the four control points
};

// Closed contours of joined segments, in pixel coordinates.
using Outline = std::vector<std::vector<Segment>>;

Segment Line(RV_Vector2 a, RV_Vector2 b)
{
    return Segment{false, {a, b, b, b}};
}

Segment Cubic(RV_Vector2 a, RV_Vector2 b, RV_Vector2 c, RV_Vector2 d)
{
    return Segment{true, {a, b, c, d}};
}

// The four arcs the surface's FillCircle uses (handle 0.5625 r), joined into one contour.
Outline Circle(float r)
{
    const float k = 9.0f * r * 2.0f * 0.03125f;
    const float x = kCx, y = kCy;
    return {{
        Cubic({x - r, y}, {x - r, y - k}, {x - k, y - r}, {x, y - r}),
        Cubic({x, y - r}, {x + k, y - r}, {x + r, y - k}, {x + r, y}),
        Cubic({x + r, y}, {x + r, y + k}, {x + k, y + r}, {x, y + r}),
        Cubic({x, y + r}, {x - k, y + r}, {x - r, y + k}, {x - r, y}),
    }};
}

Outline Star(int points)
{
    const float outer = 500.0f;
    const float inner = 200.0f;
    std::vector<RV_Vector2> v;
    for (int i = 0; i < 2 * points; ++i) {
        const float a = 3.14159265f * static_cast<float>(i) / static_cast<float>(points) - 1.5707963f;
        const float r = (i & 1) ? inner : outer;
        v.emplace_back(kCx + r * std::cos(a), kCy + r * std::sin(a));
    }
    std::vector<Segment> contour;
    for (size_t i = 0; i < v.size(); ++i)
        contour.push_back(Line(v[i], v[(i + 1) % v.size()]));
    return {contour};
}

// A closed Catmull-Rom curve through the points, as cubics.
std::vector<Segment> SmoothContour(const std::vector<RV_Vector2>& p)
{
    std::vector<Segment> s;
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        const RV_Vector2& p0 = p[(i + n - 1) % n];
        const RV_Vector2& p1 = p[i];
        const RV_Vector2& p2 = p[(i + 1) % n];
        const RV_Vector2& p3 = p[(i + 2) % n];
        s.push_back(Cubic(p1, p1 + (p2 - p0) * (1.0f / 6.0f), p2 - (p3 - p1) * (1.0f / 6.0f), p2));
    }
    return s;
}

// A glyph-like outline: a lobed bowl with a tail (24 cubics) and an offset counter (10 cubics) that
// even-odd leaves open, about 600 x 700 pixels.
Outline Glyph()
{
    std::vector<RV_Vector2> outer, inner;
    for (int i = 0; i < 24; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / 24.0f;
        float r = 300.0f * (1.0f + 0.12f * std::sin(3.0f * a) + 0.05f * std::cos(5.0f * a));
        if (i == 5 || i == 6)
            r += 170.0f;  // the tail
        outer.emplace_back(kCx + r * std::cos(a), kCy + 1.15f * r * std::sin(a));
    }
    for (int i = 9; i >= 0; --i) {
        const float a = 6.2831853f * static_cast<float>(i) / 10.0f;
        const float r = 130.0f * (1.0f + 0.2f * std::cos(2.0f * a));
        inner.emplace_back(kCx - 40.0f + r * std::cos(a), kCy - 30.0f + 1.3f * r * std::sin(a));
    }
    return {SmoothContour(outer), SmoothContour(inner)};
}

Outline ShapeById(int id)
{
    switch (id) {
        case 0:
            return Circle(50.0f);
        case 1:
            return Circle(200.0f);
        case 2:
            return Circle(800.0f);
        case 3:
            return Star(5);
        case 4:
            return Star(50);
        case 5:
            return Star(500);
        default:
            return Glyph();
    }
}

// One-pixel lines at about 17 degrees.
void LineEnds(float length, float* e)
{
    const float a = 0.3f;
    e[0] = 200.3f;
    e[1] = 300.7f;
    e[2] = e[0] + length * std::cos(a);
    e[3] = e[1] + length * std::sin(a);
}

// ---- The two renderers ------------------------------------------------------------------------------

// Which of the surface's fill paths draws.
enum class Path { kBuiltIn, kExternal };

// The surface's image: bytes alpha, red, green, blue.
struct OurTarget {
    OurTarget(rgb_color background, Path path = Path::kBuiltIn)
    {
        image.Initialize(kWidth, kHeight, 32);
        g.AttachToImage(image.Image());
        g.Clear(background);
        g.SetSmoothing(true);
        g.EnableExternalRaster(path == Path::kExternal);
    }
    void Fill(const Outline& o)
    {
        g.BeginShape();
        for (const auto& contour : o)
            for (const Segment& s : contour) {
                RV_Vector2 p[4] = {s.p[0], s.p[1], s.p[2], s.p[3]};
                if (s.cubic)
                    g.AddBezier(p);
                else
                    g.AddLine(p);
            }
        g.EndShape();
    }
    int Red(int x, int y) const { return image.PixelPtr(x, y)[1]; }

    RV_BaseImage image;
    RV_Graphics g;
};

// cairo's image surface: native 32-bit words alpha << 24 | red << 16 | green << 8 | blue. For the
// built-in filler the geometry is shifted by half a pixel so both sample the same pixel centres; the
// external rasteriser, like cairo, has them on half-integers.
struct CairoTarget {
    CairoTarget(double r, double gr, double b, Path path = Path::kBuiltIn)
    {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
        cr = cairo_create(surface);
        cairo_set_source_rgba(cr, r, gr, b, 1.0);
        cairo_paint(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
        cairo_set_line_width(cr, 1.0);
        // The built-in filler puts pixel centres on integer coordinates, cairo on half-integers.
        if (path == Path::kBuiltIn)
            cairo_translate(cr, 0.5, 0.5);
    }
    ~CairoTarget()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    CairoTarget(const CairoTarget&) = delete;
    CairoTarget& operator=(const CairoTarget&) = delete;

    void Fill(const Outline& o)
    {
        cairo_new_path(cr);
        for (const auto& contour : o) {
            cairo_move_to(cr, contour[0].p[0].x, contour[0].p[0].y);
            for (const Segment& s : contour) {
                if (s.cubic)
                    cairo_curve_to(cr, s.p[1].x, s.p[1].y, s.p[2].x, s.p[2].y, s.p[3].x, s.p[3].y);
                else
                    cairo_line_to(cr, s.p[1].x, s.p[1].y);
            }
            cairo_close_path(cr);
        }
        cairo_fill(cr);
    }
    void Stroke(const float* e)
    {
        cairo_new_path(cr);
        cairo_move_to(cr, e[0], e[1]);
        cairo_line_to(cr, e[2], e[3]);
        cairo_stroke(cr);
    }
    int Red(int x, int y)
    {
        const uint8_t* row = cairo_image_surface_get_data(surface) +
                             static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(surface);
        uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        return static_cast<int>((v >> 16) & 0xFF);
    }

    cairo_surface_t* surface;
    cairo_t* cr;
};

// Anti-Grain Geometry's stock pipeline on its own buffer (bytes alpha, red, green, blue), fed the
// edges the surface would hand its external rasteriser: cubics flattened by the surface's rule
// (tolerance 5, at most 128 uniform steps), 24.8 sub-pixel input, even-odd.
struct AggTarget {
    using PixFmt = agg::pixfmt_argb32;
    explicit AggTarget(rgb_color background)
        : pixels(static_cast<size_t>(kWidth) * kHeight * 4),
          buffer(pixels.data(), kWidth, kHeight, kWidth * 4),
          format(buffer),
          renderer(format)
    {
        renderer.clear(agg::rgba8(background.r, background.g, background.b, background.a));
        raster.filling_rule(agg::fill_even_odd);
    }
    static int Sub(float v) { return static_cast<int>(static_cast<double>(v) * 256.0); }
    void Fill(const Outline& o)
    {
        raster.reset();
        for (const auto& contour : o) {
            raster.move_to(Sub(contour[0].p[0].x), Sub(contour[0].p[0].y));
            for (const Segment& s : contour) {
                if (!s.cubic) {
                    raster.line_to(Sub(s.p[1].x), Sub(s.p[1].y));
                    continue;
                }
                const RV_Vector2 m = (s.p[1] + s.p[2]) * 0.5f;
                int n = static_cast<int>(((s.p[0] - m).Mag() + (s.p[3] - m).Mag()) / 5.0f);
                n = std::min(std::max(n + (n & 1), 2), 128);
                for (int u = 1; u <= n; ++u) {
                    const RV_Vector2 b = RVi_GfxBezierAt(s.p, static_cast<float>(u) / static_cast<float>(n));
                    raster.line_to(Sub(b.x), Sub(b.y));
                }
            }
        }
        agg::render_scanlines_aa_solid(raster, scanline, renderer,
                                       agg::rgba8(color.r, color.g, color.b, color.a));
    }
    int Red(int x, int y) const { return pixels[(static_cast<size_t>(y) * kWidth + x) * 4 + 1]; }

    std::vector<uint8_t> pixels;
    agg::rendering_buffer buffer;
    PixFmt format;
    agg::renderer_base<PixFmt> renderer;
    agg::rasterizer_scanline_aa<> raster;
    agg::scanline_u8 scanline;
    rgb_color color = RV_ColorOps::White;
};

// The fill colour of the timing runs, on white.
const rgb_color kInk{51, 102, 204, 255};

void FillOurs(benchmark::State& state, int shape, Path path)
{
    const Outline o = ShapeById(shape);
    OurTarget t(RV_ColorOps::White, path);
    t.g.SetColor(kInk);
    for (auto _ : state) {
        t.Fill(o);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void FillAgg(benchmark::State& state, int shape)
{
    const Outline o = ShapeById(shape);
    auto t = std::make_unique<AggTarget>(RV_ColorOps::White);
    t->color = kInk;
    for (auto _ : state) {
        t->Fill(o);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void FillCairo(benchmark::State& state, int shape)
{
    const Outline o = ShapeById(shape);
    CairoTarget t(1.0, 1.0, 1.0);
    cairo_set_source_rgba(t.cr, kInk.r / 255.0, kInk.g / 255.0, kInk.b / 255.0, 1.0);
    for (auto _ : state) {
        t.Fill(o);
        cairo_surface_flush(t.surface);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void LineOurs(benchmark::State& state, int length)
{
    float e[4];
    LineEnds(static_cast<float>(length), e);
    OurTarget t(RV_ColorOps::White);
    t.g.SetColor(kInk);
    for (auto _ : state) {
        t.g._DrawLine(e[0], e[1], e[2], e[3]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void LineCairo(benchmark::State& state, int length)
{
    float e[4];
    LineEnds(static_cast<float>(length), e);
    CairoTarget t(1.0, 1.0, 1.0);
    cairo_set_source_rgba(t.cr, kInk.r / 255.0, kInk.g / 255.0, kInk.b / 255.0, 1.0);
    for (auto _ : state) {
        t.Stroke(e);
        cairo_surface_flush(t.surface);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// ---- Coverage comparison (runs once per shape) ----------------------------------------------------

template <class DrawOurs, class DrawCairo>
void CompareCoverage(benchmark::State& state, DrawOurs drawOurs, DrawCairo drawCairo,
                     Path path = Path::kBuiltIn)
{
    for (auto _ : state) {
        OurTarget ours(RV_ColorOps::Black, path);
        ours.g.SetColor(RV_ColorOps::White);
        drawOurs(ours);
        CairoTarget theirs(0.0, 0.0, 0.0, path);
        cairo_set_source_rgba(theirs.cr, 1.0, 1.0, 1.0, 1.0);
        drawCairo(theirs);
        cairo_surface_flush(theirs.surface);
        int maxDiff = 0;
        int64_t sumDiff = 0;
        int64_t touched = 0;
        int64_t over64 = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int a = ours.Red(x, y);
                const int b = theirs.Red(x, y);
                if (a == 0 && b == 0)
                    continue;
                const int d = a > b ? a - b : b - a;
                maxDiff = d > maxDiff ? d : maxDiff;
                sumDiff += d;
                ++touched;
                over64 += d > 64;
            }
        state.counters["max_diff"] = maxDiff;
        state.counters["mean_diff"] =
            touched ? static_cast<double>(sumDiff) / static_cast<double>(touched) : 0.0;
        state.counters["px_over_64"] = static_cast<double>(over64);
        state.counters["px_touched"] = static_cast<double>(touched);
    }
}

void CoverageFill(benchmark::State& state, int shape, Path path)
{
    const Outline o = ShapeById(shape);
    CompareCoverage(
        state, [&](OurTarget& t) { t.Fill(o); }, [&](CairoTarget& t) { t.Fill(o); }, path);
}

// The stock pipeline against cairo (pixel centres on half-integers, as cairo's) and against the
// surface's external path.
void CoverageAgg(benchmark::State& state, int shape)
{
    const Outline o = ShapeById(shape);
    for (auto _ : state) {
        auto agg = std::make_unique<AggTarget>(RV_ColorOps::Black);
        agg->Fill(o);
        OurTarget external(RV_ColorOps::Black, Path::kExternal);
        external.g.SetColor(RV_ColorOps::White);
        external.Fill(o);
        CairoTarget theirs(0.0, 0.0, 0.0, Path::kExternal);
        cairo_set_source_rgba(theirs.cr, 1.0, 1.0, 1.0, 1.0);
        theirs.Fill(o);
        cairo_surface_flush(theirs.surface);
        int maxDiff = 0;
        int maxVsExternal = 0;
        int64_t sumDiff = 0;
        int64_t touched = 0;
        int64_t over64 = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int a = agg->Red(x, y);
                const int e = external.Red(x, y);
                maxVsExternal = std::max(maxVsExternal, a > e ? a - e : e - a);
                const int b = theirs.Red(x, y);
                if (a == 0 && b == 0)
                    continue;
                const int d = a > b ? a - b : b - a;
                maxDiff = std::max(maxDiff, d);
                sumDiff += d;
                ++touched;
                over64 += d > 64;
            }
        state.counters["max_diff"] = maxDiff;
        state.counters["mean_diff"] =
            touched ? static_cast<double>(sumDiff) / static_cast<double>(touched) : 0.0;
        state.counters["px_over_64"] = static_cast<double>(over64);
        state.counters["px_touched"] = static_cast<double>(touched);
        state.counters["vs_external_max_diff"] = maxVsExternal;
    }
}

void CoverageLine(benchmark::State& state, int length)
{
    float e[4];
    LineEnds(static_cast<float>(length), e);
    CompareCoverage(
        state, [&](OurTarget& t) { t.g._DrawLine(e[0], e[1], e[2], e[3]); },
        [&](CairoTarget& t) { t.Stroke(e); });
}

// Coverage checks first, then for each shape the surface's two paths, the stock pipeline and cairo
// back to back, so all see the same machine load; five repetitions each, reported as mean, median
// and spread.
const bool gRegistered = [] {
    const std::string kShapeNames[] = {"circle_r50", "circle_r200", "circle_r800", "star_5",
                                       "star_50",    "star_500",    "glyph"};
    const int kLengths[] = {10, 100, 1000};
    for (int shape = 0; shape < 7; ++shape) {
        benchmark::RegisterBenchmark(("Coverage/" + kShapeNames[shape] + "/ours").c_str(), CoverageFill,
                                     shape, Path::kBuiltIn)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Coverage/" + kShapeNames[shape] + "/external").c_str(), CoverageFill,
                                     shape, Path::kExternal)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Coverage/" + kShapeNames[shape] + "/agg").c_str(), CoverageAgg, shape)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    for (int length : kLengths)
        benchmark::RegisterBenchmark(("Coverage/line_" + std::to_string(length)).c_str(), CoverageLine,
                                     length)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    auto timed = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
    };
    for (int shape = 0; shape < 7; ++shape) {
        timed(benchmark::RegisterBenchmark(("Fill/" + kShapeNames[shape] + "/ours").c_str(), FillOurs, shape,
                                           Path::kBuiltIn));
        timed(benchmark::RegisterBenchmark(("Fill/" + kShapeNames[shape] + "/external").c_str(), FillOurs,
                                           shape, Path::kExternal));
        timed(benchmark::RegisterBenchmark(("Fill/" + kShapeNames[shape] + "/agg").c_str(), FillAgg, shape));
        timed(benchmark::RegisterBenchmark(("Fill/" + kShapeNames[shape] + "/cairo").c_str(), FillCairo,
                                           shape));
    }
    for (int length : kLengths) {
        timed(benchmark::RegisterBenchmark(("Line/" + std::to_string(length) + "/ours").c_str(), LineOurs,
                                           length));
        timed(benchmark::RegisterBenchmark(("Line/" + std::to_string(length) + "/cairo").c_str(), LineCairo,
                                           length));
    }
    return true;
}();

}  // namespace
