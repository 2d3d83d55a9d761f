/*
 * Estimates how much of a spherical light a point sees by sending shadow rays towards a disk and
 * averaging what they report. Low-discrepancy pairs are shifted by a jitter taken from the point's
 * position, mapped from the square onto the disk and placed in a frame around the light direction.
 * The traced value is the blocked part, so the running sum starts fully lit and each ray takes its
 * share away.
 */
#include "raytrace/QR_AreaShadows.h"

#include "Base/BMath.h"
#include "raytrace/QR_RayQueries.h"
#include "raytrace/QR_Sampling.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cmath>

namespace {

double RadicalInverse(int index, int base)
{
    double result = 0, scale = 1.0 / base;
    for (; index > 0; index /= base, scale /= base) {
        // Mirrors the digits about the point: 6 is 110 in base 2 and gives 0 + 0.25 + 0.125 =
        // 0.375.
        result += (index % base) * scale;
    }
    return result;
}

QR_point3 Cross(QR_point3 a, QR_point3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Length(QR_point3 a)
{
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

QR_point3 Scale(QR_point3 a, float k)
{
    return {a.x * k, a.y * k, a.z * k};
}

// The concentric map of the square [-1, 1]^2 onto the unit disk.
QR_point2 Concentric(float a, float b)
{
    // At the very centre the divisions below would be 0 / 0.
    if (std::fabs(a) < 1e-5f && std::fabs(b) < 1e-5f) {
        return {0, 0};
    }
    float rho, phi;
    if (a < -b) {
        if (b < a) {
            rho = -b;
            phi = a / -b + 6;
        } else {
            rho = -a;
            phi = 4 - b / -a;
        }
    } else if (a <= b) {
        rho = b;
        phi = 2 - a / b;
    } else {
        rho = a;
        phi = b <= 0 ? b / a + 8 : b / a;
    }
    // phi counts eighths of a turn: (0, -1) gets 6, which is 270 degrees, and the corner (1, 1)
    // gets 1, which lands on the rim at 45 degrees.
    phi *= kMathPiF / 4;
    return {rho * std::cos(phi), rho * std::sin(phi)};
}

}  // namespace

QR_point2 QR_areaLights_halton(int i)
{
    if (i < 0 || i >= 1023) {
        return {0, 0};
    }
    // Adding 1 skips index 0, whose pair is (0, 0); the first pair is (0.5, 1/3).
    return {static_cast<float>(RadicalInverse(i + 1, 2)), static_cast<float>(RadicalInverse(i + 1, 3))};
}

void QR_areaLights_softShadow(QR_World* world, QR_point3 P, QR_point3 L, float dist, float radius,
                              QR_rgbColor* result, int samples)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_ShadingGlobals& g = pg.globals;
    int n = pg.volumeSampling ? samples / 3 : samples;
    int m = std::min(n, samples / 3 + 1);
    float W = static_cast<float>(n);
    if (!world->raytracedNodesOn || world->isPrepass != 0) {
        n = m = 1;
        W = 1;
    }

    // Shadow-ray differentials from the point's micropolygon, foreshortened towards the light.
    const float length = Length(L);
    const QR_point3 Ln = length > 0 ? Scale(L, 1 / length) : QR_point3{0, 0, 0};
    const float k = std::fabs(Ln.x * g.Ng.x + Ln.y * g.Ng.y + Ln.z * g.Ng.z);
    pg.rayDPdx = Scale(g.dPdu, static_cast<float>(g.uStep) * k);
    pg.rayDPdy = Scale(g.dPdv, static_cast<float>(g.vStep) * k);
    // The minus sign makes neighbouring rays meet at the light: a start moved by 0.2 with dist 10
    // changes direction by -0.02 per unit, which closes the gap on arrival.
    pg.rayDDdx = Scale(pg.rayDPdx, 1 / -dist);
    pg.rayDDdy = Scale(pg.rayDPdy, 1 / -dist);
    pg.rayDifferentialsSet = 1;

    if (radius == 0) {
        const QR_rgbColor v = visibility(world, P, {P.x + dist * L.x, P.y + dist * L.y, P.z + dist * L.z});
        *result = {1 - v.r, 1 - v.g, 1 - v.b};
        return;
    }

    // The circle along which the sphere's silhouette touches the cone from P.
    const float alpha = std::asin(std::min(1.0f, std::max(-1.0f, radius / dist)));
    const float rc = radius * std::cos(alpha), c = dist - radius * std::sin(alpha);
    const float c0 = std::sqrt(L.y * L.y + L.z * L.z);
    QR_point3 e1, e2;
    if (c0 >= 1e-6f) {
        e1 = {c0, -L.x * L.y / c0, -L.x * L.z / c0};
        e2 = {0, L.z / c0, -L.y / c0};
    } else {
        // L along x: the frame from the y axis (the z axis when that is too short).
        QR_point3 side = Cross({0, 1, 0}, L);
        if (Length(side) < 1e-6f) {
            side = Cross({0, 0, 1}, L);
        }
        const float sideLength = Length(side);
        e1 = sideLength > 0 ? Scale(side, 1 / sideLength) : QR_point3{0, 0, 0};
        e2 = Cross(L, e1);
    }

    const float j1 = QR_noise_jitter1D(static_cast<int>((P.y + P.z) * 137), static_cast<int>(P.x * 741));
    const float j2 = QR_noise_jitter1D(static_cast<int>((P.z + P.x) * 149), static_cast<int>(P.y * 834));
    QR_rgbColor acc = {W, W, W};
    // What acc holds after m fully blocked rays. With 30 samples and no volume sampling, n is 30
    // and m 11: 11 blocked rays leave 19 and the shadow is full, 11 clear ones leave 30 and the
    // point is lit. Either way the other 19 rays are saved.
    const float allBlocked = static_cast<float>(n - m);
    for (int i = 0; i < n; ++i) {
        QR_point2 h = QR_areaLights_halton(i % 1024);  // more than 1,024 samples reuse the table
        h.x += j1;
        if (h.x > 1) {
            h.x -= 1;
        }
        h.y += j2;
        if (h.y > 1) {
            h.y -= 1;
        }
        const QR_point2 d = Concentric(2 * h.x - 1, 2 * h.y - 1);
        const QR_point3 offset = {c * L.x + rc * (d.x * e1.x + d.y * e2.x),
                                  c * L.y + rc * (d.x * e1.y + d.y * e2.y),
                                  c * L.z + rc * (d.x * e1.z + d.y * e2.z)};
        const QR_rgbColor v =
            visibility(world, P, {P.x + dist * offset.x, P.y + dist * offset.y, P.z + dist * offset.z});
        acc = {acc.r - v.r, acc.g - v.g, acc.b - v.b};
        if (i == m - 1) {
            if (acc.r <= allBlocked && acc.g <= allBlocked && acc.b <= allBlocked) {
                acc = {0, 0, 0};
                break;
            }
            if (acc.r >= W && acc.g >= W && acc.b >= W) {
                break;
            }
        }
    }
    *result = W != 0 ? QR_rgbColor{acc.r / W, acc.g / W, acc.b / W} : QR_rgbColor{0, 0, 0};
}
