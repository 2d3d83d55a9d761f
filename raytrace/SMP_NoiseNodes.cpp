/*
 * Turns noise at the shading point into greys or two-colour mixes. A node first derives its sample
 * point from PRef, divided by index inputs, or from a texture position, then evaluates the noise
 * and shapes or quantises it. The index divisors can be 0 in several nodes, so infinities and NaNs
 * may arise on the way, and each node passes its result through SMP_finiteColor last. The file
 * keeps no state of its own, but two nodes write to their index constants before reading them.
 */
#include "raytrace/SMP_NoiseNodes.h"

#include "raytrace/QR_Builtins.h"
#include "raytrace/QR_Sampling.h"
#include "raytrace/SMP_PatternSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

QR_rgbColor Grey(float v)
{
    return {v, v, v};
}

float Axis(const QR_point3& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// The fractal nodes' point: per axis PRef / index / 10, or for a linked index its value / index /
// index / 10 (the linked value already carries one factor of the index). Inputs first .. first + 2.
QR_point3 IndexPoint(QR_World* world, SMP_node* node, int32_t first)
{
    const QR_point3& pref = world->privateGlobals.globals.PRef;
    float c[3];
    for (int axis = 0; axis < 3; ++axis) {
        const SMP_input* in = SMP_inputOf(node, first + axis);
        const float index = in != nullptr ? in->theColor.r : 0.0f;
        if (in == nullptr || in->nodeIndex == -1) {
            // With PRef.x = 20 and index 2 the coordinate is 20 / 2 / 10 = 1. An index of 0, or a
            // missing input, divides by zero; the callers rely on SMP_finiteColor at their end.
            c[axis] = Axis(pref, axis) / index / 10;
        } else {
            // A linked texture value of 3 with index 2 arrives as 6, so it becomes 6 / 2 / 2 / 10
            // = 0.15. PRef plays no part on a linked axis.
            c[axis] = SMP_floatInput(world, node, first + axis) / index / index / 10;
        }
    }
    return {c[0], c[1], c[2]};
}

// The "noise" and "turbulence" index inputs: a constant of exactly 0 becomes 0.001 for good (every
// thread stores the same value).
void GuardIndexes(SMP_node* node)
{
    // Only the constant is replaced, linked or not. The nodes calling this must do so before they
    // read an index, since they divide by it.
    for (int32_t i = 0; i < 3 && i < node->inputSize; ++i) {
        if (node->inputs[i].theColor.r == 0) {
            node->inputs[i].theColor.r = 0.001f;
        }
    }
}

// Maps signed noise from -1 .. 1 to 0 .. 1, so that 0 becomes 0.5.
float Remap(float n)
{
    return static_cast<float>((static_cast<double>(n) + 1.0) * 0.5);
}

// fBm and the multifractal remap only when (Signed - 1) truncated, as a byte, is 0.
bool RemapsSigned(const SMP_node* node)
{
    // A constant of 1 gives 0 and remaps. A constant of 0 gives -1, which is 255 as a byte, and
    // the noise stays signed.
    return static_cast<uint8_t>(SMP_wholeOf(static_cast<double>(SMP_constantOf(node, 0)) - 1.0, 1)) == 0;
}

// With raytraced nodes off a single octave replaces the requested count, trading detail for speed.
float Octaves(const QR_World* world, float octaves)
{
    return world->raytracedNodesOn ? octaves : 1.0f;
}

// Expects bottom, bias and gain at three consecutive inputs starting at firstShaping.
QR_rgbColor Shaped(QR_World* world, SMP_node* node, float n, int32_t firstShaping)
{
    const float bottom = SMP_floatInput(world, node, firstShaping);
    const float b = SMP_floatInput(world, node, firstShaping + 1);
    const float g = SMP_floatInput(world, node, firstShaping + 2);
    return Grey(SMP_shapeNoise(n, bottom, b, g));
}

QR_point3 Divided(QR_point3 p, float d)
{
    return {p.x / d, p.y / d, p.z / d};
}

}  // namespace

// The order is fixed: cut, rescale, bias, gain. With bottom = 0.2 an n of 0.6 becomes 0.4 / 0.8 =
// 0.5, and an n below 0.2 becomes 0. A NaN n fails both comparisons and comes out of the cut as 1.
float SMP_shapeNoise(float n, float bottom, float biasValue, float gainValue)
{
    float v = n < bottom ? bottom : std::min(1.0f, n);
    // Outside this range the cut value is kept as it is, which also avoids dividing by zero at a
    // bottom of 1.
    if (bottom > 0 && bottom < 1) {
        v = static_cast<float>(static_cast<double>(v - bottom) / (1.0 - static_cast<double>(bottom)));
    }
    if (biasValue != 0.5f) {
        v = bias(v, biasValue);
    }
    if (gainValue != 0.5f) {
        v = gain(v, gainValue);
    }
    return v;
}

