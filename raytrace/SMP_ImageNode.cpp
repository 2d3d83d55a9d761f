/*
 * Looks up a texture at the shading point. The path runs from the image number to a map, from (s,
 * t) or Pref to (u, v) with a filter footprint, through the wrap mode, and on to either the host's
 * sampler or the built-in one. Points still outside 0 to 1 after wrapping take the background, and
 * the outcome is finally mixed with white by the strength. Choices such as projection, wrapping
 * and filtering are read as constants, so a link on them has no effect; scales, offsets and
 * background are evaluated through the tree.
 */
#include "raytrace/SMP_ImageNode.h"

#include "raytrace/QR_Builtins.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/SMP_Evaluate.h"

#include <algorithm>
#include <cmath>

namespace {

// The values are positions in the node's input array, so their order must match the order of the
// node's inputs.
enum Input {
    kImageSource,
    kAutoFit,
    kUScale,
    kVScale,
    kUOffset,
    kVOffset,
    kTextureCoords,
    kImageMapped,
    kBackground,
    kGlobalCoordinates,
    kMirrorU,
    kMirrorV,
    kTextureStrength,
    kFiltering,
};

// An input read as its constant only (never a link); `absent` for an input the node lacks.
float Constant(const SMP_node* node, int i, float absent)
{
    const SMP_input* in = SMP_inputOf(node, i);
    return in != nullptr ? in->theColor.r : absent;
}

// A constant truncated toward zero; `absent` for one that is not a finite number in int range.
int Whole(float value, int absent)
{
    // The range is tested before the cast because converting a NaN or an out-of-range float to int
    // is undefined in C++.
    return std::isfinite(value) && std::fabs(value) < 2.0e9f ? static_cast<int>(value) : absent;
}

// Tiling: the fraction of u, mirrored on every other tile when asked. u exactly 1 stays 1.
double Tile(double u, bool mirror)
{
    const double tile = std::trunc(u);  // before wrapping
    if (u < 0) {
        // fmod keeps the sign of its argument, so -0.25 stays -0.25 and needs the added 1 to
        // become 0.75.
        u = std::fmod(u, 1.0);
        if (u < 0) {
            u += 1;
        }
    } else if (u > 1) {
        u = std::fmod(u, 1.0);
    }
    if (mirror && std::isfinite(tile)) {
        const bool odd = std::fmod(tile, 2.0) != 0;
        if ((tile > 0 && odd) || (tile < 0 && !odd)) {
            // With mirroring, 1.25 lies in tile 1 and its fraction 0.25 turns into 0.75, while
            // 2.25 in tile 2 stays 0.25.
            u = 1 - u;
        }
    }
    return u;
}

// |uStep dPdu.c| + |vStep dPdv.c| over the scale, for the footprint of a projection on axis c.
double AxisFootprint(const QR_ShadingGlobals& g, float QR_point3::*c, double scale)
{
    return (std::fabs(g.uStep * static_cast<double>(g.dPdu.*c)) +
            std::fabs(g.vStep * static_cast<double>(g.dPdv.*c))) /
           scale;
}

}  // namespace

