#include "rv_base/rv_math.h"

#include <cmath>
#include <ctime>

// ---------------------------------------------------------------------------------------------------
// Splines, smooth step, Bezier points
// ---------------------------------------------------------------------------------------------------

namespace {

constexpr float kFlat = 1e-6f;
constexpr float kThird = 1.0f / 3.0f;     // 0.33333334
constexpr float kSlopeThird = 0.333333f;  // the six-digit handle factor of the slope case

inline float Clamp(float v, float lo, float hi)
{
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v;
}

// Cubic Bezier on the values y1, c1, c2, y2 at s in 0 ... 1.
inline float Bezier1D(float s, float y1, float c1, float c2, float y2)
{
    float u = 1.0f - s;
    return u * u * u * y1 + 3.0f * s * u * u * c1 + 3.0f * s * s * u * c2 + s * s * s * y2;
}

// Evaluates the segment k1 .. k2 with the handle values c1, c2, optionally clamped into the key range;
// the time parameter is linear.
inline float SegmentValue(float t, const RV_Vector2& k1, const RV_Vector2& k2, float c1, float c2, bool clamp)
{
    if (clamp) {
        float lo = k1.y < k2.y ? k1.y : k2.y;
        float hi = k1.y < k2.y ? k2.y : k1.y;
        c1 = Clamp(c1, lo, hi);
        c2 = Clamp(c2, lo, hi);
    }
    float s = (t - k1.x) / (k2.x - k1.x);
    return Bezier1D(s, k1.y, c1, c2, k2.y);
}

}  // namespace

float RV_Math::FewTurnsFrom(float a, float reference, float turn)
{
    const double away = static_cast<double>(a) - static_cast<double>(reference);
    if (!std::isfinite(away) || !(turn > 0.0f) || std::fabs(away) <= 64.0 * static_cast<double>(turn))
        return a;
    return static_cast<float>(static_cast<double>(reference) + std::fmod(away, static_cast<double>(turn)));
}

float RV_Math::Slerp(float t, float a, float b)
{
    return a + (b - a) * (3.0f * t * t - 2.0f * t * t * t);
}

bool RV_Math::RealEqual(float a, float b, float tolerance)
{
    return std::fabs(a - b) < tolerance;
}

// Handles of a flat neighbour segment stay flat; otherwise the handle follows the slope of the
// neighbouring keys (Catmull-Rom like), and both handles are clamped so the value never overshoots.
float RV_Math::SplineInterp4(float t, const RV_Vector2& k0, const RV_Vector2& k1, const RV_Vector2& k2,
                             const RV_Vector2& k3)
{
    float c1, c2;
    float dy = k2.y - k1.y;
    if (std::fabs(dy) < kFlat) {
        c1 = k1.y + dy * kThird;
        c2 = k2.y - dy * kThird;
    } else {
        if (std::fabs(k1.y - k0.y) < kFlat)
            c1 = k1.y + (k1.y - k0.y) * kThird;
        else
            c1 = k1.y + ((k2.y - k0.y) / (k2.x - k0.x)) * ((k2.x - k1.x) * kSlopeThird);
        if (std::fabs(k3.y - k2.y) < kFlat)
            c2 = k2.y - (k3.y - k2.y) * kThird;
        else
            c2 = k2.y - ((k3.y - k1.y) / (k3.x - k1.x)) * ((k2.x - k1.x) * kSlopeThird);
    }
    return SegmentValue(t, k1, k2, c1, c2, true);
}

float RV_Math::SplineInterp3(float t, const RV_Vector2& k0, const RV_Vector2& k1, const RV_Vector2& k2,
                             const RV_Vector2& k3)
{
    RV_Vector2 dA = (k2 - (k0 + k2) * 0.5f).Norm();
    RV_Vector2 dB = (k1 - (k1 + k3) * 0.5f).Norm();
    float len = (k2 - k1).Mag() * kSlopeThird;
    RV_Vector2 p1 = k1 + dA * len;
    RV_Vector2 p2 = k2 + dB * len;
    return SegmentValue(t, k1, k2, p1.y, p2.y, true);
}

float RV_Math::SplineInterp2(float t, const RV_Vector2& k0, const RV_Vector2& k1, const RV_Vector2& k2,
                             const RV_Vector2& k3)
{
    RV_Vector2 dA = (k2 - (k0 + k2) * 0.5f).Norm();
    RV_Vector2 dB = (k1 - (k1 + k3) * 0.5f).Norm();
    float len = (k2 - k1).Mag();
    RV_Vector2 p1 = k1 + (dA * len) * 0.3f;
    RV_Vector2 p2 = k2 + (dB * len) * 0.3f;
    return SegmentValue(t, k1, k2, p1.y, p2.y, false);
}

