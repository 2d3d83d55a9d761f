/*
 * Scales colours and fills triangles through the caller's RV_Graphics, keeping no state between
 * calls.
 */
#include "rv_widgets/rv_widgetdraw.h"

#include "rv_base/rv_graphics.h"
#include "rv_base/rv_vector.h"

#include <algorithm>

rgb_color RVi_ScaledColor(rgb_color c, float factor)
{
    auto scale = [factor](uint8_t v) {
        const float s = static_cast<float>(v) * factor;
        // Clamped before the cast, as an out-of-range float has no defined uint8_t value: 200 x
        // 1.5 = 300 becomes 255.
        return static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, s)));
    };
    return rgb_color{scale(c.r), scale(c.g), scale(c.b), c.a};
}

void RVi_FillTriangle(RV_Graphics* g, float x0, float y0, float x1, float y1, float x2, float y2)
{
    const RV_Vector2 p[3] = {RV_Vector2(x0, y0), RV_Vector2(x1, y1), RV_Vector2(x2, y2)};
    g->BeginShape();
    // The modulo closes the outline with edge 2 to 0.
    for (int i = 0; i < 3; ++i)
        g->AddLine(p[i], p[(i + 1) % 3]);
    g->EndShape();
}
