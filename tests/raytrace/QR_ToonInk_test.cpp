#include "raytrace/QR_ToonInk.h"

#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_Sampling.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Named: the test files build in batches, where file-local names would meet.
namespace toonink_test {

// An 11 x 11 frame buffer of one colour, alpha 0x80.
struct Canvas {
    std::unique_ptr<QR_World> owned = std::make_unique<QR_World>();  // too large for the stack
    QR_World& world = *owned;
    explicit Canvas(uint32_t rgb = 0xFFFFFF)
    {
        QR_pixMap& fb = world.frameBuffer;
        fb.bounds = QR_Rect{0, 0, 11, 11};
        fb.flags = QR_PIXMAP_COLOR;
        EXPECT_EQ(QR_pixMap_createPixMap(&world, &fb, 0), 0);
        for (int y = 0; y < 11; ++y) {
            for (int x = 0; x < 11; ++x) {
                Set(x, y, 0x80000000u | rgb);
            }
        }
    }
    ~Canvas() { QR_pixMap_destroyPixMap(&world.frameBuffer); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    uint8_t* At(int x, int y)
    {
        QR_pixMap& fb = world.frameBuffer;
        return static_cast<uint8_t*>(fb.pixelData) + y * fb.rowBytes + x * fb.chunkSize;
    }
    uint32_t Get(int x, int y)
    {
        uint32_t v;
        std::memcpy(&v, At(x, y), 4);
        return v;
    }
    void Set(int x, int y, uint32_t v) { std::memcpy(At(x, y), &v, 4); }
};

// One channel after the four sub-point blends towards ink 0 at weights k x coverage.
int Blend(int channel, double k, double dx, double dy, double radius)
{
    const double sub[4][2] = {{0, 0}, {0.5, 0}, {0, 0.5}, {0.5, 0.5}};
    for (const auto& s : sub) {
        const double d = std::hypot(dx + s[0], dy + s[1]) / radius;
        const float w = static_cast<float>(k * 0.25 * (1 - std::fmin(d, 1)));
        channel = static_cast<int>(channel - channel * w);
    }
    return channel;
}

TEST(QR_ToonInk, ABlotMovesPixelsTowardsTheInkAndKeepsAlpha)
{
    Canvas canvas;
    EXPECT_EQ(QR_render_brushStroke(&canvas.world, 5, 5, 3, 3, 8, 0, QR_RGBColor{0, 0, 0}), 0);
    // The centre: 255 -> 191 -> 159 -> 132 -> 114 over its four sub-points.
    EXPECT_EQ(canvas.Get(5, 5), 0x80727272u);
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 11; ++x) {
            const uint32_t pixel = canvas.Get(x, y);
            EXPECT_EQ(pixel >> 24, 0x80u) << x << " " << y;
            const int expected = Blend(255, 1, x - 5, y - 5, 1.5);
            EXPECT_EQ(static_cast<int>(pixel & 0xFF), expected) << x << " " << y;
        }
    }
    EXPECT_EQ(canvas.Get(8, 5), 0x80FFFFFFu);  // beyond the radius: untouched

    // Sizes up to 3 all paint the three-pixel blot.
    Canvas small;
    QR_render_brushStroke(&small.world, 5, 5, 1, 2, 8, 0, QR_RGBColor{0, 0, 0});
    EXPECT_EQ(std::memcmp(small.world.frameBuffer.pixelData, canvas.world.frameBuffer.pixelData,
                          static_cast<size_t>(11 * canvas.world.frameBuffer.rowBytes)),
              0);

    // Full jitter weakens each pixel by its own fixed jitter value.
    Canvas jittered;
    QR_render_brushStroke(&jittered.world, 5, 5, 3, 3, 8, 1, QR_RGBColor{0, 0, 0});
    for (int y = 3; y <= 7; ++y) {
        for (int x = 3; x <= 7; ++x) {
            const double k = QR_noise_jitter1D(x, y);
            EXPECT_EQ(static_cast<int>(jittered.Get(x, y) & 0xFF), Blend(255, k, x - 5, y - 5, 1.5))
                << x << " " << y;
        }
    }
    // A blot at the corner paints only inside the image.
    Canvas corner;
    EXPECT_EQ(QR_render_brushStroke(&corner.world, 0, 0, 3, 3, 8, 0, QR_RGBColor{255, 0, 0}), 0);
    EXPECT_EQ(corner.Get(0, 0) >> 16 & 0xFF, 0xFFu);
    EXPECT_LT(corner.Get(0, 0) & 0xFF, 0xFFu);
}

QR_rgbColor Quarters(QR_World*, SMP_node*, int32_t)
{
    return {0.25f, 0.5f, 0.75f};
}

TEST(QR_ToonInk, TheToonIdentifierIsInputTwentyFourOfTheSecondNode)
{
    auto owned = std::make_unique<QR_World>();
    QR_World& world = *owned;
    std::vector<SMP_input> inputs(25);
    for (SMP_input& input : inputs) {
        input = {nullptr, SMP_INPUT_FLOAT, -1, 0, -1, {0, 0, 0}, nullptr};
    }
    SMP_node nodes[3] = {};
    for (SMP_node& n : nodes) {
        n.numNodes = 3;
        n.nodes = nodes;
    }
    nodes[1].inputSize = 25;
    nodes[1].inputs = inputs.data();
    nodes[2].evaluator = Quarters;
    inputs[24].theColor = {3.7f, 3.7f, 3.7f};
    EXPECT_EQ(QR_ShaderNodeToonID(&world, &nodes[0]), 3);
    inputs[24] = {nullptr, SMP_INPUT_FLOAT, 2, 0, -1, {10, 10, 10}, nullptr};  // the mean, times 10
    EXPECT_EQ(QR_ShaderNodeToonID(&world, &nodes[0]), 5);
    inputs[24].nodeOutputComponentIndex = 2;  // blue
    EXPECT_EQ(QR_ShaderNodeToonID(&world, &nodes[2]), 7);
    inputs[24].nodeOutputComponentIndex = 5;  // no channel
    EXPECT_EQ(QR_ShaderNodeToonID(&world, &nodes[0]), 0);
    nodes[1].inputSize = 24;
    EXPECT_EQ(QR_ShaderNodeToonID(&world, &nodes[0]), 0);
    EXPECT_EQ(QR_ShaderNodeToonID(&world, nullptr), 0);
}

