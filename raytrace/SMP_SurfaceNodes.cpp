/*
 * Computes the colours of lit surface nodes by reading their inputs through SMP_colorInput and
 * SMP_floatInput and weighting them with sums over the lights. Each sum drives illuminance to its
 * end and reads the current light from world->privateGlobals, so the sums run one after another,
 * not nested. The shading globals are shared state too: the translucence steps and the sphere
 * lookup change them while an input is read, so that linked nodes see the changed values, and put
 * them back afterwards. Faced holds the one rule for turning a normal toward the viewer.
 */
#include "raytrace/SMP_SurfaceNodes.h"

#include "Base/BMath.h"
#include "raytrace/QR_Builtins.h"
#include "raytrace/QR_Directions.h"
#include "raytrace/QR_LightLoop.h"
#include "raytrace/QR_Vec3.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

// Takes the colour stored on the input itself, whatever is linked to it; a missing input counts as
// black.
QR_rgbColor Constant(const SMP_node* node, int32_t i)
{
    const SMP_input* in = SMP_inputOf(node, i);
    return in != nullptr ? in->theColor : QR_rgbColor{0, 0, 0};
}

// The float of input i, or `absent` when the node has no such input.
float FloatOr(QR_World* world, SMP_node* node, int32_t i, float absent)
{
    return SMP_inputOf(node, i) != nullptr ? SMP_floatInput(world, node, i) : absent;
}

// The normal of "specular" and "velvet": faced during gathering or when asked, else N as stored.
QR_point3 LitNormal(QR_World* world, SMP_node* node, int32_t forwardInput)
{
    const bool forward = SMP_booleanValue(SMP_floatInput(world, node, forwardInput));
    return !world->raytracedNodesOn || forward ? SMP_facingNormal(world) : world->privateGlobals.globals.N;
}

// c divided channel by channel by k where k is not 0.
QR_rgbColor DivideWhereNonZero(QR_rgbColor c, QR_rgbColor k)
{
    // A zero channel passes through undivided: c = (0.2, 0.3, 0.4) with k = (0.5, 0, 1) gives
    // (0.4, 0.3, 0.4).
    return {k.r != 0 ? c.r / k.r : c.r, k.g != 0 ? c.g / k.g : c.g, k.b != 0 ? c.b / k.b : c.b};
}

// The mirror of V about n, rotated by the angles; zero for a degenerate mirror.
QR_point3 MirrorRotated(QR_point3 V, QR_point3 n, QR_rgbColor angles)
{
    // With V toward the eye the result points into the surface: V = n = (0, 0, 1) gives (0, 0,
    // -1).
    const QR_point3 m = QR_v3Minus(V, QR_v3Scale(n, 2 * QR_v3Dot(V, n)));
    return rotatePoint(QR_v3Normalised(m), angles.r, angles.g, angles.b);
}

// n turned like the facing normal.
QR_point3 Faced(const QR_World* world, QR_point3 n)
{
    const QR_ShadingGlobals& g = world->privateGlobals.globals;
    // The side is judged from Ng and I, not from n, so the neighbouring normals of the sphere
    // lookup turn the same way as N. This turn and the translucency turn cancel when both apply.
    if (QR_v3Dot(g.Ng, g.I) > 0) {
        n = QR_v3Scale(n, -1);
    }
    return world->translucency ? QR_v3Scale(n, -1) : n;
}

double FilterWidth(QR_point3 a, QR_point3 b)
{
    // The chord between two unit directions is close to their angle, so this is about the fraction
    // of a full turn between them: a chord of 0.02 gives 0.0032. The lower bound keeps the width
    // above zero where both directions agree.
    const double w = static_cast<double>(QR_v3Length(QR_v3Minus(a, b))) * 0.5 / kMathPi;
    return std::max(w, 0.00001);
}

}  // namespace

