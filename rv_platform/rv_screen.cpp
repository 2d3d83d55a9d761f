/*
 * Turns the backend's list of screens, read afresh on each call, into desktop rectangles with
 * exclusive right and bottom edges.
 */
#include "rv_platform/rv_screen.h"

#include "rv_platform/rv_backend.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kMenuBarRoom = 48;

// A screen as it reports itself: right and bottom exclusive.
RV_Rect Reported(const RV_Rect& inclusive)
{
    // A 1280-pixel-wide screen at 0 is listed with right 1279 and becomes 1280.
    return RV_Rect(inclusive.left, inclusive.top, inclusive.right + 1, inclusive.bottom + 1);
}

}  // namespace

RV_Rect RV_Screen::MainScreenBounds()
{
    const std::vector<RV_Rect> screens = RVi_GetBackend()->Screens();
    RV_Rect main = screens.empty() ? RV_Rect(0, 0, 1280, 1024) : Reported(screens.front());
    main.top += kMenuBarRoom;
    return main;
}

RV_Rect RV_Screen::Bounds()
{
    RV_Rect all = MainScreenBounds();
    // The first screen takes part again at full height, which undoes the 48 pixels taken off its
    // top; they stay off only when the list is empty.
    for (const RV_Rect& screen : RVi_GetBackend()->Screens()) {
        const RV_Rect r = Reported(screen);
        all.left = std::min(all.left, r.left);
        all.top = std::min(all.top, r.top);
        all.right = std::max(all.right, r.right);
        all.bottom = std::max(all.bottom, r.bottom);
    }
    return all;
}

int RV_Screen::BytesPerPixel()
{
    switch (BitsPerPixel()) {
        case 8:
            return 1;
        case 15:
        case 16:
            return 2;
        case 24:
            return 3;
        default:
            return 4;
    }
}
