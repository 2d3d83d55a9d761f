/*
 * Checks the shading builtins against values worked out by hand, one family to a test: steps and
 * curves, colours, points and transforms, splines, and ray, Fresnel and sphere mapping. The
 * functions are called directly with plain values and need no world or other set-up. Much of the
 * weight lies on edge inputs such as NaN, empty intervals, indices out of range and null outputs,
 * where a result is pinned that the plain formula would not give.
 */
#include "raytrace/QR_Builtins.h"

#include "tests/raytrace/qr_expect_colour.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(QR_Builtins, StepsRampsAndCurves)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float value, expected;
    };
    // The calls run while the table is built. Worked values: smoothstep at 0.25 is 0.25 * 0.25 *
    // (3 - 0.5) = 0.15625; cubic weighs its four values as a Bezier, so 0, 1, 1, 0 at 0.5 give
    // 0.375 + 0.375; trilerp weights of 0, 1, 1 pick the seventh of the eight values. gammacorrect
    // takes the exponent first: -3 squared is 9, and -4 to the power 0.5, which has no real value,
    // counts as 0.
    const Case cases[] = {
        {step(0.5f, 0.5f), 1},
        {step(0.5f, 0.4f), 0},
        {step(nan, 1), 0},
        {smoothstep(1, 1, 1), 1},
        {smoothstep(2, 1, 1.5f), 0},
        {smoothstep(0, 1e-11f, 5e-12f), 0},
        {smoothstep(0, 1, 0.5f), 0.5f},
        {smoothstep(0, 1, 0.25f), 0.15625f},
        {linearstep(0, 4, 1), 0.25f},
        {linearstep(1, 1, 1), 1},
        {mixfloat(2, 4, 0.25f), 2.5f},
        {abs(-3, 9), 3},
        {cubic(0.5f, 0, 1, 1, 0), 0.75f},
        {cubic(1, 1, 2, 3, 4), 4},
        {trilerp(0.5f, 0.5f, 0.5f, 0, 1, 0, 1, 0, 1, 0, 1), 0.5f},
        {trilerp(0, 1, 1, 0, 0, 0, 0, 0, 0, 7, 0), 7},
        {bias(0.3f, 0.5f), 0.3f},
        {bias(0, 2), 0},
        {gain(0.5f, 0.5f), 0.5f},
        {gain(0.25f, 0.5f), 0.25f},
        {gammacorrect(0.5f, -4), 0},
        {gammacorrect(2, -3), 9},
        {gammacorrect(0, 0), 0},
        {atan_yoverx(1, 2, 3), 0},
        {log_base(1, 2, 3), 0},
        {filterstep(0.5f, 0.5f, 0.2f), 0.5f},
        {filterstep(0.5f, 9, 0), 0},
        {filterstep(0, -1, 1), 0},
        {filterstep(0, 5, 1), 1},
    };
    for (const Case& c : cases) {
        // A NaN result fails here too, because its difference from the expected value is not
        // within the tolerance. The case number is the position in the table, from 0.
        EXPECT_NEAR(c.value, c.expected, 1e-6f) << "case " << (&c - cases);
    }
    // bias 0 or less counts as 1e-5: a steep curve, not a failure.
    EXPECT_GT(bias(0.5f, 0), 0.0f);
    // At 0.5 the usual bias curve returns the bias itself, so the result should be near 1e-5,
    // between the two bounds.
    EXPECT_LT(bias(0.5f, 0), 1e-3f);
}

