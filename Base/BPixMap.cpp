/*
 * Pairs a 32-bit pixel image with an optional 3D render context and serves both for drawing,
 * reading and copying. IPixMap builds them and may be called again, while ChangeSize replaces only
 * the pixels. BeginDrawing points the context at the current pixels and publishes it in the global
 * gVrelDContext; EndDrawing withdraws it, so the calls must be paired. The global only borrows the
 * context, so teardown clears it before the delete.
 */
#include "Base/BPixMap.h"

#include "PlatformBasics/PB_3d/PB_Context3d.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEGlobals.h"

#include <new>

namespace {

const char kBPixMapFile[] = "Base/BPixMap";

}  // namespace

BPixMap::BPixMap()
    : mOffscreen(nullptr),
      mWidth(0),
      mHeight(0),
      mContext(nullptr),
      mReadView(nullptr),
      mDrawNesting(0),
      mUseHardware(false)
{}

BPixMap::~BPixMap()
{
    if (gVrelDContext && gVrelDContext == mContext)
        gVrelDContext = nullptr;
    FreeContext();
    FreeImage();
}

void BPixMap::FreeContext()
{
    // Another map's context may be the current one, so the global is cleared only when it is ours;
    // left set, it would dangle after the delete.
    if (gVrelDContext && gVrelDContext == mContext)
        gVrelDContext = nullptr;
    delete mContext;
    mContext = nullptr;
}

void BPixMap::FreeImage()
{
    delete mOffscreen;
    mOffscreen = nullptr;
    mReadView = nullptr;
}

int BPixMap::IPixMap(short width, short height, bool, short depth)
{
    // The context goes first, since an earlier BeginDrawing may have left it attached to the
    // pixels that FreeImage deletes.
    FreeContext();
    FreeImage();
    mWidth = width;
    mHeight = height;
    mReadView = nullptr;
    mDrawNesting = 0;
    mUseHardware = false;
    if (width <= 0 || height <= 0)
        return -1;
    mOffscreen = new CPB_Offscreen(static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 1, 1);
    if (!mOffscreen->mAllocated) {
        FreeImage();
        return -1;
    }
    if (depth == -1) {
        // Pick records carry screen positions. A context whose construction stopped early (no
        // room for its light) counts 0 and is not kept.
        mContext = new (std::nothrow) CPB_Context3d();
        if (mContext && mContext->CountRef() != 1) {
            delete mContext;
            mContext = nullptr;
        }
        if (mContext) {
            mContext->SetRenderHint(16, 1);
            mContext->SetRenderHint(14, 12);
        }
    }
    // Also reached when depth was -1 but no context could be made, so a caller that needs 3D has
    // to check GetContext.
    return 0;
}

int BPixMap::ChangeSize(short width, short height)
{
    mWidth = width;
    mHeight = height;
    if (!mOffscreen)
        return -1;
    mReadView = nullptr;
    // The offscreen object outlives a failed Alloc, without pixels, so a later ChangeSize can try
    // again. After a failed IPixMap there is no object left and ChangeSize returns -1.
    mOffscreen->Free();
    if (width <= 0 || height <= 0 ||
        !mOffscreen->Alloc(static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 1, 1)) {
        return -1;
    }
    return 0;
}

bool BPixMap::Valid() const
{
    return mOffscreen && mOffscreen->mAllocated && mOffscreen->mBucket.pixels;
}

void BPixMap::GetBounds(CPB_Rect* rect) const
{
    if (rect && mOffscreen)
        mOffscreen->GetRect(rect);
}

void* BPixMap::Bits() const
{
    return Valid() ? mOffscreen->mBucket.pixels : nullptr;
}

int BPixMap::RowBytes() const
{
    return Valid() ? mOffscreen->mBucket.rowBytes : 0;
}

bool BPixMap::GetPixel(int x, int y, PB_Pixel32* out) const
{
    if (!mOffscreen || !out)
        return false;
    return mOffscreen->GetPixel(x, y, *out);
}

CPB_PixelBucket* BPixMap::BeginReading()
{
    if (!mReadView && Valid())
        mReadView = &mOffscreen->mBucket;
    return mReadView;
}

void BPixMap::BeginDrawing()
{
    // A nested call is reported but still carried out and counted, so it needs its own EndDrawing.
    if (mDrawNesting > 0)
        PB_CallAssert_(kBPixMapFile, __LINE__);
    // Attached anew on each call, because ChangeSize may have replaced the pixels since the last
    // one.
    if (mContext && Valid()) {
        // The context draws into the image, with a depth buffer of its own, over the whole map.
        mContext->AttachBucket(mOffscreen->mBucket);
        mContext->AllocInternalZBuffer();
        CPB_Rect whole{0, 0, mWidth, mHeight};
        mContext->SetClipRect(&whole);
        for (unsigned level = 0; level < 4; ++level)
            mContext->UpdateScanners(level);
    }
    if (mContext && !gCustomRendered && !gDoingDepthRender)
        gVrelDContext = mContext;
    if (mOffscreen)
        mOffscreen->BeginPlatformDrawing();
    ++mDrawNesting;
}

void BPixMap::EndDrawing()
{
    // An unmatched call stops here, which keeps the count from dropping below 0.
    if (mDrawNesting == 0)
        return;
    --mDrawNesting;
    if (mOffscreen)
        mOffscreen->EndPlatformDrawing();
    if (mContext && gVrelDContext == mContext)
        gVrelDContext = nullptr;
}

void BPixMap::CopyTo(BPixMap* dest, CPB_Rect* from, CPB_Rect* to, char)
{
    if (!Valid() || !dest || !dest->mOffscreen)
        return;
    // Blit takes the target rectangle before the source one, the reverse of this method's
    // parameters.
    mOffscreen->Blit(dest->mOffscreen, to, from);
}

void BPixMap::BlitToDC(CPB_PlatformContext* ctx, CPB_Rect* from, CPB_Rect* to, char, char)
{
    if (!Valid())
        return;
    mOffscreen->Blit(ctx, to, from);
}
