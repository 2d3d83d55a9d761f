/*
 * Evaluates lattice noise at a point and combines it into octave sums and products. The public
 * functions are thin wrappers: each fractal one hands a base noise function, classic or improved,
 * to a shared routine that rescales the point for each octave. The base functions get their tables
 * through T(), which builds them on first use, so callers need no set-up order. Non-finite
 * coordinates give 0 before a table is read. Table contents depend on the exact order of draws in
 * Build, so reordering them there changes the classic noise everywhere.
 */
#include "raytrace/QR_Noise.h"

#include "raytrace/QR_Builtins.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_SFMT.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr int kCells = 256;
constexpr int kEntries = 2 * kCells + 2;  // 514
// Shuffled indices run from 0 to 257 and a cell adds at most 255, so the largest lookup is 257 +
// 255 = 512, inside the 514 entries. This is why the classic lookups need no mask after adding.
constexpr int kShuffled = kCells + 2;     // 258
// A multiple of 256, so adding it moves a coordinate without changing its cell number.
constexpr double kOffset = 4096;
constexpr int kMaxFilteredOctaves = 256;  // beyond that no sum changes, and no call can hang

// The improved-noise reference permutation.
constexpr int kPermutation[kCells] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,
    69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,
    94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136,
    171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122,
    60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161,
    1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169, 200, 196, 135, 130, 116, 188, 159, 86,
    164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250, 124, 123, 5,   202, 38,  147, 118, 126,
    255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189, 28,  42,  223, 183, 170, 213,
    119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,   129, 22,  39,  253,
    19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,  242, 193,
    238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,
    222, 114, 67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// The classic functions hash through p and take gradients from g1, g2 or g3 by dimension; improved
// noise reads only its own array.
struct Tables {
    int p[kEntries];
    float g1[kEntries];
    float g2[kEntries][2];
    float g3[kEntries][3];
    int improved[2 * kCells];
};

// Written only by Build under sBuilt; other code reaches it through the const reference from T().
Tables sTables;
std::once_flag sBuilt;

void Normalise(float* v, int n)
{
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        sum += static_cast<double>(v[i]) * v[i];
    }
    // A zero vector has no direction and stays zero, which avoids dividing by zero.
    if (sum == 0) {
        return;
    }
    const double scale = 1 / std::sqrt(sum);
    for (int i = 0; i < n; ++i) {
        v[i] = static_cast<float>(v[i] * scale);
    }
}

// The classic tables from consecutive draws of a private generator seeded with 1 (draw k is draw
// k mod 624, so the block is drawn once and read cyclically), then the improved table.
void Build()
{
    Tables& t = sTables;
    QR_SFMT generator;
    QR_platform_srandom(generator, 1);
    float block[624];
    for (float& v : block) {
        v = QR_platform_random(generator);
    }
    size_t draw = 0;
    auto next = [&block, &draw]() { return block[draw++ % 624]; };
    auto signedDraw = [&next]() { return static_cast<float>(1 - 2.0 * next()); };
    // One pass takes six draws, in the order g1, g2, g3. A draw of 0.25 becomes 1 - 0.5 = 0.5.
    for (int i = 0; i < kShuffled; ++i) {
        t.p[i] = i;
        t.g1[i] = signedDraw();
        t.g2[i][0] = signedDraw();
        t.g2[i][1] = signedDraw();
        Normalise(t.g2[i], 2);
        t.g3[i][0] = signedDraw();
        t.g3[i][1] = signedDraw();
        t.g3[i][2] = signedDraw();
        Normalise(t.g3[i], 3);
    }
    // Swaps from the top down, with j taken from all 258 entries. A draw of 0.5 gives 32768 % 258
    // = 2. The gradients stay in place; only the indices to them move.
    for (int i = kShuffled - 1; i > 0; --i) {
        const int j = static_cast<int>(next() * 65536.0f) % kShuffled;
        std::swap(t.p[i], t.p[j]);
    }
    // Runs after the shuffle so that the copy holds the final order: entry 258 + i repeats entry
    // i.
    for (int i = 0; i < kCells; ++i) {
        t.p[kShuffled + i] = t.p[i];
        t.g1[kShuffled + i] = t.g1[i];
        t.g2[kShuffled + i][0] = t.g2[i][0];
        t.g2[kShuffled + i][1] = t.g2[i][1];
        for (int k = 0; k < 3; ++k) {
            t.g3[kShuffled + i][k] = t.g3[i][k];
        }
        t.improved[i] = t.improved[kCells + i] = kPermutation[i];
    }
}

