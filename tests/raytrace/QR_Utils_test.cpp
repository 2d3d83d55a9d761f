/*
 * Pins down the small helpers shared by the renderer: the random table, rectangle, line, triangle,
 * box and plane tests, range fitting and error reporting. Many cases sit exactly on an edge or use
 * degenerate input, because callers depend on those answers. Several helpers also write through an
 * output argument, and the tests fix what it holds on a miss as well as on a hit.
 */
#include "raytrace/QR_Utils.h"

#include "raytrace/QR_Platform.h"
#include "raytrace/QR_SFMT.h"
#include "tests/raytrace/qr_test_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using qrtest::PrintCapture;

TEST(QR_Utils, TheRandomTableWrapsAndIsTheDrawsAfterSeedOne)
{
    EXPECT_EQ(QR_random(QR_RANDOM_TABLE_SIZE), QR_random(0));
    EXPECT_EQ(QR_random(-1), QR_random(QR_RANDOM_TABLE_SIZE - 1));
    // Indices wrap in both directions, however far below zero they lie. The C++ remainder of a
    // negative number is not positive, so a plain % would not be enough.
    EXPECT_EQ(QR_random(-QR_RANDOM_TABLE_SIZE - 5), QR_random(QR_RANDOM_TABLE_SIZE - 5));
    // Entry n is draw n of a generator seeded with 1, whatever other generators did meanwhile.
    QR_SFMT other;
    // Seeds and advances an unrelated generator first, to show that the table does not share its
    // state.
    QR_platform_srandom(other, 77);
    QR_platform_random(other);
    QR_SFMT reference;
    QR_platform_srandom(reference, 1);
    for (int i = 0; i < QR_RANDOM_TABLE_SIZE; ++i) {
        const float draw = QR_platform_random(reference);
        ASSERT_EQ(QR_random(i), draw) << i;
        // The range is closed: a draw of exactly 1 is allowed, so code that scales a draw into an
        // index must allow for it.
        ASSERT_TRUE(draw >= 0 && draw <= 1) << i;
    }
}

