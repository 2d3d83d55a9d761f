#include "PlatformBasics/PB_3d/PB_LightMap.h"

#include "PlatformBasics/PB_3d/PB_FixedMath.h"
#include "PlatformBasics/PB_3d/PB_LightMapRows.h"
#include "PlatformBasics/PB_3d/PB_WuQuantizer.h"
#include "PlatformBasics/PB_Core/PB_Offscreen.h"
#include "PlatformBasics/PB_Core/PB_PixelFX.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

// v / g truncated, for 0 <= v < 2^52 and g >= 1. The double quotient is exact enough that its
// truncation is the integer quotient (v = k g - 1 lies 1/g below k, far above the rounding
// error), and it is several times quicker than a 64-bit integer division.
inline int64_t Quotient(int64_t v, int64_t g)
{
    return static_cast<int64_t>(static_cast<double>(v) / static_cast<double>(g));
}

// Integer Newton steps g <- (g + v / g) >> 1 towards sqrt(v) from the carried seed, which keeps
// the result. Sums are 64-bit, so unusual sizes cannot overflow; the usual ones give the 32-bit
// results. A seed already at s = isqrt(v) or s + 1 (the usual case, carried from the neighbouring
// pixel) needs no steps: s stays s and s + 1 falls to s, except for v = s^2 + 2s, where the steps
// alternate between s and s + 1. That closes the carried chain of divisions per pixel.
inline __attribute__((always_inline)) int64_t Newton(int64_t v, int64_t& seed, int steps)
{
    int64_t g = seed > 0 ? seed : 1;
    if (v >= 1 && g < (int64_t(1) << 26)) {
        // s from the seed itself: g when g^2 <= v < (g + 1)^2, g - 1 when (g - 1)^2 <= v < g^2;
        // selects rather than branches, the seed moves either way from pixel to pixel.
        const int64_t at = g * g;
        const bool under = v < at;
        const int64_t s = g - under;
        const bool near = under ? s * s <= v : v < at + 2 * g + 1;
        if (near && s >= 1) {
            const bool alternates = v == s * s + 2 * s;
            const int64_t other = under ? g - 1 : g + 1;  // s + 1 from s, s from s + 1
            seed = alternates ? ((steps & 1) ? other : g) : s;
            return seed;
        }
    }
    const bool exact = v < (int64_t(1) << 52);
    for (int i = 0; i < steps; ++i)
        g = (g + (exact ? Quotient(v, g) : v / g)) >> 1;
    if (g < 1)
        g = 1;  // v >= 1 keeps g >= 1; a seed of 0 would divide by zero next time
    seed = g;
    return g;
}

// Three steps from the carried seed, out of line: the sphere takes it only where a guessed root
// does not fit, a few pixels a row.
__attribute__((noinline)) int64_t Root(int64_t v, int64_t& seed)
{
    return Newton(v, seed, 3);
}

// 1048576 / n for the normal lengths of the sphere (up to about 1774 for a square around it),
// built once at compile time.
struct SReciprocals {
    int32_t value[4096];
    constexpr SReciprocals() : value()
    {
        for (int n = 1; n < 4096; ++n)
            value[n] = 1048576 / n;
    }
};
constexpr SReciprocals kReciprocals;

inline int64_t ReciprocalOf(int64_t length)
{
    return length > 0 && length < 4096 ? kReciprocals.value[length] : 1048576 / length;
}

uint32_t* Row(const CPB_PixelBucket& b, int y)
{
    return reinterpret_cast<uint32_t*>(b.row0) + static_cast<ptrdiff_t>(y) * (b.rowStride / 4);
}

bool Usable32(const CPB_PixelBucket* b, int minSide)
{
    return b && b->row0 && b->depth == 32 && b->width >= minSide && b->height >= minSide && b->width > 0 &&
           b->height > 0;
}

// a + floor((b - a) w / 256) on each byte.
uint32_t Lerp(uint32_t a, uint32_t b, int w)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = (a >> shift) & 255, cb = (b >> shift) & 255;
        const int d = (cb - ca) * w;
        const int v = ca + (d >= 0 ? d / 256 : -((-d + 255) / 256));
        out |= static_cast<uint32_t>(v & 255) << shift;
    }
    return out;
}

