/*
 * Draws by copying 32-bit pixels into a platform window's memory surface, limited to a list of
 * disjoint clip rectangles. Setting a clip starts the list with one rectangle, then cuts out the
 * frames of the layers stacked higher. Both blits hand a copy routine to one helper, which locks
 * the surface, visits the parts inside the clip and records damage. A flag remembers that pixels
 * were written, so that a flush or the destructor presents them.
 */
#include "rv_platform/rv_dc.h"

#include "rv_base/rv_baseimage.h"
#include "rv_platform/rv_backend_window.h"
#include "rv_platform/rv_layer.h"
#include "rv_platform/rv_platformimage.h"
#include "rv_platform/rv_wnd.h"

#include <algorithm>
#include <cstring>

namespace {

// The part of a inside b; false when they do not meet. Both inclusive and ordered.
bool Intersect(const RV_Rect& a, const RV_Rect& b, RV_Rect* out)
{
    const RV_Rect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                    std::min(a.bottom, b.bottom));
    if (r.left > r.right || r.top > r.bottom)
        return false;
    *out = r;
    return true;
}

// Under the surface lock, lets copyPart(surface, part) write each clip rectangle's part of placed
// (window coordinates, inclusive) on the surface, and marks every part as damage; true when any part
// was written.
template <typename CopyPart>
bool CopyIntoClip(RVi_PlatformWindow* platformWindow, const std::vector<RV_Rect>& clip, const RV_Rect& placed,
                  CopyPart copyPart)
{
    // Held until return, so the validity check, the size and all the copies see the surface under
    // one lock.
    auto lock = platformWindow->LockSurface();
    RV_BaseImage& surface = platformWindow->Surface();
    if (!surface.IsValid())
        return false;
    const RV_Rect surfaceBounds(0, 0, surface.Width() - 1, surface.Height() - 1);
    RV_Rect target;
    if (!Intersect(placed, surfaceBounds, &target))
        return false;
    bool drawn = false;
    for (const RV_Rect& c : clip) {
        RV_Rect part;
        if (!Intersect(c, target, &part))
            continue;
        copyPart(surface, part);
        platformWindow->AddDamage(part);
        drawn = true;
    }
    return drawn;
}

}  // namespace

RV_DC::RV_DC()
    : window(nullptr),
      platformWindow(nullptr),
      layer(nullptr),
      context(nullptr),
      region(nullptr),
      fDrawn(false)
{}

RV_DC::~RV_DC()
{
    // The platform window must still exist here if drawing is waiting to be shown.
    if (context)
        Flush();
}

void RV_DC::AttachToWindow(void* platform)
{
    platformWindow = static_cast<RVi_PlatformWindow*>(platform);
    context = platformWindow;
    region = nullptr;
    // Set window and layer before attaching: with neither, the clip becomes the whole content.
    ClearClipRect();
}

void RV_DC::SetClipRect(RV_Rect r)
{
    r.Normalize();
    fClip.clear();
    fClip.push_back(r);
    FinishClip();
}

void RV_DC::ClearClipRect()
{
    if (layer) {
        SetClipRect(layer->Frame());
    } else if (window) {
        SetClipRect(window->Bounds());
    } else if (platformWindow) {
        // The content rectangle is global, so only its size is used: (100, 50, 739, 529) becomes
        // (0, 0, 639, 479).
        const RV_Rect content = platformWindow->ContentRect();
        SetClipRect(RV_Rect(0, 0, content.Width() - 1, content.Height() - 1));
    }
}

