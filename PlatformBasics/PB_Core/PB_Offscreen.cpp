/*
 * Keeps an image in one zero-filled block and describes that block with a pixel bucket, through
 * which pixel reads and blits go. Alloc takes the block, then fills in the bucket and the drawing
 * context that points to it; Free undoes all three, and mAllocated tells the other methods which
 * state holds. A blit into another image borrows that image's context between a begin and an end
 * call, while CPB_PixelFX does the copying.
 */
#include "PlatformBasics/PB_Core/PB_Offscreen.h"

#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "PlatformBasics/PB_Core/PB_Memory.h"
#include "PlatformBasics/PB_Core/PB_PixelFX.h"

#include <cstdint>
#include <cstring>

namespace {

// Images larger than this side are refused: rows and offsets stay within 32-bit arithmetic.
const unsigned kMaxSide = 32768;

// A request for 16 falls to the default too, so no image made here has 16-bit storage.
unsigned StorageBits(unsigned depth)
{
    switch (depth) {
        case 8:
            return 8;
        case 24:
            return 24;
        default:
            return 32;  // 1 (32-bit grey), 0, 32 and everything else
    }
}

}  // namespace

CPB_Offscreen::CPB_Offscreen(unsigned width, unsigned height, unsigned depth, unsigned char a,
                             unsigned char b)
    : mAllocated(false), mWidth(0), mHeight(0), mStorage(nullptr), mContext{nullptr, 0}, mBlitType(kBlitPlain)
{
    // Alloc can return before it sets the bucket, so the bucket must be empty beforehand;
    // mAllocated is already false, which makes the Free inside Alloc do nothing.
    mBucket.Clear();
    Alloc(width, height, depth, a, b);
}

CPB_Offscreen::~CPB_Offscreen()
{
    Free();
}

bool CPB_Offscreen::Alloc(unsigned width, unsigned height, unsigned depth, unsigned char, unsigned char)
{
    Free();
    // The requested size is stored before the checks, so it stays readable after a failure.
    mWidth = width;
    mHeight = height;
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        return false;
    unsigned bits = StorageBits(depth);
    // Rounds a row up to a multiple of 4: 5 pixels of 24 bits take 15 bytes, and (15 + 3) & ~3
    // gives 16.
    uint64_t rowBytes = (static_cast<uint64_t>(width) * (bits / 8) + 3) & ~uint64_t(3);
    mStorage = PB_PtrAlloc(static_cast<unsigned long>(rowBytes * height), 1);
    if (!mStorage)
        return false;
    mBucket.Set(mStorage, static_cast<int32_t>(rowBytes), static_cast<int32_t>(width),
                static_cast<int32_t>(height), static_cast<int32_t>(bits), true);
    mContext.target = &mBucket;
    mContext.saveCount = 0;
    mAllocated = true;
    return true;
}

void CPB_Offscreen::Free()
{
    if (!mAllocated)
        return;
    PB_PtrFree(mStorage);
    mStorage = nullptr;
    mBucket.Clear();
    mContext = CPB_PlatformContext{nullptr, 0};
    mAllocated = false;
}

CPB_PlatformContext* CPB_Offscreen::BeginPlatformDrawing()
{
    if (!mAllocated)
        return nullptr;
    ++mContext.saveCount;
    return &mContext;
}

bool CPB_Offscreen::EndPlatformDrawing()
{
    // An end without a begin leaves the count at 0.
    if (mContext.saveCount > 0)
        --mContext.saveCount;
    return true;
}

bool CPB_Offscreen::Blit(CPB_PlatformContext* ctx, CPB_Rect* to, CPB_Rect* from)
{
    if (!mAllocated || !ctx || !ctx->target)
        return false;
    CPB_PixelFX fx;
    fx.BucketBlit(ctx->target, to, &mBucket, from, 1, 0);
    return true;
}

bool CPB_Offscreen::Blit(CPB_Offscreen* dest, CPB_Rect* to, CPB_Rect* from)
{
    if (!mAllocated || !dest)
        return false;
    // A null context from an unallocated `dest` needs no test here: the other Blit refuses it, and
    // the end call is skipped so that begin and end stay paired.
    CPB_PlatformContext* ctx = dest->BeginPlatformDrawing();
    bool done = Blit(ctx, to, from);
    if (ctx)
        dest->EndPlatformDrawing();
    return done;
}

bool CPB_Offscreen::GetPixel(int x, int y, PB_Pixel32& out) const
{
    if (!mAllocated || x < 0 || y < 0 || x >= mBucket.width || y >= mBucket.height)
        return false;
    const uint8_t* p = mBucket.row0 + static_cast<int64_t>(y) * mBucket.rowStride +
                       static_cast<int64_t>(x) * mBucket.components;
    switch (mBucket.depth) {
        case 8:
            out = PB_Pixel32{255, p[0], p[0], p[0]};
            break;
        case 24:
            out = PB_Pixel32{255, p[2], p[1], p[0]};
            break;
        default: {
            uint32_t w;
            std::memcpy(&w, p, 4);
            out = PB_Pixel32{uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)};
        }
    }
    return true;
}

void CPB_Offscreen::GetRect(CPB_Rect* rect) const
{
    if (rect)
        *rect = CPB_Rect{0, 0, static_cast<int32_t>(mWidth), static_cast<int32_t>(mHeight)};
}

unsigned CPB_Offscreen::GetWidth() const
{
    if (!mAllocated)
        PB_CallAssert_("PlatformBasics/PB_Core/PB_Offscreen", __LINE__);
    return mWidth;
}

unsigned CPB_Offscreen::GetHeight() const
{
    if (!mAllocated)
        PB_CallAssert_("PlatformBasics/PB_Core/PB_Offscreen", __LINE__);
    return mHeight;
}
