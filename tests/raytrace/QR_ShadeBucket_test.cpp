/*
 * Checks the path from A-buffer fragments to finished pixels: filter kernels and their weight
 * table, the background, tone mapping, the bucket resolve with its extra layers, and the
 * submission of objects to a bucket. The resolve tests build a BucketWorld, put fragments straight
 * into A-buffer cells, run the stage and read the frame buffer back. The weight table is derived
 * from the world's filter, widths and sampling rate, so a test that changes one of these must
 * build it again before it is used. Callbacks report through file-level pointers that a test sets
 * first and clears at its end.
 */
#include "raytrace/QR_ShadeBucket.h"

#include "raytrace/QR_ABufferComposite.h"
#include "raytrace/QR_Filters.h"
#include "raytrace/QR_HierarchicalZBuffer.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_Sampling.h"
#include "tests/raytrace/qr_sample_world.h"
#include "tests/raytrace/qr_shader_support.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

using qrtest::SampleWorld;

// A bucket of 4 x 4 pixels at the image origin, filter widths fw, s x s samples a pixel, over a
// 4 x 4 image whose frame buffer (with its object-id plane) the world owns for the test.
struct BucketWorld {
    SampleWorld w;
    QR_Object* object = nullptr;  // 2 x 2 vertices, pre-shaded
    // The bucket has a margin of fw pixels on each side, so fw 1 and s 1 give (4 + 2) * 1 = 6
    // cells, and fw 2 and s 3 give (4 + 4) * 3 = 24.
    int across;                   // A-buffer cells a side

    // A filter of -1 stands for the world's filterFunction, which the caller sets after
    // construction; the table built here must then be built again. Bounds and flags have to be in
    // place before the frame buffer is created from them.
    explicit BucketWorld(int fw = 1, int s = 1, uint32_t kind = QR_PIXMAP_COLOR, int filter = 1)
        : w(static_cast<float>(-fw), static_cast<float>(-fw), 4 + 2 * fw, 4 + 2 * fw, static_cast<float>(s),
            static_cast<float>(s)),
          across((4 + 2 * fw) * s)
    {
        w->filterWidth = {static_cast<float>(fw), static_cast<float>(fw)};
        w->filter = filter;
        w->bucketSize = {4, 4};
        w->rasterResolution = {4, 4};
        w->cropWindow = {0, 0, 1, 1};
        w->farClipping = 1000;
        w->displayMode = 1;
        w->exposure.gamma = 1;
        w->colorQuantizer.one = 255;
        w->frameBuffer.bounds = {0, 0, 4, 4};
        w->frameBuffer.flags = kind;
        EXPECT_EQ(QR_pixMap_createPixMap(w.get(), &w->frameBuffer, 1), 0);
        EXPECT_EQ(QR_render_makeFilterTable(w.get()), 0);
        // Distinct values for position, normal, tag and custom output show in a resolved pixel
        // which field it came from. Only s and t depend on the vertex, and both are 0 at vertex 0.
        object = qrtest::GridObject(w.get(), 1, 2, 2, [](QR_CV& cv, int i, int j, int) {
            cv.Ci[0] = cv.Ci[1] = cv.Ci[2] = 1;
            cv.Oi[0] = cv.Oi[1] = cv.Oi[2] = 1;
            cv.P[0] = 1, cv.P[1] = 2, cv.P[2] = 3;
            cv.N[2] = -1;
            cv.s = 0.25f * static_cast<float>(i), cv.t = 0.5f * static_cast<float>(j);
            cv.surfaceTag = 42;
            cv.customOutputs[0][0] = 0.1f, cv.customOutputs[0][1] = 0.2f, cv.customOutputs[0][2] = 0.3f;
            cv.shaded = true;
        });
    }
    ~BucketWorld() { QR_pixMap_destroyPixMap(&w->frameBuffer); }

