// MEGeom: the display mesh of the mesh engine: one GEOM plus what drawing needs beside it:
// polygon and vertex normals, centres, transformed positions, crease vertices that split vertices
// along creases and seams, the edge list, drawing lists sorted by material and a polygon/vertex
// cursor. Owns the GEOM unless mGeomIsShared, every MEM block it allocates (normals only while
// external normals are off) and the sorted lists; borrows mSavedVerts and mVertColors.
//
// Vertex numbering: 0 .. V-1 are the mesh's vertices, V .. V+K-1 the K crease vertices, whose
// positions follow the mesh's own in the same vertex array (in its spare room: the GEOM's count
// stays V). Every per-vertex array here is indexed the same way.
//
// Sources: MEGeom.cpp (data, cursor, edits), MEGeomNormals.cpp (plain normals),
// MEGeomCreases.cpp (edge list, creases, creased normals, RebuildLists), MEGeomDrawLists.cpp
// (sorted lists, MESetIterator, groups, facing), MEGeomSubdiv.cpp (Catmull-Clark).
//
// Process-wide: mObeyNormals and the sorting scratch lists; used from the engine's thread only.
#pragma once

#include "Base/BArray.h"
#include "Base/BGeom.h"
#include "MEngine/source/MEEdgeList.h"

#include <cstdint>

struct EDGELIST;

enum : uint32_t {
    kMEGeomCreasesValid = 0x1,
    kMEGeomAngleCreases = 0x2,
    kMEGeomExternalNormals = 0x8,
    kMEGeomSorted = 0x10,
    kMEGeomTransparent = 0x20,
    kMEGeomCreasing = 0x80,
    kMEGeomHasLines = 0x100,
    kMEGeomHasPoints = 0x200
};

// Transparency at or below this counts as opaque when sorting.
const float kMEMat_MinTransParency = 0.01f;

// One sortable polygon.
struct MEElemRec {
    int32_t poly;
    int32_t materialKey;
    int32_t orderKey;
};

class MEGeom {
public:
    // One run of sorted elements of equal keys.
    struct SetState {
        int32_t count = 0;
        int32_t materialKey = 0;
        int32_t orderKey = 0;
    };

    MEGeom();
    explicit MEGeom(GEOM* geom);     // takes a copy
    explicit MEGeom(MEGeom* other);  // reported: Clone is the copying operation
    MEGeom(const MEGeom&) = delete;
    MEGeom& operator=(const MEGeom&) = delete;
    virtual ~MEGeom();

    // ---- construction and copying (MEGeom.cpp) ----
    MEGeom* Clone(bool copyGeom);
    int SetGeom(GEOM* geom, bool copy);
    void Empty();
    int SetSizeFor(int numVerts, int numPolys, int numIndices);
    int ReadWavefront(char* path, int (*progress)(float));

    // ---- accessors ----
    int NumPolys() const;
    int NumVerts(bool withCreaseVerts) const;
    VERTEX* Verts() const;
    VERTEX* Vertex(int i) const;
    VERTEX* VertNormals() const { return mVertNormals; }
    VERTEX* VertNormal(int i) const;
    VERTEX* PolyNormal(int i) const;
    ELEMENT* Polygon(int i) const;
    int OrigVertIndex(int i) const;
    VERTEX* TransformedVerts() const { return mTransformedVerts; }
    VERTEX PolyCenter(int i) const;
    static bool ObeyNormals() { return mObeyNormals; }
    static void SetObeyNormals(bool on) { mObeyNormals = on; }
    bool GetBounds(float* minX, float* minY, float* minZ, float* maxX, float* maxY, float* maxZ, float* cX,
                   float* cY, float* cZ);
    int NumGeomMaterials() const;
    const char* MaterialName(int i) const;
    void* MaterialPointer(int i) const;
    void SetMaterialPointer(int i, void* material);
    bool VerifyGeomMaterials() const;

    // ---- polygon and vertex cursor ----
    void SetCurrentPoly(int p);
    int BeginPolyVertexLoop(int p);
    VERTEX* NextPolyVert();
    VERTEX* CurPolyVert() const;
    VERTEX* CurPolyVertCoords() const;
    VERTEX* CurPolyVertNormalPerVert() const;
    VERTEX* CurPolyVertexColorPerVert() const;
    bool CurPolyVertTexCoord(float& u, float& v) const;
    bool CurPolyTexCoords(float* u, float* v, int n) const;
    VERTEX* CurPolyNormal() const;
    bool CurPolyIsFace() const;
    bool CurPolyIsLine() const;
    bool CurPolyIsPoint() const;
    void* CurrentPolyMaterial() const;

    // ---- vertex arrays and normals ----
    VERTEX* SetTemporaryVertArray(VERTEX* verts);
    void RestoreOrigVertArray();
    void AllocTransformedVerts();
    void Transform(float (*m)[4]);
    void SetUseExternalNormals(bool on);
    void ComputePolyCenters();
    void ComputePolyCentroids(VERTEX* out);
    void ClearPolyCenters();
    void ClearEdgeSmoothing();

    // ---- mesh edits (flag the current scene) ----
    void Scale(float factor);
    void Center();
    void Weld(float tolerance);

    // ---- plain normals (MEGeomNormals.cpp) ----
    VERTEX* ComputeNonCreasedNormals();

    // ---- creases (MEGeomCreases.cpp) ----
    int BuildEdgeList();
    int GenerateCreaseData(EDGELIST* list);
    VERTEX* ComputeCreasedNormals(VERTEX* polyNormals, VERTEX* vertNormals);
    int MakeVertexNormals(EDGELIST* list);
    bool ComputeAllNormals();
    bool RebuildLists();
    void UpdateCreaseVerts();
    VERTEX* UpdateArbVertArrayForCreases(VERTEX* verts);

