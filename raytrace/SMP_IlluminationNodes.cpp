/*
 * Computes six reflection models that follow one pattern: return black for a shadow ray, settle
 * the normal, read the inputs, sum the weighted light over the lights at P, and scale the sum by
 * the node's colour and strength. Some run the illuminance loop here, others call a helper for the
 * sum. Each turn of illuminance supplies the current light in the thread's globals (L, Cl, ClSpec,
 * ClVis), so these are used only inside the loop body. Inputs are read before a loop starts,
 * because a linked node may run a light loop of its own on the same world.
 */
#include "raytrace/SMP_IlluminationNodes.h"

#include "raytrace/QR_Builtins.h"
#include "raytrace/QR_LightLoop.h"
#include "raytrace/QR_Vec3.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"
#include "raytrace/SMP_SurfaceNodes.h"

#include <algorithm>
#include <cmath>

namespace {

QR_rgbColor Add(QR_rgbColor a, QR_rgbColor b)
{
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}

QR_rgbColor Mul(QR_rgbColor a, QR_rgbColor b)
{
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}

QR_rgbColor Scale(QR_rgbColor a, float k)
{
    return {a.r * k, a.g * k, a.b * k};
}

// v times 1 / sqrt(v . v); zero stays zero.
QR_point3 Normalise(QR_point3 v)
{
    const float l2 = QR_v3Dot(v, v);
    return l2 > 0 ? QR_v3Scale(v, 1 / std::sqrt(l2)) : QR_point3{0, 0, 0};
}

// The normal of the illumination nodes: faced during gathering or when "Normals_Forward" is on
// (turned by the viewer's side of the faced geometric normal, again for translucency).
QR_point3 FacedNormal(QR_World* world, SMP_node* node, int32_t forwardInput)
{
    // The position of the toggle differs by node: 2 for diffuse, 3 for phong, 4 for blinn and
    // glossy, 7 for aniso, where inputs 4 to 6 hold the xdir values.
    const bool forward = SMP_booleanValue(SMP_floatInput(world, node, forwardInput));
    const QR_ShadingGlobals& g = world->privateGlobals.globals;
    QR_point3 n = g.N;
    if (world->raytracedNodesOn && !forward) {
        return n;
    }
    // The side is judged by the geometric normal, so a shading normal bent past the silhouette
    // does not flip by itself.
    if (QR_v3Dot(SMP_facedGeometricNormal(world), g.I) > 0) {
        n = QR_v3Scale(n, -1);
    }
    // When both turns apply they cancel out, and N comes back as stored.
    return world->translucency ? QR_v3Scale(n, -1) : n;
}

bool ShadowRay(const QR_World* world)
{
    return world->privateGlobals.globals.shadowRay != 0;
}

}  // namespace

QR_rgbColor SMP_shadernode_diffuse(QR_World* world, SMP_node* node, int32_t)
{
    if (ShadowRay(world)) {
        return {0, 0, 0};
    }
    const QR_point3 Nf = FacedNormal(world, node, 2);
    const QR_rgbColor Cd = SMP_colorInput(world, node, 0);
    const float Kd = SMP_floatInput(world, node, 1);
    const QR_rgbColor A = SMP_ambientSum(world);
    const QR_rgbColor D = SMP_diffuseSum(world, Nf);
    // Kd scales ambient and direct light alike: Cd 0.5, ambient 0.1, diffuse 0.7 and Kd 0.8 give
    // 0.32 in a channel.
    return Scale(Mul(Cd, Add(A, D)), Kd);
}

QR_rgbColor SMP_shadernode_clay(QR_World* world, SMP_node* node, int32_t)
{
    if (ShadowRay(world)) {
        return {0, 0, 0};
    }
    QR_PrivateGlobals& pg = world->privateGlobals;
    const QR_rgbColor colour = SMP_colorInput(world, node, 0);
    const float Kd = SMP_floatInput(world, node, 1);
    const float roughness = SMP_floatInput(world, node, 2);
    const QR_point3 N = pg.globals.N;
    const QR_point3 V = QR_v3Scale(Normalise(pg.globals.I), -1);
    const float s2 = roughness * roughness;
    // Roughness 0 gives A = 1 and B = 0, which is plain Lambert. Roughness 0.3 gives A of about
    // 0.893 and B = 0.225, so the surface darkens head-on and gains light towards grazing angles.
    const float A = 1 - 0.5f * s2 / (s2 + 0.33f);
    const float B = 0.45f * s2 / (s2 + 0.09f);
    const float VN = QR_v3Dot(V, N);
    const float thetaR = std::acos(VN);
    // The part of V lying in the surface plane. Its dot product with Lp is the cosine of the angle
    // between view and light around N. Seen straight along N it is the zero vector, and the B term
    // drops out.
    const QR_point3 Vp = Normalise(QR_v3Minus(V, QR_v3Scale(N, VN)));
    QR_rgbColor D = {0, 0, 0};
    while (illuminance(world, pg.globals.P)) {
        const QR_point3 Ln = Normalise(pg.L);
        const float ci = QR_v3Dot(N, Ln);
        if (ci <= 0) {
            continue;
        }
        const QR_point3 Lp = Normalise(QR_v3Minus(Ln, QR_v3Scale(N, ci)));
        const float cosPhi = std::max(0.0f, QR_v3Dot(Vp, Lp));
        const float thetaI = std::acos(ci);
        // beta is never the larger angle, so it stays within thetaI, which is under a right angle
        // because ci is positive; this keeps the tangent below from turning negative.
        const float alpha = std::max(thetaI, thetaR), beta = std::min(thetaI, thetaR);
        const float sinAlpha = static_cast<float>(std::sin(static_cast<double>(alpha)));
        const float tanBeta = static_cast<float>(std::tan(static_cast<double>(beta)));
        const float f = ci * (A + B * cosPhi * sinAlpha * tanBeta);
        // A NaN fails this comparison as well; added once, it would stay in D for the rest of the
        // loop.
        if (f > 0) {
            D = Add(D, Scale(Mul(pg.Cl, pg.ClVis), f));
        }
    }
    const QR_rgbColor M = SMP_ambientSum(world);
    // The ambient sum takes no roughness term; it joins the direct light only here, under the same
    // colour and Kd.
    return Scale(Mul(colour, Add(M, D)), Kd);
}

