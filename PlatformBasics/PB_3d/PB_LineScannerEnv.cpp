/*
 * Draws lines whose pixel colours come from a 256 x 256 environment map multiplied by a material
 * colour or a texel. SetColor prepares the table rows in advance. The RealLineTo overloads go
 * through LitLine, which stores the start coordinates and steps in the scanner's fields before it
 * calls DrawColourLine. The LowLevel methods pass those fields through LitColor to ColorBand, with
 * a LitColour as the colour source.
 */
#include "PlatformBasics/PB_3d/PB_LineScannerEnv.h"

#include "PlatformBasics/PB_3d/PB_LineBand.h"
#include "PlatformBasics/PB_3d/PB_MipMap.h"
#include "PlatformBasics/PB_3d/PB_TextureMulTable.h"

using namespace pb_line;

namespace {

// The upper limit is 2^25 - 1, so the later shift by 17 yields an index of 0 to 255. A value of
// 2^25 would give 256, which the mask in Colour turns into 0, the opposite edge.
int32_t ClampCoord(int32_t v)
{
    return v < 0 ? 0 : v > 0x1FFFFFF ? 0x1FFFFFF : v;
}

// The step colour of a lit line: the map value at (u, v) through the multiply tables, with the
// material colour's rows or (textured) the texel's scaled channels as rows. No dither.
struct LitColour {
    const CPB_LineScannerEnv& ls;
    bool textured;
    int32_t u, v, b, u2, v2;

    template <bool k16>
    uint32_t Colour(int, int) const
    {
        const CPB_PixelBucket& map = *ls.mEnvTexture;
        // Only the start is clamped, so stepping may leave the range; the masks keep the index
        // inside the map.
        const uint32_t mx = (uint32_t(u) >> 17) & 0xFF, my = (uint32_t(v) >> 17) & 0xFF;
        const uint32_t l =
            k16 ? reinterpret_cast<const uint32_t*>(map.row0 + intptr_t(my) * map.rowStride)[mx]
                : reinterpret_cast<const uint32_t*>(map.pixels + size_t(my) * map.rowBytes)[mx];
        const uint32_t lr = (l >> 16) & 0xFF, lg = (l >> 8) & 0xFF, lb = l & 0xFF;
        const int32_t unit = k16 ? 128 : 256;
        int32_t rows[3];
        if (textured) {
            const CPB_PixelBucket& t = *ls.mTexture;
            // The unsigned shift and the mask wrap the texture: with a mask of 255, a u2 of -1
            // becomes 0x7FFF and then column 255.
            const uint32_t texel =
                reinterpret_cast<const uint32_t*>(t.row0 + intptr_t((uint32_t(v2) >> 17) & ls.mVMask) *
                                                               t.rowStride)[(uint32_t(u2) >> 17) & ls.mUMask];
            const uint32_t tc[3] = {(texel >> 16) & 0xFF, (texel >> 8) & 0xFF, texel & 0xFF};
            // The scaled channel is cut to a row number of 0 to 31: channel 200 gives 51200 >> 11
            // = 25 at scale 256, and 12 at scale 128. The unit turns it into a table offset.
            for (int i = 0; i < 3; ++i)
                rows[i] = int32_t((tc[i] * uint32_t(ls.mEnvColorScale[i])) >> 11) * unit;
        } else {
            for (int i = 0; i < 3; ++i)
                rows[i] = k16 ? ls.mEnvColorRowHalf[i] : ls.mEnvColorRow[i];
        }
        if (k16)
            return rm_16[(lr >> 2) + rows[0]] | gm_16[(lg >> 2) + rows[1]] | bm_16[(lb >> 2) + rows[2]];
        return bm_32[rows[0] + lr] << 16 | bm_32[rows[1] + lg] << 8 | bm_32[rows[2] + lb];
    }
    void Advance(int32_t n)
    {
        // Unsigned arithmetic wraps on overflow, where signed overflow would be undefined.
        const uint32_t k = uint32_t(n);
        u = int32_t(uint32_t(u) + uint32_t(ls.mUStep) * k);
        v = int32_t(uint32_t(v) + uint32_t(ls.mVStep) * k);
        b = int32_t(uint32_t(b) + uint32_t(ls.mBlueStep) * k);
        u2 = int32_t(uint32_t(u2) + uint32_t(ls.mUStep2) * k);
        v2 = int32_t(uint32_t(v2) + uint32_t(ls.mVStep2) * k);
    }
};

// The environment map is read at columns and rows 0..255: a smaller or not 32-bit map draws nothing.
bool UsableMap(const CPB_PixelBucket* map)
{
    return map && map->depth == 32 && map->width >= 256 && map->height >= 256 && map->pixels && map->row0;
}

}  // namespace

CPB_LineScannerEnv::CPB_LineScannerEnv()
{
    CPB_Point3d grey{0.5f, 0.5f, 0.5f};
    CPB_LineScannerEnv::SetColor(&grey);
    mTextureScaleU = mTextureScaleV = 1.0f;
    CPB_LineScannerEnv::UpdateTextureScale();
    InitMultiplyTables(1);
}

void CPB_LineScannerEnv::SetColor(CPB_Point3d* color)
{
    if (!color)
        return;
    // mColor too, for the flat lines and points this scanner also draws.
    CPB_LineScanner::SetColor(color);
    const float c[3] = {color->x, color->y, color->z};
    for (int i = 0; i < 3; ++i) {
        const int32_t v = Fix16(c[i]);
        // A v of 32768 gives c8 = 128, row offset 16 * 256 = 4096 and half offset 2048.
        const int32_t c8 = v < 0 ? 0 : v >= 65536 ? 255 : v >> 8;
        mEnvColorRow[i] = (c8 >> 3) * 256;
        mEnvColorRowHalf[i] = mEnvColorRow[i] >> 1;
        // The mode is read only here, so after changing mEnvTextureMode the colour must be set
        // again. The + 1 lets a full channel scale by 256, which leaves the texel unchanged.
        mEnvColorScale[i] = mEnvTextureMode ? c8 + 1 : 256;
    }
}

