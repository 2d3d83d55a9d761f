// The line scanner's depth lines (flat colour, depth-tested) and colour lines (colours or texture
// coordinates interpolated along the line), their set-ups and pixel procedures, and the level
// selection of a mip-mapped line.
#include "PlatformBasics/PB_3d/PB_LineBand.h"
#include "PlatformBasics/PB_3d/PB_LineScanner.h"
#include "PlatformBasics/PB_3d/PB_MipMap.h"
#include "PlatformBasics/PB_3d/PB_ScanTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace pb_line;

namespace {

// Copies the bytes with memcpy because reading a float through an integer pointer would break the
// aliasing rules.
uint32_t Bits(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}
// Holds a channel to 25 bits. 1.0 itself, 2^25, becomes 0x1FFFFFF, so a later shift by 17 gives at
// most 255 and not 256.
int32_t ClampChannel(int32_t v)
{
    return v < 0 ? 0 : v > 0x1FFFFFF ? 0x1FFFFFF : v;
}

// 1 / d: exact from 64 pixels on, else the reciprocal of the 1/16-pixel cell holding d.
float Reciprocal(float d, bool exact)
{
    // 0x42800000 is 64.0f. The mask drops the sign and mantissa, so only the size of d counts and
    // -100 takes the division too.
    if (exact || (Bits(d) & 0x7F800000u) > 0x427FFFFFu)
        return 1.0f / d;
    // Adding 192 brings d into the 128..256 binade, where the top 11 mantissa bits count
    // sixteenths of a pixel. For d = 2 the sum is 194, the index (194 - 128) * 16 = 1056, and the
    // entry 16 / 32.5 = 0.492 instead of 0.5. Callers must rule out d = 0, which would read the
    // finite entry 32.
    return gDivTable[(Bits(d + 192.0f) & 0x7FFFFFu) >> 12];
}

// The step colour of a colour line: texels of a 32-bit texture, or the three interpolated
// channels (1.0 = 2^25), dithered into 16 bits.
struct LineColour {
    // The steps, masks and texture are read through this reference while drawing, but u, v and b
    // are the line's own running copies.
    const CPB_LineScanner& ls;
    bool textured;
    int32_t u, v, b;

