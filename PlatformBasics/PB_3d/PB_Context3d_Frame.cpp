// Frames of the render context: clearing colour and depth (the depth buffer mostly by moving to
// the next band of depth values), the depth-visibility query, the shadow buffer, blits into a
// platform drawing context, the accumulation buffer with its jitter tables, and pick records.
//
// Depth values: projected 1/z x 2^27 plus the current band (the depth translation); larger is
// nearer. Eight bands of 2^27 fit below 2^30, after which the buffer is zeroed once.
#include "PlatformBasics/PB_3d/PB_Context3d.h"

#include "PlatformBasics/PB_3d/PB_ArraySorter.h"
#include "PlatformBasics/PB_3d/PB_JitterTables.h"
#include "PlatformBasics/PB_3d/PB_ScanTables.h"
#include "PlatformBasics/PB_Core/PB_Pixel16.h"

#include <cmath>
#include <new>

namespace {

// A float channel as the renderer's 16.16 value: trunc(c x 65536); NaN and negatives give 0.
int32_t PBContext3dFrameLevel16(float c)
{
    const float s = c * 65536.0f;
    if (!(s >= 0.0f))
        return 0;
    // The clamp comes before the conversion, so a huge or infinite channel cannot overflow: 0.5
    // gives 32768, and 1.0 or more gives 65536.
    return s >= 65536.0f ? 65536 : int32_t(s);
}

uint32_t Channel8(int32_t v)
{
    // 32768 gives 128. 65536 would shift to 256, one too many for a byte, hence the fixed 255.
    return v < 0 ? 0 : v < 65536 ? uint32_t(v) >> 8 : 255;
}

uint32_t Channel5(int32_t v)
{
    // The same for five bits: 32768 gives 16, and 65536 gives 31 instead of 32.
    return v < 0 ? 0 : v < 65536 ? uint32_t(v) >> 11 : 31;
}

// Narrows a in place and tells whether anything is left. After false, a may have its edges
// crossed; loops running from left to right and top to bottom then do nothing, which Accum and
// AccumToColorBuffer rely on when they ignore the result.
bool Intersect(CPB_Rect& a, const CPB_Rect& b)
{
    a.left = a.left > b.left ? a.left : b.left;
    a.top = a.top > b.top ? a.top : b.top;
    a.right = a.right < b.right ? a.right : b.right;
    a.bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
    return a.left < a.right && a.top < a.bottom;
}

}  // namespace

// Puts the larger depth first, which is the nearer record. Comparing instead of subtracting avoids
// overflow between far-apart depths.
int CompareZID(const CPB_ScannerPick::sZID& first, const CPB_ScannerPick::sZID& second, void*)
{
    return second.depth > first.depth ? 1 : second.depth < first.depth ? -1 : 0;
}

int CompareZIDXY(const CPB_ScannerPick::sZIDXY& first, const CPB_ScannerPick::sZIDXY& second, void*)
{
    return second.depth > first.depth ? 1 : second.depth < first.depth ? -1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Clearing

void CPB_Context3d::SetClearColor(CPB_Point3d colour)
{
    // The cap is 255/256, which becomes 65280 in 16.16 and still yields the full 255 in eight bits
    // and 31 in five. Negative channels pass through here and turn to 0 when the bucket is
    // cleared.
    const float top = 0.99609375f;
    mClearColor = {colour.x > top ? top : colour.x, colour.y > top ? top : colour.y,
                   colour.z > top ? top : colour.z};
}

bool CPB_Context3d::ClearBucket(CPB_Rect* rect)
{
    // Counts the frame even if there turns out to be nothing to clear.
    ++mFrameCount;
    if (!mBucket.valid || !mBucket.pixels)
        return true;
    CPB_Rect area{0, 0, mBucket.width, mBucket.height};
    // The caller's rectangle is unscaled while mClip is already port-scaled, so it must be
    // converted before the two are intersected.
    if (rect)
        area = PortScaled(*rect);
    if (!Intersect(area, mClip))
        return true;
    const int32_t r = PBContext3dFrameLevel16(mClearColor.x), g = PBContext3dFrameLevel16(mClearColor.y),
                  b = PBContext3dFrameLevel16(mClearColor.z);
    const int32_t width = area.right - area.left;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        // Going through row0 and the signed stride makes y count from the top for both row
        // directions.
        uint8_t* row = mBucket.row0 + int64_t(y) * mBucket.rowStride;
        if (mBucket.depth == 32) {
            // Alpha is written as 255. A clear colour of (1, 0.5, 0) gives 0xFFFF8000.
            const uint32_t word = 0xFF000000u | Channel8(r) << 16 | Channel8(g) << 8 | Channel8(b);
            uint32_t* p = reinterpret_cast<uint32_t*>(row) + area.left;
            for (int32_t x = 0; x < width; ++x)
                p[x] = word;
        } else if (mBucket.depth == 16) {
            const uint16_t half = uint16_t(Channel5(r) << 10 | Channel5(g) << 5 | Channel5(b));
            uint16_t* p = reinterpret_cast<uint16_t*>(row) + area.left;
            for (int32_t x = 0; x < width; ++x)
                p[x] = half;
        } else {
            // Other depths are filled with zero bytes, so the clear colour has no effect on them.
            PB_ZeroMemory(row + int64_t(area.left) * mBucket.components,
                          uint32_t(width) * mBucket.components);
        }
    }
    return true;
}

