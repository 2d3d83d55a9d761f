/*
 * Checks the lattice noise functions, classic and improved, and the fractal sums built on them.
 * The sums are rebuilt here from single noise calls, octave by octave, so a change in the basic
 * noise moves both sides together and only the summing is judged. The improved noise itself is
 * held against a separate Python script over many random points. The noise functions read shared
 * tables that are built on first use, which is why one test calls them from several threads at
 * once.
 */
#include "raytrace/QR_Noise.h"

#include "raytrace/QR_Sampling.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

// Threads can compete for the first build only if nothing in the process has asked for noise
// before. The other tests in this file are declared after this one.
TEST(QR_NoiseThreads, TablesBuiltOnceWhicheverThreadAsksFirst)
{
    std::vector<float> seen(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t) {
        // The vector has its full size before any thread starts, so each thread writes its own
        // element and nothing is reallocated. The index is captured by value because the loop goes
        // on changing it.
        threads.emplace_back([&seen, t] { seen[t] = QR_noise_noise3({0.3f, 1.7f, 2.2f}); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (float v : seen) {
        EXPECT_EQ(v, seen[0]);
    }
    // Asking for the tables again must leave them as they were, or the value would change.
    QR_init_noise();
    EXPECT_EQ(QR_noise_noise3({0.3f, 1.7f, 2.2f}), seen[0]);
}

TEST(QR_Noise, ZeroOnTheLatticeAndPeriodic)
{
    std::mt19937 random(113);
    std::uniform_real_distribution<float> coordinate(-50, 50);
    for (int i = 0; i < 200; ++i) {
        // Rounding gives whole coordinates on both sides of zero, where each noise function has to
        // return 0.
        const QR_point3 lattice = {std::round(coordinate(random)), std::round(coordinate(random)),
                                   std::round(coordinate(random))};
        EXPECT_EQ(QR_noise_noise3(lattice), 0);
        EXPECT_EQ(QR_noise_noise3_improved(lattice), 0);
        EXPECT_EQ(QR_noise_noise1(lattice.x), 0);
        EXPECT_EQ(QR_noise_noise2({lattice.x, lattice.y}), 0);
        const QR_point3 p = {coordinate(random), coordinate(random), coordinate(random)};
        const float classic = QR_noise_noise3(p), improved = QR_noise_noise3_improved(p);
        EXPECT_LE(std::fabs(classic), 1.5f);
        EXPECT_LE(std::fabs(improved), 1.5f);
        // The pattern repeats every 256 units. Near 300 neighbouring floats are about 3e-5 apart,
        // so adding 256 rounds the coordinate slightly and exact equality cannot be asked for.
        EXPECT_NEAR(QR_noise_noise3({p.x + 256, p.y, p.z}), classic, 1e-4f);
        EXPECT_NEAR(QR_noise_noise3_improved({p.x, p.y + 256, p.z}), improved, 1e-4f);
        EXPECT_EQ(QR_noise_noise2_improved({p.x, p.y}), QR_noise_noise3_improved({p.x, p.y, 0.5f}));
        // The one-dimensional form takes a two-component point but uses only x: the 9 has no
        // effect.
        EXPECT_EQ(QR_noise_noise1_improved({p.x, 9}), QR_noise_noise3_improved({p.x, 0.5f, 0.5f}));
    }
    // Coordinates without a lattice cell neither fail nor read outside the tables; one that is not
    // finite gives 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // These calls have no expected value, and the loop passes by getting through them. 1e30 is
    // finite but far beyond the range of int, where a plain conversion would be undefined.
    for (float v : {nan, 1e30f, -1e30f, std::numeric_limits<float>::infinity()}) {
        QR_noise_noise3({v, v, v});
        QR_noise_noise3_improved({v, 0, v});
        QR_noise_noise1(v);
    }
    // A single coordinate that is not finite is enough to make the whole result 0.
    for (float v : {nan, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(QR_noise_noise3({0.3f, v, 0.1f}), 0.0f);
        EXPECT_EQ(QR_noise_noise3_improved({v, 0.3f, 0.1f}), 0.0f);
        EXPECT_EQ(QR_noise_noise2({0.3f, v}), 0.0f);
        EXPECT_EQ(QR_noise_noise1(v), 0.0f);
    }
}

TEST(QR_Noise, FractalSumsFollowTheirOctaves)
{
    const QR_point3 p = {0.37f, 1.21f, -2.6f};
    auto at = [](QR_point3 q, float f) { return QR_point3{q.x * f, q.y * f, q.z * f}; };
    // fBm: octaves 0 as 1, 30 as 27, 2.5 three full octaves and half a fourth.
    EXPECT_EQ(QR_noise_fBm(p, 0.5f, 2, 0), QR_noise_fBm(p, 0.5f, 2, 1));
    EXPECT_EQ(QR_noise_fBm(p, 0.5f, 2, 30), QR_noise_fBm(p, 0.5f, 2, 27));
    float expected = 0;
    for (int i = 0; i < 3; ++i) {
        // With H = 0.5 and a lacunarity of 2, the octaves have weights 1, 0.707 and 0.5 at
        // frequencies 1, 2 and 4.
        expected += static_cast<float>(std::pow(2.0, -0.5 * i)) * QR_noise_noise3(at(p, std::pow(2.0f, i)));
    }
    // The fraction left over from 2.5 octaves scales the fourth one: 0.354 * 0.5 = 0.177, at
    // frequency 8.
    expected += static_cast<float>(std::pow(2.0, -1.5)) * 0.5f * QR_noise_noise3(at(p, 8));
    EXPECT_NEAR(QR_noise_fBm(p, 0.5f, 2, 2.5f), expected, 1e-6f);
    EXPECT_NEAR(QR_noise_fBm_improved(p, 0, 2, 1), QR_noise_noise3_improved(p), 1e-7f);
    // The multifractal ignores H.
    EXPECT_EQ(QR_noise_multiFractal(p, 0.1f, 2, 3, 0.7f), QR_noise_multiFractal(p, 0.9f, 2, 3, 0.7f));
    // With a single octave, the last argument simply multiplies the noise.
    EXPECT_NEAR(QR_noise_multiFractal_improved(p, 0, 2, 1, 2), 2 * QR_noise_noise3_improved(p), 1e-6f);
    // Turbulence: no octave below frequency 1.
    EXPECT_EQ(QR_noise_turbulence(p, 0.5f), 0.05f);
    EXPECT_EQ(QR_noise_turbulence_improved(p, 0.99f), 0.05f);
    // Halving an infinite frequency never brings it below 1, so this input has to be caught for
    // the call to return.
    EXPECT_EQ(QR_noise_turbulence(p, std::numeric_limits<float>::infinity()), 0.05f);
    // From frequency 2 the octaves run downwards, 2 then 1, each divided by its frequency. The sum
    // is mapped to 0.05 + 0.9 * sum and held within 0.05 and 0.95: a sum of 0.5 gives 0.5, and 1.2
    // would give 1.13 and is cut to 0.95.
    const double sum = std::fabs(QR_noise_noise3(at(p, 2))) / 2.0 + std::fabs(QR_noise_noise3(p));
    EXPECT_NEAR(QR_noise_turbulence(p, 2), std::min(0.95, std::max(0.05, 0.05 + 0.9 * sum)), 1e-6);
    // The next halving gives 0.625, below 1, so only two octaves count. Unlike turbulence, the sum
    // keeps their signs.
    EXPECT_NEAR(QR_noise_fractalsum(p, 2.5f),
                QR_noise_noise3(at(p, 2.5f)) / 2.5f + QR_noise_noise3(at(p, 1.25f)) / 1.25f, 1e-6f);
    EXPECT_EQ(QR_noise_fractalsum_improved(p, 0.5f), 0);
    // Band-limited forms.
    EXPECT_EQ(QR_noise_filteredturbulence(p, 0, 0, 2, 0.5f), 0.5f);
    EXPECT_EQ(QR_noise_filteredturbulence_improved(p, 0, 0, 2, 0.5f), 0.5f);
    EXPECT_EQ(QR_noise_filteredfBm(p, 0.6f, 1, 2, 0.5f), 0);
    EXPECT_NEAR(QR_noise_filteredfBm_improved(p, 0, 1, 2, 0.5f), QR_noise_noise3_improved(p), 1e-7f);
    // Widths 0.15 (in full) then 0.3 (faded by smoothstep 0.15625).
    EXPECT_NEAR(QR_noise_filteredfBm(p, 0.15f, 2, 2, 0.5f),
                QR_noise_noise3(p) + 0.5f * QR_noise_noise3(at(p, 2)) * (1 - 0.15625f), 1e-5f);
    EXPECT_EQ(QR_noise_filteredfractalsum(p, 1, 4), 0);  // every octave's width at or above 0.6
    EXPECT_NEAR(QR_noise_filteredfractalsum_improved(p, 0, 1), QR_noise_noise3_improved(p), 1e-7f);
    // A huge octave count ends.
    QR_noise_filteredfBm(p, 0, 1e9f, 1, 1);
}

TEST(QR_Noise, ImprovedNoiseMatchesPerlinsReference)
{
    if (testtools::RunTool({"python3", "-c", "pass"}).status != 0) {
        GTEST_SKIP() << "python3 is not installed";
    }
    constexpr int kPoints = 100000;
    std::mt19937 random(2002);
    std::uniform_real_distribution<float> coordinate(-300, 300);
    TempFolder folder("velmora-noise");
    ASSERT_TRUE(folder.Made());
    std::string text;
    std::vector<float> ours(kPoints);
    char line[96];
    for (int i = 0; i < kPoints; ++i) {
        const QR_point3 p = {coordinate(random), coordinate(random), coordinate(random)};
        ours[static_cast<size_t>(i)] = QR_noise_noise3_improved(p);
        // Nine significant digits reproduce a float exactly, so the script works on the same
        // coordinates.
        std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", p.x, p.y, p.z);
        text += line;
    }
    const std::string points = folder.Write("points.txt", text);
    const testtools::ToolResult run = testtools::RunTool(
        {"python3", treepaths::InSource("tests/raytrace/tools/improved_noise_ref.py"), points}, 120);
    ASSERT_EQ(run.status, 0) << run.out;
    std::istringstream in(run.out);
    // Deviations are counted and judged once at the end, so a broad mismatch gives one failure
    // rather than thousands.
    int worse = 0;
    for (int i = 0; i < kPoints; ++i) {
        double theirs;
        // The script's output is read as one number per point, in input order. Output that stops
        // early fails here with the index reached.
        ASSERT_TRUE(in >> theirs) << i;
        worse += std::fabs(theirs - ours[static_cast<size_t>(i)]) > 1e-5 ? 1 : 0;
    }
    EXPECT_EQ(worse, 0);
}