    // ---- drawing lists and edge queries (MEGeomDrawLists.cpp) ----
    void SortGeomData();
    int CopyGroupsAndMaterials(MEGeom* other);
    int CreateGroupsByProximity(MEGeom* other);
    int FindClosestUnflaggedEdge(VERTEX* point);
    bool PolyIncludesVertex(long poly, long vert);
    bool EdgeIncludesVertex(long edge, long vert);
    void ComputeBackfacingToVertex(const VERTEX* eye);

    // ---- subdivision (MEGeomSubdiv.cpp) ----
    int SubdivideCatmullClark(MEGeom* dst);

    GEOM* mGeom;                // owns unless mGeomIsShared
    ELEMENT* mCurPoly;          // borrows: the cursor's polygon record
    T_ELEMENT* mCurTexPoly;     // borrows: its texture range, or null
    VERTEX* mSavedVerts;        // borrows: the mesh's own positions while a temporary array is in
    VERTEX* mTransformedVerts;  // owns (MEM)
    VERTEX* mVertNormals;       // owns (MEM) unless kMEGeomExternalNormals
    VERTEX* mPolyNormals;       // owns (MEM) unless kMEGeomExternalNormals
    VERTEX* mPolyCenters;       // owns (MEM), or null
    VERTEX* mVertColors;        // borrows: the caller's colours, or null
    int32_t* mCurPolyVerts;     // borrows: the cursor's run of vertex indices
    int32_t* mCurPolyNormalIndices;
    int32_t* mCurPolyTexIndices;
    int32_t mCurPolyIndex;
    uint32_t mFlags;
    float mCreaseAngle;  // degrees
    MEEdgeList mEdgeList;
    int32_t mCurVert;  // corner of the cursor, -1 for none
    int32_t mCurPolyNumVerts;
    bool mGeomIsShared;
    // Sorted drawing lists (owned, new[]); four and three vertex indices per quad and triangle.
    int32_t* mQuadVerts;
    int32_t* mTriVerts;
    int32_t* mPolyList;
    int32_t* mLineList;
    int32_t* mPointList;
    int32_t* mQuadList;
    int32_t* mTriList;
    int32_t mQuadCount;
    int32_t mTriCount;
    int32_t mPolyCount;
    int32_t mLineCount;
    int32_t mPointCount;
    BArray<SetState> mQuadSets;
    BArray<SetState> mTriSets;
    BArray<SetState> mPolySets;
    BArray<SetState> mLineSets;
    BArray<SetState> mPointSets;
    float* mCreaseTexCoords;      // owns (MEM): (u, v) per vertex including crease vertices
    int32_t* mCreaseVertIndices;  // owns (MEM): the vertex-index list with crease vertices in
    int32_t* mCreaseOrigVerts;    // owns (MEM): the base vertex of each crease vertex
    int32_t mNumCreaseVerts;

private:
    void Init();
    void ClearCursor();
    void DeleteSortedArrays();
    // Texture coordinate of corner `corner` of polygon p ((0, 0) outside its range); false
    // without a usable texture range.
    bool PolyCornerTexCoord(int p, int corner, float* u, float* v) const;
    // The current polygon's texture coordinate at a corner, (0, 0) when it has none.
    void CurCornerTexCoord(int corner, float* u, float* v) const;
    // The vertex of the current corner; -1 without one (reported without a polygon or array).
    int32_t CurCornerVertex(bool arrayPresent) const;
    static void FlagSceneChanged();
    // Makes p a block of n used elements (a zeroed one when p is null). False, p untouched and
    // still its old size, when that fails: growing can fail with the old block kept.
    static bool SizeVertexBlock(VERTEX*& p, int n);
    // Crease generation's passes (MEGeomCreases.cpp): edges classified, the split edges counted;
    // the crease arrays sized (positions may move: `positions` gets the array that takes them);
    // crease vertices made and swept round their fans; texture coordinates; the normals.
    int32_t ClassifyCreaseEdges();
    bool IsTextureSeam(const MEEdge& e) const;
    int AllocCreaseData(EDGELIST* list, int32_t splitEdges, VERTEX** positions);
    void SplitCreaseVertices(VERTEX* positions, int32_t splitEdges);
    void SweepCreaseFan(MEEdge& edge, int v, int n);
    void SetCreaseTexCoords();
    void UpdateCreasedNormals(EDGELIST* list);

    static bool mObeyNormals;
};

// Merges the face runs of a sorted display mesh: runs of equal keys follow one another.
class MESetIterator {
public:
    explicit MESetIterator(MEGeom* geom);
    MESetIterator* Next();

    int32_t mType;  // 0 none, 1 quads, 2 triangles, 3 polygons
    int32_t mSetIndex;
    int32_t mMaterialKey;
    int32_t mOrderKey;
    MEGeom* mGeom;  // borrows
    int32_t mQuadSet;
    int32_t mTriSet;
    int32_t mPolySet;
};

// ---- free functions ----
// Newell normal of one polygon; unit length with `normalize`, (0, 0, 0) when degenerate.
void MEComputePolyNormal(GEOM* geom, long poly, unsigned char normalize, VERTEX* out);
// One normal per polygon; (0, 0, 1) for point polygons and those of at most 2 corners.
void MEComputePolygonNormals(GEOM* geom, unsigned char normalize, VERTEX* out);
// Orders elements by orderKey ascending, then materialKey descending: -1, 0 or 1.
int compareMEElemRec(const void* a, const void* b);
// Orders proximity records (three 32-bit fields, then a float distance) by distance.
int proxInfoSortDist(const void* a, const void* b);
// The text after the path's last full stop into ext; null (ext empty) without one.
char* MEGetExtension(char* path, char* ext);
