/*
 * Shades a strand from its tangent instead of a surface normal, then derives its opacity from the
 * position along it. The first light loop gathers diffuse and specular light and the highest
 * visibility, the second the ambient light. That visibility feeds the opacity, so the loops must
 * finish before Oi is written. Inputs are read earlier still, since a linked node may leave its
 * own value in Oi.
 */
#include "raytrace/SMP_HairNode.h"

#include "raytrace/QR_Builtins.h"
#include "raytrace/QR_LightLoop.h"
#include "raytrace/QR_Vec3.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"

#include <algorithm>
#include <cmath>

namespace {

enum { kRootColor, kTipColor, kSpecularColor, kRoughness, kRootTransparency, kOpaqueInShadow };

QR_rgbColor AddLit(QR_rgbColor sum, QR_rgbColor light, QR_rgbColor vis, float k)
{
    return {sum.r + light.r * vis.r * k, sum.g + light.g * vis.g * k, sum.b + light.b * vis.b * k};
}

}  // namespace

QR_rgbColor SMP_shadernode_hair(QR_World* world, SMP_node* node, int32_t)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_ShadingGlobals& g = pg.globals;
    const QR_point3 T = QR_v3Normalised(g.dPdv);
    const QR_point3 V = QR_v3Scale(QR_v3Normalised(g.I), -1);
    const float rt = SMP_floatInput(world, node, kRootTransparency);
    const float os = SMP_floatInput(world, node, kOpaqueInShadow);

    float m = 0;  // highest red visibility over the lights
    QR_rgbColor result = {0, 0, 0};
    if (g.shadowRay == 0) {
        const QR_rgbColor root = SMP_colorInput(world, node, kRootColor);
        const QR_rgbColor tip = SMP_colorInput(world, node, kTipColor);
        const QR_rgbColor Cs = SMP_colorInput(world, node, kSpecularColor);
        const float r = SMP_floatInput(world, node, kRoughness);
        // Roughness 0.2 gives an exponent of 20; a smaller roughness gives a tighter highlight.
        const double exponent = 4.0 / static_cast<double>(r);
        QR_rgbColor D = {0, 0, 0}, S = {0, 0, 0}, A = {0, 0, 0};
        while (illuminance(world, g.P)) {
            m = std::max(m, pg.ClVis.r);
            // The highlight is measured on the part of H perpendicular to the strand.
            const QR_point3 H = QR_v3Normalised(QR_v3Plus(V, pg.L));
            const QR_point3 B = QR_v3Normalised(QR_v3Cross(H, T));
            // T x (H x T) is H without its part along T, so c is the sine of the angle between H
            // and the strand, largest when they are perpendicular.
            const QR_point3 Nh = QR_v3Normalised(QR_v3Cross(T, B));
            const float c = QR_v3Dot(Nh, H);
            if (c > 0) {
                float h = static_cast<float>(std::pow(static_cast<double>(c), exponent));
                h = std::min(1.0f, std::max(0.001f, h));
                S = AddLit(S, pg.ClSpec, pg.ClVis, h);
            }
            const QR_point3 Ln = QR_v3Normalised(QR_v3Scale(pg.L, -1));
            // Light across the strand gives 1, light along it 0, and light at 60 degrees to it
            // 0.5. The absolute value makes the sign of Ln irrelevant.
            const float d = std::min(1.0f, std::max(0.0f, 1 - std::fabs(QR_v3Dot(T, Ln))));
            D = AddLit(D, pg.Cl, pg.ClVis, d);
        }
        while (illuminance(world, g.P)) {
            A = AddLit(A, pg.ClAmbient, pg.ClVis, 1);
        }
        const QR_rgbColor K = mixColor(root, tip, g.v);
        result = {(D.r + A.r) * K.r + S.r * Cs.r, (D.g + A.g) * K.g + S.g * Cs.g,
                  (D.b + A.b) * K.b + S.b * Cs.b};
    }

    // Fading in over the first rt of the strand, thinning to a tenth at the tip.
    const float v = g.v;
    // With rt 0.2 and v 0.1, f is 0.5 and o becomes (0.9 x 0.9 + 0.1) x 0.5 = 0.455.
    const double f = rt > 0 && rt > v ? static_cast<double>(v / rt) : 1.0;
    float o = static_cast<float>(((1.0 - v) * 0.9 + 0.1) * f);
    if (os != 0) {
        // Moves o towards 1 as the visibility falls: o 0.4 with m 0.5 becomes 0.7. A shadow ray
        // skips the loops, so m is still 0 and the strand blocks it fully.
        o = m * (o - 1) + 1;
    }
    g.Oi = {o, o, o};
    return result;
}
