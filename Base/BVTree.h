// BVTree: a binary tree of axis-aligned boxes over the triangles of a BTriMesh, for mesh-mesh
// contact, shadow rays and hair segments. A node owns its children and, below the root, the view
// mesh Subdivide made for it; the root borrows its owner's mesh. BCDReport owns its contacts.
//
// Threads: building and refitting (BuildHierarchy, UpdateHierarchy) are single-threaded and
// rewrite the tree; the queries (IsRayIntersect, RayIntersect, LineIntersect, BVTreeCollide) only
// read it and may run on several threads at once while no refit runs. IsRayIntersect records
// into the root mesh's per-light hit map (one entry per light); appends of several threads to
// one report must be serialised by the caller.
//
//   BuildHierarchy(depth)            while depth < mMaxDepth
//     FindMinMax                       box of the node's triangles
//     Subdivide                        partition the range at the split value, two view children
//     left/right->BuildHierarchy(depth + 1)
#pragma once

#include "Base/BArray.h"
#include "Base/BCollisionTypes.h"
#include "Base/BTriMesh.h"

#include <cstdint>

// One contact between two triangles of two objects; the smaller identifier first.
struct BCollisionPair {
    int32_t mId0;
    int32_t mId1;
    int32_t mPoly0;
    int32_t mPoly1;
    int32_t mVerts0[3];
    int32_t mVerts1[3];
    int32_t mTri0;
    int32_t mTri1;
};

// By mId0 alone.
bool operator<(const BCollisionPair& a, const BCollisionPair& b);

class BCDReport {
public:
    // 0: one contact is enough; any other value collects all contacts.
    explicit BCDReport(int32_t kind = 1)
        : mReportType(kind), mPairs(0, 1024), mUnused(0), mBoxTests(0), mTriTests(0)
    {}

    void Print(char*) {}
    // Lower bound of id on mId0 over the sorted pairs (0 for fewer than two pairs, count - 1 when
    // every pair is smaller).
    int BinarySearch(int id);

    int32_t mReportType;
    BArray<BCollisionPair> mPairs;
    int32_t mUnused;
    int32_t mBoxTests;  // node pairs visited by BVTreeCollide
    int32_t mTriTests;  // triangle pairs tested by TriMeshContact
};

class BVTree {
public:
    explicit BVTree(bool useBaseVerts);
    ~BVTree();
    BVTree(const BVTree&) = delete;
    BVTree& operator=(const BVTree&) = delete;

    // The box of the mesh's triangles (at least one) from the chosen vertex array.
    void FindMinMax();
    // 1 after splitting into two children, 0 when the node stays a leaf.
    int Subdivide();
    void BuildHierarchy(int depth);
    // Refit after the vertices moved: every node's mesh takes cur and aux, boxes are recomputed
    // bottom-up; the partition does not change.
    void UpdateHierarchy(VERTEX* cur, VERTEX* aux);

    // Shadow ray (base vertices): true at the first leaf hit, recorded in the light's hit map.
    bool IsRayIntersect(const VERTEX* orig, const VERTEX* dir, int light);
    // Nearest hit (current vertices): the triangle's own index and *t, or -1 (t untouched).
    int RayIntersect(const VERTEX* orig, const VERTEX* dir, float* t);
    // Hair segment s0-s1 with its extent against the tree (current vertices).
    void LineIntersect(BHairBodyCDReport& report, int hair, int body, const VERTEX* s0, const VERTEX* s1,
                       long strand, long segment, const VERTEX* segMin, const VERTEX* segMax);

    bool IsLeaf() const { return !mLeft; }

    BVTree* mLeft;   // owns
    BVTree* mRight;  // owns
    int32_t mMinTris;
    int32_t mMaxDepth;
    BTriMesh* mMesh;  // the root borrows its owner's mesh; views below it are owned
    int32_t mSplitMode;
    bool mUseBaseVerts;
    float mMin[3];
    float mMax[3];
};

// Contacts between the triangles of two trees placed by their matrices (worldFromA, worldFromB;
// used for oriented boxes when a tree bounds base vertices). 0; a leaf pair's nonzero
// TriMeshContact result (1 failed append, 2 no current vertices) ends the search and is returned.
int BVTreeCollide(BCDReport* report, BVTree* a, float ma[4][4], BVTree* b, float mb[4][4]);
// Every triangle pair of two leaf meshes; 0, 1 when a contact cannot be appended, 2 when a mesh
// has no current vertices.
int TriMeshContact(BCDReport* report, BTriMesh* m1, BTriMesh* m2);
// The ray-box test of the tree on an explicit box; an origin inside the box hits.
bool IsRayIntersectBox(const float* min, const float* max, const VERTEX* orig, const VERTEX* dir);
