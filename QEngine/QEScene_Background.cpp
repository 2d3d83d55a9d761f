// The scene's background picture: read into a pixel map of its own and, when asked, handed to the
// render bridge's background graph.
#include "QEngine/QEScene.h"

#include "Base/BPixMap.h"
#include "PlatformBasics/PB_Core/PB_Offscreen.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QFImage/EzImage.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {
// A pixel map's sides are 16-bit.
constexpr uint32_t kLargestSide = std::numeric_limits<short>::max();

// The file's pixels in a new pixel map with a render context; null when it cannot be read.
std::unique_ptr<BPixMap> ReadPicture(const char* path)
{
    EzImage image;
    if (image.Load(path) != 0 || image.mWidth == 0 || image.mHeight == 0 || image.mWidth > kLargestSide ||
        image.mHeight > kLargestSide)
        return nullptr;
    const unsigned rowBytes = image.mWidth * 4;
    std::vector<uint32_t> pixels;
    try {
        pixels.resize(size_t(image.mWidth) * image.mHeight);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (image.CopyToARGB32(reinterpret_cast<char*>(pixels.data()), rowBytes, false) != 0)
        return nullptr;
    std::unique_ptr<BPixMap> picture(new (std::nothrow) BPixMap());
    if (picture == nullptr ||
        picture->IPixMap(static_cast<short>(image.mWidth), static_cast<short>(image.mHeight), false, -1) != 0)
        return nullptr;
    CPB_PixelBucket* bucket = picture->BeginReading();
    if (bucket == nullptr)
        return nullptr;
    for (uint32_t y = 0; y < image.mHeight; ++y)
        std::memcpy(bucket->RowAddress(static_cast<int32_t>(y)), &pixels[size_t(y) * image.mWidth], rowBytes);
    picture->EndReading();
    return picture;
}
}  // namespace

int QEScene::LoadBackgroundImage(const char* path, int, bool toBridge, bool autoFit)
{
    if (path == nullptr || *path == '\0')
        return -1;
    const bool same = mBackgroundPicture != nullptr && std::strcmp(mBackgroundFile, path) == 0;
    if (!same || toBridge) {
        std::unique_ptr<BPixMap> picture = ReadPicture(path);
        if (picture == nullptr)
            return -1;
        delete mBackgroundPicture;
        mBackgroundPicture = picture.release();
        mHasBackgroundPicture = true;
        // A name cut to the scene file's field would name another file: none is kept then.
        const size_t length = std::strlen(path);
        if (length < sizeof mBackgroundFile)
            std::memcpy(mBackgroundFile, path, length + 1);
        else
            mBackgroundFile[0] = '\0';
    }
    if (toBridge && mQuenfelInterface != nullptr) {
        CPB_Rect bounds{};
        mBackgroundPicture->GetBounds(&bounds);
        mQuenfelInterface->SetBackgroundPicture(path, bounds.right - bounds.left, bounds.bottom - bounds.top,
                                                autoFit);
    }
    return 0;
}

void QEScene::ClearBG(bool toBridge)
{
    delete mBackgroundPicture;
    mBackgroundPicture = nullptr;
    mHasBackgroundPicture = false;
    if (toBridge && mQuenfelInterface != nullptr)
        mQuenfelInterface->SetBackgroundPicture(nullptr, 0, 0, false);
}