    // Adds one fragment at depth z to a cell. Its other fields stay zero, and the resolve then
    // reads vertex 0 of grid 0, so tests that want another colour or opacity edit grids[0].cv[0].
    // The fragment points to the object and holds no colour, so such an edit works before or after
    // this call.
    void Cover(int cell, float z = 5)
    {
        aB_pixel f{};
        f.z = z;
        f.object = object;
        ASSERT_EQ(aB_indexAddPixel(cell, &w->aBuffer, &f), 0);
    }
    void CoverAll()
    {
        for (int cell = 0; cell < across * across; ++cell) {
            Cover(cell);
        }
    }
    // The cells under pixel (i, j) with one sample a pixel and filter width 1.
    int CellOf(int i, int j) const { return (j + 1) * across + (i + 1); }
    // Stepping by chunkSize keeps this right for colour and depth pixels too, which take 8 bytes
    // with the colour word first. Alpha is the top byte of the word.
    uint32_t Pixel(int i, int j) const
    {
        uint32_t word;
        std::memcpy(&word,
                    static_cast<const uint8_t*>(w->frameBuffer.pixelData) + j * w->frameBuffer.rowBytes +
                        i * w->frameBuffer.chunkSize,
                    4);
        return word;
    }
    // Attaches a buffer for the 16 pixels to a layer, which must happen before the resolve runs.
    // The fill of 5 is a value none of the checks expect, so a pixel the resolve skips shows up.
    // An element of 12 bytes makes 16 * 12 / 4 = 48 floats.
    float* Output(int slot)
    {
        QR_ExtraOutput& out = w->extraOutputs[slot];
        const int size = QR_World::ExtraOutputElementSize(slot);
        out.buffer = QR_platform_malloc(w.get(), static_cast<unsigned long>(16 * size));
        float* values = static_cast<float*>(out.buffer);
        for (int k = 0; k < 16 * size / 4; ++k) {
            values[k] = 5;
        }
        return values;
    }
};

// ---- Kernels and the weight table ----

