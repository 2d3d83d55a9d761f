/*
 * Projects an environment image onto nine spherical-harmonic coefficients per colour and evaluates
 * diffuse light from such a set. QR_HDRI_prefilter walks the pixels, weights each by its solid
 * angle and adds it through QR_HDRI_updatecoeffs. calculateDiffuseIBL reads a light's coefficients
 * in the same order, so the basis list and the irradiance polynomial must change together.
 */
#include "raytrace/QR_HDRI.h"

#include "Base/BMath.h"
#include "raytrace/QR_Lights.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kC1 = 0.429043f, kC3 = 0.743125f, kC4 = 0.886227f, kC5 = 0.247708f;
constexpr float kTwoC1 = 0.858086f, kTwoC2 = 1.023328f;

}  // namespace

QR_rgbColor calculateDiffuseIBL(const QR_Light* light, QR_point3 N)
{
    if (light == nullptr) {
        return {0, 0, 0};
    }
    const float x = N.x, y = N.y, z = N.z;
    float E[3];
    for (int c = 0; c < 3; ++c) {
        // Indexes from r to reach g and b, which relies on the colour being three consecutive
        // floats.
        auto L = [light, c](int k) { return (&light->params_c[k].r)[c]; };
        // For N = (0, 0, 1) this leaves (kC3 - kC5) L(6) + kC4 L(0) + kTwoC2 L(2).
        E[c] = kC1 * L(8) * (x * x - y * y) + kC3 * L(6) * z * z + kC4 * L(0) - kC5 * L(6) +
               kTwoC1 * (L(4) * x * y + L(7) * x * z + L(5) * y * z) +
               kTwoC2 * (L(3) * x + L(1) * y + L(2) * z);
    }
    const QR_rgbColor& colour = light->theColor;
    const float strength = light->originalIntensity;
    return {E[0] * strength * colour.r, E[1] * strength * colour.g, E[2] * strength * colour.b};
}

void QR_HDRI_updatecoeffs(const float* colour, float weight, float x, float y, float z, float coeffs[9][3])
{
    // The direction must have unit length: the constant -1 in the seventh term assumes it.
    const float Y[9] = {0.282095f,
                        0.488603f * y,
                        0.488603f * z,
                        0.488603f * x,
                        1.092548f * x * y,
                        1.092548f * y * z,
                        0.315392f * (3 * z * z - 1),
                        1.092548f * x * z,
                        0.546274f * (x * x - y * y)};
    for (int k = 0; k < 9; ++k) {
        for (int c = 0; c < 3; ++c) {
            coeffs[k][c] += colour[c] * weight * Y[k];
        }
    }
}

float QR_HDRI_sinc(float x)
{
    return std::fabs(x) < 0.0001f ? 1.0f : std::sin(x) / x;
}

void QR_HDRI_prefilter(int size, const float* image, float coeffs[9][3])
{
    // The size is spelt out because coeffs is a pointer here, and sizeof would measure only one
    // row through it.
    std::memset(coeffs, 0, sizeof(float) * 9 * 3);
    if (size <= 0 || image == nullptr) {
        return;
    }
    const float h = static_cast<float>(size) * 0.5f;
    // The image's width spans 2 pi of angle, from rim to rim through the centre.
    const float step = static_cast<float>(2 * kMathPi / size);
    const float solid = step * step;
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < size; ++j) {
            const float u = (static_cast<float>(j) - h) / h, v = (h - static_cast<float>(i)) / h;
            const float r = std::sqrt(u * u + v * v);
            // The corners outside the unit disc stand for no direction.
            if (r > 1) {
                continue;
            }
            // The angle from +z grows linearly with the radius: r = 0.5 looks sideways, at 90
            // degrees.
            const float theta = static_cast<float>(kMathPi) * r, phi = std::atan2(v, u);
            const float x = std::sin(theta) * std::cos(phi), y = std::sin(theta) * std::sin(phi),
                        z = std::cos(theta);
            const float* pixel = image + 3 * (static_cast<size_t>(i) * static_cast<size_t>(size) + j);
            // A pixel covers step squared in the flat map, where area grows with theta; on the
            // sphere it grows with sin theta, hence the factor sin theta / theta.
            QR_HDRI_updatecoeffs(pixel, solid * QR_HDRI_sinc(theta), x, y, z, coeffs);
        }
    }
}