int32_t SMP_integerValue(float value)
{
    // NaN is the one value unequal to itself; it must leave here because casting it to an integer
    // is undefined.
    if (!(value == value)) {
        return 0;
    }
    if (value <= -2147483648.0f) {
        return std::numeric_limits<int32_t>::min();
    }
    // 2147483520 is the largest float below 2^31, so values from there on take the maximum and the
    // cast sees only numbers that fit.
    return value >= 2147483520.0f ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(value);
}

bool SMP_booleanValue(float value)
{
    // The value is truncated before the test, so 0.7 is false.
    return (static_cast<uint32_t>(SMP_integerValue(value)) & 0xFFu) != 0;
}

float SMP_safePow(double b, double e)
{
    // Returns 0 where pow would give infinity or NaN, and also for 0^0. A negative base with a
    // whole exponent still goes through: (-2)^3 is -8.
    if ((b == 0 && e <= 0) || (b < 0 && e != std::floor(e))) {
        return 0;
    }
    return static_cast<float>(std::pow(b, e));
}

QR_point3 SMP_facedGeometricNormal(const QR_World* world)
{
    const QR_ShadingGlobals& g = world->privateGlobals.globals;
    // Only the sign of the dot product counts; the length of Ng is kept, and a product of exactly
    // 0 leaves Ng as it is.
    return QR_v3Dot(g.Ng, g.N) < 0 ? QR_v3Scale(g.Ng, -1) : g.Ng;
}

QR_point3 SMP_facingNormal(const QR_World* world)
{
    return Faced(world, world->privateGlobals.globals.N);
}

QR_rgbColor SMP_diffuseSum(QR_World* world, QR_point3 n)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_rgbColor sum = {0, 0, 0};
    while (illuminance(world, pg.globals.P)) {
        // L and n enter with the lengths they have, so a longer n brightens the sum. With n . L =
        // 0.5 an unshadowed light of (1, 0.8, 0.6) adds (0.5, 0.4, 0.3).
        const float d = QR_v3Dot(n, pg.L);
        if (d > 0) {
            sum = Add(sum, Scale(Mul(pg.Cl, pg.ClVis), d));
        }
    }
    return sum;
}

QR_rgbColor SMP_highlightSum(QR_World* world, QR_point3 n, double exponent)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_rgbColor sum = {0, 0, 0};
    while (illuminance(world, pg.globals.P)) {
        const QR_point3 H = QR_v3Normalised(QR_v3Minus(pg.L, pg.globals.I));
        const float h = QR_v3Dot(H, n);
        if (static_cast<double>(h) <= 0.001) {
            continue;
        }
        // For exponent 40, h = 0.9 gives 0.0148, while h = 0.8 gives 0.00013 and is raised to
        // 0.001. The upper bound matters when n is longer than 1 and h exceeds 1.
        const float s = std::min(1.0f, std::max(0.001f, SMP_safePow(h, exponent)));
        sum = Add(sum, Scale(Mul(pg.ClSpec, pg.ClVis), s));
    }
    return sum;
}

QR_rgbColor SMP_ambientSum(QR_World* world)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_rgbColor sum = {0, 0, 0};
    while (illuminance(world, pg.globals.P)) {
        sum = Add(sum, Mul(pg.ClAmbient, pg.ClVis));
    }
    return sum;
}