TEST(QR_Filters, KernelsAtTheirMarks)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float value, expected;
    };
    // The two disk rows bracket the radius: the first point lies about 0.354 from the centre and
    // is outside, the second about 0.283 and is inside. The Ri wrapper in the last row divides its
    // offset by the width, 0.5 / 2 = 0.25. A NaN offset must weigh 0, since one NaN weight would
    // spoil the sum of a whole table.
    const Case cases[] = {
        {"box(0.5, 0.5)", QR_render_filter_box(0.5f, 0.5f), 1},
        {"triangle(0.5, 0)", QR_render_filter_triangle(0.5f, 0), 0},
        {"triangle(0, 0)", QR_render_filter_triangle(0, 0), 0.5f},
        {"gaussian(0.5, 0)", QR_render_filter_gaussian(0.5f, 0), std::exp(-2.0f)},
        {"disk(0.25, 0.25)", QR_render_filter_disk(0.25f, 0.25f), 0},
        {"disk(0.2, 0.2)", QR_render_filter_disk(0.2f, 0.2f), 1},
        {"bessel(0, 0)", QR_render_filter_bessel(0, 0), 3.1415927f},
        {"bessel(0.25, 0)", QR_render_filter_bessel(0.25f, 0),
         static_cast<float>(2 * std::cos(0.5 * 1.570796326769))},
        {"bessel(0.5, 0)", QR_render_filter_bessel(0.5f, 0), 0},
        {"catmull-rom(0, 0)", QR_render_filter_catmullrom(0, 0), 1},
        {"catmull-rom(1, 0)", QR_render_filter_catmullrom(1, 0), 0},
        {"sinc(0, 0, 3, 3)", QR_render_filter_sinc(0, 0, 3, 3), 1},
        {"box(NaN)", QR_render_filter_box(nan, 0), 0},
        {"triangle(NaN)", QR_render_filter_triangle(0, nan), 0},
        {"catmull-rom(NaN)", QR_render_filter_catmullrom(nan, 0), 0},
        {"disk(NaN)", QR_render_filter_disk(nan, 0), 0},
        {"bessel(NaN)", QR_render_filter_bessel(nan, 0), 0},
        {"RiBessel(0.5, 0, 2, 2)", QR_RiBesselFilter(0.5f, 0, 2, 2), QR_render_filter_bessel(0.25f, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(c.value, c.expected) << c.name;
    }
}

// A filter function has no user argument, so RecordingFilter stores its offsets through this
// pointer. The vector belongs to the running test.
std::vector<float>* gOffsets = nullptr;

// Returning 1 for each tap leaves the weights equal after normalisation.
float RecordingFilter(float x, float, float, float)
{
    gOffsets->push_back(x);
    return 1;
}

// Width 2 with 3 samples a pixel gives 2 * 3 = 6 taps a side. They start at half a pixel less half
// the taps, 1.5 - 3 = -1.5, cut toward zero to -1, and xEnd is one past the last tap, -1 + 6 = 5.
TEST(QR_Filters, TheTableLaysItsTapsAcrossTheFootprint)
{
    std::vector<float> offsets;
    gOffsets = &offsets;
    {
        BucketWorld b(2, 3, QR_PIXMAP_COLOR, -1);
        b.w->filterWidth = {1, 1};  // the user filter sees offsets times the widths
        b.w->filterFunction = RecordingFilter;
        b.w->filterWidth = {2, 2};
        ASSERT_EQ(QR_render_makeFilterTable(b.w.get()), 0);
        const QR_FilterTable& t = b.w->filterTable;
        EXPECT_EQ(t.nx, 6);
        EXPECT_EQ(t.ny, 6);
        EXPECT_EQ(t.xStart, -1);
        EXPECT_EQ(t.yStart, -1);
        EXPECT_EQ(t.xEnd, 5);
        ASSERT_EQ(offsets.size(), 36u);
        // Six taps span the whole width in steps of one fifth, so tap c lies |c / 5 - 0.5| from
        // the centre. The filter gets this times the width 2, which makes the first offset 1. The
        // first six of the 36 calls form one row, as x runs fastest.
        const float expected[6] = {0.5f, 0.3f, 0.1f, 0.1f, 0.3f, 0.5f};
        for (int c = 0; c < 6; ++c) {
            EXPECT_NEAR(offsets[static_cast<size_t>(c)], 2 * expected[c], 1e-6) << c;
        }
        EXPECT_FLOAT_EQ(t.weights[0], 1.0f / 36);
        // One tap a side reads the kernel at its centre.
        offsets.clear();
        b.w->filterWidth = {1, 1};
        b.w->samplingRate = {1, 1};
        ASSERT_EQ(QR_render_makeFilterTable(b.w.get()), 0);
        EXPECT_EQ(b.w->filterTable.nx, 1);
        EXPECT_EQ(b.w->filterTable.xStart, 0);
        ASSERT_EQ(offsets.size(), 1u);
        EXPECT_EQ(offsets[0], 0);
    }
    gOffsets = nullptr;
}

TEST(QR_Filters, EveryTableSumsToOneAndAnOpaqueBucketResolvesOpaque)
{
    // The wrappers run through filterFunction under id -1 and the list below names the built-in
    // ids: 6 + 7 = 13 filters, each tried with 16 pairs of width and sampling rate.
    const QR_FilterFunction wrappers[] = {QR_RiBoxFilter,      QR_RiTriangleFilter, QR_RiCatmullRomFilter,
                                          QR_RiGaussianFilter, QR_RiSincFilter,     QR_RiDiscFilter,
                                          QR_RiBesselFilter};
    struct Filter {
        int id;
        QR_FilterFunction function;
    };
    std::vector<Filter> filters = {{1, nullptr}, {2, nullptr}, {3, nullptr},
                                   {4, nullptr}, {5, nullptr}, {9, nullptr}};
    for (QR_FilterFunction f : wrappers) {
        filters.push_back({-1, f});
    }
    for (const Filter& f : filters) {
        for (int width = 1; width <= 4; ++width) {
            for (int samples = 1; samples <= 4; ++samples) {
                BucketWorld b(width, samples, QR_PIXMAP_COLOR, f.id);
                b.w->filterFunction = f.function;
                // The constructor built its table before the function was set, so the wrappers
                // need this second call.
                ASSERT_EQ(QR_render_makeFilterTable(b.w.get()), 0);
                const QR_FilterTable& t = b.w->filterTable;
                double sum = 0;
                for (int k = 0; k < t.nx * t.ny; ++k) {
                    sum += t.weights[k];
                }
                EXPECT_NEAR(sum, 1, 1e-6) << f.id << " " << width << " " << samples;
                // The margin cells are filled too, because the footprints of the outer pixels
                // reach into them and an empty cell there would change the border pixels.
                b.CoverAll();
                QR_render_shadeBucket(b.w.get());
                for (int j = 0; j < 4; ++j) {
                    for (int i = 0; i < 4; ++i) {
                        ASSERT_EQ(b.Pixel(i, j), 0xFFFFFFFFu) << f.id << " " << width << " " << samples;
                    }
                }
            }
        }
    }
}

// ---- The pixel filter and the background ----

TEST(QR_Filters, EmptyFootprintsShowTheClampedBackground)
{
    for (bool shadowOnly : {false, true}) {
        BucketWorld b;
        b.w->shadowOnlyRender = shadowOnly;
        float* bg = b.w->privateGlobals.backgroundColour;
        // One component above the range, one inside it and one below show both ends of the clamp:
        // 2 becomes 1 and -1 becomes 0.
        bg[0] = 2, bg[1] = 0.5f, bg[2] = -1;
        QR_rgbColor c, a;
        float depth;
        // Only a marker address, compared and never dereferenced, to show that the pointer is left
        // alone when no fragment lies in the footprint.
        QR_CV* nearest = reinterpret_cast<QR_CV*>(&b);
        QR_render_filterSuperSamples(1, 1, b.w.get(), &c, &a, &depth, &nearest);
        EXPECT_FLOAT_EQ(c.r, 1);
        EXPECT_FLOAT_EQ(c.g, 0.5f);
        EXPECT_FLOAT_EQ(c.b, 0);
        // Where nothing is covered, a shadow-only render reports full alpha and a normal one
        // reports 0.
        EXPECT_FLOAT_EQ(a.r, shadowOnly ? 1 : 0);
        EXPECT_FLOAT_EQ(a.b, shadowOnly ? 1 : 0);
        EXPECT_EQ(depth, 1000);
        EXPECT_EQ(nearest, reinterpret_cast<QR_CV*>(&b));  // untouched
        // Outside the crop window: the background as it stands.
        b.w->cropWindow = {0.5f, 0, 1, 1};
        // The crop now starts at 0.5 * 4 = 2 pixels, so this pixel lies left of it and the clamp
        // is skipped: 2 and -1 come back as they were set.
        QR_render_filterSuperSamples(1, 1, b.w.get(), &c, &a, &depth, nullptr);
        EXPECT_FLOAT_EQ(c.r, 2);
        EXPECT_FLOAT_EQ(c.b, -1);
    }
}

TEST(QR_Filters, DepthRendersTakeTheNearestResolvedDepthAndTheLastCoveredVertex)
{
    BucketWorld b(1, 1);
    b.w->displayMode = 2;
    b.w->filterWidth = {3, 3};  // 3 x 3 taps from the pixel's first cell: (int)(0.5 - 1) is 0
    ASSERT_EQ(QR_render_makeFilterTable(b.w.get()), 0);
    ASSERT_EQ(b.w->filterTable.xStart, 0);
    // A second object, so that the returned vertex tells which of the two fragments supplied it.
    QR_Object* second = qrtest::GridObject(b.w.get(), 1, 2, 2, [](QR_CV& cv, int, int, int) {
        cv.Oi[0] = cv.Oi[1] = cv.Oi[2] = 1;
        cv.shaded = true;
    });
    b.Cover(2 * 6 + 2, 9);  // the first tap
    // Built by hand because Cover ties its fragments to b.object. This fragment comes later in the
    // taps but lies deeper, so the depth and the vertex must be taken from different fragments.
    aB_pixel f{};
    f.z = 20;
    f.object = second;
    ASSERT_EQ(aB_indexAddPixel(3 * 6 + 3, &b.w->aBuffer, &f), 0);  // the last covered tap
    QR_rgbColor c, a;
    float depth;
    QR_CV* nearest = nullptr;
    QR_render_filterSuperSamples(2, 2, b.w.get(), &c, &a, &depth, &nearest);
    EXPECT_FLOAT_EQ(depth, 9.5f);  // lone opaque fragments resolve half a unit behind
    EXPECT_EQ(nearest, &second->grids[0].cv[0]);
    // Nothing covered: the far clipping depth.
    QR_render_filterSuperSamples(5, 5, b.w.get(), &c, &a, &depth, nullptr);
    // The taps from (5, 5) run past the 6 x 6 cells; only the corner cell itself exists, and it is
    // empty.
    EXPECT_EQ(depth, 1000);
}

struct BackgroundLog {
    float s, t;
    int calls;
};
// Points at the running test's log, through which Sky reports the coordinates it last saw and how
// often it ran.
BackgroundLog* gBackground = nullptr;

// The opacities differ by channel, so the stored background shows the product of Ci and Oi: 0.5 *
// 0.5, 1 * 0.5 and 0.25 * 1.
QR_rgbColor Sky(QR_World* world, SMP_node*, int)
{
    QR_ShadingGlobals& g = world->privateGlobals.globals;
    gBackground->s = g.s;
    gBackground->t = g.t;
    ++gBackground->calls;
    g.Ci = {0.5f, 1, 0.25f};
    g.Oi = {0.5f, 0.5f, 1};
    return g.Ci;
}

TEST(QR_Filters, TheBackgroundShaderSeesTheSampleAcrossAWideImage)
{
    BackgroundLog log{};
    gBackground = &log;
    qrtest::RootedShader sky(Sky);
    for (float width : {4.0f, 8.0f}) {
        BucketWorld b;
        QR_pixMap_destroyPixMap(&b.w->frameBuffer);
        b.w->frameBuffer.bounds = {0, 0, width, 4};  // W/H 1 and 2
        b.w->backGround = sky.tree();
        // Starting the bucket at 0 instead of the margin's -1 puts sample (2, 1) at image position
        // (2, 1).
        b.w->aBuffer.bucketRect = {0, 0, 6, 6};
        QR_render_backGround(2, 1, b.w.get());
        // s grows along the columns and t falls down the rows. At width 4, s is 2 / 3; at width 8
        // it is 2 / 7 = 0.286, stretched about the centre by the aspect of 2 to 0.071. t is 2 / 3
        // in both.
        const double s0 = 2.0 / (width - 1), t0 = 1 - 1.0 / 3;
        EXPECT_FLOAT_EQ(log.s, static_cast<float>(width == 8 ? (s0 - 0.5) * 2 + 0.5 : s0)) << width;
        EXPECT_FLOAT_EQ(log.t, static_cast<float>(t0)) << width;
        const float* bg = b.w->privateGlobals.backgroundColour;
        EXPECT_FLOAT_EQ(bg[0], 0.25f);
        EXPECT_FLOAT_EQ(bg[1], 0.5f);
        EXPECT_FLOAT_EQ(bg[2], 0.25f);
        // Depth renders have no background.
        b.w->displayMode = 2;
        // The count is compared because the stored colour would still hold the former result and
        // could not show a second run.
        const int calls = log.calls;
        QR_render_backGround(2, 1, b.w.get());
        EXPECT_EQ(log.calls, calls);
        // The tree comes from sky, which serves the next pass too, so the world gives it up before
        // it is destroyed.
        b.w->backGround = {};
    }
    gBackground = nullptr;
}

// ---- The bucket resolve ----

TEST(QR_ShadeBucket, ToneMappingTypes)
{
    struct Case {
        int type;
        float expected;
    };
    // Colour, gain and exposure are 1, so type 1 gives 1 - exp(-1) = 0.632, while types 3 and 0
    // give 1.
    for (const Case& c : {Case{3, 1}, Case{1, static_cast<float>(1 - std::exp(-1.0))}, Case{0, 1}}) {
        BucketWorld b;
        b.Cover(0);
        b.w->toneMapper = c.type;
        b.w->toneGain = 1;
        b.w->toneExposure = 1;
        b.w->privateGlobals.renderStarted = false;  // stop after tone mapping: results hold the map
        EXPECT_EQ(QR_render_shadeBucket(b.w.get()), 0);
        EXPECT_FLOAT_EQ(b.w->aBuffer.results[1], c.expected) << c.type;
        EXPECT_EQ(b.Pixel(0, 0), 0x80808080u);  // untouched mid-grey
    }
    // Type 2 maps the value only: hue and saturation stay.
    BucketWorld b;
    // The value is the largest channel, 1, and maps to 2 * (1 - exp(-1)) = 1.264. Green keeps its
    // ratio of one half and becomes 0.632; mapping each channel by itself would give it 2 * (1 -
    // exp(-0.5)) = 0.787.
    b.object->grids[0].cv[0].Ci[1] = 0.5f;
    b.Cover(0);
    b.w->toneMapper = 2;
    b.w->toneGain = 2;
    b.w->toneExposure = 1;
    b.w->privateGlobals.renderStarted = false;
    QR_render_shadeBucket(b.w.get());
    const float v = static_cast<float>(2 * (1 - std::exp(-1.0)));
    EXPECT_FLOAT_EQ(b.w->aBuffer.results[1], v);
    EXPECT_FLOAT_EQ(b.w->aBuffer.results[2], v * 0.5f);
}

TEST(QR_ShadeBucket, ColourPixelsCarryTheirExtraOutputs)
{
    BucketWorld b;
    b.w->exposure.gamma = 2;
    b.Cover(b.CellOf(1, 0), 7);
    b.object->grids[0].cv[0].Oi[0] = b.object->grids[0].cv[0].Oi[1] = b.object->grids[0].cv[0].Oi[2] = 0.25f;
    // Layers with several floats a pixel pack them together, so pixel (1, 0) starts at p[3], n[3],
    // uv[2] and custom[3], but at z[1] and id[1].
    float* z = b.Output(0);
    float* n = b.Output(1);
    float* id = b.Output(2);
    float* p = b.Output(3);
    float* uv = b.Output(4);
    float* custom = b.Output(5);
    auto* idPlane = static_cast<float*>(b.w->frameBuffer.extraPlane);
    // Stale ids that the resolve must replace in both pixels, with 0 in the empty one and 42 in
    // the covered one.
    idPlane[0] = idPlane[1] = 5;
    ASSERT_EQ(QR_render_shadeBucket(b.w.get()), 0);
    // Covered pixel (1, 0): premultiplied 0.25, gamma 2 gives 0.5 for colour, alpha stays 0.25.
    const uint32_t covered = b.Pixel(1, 0);
    // 0.25 * 255 = 63.75 comes out as 64, and 0.5 * 255 = 127.5 as 128.
    EXPECT_EQ(covered >> 24, 64u);
    EXPECT_EQ((covered >> 16) & 0xFF, 128u);
    EXPECT_EQ(covered & 0xFF, 128u);
    // The depth layer has the fragment's own 7, without the half unit that a lone opaque fragment
    // gains in the depth render test.
    EXPECT_FLOAT_EQ(z[1], 7.0f);
    EXPECT_EQ(p[3], 1);
    EXPECT_EQ(p[5], 3);
    EXPECT_EQ(n[5], -1);
    EXPECT_EQ(uv[2], 0);
    EXPECT_EQ(id[1], 42);
    EXPECT_EQ(idPlane[1], 42);
    // Custom layer 1 in b, g, r order, premultiplied by the coverage.
    EXPECT_FLOAT_EQ(custom[3], 0.3f * 0.25f);
    EXPECT_FLOAT_EQ(custom[5], 0.1f * 0.25f);
    // Uncovered pixel (0, 0): zeros, the far depth.
    EXPECT_EQ(b.Pixel(0, 0), 0u);
    EXPECT_EQ(z[0], 1000);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(p[k], 0);
        EXPECT_EQ(n[k], 0);
    }
    EXPECT_EQ(uv[0], 0);
    EXPECT_EQ(uv[1], 0);
    EXPECT_EQ(id[0], 0);
    EXPECT_EQ(idPlane[0], 0);
}

