/*
 * Evaluates the surface node of the standard material at one shading point. Control passes through
 * the transparency bounds, the shading normal and the opacity, and then, outside the opacity pass,
 * through the light loops that build a specular sum S and a diffuse sum Dsum. The helpers share
 * the world's private globals: the light loop refills the current light there, and the results go
 * into its Ci, Oi, toonId and custom outputs. Order matters, because the bent normal must be
 * stored in N before the lights are weighed, and the shadow fraction must be known before a shadow
 * catcher can decide whether it is visible.
 */
#include "raytrace/SMP_KorvuSurface.h"

#include "raytrace/QR_Builtins.h"
#include "raytrace/QR_Directions.h"
#include "raytrace/QR_LightLoop.h"
#include "raytrace/QR_Vec3.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"
#include "raytrace/SMP_SurfaceNodes.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr QR_rgbColor kBlack = {0, 0, 0};
constexpr QR_rgbColor kWhite = {1, 1, 1};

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

QR_point3 ToPoint(QR_rgbColor c)
{
    return {c.r, c.g, c.b};
}

// A position the node does not have counts as unlinked, so nodes with fewer inputs need no
// separate test before their links are read.
bool Unlinked(const SMP_node* node, int32_t i)
{
    const SMP_input* in = SMP_inputOf(node, i);
    return in == nullptr || in->nodeIndex == -1;
}

// Tells a node that ends before input i from one that has it, so that the later inputs can fall
// back to a default.
bool Has(const SMP_node* node, int32_t i)
{
    return SMP_inputOf(node, i) != nullptr;
}

// A transparency bound: the constant unlinked; else c (1 - the linked value's channel), 0 when
// the constant is not positive or the index lies outside the tree.
float TransparencyBound(QR_World* world, SMP_node* node, int32_t i)
{
    const SMP_input* in = SMP_inputOf(node, i);
    if (in == nullptr) {
        return 0;
    }
    const float c = in->theColor.r;
    if (in->nodeIndex == -1) {
        return c;
    }
    if (c <= 0) {
        return 0;
    }
    // The evaluated value already carries the factor c, so the division takes it out again: c =
    // 0.8 and v = 0.2 give 0.8 - 0.25 * 0.8 = 0.6. An index outside the tree takes v = c, which
    // cancels to 0.
    const float v = SMP_linksInside(node, *in) ? SMP_floatInput(world, node, i) : c;
    return c + (v / c) * (0 - c);
}

// The colour of input i when the gate holds and its link is set; black otherwise, not evaluated.
QR_rgbColor LinkedColor(QR_World* world, SMP_node* node, int32_t i, bool gate)
{
    return gate && !Unlinked(node, i) ? SMP_colorInput(world, node, i) : kBlack;
}

// Nf replaced through the map linked to "Gradient_Bump", read straight from its node.
QR_point3 BumpByMap(QR_World* world, SMP_node* node, QR_point3 Nf, int32_t mode)
{
    // Neither the link nor its range is checked here. ShadingNormal calls this only once the input
    // exists, is linked and points inside the tree.
    const SMP_input& in = node->inputs[SMP_KORVU_GRADIENT_BUMP];
    SMP_node* target = &node->nodes[in.nodeIndex];
    const QR_rgbColor c =
        target->evaluator != nullptr ? target->evaluator(world, target, in.nodeOutputIndex) : kBlack;
    // The evaluator is called directly, so the input's constant has not been multiplied into c and
    // is free to serve as the bump strength g.
    const float g = in.theColor.r;
    if (mode == 2) {
        // Maps a channel from 0 .. 1 to -1 .. 1 and scales it by g. A channel of 0.5 gives 0, so a
        // mid-grey red and green leave Nf as it is.
        const float x = -(2 * c.r - 1) * g, y = -(2 * c.g - 1) * g;
        // Beyond a unit map scale the root would go negative: the normal then lies in the plane.
        const float z = std::sqrt(std::max(0.0f, 1 - x * x * (y * y)));
        // With T perpendicular to a unit Nf, the cross product of B and Nf is -T. The negated x
        // therefore tilts the normal along T when red exceeds 0.5, and the negated y tilts it
        // against B when green does.
        const QR_point3 T = QR_v3Normalised(world->privateGlobals.globals.tangent);
        const QR_point3 B = QR_v3Cross(T, Nf);
        const QR_point3 m =
            QR_v3Plus(QR_v3Plus(QR_v3Scale(QR_v3Cross(B, Nf), x), QR_v3Scale(B, y)), QR_v3Scale(Nf, z));
        return QR_v3Normalised(m);
    }
    if (mode == 3) {
        // This mode takes the direction from the map alone; neither Nf nor the strength g enters
        // it.
        const float x = -(2 * c.r - 1), y = -(2 * c.g - 1);
        return {x, y, std::sqrt(std::max(0.0f, 1 - x * x * (y * y)))};
    }
    // Any other mode shifts x and y by the channel's distance from 0.5: with g = 1 and red = 0.75,
    // x drops by 0.25 before the result is normalised.
    Nf.x = static_cast<float>(Nf.x - static_cast<double>(g) * (static_cast<double>(c.r) - 0.5));
    Nf.y = static_cast<float>(Nf.y - static_cast<double>(g) * (static_cast<double>(c.g) - 0.5));
    return QR_v3Normalised(Nf);
}