// Threads that arrive during the build wait in call_once, so the returned tables are complete.
const Tables& T()
{
    std::call_once(sBuilt, Build);
    return sTables;
}

// The whole part of v toward zero; 0 where the conversion has no defined result (NaN, beyond 2^31).
double Whole(double v)
{
    return std::fabs(v) < 2147483647.0 ? std::trunc(v) : 0.0;
}

// The lattice setup of one coordinate: cells b0, b1 and offsets r0, r1.
void Setup(float v, int* b0, int* b1, double* r0, double* r1)
{
    // The offset makes truncation act as floor for v from -4096 up. For v = -1.25, t is 4094.75,
    // so b0 = 4094 & 255 = 254, b1 = 255, r0 = 0.75 and r1 = -0.25. When b0 is 255, b1 wraps to 0.
    const double t = v + kOffset;
    const double whole = Whole(t);
    *b0 = static_cast<int>(static_cast<int64_t>(whole) & (kCells - 1));
    *b1 = (*b0 + 1) & (kCells - 1);
    *r0 = std::fabs(t) < 2147483647.0 ? t - whole : 0.0;
    *r1 = *r0 - 1;
}

// Rises from 0 to 1 with zero slope at both ends, so neighbouring cells join without a crease. At
// 0.25 it gives 0.0625 * 2.5 = 0.15625.
double SCurve(double t)
{
    return t * t * (3 - 2 * t);
}

double Lerp(double t, double a, double b)
{
    return a + t * (b - a);
}

float Improved3(float x, float y, float z)
{
    if (!(std::isfinite(x) && std::isfinite(y) && std::isfinite(z))) {
        return 0;  // no lattice cell: nothing is looked up
    }
    const int* p = T().improved;
    auto cell = [](float v, float* fraction) {
        // Floor keeps the fraction in the cell for negative input too: -1.25 gives -2, fraction
        // 0.75 and cell 254.
        const float f = std::floor(v);
        if (!(std::fabs(f) < 2147483647.0f)) {
            *fraction = 0;
            return 0;
        }
        *fraction = v - f;
        return static_cast<int>(static_cast<int64_t>(f) & 255);
    };
    float fx, fy, fz;
    const int X = cell(x, &fx), Y = cell(y, &fy), Z = cell(z, &fz);
    // Both the first and second derivatives vanish at 0 and 1, unlike SCurve, where only the first
    // does. At 0.5 it gives 0.125 * 4 = 0.5.
    auto fade = [](float t) { return t * t * t * (t * (t * 6 - 15) + 10); };
    // Dot product of the offset with a direction chosen by the low four bits, each having two
    // components of 1 or -1. Hash 5, for example, gives -gx + gz.
    auto grad = [](int hash, float gx, float gy, float gz) {
        const int h = hash & 15;
        const float u = h < 8 ? gx : gy;
        const float v = h < 4 ? gy : h == 12 || h == 14 ? gx : gz;
        return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
    };
    auto lerp = [](float t, float a, float b) { return a + t * (b - a); };
    const float u = fade(fx), v = fade(fy), w = fade(fz);
    // Hashes the corners one axis at a time. A table value and a cell are each at most 255, so the
    // sum is at most 510 and the + 1 neighbour 511, the last entry of the doubled table.
    const int A = p[X] + Y, AA = p[A] + Z, AB = p[A + 1] + Z;
    const int B = p[X + 1] + Y, BA = p[B] + Z, BB = p[B + 1] + Z;
    return lerp(w,
                lerp(v, lerp(u, grad(p[AA], fx, fy, fz), grad(p[BA], fx - 1, fy, fz)),
                     lerp(u, grad(p[AB], fx, fy - 1, fz), grad(p[BB], fx - 1, fy - 1, fz))),
                lerp(v, lerp(u, grad(p[AA + 1], fx, fy, fz - 1), grad(p[BA + 1], fx - 1, fy, fz - 1)),
                     lerp(u, grad(p[AB + 1], fx, fy - 1, fz - 1), grad(p[BB + 1], fx - 1, fy - 1, fz - 1))));
}