// Replaces each rectangle that meets r by up to four bands, or by nothing when r covers it.
// Cutting (3, 3, 5, 5) from (0, 0, 9, 9) leaves 30 pixels above, 40 below, 9 left and 12 right:
// 91, which is 100 less the 9 cut.
void RV_DC::ExcludeClipRect(RV_Rect r)
{
    r.Normalize();
    std::vector<RV_Rect> kept;
    kept.reserve(fClip.size() + 4);
    for (const RV_Rect& c : fClip) {
        RV_Rect cut;
        if (!Intersect(c, r, &cut)) {
            kept.push_back(c);
            continue;
        }
        // The bands of c above, below, left and right of the cut; they do not overlap.
        if (c.top < cut.top)
            kept.emplace_back(c.left, c.top, c.right, cut.top - 1);
        if (cut.bottom < c.bottom)
            kept.emplace_back(c.left, cut.bottom + 1, c.right, c.bottom);
        if (c.left < cut.left)
            kept.emplace_back(c.left, cut.top, cut.left - 1, cut.bottom);
        if (cut.right < c.right)
            kept.emplace_back(cut.right + 1, cut.top, c.right, cut.bottom);
    }
    fClip.swap(kept);
}

void RV_DC::FinishClip()
{
    if (!window || !layer)
        return;
    const int n = window->CountLayers();
    int index = -1;
    for (int i = 0; i < n; ++i) {
        if (window->LayerAt(i) == layer) {
            index = i;
            break;
        }
    }
    // A layer that isn't in the window's stack has no place to compare, so the clip stays uncut.
    if (index < 0)
        return;
    for (int i = index + 1; i < n; ++i)
        ExcludeClipRect(window->LayerAt(i)->Frame());
}

void RV_DC::DrawImage(RV_PlatformImage* image, int x, int y)
{
    if (image)
        image->Draw(this, x, y);
}

void RV_DC::Blit(const RV_image* image, int x, int y)
{
    if (!platformWindow || !image || !image->pixels || image->depth != 32 || fClip.empty())
        return;
    const RV_Rect placed(x, y, x + image->width - 1, y + image->height - 1);
    const auto copyPart = [&](RV_BaseImage& surface, const RV_Rect& part) {
        const size_t bytes = static_cast<size_t>(part.Width()) * 4;
        for (int row = part.top; row <= part.bottom; ++row) {
            // With x = -10 and part.left = 0, the copy starts 10 pixels, or 40 bytes, into the
            // source row. Pixels are replaced, alpha included, with no blending.
            const uint8_t* src = image->pixels + static_cast<ptrdiff_t>(row - y) * image->rowBytes +
                                 static_cast<ptrdiff_t>(part.left - x) * 4;
            memcpy(surface.PixelPtr(part.left, row), src, bytes);
        }
    };
    fDrawn |= CopyIntoClip(platformWindow, fClip, placed, copyPart);
}

void RV_DC::StretchBlit(const RV_image* image, int x, int y, int width, int height)
{
    if (!platformWindow || !image || !image->pixels || image->depth != 32 || width <= 0 || height <= 0 ||
        fClip.empty())
        return;
    const RV_Rect placed(x, y, x + width - 1, y + height - 1);
    const auto copyPart = [&](RV_BaseImage& surface, const RV_Rect& part) {
        for (int row = part.top; row <= part.bottom; ++row) {
            // Source pixel of a target pixel: the one whose span covers the target pixel's start.
            const int64_t sy = static_cast<int64_t>(row - y) * image->height / height;
            const uint32_t* src = reinterpret_cast<const uint32_t*>(
                image->pixels + static_cast<ptrdiff_t>(sy) * image->rowBytes);
            uint32_t* dst = reinterpret_cast<uint32_t*>(surface.PixelPtr(part.left, row));
            for (int col = part.left; col <= part.right; ++col) {
                // Measured from x, not from part.left, so pieces split by the clip line up. Three
                // source pixels over six columns give 0, 0, 1, 1, 2, 2, and sx stays below
                // image->width. The product is 64-bit because two large int sizes could overflow.
                const int64_t sx = static_cast<int64_t>(col - x) * image->width / width;
                *dst++ = src[sx];
            }
        }
    };
    // Or-ed in, so a blit that is clipped away entirely doesn't cancel the pending display of an
    // earlier one.
    fDrawn |= CopyIntoClip(platformWindow, fClip, placed, copyPart);
}

void RV_DC::Flush()
{
    if (platformWindow && fDrawn) {
        // Cleared so that the destructor doesn't present again what an explicit Flush has already
        // shown.
        fDrawn = false;
        platformWindow->Present();
    }
}
