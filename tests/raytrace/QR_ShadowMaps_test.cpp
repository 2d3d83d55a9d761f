#include "raytrace/QR_ShadowMaps.h"

#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_World.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// A size x size depth map, every depth `depth`.
struct Depths {
    int size;
    std::vector<float> depths;
    QR_pixMap map{};
    Depths(int n, float depth) : size(n), depths(static_cast<size_t>(n * n), depth)
    {
        map.bounds = {0, 0, static_cast<float>(n), static_cast<float>(n)};
        map.chunkSize = 4;
        map.rowBytes = 4 * n;
        map.pixelData = depths.data();
    }
    float& At(int x, int y) { return depths[static_cast<size_t>(y * size + x)]; }
};

}  // namespace

TEST(QR_ShadowMaps, TheCornerWindowRule)
{
    Depths far(10, 10);
    far.At(4, 4) = 0;  // one occluding texel
    struct Row {
        const char* name;
        int x, y;
        float blur;
        float coverage;
    };
    const Row rows[] = {
        {"blur below one half: no window", 4, 4, 0.4f, 0},
        {"blur 1 covers x - 1 .. x, y - 1 .. y", 4, 4, 1, 0.25f},
        {"the window's high side", 5, 5, 1, 0.25f},
        {"one beyond the high side", 6, 6, 1, 0},
        {"one beyond the low side", 3, 3, 1, 0},
        {"blur 2 is 4 x 4", 5, 5, 2, 1.0f / 16},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FLOAT_EQ(float_shadow_getCornerCoverage(row.x, row.y, 0.1f, row.blur, 5, &far.map), row.coverage);
    }
}

TEST(QR_ShadowMaps, CoverageBoundsAndBorders)
{
    const float bias = 0.2f;
    Depths near(10, 1);
    // Not beyond any stored depth plus the bias: lit; in front of every texel by more than
    // 1.5 x bias: fully shadowed, where no window reaches the border.
    EXPECT_EQ(QR_shadowMap_coverage(&near.map, 0.5f, 0.5f, 1 + bias, bias, 1), 0);
    EXPECT_EQ(QR_shadowMap_coverage(&near.map, 0.5f, 0.5f, 1 + 1.5f * bias + 1e-4f, bias, 1), 1);
    // On the border rows and columns the border texels never occlude.
    for (const QR_point2 st : {QR_point2{0, 0.5f}, QR_point2{0.5f, 1}, QR_point2{1, 1}}) {
        const float c = QR_shadowMap_coverage(&near.map, st.x, st.y, 5, bias, 1);
        EXPECT_LT(c, 1) << st.x << ", " << st.y;
        EXPECT_GE(c, 0);
    }
    // Between texels the four windows blend bilinearly: half a texel past an edge of occluders.
    Depths edge(10, 10);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 5; ++x) {
            edge.At(x, y) = 0;
        }
    }
    const float s = 4.5f / 9;  // fx = 4.5: corners x = 4 (window 3..4, all occluding) and 5 (4..5, half)
    EXPECT_FLOAT_EQ(QR_shadowMap_coverage(&edge.map, s, 0.5f, 5, bias, 1), 0.75f);
}

TEST(QR_ShadowMaps, TheBuiltInReadsTheTextureTable)
{
    auto world = std::make_unique<QR_World>();
    Depths near(10, 1);
    world->texturePixMaps[3] = &near.map;
    world->textureCount = 4;
    const QR_point3 p = {0.5f, 0.5f, 5};
    EXPECT_EQ(float_shadow(world.get(), 3, p, 0.1f, 1), 1);
    EXPECT_EQ(float_shadow(world.get(), 3, p, 0.1f, 0.2f), 0);
    EXPECT_EQ(float_shadow(world.get(), 2, p, 0.1f, 1), 0);  // a slot without a pixmap
    EXPECT_EQ(float_shadow(world.get(), 99, p, 0.1f, 1), 0);
    world->texturePixMaps[3] = nullptr;
    world->textureCount = 0;
}