float RV_Math::SplineInterp(float t, const RV_Vector2& k0, const RV_Vector2& k1, const RV_Vector2& k2,
                            const RV_Vector2& k3)
{
    float s = (t - k0.x) / (k3.x - k0.x);
    return Bezier1D(s, k0.y, k1.y, k2.y, k3.y);
}

// The curve lies in the plane z = 0 with x as the curve's time; the parameter whose x equals t is
// found by bisection, which also ends once the step no longer changes s (t outside 0 ... 1).
float RV_Math::Cerp(float t, float y0, float y1, const RV_Vector2& tangent0, const RV_Vector2& tangent1)
{
    RV_Vector3 S(0.0f, y0, 0.0f);
    RV_Vector3 E(1.0f, y1, 0.0f);
    RV_Vector3 T0(tangent0.x, tangent0.y, 0.0f);
    RV_Vector3 T1(tangent1.x, tangent1.y, 0.0f);
    if (T0.Mag() < kFlat)
        T0.Set(T1.y, -T1.x, 0.0f);
    if (T1.Mag() < kFlat)
        T1.Set(T0.y, -T0.x, 0.0f);
    T0.NormMe();
    T1.NormMe();

    RV_Vector3 D = E - S;
    RV_Vector3 dir = D.Cross(T0).Cross(T0).Norm();
    if (D.Dot(dir) < 0.0f)
        dir = dir * -1.0f;
    RV_Vector3 c1 = S + dir * 0.3333f;
    if (c1.x < S.x)
        c1.x = S.x;

    dir = D.Cross(T1).Cross(T1).Norm();
    if (D.Dot(dir) > 0.0f)
        dir = dir * -1.0f;
    RV_Vector3 c2 = E + dir * 0.3333f;
    if (c2.x > E.x)
        c2.x = E.x;

    float s = 0.5f;
    float step = 0.25f;
    float x = 0.125f * S.x + 0.375f * c1.x + 0.375f * c2.x + 0.125f * E.x;
    while (std::fabs(x - t) > 1e-4f) {
        float next = x > t ? s - step : s + step;
        if (next == s)
            break;
        s = next;
        x = Bezier1D(s, S.x, c1.x, c2.x, E.x);
        step *= 0.5f;
    }
    return Bezier1D(s, y0, c1.y, c2.y, y1);
}

namespace {

// The cubic through p[0..3] at t, by its Bernstein weights.
template <class V>
V CubicAt(float t, const V* p)
{
    float u = 1.0f - t;
    float b0 = u * u * u;
    float b1 = 3.0f * t * u * u;
    float b2 = 3.0f * t * t * u;
    float b3 = t * t * t;
    return p[0] * b0 + p[1] * b1 + p[2] * b2 + p[3] * b3;
}

}  // namespace

RV_Vector2 RV_Math::BezierPoint(float t, const RV_Vector2* p)
{
    return CubicAt(t, p);
}

RV_Vector3 RV_Math::BezierPoint(float t, const RV_Vector3* p)
{
    return CubicAt(t, p);
}

// ---------------------------------------------------------------------------------------------------
// Corner cutting
// ---------------------------------------------------------------------------------------------------

void RV_Math::SubdividePolygon(int n, const RV_Vector2* in, RV_Vector2* out, float a, float b)
{
    for (int i = 0; i < n; i++) {
        const RV_Vector2& prev = in[i == 0 ? n - 1 : i - 1];
        const RV_Vector2& next = in[i == n - 1 ? 0 : i + 1];
        out[2 * i] = prev * a + in[i] * b;
        out[2 * i + 1] = next * a + in[i] * b;
    }
}

void RV_Math::SubdivideCurve(int n, const RV_Vector2* in, RV_Vector2* out, float a, float b)
{
    if (n <= 0)
        return;
    int k = 0;
    out[k++] = in[0];
    if (n == 1)
        return;
    for (int i = 1; i < n - 1; i++) {
        out[k++] = in[i - 1] * a + in[i] * b;
        out[k++] = in[i + 1] * a + in[i] * b;
    }
    out[k] = in[n - 1];
}

// ---------------------------------------------------------------------------------------------------
// Noise lattice and noise
// ---------------------------------------------------------------------------------------------------

