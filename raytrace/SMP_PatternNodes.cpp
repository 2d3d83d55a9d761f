/*
 * Turns the coordinates of the shaded point into a colour: a node's inputs are read by position, a
 * scalar mask or wave is computed, and colours are mixed by it. Brick and tile wrap and displace
 * (s, t), divide it into cells and reduce it to an in-cell fraction, which Roughen disturbs before
 * Band cuts the joints. Spots and wood sample noise at a solid position instead, while weave
 * averages several evaluations of weaveWarp. Nothing is kept between calls, and each node's result
 * passes through SMP_finiteColor last.
 */
#include "raytrace/SMP_PatternNodes.h"

#include "Base/BMath.h"
#include "raytrace/QR_Builtins.h"
#include "raytrace/QR_Sampling.h"
#include "raytrace/SMP_PatternSupport.h"

#include <algorithm>
#include <cmath>

namespace {

const float kWeaveJitter = 0.033f;
const float kThreadLift = 0.65f;
const double kTurn = kTruncatedTwoPi;

QR_rgbColor Scaled(QR_rgbColor c, float k)
{
    return {c.r * k, c.g * k, c.b * k};
}

QR_rgbColor Sum(QR_rgbColor a, QR_rgbColor b)
{
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}

// A joint edge pair: 1 between the two ramps at j and 1 - j, each ramp e wide on either side.
float Band(float j, float e, float x)
{
    // With j = 0.1 and e = 0.05 the result climbs between x = 0.05 and 0.15, holds 1, and falls
    // between 0.85 and 0.95, so both rims of the cell go to the joint.
    return smoothstep(j - e, j + e, x) - smoothstep(1 - j - e, 1 - j + e, x);
}

// The in-cell position roughened by noise ten times finer than the cell, amplitude `amount`.
void Roughen(bool classic, float amount, float* fx, float* fy)
{
    // Both noise samples come from q, which is fixed before either coordinate moves; otherwise the
    // shift of fx would leak into that of fy. The shifted values may leave 0 .. 1, and past its
    // ramps Band returns 0, which shows as mortar.
    const QR_point3 q = {10 * *fx, 10 * *fy, 10 - 10 * *fx};
    const float d3 = SMP_noise3(classic, q);
    const float d4 = SMP_noise3(classic, SMP_secondSample(q));
    *fx += amount * d3;
    *fy += amount * d4;
}

// The wave nodes' output range: 0 .. 1 when the input past the kind's own ones holds 2.
QR_rgbColor Wave(const SMP_node* node, int32_t rangeInput, float w)
{
    // The constant is truncated before the comparison, so 2.7 counts as 2 as well. With the switch
    // on, w = -1 becomes 0 and w = 1 stays 1.
    if (SMP_inputOf(node, rangeInput) != nullptr && SMP_wholeOf(SMP_constantOf(node, rangeInput)) == 2) {
        w = static_cast<float>(0.5 * w + 0.5);
    }
    return {w, w, w};
}

}  // namespace

QR_rgbColor SMP_shadernode_brick(QR_World* world, SMP_node* node, int32_t)
{
    const QR_rgbColor brick = SMP_colorInput(world, node, 0);
    const QR_rgbColor mortar = SMP_colorInput(world, node, 1);
    const float W = SMP_floatInput(world, node, 2);
    const float H = SMP_floatInput(world, node, 3);
    const float M = SMP_floatInput(world, node, 4);
    const float T = SMP_floatInput(world, node, 5);
    const float S = SMP_floatInput(world, node, 6);
    const float Z = SMP_floatInput(world, node, 7);
    const float uOffset = SMP_floatInput(world, node, 8);
    const float vOffset = SMP_floatInput(world, node, 9);
    const bool classic = SMP_classicNoise(node, 10);
    const QR_ShadingGlobals& g = world->privateGlobals.globals;

    const float m = std::min(W, H);
    // The joint is measured against the shorter side so that it is equally wide both ways. W =
    // 0.5, H = 0.25 and M = 0.2 give j = 0.025, which is ju = 0.05 of the width and jv = 0.1 of
    // the height.
    const float j = M * m * 0.5f;
    const float ju = j / W, jv = j / H;
    const float u = SMP_wrapUnit(g.s - uOffset), v = SMP_wrapUnit(g.t - vOffset);
    // Dividing by the shorter side ties the grain of the turbulence to the brick size. The third
    // coordinate is made from u because the pattern itself has only two.
    const QR_point3 p = {u / m, v / m, -u / m};
    const float d1 = SMP_noise3(classic, p);
    const float d2 = SMP_noise3(classic, SMP_secondSample(p));
    float x = (u + T * d1) / W;
    const float y = (v + T * d2) / H;
    // Picks the odd rows: y = 1.5 gives 0.75 and shifts, y = 2.5 gives 0.25 and does not. This has
    // to precede the split into fractions below, or the joints would not move with the row.
    if (std::fmod(static_cast<double>(y * 0.5f), 1.0) > 0.5) {
        x += 0.5f;
    }
    float fx = x - std::floor(x), fy = y - std::floor(y);
    Roughen(classic, Z, &fx, &fy);
    // The product is 1 only where both directions are clear of a joint. The ramps scale with the
    // joint, so a softness of 0 leaves hard edges and 1 spreads each ramp from the cell's rim to
    // twice the joint width.
    const float w = Band(ju, S * ju, fx) * Band(jv, S * jv, fy);
    return SMP_finiteColor(mixColor(mortar, brick, w));
}