// A W x H white frame with an object-id plane, ids given row by row as the floats the resolve writes;
// black ink, jitter 0 and blots of size 3.
struct IdFrame {
    std::unique_ptr<QR_World> owned = std::make_unique<QR_World>();
    QR_World& world = *owned;
    int W, H;
    IdFrame(int width, int height, const std::vector<float>& ids) : W(width), H(height)
    {
        QR_pixMap& fb = world.frameBuffer;
        fb.bounds = QR_Rect{0, 0, static_cast<float>(W), static_cast<float>(H)};
        fb.flags = QR_PIXMAP_COLOR;
        EXPECT_EQ(QR_pixMap_createPixMap(&world, &fb, 1), 0);
        for (int i = 0; i < W * H; ++i) {
            const uint32_t white = 0x80FFFFFFu;
            std::memcpy(static_cast<uint8_t*>(fb.pixelData) + (i / W) * fb.rowBytes + (i % W) * fb.chunkSize,
                        &white, 4);
        }
        std::memcpy(fb.extraPlane, ids.data(), 4 * ids.size());
        world.displayMode = 1;
        world.minBrushSize = world.maxBrushSize = 3;
    }
    ~IdFrame() { QR_pixMap_destroyPixMap(&world.frameBuffer); }
    IdFrame(const IdFrame&) = delete;
    IdFrame& operator=(const IdFrame&) = delete;
    uint32_t Get(int x, int y) const
    {
        const QR_pixMap& fb = world.frameBuffer;
        uint32_t v;
        std::memcpy(&v, static_cast<const uint8_t*>(fb.pixelData) + y * fb.rowBytes + x * fb.chunkSize, 4);
        return v;
    }
};

// Ids alternating 1 and 2 in both directions: every pixel differs from both neighbours.
std::vector<float> Checkers(int W, int H)
{
    std::vector<float> ids;
    for (int i = 0; i < W * H; ++i) {
        ids.push_back(static_cast<float>(1 + (i % W + i / W) % 2));
    }
    return ids;
}

// The frame with black size-3 blots at `centres`, in order, each pixel's blue channel.
void ExpectInked(const IdFrame& f, const std::vector<std::pair<int, int>>& centres)
{
    for (int y = 0; y < f.H; ++y) {
        for (int x = 0; x < f.W; ++x) {
            int expected = 255;
            for (const auto& c : centres) {
                expected = Blend(expected, 1, x - c.first, y - c.second, 1.5);
            }
            EXPECT_EQ(f.Get(x, y), 0x80000000u | static_cast<uint32_t>(expected) * 0x010101u)
                << x << " " << y;
        }
    }
}

TEST(QR_ToonInk, OutlinesInkWhereTheObjectIdChangesToTheRightOrBelow)
{
    // Columns 0-1 empty, 2-3 id 1, 4-8 id 2 over rows 0-2; rows 3-5 empty.
    std::vector<float> ids(9 * 6, 0.0f);
    for (int y = 0; y < 3; ++y) {
        for (int x = 2; x < 9; ++x) {
            ids[static_cast<size_t>(y * 9 + x)] = x < 4 ? 1.0f : 2.0f;
        }
    }
    IdFrame f(9, 6, ids);
    EXPECT_EQ(QR_render_strokeZ(&f.world), 0);
    // One right of the 1|2 edge in row 1; along the lower edge of row 2, but not right of the empty
    // columns (a surface right of the background gets no line), nor for the top row.
    ExpectInked(f, {{4, 1}, {3, 2}, {4, 2}, {5, 2}, {6, 2}});

    struct Case {
        int W, H, displayMode;
        std::vector<std::pair<int, int>> centres;
    };
    const Case cases[] = {
        {4, 8, 1, {}},                // too narrow
        {8, 3, 1, {}},                // too low
        {5, 5, 1, {{2, 1}, {2, 2}}},  // only column 2
        {6, 5, 2, {}},                // a depth render
        {6, 4, 1, {{2, 1}, {3, 1}}},  // only row 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << " x " << c.H << " mode " << c.displayMode);
        IdFrame g(c.W, c.H, Checkers(c.W, c.H));
        g.world.displayMode = c.displayMode;
        EXPECT_EQ(QR_render_strokeZ(&g.world), 0);
        if (c.displayMode != 2) {
            ExpectInked(g, c.centres);
        } else {
            for (int i = 0; i < c.W * c.H; ++i) {
                EXPECT_EQ(g.Get(i % c.W, i / c.W), 0x80FFFFFFu);
            }
        }
    }
}

TEST(QR_ToonInk, IdsAreComparedAsBitPatterns)
{
    // -0 equals 0 as a float but not as bits: a -0 cell beside empty ones is outlined.
    std::vector<float> ids(6 * 5, 0.0f);
    ids[1 * 6 + 1] = -0.0f;
    IdFrame f(6, 5, ids);
    QR_render_strokeZ(&f.world);
    ExpectInked(f, {{2, 1}});
}

}  // namespace toonink_test