namespace {

constexpr int kLattice = 32;
constexpr int kLatticeMask = kLattice - 1;

struct NoiseLattice {
    float v[kLattice][kLattice][kLattice];  // [x][y][z], each in -1 ... 1
};

// The sequence of srandom(666) + random(), from a private generator: the table is made by the
// compiler, so it neither reseeds nor advances the process's random() and needs no start-up work.
constexpr NoiseLattice BuildNoiseLattice()
{
    NoiseLattice lattice{};
    RVi_PosixRandom rng(666);
    const float kInv2p31 = 1.0f / 2147483648.0f;
    for (int i = 0; i < kLattice; i++)
        for (int j = 0; j < kLattice; j++)
            for (int k = 0; k < kLattice; k++)
                lattice.v[i][j][k] = (static_cast<float>(rng.Next()) * kInv2p31) * 2.0f - 1.0f;
    return lattice;
}

constexpr NoiseLattice kNoiseLattice = BuildNoiseLattice();

// Cell of q along one axis: the truncation less one for q < 0 (so -2 lies in cell -3 with fraction
// 1), the fraction q - cell, and the cell's two lattice indexes mod 32.
inline void LatticeCell(float q, int& i0, int& i1, float& f)
{
    if (q > -1.0e9f && q < 1.0e9f) {
        int cell = static_cast<int>(q);
        if (q < 0.0f)
            cell -= 1;
        f = q - static_cast<float>(cell);
        i0 = cell & kLatticeMask;
        i1 = (cell + 1) & kLatticeMask;
        return;
    }
    // Beyond 1e9 every float is a multiple of 64, so the cell index is 0 (or -1 for negatives);
    // NaN takes cell 0 rather than an undefined conversion.
    if (q < 0.0f) {
        i0 = kLatticeMask;
        i1 = 0;
        f = 1.0f;
    } else {
        i0 = 0;
        i1 = 1;
        f = 0.0f;
    }
}

inline float Lerp(float a, float b, float f)
{
    return (b - a) * f + a;
}

// The field's offsets, added after scaling by frequency, keep integer points off the lattice.
constexpr float kOffsetX = 0.001209f;
constexpr float kOffsetY = 0.001306f;
constexpr float kOffsetZ = 0.001413f;

struct Cell {
    int i0, i1;  // lattice indexes of the cell's two sides, mod 32 (i1 = i0 + 1 mod 32)
    float f;     // fraction of q across the cell
};

inline Cell CellOf(float q)
{
    Cell c;
    LatticeCell(q, c.i0, c.i1, c.f);
    return c;
}

// The lattice interpolated along x, then y, then z.
inline float Trilinear(const Cell& x, const Cell& y, const Cell& z)
{
    const auto& L = kNoiseLattice.v;
    float e00 = Lerp(L[x.i0][y.i0][z.i0], L[x.i1][y.i0][z.i0], x.f);
    float e10 = Lerp(L[x.i0][y.i1][z.i0], L[x.i1][y.i1][z.i0], x.f);
    float e01 = Lerp(L[x.i0][y.i0][z.i1], L[x.i1][y.i0][z.i1], x.f);
    float e11 = Lerp(L[x.i0][y.i1][z.i1], L[x.i1][y.i1][z.i1], x.f);
    float layer0 = Lerp(e00, e10, y.f);
    float layer1 = Lerp(e01, e11, y.f);
    return Lerp(layer0, layer1, z.f);
}

}  // namespace

float RV_Math::Noise(RV_Vector3 p, float amplitude, float frequency)
{
    if (amplitude < 1e-6f)
        return 0.0f;
    const RV_Vector3 q = p * frequency + RV_Vector3(kOffsetX, kOffsetY, kOffsetZ);
    return Trilinear(CellOf(q.x), CellOf(q.y), CellOf(q.z)) * amplitude;
}

namespace {

// The vector forms sample their scalar field at p for x, 16 lattice units along x for y and along x
// and z for z, so that the components do not follow each other.
inline RV_Vector3 ForY(const RV_Vector3& p)
{
    return p + RV_Vector3(16.0f, 0.0f, 0.0f);
}
inline RV_Vector3 ForZ(const RV_Vector3& p)
{
    return p + RV_Vector3(16.0f, 0.0f, 16.0f);
}

// Point (x, y) at z = phase * 1.3 / frequency: the field scales the point by frequency, so this lands
// phase * 1.3 lattice units along z whatever the frequency.
inline RV_Vector3 PhasePoint(const RV_Vector2& p, float frequency, int phase)
{
    return RV_Vector3(p.x, p.y, static_cast<float>(phase * 1.3 / frequency));
}

}  // namespace