QR_rgbColor SMP_shadernode_tile(QR_World* world, SMP_node* node, int32_t)
{
    const float W = SMP_floatInput(world, node, 5);
    const float H = SMP_floatInput(world, node, 6);
    const float M = SMP_floatInput(world, node, 7);
    const float T = SMP_floatInput(world, node, 8);
    const float S = SMP_floatInput(world, node, 9);
    const float N = SMP_floatInput(world, node, 10);
    const float uOffset = SMP_floatInput(world, node, 11);
    const float vOffset = SMP_floatInput(world, node, 12);
    const bool classic = SMP_classicNoise(node, 13);
    // Shapes are read as constants, so a link on these inputs has no influence. Any value other
    // than exactly 2 selects the rectangular mask.
    const float shapes[2] = {SMP_constantOf(node, 1), SMP_constantOf(node, 3)};
    const QR_ShadingGlobals& g = world->privateGlobals.globals;

    const float m = std::min(W, H);
    // Sizes closer to zero than 0.0000001 are replaced by it, which keeps the divisions by Wg and
    // Hg finite.
    const float Wg = std::fabs(W) > 0.0000001f ? W : 0.0000001f;
    const float Hg = std::fabs(H) > 0.0000001f ? H : 0.0000001f;
    const double half = static_cast<double>(M) * m * 0.5;
    const float mu = static_cast<float>(half / Wg), mv = static_cast<float>(half / Hg);
    const float u = SMP_wrapUnit(g.s - uOffset), v = SMP_wrapUnit(g.t - vOffset);
    const float frequency = std::max(m, 1e-6f);  // a zero size would make the noise point infinite
    const QR_point3 p = {u / frequency, v / frequency, -u / frequency};
    const float w1 = SMP_noise3(classic, p);
    const float w2 = SMP_noise3(classic, SMP_secondSample(p));
    const float U = (w1 * T + u) / Wg, V = (w2 * T + v) / Hg;
    const double r1 = std::fmod(static_cast<double>(V * 0.5f), 1.0),
                 r2 = std::fmod(static_cast<double>(U * 0.5f), 1.0);
    // The tile is 1 where row and column differ in parity: U = 0.5, V = 1.5 gives r2 = 0.25 and r1
    // = 0.75, hence tile 1, while U = V = 1.5 gives tile 0. A remainder of exactly 0.5 fails both
    // tests and falls to tile 0.
    const int tile = (r1 > 0.5 && r2 < 0.5) || (r1 < 0.5 && r2 > 0.5) ? 1 : 0;
    float a = U - std::floor(U), b = V - std::floor(V);
    Roughen(classic, N, &a, &b);
    float mask;
    if (shapes[tile] == 2) {
        // Rescales the cell to -1 .. 1 so that d is 1 at the middle of each side; the corners lie
        // beyond that and become mortar. With mu = 0.1 and S = 0.5 the mask drops from 1 to 0
        // between d = 0.85 and 0.95.
        const float da = 2 * (a - 0.5f), db = 2 * (b - 0.5f);
        const float d = std::sqrt(da * da + db * db);
        mask = 1 - smoothstep(1 - mu - S * mu, 1 - mu + S * mu, d);
    } else {
        mask = Band(mu, S * mu, a) * Band(mv, S * mv, b);
    }
    const int32_t colourInput = tile == 0 ? 0 : 2;
    // Outside its ramps smoothstep gives exactly 0 or 1, so exact comparison is enough here. Such
    // points evaluate a single colour input, and only the soft edge pays for two.
    if (mask == 1) {
        return SMP_finiteColor(SMP_colorInput(world, node, colourInput));
    }
    if (mask == 0) {
        return SMP_finiteColor(SMP_colorInput(world, node, 4));
    }
    const QR_rgbColor tileColour = SMP_colorInput(world, node, colourInput);
    return SMP_finiteColor(mixColor(SMP_colorInput(world, node, 4), tileColour, mask));
}