QR_rgbColor SMP_shadernode_surface(QR_World* world, SMP_node* node, int32_t)
{
    QR_ShadingGlobals& g = world->privateGlobals.globals;
    if (g.shadowRay != 0) {
        return {0, 0, 0};
    }
    const QR_point3 Nf = SMP_facingNormal(world);
    const QR_rgbColor D = Mul(SMP_colorInput(world, node, 0), SMP_diffuseSum(world, Nf));
    const QR_rgbColor S = Mul(SMP_colorInput(world, node, 1), SMP_highlightSum(world, Nf, 40));
    const QR_rgbColor A = SMP_colorInput(world, node, 2);
    // The translucent light reaches the back: lit through -Nf while the reversed normal holds.
    const QR_point3 N0 = g.N;
    // Translucency may already be on when this node is read as an input of another; remembering it
    // keeps the outer state intact.
    const bool wasOn = world->translucency;
    g.N = QR_v3Scale(N0, -1);
    enableTranslucency(world);
    const QR_rgbColor Ct = SMP_colorInput(world, node, 3);
    // -Nf is passed explicitly because SMP_facingNormal would not give it here: if translucency
    // was off before, the reversed N and the translucency turn cancel and it returns Nf again.
    const QR_rgbColor T = Mul(Ct, SMP_diffuseSum(world, QR_v3Scale(Nf, -1)));
    if (!wasOn) {
        disableTranslucency(world);
    }
    // N must be back before the reflection and refraction inputs are read, since nodes linked
    // there use the same globals.
    g.N = N0;
    const QR_rgbColor R = Mul(SMP_colorInput(world, node, 4), Constant(node, 4));
    const QR_rgbColor F = Mul(SMP_colorInput(world, node, 5), Constant(node, 5));
    g.Ci = Add(Add(Add(D, S), Add(A, T)), Add(R, F));
    return g.Ci;
}

QR_rgbColor SMP_shadernode_ov3surface(QR_World* world, SMP_node* node, int32_t)
{
    QR_ShadingGlobals& g = world->privateGlobals.globals;
    const QR_point3 Nf = SMP_facingNormal(world);
    const QR_rgbColor Cd = SMP_colorInput(world, node, 0);
    const float Kd = SMP_floatInput(world, node, 1);
    const QR_rgbColor D = Scale(Mul(Cd, SMP_diffuseSum(world, Nf)), Kd);
    const QR_rgbColor Cs = SMP_colorInput(world, node, 2);
    const SMP_input* specular = SMP_inputOf(node, 2);
    // A node linked to the specular colour is taken to bring its own highlight, so running the
    // light loop as well would light it twice.
    const bool lit = specular == nullptr || specular->nodeIndex == -1;
    const QR_rgbColor S0 = lit ? Mul(Cs, SMP_highlightSum(world, Nf, 40)) : Cs;
    const QR_rgbColor S = Scale(S0, SMP_floatInput(world, node, 3));
    const QR_rgbColor Ac = SMP_colorInput(world, node, 4);
    const QR_rgbColor A = Scale(Ac, SMP_floatInput(world, node, 5));
    // No light loop for translucence: what is linked to its colour brings the light.
    const QR_point3 N0 = g.N;
    const bool wasOn = world->translucency;
    g.N = QR_v3Scale(N0, -1);
    enableTranslucency(world);
    const QR_rgbColor Tc = SMP_colorInput(world, node, 6);
    const QR_rgbColor T = Scale(Tc, SMP_floatInput(world, node, 7));
    if (!wasOn) {
        disableTranslucency(world);
    }
    g.N = N0;
    const QR_rgbColor c8 = Constant(node, 8);
    const QR_rgbColor reflected = DivideWhereNonZero(SMP_colorInput(world, node, 8), c8);
    const float Kr = SMP_floatInput(world, node, 9);
    // Reflection replaces diffuse light in proportion to its constant: c8 = 0.25, reflected = 0.4,
    // Kr = 1 and D = 0.8 give 0.1 + 0.6 = 0.7.
    const QR_rgbColor R = Add(Scale(Mul(c8, reflected), Kr), Mul({1 - c8.r, 1 - c8.g, 1 - c8.b}, D));
    const QR_rgbColor c10 = Constant(node, 10);
    const QR_rgbColor refracted = DivideWhereNonZero(SMP_colorInput(world, node, 10), c10);
    const float Kt = SMP_floatInput(world, node, 11);
    // Refraction is laid over R in the same way, so F already contains both the reflection and the
    // diffuse term, and the sum below must not add D again.
    const QR_rgbColor F = Add(Scale(Mul(c10, refracted), Kt), Mul({1 - c10.r, 1 - c10.g, 1 - c10.b}, R));
    QR_rgbColor Ci = Add(Add(T, A), Add(S, F));
    const float floor = FloatOr(world, node, 12, 0);
    const float b = FloatOr(world, node, 13, 0.5f);
    const float gn = FloatOr(world, node, 14, 0.5f);
    for (float* c : {&Ci.r, &Ci.g, &Ci.b}) {
        *c = *c < floor ? floor : std::min(*c, 1.0f);
        // Stretches floor..1 back to 0..1: with floor 0.2 a value of 0.6 becomes 0.5. A floor of 1
        // is left out because it would divide by zero.
        if (floor > 0 && floor < 1) {
            *c = static_cast<float>((static_cast<double>(*c) - floor) / (1.0 - floor));
        }
        // Bias and gain of 0.5 leave a value unchanged, so absent inputs skip both calls. Bias
        // comes first, and gain works on its result.
        if (b != 0.5f) {
            *c = bias(*c, b);
        }
        if (gn != 0.5f) {
            *c = gain(*c, gn);
        }
    }
    g.Ci = Ci;
    return Ci;
}

