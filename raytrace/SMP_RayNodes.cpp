/*
 * Traces mirror and refracted rays from the shaded point and lays what they return over a
 * background colour. The entry points differ only in the Kind they pass to Evaluate, which reads
 * the inputs, saves the world state it is about to change and calls Shade once or over a grid of
 * samples. Shade faces the normal, forms the directions and traces through TraceOver. Bias and
 * differentials are set in the world rather than passed along, so they must be written before each
 * trace. The saved state goes back after the last ray; the early exits come before any of it is
 * touched.
 */
#include "raytrace/SMP_RayNodes.h"

#include "raytrace/QR_Directions.h"
#include "raytrace/QR_RayQueries.h"
#include "raytrace/QR_Sampling.h"
#include "raytrace/QR_Vec3.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"
#include "raytrace/SMP_PatternSupport.h"

#include <cmath>

namespace {

enum class Kind { Reflect, Refract, Fresnel };

// The Fresnel node has no bias input, so this value serves both as the world's ray bias and as the
// distance its ray origins are moved off the surface.
constexpr float kFresnelBias = 0.3f;

QR_point3 Add(QR_point3 a, QR_point3 b)
{
    return QR_v3Plus(a, b);
}
QR_point3 Sub(QR_point3 a, QR_point3 b)
{
    return QR_v3Minus(a, b);
}
QR_point3 Scale(QR_point3 v, float k)
{
    return QR_v3Scale(v, k);
}
float Dot(QR_point3 a, QR_point3 b)
{
    return QR_v3Dot(a, b);
}
QR_point3 Unit(QR_point3 v)
{
    return QR_v3Normalised(v);
}
// The result never points along `against`; a perpendicular v is returned as it is.
QR_point3 Facing(QR_point3 v, QR_point3 against)
{
    return Dot(v, against) > 0 ? Scale(v, -1) : v;
}
// S is taken as already weighted by its opacity, so only B is scaled: S = 0.2, alpha = 0.75 and B
// = 0.4 give 0.3.
QR_rgbColor Over(QR_rgbColor S, QR_rgbColor alpha, QR_rgbColor B)
{
    return {S.r + (1 - alpha.r) * B.r, S.g + (1 - alpha.g) * B.g, S.b + (1 - alpha.b) * B.b};
}

// Sample step h of "Quality": 1 / (10 quality) within [0.1, 1]; 1 for NaN.
float SampleStep(float quality)
{
    // Quality 0.25 gives a step of 0.4, so samples fall at 0, 0.4 and 0.8 on each axis, nine in
    // all. Below 0.1 the step is 1 and one sample remains.
    const float q = 10 * quality;
    if (q > 10) {
        return 0.1f;
    }
    if (q >= 1) {
        return 1 / q;
    }
    return 1;
}

// T = normalize(eta I - (eta c + sqrt k) N) with c = I.N, k = 1 - eta^2 (1 - c^2) in double; I
// itself when k < 0.
QR_point3 Refracted(QR_point3 I, QR_point3 N, float eta)
{
    const float c = Dot(I, N);
    const double k = 1.0 - static_cast<double>(eta) * eta * (1.0 - static_cast<double>(c) * c);
    if (k < 0) {
        return I;
    }
    const float b = eta * c + static_cast<float>(std::sqrt(k));
    return Unit(Sub(Scale(I, eta), Scale(N, b)));
}

// Reflects a difference of directions, so the length of d is kept for a unit n: (1, 0, -1) about
// (0, 0, 1) becomes (1, 0, 1).
QR_point3 MirrorTransfer(QR_point3 d, QR_point3 n)
{
    return Sub(d, Scale(n, 2 * Dot(d, n)));
}

// eta d - mu (d.n) n, mu = eta + eta^2 c / sqrt(1 - eta^2 (1 - c^2)); d unchanged where the root
// has no real value (the ray then goes on straight).
QR_point3 RefractionTransfer(QR_point3 d, QR_point3 n, float c, float eta)
{
    const float radicand = 1 - eta * eta * (1 - c * c);
    // Written as a negated test so that a NaN radicand also takes this exit instead of reaching
    // the root and the division.
    if (!(radicand > 0)) {
        return d;
    }
    const float mu = eta + eta * eta * c / std::sqrt(radicand);
    return Sub(Scale(d, eta), Scale(n, mu * Dot(d, n)));
}

// One trace from origin along dir, the opacity preset: its colour over B.
QR_rgbColor TraceOver(QR_World* world, QR_point3 origin, QR_point3 dir, QR_point3 at, QR_rgbColor preset,
                      QR_rgbColor B)
{
    // trace gets pointers to local copies, so whatever it writes to them cannot reach the caller's
    // vectors. Alpha is read only afterwards; if trace leaves it alone, the preset decides whether
    // B is hidden (1) or added in full (0).
    QR_point3 from = origin, host = at;
    QR_rgbColor alpha = preset;
    const QR_rgbColor S = trace(world, &from, dir, &host, &alpha);
    return Over(S, alpha, B);
}

// What all rays of one evaluation have in common; Evaluate fills it before the first call of
// Shade, which only reads it.
struct RayNode {
    Kind kind;
    QR_rgbColor B;
    float bias;    // "RayBias" (reflect, refract)
    float eta;     // relative index (refract, fresnel)
    float D;       // perturbation amplitude
    QR_point3 Gf;  // Ng faced against the stored I (and turned under translucency)
};

// The face-forwarded normal of the node at incident direction I from normal n.
QR_point3 NodeNormal(const QR_World* world, const RayNode& r, QR_point3 n, QR_point3 I, QR_point3 NgFaced)
{
    QR_point3 Nf;
    if (r.kind == Kind::Reflect) {
        // Reflection takes the decision to flip from the geometric normal, not from n itself, so a
        // strongly tilted shading normal does not change sides on its own.
        Nf = Dot(NgFaced, I) > 0 ? Scale(n, -1) : n;
    } else {
        Nf = Facing(n, I);
    }
    if (r.kind != Kind::Refract && world->translucency) {
        Nf = Scale(Nf, -1);
    }
    return Nf;
}

// Traces the node's ray or rays from point Ps: the normal n faced against facingI, the directions
// formed from Is, the direction differentials transferred from base (refraction transfers at
// refractN with cosine refractC); a perturbed sample adds offset.
QR_rgbColor Shade(QR_World* world, const RayNode& r, QR_point3 Ps, QR_point3 facingI, QR_point3 Is,
                  QR_point3 n, QR_point3 NgFaced, bool perturb, QR_point3 offset, QR_point3 baseDx,
                  QR_point3 baseDy, QR_point3 refractN, float refractC)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    // The differentials arrive by value, which matters because the callers may pass pg.rayDDdx
    // itself and the code below overwrites it while still transferring from the old value.
    const QR_point3 Nf = NodeNormal(world, r, n, facingI, NgFaced);
    const QR_rgbColor opaque = {1, 1, 1}, clear = {0, 0, 0};
    switch (r.kind) {
        case Kind::Reflect: {
            QR_point3 R = Unit(Sub(Is, Scale(Nf, 2 * Dot(Nf, Is))));
            if (perturb) {
                R = Add(R, offset);
            }
            pg.rayDDdx = MirrorTransfer(baseDx, Nf);
            pg.rayDDdy = MirrorTransfer(baseDy, Nf);
            pg.rayDifferentialsSet = 1;
            // The input bias is used twice: RayBias 0.5 moves the origin 0.5 along Gf and sets the
            // world's own ray bias to 0.015.
            world->rayBias = static_cast<float>(static_cast<double>(r.bias) * 0.03);
            return TraceOver(world, Add(Ps, Scale(r.Gf, r.bias)), R, Ps, opaque, r.B);
        }
        case Kind::Refract: {
            QR_point3 T = Refracted(Is, Nf, r.eta);
            if (perturb) {
                // A diffusion of zero or less leaves the direction unperturbed. Normalising comes
                // after the offset, since adding it changes the length.
                if (r.D > 0) {
                    T = Add(T, offset);
                }
                T = Unit(T);
            }
            pg.rayDDdx = RefractionTransfer(baseDx, refractN, refractC, r.eta);
            pg.rayDDdy = RefractionTransfer(baseDy, refractN, refractC, r.eta);
            pg.rayDifferentialsSet = 1;
            world->rayBias = static_cast<float>(static_cast<double>(r.bias) * 0.03);
            // The origin moves against Gf, to the other side of the surface from where a reflected
            // ray would start.
            return TraceOver(world, Sub(Ps, Scale(r.Gf, r.bias)), T, Ps, opaque, r.B);
        }
        case Kind::Fresnel:
            break;
    }
    float Kr, Kt;
    QR_point3 R, T;
    fresnel_RT(Is, Nf, r.eta, &Kr, &Kt, &R, &T);
    // Both rays receive the same offset, so one sample blurs reflection and refraction alike.
    if (perturb) {
        R = Add(R, offset);
        T = Add(T, offset);
    }
    pg.rayDDdx = MirrorTransfer(baseDx, Nf);
    pg.rayDDdy = MirrorTransfer(baseDy, Nf);
    pg.rayDifferentialsSet = 1;
    const QR_rgbColor reflected = TraceOver(world, Add(Ps, Scale(r.Gf, kFresnelBias)), R, Ps, clear, r.B);
    const float c = Dot(Is, Nf);
    // The differentials still hold the mirror ray's values here, so they are written again for the
    // refracted ray before the second trace.
    pg.rayDDdx = RefractionTransfer(baseDx, Nf, c, r.eta);
    pg.rayDDdy = RefractionTransfer(baseDy, Nf, c, r.eta);
    pg.rayDifferentialsSet = 1;
    const QR_rgbColor refracted = TraceOver(world, Sub(Ps, Scale(r.Gf, kFresnelBias)), T, Ps, clear, r.B);
    // Each ray has already been laid over the background, so the background is weighted by Kr and
    // Kt along with the traced colours.
    return {Kr * reflected.r + Kt * refracted.r, Kr * reflected.g + Kt * refracted.g,
            Kr * reflected.b + Kt * refracted.b};
}