float Lightness(QR_rgbColor c)
{
    return rgb2hsl(c).l;
}

// The normal the point is shaded with: turned toward the eye (and away under translucency) unless
// the node asks otherwise, then bent by the map linked to "Gradient_Bump"; op is the shadow pass.
QR_point3 ShadingNormal(QR_World* world, SMP_node* node, bool op)
{
    const QR_ShadingGlobals& g = world->privateGlobals.globals;
    // With raytraced nodes off the normal is faced regardless of the input. With them on, a node
    // without the input, or with it false, keeps N as it stands.
    const bool forward = !world->raytracedNodesOn ||
                         (Has(node, SMP_KORVU_NORMALS_FORWARD) &&
                          SMP_booleanValue(SMP_floatInput(world, node, SMP_KORVU_NORMALS_FORWARD)));
    QR_point3 Nf = g.N;
    if (forward) {
        if (QR_v3Dot(SMP_facedGeometricNormal(world), g.I) > 0) {
            Nf = QR_v3Scale(Nf, -1);
        }
        if (world->translucency) {
            Nf = QR_v3Scale(Nf, -1);
        }
    }
    // A node without the mode input gets 1, which BumpByMap treats as the plain x and y shift.
    const int32_t mode = Has(node, SMP_KORVU_GRADIENT_MODE)
                             ? SMP_integerValue(SMP_floatInput(world, node, SMP_KORVU_GRADIENT_MODE))
                             : 1;
    const SMP_input* bump = SMP_inputOf(node, SMP_KORVU_GRADIENT_BUMP);
    // The map is evaluated only for full shading: the shadow pass, the prepass and shading with
    // raytraced nodes off use the unbent normal and save the cost of the linked tree.
    if (!op && world->raytracedNodesOn && world->isPrepass == 0 && bump != nullptr && bump->nodeIndex != -1 &&
        SMP_linksInside(node, *bump)) {
        Nf = BumpByMap(world, node, Nf, mode);
    }
    return Nf;
}

// The opacity from the transparency bounds: tMin facing the eye, tMax edge on, the blend between
// them raised to falloff; I the incident direction.
float SurfaceOpacity(const QR_point3& I, const QR_point3& Nf, float tMin, float tMax, float falloff)
{
    float o = 1;
    // Two bounds at or below 0 mean a fully opaque surface. If only one of them is, the blend
    // below still runs.
    if (!(tMin <= 0 && tMax <= 0)) {
        if (tMin == tMax) {
            o = 1 - tMin;
        } else {
            float d = std::fabs(QR_v3Dot(I, Nf));
            // The power is skipped for a falloff of 1, where it changes nothing, and for d near 0,
            // which stays as it is.
            if (falloff != 1 && d > 0.0001f) {
                d = SMP_safePow(d, falloff);
            }
            // The code gives transparency tMax at d = 1, where the ray runs along the normal, and
            // tMin at d = 0. With tMin = 0.2, tMax = 0.8, falloff 1 and d = 0.5 the transparency
            // is 0.5, and so is o.
            o = 1 - (d * (tMax - tMin) + tMin);
        }
    }
    return o;
}

// The share of the lights' weight that reaches the point unshadowed, per channel; white when no
// light weighs in, or the light loop's occlusion when it found one.
QR_rgbColor LitFraction(QR_World* world)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_ShadingGlobals& g = pg.globals;
    QR_rgbColor sh = kWhite;
    QR_rgbColor W = kBlack, V = kBlack;
    bool occlusionDone = false;
    float occlusion = 1;
    // Each successful call moves on to the next light and refills L, Cl, ClAmbient and ClVis, so
    // these are valid only inside the body.
    while (illuminance(world, g.P)) {
        // A light weighs by its lightness times the cosine at g.N, plus its ambient part, which
        // counts even from behind. Weights 3 and 1 with only the first light visible give a
        // fraction of 0.75.
        const float w = std::max(0.0f, QR_v3Dot(g.N, pg.L)) * Lightness(pg.Cl) + Lightness(pg.ClAmbient);
        W = Add(W, {w, w, w});
        V = Add(V, Scale(pg.ClVis, w));
        if (pg.lightOcclusionDone != 0) {  // the loop forgets it when it ends
            occlusionDone = true;
            occlusion = pg.lightOcclusion;
        }
    }
    // The three channels of W are equal, so testing one is enough to rule out a division by zero.
    if (W.r > 0) {
        sh = {V.r / W.r, V.g / W.g, V.b / W.b};
    } else if (occlusionDone) {
        sh = {occlusion, occlusion, occlusion};
    }
    return sh;
}

}  // namespace