QR_rgbColor SMP_shadernode_specular(QR_World* world, SMP_node* node, int32_t)
{
    if (world->privateGlobals.globals.shadowRay != 0) {
        return {0, 0, 0};
    }
    const QR_point3 n = LitNormal(world, node, 3);
    const QR_rgbColor Cs = SMP_colorInput(world, node, 0);
    const float Ks = SMP_floatInput(world, node, 1);
    float r = SMP_floatInput(world, node, 2);
    // The bound keeps the division from meeting zero and limits the exponent to 2000; a roughness
    // of 0.1 gives 40, the exponent of "surface".
    if (static_cast<double>(r) < 0.002) {
        r = 0.002f;
    }
    const float e = 4 / r;
    return Scale(Mul(Cs, SMP_highlightSum(world, n, e)), Ks);
}

QR_rgbColor SMP_shadernode_velvet(QR_World* world, SMP_node* node, int32_t)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    if (pg.globals.shadowRay != 0) {
        return {0, 0, 0};
    }
    const QR_point3 V = QR_v3Scale(QR_v3Normalised(pg.globals.I), -1);
    const QR_point3 n = LitNormal(world, node, 7);
    const QR_rgbColor Cv = SMP_colorInput(world, node, 0);
    const QR_rgbColor Sh = SMP_colorInput(world, node, 1);
    const float Ka = SMP_floatInput(world, node, 2);
    const float Kd = SMP_floatInput(world, node, 3);
    const float Ks = SMP_floatInput(world, node, 4);
    const float r = SMP_floatInput(world, node, 5);
    const float edginess = SMP_floatInput(world, node, 6);
    const float c = QR_v3Dot(n, V);
    // For a unit n this is the sine of the angle between n and V: 0 face on, 0.8 for c = 0.6, 1 at
    // the silhouette. Normals turned away from the eye count as full edge.
    const double w = c > 0 ? std::sqrt(1.0 - static_cast<double>(c) * c) : 1.0;
    const float edgeWeight = SMP_safePow(w, edginess);
    QR_rgbColor sheen = {0, 0, 0};
    while (illuminance(world, pg.globals.P)) {
        const QR_point3 Ln = QR_v3Normalised(pg.L);
        const float a = std::max(QR_v3Dot(V, Ln), 0.0f);
        // Largest when the light comes from the eye's side. Roughness 0.1 means exponent 10, so a
        // = 0.9 gives 0.35; a larger roughness widens the lobe.
        const float back = SMP_safePow(a, 1.0 / static_cast<double>(r));
        const float edge = QR_v3Dot(n, Ln) * edgeWeight;  // unclamped: a light behind subtracts
        sheen = Add(sheen, Scale(Mul(Sh, Mul(pg.ClSpec, pg.ClVis)), Ks * back + edge));
    }
    // These two sums start loops of their own and overwrite the current light, so they wait until
    // the sheen loop has finished.
    const QR_rgbColor diffuse = Scale(SMP_diffuseSum(world, n), Kd);
    const QR_rgbColor ambient = Scale(SMP_ambientSum(world), Ka);
    return Add(Mul(Cv, Add(diffuse, ambient)), sheen);
}

