/*
 * Checks interpolation, rounding and storage of grid vertices. The bicubic and bilinear functions
 * are held against an independent Bernstein sum, corner values and a plane that the surface may
 * not leave. The last test covers raster rounding, then writes a vertex with distinct values to a
 * temporary file and reads it back, which shows the fields that are stored and those that are left
 * as they were.
 */
#include "raytrace/QR_CV.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace {

// Bernstein weights of degree 3, written out.
double Bernstein(int i, double t)
{
    // The four weights add up to 1 for every t; i must be 0 to 3.
    const double s = 1 - t;
    const double w[4] = {s * s * s, 3 * t * s * s, 3 * t * t * s, t * t * t};
    return w[i];
}

QR_CV Vertex(float x, float y, float z)
{
    // P and Pref start equal and the other fields are zero, so a test sets just what it looks at.
    QR_CV cv{};
    cv.P[0] = cv.Pref[0] = x;
    cv.P[1] = cv.Pref[1] = y;
    cv.P[2] = cv.Pref[2] = z;
    return cv;
}

TEST(QR_CV, BicubicMatchesTheBernsteinSum)
{
    // The fixed seed repeats the same points on every run, so a failure can be reproduced.
    std::mt19937 random(35217);
    std::uniform_real_distribution<float> value(-5, 5), parameter(0, 1);
    for (int n = 0; n < 200; ++n) {
        float values[16];
        for (float& v : values) {
            v = value(random);
        }
        const float u = parameter(random), v = parameter(random);
        double expected = 0;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                // The values lie in rows of four: u runs along a row and v from row to row.
                // Swapping them would show at once, since the values are random.
                expected += Bernstein(c, u) * Bernstein(r, v) * values[4 * r + c];
            }
        }
        ASSERT_NEAR(QR_bicubic(u, v, values), expected, 1e-4);
    }
}

TEST(QR_CV, BilinearCornersAndCancellingNormals)
{
    // The corners are ordered (u, v) = (0, 0), (1, 0), (0, 1), (1, 1). Only the last has a height,
    // 8, so the middle of the patch is at 8 / 4 = 2.
    QR_CV corners[4] = {Vertex(0, 0, 0), Vertex(2, 0, 0), Vertex(0, 4, 0), Vertex(2, 4, 8)};
    for (int i = 0; i < 4; ++i) {
        // Length 3 on purpose: the result must come back with length 1.
        corners[i].N[2] = 3;
        corners[i].raster[0] = 10.0f * i;
        corners[i].s = 0.25f * i;
        corners[i].t = 1 - 0.25f * i;
    }
    const QR_CV origin = QR_CV_bilerp(0, 0, corners, false);
    EXPECT_EQ(origin.P[0], 0);
    EXPECT_EQ(origin.raster[0], 0);
    EXPECT_EQ(origin.s, 0);
    EXPECT_EQ(origin.N[2], 1);
    const QR_CV far = QR_CV_bilerp(1, 1, corners, true);
    EXPECT_EQ(far.P[2], 8);
    EXPECT_EQ(far.Pref[1], 4);
    EXPECT_EQ(far.raster[0], 30);
    EXPECT_EQ(far.t, 0.25f);
    const QR_CV middle = QR_CV_bilerp(0.5f, 0.5f, corners, false);
    EXPECT_FLOAT_EQ(middle.P[2], 2);

    // Normals (0, 0, 1) on one edge and (0, 0, -1) on the other cancel halfway.
    for (int i = 0; i < 4; ++i) {
        corners[i].N[2] = i < 2 ? 1.0f : -1.0f;
    }
    // The sum is the zero vector, which cannot be scaled to length 1. It must stay zero instead of
    // turning into NaN.
    const QR_CV cancelled = QR_CV_bilerp(0.3f, 0.5f, corners, true);
    EXPECT_EQ(cancelled.N[0], 0);
    EXPECT_EQ(cancelled.N[1], 0);
    EXPECT_EQ(cancelled.N[2], 0);
}