TEST(QR_ShadeBucket, FloatOutputKeepsUnclampedColourBesideTheWord)
{
    BucketWorld b;
    b.object->grids[0].cv[0].Ci[0] = 3;
    b.Cover(b.CellOf(0, 0));
    // With one at 0 the resolve also writes four floats a pixel to floatBucket, which has to be
    // allocated beforehand. The red of 3 survives there, while the word is still scaled as 8-bit
    // colour and clamps it to 255.
    b.w->colorQuantizer.one = 0;
    b.w->privateGlobals.floatBucket =
        static_cast<float*>(QR_platform_calloc(b.w.get(), 16 * 4, sizeof(float)));
    QR_render_shadeBucket(b.w.get());
    const float* f = b.w->privateGlobals.floatBucket;
    EXPECT_FLOAT_EQ(f[0], 3);
    EXPECT_FLOAT_EQ(f[1], 1);
    EXPECT_FLOAT_EQ(f[3], 1);
    EXPECT_EQ(b.Pixel(0, 0), 0xFFFFFFFFu);
}

TEST(QR_ShadeBucket, ColourAndDepthWordsHaveNoGammaAndNoObjectIds)
{
    BucketWorld b(1, 1, QR_PIXMAP_COLOR_DEPTH);
    b.w->displayMode = 4;
    b.w->exposure.gamma = 2;
    b.object->grids[0].cv[0].Oi[0] = b.object->grids[0].cv[0].Oi[1] = b.object->grids[0].cv[0].Oi[2] = 0.25f;
    b.Cover(b.CellOf(2, 3), 4);
    b.Cover(b.CellOf(2, 3), 6);
    auto* idPlane = static_cast<float*>(b.w->frameBuffer.extraPlane);
    for (int k = 0; k < 16; ++k) {
        idPlane[k] = 5;
    }
    QR_render_shadeBucket(b.w.get());
    const uint32_t word = b.Pixel(2, 3);
    // Two fragments of 0.25: coverage 0.4375 and colour 0.4375, times 255 without gamma.
    EXPECT_EQ(word >> 24, static_cast<uint32_t>(0.4375 * 255));
    // Alpha is cut from 111.56 to 111, whereas the colour gets its pixel's jitter before the
    // floor. Gamma 2 would have raised the colour to about 0.66 * 255 = 168.
    EXPECT_EQ((word >> 16) & 0xFF, static_cast<uint32_t>(std::floor(0.4375 * 255 + QR_noise_jitter1D(2, 3))));
    // A pixel takes 8 bytes here and its depth follows the colour word, hence the offset 2 * 8 + 4
    // within row 3.
    float depth;
    std::memcpy(&depth,
                static_cast<uint8_t*>(b.w->frameBuffer.pixelData) + 3 * b.w->frameBuffer.rowBytes + 2 * 8 + 4,
                4);
    EXPECT_FLOAT_EQ(depth, 1000);  // the coverage never passes half: the far clipping depth
    // The cell itself carries 1e10; the far clipping depth appears only in the frame buffer.
    EXPECT_FLOAT_EQ(b.w->aBuffer.cells[b.CellOf(2, 3)]->z, 1e10f);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(idPlane[k], 0) << k;
    }
}