struct SDefaultLight {
    int r, g, b;
    CPB_Point3d point;
    float shininess, intensity;
};
const SDefaultLight kDefaultLights[5] = {
    {96, 96, 109, {-0.7f, 0.3f, 1.0f}, 0.57142854f, 0.0375f},
    {24, 24, 24, {0.4f, 0.1f, 1.0f}, 0.4285714f, 0.05f},
    {6, 6, 6, {0.4f, -0.5f, 1.0f}, 0.85714287f, 0.05f},
    {72, 72, 72, {0.0f, 0.0f, 1.0f}, 0.71428573f, 0.0025f},
    {32, 32, 26, {0.8f, -0.1f, 1.0f}, 0.71428573f, 0.0325f},
};

// The lights of a call, read once (nothing changes them while it draws), each table copied with
// room for the four-byte reads of the eight-pixel loop. True when 32-bit lanes hold every
// light's products.
bool ReadRowLights(const CPB_LightArray& lights, int clamp, std::vector<pblightmap::SRowLight>& lit,
                   std::vector<uint8_t>& tables)
{
    constexpr size_t kTable = 2049, kPadded = 2052;
    tables.reserve(static_cast<size_t>(lights.Count()) * kPadded);
    lit.reserve(static_cast<size_t>(lights.Count()));
    bool lanesFit = clamp >= 0;
    for (int i = 0; i < lights.Count(); ++i) {
        const IPB_LightMap_Light* l = lights[i];
        if (!l)
            continue;
        const uint8_t* table = l->SpecTable();
        tables.insert(tables.end(), table, table + kTable);
        tables.insert(tables.end(), kPadded - kTable, 0);
        lit.push_back({l->Lx(), l->Ly(), l->Lz(), l->LightRed(), l->LightGreen(), l->LightBlue(), nullptr});
        const pblightmap::SRowLight& a = lit.back();
        lanesFit = lanesFit && a.lx * a.lx + a.ly * a.ly + a.lz * a.lz <=
                                   pblightmap::kLaneLength * pblightmap::kLaneLength;
        for (int64_t c : {a.red, a.green, a.blue})
            lanesFit = lanesFit && c >= 0 && c <= pblightmap::kLaneColour;
    }
    for (size_t i = 0; i < lit.size(); ++i)
        lit[i].table = tables.data() + i * kPadded;
    return lanesFit;
}

// The buffers of one call, width entries a row each, and its lights. The 32-bit lane buffers are
// empty where unused: guessing without AVX2, nxs to lengths unless a row can fit the lanes.
struct STrackBallRows {
    int width;
    const int64_t* across;  // nx and nx^2 of each column
    int64_t* wide;          // 64-bit normals, three a pixel
    bool lanes;             // the shading may run in 32-bit lanes
    int32_t* NXs;           // the normals for the shading lanes
    int32_t* NYs;
    int32_t* NZs;
    bool guessing;    // roots are guessed ahead (AVX2)
    int32_t* values;  // the values whose roots are guessed, and the guesses
    int32_t* guesses;
    int32_t* reached;
    int32_t* nxs;  // nx, nx^2, the heights, nz and the lengths in 32 bits
    int32_t* nxSquared;
    int32_t* heights;
    int32_t* zs;
    int32_t* lengths;
    const pblightmap::SRowLight* lit;
    int lightCount;
    int clamp;
};

