// RV_Math: the numeric functions animation and drawing share (channel splines, Bezier points, smooth
// step, corner cutting, value noise and turbulence); stateless apart from the process-wide noise lattice.
// RV_RandomNumberGenerator: an MT19937 generator with its own state (owns its 624-word state array).
#pragma once

#include "rv_base/rv_vector.h"

#include <cstdint>
#include <memory>

class RV_Math {
public:
    // π in single precision, the one value every angle of the 2D half uses; in double precision
    // where the arithmetic around it is (the libraries' degrees, window functions).
    static constexpr float kPi = 3.14159265358979323846f;
    static constexpr double kPiDouble = 3.14159265358979323846;

    RV_Math() {}

    // a + (b - a) * (3t^2 - 2t^3); t is not clamped.
    static float Slerp(float t, float a, float b);
    // |a - b| < tolerance (strict).
    static bool RealEqual(float a, float b, float tolerance);
    // a less the whole turns that bring it within one turn of reference, at once (the exact
    // remainder, in double), when it lies more than 64 turns away; a nearer a, or a non-finite a
    // or reference, comes back as it is. A caller's own stepping into its range then takes a few
    // steps at most, and gives bit for bit what it gave before for every angle that near.
    static float FewTurnsFrom(float a, float reference, float turn);

    // Splines between key k1 and k2 at time t; keys are (time, value) with k0..k3 consecutive.
    // SplineInterp4 is the channel spline: the result stays within the values of k1 and k2.
    static float SplineInterp4(float t, const RV_Vector2& k0, const RV_Vector2& k1, const RV_Vector2& k2,
                               const RV_Vector2& k3);
    static float SplineInterp3(float t, const RV_Vector2& k0, const RV_Vector2& k1, const RV_Vector2& k2,
                               const RV_Vector2& k3);
    static float SplineInterp2(float t, const RV_Vector2& k0, const RV_Vector2& k1, const RV_Vector2& k2,
                               const RV_Vector2& k3);
    // A plain cubic Bezier on the four values over the time span k0 .. k3.
    static float SplineInterp(float t, const RV_Vector2& k0, const RV_Vector2& k1, const RV_Vector2& k2,
                              const RV_Vector2& k3);
    // Value at fraction t (0 ... 1) of a curve from (0, y0) to (1, y1) shaped by the two tangents.
    static float Cerp(float t, float y0, float y1, const RV_Vector2& tangent0, const RV_Vector2& tangent1);

    // Point at t of the cubic Bezier with the four control points p[0..3].
    static RV_Vector2 BezierPoint(float t, const RV_Vector2* p);
    static RV_Vector3 BezierPoint(float t, const RV_Vector3* p);

    // Corner cutting with weights a (neighbour) and b (the point itself), into caller-sized arrays:
    // a closed polygon of n points gives 2n points, an open polyline 2n - 2 (one point gives one);
    // n <= 0 writes nothing.
    static void SubdividePolygon(int n, const RV_Vector2* in, RV_Vector2* out, float a, float b);
    static void SubdivideCurve(int n, const RV_Vector2* in, RV_Vector2* out, float a, float b);

    // Value noise in -amplitude ... amplitude, continuous, repeating every 32 lattice units; the point
    // is scaled by frequency. Amplitudes below 1e-6 give 0. The lattice is a constant table.
    static float Noise(RV_Vector3 p, float amplitude, float frequency);
    static RV_Vector3 NoiseVector(RV_Vector3 p, float amplitude, float frequency);
    // Samples at z = phase * 1.3 lattice units; frequency must not be 0.
    static RV_Vector2 NoiseVector2D(const RV_Vector2& p, float amplitude, float frequency, int phase);

