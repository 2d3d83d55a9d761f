// QR_Filters: the pixel-filter weights of the core (offsets in units of the filter width, except
// sinc) and the interface's filter functions built on them (offsets and widths in pixels).
// Plain functions without state.
#pragma once

float QR_render_filter_box(float x, float y);
float QR_render_filter_triangle(float x, float y);
// Of the radius sqrt(x^2 + y^2), support 2.
float QR_render_filter_catmullrom(float x, float y);
float QR_render_filter_gaussian(float x, float y);
float QR_render_filter_disk(float x, float y);
float QR_render_filter_sinc(float x, float y, float xwidth, float ywidth);

float QR_RiBoxFilter(float x, float y, float xwidth, float ywidth);
float QR_RiTriangleFilter(float x, float y, float xwidth, float ywidth);
float QR_RiCatmullRomFilter(float x, float y, float xwidth, float ywidth);
float QR_RiGaussianFilter(float x, float y, float xwidth, float ywidth);
float QR_RiSincFilter(float x, float y, float xwidth, float ywidth);
float QR_RiDiscFilter(float x, float y, float xwidth, float ywidth);
// 2 cos(pi/2 sqrt(w)) inside the ellipse of half-axes xwidth/2, ywidth/2 (w = 4u^2 + 4v^2 < 1),
// 3.1415927 at the centre.
float QR_RiBesselFilter(float x, float y, float xwidth, float ywidth);
