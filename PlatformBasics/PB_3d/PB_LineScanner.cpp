/*
 * Keeps the drawing state of a line scanner and draws 2D lines and points into 16- or 32-bit pixel
 * buckets. A 2D line is clipped, ordered along its major axis, converted to 16.16 fixed point and
 * handed to Line2D, which is instantiated for each pair of pixel size and axis. In picking mode
 * the clip step reports a hit to the pick callback and returns false, so nothing is drawn.
 * Anti-aliasing set-up leaves its results in members, so it has to run after the ends are ordered
 * and before the pixel loop. The index forms fetch their elements and pass them to the element
 * forms.
 */
#include "PlatformBasics/PB_3d/PB_LineScanner.h"

#include "PlatformBasics/PB_3d/PB_LineBand.h"

#include <cmath>
#include <cstring>
#include <mutex>

using namespace pb_line;

float gDivTable[2048];
// A one-shot request: the next 3D ClipRealLine on the same thread reads and clears it. The 2D form
// leaves it alone.
thread_local bool gClipOutsideHack = false;

namespace {

std::once_flag gDivTableOnce;

void FillDivTable()
{
    // The half in 1023.5 keeps the divisor away from zero: entry 1023 is -32 and entry 1024 is 32.
    for (int i = 0; i < 2048; ++i)
        gDivTable[i] = float(16.0 / (double(i) - 1023.5));
}

// Clearing the lowest set bit leaves zero only for a power of two: 64 & 63 is 0, 96 & 95 is 64.
// Zero and negative sizes are refused first.
bool PBLineScannerPowerOfTwo(int32_t v)
{
    return v > 0 && (v & (v - 1)) == 0;
}
// Both sides must be powers of two because SetTexture uses size - 1 as a wrap mask.
bool Acceptable(const CPB_PixelBucket* b)
{
    return b && PBLineScannerPowerOfTwo(b->width) && PBLineScannerPowerOfTwo(b->height);
}

// 1 / sqrt(l2) without a square-root instruction: an estimate from the double's bit pattern, one
// Halley step in single precision, one Newton step in double.
double ReciprocalSqrt(double l2)
{
    uint64_t bits;
    std::memcpy(&bits, &l2, 8);
    const uint32_t hi = uint32_t(bits >> 32);
    // Halving the high word halves the exponent, and the constant restores its bias, which gives a
    // rough square root, not yet its reciprocal. For l2 = 4 the result is exactly 2. The low word
    // is dropped because the later steps recover the precision.
    const uint64_t est = uint64_t((hi >> 1) + 0x1FF80000u) << 32;
    double y0;
    std::memcpy(&y0, &est, 8);
    const float y = float(y0), l = float(l2);
    // This step also turns the root into its reciprocal: with y = 2 and l = 4 it is 16 / 32 = 0.5.
    // The input must be above zero.
    const float r = (3.0f * y * y + l) / (y * (y * y + 3.0f * l));
    return 0.5 * double(r) * (3.0 - l2 * double(r) * double(r));
}

}  // namespace

void SetupTable()
{
    // Several threads may construct scanners at once; call_once lets one of them fill the table
    // while the others wait.
    std::call_once(gDivTableOnce, FillDivTable);
}

// Gives the position of the highest set bit, not the number of bits that are set: 0 gives 0, 8
// gives 4, 255 gives 8.
unsigned LLameCountBits(unsigned n)
{
    unsigned bits = 0;
    for (; n; n >>= 1)
        ++bits;
    return bits;
}

// ---------------------------------------------------------------------------------------------
// State

CPB_LineScanner::CPB_LineScanner()
{
    // Starts with full opacity, where each coverage maps to itself. The tables have one entry past
    // 255 and 31 because two band samples can add up to a coverage of 256, which must still fit in
    // a byte weight.
    for (unsigned i = 0; i < 256; ++i)
        mCoverageAlpha[i] = uint8_t(i);
    mCoverageAlpha[256] = 255;
    for (unsigned j = 0; j < 32; ++j)
        mCoverageAlpha16[j] = uint8_t(j);
    mCoverageAlpha16[32] = 31;
    SetupTable();
}

