// CPB_Offscreen: an offscreen image with pixel storage of its own (from PB_PtrAlloc, owned) and
// a platform drawing context, an opaque record whose only drawing service is the blit.
// Depth 8 makes 8-bit grey, 24 makes 24-bit B, G, R, 1 makes 32-bit grey, any other value
// 32-bit words 0xAARRGGBB. Rows are stored top-down, each padded to a multiple of 4 bytes.
#pragma once

#include "PlatformBasics/PB_Core/PB_BaseObject.h"
#include "PlatformBasics/PB_Core/PB_PixelBucket.h"
#include "PlatformBasics/PB_Core/PB_Types.h"

// The drawing context of an image: the target bucket a blit draws into and the count of saved
// drawing states. Borrows the bucket.
struct CPB_PlatformContext {
    CPB_PixelBucket* target;
    int saveCount;
};

class CPB_Offscreen : public CPB_BaseObject {
public:
    enum EBlitType { kBlitPlain = 0, kBlitDithered = 1 };

    // The two flags are not used. On failure the bucket stays empty and mAllocated false.
    CPB_Offscreen(unsigned width, unsigned height, unsigned depth, unsigned char, unsigned char);
    CPB_Offscreen(const CPB_Offscreen&) = delete;
    CPB_Offscreen& operator=(const CPB_Offscreen&) = delete;
    ~CPB_Offscreen() override;

    // Frees the old storage and context and makes new ones; true on success.
    bool Alloc(unsigned width, unsigned height, unsigned depth, unsigned char, unsigned char);
    // Releases context and storage, clears mAllocated; nothing when not allocated.
    void Free();

    // Saves the drawing state (counted) and returns the context; null when not allocated.
    CPB_PlatformContext* BeginPlatformDrawing();
    // Restores one saved state; always true.
    bool EndPlatformDrawing();

    // Draws the `from` rectangle of this image into the `to` rectangle of the context's target,
    // scaled when the sizes differ (null rectangles: whole image or target). False when the image
    // is not allocated or the context or its target is null.
    bool Blit(CPB_PlatformContext* ctx, CPB_Rect* to, CPB_Rect* from);
    // The same into another image, inside a saved and restored drawing state of `dest`.
    bool Blit(CPB_Offscreen* dest, CPB_Rect* to, CPB_Rect* from);

    // The pixel at (x, y); false (out untouched) outside the image or when not allocated.
    bool GetPixel(int x, int y, PB_Pixel32& out) const;
    // (0, 0, width, height).
    void GetRect(CPB_Rect* rect) const;
    // Width and height as stored; reported to the assertion hook when not allocated.
    unsigned GetWidth() const;
    unsigned GetHeight() const;
    void SetBlitType(EBlitType type) { mBlitType = type; }
    EBlitType GetBlitType() const { return mBlitType; }

    bool mAllocated;          // the storage exists and mBucket describes it
    CPB_PixelBucket mBucket;  // the pixel view of the storage
    unsigned mWidth;          // size in pixels as last requested
    unsigned mHeight;

private:
    void* mStorage;                // owns: pixel storage from PB_PtrAlloc
    CPB_PlatformContext mContext;  // target is &mBucket while allocated
    EBlitType mBlitType;
};