// The three samples share their y cell, the last two their x cell and the first two their z cell
// (adding 0 leaves a coordinate's cell as it is), so five cells serve nine.
RV_Vector3 RV_Math::NoiseVector(RV_Vector3 p, float amplitude, float frequency)
{
    if (amplitude < 1e-6f)
        return RV_Vector3(0.0f, 0.0f, 0.0f);
    const Cell x = CellOf(p.x * frequency + kOffsetX);
    const Cell x16 = CellOf((p.x + 16.0f) * frequency + kOffsetX);
    const Cell y = CellOf(p.y * frequency + kOffsetY);
    const Cell z = CellOf(p.z * frequency + kOffsetZ);
    const Cell z16 = CellOf((p.z + 16.0f) * frequency + kOffsetZ);
    return RV_Vector3(Trilinear(x, y, z) * amplitude, Trilinear(x16, y, z) * amplitude,
                      Trilinear(x16, y, z16) * amplitude);
}

RV_Vector2 RV_Math::NoiseVector2D(const RV_Vector2& p, float amplitude, float frequency, int phase)
{
    const RV_Vector3 q = PhasePoint(p, frequency, phase);
    return RV_Vector2(Noise(q, amplitude, frequency), Noise(ForY(q), amplitude, frequency));
}

// Octaves run down from the given frequency with the largest amplitude first. A NaN or infinite
// frequency gives 0: halving would never reach the stop value.
float RV_Math::Turbulence(const RV_Vector3& p, float amplitude, float frequency)
{
    if (amplitude < 1e-6f || !(frequency > 0.001f) || !std::isfinite(frequency))
        return 0.0f;
    float sum = 0.0f;
    do {
        sum += std::fabs(Noise(p, amplitude, frequency));
        frequency *= 0.5f;
        amplitude *= 0.5f;
    } while (frequency > 0.001f);
    return sum;
}

RV_Vector3 RV_Math::TurbulenceVector(RV_Vector3 p, float amplitude, float frequency)
{
    return RV_Vector3(Turbulence(p, amplitude, frequency), Turbulence(ForY(p), amplitude, frequency),
                      Turbulence(ForZ(p), amplitude, frequency));
}

namespace {

// One octave of Turbulence along a row: y and z, and so the lattice's (y, z) corners, are the row's.
// Each of the 32 x cells keeps its four corner values and the differences Lerp takes along x, so a
// point costs its x cell and seven Lerps, the same operations in the same order as Noise.
void AddOctaveRow(int firstX, float y, float z, int count, float amplitude, float frequency, float* out)
{
    const Cell cy = CellOf(y * frequency + kOffsetY);
    const Cell cz = CellOf(z * frequency + kOffsetZ);
    const auto& L = kNoiseLattice.v;
    float base[kLattice][4];
    float step[kLattice][4];
    for (int i = 0; i < kLattice; i++) {
        const int j = (i + 1) & kLatticeMask;
        const float a[4] = {L[i][cy.i0][cz.i0], L[i][cy.i1][cz.i0], L[i][cy.i0][cz.i1], L[i][cy.i1][cz.i1]};
        const float b[4] = {L[j][cy.i0][cz.i0], L[j][cy.i1][cz.i0], L[j][cy.i0][cz.i1], L[j][cy.i1][cz.i1]};
        for (int k = 0; k < 4; k++) {
            base[i][k] = a[k];
            step[i][k] = b[k] - a[k];
        }
    }
    auto add = [&](int i, int cell, float fx) {
        const float* a = base[cell];
        const float* d = step[cell];
        const float e00 = d[0] * fx + a[0];
        const float e10 = d[1] * fx + a[1];
        const float e01 = d[2] * fx + a[2];
        const float e11 = d[3] * fx + a[3];
        const float layer0 = Lerp(e00, e10, cy.f);
        const float layer1 = Lerp(e01, e11, cy.f);
        out[i] += std::fabs(Lerp(layer0, layer1, cz.f) * amplitude);
    };
    auto qAt = [&](int i) { return static_cast<float>(firstX + i) * frequency + kOffsetX; };
    // q grows along the row, so its two ends bound it: where all of it is in 0 ... 1e9, a cell is the
    // truncation, as LatticeCell finds it there, without its tests.
    if (count > 0 && qAt(0) >= 0.0f && qAt(count - 1) < 1.0e9f) {
        for (int i = 0; i < count; i++) {
            const float q = qAt(i);
            const int cell = static_cast<int>(q);
            add(i, cell & kLatticeMask, q - static_cast<float>(cell));
        }
        return;
    }
    for (int i = 0; i < count; i++) {
        const Cell cx = CellOf(qAt(i));
        add(i, cx.i0, cx.f);
    }
}

}  // namespace