void CPB_LineScanner::UpdateTextureScale()
{
    // The factor is 1/256.
    mUScale = mTextureScaleU * 0.00390625f;
    mVScale = mTextureScaleV * 0.00390625f;
}

void CPB_LineScanner::SetColor(CPB_Point3d* color)
{
    if (!color)
        return;
    // A channel of 1.0 becomes 65536 >> 8 = 256 and is clamped to 255; 0.5 gives 128. Negative
    // values clamp to 0, and Fix16 turns NaN into 0.
    auto channel = [](float c) {
        const int32_t v = Fix16(c) >> 8;
        return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
    };
    mColor = channel(color->x) << 16 | channel(color->y) << 8 | channel(color->z);
}

void CPB_LineScanner::SetTexture(CPB_PixelBucket* texture, unsigned int channel)
{
    // Channel 2 holds the environment texture and channel 0 the base texture; other numbers are
    // ignored. An unacceptable bucket clears the slot.
    if (channel == 2) {
        mEnvTexture = Acceptable(texture) ? texture : nullptr;
        return;
    }
    if (channel != 0)
        return;
    if (Acceptable(texture)) {
        mTexture = texture;
        // The second copy of the masks, like mTexture0 below, records the full-size texture, since
        // ShiftToLineLevel changes the working set for a mip level.
        mUMask = mUMask0 = uint32_t(texture->width - 1);
        mVMask = mVMask0 = uint32_t(texture->height - 1);
    } else {
        mTexture = nullptr;
    }
    mTexture0 = mTexture;
}

// Puts the full-size texture and its masks back after a line was drawn from a smaller level.
void CPB_LineScanner::RestoreTexture()
{
    mTexture = mTexture0;
    mUMask = mUMask0;
    mVMask = mVMask0;
}

// Rebuilds both coverage tables so that the pixel loops get coverage times opacity from one
// lookup. Opacity runs from 0 to 256, with 256 as full, and larger values are cut to that.
void CPB_LineScanner::SetAlpha(unsigned int alpha)
{
    if (alpha == mOpacity)
        return;
    const unsigned o = alpha > 256 ? 256 : alpha;
    mCoverageAlpha[0] = mCoverageAlpha16[0] = 0;
    // At opacity 128 a coverage of 200 becomes 100. At 256 each coverage is unchanged.
    for (unsigned i = 1; i < 256; ++i)
        mCoverageAlpha[i] = uint8_t((o * i) >> 8);
    for (unsigned j = 1; j < 32; ++j)
        mCoverageAlpha16[j] = uint8_t(((o >> 3) * j) >> 5);
    mCoverageAlpha[256] = uint8_t(o > 255 ? 255 : o);
    mCoverageAlpha16[32] = uint8_t((o >> 3) > 31 ? 31 : o >> 3);
    mOpacity = o;
}

// Here opacity depends on coverage: each weight is table[i] * i / 256. The caller supplies 256
// entries; a null table changes nothing.
void CPB_LineScanner::SetAlpha(const unsigned char* table)
{
    if (!table)
        return;
    mCoverageAlpha[0] = mCoverageAlpha16[0] = 0;
    for (unsigned i = 1; i < 256; ++i)
        mCoverageAlpha[i] = uint8_t((unsigned(table[i]) * i) >> 8);
    // The 16-bit table has 32 levels, so it samples every eighth entry and drops three bits of it.
    for (unsigned j = 1; j < 32; ++j)
        mCoverageAlpha16[j] = uint8_t(((unsigned(table[8 * j]) >> 3) * j) >> 5);
    mCoverageAlpha[256] = table[255];
    mCoverageAlpha16[32] = uint8_t((table[255] >> 3) > 31 ? 31 : table[255] >> 3);
    mOpacity = table[255];
}

// ---------------------------------------------------------------------------------------------
// Clipping