bool CPB_Context3d::ClearZBuffer(CPB_Rect* rect)
{
    if (!mZPixels)
        return true;
    const int32_t width = mZBucket.width, height = mZBucket.height;
    // With mHint1 off, the rectangle and the clip are ignored and the whole buffer is outdated by
    // a band change.
    bool band = !mHint1;
    if (mHint1) {
        CPB_Rect area = mClip;
        if (rect) {
            area = *rect;
            if (!Intersect(area, mClip))
                return true;
            // A rectangle covering the whole buffer also takes the band change, which writes no
            // pixels. A null rectangle does not reach this test and is cleared explicitly within
            // the clip.
            band = area.left == 0 && area.top == 0 && area.right == width && area.bottom == height;
        } else if (!Intersect(area, CPB_Rect{0, 0, width, height})) {
            return true;
        }
        if (!band) {
            // Explicit clearing writes the current band, which stays.
            for (int32_t y = area.top; y < area.bottom; ++y) {
                int32_t* p = mZPixels + int64_t(y) * width;
                for (int32_t x = area.left; x < area.right; ++x)
                    p[x] = mZTranslation;
            }
        }
    }
    if (band) {
        // Raising the base makes old depths farther than new ones without touching them. With a
        // step of 2^27, a depth of 0.9 stored in band 0 is 120795955, below the next base of
        // 134217728, so whatever is drawn next lies in front.
        mZTranslation += mZBandStep;
        if (mZTranslation >= mZBandLimit) {
            // The bands are used up. Old values would be larger than those of band 0 and hide new
            // drawing, so the buffer has to be zeroed before the base returns to 0.
            PB_ZeroMemory(mZPixels, uint64_t(width > 0 ? width : 0) * uint64_t(height > 0 ? height : 0) * 4);
            mZTranslation = 0;
        }
    }
    // Runs after the base has settled, so that the update sees the new value.
    UpdateZTranslate();
    return true;
}

bool CPB_Context3d::ClearColorAndZ(CPB_Rect* rect)
{
    // ClearZBuffer returns true on all its paths, so nothing is lost by dropping its result.
    ClearZBuffer(rect);
    return ClearBucket(rect);
}

void CPB_Context3d::SetLineBias(float bias)
{
    mLineBias = bias;
    // A bias of 1 is 2^15 depth units, 1/4096 of the 2^27 that a projected depth of 1 takes.
    mLineZOffset = int32_t(bias * 32768.0f);
}

