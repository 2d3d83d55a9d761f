// RV_ImageCache: the process-wide cache that loads each image file once and lets RV_CachedImage
// buffers share its pixels. Owns the master images (one per path), each living as long as at least
// one image shares it.
#pragma once

#include "rv_base/rv_arraylist.h"
#include "rv_base/rv_locker.h"
#include "rv_base/rv_string.h"

class RV_CachedImage;

class RV_ImageCache {
public:
    // The singleton, or null before the first Instance() and after Shutdown().
    static RV_ImageCache* gImageCache;

    // The singleton, created on the first call.
    static RV_ImageCache* Instance();
    // Deletes the singleton and every master still listed, even those still shared: run it only
    // after every cached image is gone.
    static void Shutdown();

    // Drops what image held; then shares the master of exactly this path (compared byte for byte)
    // or loads the file with RV_ImageIo::LoadImage into a new master and shares that. The path is
    // the only key: a later request with another maxSize or fillTransparent shares the first load.
    // Returns 0 or the load's result code (image then stays empty and nothing is cached, and why,
    // when given, gets the load's reason).
    int LoadImage(const char* path, RV_CachedImage* image, int maxSize, bool fillTransparent,
                  RV_String* why = nullptr);

    // Removes a master from the list and deletes it (nothing for an image the cache does not hold).
    void FreeImage(RV_CachedImage* master);

private:
    friend class RV_CachedImage;

    // Drops one share of master under the singleton's mutex and the cache's lock; the last share
    // deletes it. Nothing after Shutdown.
    static void ReleaseShare(RV_CachedImage* master);

    RV_ImageCache();
    ~RV_ImageCache();
    RV_ImageCache(const RV_ImageCache&) = delete;
    RV_ImageCache& operator=(const RV_ImageCache&) = delete;

    RV_ArrayList fImages;  // the masters (RV_CachedImage*); owned, deleted by FreeImage or here
    RV_Locker fLock;       // serialises LoadImage and FreeImage, and guards every reference count
};