QR_rgbColor SMP_shadernode_spots(QR_World* world, SMP_node* node, int32_t)
{
    const QR_rgbColor base = SMP_colorInput(world, node, 0);
    const QR_rgbColor spot = SMP_colorInput(world, node, 1);
    const float size = SMP_floatInput(world, node, 2);
    const float soft = SMP_floatInput(world, node, 3);
    const float threshold = SMP_floatInput(world, node, 4);
    const QR_point3 position = SMP_texturePosition(world, SMP_floatInput(world, node, 5));
    const bool classic = SMP_classicNoise(node, 6);
    // A size of 0 collapses all positions onto the origin of the noise, giving one uniform colour
    // instead of a division by zero.
    const float k = size == 0 ? 0.0f : 1 / size;
    const QR_point3 p = {k * (position.x / 10), k * (position.y / 10), k * (position.z / 10)};
    const float t = SMP_turbulence(classic, p, 2);
    // The ramp lies below the threshold: with threshold 0.5 and softness 0.1 the spot begins at
    // turbulence 0.4 and is complete at 0.5.
    return SMP_finiteColor(mixColor(base, spot, smoothstep(threshold - soft, threshold, t)));
}

float weaveWarp(float a, float, float c, float biasValue, float gainValue)
{
    float f = static_cast<float>(std::fmod(static_cast<double>(a), 1.0));
    // One unit of a holds two threads, each half a unit wide, and the second runs half a period
    // out of step along c. For a = 0.75, f becomes 0.25, the crown of the second thread, where sw
    // is 1.
    if (f > 0.5f) {
        f -= 0.5f;
        c += 0.5f;
    }
    const float sw = static_cast<float>(std::sin(kTurn * f));
    const float along = static_cast<float>(std::fmod(static_cast<double>(c), 1.0));
    const float sl = static_cast<float>(std::sin(kTurn * along));
    // The sine is mapped to 0 .. 1 before the power, so the base cannot be negative. The lift is 1
    // at c = 0.25, where the thread rides on top, and 0 at c = 0.75, where it dives under.
    const float lift = static_cast<float>(
        std::pow(static_cast<double>(static_cast<float>((sl + 1) * 0.5)), static_cast<double>(kThreadLift)));
    return gain(bias(sw * sw, biasValue), gainValue) * lift;
}

QR_rgbColor SMP_shadernode_weave(QR_World* world, SMP_node* node, int32_t)
{
    // Colours are quartered up front so that the plain sum of the four passes is their average.
    // Changing the number of passes means changing this factor too.
    const QR_rgbColor c1 = Scaled(SMP_colorInput(world, node, 0), 0.25f);
    const QR_rgbColor c2 = Scaled(SMP_colorInput(world, node, 1), 0.25f);
    const QR_rgbColor cb = Scaled(SMP_colorInput(world, node, 2), 0.25f);
    const float us = SMP_floatInput(world, node, 3);
    const float vs = SMP_floatInput(world, node, 4);
    const float h = SMP_floatInput(world, node, 5);
    const float b = SMP_floatInput(world, node, 6);
    const float g = SMP_floatInput(world, node, 7);
    const QR_ShadingGlobals& sg = world->privateGlobals.globals;
    const float ju = static_cast<float>(kWeaveJitter * sg.du), jv = static_cast<float>(kWeaveJitter * sg.dv);
    const float su = static_cast<float>(sg.du * 0.25), sv = static_cast<float>(sg.dv * 0.25);
    // The jitter depends only on the truncated position, so it is the same for all four passes and
    // moves the whole set of samples together.
    const float ja = QR_noise_jitter1D(SMP_wholeOf(sg.P.x), SMP_wholeOf(sg.P.y));
    const float jb = QR_noise_jitter1D(SMP_wholeOf(sg.P.y), SMP_wholeOf(sg.P.z));
    QR_rgbColor out = {0, 0, 0};
    float sx = sg.s, sy = sg.t;
    for (int pass = 0; pass < 4; ++pass) {
        const float x = (ja * ju + sx) * us, y = (jb * jv + sy) * vs;
        sx += su;
        sy += sv;
        const float warp = weaveWarp(x, h, y, b, g);
        // The half-unit shift makes the woof dive where the warp rides: at x = y = 0.25 the warp's
        // lift is 1 and the woof's is 0.
        const float woof = weaveWarp(y, -h, x + 0.5f, b, g);
        // The base loses the share of both threads, though only the brighter one adds its colour.
        // With warp 0.6 and woof 0.3, c1 gets 0.6 and cb 0.1, so the crossing darkens to a total
        // weight of 0.7.
        const float rest = static_cast<float>((1.0 - warp) - woof);
        out = Sum(out, warp > woof ? Sum(Scaled(c1, warp), Scaled(cb, rest))
                                   : Sum(Scaled(c2, woof), Scaled(cb, rest)));
    }
    return SMP_finiteColor(out);
}