// A row whose values all fit 32-bit lanes: its roots guessed and checked against the carried
// seeds, its normals and shading eight pixels a step.
void ShadeRowInLanes(const STrackBallRows& r, uint32_t* row, int64_t ny, int64_t ny2, int64_t& seedZ,
                     int64_t& seedLength)
{
    const int width = r.width;
    const int64_t* across = r.across;
    int64_t* wide = r.wide;
    int32_t* NXs = r.NXs;
    int32_t* NYs = r.NYs;
    int32_t* NZs = r.NZs;
    int32_t* values = r.values;
    int32_t* guesses = r.guesses;
    int32_t* reached = r.reached;
    const pblightmap::SRowLight* lit = r.lit;
    const int lightCount = r.lightCount;
    const int clamp = r.clamp;
    int32_t* nxs = r.nxs;
    int32_t* nxSquared = r.nxSquared;
    int32_t* heights = r.heights;
    int32_t* zs = r.zs;
    int32_t* lengths = r.lengths;
    const int32_t ny32 = static_cast<int32_t>(ny), ny2_32 = static_cast<int32_t>(ny2);
    pblightmap::HeightValuesAvx2(nxSquared, ny2_32, width, heights, values);
    pblightmap::GuessRootsAvx2(values, width, guesses, reached);
    for (int k = 0; k < width; ++k) {
        int64_t nz = 0;
        if (heights[k] != 0)
            nz = seedZ == guesses[k] ? (seedZ = reached[k]) : Root(values[k], seedZ);
        wide[k] = nz;
        zs[k] = static_cast<int32_t>(std::min<int64_t>(nz, INT32_MAX));
    }
    pblightmap::LengthValuesAvx2(nxSquared, ny2_32, zs, width, values);
    pblightmap::GuessRootsAvx2(values, width, guesses, reached);
    int64_t* longLengths = wide + width;
    for (int k = 0; k < width; ++k) {
        const int64_t length = seedLength == guesses[k]
                                   ? (seedLength = reached[k])
                                   : Root(across[2 * k + 1] + ny2 + wide[k] * wide[k], seedLength);
        longLengths[k] = length;
        lengths[k] = static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX));
    }
    int64_t longest = 0;
    if (pblightmap::NormalsAvx2(nxs, ny32, zs, lengths, width, NXs, NYs, NZs, &longest) &&
        longest <= pblightmap::kLaneLength * pblightmap::kLaneLength) {
        pblightmap::ShadeRowAvx2({NXs, NYs, NZs, width, lit, lightCount, clamp}, row);
        for (int k = width & ~7; k < width; ++k)
            row[k] = pblightmap::ShadePixel(NXs[k], NYs[k], NZs[k], lit, lightCount, clamp);
        return;
    }
    // Lengths the lanes cannot take (far from converged): the same pixels in 64 bits.
    for (int k = 0; k < width; ++k) {
        const int64_t inv = ReciprocalOf(longLengths[k]);
        row[k] = pblightmap::ShadePixel((across[2 * k] * inv) >> 10, (ny * inv) >> 10, (wide[k] * inv) >> 10,
                                        lit, lightCount, clamp);
    }
}

// A row in 64 bits, its roots guessed ahead where AVX2 is there; its shading in lanes where the
// normals fit them.
void ShadeRowWide(const STrackBallRows& r, uint32_t* row, int64_t ny, int64_t ny2, int64_t& seedZ,
                  int64_t& seedLength)
{
    const int width = r.width;
    const int64_t* across = r.across;
    int64_t* wide = r.wide;
    int32_t* NXs = r.NXs;
    int32_t* NYs = r.NYs;
    int32_t* NZs = r.NZs;
    int32_t* values = r.values;
    int32_t* guesses = r.guesses;
    int32_t* reached = r.reached;
    const pblightmap::SRowLight* lit = r.lit;
    const int lightCount = r.lightCount;
    const int clamp = r.clamp;
    const bool lanes = r.lanes;
    const bool guessing = r.guessing;
    auto guessable = [](int64_t v) {
        return v > 0 && v < pblightmap::kGuessLimit ? static_cast<int32_t>(v) : 0;
    };
    int guessed = 0;
    if (guessing) {
        for (int k = 0; k < width; ++k)
            values[k] = guessable(std::llabs(1048576 - across[2 * k + 1] - ny2));
        guessed = pblightmap::GuessRootsAvx2(values, width, guesses, reached);
    }
    for (int k = 0; k < width; ++k) {
        const int64_t t = 1048576 - across[2 * k + 1] - ny2;
        int64_t nz = 0;
        if (t != 0) {
            if (k < guessed && seedZ == guesses[k])
                nz = seedZ = reached[k];
            else
                nz = Root(std::llabs(t), seedZ);
        }
        wide[3 * k + 2] = nz;
    }
    if (guessed) {
        for (int k = 0; k < width; ++k)
            values[k] = guessable(across[2 * k + 1] + ny2 + wide[3 * k + 2] * wide[3 * k + 2]);
        guessed = pblightmap::GuessRootsAvx2(values, width, guesses, reached);
    }
    int64_t longest = 0;  // the largest squared normal, for the lanes' limit
    for (int k = 0; k < width; ++k) {
        const int64_t nx = across[2 * k], nz = wide[3 * k + 2];
        int64_t length;
        if (k < guessed && seedLength == guesses[k])
            length = seedLength = reached[k];
        else
            length = Root(across[2 * k + 1] + ny2 + nz * nz, seedLength);
        const int64_t inv = ReciprocalOf(length);
        const int64_t NX = (nx * inv) >> 10, NY = (ny * inv) >> 10, NZ = (nz * inv) >> 10;
        wide[3 * k] = NX, wide[3 * k + 1] = NY, wide[3 * k + 2] = NZ;
        longest = std::max(longest, NX * NX + NY * NY + NZ * NZ);
        if (lanes) {
            NXs[k] = static_cast<int32_t>(NX);
            NYs[k] = static_cast<int32_t>(NY);
            NZs[k] = static_cast<int32_t>(NZ);
        }
    }
    int done = 0;
    if (lanes && longest <= pblightmap::kLaneLength * pblightmap::kLaneLength)
        done = pblightmap::ShadeRowAvx2({NXs, NYs, NZs, width, lit, lightCount, clamp}, row);
    for (int k = done; k < width; ++k)
        row[k] =
            pblightmap::ShadePixel(wide[3 * k], wide[3 * k + 1], wide[3 * k + 2], lit, lightCount, clamp);
}

}  // namespace