int CPB_Context3d::ZVisible(CPB_Rect* rect, float depth, unsigned char test, int level)
{
    // Answers whether something at this depth would show in the rectangle: 0 for hidden or
    // outside, 1 for visible, 2 when there is no valid bucket. The order of the tests matters: a
    // rectangle off the clip gives 0 even if no depth test was asked for.
    CPB_Rect area{0, 0, mBucket.width, mBucket.height};
    if (rect) {
        area = PortScaled(*rect);
        if (!Intersect(area, mClip))
            return 0;
    }
    if (!test)
        return 1;
    if (!mBucket.valid)
        return 2;
    // Without an active depth buffer nothing can hide the area.
    if (!mZPixels || !mZBufferActive)
        return 1;
    if (!Intersect(area, CPB_Rect{0, 0, mZBucket.width, mZBucket.height}))
        return 0;
    // Brings the depth into the units of the stored values: 0.5 becomes 67108864 plus the current
    // band.
    const int32_t target = int32_t(depth * 134217728.0f) + mZTranslation;
    if (level > 6)
        return 0;
    const int32_t width = mZBucket.width;
    // Looks at rows 64 apart first, then 32 and so on down to 1 << level, so that a visible area
    // is usually found early. Level 0 or below reaches all rows; level 3 stops at steps of 8 and
    // can miss a gap between those rows.
    for (int k = 6; k >= (level < 0 ? 0 : level); --k) {
        const int32_t step = 1 << k;
        for (int32_t off = 0; area.top + off < area.bottom; off += step) {
            // Rows of a coarser pass were seen already.
            if (k < 6 && (off & ((step << 1) - 1)) == 0)
                continue;
            const int32_t* p = mZPixels + int64_t(area.top + off) * width;
            // One farther pixel is enough to count as visible; an equal depth is not.
            for (int32_t x = area.left; x < area.right; ++x)
                if (p[x] < target)
                    return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Shadow buffer: two depths a pixel, bottom-up

bool CPB_Context3d::AllocShadowBuffer()
{
    // The height may be negative, so its size is taken. At 100 x 100 this makes 20000 values and
    // 80000 bytes, and the limit keeps the byte count under 2^31.
    const int32_t width = mBucket.width, height = mBucket.height < 0 ? -mBucket.height : mBucket.height;
    if (width <= 0 || height <= 0 || int64_t(width) * height * 2 > 0x7FFFFFFF / 4)
        return false;
    if (!mShadow.SetCount(width * height * 2))
        return false;
    mShadowBucket.Set(mShadow.Data(), width * 8, width, height, 64, false);
    // The scanner holds a pointer to the member bucket, which is why FreeShadowBuffer sets it back
    // to null.
    mScannerPick.mShadowBucket = &mShadowBucket;
    return true;
}

bool CPB_Context3d::ClearShadowBuffer()
{
    // Sizing anew at each clear makes the shadow buffer follow a bucket whose size has changed.
    if (!AllocShadowBuffer())
        return false;
    PB_ZeroMemory(mShadow.Data(), uint32_t(mShadow.Count()) * 4u);
    return true;
}

void CPB_Context3d::FreeShadowBuffer()
{
    mShadow.Release();
    mShadowBucket.Clear();
    mScannerPick.mShadowBucket = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Blits

bool CPB_Context3d::BlitDC(CPB_PlatformContext* context)
{
    if (!mInternalOffscreen)
        return false;
    CPB_Rect from = mClip;
    // The target is the clip moved by the blit offset, and its size stays the same.
    CPB_Rect to{from.left + mBlitX, from.top + mBlitY, from.right + mBlitX, from.bottom + mBlitY};
    if (from.left >= from.right || from.top >= from.bottom)
        return true;
    // A 16-bit bucket is blitted plain. This overrides an earlier SetDitherBlit and stays in force
    // after the blit.
    if (mBucket.depth == 16)
        mInternalOffscreen->SetBlitType(CPB_Offscreen::kBlitPlain);
    return mInternalOffscreen->Blit(context, &to, &from);
}

void CPB_Context3d::SetBlitOffset(int x, int y)
{
    mBlitX = x;
    mBlitY = y;
}

unsigned char CPB_Context3d::GetDitherBlit()
{
    // Also reports off when there is no internal offscreen.
    return mInternalOffscreen && mInternalOffscreen->GetBlitType() == CPB_Offscreen::kBlitDithered;
}

bool CPB_Context3d::SetDitherBlit(unsigned char on)
{
    if (!mInternalOffscreen)
        return false;
    mInternalOffscreen->SetBlitType(on ? CPB_Offscreen::kBlitDithered : CPB_Offscreen::kBlitPlain);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Accumulation: 16-bit sums per channel (alpha, red, green, blue), 16.16 weights

bool CPB_Context3d::AllocAccum()
{
    const int64_t n =
        int64_t(mBucket.width > 0 ? mBucket.width : 0) * (mBucket.height > 0 ? mBucket.height : 0) * 4;
    // Four 16-bit sums a pixel; the limit keeps the byte count under 2^31. Accum comes through
    // here on each pass, so existing sums have to survive a SetCount with an unchanged count.
    if (n > 0x7FFFFFFF / 2 || !mAccum.SetCount(int(n)))
        return false;
    // A helper offscreen of another size is dropped here and made again by AccumSource when
    // needed.
    if (mAccumOffscreen &&
        (int(mAccumOffscreen->mWidth) != mBucket.width || int(mAccumOffscreen->mHeight) != mBucket.height)) {
        delete mAccumOffscreen;
        mAccumOffscreen = nullptr;
    }
    return true;
}

bool CPB_Context3d::ClearAccum()
{
    if (!AllocAccum())
        return false;
    PB_ZeroMemory(mAccum.Data(), uint32_t(mAccum.Count()) * 2u);
    // Sums and total weight belong together: AccumToColorBuffer divides by this weight unless it
    // is given a scale.
    mAccumWeight = 0.0f;
    return true;
}

void CPB_Context3d::FreeAccum()
{
    mAccum.Release();
    delete mAccumOffscreen;
    mAccumOffscreen = nullptr;
}

namespace {
bool Readable(const CPB_PixelBucket& b)
{
    return b.valid && b.pixels && (b.depth == 32 || b.depth == 24 || b.depth == 16);
}
}  // namespace

// Chooses where Accum reads pixels. With direct set, the bucket is still begun and the caller owes
// EndBucket; otherwise that was done here and the result is the helper offscreen, or null if it
// could not be made.
CPB_PixelBucket* CPB_Context3d::AccumSource(bool& direct)
{
    direct = BeginBucket() && Readable(mBucket);
    if (direct)
        return &mBucket;
    EndBucket();
    if (!mAccumOffscreen) {
        mAccumOffscreen =
            new (std::nothrow) CPB_Offscreen(unsigned(mBucket.width), unsigned(mBucket.height), 32, 0, 0);
        if (mAccumOffscreen && !mAccumOffscreen->mAllocated) {
            delete mAccumOffscreen;
            mAccumOffscreen = nullptr;
        }
    }
    if (!mAccumOffscreen)
        return nullptr;
    return &mAccumOffscreen->mBucket;
}

bool CPB_Context3d::Accum(float weight)
{
    if (!AllocAccum())
        return false;
    // A weight of 0 adds nothing, yet the sums have been allocated by now.
    if (weight == 0.0f)
        return true;
    bool direct = false;
    CPB_PixelBucket* src = AccumSource(direct);
    if (!src)
        return false;
    // The bucket cannot be read directly, so its picture is first blitted into the helper
    // offscreen.
    if (!direct) {
        CPB_PlatformContext* dc = mAccumOffscreen->BeginPlatformDrawing();
        BlitDC(dc);
        if (dc)
            mAccumOffscreen->EndPlatformDrawing();
    }
    if (src->depth != 32 && src->depth != 24 && src->depth != 16) {
        if (direct)
            EndBucket();
        return false;
    }
    // Must come before the masks and shifts are copied below.
    if (src->depth == 16)
        PB_Set16BitLayoutOf(*src);
    const uint32_t w = weight > 0.0f ? uint32_t(weight * 65536.0f) : 0;
    // Adds weight x channel, rounded to a whole level. At a weight of 0.25, w is 16384 and a
    // channel of 200 adds 50, so four such passes sum to 200. Sums hold up to 32767, enough for
    // 128 passes of 255 at full weight (32640) but not for 129.
    auto add = [w](int16_t& sum, uint32_t c) {
        sum = int16_t(uint16_t(uint32_t(uint16_t(sum)) + ((w * c + (c >> 1) + 32768u) >> 16)));
    };
    const uint32_t rm = _grmask16, gm = _ggmask16, bm = _gbmask16;
    const int32_t rs = _grshift16, gs = _ggshift16;
    const int32_t width = mBucket.width;
    CPB_Rect area = mClip;
    Intersect(area, CPB_Rect{0, 0, src->width, src->height});
    int16_t* acc = reinterpret_cast<int16_t*>(mAccum.Data());
    for (int32_t y = area.top; y < area.bottom; ++y) {
        const uint8_t* row = src->row0 + int64_t(y) * src->rowStride;
        for (int32_t x = area.left; x < area.right; ++x) {
            // Sums are indexed by bucket position, not by memory order, so the row direction of
            // the source does not matter.
            int16_t* a = acc + (int64_t(y) * width + x) * 4;
            if (src->depth == 32) {
                const uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
                add(a[0], p >> 24);
                add(a[1], (p >> 16) & 0xFF);
                add(a[2], (p >> 8) & 0xFF);
                add(a[3], p & 0xFF);
            } else if (src->depth == 24) {
                // 24-bit pixels carry no alpha, so a[0] is left alone. The three bytes are stored
                // in memory order and written back in that order.
                const uint8_t* p = row + int64_t(x) * 3;
                add(a[1], p[0]);
                add(a[2], p[1]);
                add(a[3], p[2]);
            } else {
                const uint32_t p = reinterpret_cast<const uint16_t*>(row)[x];
                // A five-bit level is raised to the eight-bit scale by 8, so 31 counts as 248.
                // Blue has no shift, as its field is taken to begin at bit 0.
                add(a[1], ((p & rm) >> rs) * 8);
                add(a[2], ((p & gm) >> gs) * 8);
                add(a[3], (p & bm) * 8);
            }
        }
    }
    mAccumWeight += weight;
    if (direct)
        EndBucket();
    return true;
}

bool CPB_Context3d::AccumToColorBuffer(float scale)
{
    // Scale 0 means the average: the sums are divided by the total weight added since ClearAccum.
    if (scale == 0.0f)
        scale = mAccumWeight;
    // The count no longer matches if the bucket changed size after the last pass; indexing by the
    // new width would then read wrong sums.
    if (!mBucket.valid || scale == 0.0f ||
        int64_t(mAccum.Count()) != int64_t(mBucket.width) * mBucket.height * 4)
        return false;
    bool direct = BeginBucket() && Readable(mBucket);
    CPB_PixelBucket* dst = &mBucket;
    if (!direct) {
        EndBucket();
        // The helper is not created here. It exists if Accum had to read through it.
        if (!mAccumOffscreen)
            return false;
        dst = &mAccumOffscreen->mBucket;
    }
    if (dst->depth != 32 && dst->depth != 24 && dst->depth != 16) {
        if (direct)
            EndBucket();
        return false;
    }
    if (dst->depth == 16)
        PB_Set16BitLayoutOf(*dst);
    // The reciprocal in 16.16 saves a division per channel. A scale of 4 gives 16384, which turns
    // a sum of 800 into 200.
    const float q = 65536.0f / scale;
    const uint32_t f = q > 0.0f ? (q >= 4294967295.0f ? 0xFFFFFFFFu : uint32_t(q)) : 0;
    // Sums gone negative by 16-bit overflow are written back as 0.
    auto level = [f](int16_t a) -> uint32_t {
        if (a <= 0)
            return 0;
        // Needs 64 bits, since a small scale can make f as large as 2^32 - 1.
        const uint64_t v = (uint64_t(f) * uint32_t(a) + uint32_t(a >> 1) + 32768u) >> 16;
        return v > 255 ? 255 : uint32_t(v);
    };
    const int32_t rs = _grshift16, gs = _ggshift16;
    const int32_t width = mBucket.width;
    CPB_Rect area = mClip;
    Intersect(area, CPB_Rect{0, 0, dst->width, dst->height});
    const int16_t* acc = reinterpret_cast<const int16_t*>(mAccum.Data());
    for (int32_t y = area.top; y < area.bottom; ++y) {
        uint8_t* row = dst->row0 + int64_t(y) * dst->rowStride;
        for (int32_t x = area.left; x < area.right; ++x) {
            const int16_t* a = acc + (int64_t(y) * width + x) * 4;
            if (dst->depth == 32) {
                reinterpret_cast<uint32_t*>(row)[x] =
                    level(a[0]) << 24 | level(a[1]) << 16 | level(a[2]) << 8 | level(a[3]);
            } else if (dst->depth == 24) {
                uint8_t* p = row + int64_t(x) * 3;
                p[0] = uint8_t(level(a[1]));
                p[1] = uint8_t(level(a[2]));
                p[2] = uint8_t(level(a[3]));
            } else {
                const uint32_t d = gPB_QDitherMatrix[(y & 3) * 4 + (x & 3)];
                // Eight bits to five with a threshold that depends on the pixel's place in a 4 x 4
                // tile. Level 204 gives 6528, which lies midway between 25 and 26: d = 127 yields
                // 25 and d = 128 yields 26. Above 7935 the result is held at 31, or 8160 + d could
                // spill into the next channel.
                auto five = [d](uint32_t v) { return 32 * v + d > 7935 ? 31u : (32 * v + d) >> 8; };
                reinterpret_cast<uint16_t*>(row)[x] =
                    uint16_t(five(level(a[1])) << rs | five(level(a[2])) << gs | five(level(a[3])));
            }
        }
    }
    if (direct) {
        EndBucket();
        return true;
    }
    // The result lies in the helper offscreen and still has to reach the picture, through the
    // platform drawing context of the internal offscreen.
    mAccumOffscreen->SetBlitType(CPB_Offscreen::kBlitDithered);
    CPB_PlatformContext* dc = BeginPlatformDrawing();
    if (!dc)
        return false;
    CPB_Rect clip = mClip;
    mAccumOffscreen->Blit(dc, &clip, &clip);
    EndPlatformDrawing();
    return true;
}

CPB_Point3d CPB_Context3d::GetBestOffset(int index)
{
    // A negative index uses the first entry; one past the table gives a zero offset, so that pass
    // is drawn unshifted. Type 3 has 256 entries here, the others 206.
    index = index < 0 ? 0 : index;
    if (mAccumType == 3) {
        if (index >= 256)
            return CPB_Point3d{};
        return {bestcand3[index].x, bestcandOrig[index].y, 0.0f};
    }
    if (index >= 206)
        return CPB_Point3d{};
    // Type 1 spreads the offsets by 1.875, wide enough for the falloff in GetBestWeight to matter.
    const float k = mAccumType == 1 ? 2.5f * 0.75f : 1.0f;
    return {bestcand[index].x * k, bestcand[index].y * k, 0.0f};
}

float CPB_Context3d::GetBestWeight(int index)
{
    if (mAccumType != 1)
        return 1.0f;
    const CPB_Point3d o = GetBestOffset(index);
    // Distance from the pixel centre in units of 0.75. A zero offset weighs about 0.798, an offset
    // 0.75 away about 0.108. Other types weigh all passes equally.
    const double r = std::sqrt(double(o.x) * o.x + double(o.y) * o.y) / 0.75;
    return float(std::exp(-2.0 * r * r) * 0.7978845447087116);
}

// ---------------------------------------------------------------------------------------------
// Picking

void CPB_Context3d::SetPickID(unsigned long long id)
{
    // Applies to what is drawn from now on. The line scanner takes the id in halves:
    // 0x0000000200000005 gives mPickID 5 and mPickSubID 2.
    mPickID = id;
    mScannerPick.mPickID = CPB_ScannerPick::SPickID::Of(id);
    mLineScanner.mPickID = uint32_t(id);
    mLineScanner.mPickSubID = uint32_t(id >> 32);
}

void CPB_Context3d::ClearPickArray()
{
    // Empties both lists, whichever mPickXY selects, so switching the mode later does not bring up
    // old records.
    mScannerPick.mZIDs.SetCount(0);
    mScannerPick.mZIDXYs.SetCount(0);
}

unsigned int CPB_Context3d::GetPickCount()
{
    return unsigned(mScannerPick.mPickXY ? mScannerPick.mZIDXYs.Count() : mScannerPick.mZIDs.Count());
}

void* CPB_Context3d::GetPickArray(unsigned char sort)
{
    // mPickXY decides the record type behind the untyped result, so the caller must read it with
    // the matching struct. The pointer leads into the live list and is not a copy; ClearPickArray
    // makes its contents stale.
    if (mScannerPick.mPickXY) {
        CPB_Array<CPB_ScannerPick::sZIDXY>& a = mScannerPick.mZIDXYs;
        if (a.Count() == 0)
            return nullptr;
        if (sort) {
            CPB_ArraySorter<CPB_ScannerPick::sZIDXY> sorter;
            sorter.SortArray(&a, CompareZIDXY, nullptr, 0);
        }
        return a.Data();
    }
    CPB_Array<CPB_ScannerPick::sZID>& a = mScannerPick.mZIDs;
    if (a.Count() == 0)
        return nullptr;
    // Sorts the list itself, nearest first; without it the records keep their stored order.
    if (sort) {
        CPB_ArraySorter<CPB_ScannerPick::sZID> sorter;
        sorter.SortArray(&a, CompareZID, nullptr, 0);
    }
    return a.Data();
}
