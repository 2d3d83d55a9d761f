// RV_DC: a drawing context for one pass of drawing into a window's memory surface, clipped so that a
// layer never paints over the layers stacked above it. Borrows the window, its platform window and
// the layer; owns only its clip.
#pragma once

#include "rv_base/rv_rect.h"

#include <vector>

struct RV_image;
class RV_Layer;
class RV_PlatformImage;
class RV_Wnd;
class RVi_PlatformWindow;

// Coordinates are window coordinates in pixels, (0, 0) at the content's top-left, y down, rectangles
// inclusive. The clip is a set of disjoint rectangles: SetClipRect starts it afresh (dropping every
// earlier clip), ExcludeClipRect cuts a rectangle out of it. What is drawn is shown when the context
// is destroyed (or at Flush).
class RV_DC {
public:
    RV_DC();
    virtual ~RV_DC();
    RV_DC(const RV_DC&) = delete;
    RV_DC& operator=(const RV_DC&) = delete;

    // Binds the context to a platform window (an RVi_PlatformWindow) and clears the clip.
    void AttachToWindow(void* platformWindow);

    RV_Wnd* Window() const { return window; }
    // The platform window whose surface receives the drawing while attached, else null.
    void* PlatformDC() const { return context; }
    void* PlatformRgn() const { return region; }

    void SetClipRect(RV_Rect r);
    // The frame of the layer, else the window's bounds, else the platform window's content; nothing
    // when the context has none of them.
    void ClearClipRect();
    void ExcludeClipRect(RV_Rect r);
    void IncludeClipRect(RV_Rect) {}
    // Excludes the frames of all layers above the context's layer in the window's stack.
    void FinishClip();
    void DrawImage(RV_PlatformImage* image, int x, int y);

    // The clip, disjoint rectangles in window coordinates.
    const std::vector<RV_Rect>& ClipRects() const { return fClip; }
    // Copies a 32-bit image into the surface, its top-left at (x, y), inside the clip.
    void Blit(const RV_image* image, int x, int y);
    // The same scaled (nearest pixel) into the width x height rectangle at (x, y).
    void StretchBlit(const RV_image* image, int x, int y, int width, int height);
    // Shows what was drawn so far.
    void Flush();

    RV_Wnd* window;                      // borrows; set by the window
    RVi_PlatformWindow* platformWindow;  // borrows
    RV_Layer* layer;                     // borrows; set by the window, may be null
    void* context;                       // the platform window while attached, else null
    void* region;                        // always null here

private:
    std::vector<RV_Rect> fClip;
    bool fDrawn;  // something reached the surface since the last Flush
};