// ---- Object submission ----

struct Counts {
    int split = 0, dice = 0;
};
// The split and dice hooks are plain functions, so they reach the running test's counters through
// this pointer, which must be set before an object is submitted.
Counts* gCounts = nullptr;

// Leaves the two output pieces alone, so a split is counted but leads to no dicing.
int CountingSplit(QR_World*, QR_Object*, QR_Object**, QR_Object**)
{
    ++gCounts->split;
    return 1;
}
int CountingDice(QR_World*, QR_Object*)
{
    ++gCounts->dice;
    return 0;
}
float gArea = 0;
float FixedArea(QR_World*, QR_Object*)
{
    return gArea;
}

TEST(QR_ShadeBucket, SubmissionSplitsOnlyAboveTheGridArea)
{
    Counts counts;
    gCounts = &counts;
    BucketWorld b;
    QR_Object* o = b.object;
    QR_Attribute* a = b.w->attributes->array.At(o->attribute);
    a->shadingRate = 0.5f;
    b.w->gridSize = 256;
    QR_patchMesh_free(b.w.get(), o);  // no grid: the stand-in stages only count
    o->flags = QR_OBJECT_IS_PIECE;
    o->split = CountingSplit;
    o->dice = CountingDice;
    o->area = FixedArea;
    o->screenRect = {0, 0, 2, 2};
    struct Case {
        float area;
        int split, dice;
    };
    // The limit is 256 * 0.5 * 0.5 = 64, from the grid size and the shading rate: an area of
    // exactly 64 is still diced, and one just above it is split. Areas of zero and NaN must reach
    // neither stage.
    const Case cases[] = {{64, 0, 1}, {64.0001f, 1, 0}, {0, 0, 0}, {std::nanf(""), 0, 0}};
    for (const Case& c : cases) {
        counts = {};
        gArea = c.area;
        // Starts each case as a plain piece, so nothing an earlier submission left in the flags
        // carries over.
        o->flags = QR_OBJECT_IS_PIECE;
        // The return is 1 whether the object was split, diced or dropped, so only the counters
        // tell these apart.
        EXPECT_EQ(QR_render_submitObject(b.w.get(), o), 1) << c.area;
        EXPECT_EQ(counts.split, c.split) << c.area;
        EXPECT_EQ(counts.dice, c.dice) << c.area;
    }
    // Touching the bucket's edge counts as overlapping.
    counts = {};
    gArea = 64;
    o->flags = QR_OBJECT_IS_PIECE;
    // xmax is 4 + 1 = 5 with the margin, so this piece starts exactly on the edge, and the next
    // one half a pixel beyond it.
    o->screenRect = {b.w->aBuffer.bucketRect.xmax, 0, 8, 2};
    EXPECT_EQ(QR_render_submitObject(b.w.get(), o), 1);
    EXPECT_EQ(counts.dice, 1);
    // Wholly beside the bucket: rejected before anything else.
    counts = {};
    gArea = 64;
    o->flags = QR_OBJECT_IS_PIECE;
    o->screenRect = {5.5f, 0, 8, 2};
    EXPECT_EQ(QR_render_submitObject(b.w.get(), o), 1);
    EXPECT_EQ(counts.dice, 0);
    gCounts = nullptr;
}