// Every exit leaves Ci and Oi set, except the one for a null node. Oi is scaled from the value it
// holds on entry, not replaced, so the caller must have initialised it.
QR_rgbColor SMP_shadernode_korvu(QR_World* world, SMP_node* node, int32_t)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_ShadingGlobals& g = pg.globals;
    if (node == nullptr) {
        return kBlack;
    }
    const bool lite = SMP_booleanValue(SMP_floatInput(world, node, SMP_KORVU_REFLECTION_LITE_MULT));
    const bool kdm = SMP_booleanValue(SMP_floatInput(world, node, SMP_KORVU_REFLECTION_KD_MULT));
    const bool catchOnly = SMP_booleanValue(SMP_floatInput(world, node, SMP_KORVU_SHADOW_CATCH_ONLY));
    const bool so = world->shadowOnlyRender;
    const bool op = pg.shadingPass == 3;
    if (catchOnly && op) {
        g.Ci = g.Oi = kBlack;  // a shadow catcher casts no shadow
        return kBlack;
    }
    const float tMax = TransparencyBound(world, node, SMP_KORVU_TRANSPARENCY_MAX);
    const float tMin = TransparencyBound(world, node, SMP_KORVU_TRANSPARENCY_MIN);
    const float falloff = SMP_floatInput(world, node, SMP_KORVU_TRANSPARENCY_FALLOFF);
    g.toonId =
        Has(node, SMP_KORVU_TOON_ID) ? SMP_integerValue(SMP_floatInput(world, node, SMP_KORVU_TOON_ID)) : 0;

    const QR_point3 Nf = ShadingNormal(world, node, op);

    const float o = SurfaceOpacity(g.I, Nf, tMin, tMax, falloff);
    if (!world->raytracedNodesOn && o < 0.1f) {
        g.Ci = g.Oi = kBlack;  // gathering sees through it
        return kBlack;
    }

    QR_rgbColor sh = kWhite, S = kBlack, Dsum = kBlack;
    if (!op) {
        const float Kd = SMP_floatInput(world, node, SMP_KORVU_DIFFUSE_VALUE);
        // A colour whose value is 0 is not evaluated, which spares its linked tree. Code further
        // down must therefore expect black here.
        const QR_rgbColor Cd = Kd != 0 ? SMP_colorInput(world, node, SMP_KORVU_DIFFUSE_COLOR) : kBlack;
        const float Ks = SMP_floatInput(world, node, SMP_KORVU_HIGHLIGHT_VALUE);
        const QR_rgbColor Cs = Ks != 0 ? SMP_colorInput(world, node, SMP_KORVU_HIGHLIGHT_COLOR) : kBlack;
        const float r = SMP_floatInput(world, node, SMP_KORVU_ROUGHNESS);
        const float Ka = SMP_floatInput(world, node, SMP_KORVU_AMBIENT_VALUE);
        const QR_rgbColor A =
            Ka != 0 ? Scale(SMP_colorInput(world, node, SMP_KORVU_AMBIENT_COLOR), Ka) : kBlack;

        // LitFraction weighs the lights by g.N, and inputs evaluated from here on see the bent
        // normal. The colours read above were still evaluated with the incoming one.
        g.N = Nf;
        const QR_rgbColor Amb = Add(Scale(Mul(Cd, SMP_ambientSum(world)), Kd), A);

        const float Kt = SMP_floatInput(world, node, SMP_KORVU_TRANSLUCENCE_VALUE);
        const float Kr = SMP_floatInput(world, node, SMP_KORVU_REFLECTION_VALUE);
        const float Kn = SMP_floatInput(world, node, SMP_KORVU_REFRACTION_VALUE);
        // Traced rays shade trees of their own: they must neither use nor fill this point's slots.
        const uint8_t cache = pg.nodeCacheEnabled;
        pg.nodeCacheEnabled = 0;
        const QR_rgbColor Cr = LinkedColor(world, node, SMP_KORVU_REFLECTION_COLOR, Kr != 0);
        const QR_rgbColor Cn = LinkedColor(world, node, SMP_KORVU_REFRACTION_COLOR, Kn != 0);
        // Restores the saved flag instead of setting 1, so a caller that had the cache off keeps
        // it off. The alternate channels below are evaluated under the caller's setting again.
        pg.nodeCacheEnabled = cache;
        const QR_rgbColor AD = LinkedColor(world, node, SMP_KORVU_ALTERNATE_DIFFUSE, true);
        const QR_rgbColor AS = LinkedColor(world, node, SMP_KORVU_ALTERNATE_SPECULAR, true);

        // The reflection is multiplied by this sum when lite is set, so it is needed even with a
        // diffuse value of 0.
        const QR_rgbColor Cdl = Kd != 0 || lite ? SMP_diffuseSum(world, Nf) : kBlack;

        sh = LitFraction(world);

        if (!so && !catchOnly) {
            QR_rgbColor R = Kr != 0 ? Scale(Cr, Kr) : kBlack;
            const QR_rgbColor Rn = Kn != 0 ? Scale(Cn, Kn) : kBlack;
            if (lite) {
                R = Mul(R, Cdl);
            }
            // Cd is black when the diffuse value is 0, so with this switch on the reflection
            // disappears as well.
            if (kdm) {
                R = Mul(R, Cd);
            }
            const QR_rgbColor D = Kd != 0 ? Scale(Mul(Cd, Cdl), Kd) : kBlack;
            QR_rgbColor H = kBlack;
            if (Ks != 0) {
                // Lower roughness gives a tighter highlight: 0.1 yields an exponent of 40. The
                // floor of 0.002 caps it at 2000 and keeps a roughness of 0 from dividing by zero.
                const double e = 4.0 / std::max(static_cast<double>(r), 0.002);
                H = Scale(Mul(Cs, SMP_highlightSum(world, Nf, e)), Ks);
            }
            QR_rgbColor Tr = kBlack;
            if (Kt != 0) {
                // The colour input is evaluated with translucency on. The mode is switched off
                // afterwards only if this call switched it on, so an enclosing translucent
                // evaluation is not cut short.
                const bool wasOn = world->translucency;
                enableTranslucency(world);
                Tr = Scale(SMP_colorInput(world, node, SMP_KORVU_TRANSLUCENCE_COLOR), Kt);
                while (illuminance(world, g.P)) {}
                if (!wasOn) {
                    disableTranslucency(world);
                }
            }
            S = Add(Add(H, R), AS);
            Dsum = Add(Add(Add(D, Rn), Add(Amb, Tr)), AD);
        } else if (catchOnly && !so && sh.r > 0.999f && sh.g > 0.999f && sh.b > 0.999f) {
            g.Ci = g.Oi = kBlack;  // a fully lit point of a shadow catcher is not there
            return kBlack;
        }
    }

    // The catcher is black and only as opaque as its shadow is deep: with o = 1, a fraction of
    // 0.25 leaves 0.75 of Oi.
    if (catchOnly && !so && !op) {
        g.Oi = {g.Oi.r * o * (1 - sh.r), g.Oi.g * o * (1 - sh.g), g.Oi.b * o * (1 - sh.b)};
        g.Ci = kBlack;
    } else if (so || op) {
        g.Oi = Scale(g.Oi, o);
        g.Ci = sh;
        if (op) {
            return g.Ci;
        }
    } else {
        const float* Sk[3] = {&S.r, &S.g, &S.b};
        float* Ok[3] = {&g.Oi.r, &g.Oi.g, &g.Oi.b};
        // Specular light raises the opacity so that highlights stay visible on clear surfaces: o =
        // 0.2 and s = 3 give 3.2 / 4 = 0.8, while o = 1 stays 1.
        for (int k = 0; k < 3; ++k) {
            const float s = *Sk[k];
            *Ok[k] = s != 0 ? *Ok[k] * (o + s) / (s + 1) : *Ok[k] * o;
        }
        g.Ci = Add(S, Dsum);
    }
    if (!world->raytracedNodesOn) {
        return g.Ci;
    }
    const bool plain = !so && !catchOnly;
    // Defaults in the order diffuse sum, specular sum, shadow fraction. A linked custom input
    // replaces its default, and the loop relies on the three inputs having consecutive positions.
    const QR_rgbColor outputs[3] = {plain ? Dsum : kBlack, plain ? S : kBlack, sh};
    for (int k = 0; k < 3; ++k) {
        const int32_t i = SMP_KORVU_CUSTOM_OUTPUT_1 + k;
        g.customOutputs[k] = ToPoint(!Unlinked(node, i) ? SMP_colorInput(world, node, i) : outputs[k]);
    }
    return g.Ci;
}
