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
            EXPECT_EQ(static_cast<int>(jittered.Get(x, y) & 0xFF), Blend(255, k, x - 5, y - 5, 1.5)) << x << " " << y;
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

}  // namespace toonink_test
