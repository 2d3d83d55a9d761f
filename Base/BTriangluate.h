// Reducing a mesh's polygons to small ones: GEOM_Tessellate splits, in place, every polygon of
// more than a maximum number of corners by cutting off convex corners; BTriangulate fans the
// faces into a separate array of BTri records for the collision code. BTriangulate borrows the
// mesh and hands the array it makes to its caller.
#pragma once

#include "Base/BGeom.h"

#include <cstdint>

// One triangle of a triangulation: vertex indices, source polygon, own position and the
// triangles across its three edges (filled by BTriMesh::SetEdgeDict).
struct BTri {
    int32_t mSpare;
    int32_t mV0;
    int32_t mV1;
    int32_t mV2;
    int32_t mPoly;
    int32_t mIndex;
    int32_t mNeighbour0;  // across mV0-mV1
    int32_t mNeighbour1;  // across mV1-mV2
    int32_t mNeighbour2;  // across mV2-mV0
};

// Splits every polygon that is not deleted, not a line and has more than maxSides corners (a
// maxSides below 3 is taken as 3, a polygon's fewest); the split polygons stay flagged deleted.
// polygonVectors is null, points to null, or points to a MEM_ block of one VERTEX per polygon,
// grown along (the pointer is updated). Changes the mesh: no other thread may use it meanwhile.
void GEOM_Tessellate(GEOM* geom, long maxSides, VERTEX** polygonVectors);

class BTriangulate {
public:
    explicit BTriangulate(GEOM* geom);

    // Fans every live face (types 0 and 2, more than 2 corners) from its first corner; the faces
    // of the group "backface" give no triangles and are flagged deleted in the mesh. 1 with the
    // new array (the caller frees it with delete[]) and its length; 0, null and 0 out of memory.
    int Triangulate(BTri** tris, long* count);

private:
    GEOM* mGeom;  // borrows
    BTri* mTris;  // handed to the caller of Triangulate
    int32_t mTriCount;
};
