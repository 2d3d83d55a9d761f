// RV_CachedImage: an image buffer that owns private pixels or shares the pixels of a master image
// held by the image cache (rv_imagecache.h). A sharer owns no pixel buffer; it borrows its master,
// whose reference count keeps the master in the cache until the last sharer lets go.
#pragma once

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_locker.h"
#include "rv_base/rv_string.h"

class RV_ImageCache;

// Lock order: an image's own lock, then the cache singleton's mutex, then the cache's lock. The
// reference counts of masters change only under the cache's lock.
class RV_CachedImage : public RV_BaseImage {
public:
    RV_CachedImage();
    ~RV_CachedImage() override;

    // Releases what the image held (private pixels or its share), then allocates private pixels
    // as RV_BaseImage does, with its result codes.
    int Initialize(int width, int height, int depth) override;
    // Frees private pixels, or drops the share of the master; the last sharer's release removes the
    // master from the cache and deletes it.
    void Free() override;

    // Releases what the image held, then shares the master's pixels and path. The image cache
    // calls it with its lock held (the lock that guards the master's count).
    void Clone(RV_CachedImage* master);

private:
    friend class RV_ImageCache;

    RV_String fPath;          // the file the pixels came from (set on masters and sharers)
    RV_Locker fLock;          // serialises Clone and Free on this image
    RV_CachedImage* fMaster;  // borrows the shared master (owned by the cache), or null
    int fRefCount;            // on a master: the number of images sharing it
};
