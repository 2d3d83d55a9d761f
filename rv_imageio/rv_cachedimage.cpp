#include "rv_imageio/rv_cachedimage.h"

#include "rv_imageio/rv_imagecache.h"

RV_CachedImage::RV_CachedImage() : fMaster(nullptr), fRefCount(0) {}

RV_CachedImage::~RV_CachedImage()
{
    Free();
}

int RV_CachedImage::Initialize(int width, int height, int depth)
{
    Free();
    return RV_BaseImage::Initialize(width, height, depth);
}

void RV_CachedImage::Free()
{
    fLock.Lock(-1);
    RV_BaseImage::Free();    // a sharer owns no buffer: only its pixel pointer is cleared
    if (fMaster) {
        RV_CachedImage* master = fMaster;
        fMaster = nullptr;
        // After Shutdown the masters are gone and there is no count left to change.
        if (RV_ImageCache* cache = RV_ImageCache::gImageCache) {
            cache->fLock.Lock(-1);
            if (--master->fRefCount <= 0)
                cache->FreeImage(master);
            cache->fLock.Unlock();
        }
    }
    fRefCount = 0;
    fLock.Unlock();
}

void RV_CachedImage::Clone(RV_CachedImage* master)
{
    if (!master || master == this)
        return;
    fLock.Lock(-1);
    Free();
    fPath = master->fPath;
    fImage = master->fImage;
    fMaster = master;
    RV_ImageCache* cache = RV_ImageCache::Instance();
    cache->fLock.Lock(-1);
    master->fRefCount++;
    cache->fLock.Unlock();
    fLock.Unlock();
}