QR_rgbColor SMP_shadernode_reflect_spheremap(QR_World* world, SMP_node* node, int32_t)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_ShadingGlobals& g = pg.globals;
    const QR_rgbColor angles = SMP_colorInput(world, node, 1);
    const QR_point3 Nf = SMP_facingNormal(world);
    const QR_point3 V = QR_v3Scale(g.I, -1);
    const QR_point3 D = MirrorRotated(V, Nf, angles);
    float t0 = 0;
    // Leaving here needs no restoring, because no global has been changed yet.
    if (raysphere(g.P, D, 100000, 0.00000001f, &t0, nullptr) == 0) {
        return {0, 0, 0};
    }
    // The lookup may change any global and the light loop's state: all of it comes back.
    const QR_ShadingGlobals saved = g;
    const QR_point3 savedL = pg.L;
    const QR_rgbColor savedCl = pg.Cl, savedSpec = pg.ClSpec, savedAmbient = pg.ClAmbient,
                      savedVis = pg.ClVis, savedShadowed = pg.ClShadowed;
    const int32_t savedLightIndex = pg.lightIndex, savedAttribute = pg.attributeIndex;
    const uint8_t savedDirty = pg.lightsDirty, savedOcclusionDone = pg.lightOcclusionDone;
    const float savedOcclusion = pg.lightOcclusion;

    g.P = QR_v3Plus(g.P, QR_v3Scale(D, t0));
    double s0 = 0.5;
    // Straight up or down there is no heading around the y axis, so s stays at the middle, 0.5.
    if (!(D.z == 0 && D.x == 0)) {
        // The angle becomes a turn from -0.25 to 0.75, and negative values wrap by 1. For D = (1,
        // 0, 0) the turn is 0.75 and s is 0.25.
        s0 = std::atan2(-static_cast<double>(D.z), -static_cast<double>(D.x)) / (2 * kMathPi) + 0.25;
    }
    if (s0 < 0) {
        s0 += 1;
    }
    g.s = static_cast<float>(1 - s0);
    // Linear in height, not in angle: D.y = 1 gives 0, the horizon 0.5 and D.y = -1 gives 1.
    g.t = 1 - (D.y + 1) / 2;
    // Nu and Nv estimate the normal one du or dv step away. Mirroring V about them shows how far
    // the lookup direction swings across one step, so stronger curvature gives wider filters.
    const QR_point3 Nu =
        Faced(world, QR_v3Plus(saved.N, QR_v3Scale(saved.dNdu, static_cast<float>(saved.du))));
    const QR_point3 Nv =
        Faced(world, QR_v3Plus(saved.N, QR_v3Scale(saved.dNdv, static_cast<float>(saved.dv))));
    const double ds = FilterWidth(MirrorRotated(V, Nu, angles), D);
    const double dt = FilterWidth(MirrorRotated(V, Nv, angles), D);
    g.ds = g.du = ds;
    g.dt = g.dv = dt;
    const QR_rgbColor result = SMP_colorInput(world, node, 0);

    // g refers into pg, so this puts back the whole struct, but pg's own light fields need one
    // line each. A field added to the saved ones above must be restored here too.
    g = saved;
    pg.L = savedL;
    pg.Cl = savedCl;
    pg.ClSpec = savedSpec;
    pg.ClAmbient = savedAmbient;
    pg.ClVis = savedVis;
    pg.ClShadowed = savedShadowed;
    pg.lightIndex = savedLightIndex;
    pg.attributeIndex = savedAttribute;
    pg.lightsDirty = savedDirty;
    pg.lightOcclusionDone = savedOcclusionDone;
    pg.lightOcclusion = savedOcclusion;
    return result;
}