QR_point3 Scale(QR_point3 p, float f)
{
    return {p.x * f, p.y * f, p.z * f};
}

// f ^ -H, 0 for f = 0 and for a negative f with a fractional exponent.
float Weight(float f, float H)
{
    const double e = -static_cast<double>(H);
    // pow would give infinity for 0 with a positive H, and NaN for a negative base with a
    // fractional exponent; returning 0 drops that octave instead.
    if (f == 0 || (f < 0 && std::fmod(e, 1.0) != 0)) {
        return 0;
    }
    return static_cast<float>(std::pow(static_cast<double>(f), e));
}

float Octaves(float octaves)
{
    // The negated test also sends NaN to 1, so the loops that use this count run between 1 and 27
    // times.
    return !(octaves >= 1) ? 1.0f : std::min(octaves, 27.0f);
}

using Noise = float (*)(QR_point3);

float FBm(Noise noise, QR_point3 p, float H, float lacunarity, float octaves)
{
    // f and p are scaled together, so f is the frequency of the octave being sampled, relative to
    // the original point.
    const float n = Octaves(octaves);
    float value = 0, f = 1;
    int i = 0;
    for (; static_cast<float>(i) < n; ++i) {
        value += Weight(f, H) * noise(p);
        f *= lacunarity;
        p = Scale(p, lacunarity);
    }
    // With n = 2.5 the loop has run for i = 0, 1 and 2, and this adds half of the next octave,
    // using the f and p the loop left behind.
    const float rho = n - std::trunc(n);
    if (rho != 0) {
        value += Weight(f, H) * rho * noise(p);
    }
    return value;
}

// Octaves multiply instead of adding up. With offset 2 and noise values 0.5 and 0.2, value goes 1,
// 1, 0.4. An octave of 0 keeps the product at 0 from there on; a fractional remainder is added
// afterwards, not multiplied in.
float MultiFractal(Noise noise, QR_point3 p, float lacunarity, float octaves, float offset)
{
    const float n = Octaves(octaves);
    float value = 1;
    for (int i = 0; static_cast<float>(i) < n; ++i) {
        value = value * noise(p) * offset;
        p = Scale(p, lacunarity);
    }
    const float rho = n - std::trunc(n);
    if (rho != 0) {
        value += rho * noise(p);
    }
    return value;
}

// Octave frequencies frequency, frequency / 2, ... down to 1; none for a non-finite frequency.
template <typename Term>
double OverFrequencies(float frequency, Term&& term)
{
    double sum = 0;
    // Halving infinity never brings it below 1, so the loop would not end. A finite float needs at
    // most 128 steps. A frequency of 6 visits 6, 3 and 1.5; one below 1 visits nothing and the sum
    // is 0.
    if (!std::isfinite(frequency)) {
        return sum;
    }
    for (float f = frequency; f >= 1; f *= 0.5f) {
        sum += term(f);
    }
    return sum;
}

float Turbulence(Noise noise, QR_point3 p, float frequency)
{
    const double sum = OverFrequencies(
        frequency, [&](float f) { return std::fabs(static_cast<double>(noise(Scale(p, f)))) / f; });
    // A sum of 0 maps to 0.05, 0.5 to 0.5, and 1 or more to 0.95.
    return std::clamp(static_cast<float>(0.05 + 0.9 * sum), 0.05f, 0.95f);
}

float FractalSum(Noise noise, QR_point3 p, float frequency)
{
    return static_cast<float>(
        OverFrequencies(frequency, [&](float f) { return static_cast<double>(noise(Scale(p, f))) / f; }));
}

