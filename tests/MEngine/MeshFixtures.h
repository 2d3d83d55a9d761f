// Meshes for the mesh-engine tests, built in code: a cube, an axis-aligned box, a quad torus, an
// octahedron and small open pieces. Every closed mesh is wound counter-clockwise seen from
// outside. The caller frees each GEOM with GEOM_Free.
#pragma once

#include "Base/BGeom.h"
#include "Base/BMemory.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

struct GeomDeleter {
    void operator()(GEOM* g) const { GEOM_Free(g); }
};
using GeomPtr = std::unique_ptr<GEOM, GeomDeleter>;

// A mesh of the positions and one face (or `type` polygon) per corner list.
inline GEOM* MakeMeshFromLists(const std::vector<VERTEX>& positions,
                               const std::vector<std::vector<int32_t>>& polys, char type = kElemFace,
                               const std::vector<uint32_t>& smoothing = {},
                               const std::vector<int16_t>& materials = {})
{
    GEOM* g = GEOM_Alloc();
    short failed = 0;
    g->verts = static_cast<VERTEX*>(
        MEM_Append(g->verts, positions.data(), static_cast<int>(positions.size()), &failed));
    g->numbVerts = static_cast<int32_t>(positions.size());
    int corners = 0;
    for (const auto& p : polys)
        corners += static_cast<int>(p.size());
    for (size_t i = 0; i < polys.size(); ++i) {
        const uint32_t groups[1] = {0};
        GEOM_AddElemAsSets(g, polys[i].data(), static_cast<int32_t>(polys[i].size()), nullptr, 0, type,
                           groups, i < materials.size() ? materials[i] : 0, nullptr,
                           i < smoothing.size() ? smoothing[i] : 0);
        if (i == 0) {
            // Room for the rest at once: the blocks otherwise grow by one polygon per append.
            MEM_SetDesiredExtra(g->sets, corners);
            MEM_SetDesiredExtra(g->normSets, corners);
            MEM_SetDesiredExtra(g->elems, static_cast<int>(polys.size()));
            MEM_SetDesiredExtra(g->elemNormals, static_cast<int>(polys.size()));
        }
    }
    return g;
}

// The box lo..hi: vertex index bit 0 picks x, bit 1 y, bit 2 z (hi when set).
inline GEOM* MakeBox(VERTEX lo, VERTEX hi)
{
    std::vector<VERTEX> v;
    for (int i = 0; i < 8; ++i)
        v.push_back(VERTEX{(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
    return MakeMeshFromLists(v, {
                                    {0, 2, 3, 1},  // -z
                                    {4, 5, 7, 6},  // +z
                                    {0, 1, 5, 4},  // -y
                                    {2, 6, 7, 3},  // +y
                                    {0, 4, 6, 2},  // -x
                                    {1, 3, 7, 5},  // +x
                                });
}

// The cube [-1, 1]³.
inline GEOM* MakeCube()
{
    return MakeBox(VERTEX{-1, -1, -1}, VERTEX{1, 1, 1});
}

// A torus of nu × nv quads about the z axis (major radius R, minor radius r).
inline GEOM* MakeTorus(int nu, int nv, float R = 2.0f, float r = 0.5f)
{
    std::vector<VERTEX> v;
    std::vector<std::vector<int32_t>> polys;
    const double twoPi = 6.283185307179586;
    for (int i = 0; i < nu; ++i) {
        for (int j = 0; j < nv; ++j) {
            const double a = twoPi * i / nu, b = twoPi * j / nv;
            v.push_back(VERTEX{static_cast<float>((R + r * std::cos(b)) * std::cos(a)),
                               static_cast<float>((R + r * std::cos(b)) * std::sin(a)),
                               static_cast<float>(r * std::sin(b))});
        }
    }
    auto at = [nu, nv](int i, int j) { return ((i + nu) % nu) * nv + (j + nv) % nv; };
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j)
            polys.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
    return MakeMeshFromLists(v, polys);
}

// The closed octahedron of the unit axis points.
inline GEOM* MakeOctahedron()
{
    return MakeMeshFromLists(
        {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}},
        {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}});
}
