#include "Base/BPixMap.h"

#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEGlobals.h"

namespace {

const char kFile[] = "Base/BPixMap";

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
    FreeImage();
}

void BPixMap::FreeImage()
{
    delete mOffscreen;
    mOffscreen = nullptr;
    mReadView = nullptr;
}

int BPixMap::IPixMap(short width, short height, bool, short depth)
{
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
    // depth -1 asks for a render context (hints 16 = 1, 14 = 12); the renderer that provides it
    // is not part of this build, so the image is made without one.
    (void)depth;
    return 0;
}

int BPixMap::ChangeSize(short width, short height)
{
    mWidth = width;
    mHeight = height;
    if (!mOffscreen)
        return -1;
    mReadView = nullptr;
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
    if (mDrawNesting > 0)
        PB_CallAssert_(kFile, __LINE__);
    // A context would be attached to the image's view, given its own depth buffer, clipped to
    // (0, 0, mWidth, mHeight) and have scanner kinds 0..3 updated here, then become current.
    if (mContext && !gCustomRendered && !gDoingDepthRender)
        gVrelDContext = mContext;
    if (mOffscreen)
        mOffscreen->BeginPlatformDrawing();
    ++mDrawNesting;
}

void BPixMap::EndDrawing()
{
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
    mOffscreen->Blit(dest->mOffscreen, to, from);
}

void BPixMap::BlitToDC(CPB_PlatformContext* ctx, CPB_Rect* from, CPB_Rect* to, char, char)
{
    if (!Valid())
        return;
    mOffscreen->Blit(ctx, to, from);
}
