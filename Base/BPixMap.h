// BPixMap: the 3D engine's pixel image, a 32-bit offscreen image of the platform core, paired
// with a software 3D render context when made for 3D drawing (depth -1). Owns the image and the
// context; the read view it hands out belongs to the image. Drawing and direct pixel access are
// bracketed by Begin/End calls; drawing nests (counted).
// BeginDrawing attaches the image (and a depth buffer of the context's own) to the context.
#pragma once

#include "PlatformBasics/PB_Core/PB_Offscreen.h"
#include "PlatformBasics/PB_Core/PB_PixelBucket.h"
#include "PlatformBasics/PB_Core/PB_Types.h"

class CPB_Context3d;

class BPixMap {
public:
    BPixMap();
    BPixMap(const BPixMap&) = delete;
    BPixMap& operator=(const BPixMap&) = delete;
    virtual ~BPixMap();

    // Makes the image (always 32 bits per pixel) of the size; a width or height of 0 or less
    // leaves none. Depth -1 asks for a render context as well. The flag is not used. 0 with an
    // image, -1 without.
    int IPixMap(short width, short height, bool flag, short depth);
    // Reallocates the image at the new size; 0, or -1 when there is no image or it failed.
    int ChangeSize(short width, short height);

    bool Valid() const;
    void GetBounds(CPB_Rect* rect) const;
    int GetDepth() const { return 32; }
    int CheckDepth() const { return 0; }
    bool UseHardware() const { return mUseHardware && mContext; }
    void* Bits() const;
    int RowBytes() const;
    // The pixel at (x, y); false without an image, for a null `out` or outside the image.
    bool GetPixel(int x, int y, PB_Pixel32* out) const;

    // Opens direct pixel access: the image's pixel view (null without an image).
    CPB_PixelBucket* BeginReading();
    void EndReading() { mReadView = nullptr; }
    void BeginDrawing();
    void EndDrawing();

    // Draws the `from` rectangle of this image into the `to` rectangle of `dest` (scaled when the
    // sizes differ; null rectangles: the whole image). Nothing without an image. Flags unused.
    void CopyTo(BPixMap* dest, CPB_Rect* from, CPB_Rect* to, char flag);
    // The same into a platform drawing context.
    void BlitToDC(CPB_PlatformContext* ctx, CPB_Rect* from, CPB_Rect* to, char a, char b);

    CPB_Offscreen* GetOffscreen() const { return mOffscreen; }
    CPB_Context3d* GetContext() const { return mContext; }
    int GetDrawNesting() const { return mDrawNesting; }

private:
    void FreeImage();
    void FreeContext();

    CPB_Offscreen* mOffscreen;  // owns, or null
    short mWidth;               // size as last requested
    short mHeight;
    CPB_Context3d* mContext;     // owns, or null (made for depth -1)
    CPB_PixelBucket* mReadView;  // borrows the image's view while reading is open
    int mDrawNesting;            // open BeginDrawing calls
    bool mUseHardware;           // cleared by IPixMap; nothing sets it
};