// Threads asking at once all see one table, the one a single thread reads.
TEST(QR_UtilsThreads, TheRandomTableIsMadeOnceForManyThreads)
{
    std::vector<float> seen(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // Each thread writes only its own element of a vector sized beforehand, so no lock is
        // needed; t is captured by value because the loop goes on changing it. The results are
        // read only after every join.
        threads.emplace_back([&seen, t] { seen[t] = QR_random(1000 + t); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(seen[t], QR_random(1000 + t));
    }
}

TEST(QR_Utils, RectanglesPointsAndLines)
{
    const QR_Rect r = {0, 0, 4, 2};
    EXPECT_EQ(QR_areaRect(&r), 8);
    // Points on the border and at the corners count as inside.
    const QR_point2 inside[] = {{0, 0}, {4, 2}, {2, 1}, {4, 0}};
    const QR_point2 outside[] = {{-0.001f, 1}, {4.001f, 1}, {2, 2.5f}};
    for (const QR_point2& p : inside) {
        EXPECT_EQ(QR_pointInRect(&p, &r), 1) << p.x << "," << p.y;
    }
    for (const QR_point2& p : outside) {
        EXPECT_EQ(QR_pointInRect(&p, &r), 0) << p.x << "," << p.y;
    }
    // right touches r along x = 4, which counts as an intersection of zero width; apart leaves a
    // gap of 0.5 and does not.
    const QR_Rect right = {4, 0, 6, 2}, apart = {4.5f, 0, 6, 2}, overlapping = {3, 1, 5, 5};
    QR_Rect out{};
    EXPECT_EQ(QR_sectRect(&r, &right, &out), 1);
    EXPECT_EQ(out.xmin, 4);
    EXPECT_EQ(out.xmax, 4);
    EXPECT_EQ(QR_sectRect(&r, &apart, &out), 0);
    // The output rectangle is optional, so null asks only for the yes or no.
    EXPECT_EQ(QR_sectRect(&r, &overlapping, nullptr), 1);
    EXPECT_EQ(QR_sectRect(&r, &overlapping, &out), 1);
    EXPECT_EQ(out.xmin, 3);
    EXPECT_EQ(out.ymin, 1);
    EXPECT_EQ(out.xmax, 4);
    EXPECT_EQ(out.ymax, 2);

    const struct {
        // Both end points belong to the segment, while points on its extension, such as (11, 0)
        // and (-1, 0), do not.
        int tx, ty, expected;
    } onLine[] = {{5, 0, 1}, {11, 0, 0}, {5, 1, 0}, {0, 0, 1}, {10, 0, 1}, {-1, 0, 0}};
    for (const auto& c : onLine) {
        EXPECT_EQ(QR_pointOnLine(0, 0, 10, 0, c.tx, c.ty), c.expected) << c.tx << "," << c.ty;
    }
    EXPECT_EQ(QR_pointOnLine(0, 0, 4, 4, 2, 2), 1);
    EXPECT_EQ(QR_pointOnLine(4, 4, 0, 0, 5, 5), 0);
}

TEST(QR_Utils, TrianglesAndBoxes)
{
    const QR_point3 triangle[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    QR_param2 out{};
    const QR_point2 in = {0.25f, 0.25f}, beyond = {0.6f, 0.6f}, below = {0.5f, -0.5f};
    EXPECT_EQ(QR_pointInTriangle(triangle, &in, &out), 1);
    // v is the weight of the third corner and u the sum of the second and third: 0.25 and 0.25 +
    // 0.25 = 0.5.
    EXPECT_FLOAT_EQ(out.u, 0.5f);
    EXPECT_FLOAT_EQ(out.v, 0.25f);
    EXPECT_EQ(QR_pointInTriangle(triangle, &beyond, &out), 0);
    // The parameters are written on this miss too: u = 0.6 + 0.6 = 1.2 lies beyond the limit of 1.
    EXPECT_FLOAT_EQ(out.u, 1.2f);
    EXPECT_FLOAT_EQ(out.v, 0.6f);
    EXPECT_EQ(QR_pointInTriangle(triangle, &below, &out), 0);
    EXPECT_FLOAT_EQ(out.u, 0.5f);  // v + 1
    // With its first edge vertical, the other branch.
    const QR_point3 upright[3] = {{0, 0, 0}, {0, 2, 0}, {2, 0, 0}};
    const QR_point2 near = {0.5f, 0.5f};
    EXPECT_EQ(QR_pointInTriangle(upright, &near, &out), 1);
    EXPECT_FLOAT_EQ(out.v, 0.25f);
    EXPECT_FLOAT_EQ(out.u, 0.5f);
    const QR_point3 flat[3] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}};
    EXPECT_EQ(QR_pointInTriangle(flat, &in, &out), 0);
    // Collinear corners enclose no area, so the answer is a miss with the fixed parameters u = 1
    // and v = 0.
    EXPECT_EQ(out.u, 1);
    EXPECT_EQ(out.v, 0);

    const QR_point3 lo = {0, 0, 0}, hi = {1, 1, 1};
    EXPECT_EQ(QR_pointInBox({1, 1, 1}, lo, hi), 1);
    EXPECT_EQ(QR_pointInBox({1, 1, 1.01f}, lo, hi), 0);
    EXPECT_EQ(QR_boxInBox(lo, hi, {0.5f, 0.5f, 0.5f}, {3, 3, 3}), 1);
    EXPECT_EQ(QR_boxInBox(lo, hi, {-1, -1, -1}, {2, 2, 2}), 1);  // the first inside the second
    // Two bars crossing like a plus sign: no corner inside the other.
    EXPECT_EQ(QR_boxInBox({-3, -1, -1}, {3, 1, 1}, {-1, -3, -1}, {1, 3, 1}), 0);
    const QR_point3 crossing[3] = {{-1, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {2, 2, 2}};
    EXPECT_EQ(QR_triangleInBox(crossing, lo, hi), 1);
    const QR_point3 around[3] = {{-1, -1, 0.5f}, {3, -1, 0.5f}, {-1, 3, 0.5f}};
    // This triangle covers the box's whole cross-section at z = 0.5, but none of its corners is
    // inside. A result of 0 therefore does not mean that the two are apart.
    EXPECT_EQ(QR_triangleInBox(around, lo, hi), 0);
}

TEST(QR_Utils, PlanesRangesAndErrors)
{
    // The plane z = 2 (normal (0, 0, 1), offset -2).
    QR_point3 origin = {1, 1, 0};
    // A ray parallel to the plane returns 0 and leaves the origin as it was.
    EXPECT_EQ(QR_rayPlaneIntersect(&origin, {1, 0, 0}, {0, 0, 1}, -2), 0);
    EXPECT_EQ(origin.x, 1);
    // A hit overwrites the origin with the hit point. The direction need not have unit length: (0,
    // 0, 2) reaches z = 2 at t = 1.
    EXPECT_EQ(QR_rayPlaneIntersect(&origin, {0, 0, 2}, {0, 0, 1}, -2), 1);
    EXPECT_FLOAT_EQ(origin.z, 2);
    origin = {0, 0, 5};  // the plane behind: t < 0 still hits
    // Takes the same plane arguments and gives the plane's answer: t = -3 moves z from 5 to 2.
    EXPECT_EQ(QR_raySphereIntersect(&origin, {0, 0, 1}, {0, 0, 1}, -2), 1);
    EXPECT_FLOAT_EQ(origin.z, 2);
    EXPECT_FLOAT_EQ(QR_pointPlaneDistance({3, 4, 5}, {0, 0, 2}, {0, 0, 1}), 3);
    // Only x and y are measured: 5, where the full length would be 13.
    EXPECT_FLOAT_EQ(length2({3, 4, 12}), 5);
    // An input range that is empty or reversed is treated as 0.0001 wide: 0.5 / 0.0001 * 10 =
    // 50000. The ordinary case below gives 10 + 1/4 * 10 = 12.5.
    EXPECT_FLOAT_EQ(fitToRange(2, 2, 0, 10, 2.5f), 50000);
    EXPECT_FLOAT_EQ(fitToRange(0, 4, 10, 20, 1), 12.5f);
    EXPECT_FLOAT_EQ(fitToRange(4, 0, 0, 1, 5), 10000);

    auto world = qrtest::NewWorld();
    const struct {
        int code;
        const char* text;
        int messageCode;
    } errors[] = {{1, "A file IO error has occurred.", 4},
                  {2, "Out of memory!", 1},
                  {3, "Bad parameter encountered.", 41}};
    for (const auto& e : errors) {
        PrintCapture print;
        // The next free slot is noted before the call, because that is where the new message will
        // be recorded.
        const int before = world->errorRingNext;
        QR_handleError(world.get(), e.code);
        EXPECT_NE(print.text().find(e.text), std::string::npos) << e.code;
        EXPECT_EQ(world->errorCodes[before], e.messageCode);
        EXPECT_EQ(world->errorSeverities[before], 2);
    }
    PrintCapture print;
    const int before = world->errorRingNext;
    // An unknown code is ignored altogether: nothing is printed and the ring does not advance.
    QR_handleError(world.get(), 7);
    EXPECT_EQ(print.text(), "");
    EXPECT_EQ(world->errorRingNext, before);
}

}  // namespace