template <bool kAbsolute>
float FilteredSum(Noise noise, QR_point3 p, float width, float octaves, float lacunarity, float gain)
{
    float sum = 0, amplitude = 1;
    // A fractional count is not weighted here: 2.5 runs three octaves. Zero, negative or NaN
    // counts run none and return 0.
    for (int m = 0; static_cast<float>(m) < octaves && m < kMaxFilteredOctaves; ++m) {
        // The width grows with the frequency. Starting at 0.15 with lacunarity 2, the octaves have
        // widths 0.15, 0.3 and 0.6: kept whole, partly faded, gone.
        const float faded = mixfloat(noise(p), 0, smoothstep(0.2f, 0.6f, width));
        sum += (kAbsolute ? std::fabs(faded) : faded) * amplitude;
        width *= lacunarity;
        amplitude *= gain;
        p = Scale(p, lacunarity);
    }
    return sum;
}

float FilteredFractalSum(Noise noise, QR_point3 p, float width, float frequency)
{
    return static_cast<float>(OverFrequencies(frequency, [&](float f) {
        // width belongs to the unscaled point, so it is multiplied by f. For width 0.1 and
        // frequency 8 the widths are 0.8, 0.4, 0.2 and 0.1: the first term vanishes, the second is
        // halved and the rest stay whole.
        return static_cast<double>(mixfloat(noise(Scale(p, f)), 0, smoothstep(0.2f, 0.6f, f * width))) / f;
    }));
}

}  // namespace

void QR_noise_buildNoiseTables()
{
    // Every base noise function calls T() itself; calling it here just moves the cost of building
    // ahead of the first sample.
    T();
}

float QR_noise_noise1(float x)
{
    if (!std::isfinite(x)) {
        return 0;
    }
    const Tables& t = T();
    int b0, b1;
    double r0, r1;
    Setup(x, &b0, &b1, &r0, &r1);
    // Each end contributes its slope times the signed distance to it, so the result is 0 at whole
    // x. At x = 0.5 it is a quarter of the difference between the two slopes.
    return static_cast<float>(Lerp(SCurve(r0), r0 * t.g1[t.p[b0]], r1 * t.g1[t.p[b1]]));
}

float QR_noise_noise2(QR_point2 q)
{
    // Setup would treat a NaN coordinate as cell 0 with offset 0, and the result would then still
    // vary with the other coordinate.
    if (!(std::isfinite(q.x) && std::isfinite(q.y))) {
        return 0;
    }
    const Tables& t = T();
    int bx0, bx1, by0, by1;
    double rx0, rx1, ry0, ry1;
    Setup(q.x, &bx0, &bx1, &rx0, &rx1);
    Setup(q.y, &by0, &by1, &ry0, &ry1);
    const int i = t.p[bx0], j = t.p[bx1];
    // Hashes x, then adds the y cell and hashes again, giving a gradient row for each of the four
    // corners.
    const int b00 = t.p[i + by0], b10 = t.p[j + by0], b01 = t.p[i + by1], b11 = t.p[j + by1];
    auto at = [&t](int b, double rx, double ry) { return rx * t.g2[b][0] + ry * t.g2[b][1]; };
    const double sx = SCurve(rx0), sy = SCurve(ry0);
    const double a = Lerp(sx, at(b00, rx0, ry0), at(b10, rx1, ry0));
    const double b = Lerp(sx, at(b01, rx0, ry1), at(b11, rx1, ry1));
    return static_cast<float>(Lerp(sy, a, b));
}

float QR_noise_noise3(QR_point3 q)
{
    if (!(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z))) {
        return 0;
    }
    const Tables& t = T();
    int bx0, bx1, by0, by1, bz0, bz1;
    double rx0, rx1, ry0, ry1, rz0, rz1;
    Setup(q.x, &bx0, &bx1, &rx0, &rx1);
    Setup(q.y, &by0, &by1, &ry0, &ry1);
    Setup(q.z, &bz0, &bz1, &rz0, &rz1);
    const int i = t.p[bx0], j = t.p[bx1];
    const int b00 = t.p[i + by0], b10 = t.p[j + by0], b01 = t.p[i + by1], b11 = t.p[j + by1];
    auto at = [&t](int b, double rx, double ry, double rz) {
        return rx * t.g3[b][0] + ry * t.g3[b][1] + rz * t.g3[b][2];
    };
    const double sx = SCurve(rx0), sy = SCurve(ry0), sz = SCurve(rz0);
    // The z cell is added to the hashed index without a further lookup through p, so the index can
    // reach 512, still inside g3. This first half blends the near z face and the second the far
    // one.
    double a = Lerp(sx, at(b00 + bz0, rx0, ry0, rz0), at(b10 + bz0, rx1, ry0, rz0));
    double b = Lerp(sx, at(b01 + bz0, rx0, ry1, rz0), at(b11 + bz0, rx1, ry1, rz0));
    const double c = Lerp(sy, a, b);
    a = Lerp(sx, at(b00 + bz1, rx0, ry0, rz1), at(b10 + bz1, rx1, ry0, rz1));
    b = Lerp(sx, at(b01 + bz1, rx0, ry1, rz1), at(b11 + bz1, rx1, ry1, rz1));
    const double d = Lerp(sy, a, b);
    return static_cast<float>(Lerp(sz, c, d));
}

