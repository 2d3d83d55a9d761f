/*
 * Computes mirror and refraction directions with their weights, map coordinates of a mirror
 * direction, and the normal of a surface its material has moved. The direction functions depend on
 * their arguments alone. calculatenormal works through the world's shading globals instead: it
 * runs the material at three nearby points and then restores the position and parameters it
 * changed.
 */
#include "raytrace/QR_Directions.h"

#include "Base/BMath.h"
#include "raytrace/QR_Grid.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"

#include <algorithm>
#include <cmath>

namespace {

float Dot(QR_point3 a, QR_point3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

QR_point3 Unit(QR_point3 a)
{
    const float length = std::sqrt(Dot(a, a));
    if (length == 0) {
        return {0, 0, 0};
    }
    return {a.x / length, a.y / length, a.z / length};
}

QR_point3 Along(QR_point3 a, double k, QR_point3 d)
{
    return {static_cast<float>(a.x + k * d.x), static_cast<float>(a.y + k * d.y),
            static_cast<float>(a.z + k * d.z)};
}

// The material's moving passes at the current P: displacement first when allowed, then bump.
void Evaluate(QR_World* world, SMP_node* material)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    // Displacement goes first so that the bump pass starts from the displaced P.
    if (world->allowDisplacement) {
        pg.shadingPass = 2;
        SMP_shadernode_object(world, material, 0);
    }
    pg.shadingPass = 1;
    SMP_shadernode_object(world, material, 0);
}

}  // namespace

void fresnel_RT(QR_point3 I, QR_point3 N, float eta, float* Kr, float* Kt, QR_point3* R, QR_point3* T)
{
    const float c = Dot(I, N);
    // The squared cosine of the refracted angle. With eta = 1.5 and c = -0.5 it is 1 - 2.25 * 0.75
    // = -0.6875: no refracted ray exists.
    const float k =
        static_cast<float>(1.0 - static_cast<double>(eta) * eta * (1.0 - static_cast<double>(c) * c));
    if (k < 0) {
        *T = I;  // total internal reflection: the ray goes on unbent
    } else {
        const float b = eta * c + std::sqrt(k);
        *T = Unit({eta * I.x - b * N.x, eta * I.y - b * N.y, eta * I.z - b * N.z});
    }
    *R = Unit({I.x - 2 * c * N.x, I.y - 2 * c * N.y, I.z - 2 * c * N.z});
    // c = -0.25 gives Kt = 0.5 and Kr = 0.5; a ray leaving along N passes whole.
    if (c >= 0) {
        *Kt = 1;
        *Kr = 0;
    } else {
        *Kt = std::pow(std::fabs(c), 0.5f);
        *Kr = 1 - *Kt;
    }
}

void reflection(QR_point3 I, QR_point3 N, double* s, double* t)
{
    const float d = 2 * Dot(N, I);
    const QR_point3 R = Unit({d * N.x - I.x, d * N.y - I.y, d * N.z - I.z});
    // The divisors are the shading language's own truncated 2 pi and pi.
    *s = std::atan2(static_cast<double>(R.y), static_cast<double>(R.x)) / kTruncatedTwoPi;
    // Negative angles wrap round: -0.25 becomes 0.75, and 0 becomes 1.
    if (static_cast<float>(*s) <= 0) {
        *s += 1;
    }
    *t = std::acos(static_cast<double>(R.z)) / kTruncatedPi;
}

QR_point3 calculatenormal(QR_World* world, SMP_node* material, QR_point3 P)
{
    QR_ShadingGlobals& g = world->privateGlobals.globals;
    const float s = g.s, t = g.t, u = g.u, v = g.v;
    const QR_point3 savedP = g.P, savedPRef = g.PRef;

    g.P = P;
    Evaluate(world, material);
    const QR_point3 P0 = g.P;

    // Evaluate moves g.P, so each neighbour starts again from the argument P. Its s or t is held
    // at 1, and s is reset before the v neighbour so that only one parameter differs at a time.
    g.P = Along(P, g.uStep, g.dPdu);
    g.PRef = Along(savedPRef, g.uStep, g.dPdu);
    g.s = static_cast<float>(std::min(1.0, static_cast<double>(s) + g.du));
    Evaluate(world, material);
    const QR_point3 P1 = g.P;
    g.s = s;

    g.P = Along(P, g.vStep, g.dPdv);
    g.PRef = Along(savedPRef, g.vStep, g.dPdv);
    g.t = static_cast<float>(std::min(1.0, static_cast<double>(t) + g.dv));
    Evaluate(world, material);
    const QR_point3 P2 = g.P;

    g.s = s;
    g.t = t;
    g.u = u;
    g.v = v;
    g.P = savedP;
    g.PRef = savedPRef;

    // Unit edges keep very small steps from shrinking the cross product.
    const QR_point3 e1 = Unit({P1.x - P0.x, P1.y - P0.y, P1.z - P0.z});
    const QR_point3 e2 = Unit({P2.x - P0.x, P2.y - P0.y, P2.z - P0.z});
    return Unit({e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x});
}

float depth(QR_point3)
{
    return 0.0f;
}

void enableTranslucency(QR_World* world)
{
    world->translucency = true;
}

void disableTranslucency(QR_World* world)
{
    world->translucency = false;
}
