// QR_Filters: the pixel-filter weights of the core (offsets in units of the filter width, except
// sinc), the interface's filter functions built on them (offsets and widths in pixels), the
// per-frame weight table and the pixel filter that turns composited sample cells into one pixel.
// The kernels are plain functions; the table's weights are owned by the main world.
//
//   bucket resolve -> QR_render_filterSuperSamples (per pixel) -> QR_render_backGround (its first cell)
//                                                              -> weight table taps over the cells
#pragma once

#include <cstdint>

struct QR_World;
struct QR_CV;
struct QR_rgbColor;

// The filter's taps in sample cells: nx x ny weights, row-major, summing to 1; tap (c, r) reads the
// cell (xStart + c, yStart + r) from a pixel's first cell.
struct QR_FilterTable {
    int32_t nx, ny;
    int32_t xStart, xEnd, yStart, yEnd;  // end = start + count
    float* weights;                      // owned by the main world; null before the first frame
};

float QR_render_filter_box(float x, float y);
float QR_render_filter_triangle(float x, float y);
// Of the radius sqrt(x^2 + y^2), support 2.
float QR_render_filter_catmullrom(float x, float y);
float QR_render_filter_gaussian(float x, float y);
float QR_render_filter_disk(float x, float y);
float QR_render_filter_sinc(float x, float y, float xwidth, float ywidth);
// 2 cos(pi/2 sqrt(q)) for q = 4x^2 + 4y^2 < 1, 3.1415927 at the centre, 0 beyond.
float QR_render_filter_bessel(float x, float y);

float QR_RiBoxFilter(float x, float y, float xwidth, float ywidth);
float QR_RiTriangleFilter(float x, float y, float xwidth, float ywidth);
float QR_RiCatmullRomFilter(float x, float y, float xwidth, float ywidth);
float QR_RiGaussianFilter(float x, float y, float xwidth, float ywidth);
float QR_RiSincFilter(float x, float y, float xwidth, float ywidth);
float QR_RiDiscFilter(float x, float y, float xwidth, float ywidth);
float QR_RiBesselFilter(float x, float y, float xwidth, float ywidth);

// ---- The weight table and the pixel filter ----

// Builds the world's table from filterWidth, samplingRate and the filter id: at least one tap a
// side; ids other than 1 to 5 and -1 (and -1 without a function) weigh as the box; a table that
// sums to 0 gets equal weights. 0, or 2 without memory (the table then empty).
int QR_render_makeFilterTable(QR_World* world);
void QR_render_freeFilterTable(QR_World* world);
// The background shader at sample cell (cx, cy) of the A-buffer, left in backgroundColour as
// Ci * Oi; nothing for depth renders or without a background shader. Always 0.
int QR_render_backGround(int cx, int cy, QR_World* world);
// The filtered colour (premultiplied over the background), alpha (three equal channels), depth
// (farClipping when nothing covers the footprint) and nearest vertex (that of the last covered
// tap; untouched when none; `nearest` may be null) of the pixel whose first cell is (cx, cy).
// Always 0.
int QR_render_filterSuperSamples(int cx, int cy, QR_World* world, QR_rgbColor* colour, QR_rgbColor* alpha,
                                 float* depth, QR_CV** nearest);