TEST(QR_CV, BicubicOfAPlaneStaysOnIt)
{
    // The plane z = 2x - y + 1 through a warped grid of control points.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> jitter(-0.2f, 0.2f);
    QR_CV grid[16];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const float x = c + jitter(random), y = r + jitter(random);
            // Bicubic weights add up to 1, so control points on a plane keep the whole surface on
            // it, however unevenly they are spaced.
            grid[4 * r + c] = Vertex(x, y, 2 * x - y + 1);
            grid[4 * r + c].N[0] = 5;  // inner normals are not read
        }
    }
    // The four corners of the grid carry the normals and the s and t values, which are
    // interpolated between them; with 0 and 1 at the corners, s equals u and t equals v. Corner 15
    // has a normal of length 2, and the result must still have length 1.
    for (int k : {0, 3, 12, 15}) {
        grid[k].N[0] = 0;
        grid[k].N[2] = k == 15 ? 2.0f : 1.0f;
        grid[k].s = k == 3 || k == 15 ? 1.0f : 0.0f;
        grid[k].t = k >= 12 ? 1.0f : 0.0f;
    }
    for (float u : {0.0f, 0.3f, 0.71f, 1.0f}) {
        for (float v : {0.0f, 0.45f, 1.0f}) {
            const QR_CV p = QR_CV_bicubic(u, v, grid);
            EXPECT_NEAR(p.P[2], 2 * p.P[0] - p.P[1] + 1, 1e-4) << u << "," << v;
            EXPECT_NEAR(p.Pref[2], p.P[2], 1e-6);
            EXPECT_FLOAT_EQ(p.N[0], 0);
            EXPECT_FLOAT_EQ(p.N[2], 1);
            EXPECT_FLOAT_EQ(p.s, u);
            EXPECT_FLOAT_EQ(p.t, v);
        }
    }
}

TEST(QR_CV, RoundingAndTheBinaryForm)
{
    QR_CV cv = Vertex(1, 2, 3);
    cv.raster[2] = 7.5f;
    cv.surfaceTag = 42;
    // Rounding adds 0.5 and cuts toward zero, which differs from rounding down for negative
    // values: -0.7 becomes -0.2 and then 0, -1.6 becomes -1.1 and then -1.
    const struct {
        float x, expected;
    } cases[] = {{2.5f, 3}, {2.49f, 2}, {-0.7f, 0}, {-1.6f, -1}};
    for (const auto& c : cases) {
        cv.raster[0] = cv.raster[1] = c.x;
        const QR_CV r = QR_CV_round(&cv);
        EXPECT_EQ(r.raster[0], c.expected) << c.x;
        EXPECT_EQ(r.raster[1], c.expected) << c.x;
        EXPECT_EQ(r.raster[2], 7.5f);
        EXPECT_EQ(r.surfaceTag, 42);
        EXPECT_EQ(r.P[1], 2);
    }

    QR_CV full{};
    // Each component gets a value of its own, 0.5 to 20.5 here and from 100 upward below, so that
    // two fields swapped in the file cannot go unnoticed.
    float next = 0.5f;
    for (float* field :
         {full.P, full.displacement, full.Pref, full.N, full.Ng, full.NgUndisplaced, full.raster}) {
        for (int i = 0; i < 3; ++i) {
            field[i] = next++;
        }
    }
    full.s = 100;
    full.t = 101;
    full.surfaceTag = -7;
    for (int i = 0; i < 3; ++i) {
        full.Ci[i] = 200.0f + i;
        full.Oi[i] = 300.0f + i;
    }
    full.shaded = true;
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(QR_CV_writeBinary(&full, file), 0);
    EXPECT_EQ(std::ftell(file), QR_CV_BINARY_SIZE);
    // The first values on disk: P, then N.
    std::rewind(file);
    float head[6];
    ASSERT_EQ(std::fread(head, sizeof(float), 6, file), 6u);
    EXPECT_EQ(head[0], full.P[0]);
    EXPECT_EQ(head[3], full.N[0]);
    std::rewind(file);
    QR_CV back{};
    // Set beforehand to show that reading leaves a field alone when the file does not hold it;
    // shaded likewise stays false although the written vertex had it true.
    back.displacement[1] = 9;
    ASSERT_EQ(QR_CV_readBinary(&back, file), 0);
    EXPECT_EQ(back.displacement[1], 9);  // not stored
    EXPECT_FALSE(back.shaded);
    EXPECT_EQ(std::memcmp(back.P, full.P, sizeof full.P), 0);
    EXPECT_EQ(std::memcmp(back.Pref, full.Pref, sizeof full.Pref), 0);
    EXPECT_EQ(std::memcmp(back.N, full.N, sizeof full.N), 0);
    EXPECT_EQ(std::memcmp(back.Ng, full.Ng, sizeof full.Ng), 0);
    EXPECT_EQ(std::memcmp(back.NgUndisplaced, full.NgUndisplaced, sizeof full.Ng), 0);
    EXPECT_EQ(std::memcmp(back.raster, full.raster, sizeof full.raster), 0);
    EXPECT_EQ(back.s, 100);
    EXPECT_EQ(back.t, 101);
    EXPECT_EQ(back.surfaceTag, -7);
    EXPECT_EQ(back.Ci[2], 202);
    EXPECT_EQ(back.Oi[0], 300);
    // A short file leaves the record alone.
    QR_CV untouched = Vertex(4, 5, 6);
    // The file stands at its end after the full read above, so this read gets nothing, reports 1
    // and must not have touched the record.
    EXPECT_EQ(QR_CV_readBinary(&untouched, file), 1);
    EXPECT_EQ(untouched.P[0], 4);
    std::fclose(file);
}

}  // namespace