float QR_noise_noise1_improved(QR_point2 p)
{
    // At 0.5 the fade weights for y and z are both 0.5, so the four lattice edges along x count
    // equally. p.y is not read.
    return Improved3(p.x, 0.5f, 0.5f);
}

float QR_noise_noise2_improved(QR_point2 p)
{
    return Improved3(p.x, p.y, 0.5f);
}

float QR_noise_noise3_improved(QR_point3 p)
{
    return Improved3(p.x, p.y, p.z);
}

float QR_noise_fBm(QR_point3 p, float H, float lacunarity, float octaves)
{
    return FBm(QR_noise_noise3, p, H, lacunarity, octaves);
}

float QR_noise_fBm_improved(QR_point3 p, float H, float lacunarity, float octaves)
{
    return FBm(QR_noise_noise3_improved, p, H, lacunarity, octaves);
}

float QR_noise_multiFractal(QR_point3 p, float, float lacunarity, float octaves, float offset)
{
    return MultiFractal(QR_noise_noise3, p, lacunarity, octaves, offset);
}

float QR_noise_multiFractal_improved(QR_point3 p, float, float lacunarity, float octaves, float offset)
{
    return MultiFractal(QR_noise_noise3_improved, p, lacunarity, octaves, offset);
}

float QR_noise_turbulence(QR_point3 p, float frequency)
{
    return Turbulence(QR_noise_noise3, p, frequency);
}

float QR_noise_turbulence_improved(QR_point3 p, float frequency)
{
    return Turbulence(QR_noise_noise3_improved, p, frequency);
}

float QR_noise_fractalsum(QR_point3 p, float frequency)
{
    return FractalSum(QR_noise_noise3, p, frequency);
}

float QR_noise_fractalsum_improved(QR_point3 p, float frequency)
{
    return FractalSum(QR_noise_noise3_improved, p, frequency);
}

float QR_noise_filteredfBm(QR_point3 p, float width, float octaves, float lacunarity, float gain)
{
    return FilteredSum<false>(QR_noise_noise3, p, width, octaves, lacunarity, gain);
}

float QR_noise_filteredfBm_improved(QR_point3 p, float width, float octaves, float lacunarity, float gain)
{
    return FilteredSum<false>(QR_noise_noise3_improved, p, width, octaves, lacunarity, gain);
}

float QR_noise_filteredturbulence(QR_point3 p, float width, float octaves, float lacunarity, float gain)
{
    const float sum = FilteredSum<true>(QR_noise_noise3, p, width, octaves, lacunarity, gain);
    // A sum of 0 gives 0.5 here, and the upper limit is reached at a sum of 0.5.
    return std::clamp(0.5f + 0.9f * sum, 0.05f, 0.95f);
}

float QR_noise_filteredturbulence_improved(QR_point3 p, float width, float octaves, float lacunarity,
                                           float gain)
{
    const float sum = FilteredSum<true>(QR_noise_noise3_improved, p, width, octaves, lacunarity, gain);
    return std::clamp(0.5f + 0.9f * sum, 0.05f, 0.95f);
}

float QR_noise_filteredfractalsum(QR_point3 p, float width, float frequency)
{
    return FilteredFractalSum(QR_noise_noise3, p, width, frequency);
}

float QR_noise_filteredfractalsum_improved(QR_point3 p, float width, float frequency)
{
    return FilteredFractalSum(QR_noise_noise3_improved, p, width, frequency);
}
