// The light map sphere's shading of one row from its normals, shared by the plain loop and the
// AVX2 one (PB_LightMapRows_avx2.cpp). Internal to PB_LightMap.cpp.
#pragma once

#include <cstdint>

namespace pblightmap {

// A light as the sphere reads it: its direction (1024 long), colour and padded highlight table.
struct SRowLight {
    int64_t lx, ly, lz, red, green, blue;
    const uint8_t* table;  // 2,049 entries, readable 4 bytes at any entry
};

struct SRowInput {
    const int32_t* nx;  // the unit normals (1024 long), one per pixel
    const int32_t* ny;
    const int32_t* nz;
    int count;
    const SRowLight* lights;
    int lightCount;
    int64_t clamp;  // the diffuse ceiling
};

// The pixel 0xFFRRGGBB of a normal: the lights' diffuse terms capped by the ceiling, plus their
// highlights, each channel at most 248.
inline uint32_t ShadePixel(int64_t NX, int64_t NY, int64_t NZ, const SRowLight* lights, int lightCount,
                           int64_t clamp)
{
    int64_t red = 0, green = 0, blue = 0, spec = 0;
    for (int j = 0; j < lightCount; ++j) {
        const SRowLight& l = lights[j];
        // Selects, no branches: a light with e <= 0 adds (red x 0) >> 20 and entry 0 of its
        // table, which is 0 for every shininess and intensity.
        const int64_t d = NZ * l.lz - NX * l.lx + NY * l.ly;
        const int64_t e = d >= 0 ? d : (-d) >> 3;
        int64_t k = d > 0 ? ((e * NZ) >> 18) - 2 * l.lz : 0;
        k = k < 0 ? 0 : k > 2048 ? 2048 : k;
        spec += l.table[k];
        red += (l.red * e) >> 20;
        green += (l.green * e) >> 20;
        blue += (l.blue * e) >> 20;
    }
    auto channel = [&](int64_t diffuse) {
        const int64_t v = (diffuse < clamp ? diffuse : clamp) + spec;
        return static_cast<uint32_t>(v < 248 ? v : 248);
    };
    return 0xFF000000u | channel(red) << 16 | channel(green) << 8 | channel(blue);
}

// The same for eight pixels a step in 32-bit lanes, exact where every product fits: normals and
// light directions at most kLaneLength long, colours 0 to kLaneColour, a ceiling of at least 0.
constexpr int64_t kLaneLength = 1100;
constexpr int64_t kLaneColour = 1023;
// Pixels [0, done) of the row into out; the rest stay for the plain loop. Without AVX2, 0.
int ShadeRowAvx2(const SRowInput& in, uint32_t* out);
bool HaveAvx2();

// The carried square roots of a row, guessed ahead so that no division waits for the one before.
// For values v[0 .. count) below kGuessLimit, guess[k] is the exact square root of v[k - 1] (what a
// converged seed holds) and after[k] the root three Newton steps g <- (g + v / g) >> 1 reach from
// it; guess[k] is 0, which no seed equals, where v[k] or v[k - 1] is 0 and at k = 0. A pixel whose
// carried seed equals its guess takes after[k]; the others step from their own seed. Pixels
// [0, done); without AVX2, 0.
constexpr int32_t kGuessLimit = int32_t(1) << 24;  // single-precision quotients truncate exactly
int GuessRootsAvx2(const int32_t* v, int count, int32_t* guess, int32_t* after);

// Rows whose every nx^2 + ny^2 stays below 2^23 (components within kRowReach) keep their values
// in 32-bit lanes.
constexpr int64_t kRowReach = 2047;
// t = 1048576 - nx^2 - ny^2 of each pixel and |t| into values.
void HeightValuesAvx2(const int32_t* nxSquared, int32_t nySquared, int count, int32_t* t, int32_t* values);
// nx^2 + ny^2 + nz^2 where nz is 0 to 4095 and the sum below kGuessLimit, else 0 (not guessed).
void LengthValuesAvx2(const int32_t* nxSquared, int32_t nySquared, const int32_t* nz, int count,
                      int32_t* values);
// The normals (nx, ny, nz) x (1048576 / length) >> 10 and the largest squared one, where every
// length is 1 to 4096 and no shorter than any component (so every product fits); false otherwise,
// the outputs then holding nothing usable.
bool NormalsAvx2(const int32_t* nx, int32_t ny, const int32_t* nz, const int32_t* length, int count,
                 int32_t* NX, int32_t* NY, int32_t* NZ, int64_t* longest);

}  // namespace pblightmap