QR_rgbColor Evaluate(QR_World* world, SMP_node* node, Kind kind)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_ShadingGlobals& g = pg.globals;
    // Black is also the answer when ray-traced nodes are switched off, whatever the background
    // input holds.
    if (g.shadowRay != 0 || !world->raytracedNodesOn) {
        return {0, 0, 0};
    }
    // Without geometry to hit, reflect and refract need only their background. Fresnel goes on,
    // since its result also depends on the Kr and Kt weights.
    if (kind != Kind::Fresnel && (world->rayAccelerator == 0 || world->primitiveCount == 0)) {
        return SMP_colorInput(world, node, 0);
    }

    // Inputs in their evaluation order, the output cache off while any of them evaluates.
    const uint8_t savedCache = pg.nodeCacheEnabled;
    // The cache stays off while the rays are traced too, because the saved setting returns only at
    // the end.
    pg.nodeCacheEnabled = 0;
    const float savedIor = g.refractionIndex;
    RayNode r{kind, {0, 0, 0}, 0, 1, 0, {0, 0, 0}};
    float index = 0, quality, diffusion;
    if (kind == Kind::Reflect) {
        quality = SMP_floatInput(world, node, 1);
        diffusion = SMP_floatInput(world, node, 2);
    } else {
        index = SMP_floatInput(world, node, 1);
        if (kind == Kind::Refract) {
            g.refractionIndex = index;
        } else {
            // The medium changes before quality, diffusion and background are evaluated, so those
            // inputs already see the new index.
            g.refractionIndex = Dot(g.I, g.N) >= 0 ? 1.0f : index;  // leaving the object: back into air
        }
        quality = SMP_floatInput(world, node, 2);
        diffusion = SMP_floatInput(world, node, 3);
    }
    r.B = SMP_colorInput(world, node, 0);
    // Taken after the background is evaluated but before any ray, so changes that nested shading
    // makes to g.Oi are undone at the end.
    const QR_rgbColor savedOi = g.Oi;
    const float savedBias = world->rayBias;
    if (kind == Kind::Fresnel) {
        world->rayBias = kFresnelBias;
    } else {
        r.bias = SMP_floatInput(world, node, kind == Kind::Reflect ? 3 : 4);
    }
    // An index of 0 would divide by zero, so the surrounding medium's index stands in as the
    // ratio. Going from 1 into 1.5 gives about 0.667.
    r.eta = index == 0 ? savedIor : savedIor / index;
    // Diffusion 1 becomes an amplitude of 0.1 on each component of the direction; the unperturbed
    // single ray below ignores it.
    r.D = diffusion / 10;
    const float h = SampleStep(quality);

    // Ng as the set-up faces it towards N; Gf against I, turned around under translucency.
    const QR_point3 NgFaced = Dot(g.Ng, g.N) < 0 ? Scale(g.Ng, -1) : g.Ng;
    r.Gf = Facing(g.Ng, g.I);
    if (world->translucency) {
        r.Gf = Scale(r.Gf, -1);
    }
    // Held as copies because g refers to the world's own globals, which shading a hit may
    // overwrite, while the loop needs these values after every trace.
    const QR_point3 P = g.P, E = g.E, I = g.I, N = g.N;

    QR_rgbColor result;
    // Pre-passes and rays that are already nested take one ray through P. Without this, nine
    // samples that each hit another such node would grow to 81 rays.
    if (!world->superSampleRays || world->isPrepass != 0) {
        const QR_point3 V = Unit(Sub(P, E));
        const QR_point3 Is = kind == Kind::Reflect ? V : I;
        result =
            Shade(world, r, P, I, Is, N, NgFaced, false, {0, 0, 0}, pg.rayDDdx, pg.rayDDdy, N, Dot(V, N));
    } else {
        world->superSampleRays = false;  // rays shaded inside trace a single ray each
        const QR_point3 eu = Scale(g.dPdu, static_cast<float>(g.uStep));
        const QR_point3 ev = Scale(g.dPdv, static_cast<float>(g.vStep));
        const QR_point3 nu = Scale(g.dNdu, static_cast<float>(g.uStep));
        const QR_point3 nv = Scale(g.dNdv, static_cast<float>(g.vStep));
        const float distance = QR_v3Length(Sub(P, E));
        // A point at the eye itself gets 0 here, which zeroes its direction differentials instead
        // of making them infinite.
        const float toEye = distance > 0 ? 1 / distance : 0;
        const QR_point3 raster = g.screen;
        QR_rgbColor sum = {0, 0, 0};
        int count = 0;
        int i = 0;
        // The grid starts at P and walks across the footprint; i and j count steps only to index
        // the jitter, while t and s carry the position.
        for (float t = 0; t < 1; t += h, ++i) {
            int j = 0;
            for (float s = 0; s < 1; s += h, ++j) {
                const QR_point3 Ps = Add(P, Add(Scale(eu, t), Scale(ev, s)));
                const QR_point3 interpolated = Add(N, Add(Scale(nu, t), Scale(nv, s)));
                const QR_point3 n = kind == Kind::Reflect   ? N
                                    : kind == Kind::Refract ? Unit(interpolated)
                                                            : interpolated;
                const QR_point3 Is = Unit(Sub(Ps, E));
                // The indices follow the raster position and grid step, so neighbouring samples
                // take different table entries while the same sample repeats its own.
                const int ja = SMP_wholeOf(world->jitterIndexScale * raster.x + static_cast<float>(i));
                const int jb = SMP_wholeOf(world->jitterIndexScale * raster.y + static_cast<float>(j));
                const QR_point2 xi = QR_noise_jitter2D(world->jitterSet, ja, jb);
                // The third component looks up the swapped pair, which keeps it from simply
                // following the first two.
                const float xi3 = QR_noise_jitter1D(jb, ja);
                // Maps jitter from 0 .. 1 to -1 .. 1 before scaling, so the offsets spread to both
                // sides of the ideal direction.
                const QR_point3 offset = Scale({2 * xi.x - 1, 2 * xi.y - 1, 2 * xi3 - 1}, r.D);
                pg.rayDPdx = Scale(eu, h);
                pg.rayDPdy = Scale(ev, h);
                // Reflection spreads its differentials over the whole footprint, while the other
                // kinds use a single grid step of it.
                const QR_point3 baseDx = kind == Kind::Reflect ? Scale(eu, toEye) : Scale(pg.rayDPdx, toEye);
                const QR_point3 baseDy = kind == Kind::Reflect ? Scale(ev, toEye) : Scale(pg.rayDPdy, toEye);
                const QR_point3 sampleN = Unit(interpolated);
                const QR_rgbColor c = Shade(world, r, Ps, Is, Is, n, NgFaced, true, offset, baseDx, baseDy,
                                            sampleN, Dot(Is, sampleN));
                sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                ++count;
            }
        }
        // Restoring plain true is enough, because this branch is entered only when the flag was
        // set.
        world->superSampleRays = true;
        // The samples are counted rather than derived from h, since t and s accumulate rounding.
        // The first pass at t = s = 0 runs for any step, so the count is at least 1.
        const float k = 1.0f / static_cast<float>(count);
        result = {sum.r * k, sum.g * k, sum.b * k};
    }

    world->rayBias = savedBias;
    pg.nodeCacheEnabled = savedCache;
    // Reflect never changes the index itself, so there is nothing of its own to put back.
    if (kind != Kind::Reflect) {
        g.refractionIndex = savedIor;
    }
    g.Oi = savedOi;
    return result;
}

}  // namespace

QR_rgbColor SMP_shadernode_raytrace_reflect(QR_World* world, SMP_node* node, int32_t)
{
    return Evaluate(world, node, Kind::Reflect);
}

QR_rgbColor SMP_shadernode_raytrace_refract(QR_World* world, SMP_node* node, int32_t)
{
    return Evaluate(world, node, Kind::Refract);
}

QR_rgbColor SMP_shadernode_raytrace_fresnel(QR_World* world, SMP_node* node, int32_t)
{
    return Evaluate(world, node, Kind::Fresnel);
}
