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
    RV_BaseImage::Free();  // a sharer owns no buffer: only its pixel pointer is cleared
    if (fMaster) {
        RV_CachedImage* master = fMaster;
        fMaster = nullptr;
        RV_ImageCache::ReleaseShare(master);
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
    master->fRefCount++;  // the cache, the only caller, holds its lock
    fLock.Unlock();
}
