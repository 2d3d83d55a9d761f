#include "rv_imageio/EzImage.h"

#include <cstdlib>
#include <cstring>

EzImage::EzImage() : mWidth(0), mHeight(0), mBitsPerPixel(0), mRowBytes(0), mRawBuffer(nullptr) {}

EzImage::~EzImage()
{
    free(mRawBuffer);
}

int EzImage::Load(const char*)
{
    return 1;
}

int EzImage::CopyToARGB32(char* dst, unsigned rowBytes, bool bottomFirst)
{
    if (!dst || !mRawBuffer)
        return 0;
    const size_t bytes = static_cast<size_t>(mWidth) * (mBitsPerPixel / 8);
    for (uint32_t i = 0; i < mHeight; i++) {
        const uint32_t row = bottomFirst ? mHeight - 1 - i : i;
        memcpy(dst + static_cast<size_t>(row) * rowBytes,
               mRawBuffer + static_cast<size_t>(i) * mRowBytes, bytes);
    }
    return 0;
}