void CPB_LightMap_Light::SetColor(int red, int green, int blue)
{
    mRed = red, mGreen = green, mBlue = blue;
}

void CPB_LightMap_Light::SetLight(const CPB_Point3d& p)
{
    mTrackPoint = p;
    const float r = std::sqrt(p.x * p.x + p.y * p.y);
    float z = 1.0f - r;
    if (p.z < 0.0f)
        z = -z;
    const float s = p.x * p.x + p.y * p.y + z * z;
    const float q = 1.0f / std::sqrt(s);
    mLx = PB_TruncToInt32(p.x * q * 1024.0f);
    mLy = PB_TruncToInt32(p.y * q * 1024.0f);
    mLz = PB_TruncToInt32(q * z * 1024.0f);
}

void CPB_LightMap_Light::SetSpec(float shininess, float intensity)
{
    mShininess = shininess, mIntensity = intensity;
    const float n = (1.0f - shininess) * 35.0f;
    for (int k = 0; k <= 2048; ++k) {
        const float x = static_cast<float>(k) * (1.0f / 2048.0f);
        const float v = (4.0f * intensity) * x / ((n + x) - x * n) * 255.0f;
        mSpecTable[k] = !(v >= 0.0f) ? 0 : v > 255.0f ? 255 : static_cast<uint8_t>(v);
    }
}

CPB_LightMap_Light& CPB_LightMap_Light::operator=(const IPB_LightMap_Light& other)
{
    if (&other == this)
        return *this;
    mTrackPoint = other.GetTrackLight();
    mRed = other.LightRed(), mGreen = other.LightGreen(), mBlue = other.LightBlue();
    mShininess = other.GetC(), mIntensity = other.GetI();
    mLx = other.Lx(), mLy = other.Ly(), mLz = other.Lz();
    std::copy(other.SpecTable(), other.SpecTable() + 2049, mSpecTable);
    return *this;
}

unsigned PBX_ChopIntensity(unsigned s, unsigned d)
{
    if ((s & 0x00FFFFFFu) == 0)
        return d;
    unsigned out = s & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const unsigned cs = (s >> shift) & 255, cd = (d >> shift) & 255;
        out |= std::min(255u, cs + cd - ((cs * cd) >> 8)) << shift;
    }
    return out;
}

CPB_LightMap::CPB_LightMap()
{
    mLights.SetFlags(CPB_LightArray::kZeroFill);
    if (!mLights.SetCount(5))
        return;
    for (int i = 0; i < 5; ++i) {
        CPB_LightMap_Light* light = new (std::nothrow) CPB_LightMap_Light;
        if (!light) {
            mLights.SetCount(i);
            return;
        }
        const SDefaultLight& d = kDefaultLights[i];
        light->SetColor(d.r, d.g, d.b);
        light->SetLight(d.point);
        light->SetSpec(d.shininess, d.intensity);
        mLights[i] = light;
    }
}

