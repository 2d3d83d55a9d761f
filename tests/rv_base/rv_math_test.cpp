/*
 * Checks RV_Math's interpolation, corner cutting, noise and turbulence, and
 * RV_RandomNumberGenerator, largely against a second calculation made here or by the standard
 * library. ReferenceNoise rebuilds the noise lattice from the platform's random() and interpolates
 * it plainly; RV_Math::Noise is held to it, and the vector, turbulence and row functions are in
 * turn held to the scalar ones, often bit for bit. Tests that draw random input print their seed,
 * so that a failure can be run again. The state behind random() belongs to the whole process and
 * several tests reseed it, so none may count on what another left there.
 */
#include "rv_base/rv_math.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace {

// The lattice as the platform's own generator gives it, and noise evaluated from it step by step.
class ReferenceNoise {
public:
    // Filling the lattice reseeds the process's random(), and the order of the draws matters: the
    // last index runs fastest, and Noise reads the indices as x, y, z. A draw lies in 0 ... 2^31 -
    // 1, so the scaling brings it to -1 ... 1.
    ReferenceNoise()
    {
        srandom(666);
        for (int i = 0; i < 32; i++)
            for (int j = 0; j < 32; j++)
                for (int k = 0; k < 32; k++)
                    fL[i][j][k] = (static_cast<float>(random()) * (1.0f / 2147483648.0f)) * 2.0f - 1.0f;
    }

    // Trilinear interpolation between the eight lattice points around the scaled position. The
    // small offsets differ per axis and keep whole-number input off the lattice points; tests that
    // aim at a cell boundary must subtract them.
    float Noise(RV_Vector3 p, float amplitude, float frequency) const
    {
        float q[3] = {p.x * frequency + 0.001209f, p.y * frequency + 0.001306f, p.z * frequency + 0.001413f};
        int i0[3], i1[3];
        float f[3];
        for (int a = 0; a < 3; a++) {
            int n = static_cast<int>(std::floor(q[a]));
            // At q = -2 the floor gives n = -2, lowered here to -3, so f is 1 and the upper
            // neighbour, -2, gets the whole weight. The value is the same as with fraction 0 at
            // -2; what changes is the pair of cells read.
            if (q[a] < 0.0f && q[a] == std::floor(q[a]))
                n -= 1;  // an exact negative integer sits at fraction 1
            f[a] = q[a] - static_cast<float>(n);
            // In C++ the remainder takes the sign of n, so 32 is added and the remainder taken
            // again: -3 gives 29, and 32 gives 0. That makes the lattice repeat every 32 units in
            // both directions.
            i0[a] = ((n % 32) + 32) % 32;
            i1[a] = (((n + 1) % 32) + 32) % 32;
        }
        auto lerp = [](float a, float b, float t) { return (b - a) * t + a; };
        float c[2][2];
        for (int dz = 0; dz < 2; dz++)
            for (int dy = 0; dy < 2; dy++) {
                int j = dy ? i1[1] : i0[1];
                int k = dz ? i1[2] : i0[2];
                c[dz][dy] = lerp(fL[i0[0]][j][k], fL[i1[0]][j][k], f[0]);
            }
        // The corners were already blended along x; here y is blended within each z layer, then z
        // between the two layers.
        float v = lerp(lerp(c[0][0], c[0][1], f[1]), lerp(c[1][0], c[1][1], f[1]), f[2]);
        return v * amplitude;
    }

private:
    float fL[32][32][32];
};

// Gives access to the never-seeded mark, which a public constructor always replaces by a clock seed.
class UnseededGenerator : public RV_RandomNumberGenerator {
public:
    // Has to run after the base constructor, which has put a seed in place by then. The first draw
    // afterwards must notice the mark and seed itself.
    UnseededGenerator() { fPosition = kNeverSeeded; }
};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Smooth step, comparison, splines
// ---------------------------------------------------------------------------------------------------