    template <bool k16>
    uint32_t Colour(int x, int y) const
    {
        if (textured) {
            const CPB_PixelBucket& t = *ls.mTexture;
            // Coordinates hold 17 fraction bits. The unsigned shift followed by the mask wraps
            // negative and large values around the texture, which works only because its sides are
            // powers of two. The stride is in bytes, hence the division by 4.
            const uint32_t* row = reinterpret_cast<const uint32_t*>(t.row0) +
                                  intptr_t(t.rowStride >> 2) * intptr_t((uint32_t(v) >> 17) & ls.mVMask);
            const uint32_t texel = row[(uint32_t(u) >> 17) & ls.mUMask];
            return k16 ? (texel >> 9 & 0x7C00) | (texel >> 6 & 0x3E0) | (texel >> 3 & 0x1F) : texel;
        }
        // Stepping past the clamped start can leave 0..0x1FFFFFF by a fraction of a level; each
        // channel is held in its byte so it cannot spill into its neighbour.
        const uint32_t r = uint32_t(ClampChannel(u)), g = uint32_t(ClampChannel(v)),
                       bl = uint32_t(ClampChannel(b));
        if (!k16)
            return (r >> 17) << 16 | (g >> 17) << 8 | (bl >> 17);
        const uint32_t d = gDitherMatrix[(y & 3) * 4 + (x & 3)];
        // The dither value is added below the five bits that are kept, so it can carry into them.
        // The cap at 31 matters for a full channel: 0x1FFFFFF plus 1 would shift down to 32 and
        // run into the next field.
        auto five = [d](uint32_t c) { return std::min<uint32_t>((c + d) >> 20, 31); };
        return five(r) << 10 | five(g) << 5 | five(bl);
    }
    // Moves n pixels along the line in one go. The unsigned arithmetic lets the coordinates wrap,
    // where signed overflow would be undefined.
    void Advance(int32_t n)
    {
        u = int32_t(uint32_t(u) + uint32_t(ls.mUStep) * uint32_t(n));
        v = int32_t(uint32_t(v) + uint32_t(ls.mVStep) * uint32_t(n));
        b = int32_t(uint32_t(b) + uint32_t(ls.mBlueStep) * uint32_t(n));
    }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Depth lines

void CPB_LineScanner::RealLineTo(CPB_Point3d& p0, CPB_Point3d& p1)
{
    Log("RealLineToP", nullptr, 0);
    // Without a depth buffer there is nothing to test against, so the line is drawn as a 2D line
    // and z is ignored.
    if (!mZBuffer) {
        Unlogged([&] { RealLineTo(p0.x, p0.y, p1.x, p1.y); });
        return;
    }
    if (!mBucket)
        return;
    // Fast accept: both ends inside the clip and one pixel inside the bucket. Pick mode always
    // goes through the clipper, which reports the hit.
    const float xmin = float(std::max(1, mClip.left)), ymin = float(std::max(1, mClip.top));
    // An anti-aliased step also touches the next pixel on the minor axis. With a width of 640,
    // xmax is at most 638, so that neighbour is at most column 639.
    const float xmax = float(std::min(mBucket->width - 2, mClip.right));
    const float ymax = float(std::min(mBucket->height - 2, mClip.bottom));
    auto inside = [&](float x, float y) { return x >= xmin && x <= xmax && y >= ymin && y <= ymax; };
    const bool fast = !mPicking && inside(p0.x, p0.y) && inside(p1.x, p1.y);
    DepthLine(p0.x, p0.y, p0.z, p1.x, p1.y, p1.z, false, fast);
}

void CPB_LineScanner::RealLineTo(float x0, float y0, float z0, float x1, float y1, float z1)
{
    if (!mZBuffer) {
        Unlogged([&] { RealLineTo(x0, y0, x1, y1); });
        return;
    }
    DepthLine(x0, y0, z0, x1, y1, z1, true, false);
}

// Common path of both depth line forms: clip unless the caller vouches for the ends with fast,
// choose the major axis, order the ends along it, then hand fixed-point values to the procedure
// for the bucket's depth and direction.
void CPB_LineScanner::DepthLine(float x0, float y0, float z0, float x1, float y1, float z1, bool exact,
                                bool fast)
{
    if (!mBucket || (!fast && !ClipRealLine(x0, y0, z0, x1, y1, z1)))
        return;
    const int bits = mBucket->depth;
    if (bits != 16 && bits != 32)
        return;
    const float dx = x0 - x1, dy = y0 - y1, dz = z0 - z1;
    // A tie goes to the vertical procedures. The major difference is therefore zero only when both
    // differences are, which is a line of no length and draws nothing.
    const bool xMajor = std::fabs(dx) > std::fabs(dy);
    const float major = xMajor ? dx : dy;
    if (major == 0.0f)
        return;
    // The reciprocal keeps the sign of the difference taken before the swap. Slope and z step
    // multiply it by differences of the same order, so the signs cancel: from (10, 20) to (110,
    // 70) the slope is -50 * -0.01 = 0.5, and the reverse direction gives 50 * 0.01 = 0.5.
    const float r = Reciprocal(major, exact);
    // The pixel loops only count upwards, so the end with the smaller major coordinate must become
    // the start. This has to come before z0 is converted, or the depth would begin at the wrong
    // end.
    if (!std::signbit(major))
        std::swap(x0, x1), std::swap(y0, y1), std::swap(z0, z1);
    const int32_t slope = Fix16(r * (xMajor ? dy : dx)), zStep = FixZ(double(r * dz)), zs = FixZ(z0);
    if (xMajor) {
        if (bits == 16)
            LowLevelHorizontalLine16(slope, Fix16(x0), Fix16(y0), Fix16(x1), zStep, zs);
        else
            LowLevelHorizontalLine(slope, Fix16(x0), Fix16(y0), Fix16(x1), zStep, zs);
    } else {
        if (bits == 16)
            LowLevelVerticalLine16(slope, Fix16(x0), Fix16(y0), Fix16(y1), zStep, zs);
        else
            LowLevelVerticalLine(slope, Fix16(x0), Fix16(y0), Fix16(y1), zStep, zs);
    }
}

// Draws along the major axis, x or y by kVert, carrying minor coordinate and depth from pixel to
// pixel. With anti-aliasing each step shares its coverage between two neighbouring minor pixels,
// and the partly covered first and last pixels are handled apart from the loop.
template <bool k16, bool kVert>
void CPB_LineScanner::LineDepth(int32_t s, int32_t minor0, int32_t major0, int32_t major1, int32_t zStep,
                                int32_t z0)
{
    const CPB_PixelBucket& bk = *mBucket;
    const uint32_t colour = k16 ? Pack16(mColor) : mColor;
    // Larger depth is nearer, so the bias lets a 32-bit line win over a surface at the same depth.
    // The biased value is also the one written back.
    const int32_t bias = k16 ? 0 : zbiasValue;
    const int32_t zw = bk.width;
    uint32_t minor = uint32_t(minor0);
    uint32_t z = uint32_t(z0) + uint32_t(mZOffset);
    // Locals: the stores through pixel pointers could otherwise alias every field read here.
    uint8_t* const row0 = bk.row0;
    const intptr_t stride = bk.rowStride;
    int32_t* const zb = mZBuffer;
    const bool zWrite = mZWrite != 0;
    const PixelHook hook = mPixelHook;
    const uint32_t hookData = mPixelHookData, dash = mDashMask;
    uint8_t weights[257];
    // The 16-bit table has 33 entries, for coverage 0..32, and the 32-bit one 257, for 0..256. The
    // coverage computed below must use the matching scale.
    std::memcpy(weights, k16 ? mCoverageAlpha16 : mCoverageAlpha, k16 ? 33 : 257);
    // One pixel: depth test and write, then the colour at weight index cov (opaque when negative).
    auto put = [&](int32_t major, int32_t minorPix, int32_t cov) {
        const int x = kVert ? minorPix : major, y = kVert ? major : minorPix;
        const int32_t zt = int32_t(z + uint32_t(bias));
        // The depth buffer is addressed as rows of exactly the bucket's width. Neither x nor y is
        // checked here, so the margin kept by the set-up is a precondition.
        int32_t& e = zb[intptr_t(y) * zw + x];
        // Equal depth passes, so of two lines at the same depth the later one is drawn.
        if (zt < e)
            return;
        if (zWrite)
            e = zt;
        if (hook) {
            // The hook gets a weight in place of a blended pixel. In 16 bits the coverage index is
            // scaled by 8 and capped, so 31 gives 248 and 32 gives 255.
            const unsigned w = cov < 0 ? mCoverageAlpha[255]
                               : k16   ? std::min(cov * 8, 255)
                                       : mCoverageAlpha[cov];
            hook(x, y, w, hookData);
        } else if (k16) {
            uint16_t* d = reinterpret_cast<uint16_t*>(row0 + y * stride) + x;
            *d = cov < 0 ? uint16_t(colour) : Blend16(*d, colour, weights[cov]);
        } else {
            uint32_t* d = reinterpret_cast<uint32_t*>(row0 + y * stride) + x;
            *d = cov < 0 ? colour : Blend32(*d, colour, weights[cov]);
        }
    };
    auto step = [&] { minor += uint32_t(s), z += uint32_t(zStep); };
    if (!mAntiAlias) {
        // Both ends count, measured from the start's own fraction: from 2.5 to 5.25 the difference
        // 2.75 gives 2 + 1 = 3 pixels, namely 2, 3 and 4.
        const int32_t first = major0 >> 16, count = ((major1 - major0) >> 16) + 1;
        for (int32_t k = 0; k < count; ++k, step())
            put(first + k, int32_t(minor) >> 16, -1);
        return;
    }
    // An end row covers its part fy of the row, split between the two pixels by the fraction.
    const int shift = k16 ? 23 : 20;
    auto endRow = [&](int32_t major, uint32_t fy) {
        const uint32_t frac = minor & 0xFFFF;
        // Dropping two bits from each factor keeps the product within 2^28, so it fits 32 bits and
        // shifts down to at most 256, or 32 in 16-bit mode. With frac 0x4000 and fy 0x8000 the
        // first pixel gets 0x3000 * 0x2000 >> 20 = 96 and the second 32, together the half row
        // covered.
        put(major, int32_t(minor) >> 16, int32_t((((0x10000 - frac) >> 2) * (fy >> 2)) >> shift));
        put(major, (int32_t(minor) >> 16) + 1, int32_t(((frac >> 2) * (fy >> 2)) >> shift));
    };
    endRow(major0 >> 16, uint32_t(Ceil16(major0) - major0));
    step();
    // Counts the whole pixels between the two end rows. From 2.25 to 5.5 these are 3 and 4, so n =
    // 2. If both ends lie in one pixel n is negative, the loop is skipped and only the end rows
    // draw.
    const int32_t n = ((major1 & ~0xFFFF) - Ceil16(major0)) >> 16;
    const int32_t rowStart = Ceil16(major0) >> 16;
    for (int32_t i = 0; i < n; ++i, step()) {
        // A vertical line enters a new row of both buffers at each step, so the rows ahead are
        // requested early; a horizontal line mostly stays within its row.
        if (kVert) {
            PrefetchAhead<kVert>(row0, stride, k16 ? 2 : 4, rowStart + i, minor, s);
            PrefetchAhead<kVert>(reinterpret_cast<const uint8_t*>(zb), intptr_t(zw) * 4, 4, rowStart + i,
                                 minor, s);
        }
        // The counter runs down from n to 1, which anchors the pattern to the line's far end. With
        // mask 4, counts 7 to 4 are skipped and 3 to 1 drawn. The loop header still steps minor
        // and depth over a gap, and the end rows ignore the mask.
        if (uint32_t(n - i) & dash)
            continue;
        const int32_t f = int32_t(minor >> 8) & 0xFF;
        // The two weights are complementary: at f = 64 they are 191 and 64. Both pixels are
        // depth-tested, and write depth when mZWrite is set, whatever their weight.
        put(rowStart + i, int32_t(minor) >> 16, k16 ? (255 - f) >> 3 : 255 - f);
        put(rowStart + i, (int32_t(minor) >> 16) + 1, k16 ? f >> 3 : f);
    }
    endRow(major1 >> 16, uint32_t(major1) & 0xFFFF);
}

// The four wrappers fix the template arguments and put the minor start before the major one: y0
// then x0 here, x0 then y0 in the vertical forms.
void CPB_LineScanner::LowLevelHorizontalLine(int32_t s, int32_t x0, int32_t y0, int32_t x1, int32_t zStep,
                                             int32_t z0)
{
    LineDepth<false, false>(s, y0, x0, x1, zStep, z0);
}
void CPB_LineScanner::LowLevelHorizontalLine16(int32_t s, int32_t x0, int32_t y0, int32_t x1, int32_t zStep,
                                               int32_t z0)
{
    LineDepth<true, false>(s, y0, x0, x1, zStep, z0);
}
void CPB_LineScanner::LowLevelVerticalLine(int32_t s, int32_t x0, int32_t y0, int32_t y1, int32_t zStep,
                                           int32_t z0)
{
    LineDepth<false, true>(s, x0, y0, y1, zStep, z0);
}
void CPB_LineScanner::LowLevelVerticalLine16(int32_t s, int32_t x0, int32_t y0, int32_t y1, int32_t zStep,
                                             int32_t z0)
{
    LineDepth<true, true>(s, x0, y0, y1, zStep, z0);
}

// ---------------------------------------------------------------------------------------------
// Colour lines

bool pb_line::SetUpColourLine(CPB_LineScanner& ls, const CPB_Point3d& p0, const CPB_Point3d& p1,
                              CPB_Point3d* a0, CPB_Point3d* a1, CPB_Point3d* b0, CPB_Point3d* b1,
                              ColourLine& l)
{
    // Works on copies of the end points, so clipping and swapping leave the caller's points as
    // they were.
    l.q0 = p0, l.q1 = p1, l.a0 = a0, l.a1 = a1, l.b0 = b0, l.b1 = b1;
    gClipOutsideHack = true;
    // A null b0 means the line carries one attribute pair instead of two, and the clipper is then
    // given no second pair.
    if (!ls.mBucket || !ls.ClipRealLine(l.q0.x, l.q0.y, l.q0.z, l.q1.x, l.q1.y, l.q1.z, &l.a0, &l.a1,
                                        b0 ? &l.b0 : nullptr, b0 ? &l.b1 : nullptr))
        return false;
    const int bits = ls.mBucket->depth;
    if (bits != 16 && bits != 32)
        return false;
    l.k16 = bits == 16;
    const float dx = l.q0.x - l.q1.x, dy = l.q0.y - l.q1.y;
    l.xMajor = dx * dx > dy * dy;
    const float major = l.xMajor ? dx : dy;
    if (major == 0.0f)
        return false;
    l.inv = 1.0f / major;
    l.slope = (l.xMajor ? dy : dx) * l.inv;
    // The slope was taken with the signed reciprocal, so it must be computed before this.
    // Afterwards inv is positive, 1 over the major length, and every step is (q1 - q0) * inv. The
    // attribute pointers swap along with their ends, or the colours would run backwards.
    if (l.xMajor ? l.q0.x > l.q1.x : l.q0.y > l.q1.y) {
        std::swap(l.q0, l.q1), std::swap(l.a0, l.a1), std::swap(l.b0, l.b1);
    } else {
        l.inv = -l.inv;
    }
    // The depth offset is added here, whereas LineDepth adds it itself for depth lines.
    ls.mZStart = FixZ(l.q0.z) + ls.mZOffset;
    ls.mZStep = FixZ(double(l.q1.z - l.q0.z) * l.inv);
    return true;
}

void CPB_LineScanner::RealLineTo(CPB_Point3d& p0, CPB_Point3d& c0, CPB_Point3d& p1, CPB_Point3d& c1)
{
    Log("RealLineToPC", nullptr, 0);
    // Gives the set-up its own colours to work on, so the caller's are left alone.
    CPB_Point3d a0 = c0, a1 = c1;
    ColourLine l;
    if (!SetUpColourLine(*this, p0, p1, &a0, &a1, nullptr, nullptr, l))
        return;
    const CPB_Point3d& e0 = *l.a0;
    const CPB_Point3d& e1 = *l.a1;
    const double inv = l.inv;
    if (mTexture && mTexture->depth == 32) {
        // Turns coordinates into texels at 17 fraction bits. With width 256 and mUScale 1/256, su
        // is 1, so u = 0.5 becomes 2^24, which is texel 128.
        const double su = double(mTexture->width) * mUScale, sv = double(mTexture->height) * mVScale;
        mU = Fix25((double(e0.x) + mTexOffsetU) * su);
        mV = Fix25((double(e0.y) + mTexOffsetV) * sv);
        mUStep = Fix25(double(e1.x - e0.x) * inv * su);
        mVStep = Fix25(double(e1.y - e0.y) * inv * sv);
        mBlue = mBlueStep = 0;
        // The level is chosen from the steps and shifts all four values, so they must be set
        // first.
        if (mMipMap)
            SelectMIP(mMipMap, this);
    } else {
        // Start values are clamped, but the steps are not, because a channel that falls along the
        // line needs a negative step.
        mU = ClampChannel(ToFixed(double(e0.x) * 33554432.0 + 0.5));
        mV = ClampChannel(ToFixed(double(e0.y) * 33554432.0 + 0.5));
        mBlue = ClampChannel(ToFixed(double(e0.z) * 33554432.0 + 0.5));
        mUStep = ToFixed(double(e1.x - e0.x) * inv * 33554432.0 + 0.5);
        mVStep = ToFixed(double(e1.y - e0.y) * inv * 33554432.0 + 0.5);
        mBlueStep = ToFixed(double(e1.z - e0.z) * inv * 33554432.0 + 0.5);
    }
    DrawColourLine(*this, l);
    // Has to follow the draw, since SelectMIP may have left the texture and masks at a smaller
    // level. The early return above happens before any level is chosen.
    RestoreTexture();
}

template <bool k16, bool kVert>
void CPB_LineScanner::LineColor(int32_t s, int32_t minor0, int32_t major0, int32_t major1)
{
    // Starts from copies of mU, mV and mBlue, so drawing does not change the members.
    LineColour p{*this, mTexture && mTexture->depth == 32, mU, mV, mBlue};
    ColorBand<k16, kVert>(*this, p, s, minor0, major0, major1, k16 ? 0 : zbiasValue, false);
}

void CPB_LineScanner::LowLevelHorizontalLineColor(int32_t s, int32_t x0, int32_t y0, int32_t x1)
{
    LineColor<false, false>(s, y0, x0, x1);
}
void CPB_LineScanner::LowLevelHorizontalLineColor16(int32_t s, int32_t x0, int32_t y0, int32_t x1)
{
    LineColor<true, false>(s, y0, x0, x1);
}
void CPB_LineScanner::LowLevelVerticalLineColor(int32_t s, int32_t x0, int32_t y0, int32_t y1)
{
    LineColor<false, true>(s, x0, y0, y1);
}
void CPB_LineScanner::LowLevelVerticalLineColor16(int32_t s, int32_t x0, int32_t y0, int32_t y1)
{
    LineColor<true, true>(s, x0, y0, y1);
}

// ---------------------------------------------------------------------------------------------
// Level selection

void pb_line::ShiftToLineLevel(CPB_MipMap* map, CPB_LineScanner& line, int32_t& u, int32_t& v, int32_t& uStep,
                               int32_t& vStep)
{
    // The exponent of the steps' product, halved rounding down: log2 of the texels a pixel.
    const float p = float(uStep) * float(vStep) * map->mLineScale;
    // Reads the exponent straight from the float, and the mask removes the sign, so steps in
    // opposite directions do not matter. An exponent of 5 gives 2 and -1 gives -1. If either step
    // is zero the product is zero and e becomes -64.
    const int32_t e = (int32_t((Bits(p) >> 23) & 0xFF) - 127) >> 1;
    map->PickMip(e + map->LevelCount());
    // With no level picked, the line keeps its full-size texture, coordinates and masks.
    if (!map->mCurrent)
        return;
    const int level = map->mLevel;
    // Coordinates, steps, masks and texture must change together, or lookups would miss the
    // level's texels. At level 2, texel 40 becomes 10, a step of 4 becomes 1 and a mask of 255
    // becomes 63.
    u >>= level, v >>= level, uStep >>= level, vStep >>= level;
    line.mUMask >>= level;
    line.mVMask >>= level;
    line.mTexture = map->mCurrent;
}

// Changes the line's own members in place, so the caller must call RestoreTexture after drawing. A
// null map or line does nothing.
void SelectMIP(CPB_MipMap* map, CPB_LineScanner* line)
{
    if (map && line)
        ShiftToLineLevel(map, *line, line->mU, line->mV, line->mUStep, line->mVStep);
}