QR_rgbColor SMP_shadernode_fbm(QR_World* world, SMP_node* node, int32_t)
{
    const bool remap = RemapsSigned(node);
    const float increment = SMP_floatInput(world, node, 1);
    const float gap = SMP_floatInput(world, node, 2);
    const float octaves = Octaves(world, SMP_floatInput(world, node, 3));
    const QR_point3 p = IndexPoint(world, node, 4);
    float n = SMP_classicNoise(node, 10) ? QR_noise_fBm(p, increment, gap, octaves)
                                         : QR_noise_fBm_improved(p, increment, gap, octaves);
    if (remap) {
        n = Remap(n);
    }
    return SMP_finiteColor(Shaped(world, node, n, 7));
}

// Always remaps, since this node has no signed switch, and it has no choice of noise either.
QR_rgbColor SMP_shadernode_fractalsum(QR_World* world, SMP_node* node, int32_t)
{
    const QR_point3 p = IndexPoint(world, node, 0);
    const float octaves = Octaves(world, SMP_floatInput(world, node, 3));
    return SMP_finiteColor(Shaped(world, node, Remap(QR_noise_fractalsum(p, octaves)), 4));
}

QR_rgbColor SMP_shadernode_multiFractal(QR_World* world, SMP_node* node, int32_t)
{
    const bool remap = RemapsSigned(node);
    float parameters[4];
    for (int i = 0; i < 4; ++i) {
        parameters[i] = SMP_floatInput(world, node, 1 + i);
    }
    const QR_point3 p = IndexPoint(world, node, 5);
    // The four parameters go in as read; the octave reduction of the fBm node is not applied here.
    float n = QR_noise_multiFractal(p, parameters[0], parameters[1], parameters[2], parameters[3]);
    if (remap) {
        n = Remap(n);
    }
    return SMP_finiteColor(Shaped(world, node, n, 8));
}

QR_rgbColor SMP_shadernode_clouds(QR_World* world, SMP_node* node, int32_t)
{
    const QR_rgbColor sky = SMP_colorInput(world, node, 0);
    const QR_rgbColor cloud = SMP_colorInput(world, node, 1);
    const float scale = SMP_floatInput(world, node, 2);
    const float complexity = SMP_floatInput(world, node, 3);
    const float bottom = SMP_floatInput(world, node, 4);
    const float b = SMP_floatInput(world, node, 5);
    const float g = SMP_floatInput(world, node, 6);
    const QR_point3 position = SMP_texturePosition(world, SMP_floatInput(world, node, 7));
    const bool classic = SMP_classicNoise(node, 8);
    QR_point3 q = Divided(position, 10);
    // The position is divided by 10 and then by five times the scale, so a larger scale gives
    // larger clouds. A scale of 0 skips the second division instead of producing infinities.
    const float k = 5 * scale;
    if (k != 0) {
        q = Divided(q, k);
    }
    const float n =
        classic ? QR_noise_fBm(q, 0.5f, 2, complexity) : QR_noise_fBm_improved(q, 0.5f, 2, complexity);
    // The clamp keeps the mix between the two colours whatever bias and gain return. A NaN
    // survives the clamp, so the next line turns it into 0, the sky colour.
    const float t = std::clamp(SMP_shapeNoise(Remap(n), bottom, b, g), 0.0f, 1.0f);
    return SMP_finiteColor(mixColor(sky, cloud, std::isnan(t) ? 0.0f : t));
}

QR_rgbColor SMP_shadernode_granite(QR_World* world, SMP_node* node, int32_t)
{
    const QR_rgbColor base = SMP_colorInput(world, node, 0);
    const QR_rgbColor spot = SMP_colorInput(world, node, 1);
    const float scale = SMP_floatInput(world, node, 2);
    const float shades = SMP_floatInput(world, node, 3);
    const float balance = SMP_floatInput(world, node, 4);
    const QR_point3 position = SMP_texturePosition(world, SMP_floatInput(world, node, 5));
    const bool classic = SMP_classicNoise(node, 6);
    const float S = scale / 10;
    // A balance of 0.5 shifts nothing; a higher one lowers the level and so favours the base
    // colour.
    const float b = balance - 0.5f;
    const QR_point3 q = Divided(position, 10);
    const float t1 = SMP_turbulence(classic, q, 2);
    // The first turbulence takes the place of z in the second lookup, which is what distorts the
    // grains.
    const float t2 = SMP_turbulence(classic, {q.x / S, q.y / S, t1 / S}, 2);
    const float w = (t2 - b) * shades;
    // Rounds to the nearest level: t2 = 0.6, balance 0.5 and 4 shades give w = 2.4, rounded to 2,
    // and t = 0.5.
    const float t =
        static_cast<float>(std::floor(static_cast<double>(w) + 0.5) / static_cast<double>(shades));
    // A Scale or Shades of 0 leaves no level to quantise to: the base colour.
    return SMP_finiteColor(mixColor(base, spot, std::isfinite(t) ? t : 0.0f));
}