bool CPB_LineScanner::ClipCore(float xmin, float ymin, float xmax, float ymax, float& x0, float& y0,
                               float& z0, float& x1, float& y1, float& z1, CPB_Point3d** a0, CPB_Point3d** a1,
                               CPB_Point3d** b0, CPB_Point3d** b1)
{
    // Outcode bits: 1 right of the box, 2 left, 4 above, 8 below. A shared bit in both codes means
    // the whole line is beyond one edge.
    auto code = [&](float x, float y) {
        int c = x > xmax ? 1 : x < xmin ? 2 : 0;
        return c + (y > ymax ? 8 : y < ymin ? 4 : 0);
    };
    // Attribute points are moved in place by the same fraction as the end, so the points behind
    // these pointers are modified. An absent pair is skipped.
    auto move = [](CPB_Point3d** p0, CPB_Point3d** p1, float t) {
        if (!p0 || !p1 || !*p0 || !*p1)
            return;
        CPB_Point3d& a = **p0;
        const CPB_Point3d& b = **p1;
        a.x += (b.x - a.x) * t;
        a.y += (b.y - a.y) * t;
        a.z += (b.z - a.z) * t;
    };
    // A NaN end point has outcode 0 in every axis, and an infinite one moves its partner to NaN:
    // both are refused rather than drawn.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return false;
    int c0 = code(x0, y0), c1 = code(x1, y1);
    for (int steps = 0; c0 | c1; ++steps) {
        // Each pass puts one end on one edge, so a few are enough. The limit of eight stops a line
        // whose rounded coordinates keep landing outside.
        if (steps == 8 || (c0 & c1))
            return false;
        // The outside end is always worked on as end 0. The swap is not undone, so ends and
        // attribute pointers can come back in reverse order, though still matched to each other.
        if (c0 == 0) {
            std::swap(x0, x1), std::swap(y0, y1), std::swap(z0, z1), std::swap(c0, c1);
            if (a0 && a1)
                std::swap(*a0, *a1);
            if (b0 && b1)
                std::swap(*b0, *b1);
        }
        if (c0 & 3) {
            const float bx = (c0 & 2) ? xmin : xmax;
            if (x1 != x0) {
                // In a box from 0 to 100, a line from (-50, 0) to (50, 100) has t = 0.5 and its
                // start moves to (0, 50). All values must be moved before x0 is overwritten, as
                // they share the same t.
                const float t = (bx - x0) / (x1 - x0);
                y0 += (y1 - y0) * t;
                z0 += (z1 - z0) * t;
                move(a0, a1, t), move(b0, b1, t);
            }
            // The edge is assigned exactly, since an interpolated value could round to just
            // outside and be clipped again.
            x0 = bx;
        } else {
            const float by = (c0 & 8) ? ymax : ymin;
            if (y1 != y0) {
                const float t = (by - y0) / (y1 - y0);
                x0 += (x1 - x0) * t;
                z0 += (z1 - z0) * t;
                move(a0, a1, t), move(b0, b1, t);
            }
            y0 = by;
        }
        c0 = code(x0, y0);
    }
    return true;
}

bool CPB_LineScanner::ClipRealLine(float& x0, float& y0, float& x1, float& y1)
{
    // Returning false after the pick makes the caller stop as if the line were fully clipped.
    if (mPicking) {
        PickClipRealLine(x0, y0, 0.0f, x1, y1, 0.0f);
        return false;
    }
    float z0 = 0, z1 = 0;
    return ClipCore(float(mClip.left), float(mClip.top), float(mClip.right), float(mClip.bottom), x0, y0, z0,
                    x1, y1, z1, nullptr, nullptr, nullptr, nullptr);
}

bool CPB_LineScanner::ClipRealLine(float& x0, float& y0, float& z0, float& x1, float& y1, float& z1)
{
    return ClipRealLine(x0, y0, z0, x1, y1, z1, nullptr, nullptr, nullptr, nullptr);
}