    // Sum of |Noise| over octaves halving frequency and amplitude until frequency <= 0.001 (frequency 1
    // gives ten octaves); 0 for amplitude < 1e-6 or frequency <= 0.001.
    static float Turbulence(const RV_Vector3& p, float amplitude, float frequency);
    static RV_Vector3 TurbulenceVector(RV_Vector3 p, float amplitude, float frequency);
    // Turbulence at the points (firstX + i, y, z), i = 0 ... count - 1, into out[i]: the same values
    // as Turbulence, with each octave's lattice rows for the row looked up once.
    static void TurbulenceRow(int firstX, float y, float z, int count, float amplitude, float frequency,
                              float* out);
    // Centred: each component less 0.5 * amplitude.
    static RV_Vector2 TurbulenceVector2D(const RV_Vector2& p, float amplitude, float frequency, int phase);
};

class RV_RandomNumberGenerator {
public:
    // Seeds with the processor time from clock(); call Seed() for a repeatable sequence.
    RV_RandomNumberGenerator();
    ~RV_RandomNumberGenerator();
    RV_RandomNumberGenerator(const RV_RandomNumberGenerator& other);  // copies the state
    RV_RandomNumberGenerator& operator=(const RV_RandomNumberGenerator& other);

    void Seed(unsigned int seed);  // the standard MT19937 initialisation
    uint32_t genrand_int32();      // the next tempered 32-bit output
    float FRandom();               // float(draw) * 2^-32: 0 ... 1, 1 included
    float FRandomSgn();            // 2 * FRandom() - 1
    int Random();                  // draw >> 1: 0 ... 2147483647

protected:
    static constexpr int kStateSize = 624;
    static constexpr int kNeverSeeded = kStateSize + 1;

    std::unique_ptr<uint32_t[]> fState;  // owns kStateSize words
    int fPosition;                       // next word to temper; kStateSize: regenerate first
};

// Internal: glibc's random() (the TYPE_3 additive feedback generator, r[i] = r[i-3] + r[i-31]) with
// its own state, seeded exactly as srandom() seeds it, so the noise lattice equals the sequence of
// srandom(666) + random() without touching the process's generator.
class RVi_PosixRandom {
public:
    // srandom(): r[0] = seed (0 becomes 1), r[i] = 16807 * r[i-1] mod (2^31 - 1) by Schrage's method
    // for i < 31, then 310 outputs discarded. Constant-evaluable, so tables built from it can be.
    constexpr explicit RVi_PosixRandom(unsigned int seed)
    {
        int32_t word = static_cast<int32_t>(seed == 0 ? 1 : seed);
        fState[0] = static_cast<uint32_t>(word);
        for (int i = 1; i < 31; i++) {
            const int64_t hi = word / 127773;
            const int64_t lo = word % 127773;
            int64_t next = 16807 * lo - 2836 * hi;
            if (next < 0)
                next += 2147483647;
            word = static_cast<int32_t>(next);
            fState[i] = static_cast<uint32_t>(word);
        }
        for (int i = 0; i < 310; i++)
            Next();
    }
    // 0 ... 2^31 - 1, as random() returns: r[i] = r[i-3] + r[i-31] mod 2^32 without its lowest bit.
    constexpr int32_t Next()
    {
        const uint32_t val = fState[fFront] + fState[fRear];
        fState[fFront] = val;
        if (++fFront >= 31)
            fFront = 0;
        if (++fRear >= 31)
            fRear = 0;
        return static_cast<int32_t>(val >> 1);
    }

private:
    uint32_t fState[31] = {};  // the lagged ring
    int fFront = 3;            // index of r[i-3], the word updated next
    int fRear = 0;             // index of r[i-31]
};

// Internal: folds value into a generator seed (a hash-combine step, then MurmurHash3's finaliser).
// Render code chains it over a layer's own values, the frame and a stream number, so generators
// seeded with the result draw the same sequence for the same frame on any thread, in any run.
inline uint32_t RVi_MixSeed(uint32_t seed, uint32_t value)
{
    uint32_t h = seed ^ (value + 0x9E3779B9u + (seed << 6) + (seed >> 2));
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}