// A piece the bucket's depth pyramid hides is passed over before it is measured or diced; a nearer one
// is diced.
TEST(QR_ShadeBucket, AnOccludedPieceIsPassedOverUndiced)
{
    Counts counts;
    gCounts = &counts;
    BucketWorld b;
    QR_Object* o = b.object;
    b.w->attributes->array.At(o->attribute)->shadingRate = 0.5f;
    b.w->gridSize = 256;
    QR_patchMesh_free(b.w.get(), o);  // no grid: the stand-in stages only count
    o->dice = CountingDice;
    // An area of 64 is just within the grid limit and goes straight to dicing, which is why no
    // split stage is set.
    o->area = FixedArea;
    o->screenRect = {0, 0, 2, 2};
    gArea = 64;
    QR_HierarchicalZBuffer depths;
    ASSERT_EQ(depths.Init(b.across, b.across), 0);
    for (int y = 0; y < b.across; ++y) {
        for (int x = 0; x < b.across; ++x) {
            depths.SetZDepth(x, y, 3);
        }
    }
    b.w->hzBuffer = &depths;
    // The comparison is strict: a piece whose nearest depth equals the stored 3 is still diced. A
    // hidden piece also returns 1, so the dice count decides.
    const struct {
        float nearestZ;
        int dice;
    } rows[] = {{5, 0}, {3, 1}, {1, 1}};  // behind, at and before the stored depth
    for (const auto& row : rows) {
        counts = {};
        o->flags = QR_OBJECT_IS_PIECE;
        o->nearestZ = row.nearestZ;
        EXPECT_EQ(QR_render_submitObject(b.w.get(), o), 1) << row.nearestZ;
        EXPECT_EQ(counts.dice, row.dice) << row.nearestZ;
    }
    // depths is a local that is destroyed before b, so the world must not keep its address.
    b.w->hzBuffer = nullptr;
    gCounts = nullptr;
}