QR_rgbColor SMP_shadernode_wood(QR_World* world, SMP_node* node, int32_t)
{
    const QR_rgbColor light = SMP_colorInput(world, node, 0);
    const QR_rgbColor dark = SMP_colorInput(world, node, 1);
    // The evaluated value is multiplied by the stored constant: an unlinked 3 acts as 9, and a
    // linked input is scaled by the constant it still holds.
    const float S = SMP_floatInput(world, node, 2) * SMP_constantOf(node, 2);
    const float T = SMP_floatInput(world, node, 3) * SMP_constantOf(node, 3);
    const QR_point3 p = SMP_texturePosition(world, SMP_floatInput(world, node, 4));
    const bool classic = SMP_classicNoise(node, 5);
    const float r = static_cast<float>(std::sqrt(static_cast<double>(p.x * p.x + p.y * p.y)));
    const float w1 = SMP_noise3(classic, p);
    // A second noise at an eighth of the frequency is weighted eight times as strongly in the sum,
    // so broad bends dominate the fine grain.
    const float w2 = SMP_noise3(classic, {p.x * 0.125f, p.y * 0.125f, p.z * 0.125f});
    const float sum = static_cast<float>(static_cast<double>(r) + static_cast<double>(w1 * T) +
                                         static_cast<double>(T * w2) * 8.0);
    const float ring = S == 0 ? sum * 0.0001f : sum / S;
    const float f = ring - std::floor(ring);
    // Dark builds up over 0 .. 0.8 of a ring and fades over 0.83 .. 1. The mask is 0 at both ends,
    // so neighbouring rings meet without a seam; f = 0.4 gives an even mix.
    const float m = smoothstep(0, 0.8f, f) - smoothstep(0.83f, 1, f);
    return SMP_finiteColor(mixColor(light, dark, m));
}

QR_rgbColor SMP_shadernode_wave2d(QR_World* world, SMP_node* node, int32_t)
{
    const float uc = SMP_floatInput(world, node, 0);
    const float vc = SMP_floatInput(world, node, 1);
    const float f = SMP_floatInput(world, node, 2);
    const float ph = SMP_floatInput(world, node, 3);
    const QR_ShadingGlobals& g = world->privateGlobals.globals;
    const float ds = g.s - uc, dt = g.t - vc;
    // The phase is added before multiplying by the frequency, so it acts as a distance: frequency
    // 10 and phase 0.1 shift the sine by 1 radian.
    return SMP_finiteColor(Wave(node, 4, std::sin(f * (ph + std::sqrt(ds * ds + dt * dt)))));
}

QR_rgbColor SMP_shadernode_wave3d(QR_World* world, SMP_node* node, int32_t)
{
    const float x0 = SMP_floatInput(world, node, 0);
    const float y0 = SMP_floatInput(world, node, 1);
    const float z0 = SMP_floatInput(world, node, 2);
    const float f = SMP_floatInput(world, node, 3);
    const float ph = SMP_floatInput(world, node, 4);
    const QR_point3& P = world->privateGlobals.globals.P;
    const float dx = P.x - x0, dy = P.y - y0, dz = P.z - z0;
    // The range switch sits one position later than in the 2D wave because the centre takes three
    // inputs.
    return SMP_finiteColor(Wave(node, 5, std::sin(f * (ph + std::sqrt(dx * dx + dy * dy + dz * dz)))));
}
