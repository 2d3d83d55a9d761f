/*
 * Computes colours from evaluated inputs through a ramp, a component pick, blends and a table of
 * scalar operations. The entry points fetch their inputs by index and return the result without
 * writing to the shading globals themselves; only the edge blend also reads N and I. Both math
 * nodes decode the menu with Operation and calculate with Apply, once for a grey result or once
 * per channel. Both operands are evaluated whatever the operation, even where it uses just the
 * first.
 */
#include "raytrace/SMP_CombineNodes.h"

#include "raytrace/QR_Builtins.h"
#include "raytrace/SMP_Evaluate.h"

#include <algorithm>
#include <cmath>

namespace {

QR_rgbColor Grey(float v)
{
    return {v, v, v};
}

// The operation chosen by a menu constant: truncated toward zero; anything that is not a finite
// number inside the table's range selects none.
int Operation(const SMP_node* node)
{
    // Takes the constant stored in the input and does not evaluate a link.
    const SMP_input* in = SMP_inputOf(node, 0);
    if (in == nullptr) {
        return 0;
    }
    const float value = in->theColor.r;
    // The bound keeps the conversion to int defined. 3.9 selects 3, while 0, negative values and
    // values past the table reach Apply's default and give 0.
    return std::isfinite(value) && std::fabs(value) < 1000.0f ? static_cast<int>(value) : 0;
}

// Operation `op` of a and b; `tinyLog` replaces a non-positive logarithm argument and `tinyDivisor`
// divides when the divisor's magnitude is 1e-7 or less (the two node kinds differ there).
template <typename Tiny>
float Apply(int op, float a, float b, float tinyLog, Tiny tinyDivisor)
{
    // Tiny is a type parameter so that the scalar node's double 1e-7 reaches the division
    // unrounded, while the colour node passes a float.
    switch (op) {
        case 1:
            return a + b;
        case 2:
            return a - b;
        case 3:
            return a * b;
        case 4:
            // The replacement divisor is positive, so the sign of a tiny b is lost: 2 over -1e-8
            // becomes about 2e7.
            if (std::fabs(static_cast<double>(b)) <= 1e-7) {
                return static_cast<float>(static_cast<double>(a) / static_cast<double>(tinyDivisor));
            }
            return a / b;
        case 5:
            return std::sin(a);
        case 6:
            return std::cos(a);
        case 7:
            return std::tan(a);
        case 8:
            return std::sqrt(a);
        case 9:
            return gammacorrect(b, a);  // the guarded power a ^ b
        case 10:
            return std::exp(a);
        case 11:
            // For a = 0 the scalar node returns about -16.1 and the colour node about -13.8, since
            // their replacements differ.
            return std::log(a <= 0 ? tinyLog : a);
        case 12:
            // fmod keeps the sign of a: -7 and 3 give -1.
            return static_cast<float>(std::fmod(static_cast<double>(a), static_cast<double>(b)));
        case 13:
            return std::fabs(a);
        case 14:
            // Zero counts as positive, so the result is never 0.
            return a < 0 ? -1.0f : 1.0f;
        case 15:
            return a < b ? a : b;
        case 16:
            return a > b ? a : b;
        case 17:
            return a < 0 ? 0.0f : a > 1 ? 1.0f : a;
        case 18: {
            // Rounds up: 2.3 becomes 3, and -2.3 becomes -2 because truncation already moves
            // negative values upward.
            const float whole = std::trunc(a);
            return a > 0 && a != whole ? whole + 1 : whole;
        }
        case 19:
            return std::floor(a);
        case 20:
            return static_cast<float>(std::trunc(static_cast<double>(a) + 0.5));
        case 21:
            // a is the threshold and b the value tested against it.
            return step(a, b);
        case 22:
            // The edges are fixed at 0 and 1 and b plays no part; a = 0.25 gives 0.15625.
            return smoothstep(0, 1, a);
        case 23:
            return bias(a, b);
        case 24:
            return gain(a, b);
        default:
            return 0;
    }
}

}  // namespace

