// Small meshes for the GEOM tests: positions and polygons given as lists, built through the
// public polygon builder.
#pragma once

#include "Base/BGeom.h"
#include "Base/BMemory.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

struct FixturePoly {
    std::vector<int32_t> corners;
    char type = kElemFace;
    uint32_t groupBits = 0;  // first group word
    int16_t material = 0;
};

// A mesh owning copies of the positions and one polygon per entry; free it with GEOM_Free.
inline GEOM* MakeMesh(std::initializer_list<VERTEX> positions, std::initializer_list<FixturePoly> polys)
{
    GEOM* g = GEOM_Alloc();
    std::vector<VERTEX> v(positions);
    short failed = 0;
    g->verts = static_cast<VERTEX*>(MEM_Append(g->verts, v.data(), static_cast<int>(v.size()), &failed));
    g->numbVerts = static_cast<int32_t>(v.size());
    for (const FixturePoly& p : polys) {
        const uint32_t groups[1] = {p.groupBits};
        GEOM_AddElemAsSets(g, p.corners.data(), static_cast<int32_t>(p.corners.size()), nullptr, 0, p.type,
                           groups, p.material, nullptr, 0);
    }
    return g;
}

// The vertex indices of polygon i.
inline std::vector<int32_t> CornersOf(GEOM* g, int32_t i)
{
    const ELEMENT* e = g->Elem(i);
    return std::vector<int32_t>(g->sets + e->firstCorner, g->sets + e->firstCorner + e->numCorners);
}

// Appends texture vertices and gives polygon i the texture corners `tcorners` (a texture record
// made when missing; ranges of earlier polygons empty).
inline void AddTexture(GEOM* g, std::initializer_list<T_VERTEX> uvs)
{
    if (!g->tex) {
        g->TexAlloc();
        for (int32_t i = 0; i < g->numbElems; ++i) {
            const T_ELEMENT empty = {0, 0};
            g->tex->telems = static_cast<T_ELEMENT*>(MEM_Append(g->tex->telems, &empty, 1, nullptr));
            ++g->tex->numbTElems;
        }
    }
    std::vector<T_VERTEX> t(uvs);
    g->tex->tverts =
        static_cast<T_VERTEX*>(MEM_Append(g->tex->tverts, t.data(), static_cast<int>(t.size()), nullptr));
    g->tex->numbTVerts += static_cast<int32_t>(t.size());
}

inline void SetTexCorners(GEOM* g, int32_t elem, std::initializer_list<int32_t> tcorners)
{
    std::vector<int32_t> t(tcorners);
    g->tex->telems[elem].firstCorner = g->tex->numbTSets;
    g->tex->telems[elem].numCorners = static_cast<int32_t>(t.size());
    g->tex->tsets =
        static_cast<int32_t*>(MEM_Append(g->tex->tsets, t.data(), static_cast<int>(t.size()), nullptr));
    g->tex->numbTSets += static_cast<int32_t>(t.size());
}