TEST(RV_Math, SlerpIsAnUnclampedSmoothStep)
{
    // The expected values follow a + (b - a) * t * t * (3 - 2t) with t left as given. For t = 2
    // the factor is 4 * (3 - 4) = -4, and for t = 0.25 it is 0.0625 * 2.5 = 0.15625, which times
    // 32 is 5.
    struct Case {
        float t, a, b, expected;
    } cases[] = {
        {0.5f, 0, 10, 5}, {2, 0, 1, -4},     {0, 3, 7, 3},     {1, 3, 7, 7},
        {-1, 0, 1, 5},    {0.25f, 0, 32, 5}, {0.5f, 10, 0, 5},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(RV_Math::Slerp(c.t, c.a, c.b), c.expected) << "t " << c.t;
}

TEST(RV_Math, RealEqualIsStrict)
{
    // The difference must be less than the tolerance, not equal to it: 1 and 1.5 differ by exactly
    // 0.5 and fail at 0.5. It follows that a tolerance of 0 rejects even two equal numbers.
    struct Case {
        float a, b, tolerance;
        bool equal;
    } cases[] = {
        {1, 1.5f, 0.5f, false},     {1, 1.4f, 0.5f, true}, {1, 1, 0, false},
        {-2, -2.001f, 0.01f, true}, {3, -3, 5, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RV_Math::RealEqual(c.a, c.b, c.tolerance), c.equal) << c.a << " " << c.b;
}

// A far angle loses its whole turns at once, exactly (a turn being whatever the caller's float
// turn is); a near one, or one that is not a finite number, comes back untouched.
TEST(RV_Math, FewTurnsFromTakesAFarAnglesWholeTurnsAtOnce)
{
    const float turn = 2.0f * RV_Math::kPi;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The moves flag tells whether whole turns must come off. The threshold sits at 64 turns,
    // about 402.12: 402 from 0 stays as it is, while 720.5 loses 114 turns and becomes about 4.22.
    // Distance from the reference counts, not size, so 1e9 + 100 seen from 1e9 also stays.
    struct Case {
        const char* name;
        float a, reference;
        bool moves;
    } cases[] = {
        {"1e30 from 0", 1e30f, 0, true},
        {"-1e30 from 0", -1e30f, 0, true},
        {"3e38 from -3e38", 3e38f, -3e38f, true},
        {"0 from 1e30", 0, 1e30f, true},
        {"720.5 from 0", 720.5f, 0, true},
        {"64 turns less a little", 402.0f, 0, false},
        {"near a far reference", 1e9f + 100, 1e9f, false},
        {"3 from 1", 3, 1, false},
        {"inf", inf, 0, false},
        {"nan", nan, 0, false},
        {"nan reference", 5, nan, false},
        {"-inf reference", 5, -inf, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float got = RV_Math::FewTurnsFrom(c.a, c.reference, turn);
        if (!c.moves) {
            // Compares bytes because a NaN is unequal to itself, so EXPECT_EQ would fail on the
            // NaN case even when it came back untouched.
            EXPECT_TRUE(std::memcmp(&got, &c.a, sizeof got) == 0) << got;
            continue;
        }
        // The exact remainder in long double, then to the float nearest reference plus it.
        const long double away = static_cast<long double>(c.a) - c.reference;
        // The wider type matters: 3e38 less -3e38 is 6e38, beyond what a float can hold. The sum
        // is rounded to float once, at the end, and the result has to equal it exactly.
        const float expected = static_cast<float>(static_cast<long double>(c.reference) +
                                                  std::fmod(away, static_cast<long double>(turn)));
        EXPECT_EQ(got, expected);
        // What is left must be less than one turn from the reference. The extra term allows for
        // rounding at a large reference: near 1e30 neighbouring floats lie far more than a turn
        // apart.
        EXPECT_LE(std::fabs(static_cast<double>(got) - c.reference), turn + std::fabs(c.reference) * 1e-7);
    }
}

TEST(RV_Math, SplineInterp4HitsKeysAndStaysInRange)
{
    // The curve runs between k1 and k2; k0 and k3 just shape its slope at the two ends. Every case
    // must meet both inner keys and stay between their values, so a steep neighbour may not cause
    // an overshoot.
    struct Case {
        const char* name;
        RV_Vector2 k0, k1, k2, k3;
    } cases[] = {
        {"rise between flats", {0, 0}, {10, 0}, {20, 10}, {30, 10}},
        {"overshooting handle clamped", {0, 0}, {10, 5}, {20, 10}, {30, 0}},
        {"falling", {0, 10}, {10, 8}, {20, -4}, {30, -10}},
        {"flat segment", {0, 3}, {10, 7}, {20, 7}, {30, 1}},
        {"uneven times", {-5, 1}, {10, 2}, {12, 9}, {40, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(RV_Math::SplineInterp4(c.k1.x, c.k0, c.k1, c.k2, c.k3), c.k1.y, 1e-5f);
        EXPECT_NEAR(RV_Math::SplineInterp4(c.k2.x, c.k0, c.k1, c.k2, c.k3), c.k2.y, 1e-5f);
        // Taking the smaller and larger of the two values lets one check serve rising, falling and
        // flat segments. For the flat one the band closes to 7 plus or minus the rounding slack.
        float lo = std::fmin(c.k1.y, c.k2.y) - 1e-5f;
        float hi = std::fmax(c.k1.y, c.k2.y) + 1e-5f;
        for (int i = 0; i <= 100; i++) {
            float t = c.k1.x + (c.k2.x - c.k1.x) * (i / 100.0f);
            float v = RV_Math::SplineInterp4(t, c.k0, c.k1, c.k2, c.k3);
            ASSERT_GE(v, lo) << "t " << t;
            ASSERT_LE(v, hi) << "t " << t;
        }
    }

    // Flat outer segments give flat handles: the rise is the symmetric smooth cubic.
    RV_Vector2 k0(0, 0), k1(10, 0), k2(20, 10), k3(30, 10);
    // By symmetry, halfway in time is halfway in value: (0 + 10) / 2 = 5.
    EXPECT_NEAR(RV_Math::SplineInterp4(15, k0, k1, k2, k3), 5.0f, 1e-5f);
    // Starts below the first value, 0 at t = 10, so that the strict comparison also holds on the
    // first pass.
    float previous = -1.0f;
    for (int t = 10; t <= 20; t++) {
        float v = RV_Math::SplineInterp4(static_cast<float>(t), k0, k1, k2, k3);
        EXPECT_GT(v, previous);
        previous = v;
    }

    // The second handle 10.83 is clamped to 10: the curve reaches 10 at frame 20 without overshoot.
    RV_Vector2 j0(0, 0), j1(10, 5), j2(20, 10), j3(30, 0);
    // The 10.83 fits a handle one third of the segment before k2, on the slope from k1 to k3: the
    // slope is (0 - 5) / (30 - 10) = -0.25, and 10 + 0.25 * 10 / 3 is about 10.83.
    EXPECT_NEAR(RV_Math::SplineInterp4(20, j0, j1, j2, j3), 10.0f, 1e-5f);
    EXPECT_LE(RV_Math::SplineInterp4(19.5f, j0, j1, j2, j3), 10.0f);

    // A flat segment stays flat whatever its neighbours.
    RV_Vector2 f0(0, 3), f1(10, 7), f2(20, 7), f3(30, 1);
    EXPECT_FLOAT_EQ(RV_Math::SplineInterp4(13, f0, f1, f2, f3), 7.0f);
}

TEST(RV_Math, AlternativeSplinesHitTheirEnds)
{
    RV_Vector2 k0(0, 0), k1(10, 5), k2(20, 10), k3(30, 0);
    EXPECT_NEAR(RV_Math::SplineInterp3(10, k0, k1, k2, k3), 5.0f, 1e-5f);
    EXPECT_NEAR(RV_Math::SplineInterp3(20, k0, k1, k2, k3), 10.0f, 1e-5f);
    EXPECT_NEAR(RV_Math::SplineInterp2(10, k0, k1, k2, k3), 5.0f, 1e-5f);
    EXPECT_NEAR(RV_Math::SplineInterp2(20, k0, k1, k2, k3), 10.0f, 1e-5f);
    for (int t = 10; t <= 20; t++) {
        // These keys are the overshoot case from the SplineInterp4 test, so SplineInterp3 is also
        // held between the two inner values, 5 and 10.
        float v = RV_Math::SplineInterp3(static_cast<float>(t), k0, k1, k2, k3);
        EXPECT_GE(v, 5.0f - 1e-5f);
        EXPECT_LE(v, 10.0f + 1e-5f);
    }

    // SplineInterp is a Bezier on the four values over k0 .. k3.
    EXPECT_NEAR(RV_Math::SplineInterp(0, k0, k1, k2, k3), 0.0f, 1e-6f);
    // Unlike its siblings, this function spans all four keys: time 0 is k0 and time 30 is k3. Time
    // 15 is therefore the parameter 0.5, where the weights are 1, 3, 3, 1 over 8 and the result is
    // 45 / 8 = 5.625.
    EXPECT_NEAR(RV_Math::SplineInterp(30, k0, k1, k2, k3), 0.0f, 1e-6f);
    EXPECT_NEAR(RV_Math::SplineInterp(15, k0, k1, k2, k3), (0 + 3 * 5 + 3 * 10 + 0) / 8.0f, 1e-5f);

    // Coincident keys fall back to the unit normal instead of dividing by zero.
    RV_Vector2 same(10, 5);
    // Both outer segments have zero length here, k0 on k1 and k3 on k2, so neither gives a
    // direction. The test asks for a finite result and leaves the value open.
    float v = RV_Math::SplineInterp3(15, same, same, RV_Vector2(20, 5), RV_Vector2(20, 5));
    EXPECT_TRUE(std::isfinite(v));
}

TEST(RV_Math, CerpRunsFromY0ToY1)
{
    RV_Vector2 flat(1, 0);
    // The ends are asked for within 0.01 on a rise of 6, much looser than for the splines above.
    // Code that needs the exact end value should not rely on Cerp for it.
    EXPECT_NEAR(RV_Math::Cerp(0, 2, 8, flat, flat), 2.0f, 1e-2f);
    EXPECT_NEAR(RV_Math::Cerp(1, 2, 8, flat, flat), 8.0f, 1e-2f);
    float mid = RV_Math::Cerp(0.5f, 2, 8, flat, flat);
    EXPECT_GT(mid, 2.0f);
    EXPECT_LT(mid, 8.0f);
    // Zero tangents borrow from each other and then fall back; t outside 0 ... 1 still ends.
    EXPECT_TRUE(std::isfinite(RV_Math::Cerp(0.3f, 0, 1, RV_Vector2(0, 0), RV_Vector2(0, 0))));
    EXPECT_TRUE(std::isfinite(RV_Math::Cerp(5.0f, 0, 1, flat, flat)));
    EXPECT_TRUE(std::isfinite(RV_Math::Cerp(-5.0f, 0, 1, flat, flat)));
}

// ---------------------------------------------------------------------------------------------------
// Bezier points and corner cutting
// ---------------------------------------------------------------------------------------------------

TEST(RV_Math, BezierPoint)
{
    RV_Vector2 p[4] = {{0, 0}, {1, 2}, {3, 2}, {4, 0}};
    // At 0.5 the four points weigh 1, 3, 3, 1 over 8, which gives x = 16 / 8 = 2 and y = 12 / 8 =
    // 1.5.
    struct Case {
        float t;
        RV_Vector2 expected;
    } cases[] = {
        {0.0f, {0, 0}},
        {1.0f, {4, 0}},
        {0.5f, {(0 + 3 * 1 + 3 * 3 + 4) / 8.0f, (0 + 3 * 2 + 3 * 2 + 0) / 8.0f}},
    };
    for (const auto& c : cases) {
        RV_Vector2 v = RV_Math::BezierPoint(c.t, p);
        EXPECT_NEAR(v.x, c.expected.x, 1e-6f) << c.t;
        EXPECT_NEAR(v.y, c.expected.y, 1e-6f) << c.t;
    }

    // Each axis has a different number of threes, so mixed-up axes or weights show: at 0.5, x gets
    // 3 * 1 / 8, y gets 3 * (3 + 1) / 8 and z gets 3 * (3 + 3 + 1) / 8.
    RV_Vector3 q[4] = {{0, 0, 0}, {0, 0, 3}, {0, 3, 3}, {3, 3, 3}};
    RV_Vector3 v = RV_Math::BezierPoint(0.5f, q);
    EXPECT_NEAR(v.x, 3.0f / 8, 1e-6f);
    EXPECT_NEAR(v.y, 12.0f / 8, 1e-6f);
    EXPECT_NEAR(v.z, 21.0f / 8, 1e-6f);
}

TEST(RV_Math, SubdividePolygonCutsEveryCorner)
{
    RV_Vector2 square[4] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    RV_Vector2 out[8];
    RV_Math::SubdividePolygon(4, square, out, 0.25f, 0.75f);
    // Corner i yields two points: 0.75 along the edge that arrives, then 0.25 along the edge that
    // leaves. For corner (0, 0) the arriving edge comes from the last corner, (0, 4), and gives
    // (0, 1); the leaving one gives (1, 0). The output array must hold twice the input count.
    RV_Vector2 expected[8] = {{0, 1}, {1, 0}, {3, 0}, {4, 1}, {4, 3}, {3, 4}, {1, 4}, {0, 3}};
    for (int i = 0; i < 8; i++) {
        EXPECT_FLOAT_EQ(out[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(out[i].y, expected[i].y) << i;
    }

    // The -7 marks show whether anything was written; a count of zero or below must write nothing.
    RV_Vector2 untouched[2] = {{-7, -7}, {-7, -7}};
    RV_Math::SubdividePolygon(0, square, untouched, 0.25f, 0.75f);
    RV_Math::SubdividePolygon(-3, square, untouched, 0.25f, 0.75f);
    EXPECT_EQ(untouched[0].x, -7.0f);
}

TEST(RV_Math, SubdivideCurveKeepsTheEnds)
{
    RV_Vector2 in[3] = {{0, 0}, {4, 0}, {4, 4}};
    RV_Vector2 out[5] = {{-7, -7}, {-7, -7}, {-7, -7}, {-7, -7}, {-7, -7}};
    RV_Math::SubdivideCurve(3, in, out, 0.25f, 0.75f);
    // The first and last points are copied and only inner corners are cut: (4, 0) becomes (3, 0),
    // at 0.75 of the first edge, and (4, 1), at 0.25 of the second.
    RV_Vector2 expected[4] = {{0, 0}, {3, 0}, {4, 1}, {4, 4}};
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(out[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(out[i].y, expected[i].y) << i;
    }
    EXPECT_EQ(out[4].x, -7.0f);  // 2n - 2 points, no more

    // A single point is the exception to 2n - 2: it is copied, so the output needs room for one
    // point and not for none.
    RV_Vector2 one[2] = {{-7, -7}, {-7, -7}};
    RV_Math::SubdivideCurve(1, in, one, 0.25f, 0.75f);
    EXPECT_EQ(one[0].x, 0.0f);
    EXPECT_EQ(one[1].x, -7.0f);
    // Passing one + 1 aims any stray write at the element checked next.
    RV_Math::SubdivideCurve(0, in, one + 1, 0.25f, 0.75f);
    EXPECT_EQ(one[1].x, -7.0f);
}

// ---------------------------------------------------------------------------------------------------
// Noise lattice and noise
// ---------------------------------------------------------------------------------------------------

TEST(RV_Math, PrivateRandomMatchesThePlatformSequence)
{
    // The last two seeds have their top bit set and so are negative as 32-bit signed numbers, a
    // case the seeding arithmetic must take as the platform does.
    for (unsigned seed : {666u, 0u, 1u, 12345u, 0x80000005u, 0xffffffffu}) {
        std::printf("PrivateRandomMatchesThePlatformSequence seed %u\n", seed);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        RVi_PosixRandom ours(seed);
        srandom(seed);
        for (int i = 0; i < 40000; i++)
            ASSERT_EQ(ours.Next(), static_cast<int32_t>(random())) << "draw " << i;
    }
}

// In the order written, this is the first test here to call RV_Math::Noise, so its eight threads
// may meet while the lattice is being built. A test that calls it earlier would take that chance
// away.
TEST(RV_Math, NoiseIsBuiltOnceAcrossThreads)
{
    RV_Vector3 points[8];
    for (int i = 0; i < 8; i++)
        points[i] = RV_Vector3(0.37f * i, 1.1f * i - 3.0f, 2.9f - 0.6f * i);
    std::vector<float> results(8 * 8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
        threads.emplace_back([&, t] {
            // Each thread fills its own eight slots, so the results need no lock; t is captured by
            // value because the loop goes on changing it.
            for (int i = 0; i < 8; i++)
                results[t * 8 + i] = RV_Math::Noise(points[i], 1.0f, 1.0f);
        });
    for (std::thread& t : threads)
        t.join();
    // A thread that read a half-built lattice would differ from thread 0 at some point.
    for (int t = 1; t < 8; t++)
        for (int i = 0; i < 8; i++)
            EXPECT_EQ(results[t * 8 + i], results[i]) << "thread " << t << " point " << i;
}

TEST(RV_Math, NoiseMatchesTheReferenceLattice)
{
    ReferenceNoise reference;
    const unsigned seed = 5555u;
    std::printf("NoiseMatchesTheReferenceLattice seed %u\n", seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> coord(-100.0f, 100.0f);
    std::uniform_real_distribution<float> freq(0.01f, 4.0f);
    // Fixed points come first, for edges that random ones hardly hit: the origin, an x that the
    // offset brings to about -2, the seam at 32, and whole numbers more than one period below
    // zero.
    RV_Vector3 fixed[] = {{0, 0, 0}, {-2.001209f, 0, 0}, {31.5f, -0.5f, 63.25f}, {-40, -40, -40}};
    for (int i = 0; i < 2000; i++) {
        // Coordinates up to 100 and frequencies up to 4 reach 400 lattice units either way, so the
        // wrap is crossed many times.
        RV_Vector3 p = i < 4 ? fixed[i] : RV_Vector3(coord(rng), coord(rng), coord(rng));
        float f = i < 4 ? 1.0f : freq(rng);
        ASSERT_NEAR(RV_Math::Noise(p, 2.5f, f), reference.Noise(p, 2.5f, f), 1e-5f) << "sample " << i;
    }
}

TEST(RV_Math, NoiseLeavesTheProcessGeneratorAlone)
{
    srandom(42);
    long expected = random();
    // Seeding again makes the next draw equal expected, unless Noise has drawn from or reseeded
    // random() in between. Run alone, this test covers the building of the lattice as well.
    srandom(42);
    RV_Math::Noise(RV_Vector3(1.5f, 2.5f, 3.5f), 1.0f, 1.0f);
    EXPECT_EQ(random(), expected);
}

TEST(RV_Math, NoiseRangeAndPeriod)
{
    // Amplitudes that are zero, negative or tiny give exactly 0, whatever the point.
    EXPECT_EQ(RV_Math::Noise(RV_Vector3(1, 2, 3), 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(RV_Math::Noise(RV_Vector3(1, 2, 3), -1.0f, 1.0f), 0.0f);
    EXPECT_EQ(RV_Math::Noise(RV_Vector3(1, 2, 3), 5e-7f, 1.0f), 0.0f);

    const unsigned seed = 6666u;
    std::printf("NoiseRangeAndPeriod seed %u\n", seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> coord(-50.0f, 50.0f);
    const RV_Vector3 shifts[] = {{32, 0, 0}, {0, 32, 0}, {0, 0, 32}, {-64, 32, 96}};
    for (int i = 0; i < 500; i++) {
        RV_Vector3 p(coord(rng), coord(rng), coord(rng));
        float v = RV_Math::Noise(p, 3.0f, 1.0f);
        // Blending values that lie in -1 ... 1 cannot leave that range, so the amplitude bounds
        // the result.
        ASSERT_LE(std::fabs(v), 3.0f);
        // Whole multiples of 32 on one axis or all three must land on the same lattice points. The
        // comparison has slack because adding up to 96 to p rounds away some low bits.
        for (const RV_Vector3& s : shifts)
            ASSERT_NEAR(RV_Math::Noise(p + s, 3.0f, 1.0f), v, 1e-4f) << "sample " << i;
    }

    // Continuity across a cell boundary, and no out-of-range read for extreme or NaN input.
    float below = RV_Math::Noise(RV_Vector3(2.0f - 0.001209f - 1e-5f, 0.3f, 0.7f), 1.0f, 1.0f);
    // The noise adds 0.001209 to x, so subtracting it here puts the two samples 1e-5 either side
    // of lattice coordinate 2, where the cells read change.
    float above = RV_Math::Noise(RV_Vector3(2.0f - 0.001209f + 1e-5f, 0.3f, 0.7f), 1.0f, 1.0f);
    EXPECT_NEAR(below, above, 1e-3f);
    // From 3e9 up, the values no longer fit an int, and converting such a float to one is
    // undefined in C++. A NaN result is accepted; a finite one must still be within the amplitude.
    for (float big : {3e9f, -3e9f, 1e30f, std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()}) {
        float v = RV_Math::Noise(RV_Vector3(big, 0.5f, 0.5f), 1.0f, 1.0f);
        EXPECT_TRUE(std::isnan(v) || std::fabs(v) <= 1.0f) << big;
    }
}

TEST(RV_Math, NoiseVectors)
{
    // The vector's samples share lattice cells; each must still be the scalar field's own value.
    const struct {
        RV_Vector3 p;
        float amplitude, frequency;
    } cases[] = {
        {{1.25f, -3.5f, 7.0f}, 2.0f, 0.5f},        {{-0.0f, 0.0f, -0.0f}, 1.0f, 1.0f},
        {{-17.3f, 40.9f, -16.0f}, 24.0f, 0.0069f}, {{3e9f, -2e9f, 5e8f}, 1.0f, 1.0f},
        {{12.5f, 8.0f, 3.0f}, 5e-7f, 1.0f},        {{-31.999f, 63.5f, 0.25f}, 3.0f, 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y << ", " << c.p.z << " at " << c.frequency);
        // The y sample is taken 16 further along x, and the z sample 16 further along x and z. The
        // shift is made before the frequency applies, so at frequency 0.5 it is 8 lattice units.
        const RV_Vector3 v = RV_Math::NoiseVector(c.p, c.amplitude, c.frequency);
        EXPECT_EQ(v.x, RV_Math::Noise(c.p, c.amplitude, c.frequency));
        EXPECT_EQ(v.y, RV_Math::Noise(c.p + RV_Vector3(16, 0, 0), c.amplitude, c.frequency));
        EXPECT_EQ(v.z, RV_Math::Noise(c.p + RV_Vector3(16, 0, 16), c.amplitude, c.frequency));
    }

    RV_Vector2 flat(1.25f, -3.5f);
    for (int phase : {0, 1, 7}) {
        SCOPED_TRACE(phase);
        // Dividing by the frequency cancels the later multiplication: phase 1 gives z = 2.6, and
        // 2.6 * 0.5 is 1.3 lattice units. The expression works in double and is cast once, since
        // the results are compared exactly.
        RV_Vector3 q(flat.x, flat.y, static_cast<float>(phase * 1.3 / 0.5));
        RV_Vector2 n = RV_Math::NoiseVector2D(flat, 2.0f, 0.5f, phase);
        EXPECT_EQ(n.x, RV_Math::Noise(q, 2.0f, 0.5f));
        EXPECT_EQ(n.y, RV_Math::Noise(q + RV_Vector3(16, 0, 0), 2.0f, 0.5f));
    }
    // Each phase step moves 1.3 lattice units along z whatever the frequency.
    RV_Vector2 a = RV_Math::NoiseVector2D(RV_Vector2(0, 0), 1.0f, 1.0f, 3);
    RV_Vector2 b = RV_Math::NoiseVector2D(RV_Vector2(0, 0), 1.0f, 4.0f, 3);
    EXPECT_NEAR(a.x, b.x, 1e-5f);
}

// A row of turbulence is the scalar turbulence at each of its points, bit for bit: rows inside the
// lattice's fast range, rows starting left of 0, rows running past 1e9 lattice units, amplitudes that
// fall below the noise's floor within the octaves, and settings that give no octave at all.
TEST(RV_Math, TurbulenceRowIsTheTurbulenceOfEachPoint)
{
    // The fourth case starts at x = 990 with frequency 1e6, so it passes 1e9 lattice units at x =
    // 1000, within the row. The third runs from -45 to 44 and changes sign partway.
    const struct {
        int firstX;
        float y, z;
        int count;
        float amplitude, frequency;
    } cases[] = {
        {0, 7.0f, 0.0f, 61, 288.0f, 1.0f / 144.0f}, {16, 7.0f, 16.0f, 61, 288.0f, 1.0f / 144.0f},
        {-45, -3.0f, 2.5f, 90, 10.0f, 0.37f},       {990, 1.0f, 1.0f, 20, 1.0f, 1.0e6f},
        {5, 2.0f, 0.0f, 40, 3e-6f, 1.0f},           {0, 0.0f, 0.0f, 9, 5e-7f, 1.0f},
        {0, 0.0f, 0.0f, 9, 4.0f, 0.001f},           {3, 4.0f, 5.0f, 1, 2.0f, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.firstX << " at " << c.frequency);
        // Turbulence adds up absolute values and cannot be negative, so a slot still at -1 means
        // that the row skipped it.
        std::vector<float> row(static_cast<size_t>(c.count), -1.0f);
        RV_Math::TurbulenceRow(c.firstX, c.y, c.z, c.count, c.amplitude, c.frequency, row.data());
        for (int i = 0; i < c.count; i++) {
            const RV_Vector3 p(static_cast<float>(c.firstX + i), c.y, c.z);
            ASSERT_EQ(row[static_cast<size_t>(i)], RV_Math::Turbulence(p, c.amplitude, c.frequency)) << i;
        }
    }
}

TEST(RV_Math, TurbulenceEdgeValues)
{
    RV_Vector3 p(0.3f, 0.2f, 0.1f);
    // A frequency of 0.001 is already at the stop value and adds no octave. NaN and infinity also
    // give 0; an endless frequency would otherwise never halve its way down to the stop.
    EXPECT_EQ(RV_Math::Turbulence(p, 1.0f, 0.001f), 0.0f);
    EXPECT_EQ(RV_Math::Turbulence(p, 1.0f, 0.0f), 0.0f);
    EXPECT_EQ(RV_Math::Turbulence(p, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(RV_Math::Turbulence(p, 5e-7f, 1.0f), 0.0f);
    EXPECT_EQ(RV_Math::Turbulence(p, 1.0f, std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(RV_Math::Turbulence(p, 1.0f, std::numeric_limits<float>::infinity()), 0.0f);

    // Frequency 1 adds exactly ten octaves: 1, 1/2, ... 1/512 (1/1024 <= 0.001 stops).
    float sum = 0.0f;
    float amplitude = 1.0f, frequency = 1.0f;
    // Both values halve together, so each octave is coarser and weaker than the last. The sum runs
    // in the same direction as the function's, since another order could round differently and
    // break the exact comparison.
    for (int octave = 0; octave < 10; octave++) {
        sum += std::fabs(RV_Math::Noise(p, amplitude, frequency));
        amplitude *= 0.5f;
        frequency *= 0.5f;
    }
    EXPECT_EQ(RV_Math::Turbulence(p, 1.0f, 1.0f), sum);
    EXPECT_GE(sum, 0.0f);

    // Just above the stop value: one octave.
    EXPECT_EQ(RV_Math::Turbulence(p, 1.0f, 0.0015f), std::fabs(RV_Math::Noise(p, 1.0f, 0.0015f)));
}

TEST(RV_Math, TurbulenceVectors)
{
    RV_Vector3 p(4.5f, 1.0f, -2.0f);
    RV_Vector3 v = RV_Math::TurbulenceVector(p, 1.0f, 0.25f);
    EXPECT_EQ(v.x, RV_Math::Turbulence(p, 1.0f, 0.25f));
    EXPECT_EQ(v.y, RV_Math::Turbulence(p + RV_Vector3(16, 0, 0), 1.0f, 0.25f));
    EXPECT_EQ(v.z, RV_Math::Turbulence(p + RV_Vector3(16, 0, 16), 1.0f, 0.25f));

    RV_Vector2 flat(4.5f, 1.0f);
    RV_Vector3 q(flat.x, flat.y, static_cast<float>(2 * 1.3 / 0.25));
    RV_Vector2 c = RV_Math::TurbulenceVector2D(flat, 1.0f, 0.25f, 2);
    // The flat version takes 0.5 off each component and TurbulenceVector does not, so the two
    // differ by that constant and the flat one can go down to -0.5.
    EXPECT_EQ(c.x, RV_Math::Turbulence(q, 1.0f, 0.25f) - 0.5f);
    EXPECT_EQ(c.y, RV_Math::Turbulence(q + RV_Vector3(16, 0, 0), 1.0f, 0.25f) - 0.5f);
}

// ---------------------------------------------------------------------------------------------------
// RV_RandomNumberGenerator
// ---------------------------------------------------------------------------------------------------

TEST(RV_RandomNumberGenerator, ReferenceSequenceForSeed5489)
{
    RV_RandomNumberGenerator seeded;
    seeded.Seed(5489u);
    UnseededGenerator unseeded;
    // 5489 is the customary default seed of MT19937, and the numbers below are its first and
    // ten-thousandth outputs. The unseeded generator must give the same sequence.
    uint32_t first = seeded.genrand_int32();
    EXPECT_EQ(first, 3499211612u);
    EXPECT_EQ(unseeded.genrand_int32(), 3499211612u);
    uint32_t a = 0, b = 0;
    // Starts at 2 as draw 1 was compared above; when the loop ends, a holds draw 10000.
    for (int i = 2; i <= 10000; i++) {
        a = seeded.genrand_int32();
        b = unseeded.genrand_int32();
        ASSERT_EQ(a, b) << "draw " << i;
    }
    EXPECT_EQ(a, 4123659995u);
}

TEST(RV_RandomNumberGenerator, MatchesTheStandardEngine)
{
    for (unsigned seed : {0u, 1u, 19650218u, 0xdeadbeefu}) {
        std::printf("MatchesTheStandardEngine seed %u\n", seed);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        RV_RandomNumberGenerator ours;
        ours.Seed(seed);
        std::mt19937 ref(seed);
        for (int i = 0; i < 2000; i++) {
            uint32_t r = static_cast<uint32_t>(ref());
            // One reference draw per turn proves that each of the four methods uses up exactly one
            // 32-bit number. A method that took two would put all later draws out of step.
            switch (i % 4) {
                case 0:
                    ASSERT_EQ(ours.genrand_int32(), r);
                    break;
                case 1:
                    ASSERT_EQ(ours.Random(), static_cast<int>(r >> 1));
                    break;
                case 2:
                    ASSERT_EQ(ours.FRandom(), static_cast<float>(r) * (1.0f / 4294967296.0f));
                    break;
                default:
                    ASSERT_EQ(ours.FRandomSgn(),
                              2.0f * (static_cast<float>(r) * (1.0f / 4294967296.0f)) - 1.0f);
            }
        }
    }
}

TEST(RV_RandomNumberGenerator, RangesReseedAndCopy)
{
    const unsigned seed = 7777u;
    std::printf("RangesReseedAndCopy seed %u\n", seed);
    RV_RandomNumberGenerator g;
    g.Seed(seed);
    for (int i = 0; i < 5000; i++) {
        float f = g.FRandom();
        ASSERT_GE(f, 0.0f);
        // The upper bound is included: the largest 32-bit draw rounds up to 2^32 as a float, and
        // scaling makes that exactly 1.
        ASSERT_LE(f, 1.0f);
        float s = g.FRandomSgn();
        ASSERT_GE(s, -1.0f);
        ASSERT_LE(s, 1.0f);
        ASSERT_GE(g.Random(), 0);
    }

    // By now 15000 numbers are drawn, so the copies are made partway through a block of the
    // 624-word state. They have to carry the position as well as the words.
    RV_RandomNumberGenerator copy(g);
    RV_RandomNumberGenerator assigned;
    assigned = g;
    for (int i = 0; i < 1000; i++) {
        uint32_t v = g.genrand_int32();
        ASSERT_EQ(copy.genrand_int32(), v);
        ASSERT_EQ(assigned.genrand_int32(), v);
    }

    // Seeding a used generator must also reset its position, or it would fall out of step with the
    // fresh one.
    g.Seed(seed);
    RV_RandomNumberGenerator fresh;
    fresh.Seed(seed);
    for (int i = 0; i < 1000; i++)
        ASSERT_EQ(g.genrand_int32(), fresh.genrand_int32());
}
