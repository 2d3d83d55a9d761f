// Triangle shapes for the hemisphere-sampling tests: a closed box, a disk and a sphere, all of
// attribute 0 and object 1, normals facing inwards or down so that points inside or below see them.
#pragma once

#include "raytrace/QRAX_Triangle.h"

#include <cmath>
#include <vector>

namespace qrtest {

inline void AddTriangle(std::vector<QRAX_Triangle>& out, QRAX_Vector3 a, QRAX_Vector3 b, QRAX_Vector3 c,
                        QRAX_Vector3 n, int attribute = 0)
{
    out.emplace_back(a, b, c, QRAX_Vector2{0, 0}, QRAX_Vector2{1, 0}, QRAX_Vector2{1, 1}, n, n, n, a, b, c,
                     attribute, 1);
}

// The box [-h, h]^3 as twelve triangles with inward normals; the wall at x = h has attribute
// `wallAttribute`.
inline std::vector<QRAX_Triangle> ClosedBox(float h, int wallAttribute = 0)
{
    std::vector<QRAX_Triangle> out;
    for (int axis = 0; axis < 3; ++axis) {
        for (float side : {-h, h}) {
            auto at = [axis, side](float u, float v) {
                float p[3];
                p[axis] = side;
                p[(axis + 1) % 3] = u;
                p[(axis + 2) % 3] = v;
                return QRAX_Vector3{p[0], p[1], p[2]};
            };
            float n[3] = {0, 0, 0};
            n[axis] = side > 0 ? -1.0f : 1.0f;
            const QRAX_Vector3 normal{n[0], n[1], n[2]};
            const int attribute = axis == 0 && side > 0 ? wallAttribute : 0;
            AddTriangle(out, at(-h, -h), at(h, -h), at(h, h), normal, attribute);
            AddTriangle(out, at(-h, -h), at(h, h), at(-h, h), normal, attribute);
        }
    }
    return out;
}

// A disk of radius a at height z over the origin, as a fan of `segments` triangles facing down.
inline std::vector<QRAX_Triangle> Disk(float a, float z, int segments = 256)
{
    std::vector<QRAX_Triangle> out;
    const QRAX_Vector3 centre{0, 0, z}, down{0, 0, -1};
    for (int i = 0; i < segments; ++i) {
        const double t0 = 2 * M_PI * i / segments, t1 = 2 * M_PI * (i + 1) / segments;
        AddTriangle(out, centre,
                    {static_cast<float>(a * std::cos(t0)), static_cast<float>(a * std::sin(t0)), z},
                    {static_cast<float>(a * std::cos(t1)), static_cast<float>(a * std::sin(t1)), z}, down);
    }
    return out;
}

// A sphere of radius r about the origin from `rings` x 2 `rings` latitude-longitude quads.
inline std::vector<QRAX_Triangle> Sphere(float r, int rings = 48)
{
    std::vector<QRAX_Triangle> out;
    auto at = [r](double theta, double phi) {
        return QRAX_Vector3{static_cast<float>(r * std::sin(theta) * std::cos(phi)),
                            static_cast<float>(r * std::sin(theta) * std::sin(phi)),
                            static_cast<float>(r * std::cos(theta))};
    };
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < 2 * rings; ++j) {
            const double t0 = M_PI * i / rings, t1 = M_PI * (i + 1) / rings;
            const double p0 = M_PI * j / rings, p1 = M_PI * (j + 1) / rings;
            const QRAX_Vector3 a = at(t0, p0), b = at(t1, p0), c = at(t1, p1), d = at(t0, p1);
            const QRAX_Vector3 inward = at(0.5 * (t0 + t1), 0.5 * (p0 + p1)) * (-1 / r);
            AddTriangle(out, a, b, c, inward);
            AddTriangle(out, a, c, d, inward);
        }
    }
    return out;
}

}  // namespace qrtest
