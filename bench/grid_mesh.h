// A smooth grid mesh for the 3D context's benchmarks: size x size vertices in the unit square
// around the origin with a gentle height wave, unit normals, and two triangles per cell, wound
// one way (shared vertices).
#pragma once

#include "PlatformBasics/PB_Core/PB_Types.h"

#include <cmath>
#include <vector>

struct BenchGridMesh {
    std::vector<CPB_Point3d> vertices, normals;
    std::vector<unsigned> triangles;

    explicit BenchGridMesh(int size)
    {
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const float fx = x / float(size - 1) - 0.5f, fy = y / float(size - 1) - 0.5f;
                vertices.push_back({fx, fy, 0.2f * std::sin(6 * fx) * std::cos(5 * fy)});
                const float l = std::sqrt(fx * fx + fy * fy + 1.0f);
                normals.push_back({fx / l, fy / l, -1.0f / l});
            }
        for (int y = 0; y + 1 < size; ++y)
            for (int x = 0; x + 1 < size; ++x) {
                const unsigned a = unsigned(y * size + x), b = a + 1, c = a + unsigned(size), d = c + 1;
                triangles.insert(triangles.end(), {a, c, b, b, c, d});
            }
    }
};