bool CPB_LineScanner::ClipRealLine(float& x0, float& y0, float& z0, float& x1, float& y1, float& z1,
                                   CPB_Point3d** a0, CPB_Point3d** a1, CPB_Point3d** b0, CPB_Point3d** b1)
{
    // Read and cleared before the picking branch, so the request cannot leak into a later line.
    const bool wide = gClipOutsideHack;
    gClipOutsideHack = false;
    if (mPicking) {
        PickClipRealLine(x0, y0, z0, x1, y1, z1);
        return false;
    }
    // The 3D box lies one pixel inside the clip rectangle. For a clip and bucket 640 wide, x is
    // held to 1..639 here and to 1..638 by the bucket test, unless the wide request was set.
    float xmin = float(mClip.left + 1), ymin = float(mClip.top + 1);
    float xmax = float(mClip.right - 1), ymax = float(mClip.bottom - 1);
    if (!wide && mBucket) {
        // One pixel inside the bucket: the depth procedures draw a second pixel and never clip.
        xmin = std::max(xmin, 1.0f), ymin = std::max(ymin, 1.0f);
        xmax = std::min(xmax, float(mBucket->width - 2)), ymax = std::min(ymax, float(mBucket->height - 2));
    }
    return ClipCore(xmin, ymin, xmax, ymax, x0, y0, z0, x1, y1, z1, a0, a1, b0, b1);
}

// Clips its own copies of the ends, so the caller's stay as they were, and calls back at most
// once, with the depth and pixel of end 0 after clipping. That can be the original second end if
// ClipCore swapped them.
int CPB_LineScanner::PickClipRealLine(float x0, float y0, float z0, float x1, float y1, float z1)
{
    if (ClipCore(float(mClip.left), float(mClip.top), float(mClip.right), float(mClip.bottom), x0, y0, z0, x1,
                 y1, z1, nullptr, nullptr, nullptr, nullptr) &&
        mPickProc)
        mPickProc(FixZ(z0) + mZOffset, mPickID, mPickSubID, int(x0), int(y0), mPickContext);
    return 0;
}