QR_rgbColor SMP_shadernode_colorramp(QR_World* world, SMP_node* node, int32_t)
{
    const QR_rgbColor k1 = SMP_colorInput(world, node, 0);
    const QR_rgbColor k2 = SMP_colorInput(world, node, 1);
    const QR_rgbColor k3 = SMP_colorInput(world, node, 2);
    const QR_rgbColor k4 = SMP_colorInput(world, node, 3);
    const float x = SMP_floatInput(world, node, 4);
    // The two outer knots continue the end segments in a straight line: 0.2 followed by 0.5 puts
    // -0.1 in front, keeping the spacing of 0.3. They may lie outside 0 .. 1.
    const QR_rgbColor knots[6] = {
        {2 * k1.r - k2.r, 2 * k1.g - k2.g, 2 * k1.b - k2.b}, k1, k2, k3, k4,
        {2 * k4.r - k3.r, 2 * k4.g - k3.g, 2 * k4.b - k3.b},
    };
    return color_spline(x, 6, knots);
}

QR_rgbColor SMP_shadernode_comp(QR_World* world, SMP_node* node, int32_t)
{
    const float k = SMP_floatInput(world, node, 0);
    // A missing input counts as unlinked, and only the chosen one of the two is evaluated.
    const SMP_input* colour = SMP_inputOf(node, 1);
    // An unlinked "Color" (nodeIndex -1) leaves the choice to "Point".
    const QR_rgbColor source = colour == nullptr || colour->nodeIndex == -1 ? SMP_colorInput(world, node, 2)
                                                                            : SMP_colorInput(world, node, 1);
    return Grey(comp(source, k));
}

QR_rgbColor SMP_shadernode_blender(QR_World* world, SMP_node* node, int32_t)
{
    const QR_rgbColor a = SMP_colorInput(world, node, 0);
    const QR_rgbColor b = SMP_colorInput(world, node, 1);
    const float blending = SMP_floatInput(world, node, 2);
    // Blending -0.5 gives a and 1.5 gives b. A NaN fails the first test and std::min then returns
    // its first argument, 1, so it also gives b.
    const float t = blending < 0 ? 0.0f : std::min(1.0f, blending);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

QR_rgbColor SMP_shadernode_edgeblend(QR_World* world, SMP_node* node, int32_t)
{
    // N and I as they stand on entry: the inputs' evaluation may move them.
    const QR_ShadingGlobals& g = world->privateGlobals.globals;
    // The absolute value makes both sides of a surface alike. With unit vectors it is 1 where the
    // surface faces the ray and 0 at the silhouette, so inner shows in the middle and outer at the
    // rim.
    const float c = std::fabs(g.N.x * g.I.x + g.N.y * g.I.y + g.N.z * g.I.z);
    const QR_rgbColor inner = SMP_colorInput(world, node, 0);
    const QR_rgbColor outer = SMP_colorInput(world, node, 1);
    const float attenuation = SMP_floatInput(world, node, 2);
    // The guarded power again: c = 0.5 with attenuation 2 gives 0.25, a quarter of inner.
    const float w = gammacorrect(attenuation, c);
    return {outer.r + (inner.r - outer.r) * w, outer.g + (inner.g - outer.g) * w,
            outer.b + (inner.b - outer.b) * w};
}

QR_rgbColor SMP_shadernode_mathfunctions(QR_World* world, SMP_node* node, int32_t)
{
    // Operands start at input 1 because input 0 holds the operation.
    const float a = SMP_floatInput(world, node, 1);
    const float b = SMP_floatInput(world, node, 2);
    return Grey(Apply(Operation(node), a, b, 1e-7f, 1e-7));
}

QR_rgbColor SMP_shadernode_mathfunctions_color(QR_World* world, SMP_node* node, int32_t)
{
    const QR_rgbColor a = SMP_colorInput(world, node, 1);
    const QR_rgbColor b = SMP_colorInput(world, node, 2);
    // Decoded once and applied to each channel separately: the minimum of (0.2, 0.9, 0.5) and
    // (0.4, 0.3, 0.6) is (0.2, 0.3, 0.5), a mix of both colours.
    const int op = Operation(node);
    return {Apply(op, a.r, b.r, 1e-6f, 1e-7f), Apply(op, a.g, b.g, 1e-6f, 1e-7f),
            Apply(op, a.b, b.b, 1e-6f, 1e-7f)};
}