TEST(QR_Builtins, ChannelsAndColourSpaces)
{
    QR_rgbColor c = {0.1f, 0.2f, 0.3f};
    EXPECT_EQ(comp(c, 1), 0.2f);
    // An index that is no whole channel number reads as 0, and setting channel 3 below changes
    // nothing.
    EXPECT_EQ(comp(c, 1.5f), 0);
    setcomp(&c, 3, 9);
    qrtest::ExpectColor(c, 0.1f, 0.2f, 0.3f);
    setcomp(&c, 2, 9);
    EXPECT_EQ(c.b, 9);
    // The tolerance of about 0.001 applies to the size of each channel's difference, whatever its
    // sign.
    EXPECT_EQ(compareColors({0, 0, 0}, {0.00099f, -0.0009f, 0}), 1);
    EXPECT_EQ(compareColors({0, 0, 0}, {0.0011f, 0, 0}), 0);
    EXPECT_FLOAT_EQ(deltaE_rgb({3, 4, 0}), 5);
    EXPECT_FLOAT_EQ(dot_color({1, 2, 3}, {4, 5, 6}), 32);
    qrtest::ExpectColor(mixColor({0, 0, 0}, {2, 4, 8}, 0.25f), 0.5f, 1, 2);
    qrtest::ExpectColor(promoteFloat_color(0.7f), 0.7f, 0.7f, 0.7f);
    QR_rgbColor copy{};
    copyColor(&c, &copy);
    EXPECT_EQ(copy.b, 9);

    struct Hsv {
        QR_rgbColor in;
        float h, s, v;
    };
    // Hue runs in sixths of a turn up to and including 1: pure red is 1, not 0, and 0 is left for
    // colours without a hue, such as grey and black.
    for (const Hsv& t :
         {Hsv{{1, 0, 0}, 1, 1, 1}, Hsv{{0, 1, 0}, 1.0f / 3, 1, 1}, Hsv{{0.5f, 0.5f, 0.5f}, 0, 0, 0.5f},
          Hsv{{0, 0, 0}, 0, 0, 0}, Hsv{{0, 0, 1}, 2.0f / 3, 1, 1}, Hsv{{1, 0, 1}, 5.0f / 6, 1, 1}}) {
        const QR_hsvColor hsv = rgb2hsv(t.in);
        EXPECT_NEAR(hsv.h, t.h, 1e-6f);
        EXPECT_NEAR(hsv.s, t.s, 1e-6f);
        EXPECT_NEAR(hsv.v, t.v, 1e-6f);
    }
    qrtest::ExpectColor(hsv2rgb({1, 1, 1}), 1, 0, 0);
    qrtest::ExpectColor(hsv2rgb({0.3f, 0, 0.4f}), 0.4f, 0.4f, 0.4f);
    // The two spaces treat a hue out of range differently. HSV gives black for -0.25, while HSL
    // wraps it: -1/6 becomes 5/6, magenta, and 1000.5 becomes 0.5, cyan.
    qrtest::ExpectColor(hsv2rgb({-0.25f, 1, 1}), 0, 0, 0);
    qrtest::ExpectColor(hsv2rgb({0.5f, 1, 1}), 0, 1, 1);
    qrtest::ExpectColor(hsl2rgb({0.3f, 1, 0}), 0, 0, 0);
    qrtest::ExpectColor(hsl2rgb({-1.0f / 6, 1, 0.5f}), 1, 0, 1, 1e-5f);
    qrtest::ExpectColor(hsl2rgb({1000.5f, 1, 0.5f}), 0, 1, 1);
    qrtest::ExpectColor(hsl2rgb({0.5f, 1, 0.5f}), 0, 1, 1);
    qrtest::ExpectColor(hsl2rgb({std::numeric_limits<float>::quiet_NaN(), 1, 0.5f}), 0, 0, 0);
    // Round trips through both spaces.
    for (QR_rgbColor in :
         {QR_rgbColor{0.2f, 0.4f, 0.8f}, QR_rgbColor{0.9f, 0.1f, 0.3f}, QR_rgbColor{0.3f, 0.7f, 0.2f}}) {
        // The three colours have blue, red and green as their largest channel, so each hue case is
        // used. The red one has more blue than green, which puts its raw hue below 0 and makes it
        // wrap.
        const QR_rgbColor viaHsv = hsv2rgb(rgb2hsv(in));
        qrtest::ExpectColor(viaHsv, in.r, in.g, in.b, 1e-5f);
        const QR_hslColor hsl = rgb2hsl(in);
        qrtest::ExpectColor(hsl2rgb(hsl), in.r, in.g, in.b, 1e-5f);
    }
    const QR_hslColor grey = rgb2hsl({0.4f, 0.4f, 0.4f});
    EXPECT_EQ(grey.s, 0);
    EXPECT_FLOAT_EQ(grey.l, 0.4f);
}