CPB_LightMap::~CPB_LightMap()
{
    DeleteAllLights();
}

CPB_Rect CPB_LightMap::GetRect(int x, int y) const
{
    const int h = mSize >> 1;
    return CPB_Rect{x - h, y - h, x + h, y + h};
}

void CPB_LightMap::DeleteAllLights()
{
    for (int i = mLights.Count() - 1; i >= 0; --i) {
        if (mLights[i])
            mLights[i]->Release();
        mLights[i] = nullptr;
    }
    mLights.SetCount(0);
}

bool CPB_LightMap::AddLight(unsigned colour, CPB_Point3d point, float shininess, float intensity)
{
    CPB_LightMap_Light* light = new (std::nothrow) CPB_LightMap_Light;
    if (!light)
        return false;
    const unsigned clamp = static_cast<unsigned>(mClampDiffuse);
    light->SetColor(static_cast<int>((clamp * ((colour >> 16) & 255)) >> 8),
                    static_cast<int>((clamp * ((colour >> 8) & 255)) >> 8),
                    static_cast<int>((clamp * (colour & 255)) >> 8));
    light->SetLight(point);
    light->SetSpec(shininess, intensity);
    IPB_LightMap_Light* entry = light;
    if (!mLights.Append(entry)) {
        light->Release();
        return false;
    }
    return true;
}

void CPB_LightMap::CopyLightMap(const IPB_LightMap& source, unsigned char onlyLit)
{
    if (&source == this)
        return;  // copying onto itself would delete the lights it reads
    mBlur = source.GetBlur();
    mBlendBucket = source.GetBlendBucket();
    mLoopCoeff = source.GetLoopCoeff();
    mClampDiffuse = source.GetClampDiffuse();
    mForceLowBlack = source.GetForceLowBlack();
    mNumDiffuseColors = source.GetNumDiffuseColors();
    mNumSpecularColors = source.GetNumSpecularColors();
    SetSize(source.GetSize());
    DeleteAllLights();
    const CPB_LightArray* lights = source.GetLightsArr();
    for (int i = 0; lights && i < lights->Count(); ++i) {
        const IPB_LightMap_Light* from = (*lights)[i];
        if (!from || (onlyLit && !from->IsLightOn()))
            continue;
        CPB_LightMap_Light* light = new (std::nothrow) CPB_LightMap_Light;
        if (!light)
            continue;
        *light = *from;
        IPB_LightMap_Light* entry = light;
        if (!mLights.Append(entry))
            light->Release();
    }
}

