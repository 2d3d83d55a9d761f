// Test support for OBJ files: the index lists of a polygon, the bounds of the corners a mesh
// uses, and what `assimp info -r` reports for a file (faces and bounds).
#pragma once

#include "Base/BGeom.h"
#include "tests/rv_movieio/media_tools.h"

#include <cstdio>
#include <string>
#include <vector>

inline std::vector<int32_t> CornerList(GEOM* g, int32_t i)
{
    const ELEMENT* e = g->Elem(i);
    return std::vector<int32_t>(g->sets + e->firstCorner, g->sets + e->firstCorner + e->numCorners);
}

inline std::vector<int32_t> NormalList(GEOM* g, int32_t i)
{
    const ELEMENT* e = g->Elem(i);
    return std::vector<int32_t>(g->normSets + e->firstCorner, g->normSets + e->firstCorner + e->numCorners);
}

inline std::vector<int32_t> TextureList(GEOM* g, int32_t i)
{
    if (!g->tex)
        return {};
    const T_ELEMENT& t = g->tex->telems[i];
    return std::vector<int32_t>(g->tex->tsets + t.firstCorner, g->tex->tsets + t.firstCorner + t.numCorners);
}

// Faces as assimp counts them: a polygon one, a polyline one per segment, a point set one per point.
inline int64_t AssimpStyleFaces(GEOM* g)
{
    int64_t n = 0;
    for (int32_t i = 0; i < g->numbElems; ++i) {
        const ELEMENT* e = g->Elem(i);
        if (e->flags & kElemDeleted)
            continue;
        if (e->type == kElemLine)
            n += e->numCorners > 1 ? e->numCorners - 1 : 0;
        else if (e->type == kElemPoints)
            n += e->numCorners;
        else
            n += 1;
    }
    return n;
}

// The box of every vertex some live polygon uses.
inline BOUNDING_BOX UsedBounds(GEOM* g)
{
    BOUNDING_BOX b;
    GEOM_InitBBox(&b);
    for (int32_t i = 0; i < g->numbElems; ++i) {
        const ELEMENT* e = g->Elem(i);
        if (e->flags & kElemDeleted)
            continue;
        for (int32_t k = 0; k < e->numCorners; ++k)
            GEOM_IncludeVertsInBBox(&g->verts[g->sets[e->firstCorner + k]], 1, &b);
    }
    return b;
}

struct AssimpInfo {
    bool ok = false;
    int64_t faces = 0;
    BOUNDING_BOX box = {0, 0, 0, 0, 0, 0};
};

// `assimp info <path> -r`: the face total and the minimum and maximum points.
inline AssimpInfo ReadAssimpInfo(const std::string& path)
{
    AssimpInfo info;
    mediatest::ToolResult r = mediatest::RunTool({"assimp", "info", path, "-r"}, 30);
    if (r.status != 0)
        return info;
    int found = 0;
    size_t pos = 0;
    while (pos < r.out.size()) {
        size_t end = r.out.find('\n', pos);
        if (end == std::string::npos)
            end = r.out.size();
        const std::string line = r.out.substr(pos, end - pos);
        long long faces = 0;
        if (std::sscanf(line.c_str(), "Faces: %lld", &faces) == 1) {
            info.faces = faces;
            found |= 1;
        }
        if (std::sscanf(line.c_str(), "Minimum point (%f %f %f)", &info.box.minX, &info.box.minY,
                        &info.box.minZ) == 3)
            found |= 2;
        if (std::sscanf(line.c_str(), "Maximum point (%f %f %f)", &info.box.maxX, &info.box.maxY,
                        &info.box.maxZ) == 3)
            found |= 4;
        pos = end + 1;
    }
    info.ok = found == 7;
    return info;
}