TEST(QR_Builtins, PointsRotationAndTheProjectiveTransform)
{
    QR_point3 p = {1, 2, 3};
    EXPECT_EQ(xcomp(p) + ycomp(p) + zcomp(p), 6);
    setxcomp(&p, 4);
    setycomp(&p, 5);
    setzcomp(&p, 6);
    EXPECT_EQ(p.x + p.y + p.z, 15);
    EXPECT_EQ(area(p), 0);
    // Angles are in degrees. A quarter turn about y takes x to +z, which fixes the direction of
    // rotation.
    const QR_point3 r = rotatePoint({1, 0, 0}, 0, 90, 0);
    EXPECT_NEAR(r.x, 0, 1e-6f);
    EXPECT_NEAR(r.y, 0, 1e-6f);
    EXPECT_NEAR(r.z, 1, 1e-6f);
    const QR_point3 same = rotatePoint({1, 2, 3}, 0, 0, 0);
    EXPECT_EQ(same.x, 1);
    EXPECT_EQ(same.z, 3);
    const QR_point3 z = rotatePoint({1, 0, 0}, 0, 0, 90);  // about z: x toward -y
    EXPECT_NEAR(z.y, -1, 1e-6f);
    const float halve[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2};
    // The last matrix row gives w = 2. It divides x and y, but z keeps its 6.
    const QR_point3 h = NonUniformTransform({2, 4, 6}, halve);
    EXPECT_EQ(h.x, 1);
    EXPECT_EQ(h.y, 2);
    EXPECT_EQ(h.z, 6);
    // Here w is 0 and no division takes place. The 1 in the fourth place is a translation in x, so
    // x is 2 + 1 = 3.
    const float flat[16] = {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    const QR_point3 u = NonUniformTransform({2, 4, 6}, flat);
    EXPECT_EQ(u.x, 3);
    EXPECT_EQ(u.y, 4);
    EXPECT_EQ(u.z, 6);
}

TEST(QR_Builtins, SplinesThroughTheirInnerKnots)
{
    // The colour ramp's six knots: K1 at 0, K2 at 1/3, K3 at 2/3, K4 at 1 and beyond.
    const QR_rgbColor K[4] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0.5f, 0.5f, 0.5f}};
    // The outer knots mirror the second one through the first, and likewise at the far end. The
    // curve does not pass through them: six knots make three spans, from ramp[1] to ramp[4].
    const QR_rgbColor ramp[6] = {
        {2 * K[0].r - K[1].r, 2 * K[0].g - K[1].g, 2 * K[0].b - K[1].b}, K[0], K[1], K[2], K[3],
        {2 * K[3].r - K[2].r, 2 * K[3].g - K[2].g, 2 * K[3].b - K[2].b}};
    const float at[] = {0, 1.0f / 3, 2.0f / 3, 1};
    for (int i = 0; i < 4; ++i) {
        qrtest::ExpectColor(color_spline(at[i], 6, ramp), K[i].r, K[i].g, K[i].b, 1e-5f);
    }
    qrtest::ExpectColor(color_spline(-1, 6, ramp), K[0].r, K[0].g, K[0].b);
    qrtest::ExpectColor(color_spline(7, 6, ramp), K[3].r, K[3].g, K[3].b, 1e-6f);
    QR_rgbColor many[32] = {};
    // With 32 knots there are 29 spans, and 0.5 falls at 14.5, among knots 14 to 17. Knot 5 must
    // have no influence there, nor knot 3 among the 1024 points below.
    many[5] = {1, 1, 1};
    qrtest::ExpectColor(color_spline(0.5f, 32, many), 0, 0, 0);
    static QR_point3 points[1024];
    points[3] = {5, 5, 5};
    const QR_point3 origin = point_spline(0.5f, 1024, points);
    EXPECT_EQ(origin.x + origin.y + origin.z, 0);
    // Knots on a line reproduce the line between knot 1 and knot n - 2.
    const float line[7] = {-1, 0, 1, 2, 3, 4, 5};
    for (float x : {0.0f, 0.1f, 0.37f, 0.5f, 0.9f, 1.0f}) {
        // Seven knots make four spans, from the value 0 at knot 1 to 4 at knot 5, hence 4x. NaN,
        // below, is taken as the start of the curve.
        EXPECT_NEAR(float_spline(x, 7, line), 4 * x, 1e-5f) << x;
    }
    EXPECT_NEAR(float_spline(std::numeric_limits<float>::quiet_NaN(), 7, line), 0, 1e-6f);
    const QR_point3 knots[4] = {{0, 0, 0}, {1, 2, 3}, {2, 4, 6}, {3, 6, 9}};
    const QR_point3 mid = point_spline(0.5f, 4, knots);
    EXPECT_NEAR(mid.y, 3, 1e-5f);
}