int CPB_LineScanner::PickClipRealPoint(float x, float y, float z)
{
    // Written as a negated comparison so that NaN fails as well; values this large would not
    // convert to int.
    if (!(std::fabs(x) < 1e9f) || !(std::fabs(y) < 1e9f))
        return 0;
    // The point hits if it comes within about a pixel of the clip rectangle, which lets a near
    // miss count.
    if (mClip.left < int(x + 1) && int(x - 1) < mClip.right && mClip.top < int(y + 1) &&
        int(y - 1) < mClip.bottom && mPickProc)
        mPickProc(FixZ(z) + mZOffset, mPickID, mPickSubID, int(x), int(y), mPickContext);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Anti-aliasing set-up

void CPB_LineScanner::SetupAntiAlias(float x0, float y0, float x1, float y1, bool xMajor)
{
    const float dx = x0 - x1, dy = y0 - y1;
    const double l2 = double(dx) * dx + double(dy) * dy;
    const float s = float(ReciprocalSqrt(l2)) * 0.5f;  // 0.5 / length
    // x-major: half of L / |dx|, the vertical extent of a one-pixel line; y-major mirrored.
    const float major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    const float slope = minor / major;
    const float t = minor != 0.0f ? major / minor : 0.0f;
    // Works out to 0.5 * length / major. For dx = 4 and dy = 3, s is 0.1 and the result is 0.625,
    // half of 5/4. The sign depends on the direction of the line, so it is dropped next.
    int32_t w = Fix16((s * minor + t * major * s) * slope);
    w = w < 0 ? -w : w;
    // A floor of half a pixel keeps the band at least one pixel wide, also for an axis-parallel
    // line, where the formula gives 0.
    mHalfWidth = w < 0x8000 ? 0x8000 : w;
    const float m0 = xMajor ? x0 : y0, n0 = xMajor ? y0 : x0;
    // The minor coordinate at the far edge of the first step, which BandAt expects. A start at
    // 2.25 with minor 5 and slope 0.5 gives 0.75 * 0.5 + 5 = 5.375.
    mMinorStart = Fix16((float(int32_t(m0)) + 1.0f - m0) * slope + n0);
}

// ---------------------------------------------------------------------------------------------
// 2D lines

void CPB_LineScanner::RealLineTo(float x0, float y0, float x1, float y1)
{
    Log("RealLineTo2D", nullptr, 0);
    // Clipping comes before the bucket test, so picking works without a bucket.
    if (!ClipRealLine(x0, y0, x1, y1) || !mBucket)
        return;
    const float dx = x0 - x1, dy = y0 - y1;
    // Exact diagonals go to the y-major branch, as does a line of zero length, which the dy test
    // there drops before the division.
    const bool xMajor = dx * dx > dy * dy;
    const int bits = mBucket->depth;
    if (bits != 16 && bits != 32)
        return;
    if (xMajor) {
        if (dx == 0.0f)
            return;
        // The slope can be taken before the swap, because exchanging the ends negates both
        // differences and leaves the quotient the same.
        const float slope = dy / dx;
        if (x0 > x1)
            std::swap(x0, x1), std::swap(y0, y1);
        // Must follow the swap: the start coordinate it stores belongs to the end where drawing
        // begins.
        if (mAntiAlias)
            SetupAntiAlias(x0, y0, x1, y1, true);
        if (bits == 16)
            LowLevelHorizontalLine16(Fix16(slope), Fix16(x0), Fix16(y0), Fix16(x1));
        else
            LowLevelHorizontalLine(Fix16(slope), Fix16(x0), Fix16(y0), Fix16(x1));
    } else {
        if (dy == 0.0f)
            return;
        const float slope = dx / dy;
        if (y0 > y1)
            std::swap(x0, x1), std::swap(y0, y1);
        if (mAntiAlias)
            SetupAntiAlias(x0, y0, x1, y1, false);
        if (bits == 16)
            LowLevelVerticalLine16(Fix16(slope), Fix16(x0), Fix16(y0), Fix16(y1));
        else
            LowLevelVerticalLine(Fix16(slope), Fix16(x0), Fix16(y0), Fix16(y1));
    }
}

// Walks the major axis one pixel at a time with s as the 16.16 step of the minor coordinate. From
// 2.5 to 6.25 it visits columns 2 to 6, since the pixel holding the end is included; the clip's
// upper limit is not.
template <bool k16, bool kVert>
void CPB_LineScanner::Line2D(int32_t s, int32_t minor0, int32_t major0, int32_t major1)
{
    const CPB_PixelBucket& bk = *mBucket;
    const int32_t majLo = kVert ? mClip.top : mClip.left, majHi = kVert ? mClip.bottom : mClip.right;
    const int32_t minLo = kVert ? mClip.left : mClip.top, minHi = kVert ? mClip.right : mClip.bottom;
    int32_t first = major0 >> 16;
    const int32_t end = std::min((major1 + 0x10000) >> 16, majHi);
    int32_t skip = 0;
    // Steps before the clip edge are jumped over, but they still advance the minor coordinate and
    // the dash counter, so a clipped line keeps its slope and dash phase.
    if (first < majLo)
        skip = majLo - first, first = majLo;
    if (end <= first)
        return;
    const uint32_t colour = k16 ? Pack16(mColor) : mColor;
    const bool aa = mAntiAlias != 0;
    // Unsigned arithmetic wraps with a defined result where signed overflow would not.
    uint32_t minor = uint32_t(aa ? mMinorStart : minor0) + uint32_t(s) * uint32_t(skip);
    // A step is drawn when the counter has no bit in common with the dash mask: mask 0 is solid,
    // mask 4 draws four steps and skips four.
    uint32_t counter = uint32_t(skip);
    // Locals: the stores through pixel pointers could otherwise alias every field read here.
    uint8_t* const row0 = bk.row0;
    const intptr_t stride = bk.rowStride;
    const PixelHook hook = mPixelHook;
    const uint32_t hookData = mPixelHookData, dash = mDashMask;
    const int32_t halfWidth = mHalfWidth;
    uint8_t weights[257];
    // For 16-bit pixels 33 entries are copied and the rest stay unset, which is enough because
    // that path indexes by cov >> 3, at most 32.
    std::memcpy(weights, k16 ? mCoverageAlpha16 : mCoverageAlpha, k16 ? 33 : 257);
    const uint8_t* const hookWeights = mCoverageAlpha;
    // Tests the minor axis alone, as the loop bounds already keep the major one inside. A hook
    // replaces the pixel write and gets its weight from the 8-bit table for both pixel sizes.
    auto put = [&](int32_t col, int32_t row, uint32_t cov) {
        if (row < minLo || row >= minHi)
            return;
        const int x = kVert ? row : col, y = kVert ? col : row;
        if (hook) {
            hook(x, y, hookWeights[cov], hookData);
        } else if (k16) {
            uint16_t* d = reinterpret_cast<uint16_t*>(row0 + y * stride) + x;
            *d = Blend16(*d, colour, weights[cov >> 3]);
        } else {
            uint32_t* d = reinterpret_cast<uint32_t*>(row0 + y * stride) + x;
            *d = Blend32(*d, colour, weights[cov]);
        }
    };
    if (!aa) {
        // An opaque line can store its colour directly without reading the pixel underneath.
        const bool opaque = mOpacity > 254;
        for (int32_t col = first; col < end; ++col, ++counter, minor += uint32_t(s)) {
            if (counter & mDashMask)
                continue;
            const int32_t row = int32_t(minor) >> 16;
            if (!opaque) {
                put(col, row, mOpacity);
                continue;
            }
            if (row < minLo || row >= minHi)
                continue;
            const int x = kVert ? row : col, y = kVert ? col : row;
            if (mPixelHook)
                mPixelHook(x, y, mCoverageAlpha[255], mPixelHookData);
            else if (k16)
                *Pixel16(bk, x, y) = uint16_t(colour);
            else
                *Pixel32(bk, x, y) = colour;
        }
        return;
    }
    // Inner steps of a line whose band stays inside the minor clip all along (the minor coordinate
    // moves one way) and has no hook blend without the end factors and the row tests.
    const int32_t firstCol = major0 >> 16, lastCol = major1 >> 16;
    // The 64-bit sum gives the true last position even where the 32-bit coordinate would wrap.
    const int64_t gFirst = int32_t(minor), gLast = gFirst + int64_t(s) * (end - 1 - first);
    // The margin covers the half-width plus a whole step, because the band is sampled up to three
    // quarters of a step back from the centre.
    const int64_t reach = int64_t(halfWidth) + (s < 0 ? -int64_t(s) : int64_t(s)) + 1;
    const bool inside = !hook && ((std::min(gFirst, gLast) - reach) >> 16) >= minLo &&
                        ((std::max(gFirst, gLast) + reach) >> 16) < minHi;
    const int bytes = k16 ? 2 : 4;
    // Byte distances to the next pixel across and along the line, so that the fast path needs no
    // axis test.
    const intptr_t across = kVert ? bytes : stride, along = kVert ? stride : bytes;
    auto blend = [&](uint8_t* at, uint32_t cov) {
        if (k16) {
            uint16_t* d = reinterpret_cast<uint16_t*>(at);
            *d = Blend16(*d, colour, weights[cov >> 3]);
        } else {
            uint32_t* d = reinterpret_cast<uint32_t*>(at);
            *d = Blend32(*d, colour, weights[cov]);
        }
    };
    for (int32_t col = first; col < end; ++col, ++counter, minor += uint32_t(s)) {
        if (kVert)
            PrefetchAhead<kVert>(row0, stride, bytes, col, minor, s);
        if (counter & dash)
            continue;
        Band b = BandAt(int32_t(minor), halfWidth, s);
        // End factors change coverage in the first and last columns alone, so inner columns can
        // skip them without changing the result.
        if (!inside || col == firstCol || col == lastCol) {
            EndFactors(b, col, major0, major1);
            put(col, b.t, b.ct);
            // A zero middle coverage also stands for a band over two adjacent rows, where m equals
            // t; drawing it would touch that row twice.
            if (b.cm)
                put(col, b.m, b.cm);
            put(col, b.u, b.cu);
            continue;
        }
        uint8_t* const line = row0 + col * along;
        blend(line + b.t * across, b.ct);
        if (b.cm)
            blend(line + b.m * across, b.cm);
        blend(line + b.u * across, b.cu);
    }
}

// The low-level forms differ in which start is the minor one: horizontal lines pass y0 there and
// range over x, vertical ones pass x0 and range over y.
void CPB_LineScanner::LowLevelHorizontalLine(int32_t s, int32_t x0, int32_t y0, int32_t x1)
{
    Line2D<false, false>(s, y0, x0, x1);
}
void CPB_LineScanner::LowLevelHorizontalLine16(int32_t s, int32_t x0, int32_t y0, int32_t x1)
{
    Line2D<true, false>(s, y0, x0, x1);
}
void CPB_LineScanner::LowLevelVerticalLine(int32_t s, int32_t x0, int32_t y0, int32_t y1)
{
    Line2D<false, true>(s, x0, y0, y1);
}
void CPB_LineScanner::LowLevelVerticalLine16(int32_t s, int32_t x0, int32_t y0, int32_t y1)
{
    Line2D<true, true>(s, x0, y0, y1);
}

// ---------------------------------------------------------------------------------------------
// Points and the index forms

void CPB_LineScanner::PlotPoint(float x, float y, float z)
{
    if (mPicking) {
        PickClipRealPoint(x, y, z);
        return;
    }
    // The size tests also refuse NaN and keep the integer conversion below in range.
    if (!mBucket || (mBucket->depth != 16 && mBucket->depth != 32) || !(std::fabs(x) < 1e9f) ||
        !(std::fabs(y) < 1e9f))
        return;
    const int32_t ix = int32_t(x), iy = int32_t(y);
    // The arms reach two pixels from the centre, and right and bottom are exclusive. In a clip of
    // 0 to 640, x may be 2 to 637, so the outermost pixel is 639.
    if (ix < mClip.left + 2 || ix > mClip.right - 3 || iy < mClip.top + 2 || iy > mClip.bottom - 3)
        return;
    if (mZBuffer) {
        const int32_t zt = FixZ(z) + mZOffset + zbiasValue;
        const int32_t w = mBucket->width;
        // The 3 by 3 block is judged as a whole: if the point passes at one of the nine entries,
        // it is drawn complete and all nine take its depth. The four arm pixels have no depth
        // test.
        bool any = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                any |= zt >= mZBuffer[intptr_t(iy + dy) * w + ix + dx];
        if (!any)
            return;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                mZBuffer[intptr_t(iy + dy) * w + ix + dx] = zt;
    }
    // Four single pixels beyond the sides of the block make a rounder dot of 13 pixels.
    static const int kArms[4][2] = {{0, -2}, {0, 2}, {-2, 0}, {2, 0}};
    if (mPixelHook) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                mPixelHook(ix + dx, iy + dy, mCoverageAlpha[255], mPixelHookData);
        for (const auto& a : kArms)
            mPixelHook(ix + a[0], iy + a[1], mCoverageAlpha[255], mPixelHookData);
        return;
    }
    const CPB_PixelBucket& bk = *mBucket;
    if (bk.depth == 32) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                *Pixel32(bk, ix + dx, iy + dy) = mColor;
        for (const auto& a : kArms) {
            // With anti-aliasing the arms are softened to a quarter of the colour (64/256), or
            // 9/32 for 16-bit pixels; without it they are solid.
            uint32_t* p = Pixel32(bk, ix + a[0], iy + a[1]);
            *p = mAntiAlias ? Blend32(*p, mColor, 64) : mColor;
        }
    } else {
        // Keeps the top five bits of each channel: 0xFF8040 gives 31, 16 and 8.
        const uint32_t c =
            ((mColor >> 19) & 0x1F) << 10 | ((mColor >> 11) & 0x1F) << 5 | ((mColor >> 3) & 0x1F);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                *Pixel16(bk, ix + dx, iy + dy) = uint16_t(c);
        for (const auto& a : kArms) {
            uint16_t* p = Pixel16(bk, ix + a[0], iy + a[1]);
            *p = mAntiAlias ? Blend16(*p, c, 9) : uint16_t(c);
        }
    }
}

