// RV_App's resource images: the interface's PNG pictures in the resource folder, loaded on first use
// and cached by name for the life of the application object.
#include "rv_platform/rv_app.h"

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_result.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_backend.h"

namespace {

constexpr int kCrossSize = 32;

// Reads a resource PNG into image; 0 or a negative code. No size limit; fully transparent pixels
// take their neighbours' colour so scaled drawing shows no dark fringes.
int RVi_LoadResourceImage(const char* path, RV_BaseImage* image)
{
    return RV_ImageIo::LoadImage(path, image, 0, true);
}

// The stand-in for a missing picture: black with a red cross corner to corner.
void DrawRedCross(RV_BaseImage* image)
{
    if (image->Initialize(kCrossSize, kCrossSize, 32) != 0)
        return;
    const uint32_t black = RV_ColorOps::PackColor32(RV_ColorOps::Black);
    const uint32_t red = RV_ColorOps::PackColor32(RV_ColorOps::Red);
    for (int y = 0; y < kCrossSize; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(image->RowPtr(y));
        for (int x = 0; x < kCrossSize; ++x)
            row[x] = black;
        row[y] = red;                   // (0, 0) to (31, 31)
        row[kCrossSize - 1 - y] = red;  // (0, 31) to (31, 0)
    }
}

}  // namespace

const RV_image* RV_App::ResourceImage(const char* name)
{
    if (!name)
        name = "";
    std::unique_lock<std::mutex> hold(fImagesLock);
    for (size_t i = 0; i < fImageNames.size(); ++i) {
        if (fImageNames[i] == name)
            return fImages[i]->Image();
    }
    if (fImages.size() == fImages.capacity()) {  // the cache doubles when full
        fImageNames.reserve(fImageNames.capacity() * 2);
        fImages.reserve(fImages.capacity() * 2);
    }
    auto image = std::make_unique<RV_BaseImage>();
    RV_Path file = ResourceDir();
    file.Append(RV_String(name) + ".png");
    const bool loaded = !file.IsEmpty() && RVi_LoadResourceImage(file, image.get()) == 0;
    if (!loaded)
        DrawRedCross(image.get());
    fImageNames.emplace_back(name);
    fImages.push_back(std::move(image));
    const RV_image* descriptor = fImages.back()->Image();
    hold.unlock();
    if (!loaded) {
        // Once per name: later requests find the red cross in the cache.
        RVi_GetBackend()->Alert(nullptr, 1, "Uh-oh, that ain't right...", "Missing resource image!", name,
                                AppString("/Strings/OK=OK"), nullptr, nullptr);
    }
    return descriptor;
}
