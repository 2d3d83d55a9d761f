#include "rv_imageio/rv_imagecache.h"

#include "rv_base/rv_result.h"
#include "rv_imageio/rv_cachedimage.h"
#include "rv_imageio/rv_imageio.h"

#include <mutex>
#include <new>

RV_ImageCache* RV_ImageCache::gImageCache = nullptr;

namespace {

// Guards the creation and deletion of the singleton against concurrent first use.
std::mutex gSingletonMutex;

}  // namespace

RV_ImageCache::RV_ImageCache() = default;

RV_ImageCache::~RV_ImageCache()
{
    for (int i = 0; i < fImages.Count(); i++)
        delete static_cast<RV_CachedImage*>(fImages[i]);
    fImages.Clear();
}

RV_ImageCache* RV_ImageCache::Instance()
{
    std::lock_guard<std::mutex> guard(gSingletonMutex);
    if (!gImageCache)
        gImageCache = new RV_ImageCache;
    return gImageCache;
}

void RV_ImageCache::Shutdown()
{
    std::lock_guard<std::mutex> guard(gSingletonMutex);
    RV_ImageCache* cache = gImageCache;
    gImageCache = nullptr;
    delete cache;
}

int RV_ImageCache::LoadImage(const char* path, RV_CachedImage* image, int maxSize, bool fillTransparent,
                             RV_String* why)
{
    if (!path || !image)
        return RVi_Error(RV_ERR_BAD_ARGUMENT);
    // The lock order: the image's own lock, the singleton's mutex, the cache's lock. The image is
    // freed before the cache's lock is taken, since releasing its share takes the singleton's
    // mutex; Clone below takes the image's lock again, recursively.
    image->fLock.Lock(-1);
    image->Free();
    fLock.Lock(-1);
    for (int i = 0; i < fImages.Count(); i++) {
        RV_CachedImage* master = static_cast<RV_CachedImage*>(fImages[i]);
        if (master->fPath == path) {
            image->Clone(master);
            fLock.Unlock();
            image->fLock.Unlock();
            return RV_OK;
        }
    }

    int result = RVi_Error(RV_ERR_NO_MEMORY);
    if (RV_CachedImage* master = new (std::nothrow) RV_CachedImage) {
        result = RV_ImageIo::LoadImage(path, master, maxSize, fillTransparent, why);
        if (result == RV_OK) {
            master->fPath = path;
            fImages.Add(master);
            image->Clone(master);
        } else {
            delete master;
        }
    }
    fLock.Unlock();
    image->fLock.Unlock();
    return result;
}

void RV_ImageCache::ReleaseShare(RV_CachedImage* master)
{
    // The pointer is read under the mutex Shutdown clears it under; after Shutdown the masters
    // are gone and there is no count left to change.
    std::lock_guard<std::mutex> guard(gSingletonMutex);
    RV_ImageCache* cache = gImageCache;
    if (!cache)
        return;
    cache->fLock.Lock(-1);
    if (--master->fRefCount <= 0)
        cache->FreeImage(master);
    cache->fLock.Unlock();
}

void RV_ImageCache::FreeImage(RV_CachedImage* master)
{
    fLock.Lock(-1);
    if (fImages.IndexOf(master) >= 0) {
        fImages.Remove(master);
        delete master;
    }
    fLock.Unlock();
}
