// OpenSubdiv as the independent reference of the subdivision tests and benchmark: a Catmark
// topology refiner over a GEOM's polygons and the point type its primvar refiner interpolates.
#pragma once

#include "Base/BGeom.h"

#include <memory>
#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>
#include <vector>

struct OsdPoint {
    float p[3];
    void Clear() { p[0] = p[1] = p[2] = 0.0f; }
    void AddWithWeight(const OsdPoint& s, float w)
    {
        p[0] += w * s.p[0];
        p[1] += w * s.p[1];
        p[2] += w * s.p[2];
    }
};

// The mesh's polygons as the refiner's face lists.
struct OsdFaces {
    // Joins the corner lists of all polygons in one array, with the lengths kept apart: two quads
    // give perFace {4, 4} and eight corners.
    explicit OsdFaces(GEOM* mesh)
    {
        for (int p = 0; p < mesh->numbElems; ++p) {
            const ELEMENT* e = mesh->Elem(p);
            perFace.push_back(e->numCorners);
            corners.insert(corners.end(), mesh->sets + e->firstCorner,
                           mesh->sets + e->firstCorner + e->numCorners);
        }
        numVerts = mesh->numbVerts;
    }
    std::vector<int> perFace, corners;
    int numVerts = 0;
};

// The descriptor only points into `faces`, so `faces` must stay alive and unchanged until Create
// returns.
inline std::unique_ptr<OpenSubdiv::Far::TopologyRefiner> MakeCatmarkRefiner(const OsdFaces& faces)
{
    namespace Far = OpenSubdiv::Far;
    namespace Sdc = OpenSubdiv::Sdc;
    Far::TopologyDescriptor desc;
    desc.numVertices = faces.numVerts;
    desc.numFaces = static_cast<int>(faces.perFace.size());
    desc.numVertsPerFace = faces.perFace.data();
    desc.vertIndicesPerFace = faces.corners.data();
    Sdc::Options sdc;
    // Boundary edges are treated as sharp, but a boundary vertex with a single face is not pinned
    // and still moves.
    sdc.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
    return std::unique_ptr<Far::TopologyRefiner>(Far::TopologyRefinerFactory<Far::TopologyDescriptor>::Create(
        desc, Far::TopologyRefinerFactory<Far::TopologyDescriptor>::Options(Sdc::SCHEME_CATMARK, sdc)));
}

// Keeps the mesh's vertex order, which the corner indices of OsdFaces refer to.
inline std::vector<OsdPoint> OsdPositions(GEOM* mesh)
{
    std::vector<OsdPoint> out(mesh->numbVerts);
    for (int v = 0; v < mesh->numbVerts; ++v)
        out[v] = OsdPoint{{mesh->verts[v].x, mesh->verts[v].y, mesh->verts[v].z}};
    return out;
}