QR_rgbColor SMP_shadernode_phong(QR_World* world, SMP_node* node, int32_t)
{
    if (ShadowRay(world)) {
        return {0, 0, 0};
    }
    const QR_point3 Nf = FacedNormal(world, node, 3);
    const QR_rgbColor Cs = SMP_colorInput(world, node, 0);
    const float Ks = SMP_floatInput(world, node, 1);
    const float size = SMP_floatInput(world, node, 2);
    // Size 0.02 gives an exponent of 50; a larger Size widens the highlight.
    const float e = 1 / size;  // Size 0: an infinite exponent
    const QR_ShadingGlobals& g = world->privateGlobals.globals;
    return Scale(Mul(Cs, phong(world, g.P, Nf, g.I, e)), Ks);
}

QR_rgbColor SMP_shadernode_blinn(QR_World* world, SMP_node* node, int32_t)
{
    if (ShadowRay(world)) {
        return {0, 0, 0};
    }
    QR_PrivateGlobals& pg = world->privateGlobals;
    const QR_rgbColor Cs = SMP_colorInput(world, node, 0);
    const float c = SMP_floatInput(world, node, 1);
    const float rollOff = SMP_floatInput(world, node, 2);
    const float reflectivity = SMP_floatInput(world, node, 3);
    const QR_point3 Nf = FacedNormal(world, node, 4);
    const QR_point3 V = Normalise(QR_v3Scale(pg.globals.I, -1));
    // An eccentricity of 1 would divide by zero. The large negative number used instead keeps q
    // close to 1 for any NH, which makes the distribution practically flat.
    const float E = c != 1 ? 1 / (c * c - 1) : -100000.0f;
    float NV = QR_v3Dot(Nf, V);
    // NV is a divisor in Gg, so a value next to zero, of either sign, is replaced by a tiny
    // positive one. VH gets the same treatment in the loop.
    if (std::fabs(NV) < 1e-8f) {
        NV = 1e-8f;
    }
    QR_rgbColor S = {0, 0, 0};
    while (illuminance(world, pg.globals.P)) {
        const QR_point3 Ln = Normalise(pg.L);
        const QR_point3 H = Normalise(QR_v3Plus(Ln, V));
        const float NH = QR_v3Dot(Nf, H);
        // The distribution peaks at 1 when H meets the normal. Eccentricity 0.5 gives E = -1.333,
        // so NH 0.9 yields q of about 0.64 and Dd of about 0.41.
        const float q = (E + 1) / (NH * NH + E);
        const float Dd = q * q;
        float VH = QR_v3Dot(V, H);
        if (std::fabs(VH) < 1e-8f) {
            VH = 1e-8f;
        }
        const float NL = QR_v3Dot(Nf, Ln);
        if (NL <= 0) {
            continue;
        }
        const float NH2 = 2 * NH;
        float Gg;
        // For positive NV and VH, Gg is the smallest of 1, 2 NH NV / VH and 2 NH NL / VH, divided
        // by NV; this test picks which of the last two can be the smaller. NV 0.5, NL 0.8, NH 0.9
        // and VH 0.95 give 1.8 / 0.95, about 1.89, where the unshadowed value is 2.
        if (NL > NV) {
            Gg = VH > NV * NH2 ? NH2 / VH : 1 / NV;
        } else {
            Gg = VH > NH2 * NL ? NH2 * NL / (NV * VH) : 1 / NV;
        }
        const float f = (1 - VH) * (1 - VH) * (1 - VH);
        // Runs from rollOff when looking along H to 1 at grazing: rollOff 0.3 and VH 0.5 give f =
        // 0.125 and Fr = 0.3875.
        const float Fr = (1 - f) * rollOff + f;
        S = Add(S, Scale(Mul(pg.ClSpec, pg.ClVis), Fr * Gg * Dd));
    }
    return Scale(Mul(Cs, S), reflectivity);
}

