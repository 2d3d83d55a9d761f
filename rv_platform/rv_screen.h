// RV_Screen: the geometry of the screens, as the backend reports them. Holds no data.
#pragma once

#include "rv_base/rv_rect.h"

// Screen rectangles are in global coordinates with right and bottom one past the last pixel, as the
// screens report them (a 1280-pixel-wide screen at 0 has right 1280).
class RV_Screen {
public:
    // The main screen with its top moved down by 48 pixels (room for a menu bar and a title bar).
    static RV_Rect MainScreenBounds();
    // The union of MainScreenBounds and every screen.
    static RV_Rect Bounds();
    static int BitsPerPixel() { return 32; }
    // 8 bits give 1, 15 or 16 give 2, 24 give 3, anything else 4.
    static int BytesPerPixel();
};