void CPB_LineScanner::PlotPoint(float x, float y)
{
    Log("PlotPoint2D", nullptr, 0);
    // Hiding the depth buffer for the call draws the point with no depth test or write. It has to
    // be put back afterwards, as later drawing uses the same member.
    int32_t* depth = mZBuffer;
    mZBuffer = nullptr;
    PlotPoint(x, y, 0.0f);
    mZBuffer = depth;
}

void CPB_LineScanner::PlotPoint(CPB_Point3d* pts, unsigned i)
{
    // Logged before the null test, so a call that draws nothing still appears in the log.
    Log("PlotPoint", &i, 1);
    if (pts)
        PlotPoint(pts[i].x, pts[i].y, pts[i].z);
}

void CPB_LineScanner::PlotPoint(CPB_Point3d& p)
{
    Log("PlotPointP", nullptr, 0);
    PlotPoint(p.x, p.y, p.z);
}

namespace {
// Texture coordinates travel as attribute points with z = 0, so clipping can interpolate them like
// colours.
CPB_Point3d Widen(const CPB_Point2d& uv)
{
    return CPB_Point3d{uv.x, uv.y, 0.0f};
}
}  // namespace

// The index forms look their elements up and draw through the element forms; only the outer
// call is logged.
void CPB_LineScanner::RealLineTo(CPB_Point3d* pts, unsigned a, unsigned b)
{
    Log2("RealLineTo", a, b);
    if (pts)
        Unlogged([&] { RealLineTo(pts[a], pts[b]); });
}