QR_rgbColor SMP_shadernode_glossy(QR_World* world, SMP_node* node, int32_t)
{
    if (ShadowRay(world)) {
        return {0, 0, 0};
    }
    QR_PrivateGlobals& pg = world->privateGlobals;
    const QR_point3 Nf = FacedNormal(world, node, 4);
    const QR_rgbColor Cs = SMP_colorInput(world, node, 0);
    const float Ks = SMP_floatInput(world, node, 1);
    const float roughness = SMP_floatInput(world, node, 2);
    const float sharpness = SMP_floatInput(world, node, 3);
    const QR_point3 V = QR_v3Scale(pg.globals.I, -1);
    // Half the width of the soft edge around the 0.72 threshold. Sharpness 0 ramps from 0.54 to
    // 0.90, 0.5 from 0.63 to 0.81, and 1 closes the ramp altogether.
    const float w = 0.18f * (1 - sharpness);
    const float e = 1 / roughness;
    QR_rgbColor S = {0, 0, 0};
    while (illuminance(world, pg.globals.P)) {
        const QR_point3 H = Normalise(QR_v3Plus(Normalise(pg.L), V));
        const float c = QR_v3Dot(Nf, H);
        if (c <= 0) {
            continue;
        }
        // Roughness 0.1 raises c to the tenth power, so c 0.97 gives p of about 0.74, just past
        // the middle of the edge.
        const float p =
            std::min(1.0f, std::max(0.0f, static_cast<float>(std::pow(static_cast<double>(c), e))));
        const float k = smoothstep(0.72f - w, 0.72f + w, p);
        S = Add(S, Scale(Mul(pg.ClSpec, pg.ClVis), k));
    }
    return Scale(Mul(Cs, S), Ks);
}

QR_rgbColor WardAnisotropic(QR_point3 N, QR_point3 V, QR_point3 xdir, float xroughness, float yroughness,
                            QR_World* world)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    // The floor keeps the division by sqrt(cr * ci) finite when the surface is seen edge-on or
    // from behind.
    const float cr = std::min(1.0f, std::max(0.0001f, QR_v3Dot(N, V)));
    const float ax = xroughness == 0 ? 0.001f : xroughness;
    const float ay = yroughness == 0 ? 0.001f : yroughness;
    // X and Y carry the inverse roughness, so XH and YH come out already divided by it. A smaller
    // roughness along one axis therefore narrows the highlight along that axis.
    const QR_point3 X = QR_v3Scale(xdir, 1 / ax);
    const QR_point3 Y = QR_v3Scale(Normalise(QR_v3Cross(N, xdir)), 1 / ay);
    QR_rgbColor S = {0, 0, 0};
    while (illuminance(world, pg.globals.P)) {
        const QR_point3 Ln = Normalise(pg.L);
        const float ci = QR_v3Dot(N, Ln);
        if (ci <= 0) {
            continue;
        }
        const QR_point3 H = Normalise(QR_v3Plus(V, Ln));
        const float NH = QR_v3Dot(N, H);
        // d is a divisor, so an H exactly opposite to N gets a small positive value in place of 0.
        const float d = NH == -1 ? 0.0009999871f : 1 + NH;
        const float XH = QR_v3Dot(X, H), YH = QR_v3Dot(Y, H);
        const float rho = static_cast<float>(std::exp(static_cast<double>(-2 * (XH * XH + YH * YH) / d)) /
                                             std::sqrt(static_cast<double>(cr * ci)));
        // With the root inside rho, the light's weight is the exponential times sqrt(ci / cr).
        S = Add(S, Scale(Mul(pg.ClSpec, pg.ClVis), ci * rho));
    }
    const float norm = 4 * ax * ay;
    // Roughnesses 0.1 and 0.2 give a norm of 0.08, so the sum grows 12.5 times: a tighter
    // highlight is also brighter.
    return norm != 0 ? Scale(S, 1 / norm) : QR_rgbColor{0, 0, 0};
}

QR_rgbColor SMP_shadernode_aniso(QR_World* world, SMP_node* node, int32_t)
{
    if (ShadowRay(world)) {
        return {0, 0, 0};
    }
    const QR_point3 Nf = FacedNormal(world, node, 7);
    const QR_rgbColor Cs = SMP_colorInput(world, node, 0);
    const float Ks = SMP_floatInput(world, node, 1);
    const float u = SMP_floatInput(world, node, 2);
    const float v = SMP_floatInput(world, node, 3);
    const QR_point3 V = QR_v3Scale(world->privateGlobals.globals.I, -1);
    const QR_point3 xdir = Normalise({-Nf.z, Nf.y, Nf.x});
    const QR_rgbColor S = WardAnisotropic(Nf, V, xdir, u, v, world);
    // The strength counts for a tenth here: Ks 0.5 scales the highlight by 0.05.
    const float k = static_cast<float>(0.1 * static_cast<double>(Ks));
    return Scale(Mul(Cs, S), k);
}