QR_rgbColor SMP_shadernode_image(QR_World* world, SMP_node* node, int32_t)
{
    const QR_rgbColor white{1, 1, 1};
    const int id = Whole(Constant(node, kImageSource, -1), -1);
    // A missing input gives -1 and ends here too. This white, like the background returned for a
    // null map, skips the strength mix at the end.
    if (id < 0 || id >= world->textureCount) {
        return white;
    }
    QR_pixMap* map = QR_pixMap_getTexturePixMap(world, id);
    if (map == nullptr) {
        return SMP_colorInput(world, node, kBackground);
    }
    const QR_ShadingGlobals& g = world->privateGlobals.globals;
    const double width = static_cast<double>(map->bounds.xmax) - map->bounds.xmin;
    const double height = static_cast<double>(map->bounds.ymax) - map->bounds.ymin;

    // Scale and offset, or the image fitted to the frame's proportions.
    double Us, Vs, Uo, Vo;
    if (Constant(node, kAutoFit, 0) > 0 && width > 1 && height > 1) {
        const QR_Rect& frame = world->rasterBounds;
        const double F =
            (static_cast<double>(frame.xmax) - frame.xmin) / (static_cast<double>(frame.ymax) - frame.ymin);
        const double A = width / height;
        // In all four outcomes Us / Vs equals A, so the image keeps its proportions, and the
        // offsets centre it on 0.5. A frame of 1.5 with an image of 3 gives Us 1.5, Vs 0.5, Uo
        // -0.25 and Vo 0.25.
        if (F > A) {
            Us = F > 1 ? A : A / F;
            Vs = F > 1 ? 1 : 1 / F;
        } else {
            Us = F > 1 ? F : 1;
            Vs = F > 1 ? F / A : 1 / A;
        }
        Uo = (1 - Us) / 2;
        Vo = (1 - Vs) / 2;
    } else {
        Us = SMP_floatInput(world, node, kUScale);
        Vs = SMP_floatInput(world, node, kVScale);
        Uo = SMP_floatInput(world, node, kUOffset);
        Vo = SMP_floatInput(world, node, kVOffset);
    }
    // Both scales are divisors below, so one that is practically zero counts as 1.
    if (std::fabs(Us) < 1e-5) {
        Us = 1;
    }
    if (std::fabs(Vs) < 1e-5) {
        Vs = 1;
    }

    // Projection, with the footprint it carries.
    double u, v, dx, dy;
    const QR_point3& Pref = g.PRef;
    switch (Whole(Constant(node, kTextureCoords, 1), 1)) {
        case 2:  // the image turned a quarter
            // u is taken from t and v from s, so each takes the other's offset and scale, and the
            // footprint swaps with them. Unscaled and without offset, s 0.2 and t 0.3 give u 0.7
            // and v 0.8.
            u = (1.0 - g.t - Vo) / Vs;
            v = (1.0 - g.s - Uo) / Us;
            dx = g.dv;
            dy = g.du;
            break;
        case 3:  // x and y of Pref
            u = (Pref.x - Uo) / Us;
            // y is negated here and in case 5, unlike z in case 4. Unscaled, a Pref.y of 0.3 gives
            // v = -0.3, which tiling brings to 0.7.
            v = (-Pref.y - Vo) / Vs;
            dx = AxisFootprint(g, &QR_point3::x, Us);
            dy = AxisFootprint(g, &QR_point3::y, Vs);
            break;
        case 4:  // x and z
            u = (Pref.x - Uo) / Us;
            v = (Pref.z - Vo) / Vs;
            dx = AxisFootprint(g, &QR_point3::x, Us);
            dy = AxisFootprint(g, &QR_point3::z, Vs);
            break;
        case 5:  // z and y
            u = (Pref.z - Uo) / Us;
            v = (-Pref.y - Vo) / Vs;
            dx = AxisFootprint(g, &QR_point3::z, Us);
            dy = AxisFootprint(g, &QR_point3::y, Vs);
            break;
        default:  // (s, t)
            u = (g.s - Uo) / Us;
            v = (g.t - Vo) / Vs;
            dx = g.du;
            dy = g.dv;
            break;
    }

    // 3 stretches the edge pixels outwards and 4 repeats the image, also when the input is absent.
    // Other values leave (u, v) alone, so points off the image reach the background.
    const float mapped = Constant(node, kImageMapped, 4);
    if (mapped == 3) {
        u = std::clamp(u, 0.0, 1.0);
        v = std::clamp(v, 0.0, 1.0);
    } else if (mapped == 4) {
        u = Tile(u, Whole(Constant(node, kMirrorU, 0), 0) == 1);
        v = Tile(v, Whole(Constant(node, kMirrorV, 0), 0) == 1);
    }

    QR_rgbColor result;
    // Written as a negated test so that a NaN coordinate also lands on the background instead of
    // reaching a sampler.
    if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1)) {
        result = SMP_colorInput(world, node, kBackground);
    } else {
        // A negative scale can make a footprint negative, hence the absolute value; the cap of 1
        // stands for the whole image.
        const double fu = std::min(1.0, std::fabs(dx)), fv = std::min(1.0, std::fabs(dy));
        const bool host = (map->flags & QR_PIXMAP_HOST) != 0 && world->host.textureSample != nullptr;
        float coverage = 1;
        result = {0, 0, 0};
        if (host) {
            // The host call does not receive coverage, which stays 1, so a host texture never
            // blends with the background below.
            world->host.textureSample(map->pixelData, u, v, fu, fv, result.r, result.g, result.b);
        } else {
            // The core shades with unit filter scales.
            const QR_point2 filterScale{1, 1};
            const float Du = static_cast<float>(
                std::fabs((static_cast<double>(map->bounds.xmax) - 1) * fu / Us * filterScale.x));
            const float Dv = static_cast<float>(
                std::fabs((static_cast<double>(map->bounds.ymax) - 1) * fv / Vs * filterScale.y));
            int filterMode;
            if (world->isPrepass != 0 || !world->raytracedNodesOn || world->rayQueryMode == 2) {
                filterMode = 3;  // secondary shading
            } else {
                const int filtering = Whole(Constant(node, kFiltering, 3), 3);
                // The setting 1, 2 or anything else becomes mode 0, 1 or 2; an absent input counts
                // as 3 and so gets mode 2.
                filterMode = filtering == 1 ? 0 : filtering == 2 ? 1 : 2;
            }
            QR_pixMap_sampleRegion(&result, &coverage, static_cast<float>(u), static_cast<float>(v), Du, Dv,
                                   static_cast<float>(Us), static_cast<float>(Vs), 1, 1, map, filterScale,
                                   filterMode, world->textureCache);
        }
        // Only mapping 2 softens the image's edge: coverage 0.75 takes a quarter of the
        // background. From 0.99 upwards the sample counts as complete, and the background is not
        // evaluated.
        if (static_cast<double>(coverage) < 0.99 && mapped == 2) {
            const QR_rgbColor back = SMP_colorInput(world, node, kBackground);
            result = {coverage * result.r + (1 - coverage) * back.r,
                      coverage * result.g + (1 - coverage) * back.g,
                      coverage * result.b + (1 - coverage) * back.b};
        }
    }
    // Strength 1 keeps the result and 0 gives white; a black result at 0.25 becomes a grey of
    // 0.75. A background chosen above is faded in the same way.
    return mixColor(white, result, Constant(node, kTextureStrength, 1));
}