void CPB_LineScanner::RealLineTo(CPB_Point3d* pts, CPB_Point3d* cols, unsigned a, unsigned b)
{
    Log2("RealLineToC", a, b);
    if (pts && cols)
        Unlogged([&] { RealLineTo(pts[a], cols[a], pts[b], cols[b]); });
}

void CPB_LineScanner::RealLineTo(CPB_Point3d* pts, CPB_Point2d* uvs, unsigned a, unsigned b)
{
    Log2("RealLineToUV", a, b);
    if (!pts || !uvs)
        return;
    // The widened pair has the same type as a pair of colours, so this form and the colour form
    // end in the same four-point overload.
    CPB_Point3d c0 = Widen(uvs[a]), c1 = Widen(uvs[b]);
    Unlogged([&] { RealLineTo(pts[a], c0, pts[b], c1); });
}

void CPB_LineScanner::RealLineTo(CPB_Point3d* pts, CPB_Point3d* cols, CPB_Point2d* uvs, unsigned a,
                                 unsigned b)
{
    Log2("RealLineToCUV", a, b);
    if (pts && cols && uvs)
        Unlogged([&] { RealLineTo(pts[a], cols[a], uvs[a], pts[b], cols[b], uvs[b]); });
}

// Points and colours have separate index pairs here: ia picks the two points and ib their colours.
// The log records ia.
void CPB_LineScanner::RealLineTo(CPB_Point3d* pts, CPB_Point3d* cols, unsigned* ia, unsigned* ib)
{
    Log("RealLineToC", ia, 2);
    if (pts && cols && ia && ib)
        Unlogged([&] { RealLineTo(pts[ia[0]], cols[ib[0]], pts[ia[1]], cols[ib[1]]); });
}