void RV_Math::TurbulenceRow(int firstX, float y, float z, int count, float amplitude, float frequency,
                            float* out)
{
    for (int i = 0; i < count; i++)
        out[i] = 0.0f;
    if (amplitude < 1e-6f || !(frequency > 0.001f) || !std::isfinite(frequency))
        return;
    do {
        if (!(amplitude < 1e-6f))  // Noise gives 0 there
            AddOctaveRow(firstX, y, z, count, amplitude, frequency, out);
        frequency *= 0.5f;
        amplitude *= 0.5f;
    } while (frequency > 0.001f);
}

RV_Vector2 RV_Math::TurbulenceVector2D(const RV_Vector2& p, float amplitude, float frequency, int phase)
{
    const RV_Vector3 q = PhasePoint(p, frequency, phase);
    const float centre = 0.5f * amplitude;
    return RV_Vector2(Turbulence(q, amplitude, frequency) - centre,
                      Turbulence(ForY(q), amplitude, frequency) - centre);
}

// ---------------------------------------------------------------------------------------------------
// RVi_PosixRandom
// ---------------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------------
// RV_RandomNumberGenerator (MT19937)
// ---------------------------------------------------------------------------------------------------

namespace {

constexpr int kMtM = 397;
constexpr uint32_t kMtMatrixA = 0x9908b0dfu;
constexpr uint32_t kMtUpper = 0x80000000u;
constexpr uint32_t kMtLower = 0x7fffffffu;
constexpr uint32_t kMtDefaultSeed = 5489u;

}  // namespace

RV_RandomNumberGenerator::RV_RandomNumberGenerator()
    : fState(new uint32_t[kStateSize]), fPosition(kNeverSeeded)
{
    Seed(static_cast<unsigned int>(clock()));
}

RV_RandomNumberGenerator::~RV_RandomNumberGenerator() = default;

RV_RandomNumberGenerator::RV_RandomNumberGenerator(const RV_RandomNumberGenerator& other)
    : fState(new uint32_t[kStateSize]), fPosition(other.fPosition)
{
    for (int i = 0; i < kStateSize; i++)
        fState[i] = other.fState[i];
}

RV_RandomNumberGenerator& RV_RandomNumberGenerator::operator=(const RV_RandomNumberGenerator& other)
{
    if (this != &other) {
        for (int i = 0; i < kStateSize; i++)
            fState[i] = other.fState[i];
        fPosition = other.fPosition;
    }
    return *this;
}

void RV_RandomNumberGenerator::Seed(unsigned int seed)
{
    uint32_t* mt = fState.get();
    mt[0] = seed;
    for (int i = 1; i < kStateSize; i++)
        mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + static_cast<uint32_t>(i);
    fPosition = kStateSize;
}

uint32_t RV_RandomNumberGenerator::genrand_int32()
{
    uint32_t* mt = fState.get();
    if (fPosition >= kStateSize) {
        if (fPosition == kNeverSeeded)
            Seed(kMtDefaultSeed);
        int k = 0;
        for (; k < kStateSize - kMtM; k++) {
            uint32_t y = (mt[k] & kMtUpper) | (mt[k + 1] & kMtLower);
            mt[k] = mt[k + kMtM] ^ (y >> 1) ^ ((y & 1u) ? kMtMatrixA : 0u);
        }
        for (; k < kStateSize - 1; k++) {
            uint32_t y = (mt[k] & kMtUpper) | (mt[k + 1] & kMtLower);
            mt[k] = mt[k + (kMtM - kStateSize)] ^ (y >> 1) ^ ((y & 1u) ? kMtMatrixA : 0u);
        }
        uint32_t y = (mt[kStateSize - 1] & kMtUpper) | (mt[0] & kMtLower);
        mt[kStateSize - 1] = mt[kMtM - 1] ^ (y >> 1) ^ ((y & 1u) ? kMtMatrixA : 0u);
        fPosition = 0;
    }

    uint32_t y = mt[fPosition++];
    y ^= (y >> 11);
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= (y >> 18);
    return y;
}

// Round to nearest float, then scale by 2^-32: draws from 4294967168 up give exactly 1.
float RV_RandomNumberGenerator::FRandom()
{
    return static_cast<float>(genrand_int32()) * (1.0f / 4294967296.0f);
}

float RV_RandomNumberGenerator::FRandomSgn()
{
    return 2.0f * FRandom() - 1.0f;
}

int RV_RandomNumberGenerator::Random()
{
    return static_cast<int>(genrand_int32() >> 1);
}
