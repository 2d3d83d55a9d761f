/*
 * Keeps a window's pixels in memory with one rectangle bounding what changed since it was last
 * taken. AddDamage and TakeDamage rely on the caller holding the surface lock, while ResizeSurface
 * takes it itself and damages the whole new surface.
 */
#include "rv_platform/rv_backend_window.h"

#include "rv_base/rv_colorops.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

RVi_PlatformWindow::RVi_PlatformWindow(RV_Wnd* wnd) : fWnd(wnd), fSurface(std::make_unique<RV_BaseImage>()) {}

RVi_PlatformWindow::~RVi_PlatformWindow() = default;

RVi_NativeTextField::~RVi_NativeTextField() = default;

std::unique_ptr<RVi_NativeTextField> RVi_PlatformWindow::CreateTextField(const RVi_TextFieldParams&)
{
    return nullptr;
}

RVi_NativeWebView::~RVi_NativeWebView() = default;

std::unique_ptr<RVi_NativeWebView> RVi_PlatformWindow::CreateWebView(const RV_Rect&)
{
    return nullptr;
}

void RVi_PlatformWindow::AddDamage(const RV_Rect& r)
{
    // Edges are inclusive: right equal to left is still one pixel wide.
    if (r.right < r.left || r.bottom < r.top)
        return;
    // fDamage keeps its old value after TakeDamage, so the first rectangle must replace it, not
    // join it.
    if (!fDamaged) {
        fDamage = r;
        fDamaged = true;
    } else {
        fDamage.Accumulate(r);
    }
}

bool RVi_PlatformWindow::TakeDamage(RV_Rect* r)
{
    if (!fDamaged)
        return false;
    *r = fDamage;
    fDamaged = false;
    return true;
}

void RVi_PlatformWindow::ResizeSurface(int width, int height)
{
    std::lock_guard<std::mutex> guard(fSurfaceMutex);
    // Without pixels there is nothing to show, so pending damage goes too.
    if (width <= 0 || height <= 0) {
        fSurface->Free();
        fDamaged = false;
        return;
    }
    RV_BaseImage& old = *fSurface;
    if (old.IsValid() && old.Width() == width && old.Height() == height)
        return;
    auto resized = std::make_unique<RV_BaseImage>();
    if (resized->Initialize(width, height, 32) != 0)
        return;  // keeps the old surface; drawing is clipped to it
    const uint32_t background = RV_ColorOps::PackColor32(RV_ColorOps::WindowBackground);
    const int keepW = old.IsValid() ? std::min(width, old.Width()) : 0;
    const int keepH = old.IsValid() ? std::min(height, old.Height()) : 0;
    for (int y = 0; y < height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(resized->RowPtr(y));
        int x = 0;
        // Going from 100 x 50 to 120 x 40, each row copies 100 pixels and fills 20.
        if (y < keepH) {
            memcpy(row, old.RowPtr(y), static_cast<size_t>(keepW) * 4);
            x = keepW;
        }
        std::fill(row + x, row + width, background);
    }
    fSurface = std::move(resized);
    // The mutex is already held here; AddDamage must not lock it again.
    AddDamage(RV_Rect(0, 0, width - 1, height - 1));
}