QR_rgbColor SMP_shadernode_marble(QR_World* world, SMP_node* node, int32_t)
{
    const QR_rgbColor base = SMP_colorInput(world, node, 0);
    const QR_rgbColor veins = SMP_colorInput(world, node, 1);
    const float scale = SMP_floatInput(world, node, 2);
    const float turbulence = SMP_floatInput(world, node, 3);
    const QR_point3 position = SMP_texturePosition(world, SMP_floatInput(world, node, 4));
    const bool classic = SMP_classicNoise(node, 5);
    // The scale acts as a divisor of the position. For 0 a tiny factor stands in, which makes the
    // pattern almost constant instead of dividing by zero.
    const float s = scale == 0 ? 0.0001f : 1 / scale;
    const QR_point3 q = Divided(position, 10);
    // The warp has two stages: a coarse turbulence at a quarter of the frequency shifts the point
    // by d, then the factor 4 in r1 returns it to full frequency for the finer shift e.
    const QR_point3 r0 = {q.x * s * 0.25f, q.y * s * 0.25f, q.z * s * 0.25f};
    const float d = SMP_turbulence(classic, r0, 4) * turbulence * 0.25f;
    const QR_point3 r1 = {(r0.x + d) * 4, (r0.y + d) * 4, (r0.z + d) * 4};
    const float e = SMP_turbulence(classic, r1, 4) * turbulence;
    // Subtracting the floor keeps the fraction in 0 .. 1 for negative input too: -0.25 gives 0.75,
    // so the bands repeat without a seam at the origin.
    auto f = [](float c) { return c - std::floor(c); };
    auto peak = [](float x) { return smoothstep(0.625f, 0.7f, x) - smoothstep(0.7f, 0.775f, x); };
    const float ux = f(r1.x + e), uy = f(r1.y + e), uz = f(r1.z + e);
    // The x band is wide, rising over 0.4 .. 0.6 and falling over 0.8 .. 1. The y and z bands are
    // narrow peaks at 0.7. Where bands overlap, their sum can exceed 1.
    const float t = smoothstep(0.4f, 0.6f, ux) - smoothstep(0.8f, 1.0f, ux) + peak(uy) + peak(uz);
    return SMP_finiteColor(mixColor(base, veins, t));
}

QR_rgbColor SMP_shadernode_noise(QR_World* world, SMP_node* node, int32_t)
{
    GuardIndexes(node);
    const QR_point3& pref = world->privateGlobals.globals.PRef;
    int32_t cell[3];
    for (int axis = 0; axis < 3; ++axis) {
        const SMP_input* in = SMP_inputOf(node, axis);
        const float index = in != nullptr ? in->theColor.r : 0.001f;
        const float c = in == nullptr || in->nodeIndex == -1
                            ? Axis(pref, axis) / index
                            : SMP_floatInput(world, node, axis) / index / index;
        // An index of 1 and a coordinate of 0.5 give 500 % 256 = 244, so the pattern repeats every
        // 256 cells per axis. The remainder of a negative cell is negative.
        cell[axis] = SMP_wholeOf(c * 1000.0f) % 256;
    }
    // The jitter takes two coordinates, so z is added to both. Cells (1, 1, 0) and (0, 0, 1)
    // therefore get the same value.
    const float r = QR_noise_jitter1D(cell[0] + cell[2], cell[1] + cell[2]);
    const float lo = SMP_floatInput(world, node, 3);
    const float hi = SMP_floatInput(world, node, 4);
    return SMP_finiteColor(Grey((hi - lo) * r + lo));
}

QR_rgbColor SMP_shadernode_turbulence(QR_World* world, SMP_node* node, int32_t)
{
    GuardIndexes(node);
    const QR_point3& pref = world->privateGlobals.globals.PRef;
    float c[3];
    for (int axis = 0; axis < 3; ++axis) {
        const SMP_input* in = SMP_inputOf(node, axis);
        // Unlike in the fractal nodes, a linked value here replaces the divisor, and PRef is still
        // the dividend.
        const float index = in == nullptr         ? 0.001f
                            : in->nodeIndex == -1 ? in->theColor.r
                                                  : SMP_floatInput(world, node, axis);
        c[axis] = Axis(pref, axis) / index;
    }
    const QR_point3 p = {c[0] / 10, c[1] / 10, c[2] / 10};
    const float octaves = Octaves(world, SMP_floatInput(world, node, 3));
    float t = SMP_turbulence(SMP_classicNoise(node, 7), p, octaves);
    const float bottom = SMP_floatInput(world, node, 4);
    const float b = SMP_floatInput(world, node, 5);
    const float k = SMP_floatInput(world, node, 6);
    // Bias and gain are applied here, so the shaping call below receives 0.5 for both and performs
    // only the cut and the rescaling.
    if (b != 0.5f) {
        t = bias(t, b);
    }
    if (k != 0.5f) {
        t = gain(t, k);
    }
    return SMP_finiteColor(
        Grey(SMP_shapeNoise(t, bottom, 0.5f, 0.5f)));  // here bias and gain come before the bottom
}