void CPB_LineScanner::RealLineTo(CPB_Point3d* pts, CPB_Point2d* uvs, unsigned* ia, unsigned* ib)
{
    Log("RealLineToUV", ia, 2);
    if (!pts || !uvs || !ia || !ib)
        return;
    // The null tests must come first, as the coordinates are read through ib here, before the
    // drawing call.
    CPB_Point3d c0 = Widen(uvs[ib[0]]), c1 = Widen(uvs[ib[1]]);
    Unlogged([&] { RealLineTo(pts[ia[0]], c0, pts[ia[1]], c1); });
}

void CPB_LineScanner::RealLineTo(CPB_Point3d* pts, CPB_Point3d* cols, CPB_Point2d* uvs, unsigned* ia,
                                 unsigned* ib, unsigned* ic)
{
    Log("RealLineToCUV", ia, 2);
    if (pts && cols && uvs && ia && ib && ic)
        Unlogged(
            [&] { RealLineTo(pts[ia[0]], cols[ib[0]], uvs[ic[0]], pts[ia[1]], cols[ib[1]], uvs[ic[1]]); });
}

void CPB_LineScanner::RealLineTo(CPB_Point3d&, CPB_Point3d&, CPB_Point2d&, CPB_Point3d&, CPB_Point3d&,
                                 CPB_Point2d&)
{}