// The bucket size decides what happens when a fragment finds no room: at 4 the object is given up
// and 1 returned, at 8 the return is -1.
TEST(QR_ShadeBucket, AFullABufferGivesUpTheObjectOrTheBucket)
{
    for (float width : {4.0f, 8.0f}) {
        SampleWorld w(0, 0, 4, 4, 2, 2);
        w->bucketSize = {width, width};
        QR_Object* o = w.Grid(1, 2, 2, [](QR_CV& cv, int i, int j, int) {
            cv.raster[0] = 4.0f * static_cast<float>(i), cv.raster[1] = 4.0f * static_cast<float>(j),
            cv.raster[2] = 2;
        });
        // Marked as already diced and displaced, the grid is rasterised from the raster positions
        // set above.
        o->flags = QR_OBJECT_IS_PIECE | QR_OBJECT_DICED | QR_OBJECT_DISPLACED;
        o->screenRect = {0, 0, 4, 4};
        w->aBuffer.blockUsed = QR_ABUFFER_BLOCK_RECORDS;  // the first block is full
        QR_platform_failAllocationsAfter(1);
        EXPECT_EQ(QR_render_submitObject(w.get(), o), width == 4 ? 1 : -1) << width;
        QR_platform_failAllocationsAfter(0);
        // With room it rasterises and is done for the bucket.
        w->aBuffer.blockUsed = 0;
        EXPECT_EQ(QR_render_submitObject(w.get(), o), 1);
        // The grid spans 4 x 4 pixels at 2 x 2 samples, so 8 * 8 = 64 cells get one fragment each.
        // The exact total also shows that the failed attempt left none behind.
        EXPECT_EQ(w.Total(), 64);
    }
}

}  // namespace
