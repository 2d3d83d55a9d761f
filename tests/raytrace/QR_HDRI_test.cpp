/*
 * Checks how an angular-map environment is projected onto nine spherical-harmonic coefficients,
 * and the diffuse light computed back from them, against values known in closed form. Synthetic
 * maps go through QR_HDRI_prefilter, and the coefficients of one of them are copied into a light
 * for calculateDiffuseIBL, so an error in either step shows in the irradiance. A second test
 * compares the basis functions alone with scipy, which runs in a separate Python process; without
 * it that test is skipped.
 */
#include "raytrace/QR_HDRI.h"

#include "raytrace/QR_Lights.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tree_paths.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// An angular map of `size` pixels whose radiance in direction (x, y, z) is radiance(z).
template <typename Radiance>
std::vector<float> AngularMap(int size, Radiance&& radiance)
{
    std::vector<float> image(static_cast<size_t>(size) * size * 3);
    const double h = size * 0.5;
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < size; ++j) {
            // The image centre looks along +z and the rim of the inscribed circle along -z. With
            // size 256, h is 128: row 128, column 128 has r = 0 and z = 1, while row 128, column
            // 64 has r = 0.5 and z = 0. The corners lie beyond r = 1 and are clamped to z = -1.
            const double u = (j - h) / h, v = (h - i) / h, r = std::sqrt(u * u + v * v);
            const float value = static_cast<float>(radiance(std::cos(M_PI * std::min(r, 1.0))));
            for (int c = 0; c < 3; ++c) {
                image[(static_cast<size_t>(i) * size + j) * 3 + c] = value;
            }
        }
    }
    return image;
}

}  // namespace

TEST(QR_HDRI, ConstantAndLinearEnvironments)
{
    EXPECT_EQ(QR_HDRI_sinc(0), 1);
    EXPECT_EQ(QR_HDRI_sinc(0.00005f), 1);
    EXPECT_NEAR(QR_HDRI_sinc(static_cast<float>(M_PI / 2)), 2 / M_PI, 1e-6);
    // The array starts uninitialised, so the zeros expected below can only come from the call:
    // size 0 without an image still has to write the coefficients.
    float coeffs[9][3];
    QR_HDRI_prefilter(0, nullptr, coeffs);
    for (auto& k : coeffs) {
        EXPECT_EQ(k[0] + k[1] + k[2], 0);
    }
    // White: L00 = 0.282095 x 4 pi, the rest 0.
    const std::vector<float> white = AngularMap(256, [](double) { return 1.0; });
    QR_HDRI_prefilter(256, white.data(), coeffs);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(coeffs[0][c], 0.282095 * 4 * M_PI, 0.01 * 3.545);
        for (int k = 1; k < 9; ++k) {
            EXPECT_NEAR(coeffs[k][c], 0, 0.03) << k;
        }
    }
    // L = 1 + z: L00 ~ 3.545, L10 ~ 2.047, and the irradiance at +z is pi + 2 pi / 3.
    const std::vector<float> linear = AngularMap(512, [](double z) { return 1 + z; });
    float co[9][3];
    QR_HDRI_prefilter(512, linear.data(), co);
    // Over the sphere the constant part gives 0.282095 x 4 pi = 3.545, and the z part gives
    // 0.488603 x 4 pi / 3 = 2.047, which is stored at index 2.
    EXPECT_NEAR(co[0][1], 3.545, 0.01 * 3.545);
    EXPECT_NEAR(co[2][1], 2.047, 0.01 * 2.047);
    for (int k : {1, 3, 4, 5, 6, 7, 8}) {
        EXPECT_NEAR(co[k][1], 0, 0.03) << k;
    }
    // An image light of strength 1 and white light carrying them as "co0" .. "co8".
    QR_Light light{};
    light.originalIntensity = 1;
    light.theColor = {1, 1, 1};
    for (int k = 0; k < 9; ++k) {
        light.params_c[k] = {co[k][0], co[k][1], co[k][2]};
    }
    const QR_rgbColor E = calculateDiffuseIBL(&light, {0, 0, 1});
    EXPECT_NEAR(E.r, M_PI + 2 * M_PI / 3, 0.01 * 5.236);
    // Intensity and colour scale the result; a zero normal leaves c4 L00 - c5 L20.
    light.originalIntensity = 2;
    // The factors multiply: red doubles (2 x 1), green keeps its old value (2 x 0.5) and blue goes
    // black (2 x 0).
    light.theColor = {1, 0.5f, 0};
    const QR_rgbColor scaled = calculateDiffuseIBL(&light, {0, 0, 1});
    EXPECT_NEAR(scaled.r, 2 * E.r, 1e-4);
    EXPECT_NEAR(scaled.g, E.g, 1e-4);
    EXPECT_EQ(scaled.b, 0);
    light.originalIntensity = 1;
    light.theColor = {1, 1, 1};
    const QR_rgbColor zero = calculateDiffuseIBL(&light, {0, 0, 0});
    EXPECT_NEAR(zero.r, 0.886227f * co[0][0] - 0.247708f * co[6][0], 1e-5);
    EXPECT_EQ(calculateDiffuseIBL(nullptr, {0, 0, 1}).r, 0);
}

TEST(QR_HDRI, TheBasisMatchesScipysSphericalHarmonics)
{
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    if (testtools::RunTool({python, "-c", "import scipy.special"}).status != 0) {
        GTEST_SKIP() << "python3 with scipy is not installed";
    }
    std::mt19937 random(114);
    std::normal_distribution<double> gauss;
    TempFolder folder("velmora-sh");
    ASSERT_TRUE(folder.Made());
    std::string text;
    std::vector<std::vector<float>> ours;
    char line[96];
    for (int i = 0; i < 1000; ++i) {
        // Three Gaussian values divided by their length give directions spread evenly over the
        // sphere.
        double d[3] = {gauss(random), gauss(random), gauss(random)};
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const float x = static_cast<float>(d[0] / length), y = static_cast<float>(d[1] / length),
                    z = static_cast<float>(d[2] / length);
        // With the colour (1, 0, 0) and a factor of 1, channel 0 ends up holding the bare value of
        // each basis function.
        float basis[9][3] = {};
        const float one[3] = {1, 0, 0};
        QR_HDRI_updatecoeffs(one, 1, x, y, z, basis);
        ours.push_back({});
        for (auto& k : basis) {
            ours.back().push_back(k[0]);
        }
        // Nine significant digits bring a float back unchanged, so both sides evaluate the same
        // direction.
        std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", x, y, z);
        text += line;
    }
    const std::string directions = folder.Write("directions.txt", text);
    const testtools::ToolResult run =
        testtools::RunTool({python, treepaths::InSource("tests/raytrace/tools/sh_ref.py"), directions}, 120);
    ASSERT_EQ(run.status, 0) << run.out;
    std::istringstream in(run.out);
    for (size_t i = 0; i < ours.size(); ++i) {
        // The nine numbers of a direction must come in the order of our coefficients; output that
        // ends early fails at the read.
        for (int k = 0; k < 9; ++k) {
            double theirs;
            ASSERT_TRUE(in >> theirs) << i;
            ASSERT_NEAR(ours[i][static_cast<size_t>(k)], theirs, 2e-6)
                << "direction " << i << " function " << k;
        }
    }
}
