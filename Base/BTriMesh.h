// BTriMesh: the collision view of a triangulated mesh: a range of BTri records over vertex arrays
// it borrows, with adjacency, ray, hair-segment and triangle-overlap queries. An owning mesh (the
// root of a BVTree, mOwnsData set) owns its triangles, complete list, hit map and dictionaries; a
// view made by the tree owns only its centroids.
//
// Threads: the queries only read the mesh (IsRayMeshInterSect writes one hit-map entry, that of
// its light), so several threads may query one mesh while nobody repoints its vertex arrays;
// appends of several threads to one report must be serialised by the caller.
#pragma once

#include "Base/BArray.h"
#include "Base/BCollisionTypes.h"
#include "Base/BEdgeDict.h"
#include "Base/BGeom.h"
#include "Base/BTriangluate.h"

#include <cstdint>

// A point in double precision.
struct VERTEXD {
    double x, y, z;
};

class BTriMesh {
public:
    BTriMesh();
    // A non-owning view of `count` triangles from tris + first.
    BTriMesh(int32_t id, VERTEX* baseVerts, VERTEX* curVerts, BTri* tris, int32_t first, int32_t count);
    ~BTriMesh();
    BTriMesh(const BTriMesh&) = delete;
    BTriMesh& operator=(const BTriMesh&) = delete;

    // ---- geometry ----
    void CalcNormals();
    // 1 with the centroids of the range from the base (true) or current vertices; 0 without
    // triangles, -1 out of memory. The array is sized once, at the first call.
    int CalcMean(bool useBase);
    // Extent of the first mVertCount current vertices; 1e24 / -1e24 for none.
    void GetMinMax(float* minX, float* minY, float* minZ, float* maxX, float* maxY, float* maxZ) const;

    // ---- adjacency (owning meshes) ----
    // The edge dictionary and every triangle's three neighbour slots; 0, or -1 out of memory.
    int SetEdgeDict();
    // Neighbours at (V0,V1), (V0,V2), (V1,V2) from the dictionary; -1 where none.
    void NeighborFaces(long tri, long* n01, long* n02, long* n12);
    // selector 1: edge (V0,V1); 2: (V1,V2); otherwise (V2,V0).
    long EdgeNeighborFace(int selector, long tri);
    // Breadth-first rings over the neighbour slots from `start`; the count written to out. The
    // count limit is checked before each ring: out needs room for three more per ring triangle.
    int NearFaces(long start, long* out, int ringLimit, int countLimit);
    // The triangles using each vertex; 0 (also when already built), or -1 out of memory.
    int SetFaceDict();

    // ---- rays ----
    // Distance t in lengths of dir (negative t returned as is), or -1 for a miss.
    static float RayIntersectTriangle(const VERTEX* orig, const VERTEX* dir, const VERTEX* v0,
                                      const VERTEX* v1, const VERTEX* v2);
    // A hit at t >= 0.01.
    static bool IsRayIntersectTriangle(const VERTEX* orig, const VERTEX* dir, const VERTEX* v0,
                                       const VERTEX* v1, const VERTEX* v2);
    void CreateLightsHitMap(int lights);
    // First hit of the range (base vertices); records it in the hit map of the light.
    bool IsRayMeshInterSect(const VERTEX* orig, const VERTEX* dir, int light);
    // The light's last hit triangle, then its three neighbours (base vertices).
    bool RayMeshCoherenceCheck(const VERTEX* orig, const VERTEX* dir, int light);
    // Own index of the nearest hit beyond 1e-4 (current vertices) and its t; -1 and -1 for none.
    int RayMeshInterSect(const VERTEX* orig, const VERTEX* dir, float* t);

    // ---- hair segments ----
    // Appends a contact for every triangle of the range the segment s0-s1 passes through; stops
    // after the first with a report of kind 0.
    void LineMeshInterSect(BHairBodyCDReport& report, int hair, int body, const VERTEX* s0, const VERTEX* s1,
                           long strand, long segment);

    // ---- triangle overlap ----
    // True when the closed triangles overlap (separating axes, in double precision).
    static bool TriangleContact(const VERTEX* a1, const VERTEX* a2, const VERTEX* a3, const VERTEX* b1,
                                const VERTEX* b2, const VERTEX* b3);
    // False when the projections of the two triangles on the axis are disjoint.
    static bool project6(const VERTEXD& axis, const VERTEXD& a1, const VERTEXD& a2, const VERTEXD& a3,
                         const VERTEXD& b1, const VERTEXD& b2, const VERTEXD& b3);

    static bool msEnableTriMeshPrecomputation;  // off: posed vertices make stored planes stale
    static const float intersectEpsilon;        // 1e-5, determinant tolerance of the ray tests
    static const float epsilon;                 // 1e-7, tolerance of the segment test

    int32_t mId;
    VERTEX* mBaseVerts;  // borrows
    VERTEX* mCurVerts;   // borrows
    VERTEX* mAuxVerts;   // borrows; kept for the owner
    int32_t mVertCount;
    BTri* mTris;     // owns when mOwnsData (new[]); else borrows a range of the root's
    BTri* mAllTris;  // owns when mOwnsData (new[]); else borrows the root's
    float* mMeans;   // owns: 3 floats per triangle
    int32_t mTriCount;
    bool mOwnsData;
    int32_t mMaxVertIndex;
    BEdgeDict* mEdgeDict;     // owns when mOwnsData
    BArray<long>* mFaceDict;  // owns when mOwnsData: mMaxVertIndex + 1 lists
    int32_t* mHitMap;         // owns when mOwnsData: per light, last hit own index or -1
    int32_t mHitMapSize;
    float* mNormals;  // owns, only while precomputation is on
    float* mPlaneD;   // owns, only while precomputation is on
    // The mesh whose hit map IsRayMeshInterSect records into: this one, or for a tree's view the
    // root mesh (borrowed), so that the root's coherence test sees the leaves' hits.
    BTriMesh* mHitMapMesh;
};