void CPB_LineScannerEnv::RealLineTo(CPB_Point3d& p0, CPB_Point3d& e0, CPB_Point3d& p1, CPB_Point3d& e1)
{
    Log("RealLineToEnv", nullptr, 0);
    LitLine(p0, e0, nullptr, p1, e1, nullptr);
}

void CPB_LineScannerEnv::RealLineTo(CPB_Point3d& p0, CPB_Point3d& e0, CPB_Point2d& uv0, CPB_Point3d& p1,
                                    CPB_Point3d& e1, CPB_Point2d& uv1)
{
    Log("RealLineToEnvUV", nullptr, 0);
    if (mTexture && mTexture->depth == 32)
        LitLine(p0, e0, &uv0, p1, e1, &uv1);
}

void CPB_LineScannerEnv::LitLine(CPB_Point3d& p0, CPB_Point3d& e0, CPB_Point2d* uv0, CPB_Point3d& p1,
                                 CPB_Point3d& e1, CPB_Point2d* uv1)
{
    if (!UsableMap(mEnvTexture))
        return;
    // Setup receives pointers to these copies, so the caller's coordinates stay untouched.
    CPB_Point3d a0 = e0, a1 = e1;
    CPB_Point3d t0{uv0 ? uv0->x : 0.0f, uv0 ? uv0->y : 0.0f, 0.0f},
        t1{uv1 ? uv1->x : 0.0f, uv1 ? uv1->y : 0.0f, 0.0f};
    // LitColor reads this flag, so it is set before drawing and cleared on both later exits;
    // otherwise a following line could still sample the texture.
    mTextured = uv0 != nullptr;
    ColourLine l;
    if (!SetUpColourLine(*this, p0, p1, &a0, &a1, mTextured ? &t0 : nullptr, mTextured ? &t1 : nullptr, l)) {
        mTextured = false;
        return;
    }
    const double inv = l.inv;
    const CPB_Point3d &s0 = *l.a0, &s1 = *l.a1;
    mU = ClampCoord(Fix25(s0.x)), mV = ClampCoord(Fix25(s0.y)), mBlue = ClampCoord(Fix25(s0.z));
    mUStep = Fix25(double(s1.x - s0.x) * inv);
    mVStep = Fix25(double(s1.y - s0.y) * inv);
    mBlueStep = Fix25(double(s1.z - s0.z) * inv);
    mU2 = mV2 = mUStep2 = mVStep2 = 0;
    if (mTextured) {
        const double su = double(mTexture->width) * mUScale, sv = double(mTexture->height) * mVScale;
        // The texture offset enters only the start value; in the steps it cancels out as a
        // difference.
        mU2 = Fix25((double(l.b0->x) + mTexOffsetU) * su);
        mV2 = Fix25((double(l.b0->y) + mTexOffsetV) * sv);
        mUStep2 = Fix25(double(l.b1->x - l.b0->x) * inv * su);
        mVStep2 = Fix25(double(l.b1->y - l.b0->y) * inv * sv);
        // Level selection shifts the coordinates and steps just computed, so it has to come after
        // them and before the drawing call.
        if (mMipMap)
            SelectMIPLight(mMipMap, this);
    }
    DrawColourLine(*this, l);
    if (mTextured)
        RestoreTexture();
    mTextured = false;
}

template <bool k16, bool kVert>
void CPB_LineScannerEnv::LitColor(int32_t s, int32_t minor0, int32_t major0, int32_t major1)
{
    // The LowLevel methods are public and can be called without LitLine, so the map is checked
    // again here.
    if (!UsableMap(mEnvTexture) || !rm_16)
        return;
    const bool textured = mTextured && mTexture && mTexture->depth == 32;
    // The coordinates are copied, so Advance leaves the scanner's own start values unchanged.
    LitColour p{*this, textured, mU, mV, mBlue, mU2, mV2};
    ColorBand<k16, kVert>(*this, p, s, minor0, major0, major1, 0, true);
}

void CPB_LineScannerEnv::LowLevelHorizontalLineColor(int32_t s, int32_t x0, int32_t y0, int32_t x1)
{
    LitColor<false, false>(s, y0, x0, x1);
}
void CPB_LineScannerEnv::LowLevelHorizontalLineColor16(int32_t s, int32_t x0, int32_t y0, int32_t x1)
{
    LitColor<true, false>(s, y0, x0, x1);
}
void CPB_LineScannerEnv::LowLevelVerticalLineColor(int32_t s, int32_t x0, int32_t y0, int32_t y1)
{
    // For vertical lines x is the minor coordinate and y the major one, the reverse of the
    // horizontal calls.
    LitColor<false, true>(s, x0, y0, y1);
}
void CPB_LineScannerEnv::LowLevelVerticalLineColor16(int32_t s, int32_t x0, int32_t y0, int32_t y1)
{
    LitColor<true, true>(s, x0, y0, y1);
}

void SelectMIPLight(CPB_MipMap* map, CPB_LineScannerEnv* line)
{
    // With a null map or scanner the coordinates stay at the full-size texture.
    if (map && line)
        ShiftToLineLevel(map, *line, line->mU2, line->mV2, line->mUStep2, line->mVStep2);
}