TEST(QR_Builtins, RaySphereFresnelAndSphereMap)
{
    float t0 = -7, t1 = -7;
    EXPECT_EQ(raysphere({-3, 0, 0}, {1, 0, 0}, 1, 0, &t0, &t1), 2);
    EXPECT_EQ(t0, 2);
    EXPECT_EQ(t1, 4);
    t0 = t1 = -7;
    // From inside the sphere one crossing lies ahead. It goes to t0, and t1 keeps its old value.
    EXPECT_EQ(raysphere({0, 0, 0}, {1, 0, 0}, 1, 0, &t0, &t1), 1);
    EXPECT_EQ(t0, 1);
    EXPECT_EQ(t1, -7);
    t0 = -7;
    EXPECT_EQ(raysphere({0, 5, 0}, {1, 0, 0}, 1, 0, &t0, &t1), 0);  // a miss writes nothing
    EXPECT_EQ(t0, -7);
    EXPECT_EQ(raysphere({-3, 1, 0}, {1, 0, 0}, 1, 0, &t0, nullptr), 1);  // grazing
    EXPECT_EQ(t0, 3);
    EXPECT_EQ(raysphere({3, 0, 0}, {1, 0, 0}, 1, 0, nullptr, nullptr), 0);  // behind the start

    float kr = -1, kt = -1;
    fresnel({0, 0, -1}, {0, 0, 1}, 1.5f, &kr, &kt);
    EXPECT_EQ(kt, 1);
    EXPECT_EQ(kr, 0);
    fresnel({0, 0, -0.25f}, {0, 0, 1}, 1.5f, &kr, &kt);
    EXPECT_FLOAT_EQ(kt, 0.5f);
    EXPECT_FLOAT_EQ(kr, 0.5f);
    fresnel({1, 0, 0}, {0, 0, 1}, 1.5f, &kr, &kt);
    EXPECT_EQ(kt, 1);
    fresnel({0, 0, -1}, {0, 0, 1}, 1.5f, nullptr, nullptr);

    struct Map {
        QR_point3 d;
        double s, t;
    };
    // s is the angle about z as a fraction of a turn, with 0 given as 1; t runs from 0 at +z to 1
    // at -z. The vectors of length 2 and 3 show that length does not matter.
    for (const Map& m : {Map{{1, 0, 0}, 1, 0.5}, Map{{0, 0, 1}, 1, 0}, Map{{0, 1, 0}, 0.25, 0.5},
                         Map{{-2, 0, 0}, 0.5, 0.5}, Map{{0, 0, -3}, 1, 1}}) {
        double s = -1, t = -1;
        spheremap(m.d, &s, &t);
        EXPECT_NEAR(s, m.s, 1e-9);
        EXPECT_NEAR(t, m.t, 1e-9);
    }
}
