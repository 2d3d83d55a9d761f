// Small drawing idioms shared by the value widgets (scroll bars, sliders, knobs, the tool bar):
// scaled colours and filled triangles. Owns nothing.
#pragma once

#include "rv_base/rv_colorvector.h"

class RV_Graphics;

// Red, green and blue times factor, truncated and clamped to 0..255; alpha kept.
rgb_color RVi_ScaledColor(rgb_color c, float factor);
// The triangle (x0, y0), (x1, y1), (x2, y2) filled in the graphics' colour (world coordinates).
void RVi_FillTriangle(RV_Graphics* graphics, float x0, float y0, float x1, float y1, float x2, float y2);
