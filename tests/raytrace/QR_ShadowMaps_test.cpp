/*
 * Checks how strongly a depth map shadows a point, from the window count at one texel corner,
 * through the bilinear blend of four corners, to the call that finds its map by texture slot. The
 * small cases use hand-made square maps. The last test sends a random map through a file, measures
 * the coverage at many points and hands the map, the inputs and the results to a numpy script that
 * works out the same rule on its own.
 */
#include "raytrace/QR_ShadowMaps.h"

#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_Utils.h"
#include "raytrace/QR_World.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A size x size depth map, every depth `depth`.
struct Depths {
    int size;
    std::vector<float> depths;
    QR_pixMap map{};
    // The map borrows the vector's storage, so it must not be destroyed as a pixmap, and a copy of
    // this struct would have a map that still points at the first one's depths.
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
    // The tested point lies at depth 5 with bias 0.1, so the texel at 0 occludes it and those at
    // 10 do not. The coverage is then 1 over the window's texel count, or 0 if the window misses
    // (4, 4).
    far.At(4, 4) = 0;  // one occluding texel
    struct Row {
        const char* name;
        int x, y;
        float blur;
        float coverage;
    };
    // With blur 1, corner 5 spans texels 4 to 5 and still meets the occluder; corner 6 spans 5 to
    // 6 and corner 3 spans 2 to 3, and both miss it.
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
        EXPECT_FLOAT_EQ(float_shadow_getCornerCoverage(row.x, row.y, 0.1f, row.blur, 5, &far.map),
                        row.coverage);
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
        // Depth 5 is far behind the stored 1, so only the border texels can keep the coverage
        // below 1.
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
    // Corner 4 gives 1 and corner 5 gives 0.5, so halfway between them the blend is (1 + 0.5) / 2
    // = 0.75. The rows are alike, so t has no effect.
    EXPECT_FLOAT_EQ(QR_shadowMap_coverage(&edge.map, s, 0.5f, 5, bias, 1), 0.75f);
}

TEST(QR_ShadowMaps, TheBuiltInReadsTheTextureTable)
{
    auto world = std::make_unique<QR_World>();
    Depths near(10, 1);
    world->texturePixMaps[3] = &near.map;
    world->textureCount = 4;
    const QR_point3 p = {0.5f, 0.5f, 5};
    // Blur 1 gives full shadow, as depth 5 is well behind the stored 1, while blur 0.2 is under
    // one half and has no window. An empty slot or an index past textureCount counts as lit.
    EXPECT_EQ(float_shadow(world.get(), 3, p, 0.1f, 1), 1);
    EXPECT_EQ(float_shadow(world.get(), 3, p, 0.1f, 0.2f), 0);
    EXPECT_EQ(float_shadow(world.get(), 2, p, 0.1f, 1), 0);  // a slot without a pixmap
    EXPECT_EQ(float_shadow(world.get(), 99, p, 0.1f, 1), 0);
    // near is destroyed before world, so its address is taken out of the table first.
    world->texturePixMaps[3] = nullptr;
    world->textureCount = 0;
}

// A depth map written as a raster image file and read back gives, at 10^4 points, the coverage of
// an independent numpy transcription of the window rule.
TEST(QR_ShadowMaps, AMapReadFromItsFileMatchesTheNumpyWindowRule)
{
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    if (testtools::RunTool({python, "-c", "import numpy"}).status != 0) {
        GTEST_SKIP() << "python3 with numpy is not installed";
    }
    TempFolder folder("qr-shadow-map");
    ASSERT_TRUE(folder.Made());
    // Unequal sides make a mix-up of x and y show in the results.
    constexpr int kWidth = 37, kHeight = 29, kPoints = 10000, kRandoms = 64;
    const uint32_t seed = 183;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0, 1);
    QR_pixMap written{};
    written.bounds = {0, 0, kWidth, kHeight};
    written.flags = QR_PIXMAP_DEPTH;
    ASSERT_EQ(QR_pixMap_createPixMap(nullptr, &written, 0), 0);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float depth = unit(random);
            std::memcpy(
                static_cast<uint8_t*>(written.pixelData) + y * written.rowBytes + x * written.chunkSize,
                &depth, sizeof depth);
        }
    }
    const std::string path = folder.File("depth.map");
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(QR_pixMap_write(&written, file), 0);
    std::fclose(file);
    QR_pixMap read{};
    read.flags = QR_PIXMAP_DEPTH;
    file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(QR_pixMap_read(nullptr, &read, file), 0);
    std::fclose(file);
    ASSERT_EQ(read.bounds.xmax, kWidth);
    ASSERT_EQ(read.bounds.ymax, kHeight);

    // Holds, in the order the script reads, 37 * 29 = 1073 depths, 64 random values and 6 floats
    // for each of the 10000 points. The depths come from the map that was read back, the one the
    // coverage calls use.
    std::vector<float> out;
    const auto put = [&out](float v) { out.push_back(v); };
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            float depth;
            std::memcpy(&depth,
                        static_cast<const uint8_t*>(read.pixelData) + y * read.rowBytes + x * read.chunkSize,
                        sizeof depth);
            put(depth);
        }
    }
    // The script is given these values instead of working them out, so both sides share them.
    for (int k = 0; k < kRandoms; ++k) {
        put(QR_random(k));
    }
    const float blurs[] = {0.3f, 1, 1.7f, 2.6f};
    int partial = 0;  // points between lit and shadowed, where the rule is at work
    for (int i = 0; i < kPoints; ++i) {
        // The order of the draws fixes the points for a given seed, so moving one changes the
        // whole set. The bias runs from 0.01 to 0.21.
        const float s = unit(random), t = unit(random), depth = unit(random);
        const float bias = 0.01f + 0.2f * unit(random), blur = blurs[i % 4];
        const float coverage = QR_shadowMap_coverage(&read, s, t, depth, bias, blur);
        partial += coverage > 0 && coverage < 1 ? 1 : 0;
        for (const float v : {s, t, depth, bias, blur, coverage}) {
            put(v);
        }
    }
    // A quarter of the points have blur 0.3, which has no window and gives 0, so more than 5000 of
    // the other 7500 must be partly shadowed. Points that are merely lit or dark would test little
    // of the rule.
    EXPECT_GT(partial, kPoints / 2);
    QR_pixMap_destroyPixMap(&written);
    QR_pixMap_destroyPixMap(&read);
    const std::string data = folder.File("points.bin");
    std::FILE* bin = std::fopen(data.c_str(), "wb");
    ASSERT_NE(bin, nullptr);
    // The counts come first so that the script can tell where each group of floats ends.
    const int32_t header[4] = {kWidth, kHeight, kRandoms, kPoints};
    std::fwrite(header, sizeof header[0], 4, bin);
    std::fwrite(out.data(), sizeof out[0], out.size(), bin);
    std::fclose(bin);
    const testtools::ToolResult run = testtools::RunTool(
        {python, treepaths::InSource("tests/raytrace/tools/shadow_map_ref.py"), data}, 120);
    ASSERT_EQ(run.status, 0) << run.out;
    double worst = 1;
    int points = 0;
    ASSERT_EQ(std::sscanf(run.out.c_str(), "worst %lf points %d", &worst, &points), 2) << run.out;
    // A full count shows that the script compared each point, without which a small worst error
    // would mean little.
    EXPECT_EQ(points, kPoints);
    EXPECT_LT(worst, 1e-6) << "seed " << seed;
}