void CPB_LightMap::DrawTrackBallFill(CPB_PixelBucket* image, int cx, int cy)
{
    if (!image || !image->row0 || mSize == 0 || cx < 1)
        return;
    const int h = mSize >> 1;
    const int x0 = std::max(cx - h, 0), x1 = std::min(cx + h, image->width);
    const int y0 = std::max(cy - h, 0), y1 = std::min(cy + h, image->height);
    if (x0 >= x1 || y0 >= y1)
        return;
    std::vector<pblightmap::SRowLight> lit;
    std::vector<uint8_t> tables;
    const bool lanes = ReadRowLights(mLights, mClampDiffuse, lit, tables) && pblightmap::HaveAvx2();

    // Each row's normals first, along the square root seeds carried from pixel to pixel, then its
    // shading, eight pixels a step where 32-bit lanes hold every product. The roots are guessed
    // ahead from the neighbouring pixel's exact root, all at once; the carried chain then only
    // checks its seed against the guess and steps by itself where they differ (near the rim).
    const int width = x1 - x0;
    const int lightCount = static_cast<int>(lit.size());
    const int64_t step = 1024 / cx;
    std::vector<int64_t> across(static_cast<size_t>(width) * 2);  // nx and nx^2 of each column
    for (int k = 0; k < width; ++k) {
        const int64_t nx = static_cast<int64_t>(x0 + k - cx) * step;
        across[2 * k] = nx, across[2 * k + 1] = nx * nx;
    }
    std::vector<int64_t> wide(static_cast<size_t>(width) * 3);
    std::vector<int32_t> narrow(lanes ? static_cast<size_t>(width) * 3 : 0);
    int32_t* NXs = narrow.data();
    int32_t* NYs = NXs + (lanes ? width : 0);
    int32_t* NZs = NYs + (lanes ? width : 0);
    std::vector<int32_t> guessing(pblightmap::HaveAvx2() ? static_cast<size_t>(width) * 3 + 1 : 0);
    int32_t* values = guessing.data();
    int32_t* guesses = values + (guessing.empty() ? 0 : width);
    int32_t* reached = guesses + (guessing.empty() ? 0 : width + 1);
    // Rows whose values all fit 32-bit lanes take them from there, with the carried chains checked
    // in between; the others, and machines without AVX2, the 64-bit loops below.
    int64_t reach = 0;
    for (int k = 0; k < width; ++k)
        reach = std::max<int64_t>(reach, std::llabs(across[2 * k]));
    const bool inLanes = lanes && reach <= pblightmap::kRowReach;
    std::vector<int32_t> lanesRow(inLanes ? static_cast<size_t>(width) * 5 : 0);
    int32_t* nxs = lanesRow.data();
    int32_t* nxSquared = nxs + (inLanes ? width : 0);
    int32_t* heights = nxSquared + (inLanes ? width : 0);
    int32_t* zs = heights + (inLanes ? width : 0);
    int32_t* lengths = zs + (inLanes ? width : 0);
    for (int k = 0; inLanes && k < width; ++k)
        nxs[k] = static_cast<int32_t>(across[2 * k]), nxSquared[k] = static_cast<int32_t>(across[2 * k + 1]);
    const STrackBallRows rows = {width,   across.data(), wide.data(),       lanes,        NXs,
                                 NYs,     NZs,           !guessing.empty(), values,       guesses,
                                 reached, nxs,           nxSquared,         heights,      zs,
                                 lengths, lit.data(),    lightCount,        mClampDiffuse};
    int64_t seedZ = 1024, seedLength = 1773;
    for (int y = y0; y < y1; ++y) {
        uint32_t* row = Row(*image, y) + x0;
        const int64_t ny = static_cast<int64_t>(cy - y) * step, ny2 = ny * ny;
        if (inLanes && std::llabs(ny) <= pblightmap::kRowReach) {
            ShadeRowInLanes(rows, row, ny, ny2, seedZ, seedLength);
            continue;
        }
        ShadeRowWide(rows, row, ny, ny2, seedZ, seedLength);
    }
}

void CPB_LightMap::LoopDeformation(CPB_PixelBucket* dst, CPB_PixelBucket* src, float c)
{
    if (!dst || !src || !dst->row0 || !src->row0)
        return;
    CPB_PixelFX fx;
    fx.BucketBlit(dst, nullptr, src, nullptr, 1, 0);
    if (!(c > 0.0f) || !Usable32(dst, 256) || !Usable32(src, 256))
        return;
    const float k = 3.0f * c + 1.75f;
    const float k2 = 15876.0f * (k * k);
    const int32_t A = PB_TruncToInt32(524288.0 / static_cast<double>(k));
    const int32_t B =
        PB_TruncToInt32(524288.0 * ((static_cast<double>(k) / 2.0 - 1.0 / static_cast<double>(k)) + 1.0) /
                        static_cast<double>(k2));
    // A bilinear source sample at base (bx, by) towards the neighbours (bx + sx, by + sy); reads
    // are kept inside the source where the lens reaches its edge.
    auto sample = [&](int bx, int by, int sx, int sy, int fx8, int fy8) {
        auto at = [&](int x, int y) {
            x = std::clamp(x, 0, src->width - 1);
            y = std::clamp(y, 0, src->height - 1);
            return Row(*src, y)[x];
        };
        const uint32_t top = Lerp(at(bx, by), at(bx + sx, by), fx8);
        const uint32_t bottom = Lerp(at(bx, by + sy), at(bx + sx, by + sy), fx8);
        return Lerp(top, bottom, fy8);
    };
    auto put = [&](int x, int y, uint32_t v) {
        if (x >= 0 && y >= 0 && x < dst->width && y < dst->height)
            Row(*dst, y)[x] = v;
    };
    int32_t w = 125, g = 15625;
    for (int i = 1; i <= 127; ++i) {
        g += 2 * i - 253;
        for (int n = 0; n < 4; ++n)
            w = (w + (15876 - g) / w) >> 1;
        if (w < 1)
            w = 1;
        int32_t r2 = 2 * w + 15875;
        for (int j = 127 - w; j <= 127; ++j) {
            r2 += 2 * j - 253;
            const int32_t S = PB_WrapAdd(A, PB_WrapMul(B, r2));
            const int32_t X = PB_WrapMul(S, j - 127), Y = PB_WrapMul(S, i - 127);
            const int ix = X >> 19, iy = Y >> 19, fx8 = (X >> 11) & 255, fy8 = (Y >> 11) & 255;
            put(254 - j, 254 - i, sample(127 - ix, 127 - iy, -1, -1, fx8, fy8));
            put(j, 254 - i, sample(127 + ix, 127 - iy, 1, -1, fx8, fy8));
            put(254 - j, i, sample(127 - ix, 127 + iy, -1, 1, fx8, fy8));
            put(j, i, sample(127 + ix, 127 + iy, 1, 1, fx8, fy8));
        }
    }
}

