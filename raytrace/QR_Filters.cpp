#include "raytrace/QR_Filters.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// One axis of the windowed sinc; symmetric, so a negative offset weighs as its mirror.
double SincFactor(double u, double width)
{
    if (std::fabs(u) < 0.00001) {
        return 1;
    }
    const double window = u * width * kPi;
    return (std::sin(u) / u) * (std::sin(window) / window);
}

}  // namespace

float QR_render_filter_box(float x, float y)
{
    return x <= 0.5f && y <= 0.5f ? 1.0f : 0.0f;
}

float QR_render_filter_triangle(float x, float y)
{
    return x <= 0.5f && y <= 0.5f ? 0.5f - (x > y ? x : y) : 0.0f;
}

float QR_render_filter_catmullrom(float x, float y)
{
    const float r = std::sqrt(x * x + y * y);
    if (r < 1) {
        return 1.5f * r * r * r - 2.5f * r * r + 1;
    }
    if (r < 2) {
        return -0.5f * r * r * r + 2.5f * r * r - 4 * r + 2;
    }
    return 0;
}

float QR_render_filter_gaussian(float x, float y)
{
    return std::exp(-2.0f * ((2 * x) * (2 * x) + (2 * y) * (2 * y)));
}

float QR_render_filter_disk(float x, float y)
{
    return x + y < 0.5f ? 1.0f : 0.0f;
}

float QR_render_filter_sinc(float x, float y, float xwidth, float ywidth)
{
    return static_cast<float>(SincFactor(x, xwidth) * SincFactor(y, ywidth));
}

float QR_RiBoxFilter(float x, float y, float xwidth, float ywidth)
{
    return QR_render_filter_box(x / xwidth, y / ywidth);
}

float QR_RiTriangleFilter(float x, float y, float xwidth, float ywidth)
{
    return QR_render_filter_triangle(x / xwidth, y / ywidth);
}

float QR_RiCatmullRomFilter(float x, float y, float, float)
{
    return QR_render_filter_catmullrom(x, y);
}

float QR_RiGaussianFilter(float x, float y, float xwidth, float ywidth)
{
    return QR_render_filter_gaussian(x / xwidth, y / ywidth);
}

float QR_RiSincFilter(float x, float y, float xwidth, float ywidth)
{
    return QR_render_filter_sinc(x, y, xwidth, ywidth);
}

float QR_RiDiscFilter(float x, float y, float xwidth, float ywidth)
{
    return QR_render_filter_disk(x / xwidth, y / ywidth);
}

float QR_RiBesselFilter(float x, float y, float xwidth, float ywidth)
{
    const double u = x / xwidth, v = y / ywidth;
    const double w = 4 * u * u + 4 * v * v;
    if (w >= 1) {
        return 0;
    }
    if (u * u + v * v == 0) {
        return 3.1415927f;
    }
    return static_cast<float>(2 * std::cos(1.570796326769 * std::sqrt(w)));
}
