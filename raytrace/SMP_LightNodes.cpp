/*
 * Computes the emitted colour of a light and the shading of a surface lit by a fixed environment.
 * The first is a plain product of two inputs. The second gathers nine coefficients per channel,
 * evaluates them as a quadratic polynomial in the normal, and then applies exposure, saturation
 * and surface colour in that order.
 */
#include "raytrace/SMP_LightNodes.h"

#include "raytrace/QR_Builtins.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"

namespace {

enum { kLightColor = 0, kLightIntensity = 1 };
// The nine coefficients occupy consecutive inputs from kFirstCoefficient on, positions 3 to 11.
enum { kExposure = 0, kSaturation = 1, kSurfaceColor = 2, kFirstCoefficient = 3 };

// The irradiance constants of the nine-coefficient environment.
constexpr float c1 = 0.429043f, c2 = 0.511664f, c3 = 0.743125f, c4 = 0.886227f, c5 = 0.247708f;

// E of one channel from its coefficients in the order L00, L1-1, L10, L11, L2-2, L2-1, L20, L21, L22.
float Irradiance(const float L[9], float x, float y, float z)
{
    // The polynomial expects a unit normal. With only L[0] = 1 the result is 0.886227 in every
    // direction; with only L[2] = 1 it is 1.023328 at z = 1 and the negative of that at z = -1.
    return c1 * L[8] * (x * x - y * y) + c3 * L[6] * z * z + c4 * L[0] - c5 * L[6] +
           2 * c1 * (L[4] * x * y + L[7] * x * z + L[5] * y * z) + 2 * c2 * (L[3] * x + L[1] * y + L[2] * z);
}

}  // namespace

QR_rgbColor SMP_shadernode_light(QR_World* world, SMP_node* node, int32_t)
{
    const QR_rgbColor c = SMP_colorInput(world, node, kLightColor);
    const float k = SMP_floatInput(world, node, kLightIntensity);
    return {c.r * k, c.g * k, c.b * k};
}

QR_rgbColor SMP_shadernode_probelight(QR_World* world, SMP_node* node, int32_t)
{
    const QR_ShadingGlobals& g = world->privateGlobals.globals;
    // Leaves before any input is evaluated, so opacity shading does not pay for the coefficients.
    if (g.shadowRay != 0) {
        return {0, 0, 0};
    }
    const float x = g.N.x, y = g.N.y, z = -g.N.z;
    const float saturation = SMP_floatInput(world, node, kSaturation);
    const QR_rgbColor surface = SMP_colorInput(world, node, kSurfaceColor);
    float red[9], green[9], blue[9];
    for (int i = 0; i < 9; ++i) {
        const QR_rgbColor c = SMP_colorInput(world, node, kFirstCoefficient + i);
        red[i] = c.r;
        green[i] = c.g;
        blue[i] = c.b;
    }
    const float exposure = SMP_floatInput(world, node, kExposure);
    const QR_rgbColor E = {Irradiance(red, x, y, z) * exposure, Irradiance(green, x, y, z) * exposure,
                           Irradiance(blue, x, y, z) * exposure};
    QR_hsvColor hsv = rgb2hsv(E);
    // A factor of 0 leaves grey and 1 leaves the colour unchanged; nothing here limits a larger
    // factor.
    hsv.s *= saturation;
    const QR_rgbColor c = hsv2rgb(hsv);
    return {c.r * surface.r, c.g * surface.g, c.b * surface.b};
}