void CPB_LightMap::IntensityBlend(CPB_PixelBucket* dst, CPB_PixelBucket* src)
{
    CPB_PixelFX fx;
    fx.SetChopProc(PBX_ChopIntensity);
    fx.BucketBlit(dst, nullptr, src, nullptr, 1, 0);
}

void CPB_LightMap::QuantizeColor(CPB_PixelBucket& image, int nd, int ns, unsigned char forceLowBlack)
{
    if (nd <= 127 || ns <= 127) {
        std::unique_ptr<WuColorQuantization> q(new (std::nothrow) WuColorQuantization());
        if (q) {
            if (nd <= 127)
                q->Quantize(image, nd, 1);
            if (ns <= 127)
                q->Quantize(image, ns, 2);
        }
    }
    if (!forceLowBlack || !Usable32(&image, 1))
        return;
    uint32_t low[3] = {255, 255, 255};
    for (int y = 0; y < image.height; ++y) {
        const uint32_t* row = Row(image, y);
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c)
                low[c] = std::min(low[c], (row[x] >> (16 - 8 * c)) & 255);
    }
    const int half = image.width >> 1;
    const int64_t radius2 = (static_cast<int64_t>(mSize) * mSize) >> 2;
    int64_t seed = 1;
    for (int y = 0; y < image.height; ++y) {
        uint32_t* row = Row(image, y);
        const int64_t d = half - y, v = radius2 - d * d;
        const int64_t t = v == 0 ? 0 : Newton(std::llabs(v), seed, 3);
        const int64_t keepFrom = std::max<int64_t>(0, half - t),
                      keepTo = std::min<int64_t>(image.width, half + t - 1);
        for (int x = 0; x < image.width; ++x) {
            if (x < keepFrom || x >= keepTo) {
                row[x] = 0;
                continue;
            }
            uint32_t p = row[x] & 0x00FFFFFFu;
            for (int c = 0; c < 3; ++c)
                if (((p >> (16 - 8 * c)) & 255) == low[c])
                    p &= ~(0xFFu << (16 - 8 * c));
            row[x] = p;
        }
    }
}

void CPB_LightMap::DrawTrackBall(CPB_PixelBucket* image, int x, int y)
{
    if (!image)
        return;
    DrawTrackBallFill(image, x, y);
    if (mBlendBucket) {
        // A blend image the warp cannot read around its centre is skipped, as when the work
        // image cannot be made.
        CPB_Offscreen work(256, 256, 32, 1, 0);
        if (work.mAllocated && Usable32(mBlendBucket, 256)) {
            LoopDeformation(&work.mBucket, mBlendBucket, mLoopCoeff);
            IntensityBlend(image, &work.mBucket);
        }
    }
    QuantizeColor(*image, mNumDiffuseColors, mNumSpecularColors, mForceLowBlack);
    if (mBlur > 0.0f) {
        CPB_PixelFX fx;
        fx.mWrap = 1;
        fx.BucketGauss32(image, nullptr, 16.0f * mBlur, nullptr);
    }
}
