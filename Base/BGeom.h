// GEOM: the 3D engine's polygon mesh. Vertex positions, a normal table, optional texture
// coordinates and variable-length polygon records indexing into them, with group membership as
// bit sets and a material index per polygon. The mesh owns every array (MEM_ blocks, each count
// equal to its block's used count) and its texture record; material slots borrow their `mtl`.
//
// The GEOM_ functions take the mesh first, do nothing for a null mesh and forward to the virtual
// operations, so that a derived mesh class made by a caller's GEOM_Factory can replace them.
// Whoever creates, clones or copies a mesh owns it and frees it with GEOM_Free.
#pragma once

#include "Base/BArray.h"
#include "Base/BString.h"

#include <cstdint>
#include <string>

class MEMaterial;

// A point or vector.
struct VERTEX {
    float x, y, z;
};

// A texture vertex.
struct T_VERTEX {
    float u, v;
};

// A normal (x, y, z) or a plane (a, b, c, d) with a·x + b·y + c·z + d = 0.
struct VECT4D {
    float x, y, z, w;
};

// Element types.
enum { kElemFaceOutline = 0, kElemLine = 1, kElemFace = 2, kElemPoints = 3 };
// Polygon flags.
enum { kElemDeleted = 0x1, kElemBackFacing = 0x2, kElemNoGroup = 0x8, kElemManyGroups = 0x10 };
// Mesh flags.
enum : uint32_t {
    kGeomIncluded = 0x1,
    kGeomNotCopied = 0x2,
    kGeomPolyNormalsDirty = 0x4,
    kGeomShared = 0x10
};

// One polygon record: the fixed part below, then numbGroups/32 group words. Records lie back to
// back in `elems`, GEOM::ElemSize() bytes apart.
struct ELEMENT {
    int32_t firstCorner;  // position of the first corner in sets and normSets
    int32_t numCorners;
    int32_t flags;  // kElem... flags
    int8_t type;    // kElem... type
    int16_t material;
    uint32_t smoothing;  // smoothing-group bits

    // Group slot s is bit s % 32 of word s / 32.
    uint32_t* groupBits() { return reinterpret_cast<uint32_t*>(this + 1); }
    const uint32_t* groupBits() const { return reinterpret_cast<const uint32_t*>(this + 1); }
};
static_assert(sizeof(ELEMENT) == 20, "polygon records are 20 bytes plus their group words");

// The texture range of one polygon in tsets; numCorners 0 when it has no texture coordinates.
struct T_ELEMENT {
    int32_t firstCorner;
    int32_t numCorners;
};

// The texture record of a mesh, itself a one-element block; owns its three arrays.
struct GEOM_TEX {
    T_VERTEX* tverts;
    int32_t numbTVerts;
    int32_t* tsets;  // texture vertex of each texture corner
    int32_t numbTSets;
    T_ELEMENT* telems;  // one range per polygon, in polygon order
    int32_t numbTElems;
};

// A named material slot; `mtl` is borrowed from the mesh engine, `extra` belongs to its callers.
class BGeomMaterial {
public:
    BGeomMaterial() : mtl(nullptr), extra(0) {}
    BGeomMaterial(const BGeomMaterial& other) : mtl(other.mtl), extra(other.extra), name(other.name) {}

    virtual void Destroy() { delete this; }
    virtual void SetName(const char* text);
    virtual ~BGeomMaterial() = default;
    virtual BGeomMaterial& operator=(const BGeomMaterial& other);

    MEMaterial* mtl;
    int32_t extra;
    BString name;
};

class GEOM;

// Makes meshes and material slots; a caller that needs derived classes derives a factory.
class GEOM_Factory {
public:
    virtual ~GEOM_Factory() = default;
    virtual GEOM* CreateGeom(int numbGroups);
    virtual BGeomMaterial* CreateGeomMaterial();
};

class GEOM {
public:
    GEOM();
    explicit GEOM(int numbGroups);
    GEOM(const GEOM&) = delete;
    GEOM& operator=(const GEOM&) = delete;

    virtual void Destroy() { delete this; }
    // Brings every array to its count; 0, or -2 ... -7 (from -3 on the mesh has been emptied).
    virtual int AllocMembers(bool keepMtl);
    // New counts, then AllocMembers(true); entries past the old counts are the caller's to fill.
    virtual int ReallocMembers(int32_t numbElems, int32_t numbVerts, int32_t numbSets, int withTex,
                               int numbTSets);
    virtual void Empty();
    virtual void TexEmpty();
    virtual GEOM_TEX* TexAlloc();

    // ---- group slots (BGeomGroups.cpp) ----
    // The name of slot i, or null outside the name array.
    virtual const char* GroupName(const int32_t& i);
    virtual void SetGroupName(const int32_t& i, const char* name);
    virtual int32_t NumGroupNames();
    virtual void SetNumGroupNames(const uint32_t& n);
    // The first slot named exactly `name`; -1 for none or a null or empty text.
    virtual int32_t FindGroupByName(const char* name);
    // The bit mask of the group (found, put in a free slot, or in a slot added by growing), its
    // word index in *word and the cleaned name in `cleaned` (len bytes); 0 on failure.
    virtual uint32_t AddGroupName(const char* name, int32_t* word, char* cleaned, uint32_t len);

    // ---- material slots (BGeomGroups.cpp) ----
    virtual BArray<BGeomMaterial>& Materials() { return materials; }
    virtual void SetMaterials(const BArray<BGeomMaterial>& a);
    virtual BGeomMaterial* Material(const int32_t& i);  // null out of range
    virtual int32_t NumMaterials();
    virtual void SetMaterial(const int32_t& i, const BGeomMaterial& m);
    virtual void SetMaterialMtl(const int32_t& i, const void* mtl);
    virtual void SetMaterialName(const int32_t& i, const char* name);
    virtual void SetNumMaterials(const uint32_t& n);
    // The first slot with that name, else a new slot appended; its index.
    virtual int32_t AddMaterialName(const char* name);
    // Empties the names of slots no polygon (deleted ones included) uses.
    virtual void PurgeUnusedGroups();
    // Removes the slots no polygon uses and renumbers the polygons' indices.
    virtual void PurgeUnusedMaterials();

    virtual GEOM* Clone();
    // Makes this mesh's data a copy of src's: how 0x1 copies the flags (less 0x2), 0x2 keeps mtl.
    virtual GEOM* CopyInternals(GEOM* src, int32_t how);
    // Grows the group slots to at least n (a multiple of 32), rewriting every polygon record.
    virtual void ExpandNumbGroups(int n);
    virtual ~GEOM();
    // An empty mesh with n group slots, n raised to a multiple of 32; 0, or -1 ... -5.
    virtual int AllocNumbGroups(int n);

    // Zeroes the fields of storage that holds no arrays yet; releases nothing.
    void Init();

    // Bytes per polygon record for this mesh's number of group slots.
    int ElemSize() const { return ElemSizeFor(numbGroups); }
    static int ElemSizeFor(int numbGroups)
    {
        return static_cast<int>(sizeof(ELEMENT)) + 4 * (numbGroups / 32);
    }
    ELEMENT* Elem(int32_t i)
    {
        return reinterpret_cast<ELEMENT*>(reinterpret_cast<uint8_t*>(elems) +
                                          static_cast<intptr_t>(i) * ElemSize());
    }

    VERTEX* verts;  // owns
    int32_t numbVerts;
    int32_t* sets;  // owns: vertex index of every corner
    int32_t numbSets;
    ELEMENT* elems;  // owns: numbElems records of ElemSize() bytes
    int32_t numbElems;
    GEOM_TEX* tex;  // owns; null without texture coordinates
    int32_t numbGroups;
    uint32_t flags;
    int32_t numbVNormals;
    int32_t* normSets;    // owns: normal index of every corner, 0 the default normal
    VERTEX* normals;      // owns: entry 0 is the default normal (0, 0, 1)
    VERTEX* elemNormals;  // owns: one per polygon
    BArray<BGeomMaterial> materials;
    BArray<BString> groupNames;  // one per group slot; empty = free slot

private:
    void ReleaseArrays();
};

// ---- creation and release ------------------------------------------------------------------
GEOM* GEOM_Alloc();
GEOM* GEOM_AllocNumbGroups(int numbGroups);
// A 32-slot mesh whose arrays hold zeroed entries for numbElems polygons of cornersPerElem
// corners each (and texture entries when withTex is set); null on failure.
GEOM* GEOM_PreAllocate(int32_t numbElems, int32_t cornersPerElem, int withTex);
int GEOM_Free(GEOM* g);
int GEOM_AllocMembers(GEOM* g);
int GEOM_ReallocMembers(GEOM* g, int32_t numbElems, int32_t numbVerts, int32_t numbSets, int withTex);
// A free-standing texture record with three empty arrays; null on failure.
GEOM_TEX* GEOM_TexAlloc();
void GEOM_TexFree(GEOM* g);

// ---- copies --------------------------------------------------------------------------------
GEOM* GEOM_Clone(GEOM* g);
GEOM* GEOM_Copy(GEOM* src, int32_t how);
GEOM* GEOM_CopyInternals(GEOM* dst, GEOM* src, int32_t how);

// ---- polygon building ----------------------------------------------------------------------
// Appends one polygon; 1, or 0 for a null mesh or failed storage. groupBits, tsets and normSets
// may be null (no groups, no texture corners, default normals).
int GEOM_AddElemAsSets(GEOM* g, const int32_t* sets, int32_t numCorners, const int32_t* tsets,
                       int32_t numTCorners, char type, const uint32_t* groupBits, int16_t material,
                       const int32_t* normSets, uint32_t smoothing);
// Appends count new vertices (normals and texture vertices when given) and one polygon of them.
void GEOM_AddCoords(GEOM* g, const VERTEX* coords, const T_VERTEX* tcoords, int count, char type,
                    const VERTEX* normals);
// Bridges consecutive polygons first .. end - 1 of equal corner counts with quadrilaterals.
void GEOM_LinkElements(GEOM* g, int32_t first, int32_t end);

// ---- flags ---------------------------------------------------------------------------------
void GEOM_SetPolyNormalsDirty(GEOM* g);
void GEOM_SetPolyNormalsClean(GEOM* g);
int GEOM_PolyNormalsDirty(GEOM* g);  // the mesh must exist
void GEOM_SetShared(GEOM* g, bool shared);
bool GEOM_IsShared(GEOM* g);

// ---- normals, bump spaces and facing (BGeomNormals.cpp) ----------------------------------------
// Unit directions of growing u and v; an axis with no crossing stays (0, 0, 0).
struct BUMP_SPACE {
    float uAxis[3];
    float vAxis[3];
};

struct EDGELIST;

void GEOM_GetCoords(GEOM* g, int32_t elem, VERTEX* out, int32_t* numCorners);
// Newell normal of the corner sequence (right-hand rule, length twice the area).
void GEOM_GetNormal(const VERTEX* corners, int32_t n, VECT4D* out, bool normalise);
// Unit Newell normal and d = -mean signed distance of the corners.
void GEOM_GetPleq(const VERTEX* corners, int32_t n, VECT4D* out);
int GEOM_CalcPolyNormals(GEOM* g, VERTEX* out);
void GEOM_CalcPolyCentroids(GEOM* g, VERTEX* out);
// The vertex normals (out resized, or a new MEM_ block the caller frees); null out of memory.
VERTEX* GEOM_MakeVertexNormals(GEOM* g, const VERTEX* polyNormals, VERTEX* out);
VERTEX* GEOM_MakeVertexNormalsWithEdgelist(GEOM* g, const VERTEX* polyNormals, VERTEX* out, EDGELIST* edges);
// A new MEM_ block of one BUMP_SPACE per polygon; null without a texture record.
BUMP_SPACE* GEOM_MakePolyBumpSpaces(GEOM* g);
bool GEOM_MakeVertexNormalsAndBumpSpaces(GEOM* g, const VERTEX* polyNormals, VERTEX** outNormals,
                                         const BUMP_SPACE* polyBumps, BUMP_SPACE* vertBumps);
// Facing in the x-y plane: back-facing when the signed area term is positive.
bool GEOM_IsElemBackFace(GEOM* g, int32_t elem);
// Unit normals of faces and the back-facing flags seen from the eye point (0, 0, 1.1).
int GEOM_SetBackfacing(GEOM* g, VERTEX* out);

// ---- groups and materials (BGeomGroups.cpp) ------------------------------------------------------
// White space removed; a multi-byte UTF-8 character is kept whole, and none starts after 14 bytes.
BString MakeValidGroupName(const char* text);
int32_t GEOM_FindGroupByName(GEOM* g, const char* name);
uint32_t GEOM_AddGroupName(GEOM* g, const char* name, int32_t* word, BString* cleaned);
void GEOM_PurgeUnusedGroups(GEOM* g);
// Mask of the first slot named `name` and its word; 0 and word 0 when there is none.
uint32_t GEOM_GetGroupBit(GEOM* g, const char* name, int32_t* word);
void GEOM_SetElemGroupBits(ELEMENT* elem, GEOM* g, const uint32_t* words);
void GEOM_GroupAddElem(GEOM* g, const char* name, int32_t elem, BString* cleaned);
void GEOM_GroupAddAll(GEOM* g, const char* name, BString* cleaned);
void GEOM_GroupRemoveAll(GEOM* g, const char* name);
int GEOM_GroupIncludesElem(GEOM* g, const char* name, int32_t elem);
void GEOM_GroupIncludeFromGroup(GEOM* g, const char* from, const char* to);
void GEOM_GroupExcludeFromGroup(GEOM* g, const char* from, const char* to);
void GEOM_GroupAssignSmoothingBits(GEOM* g, uint32_t bits, const char* name);
// Reverses the corners of the group's polygons (all with a null name); 0 for an unknown group.
int GEOM_GroupReverseNormals(GEOM* g, const char* name);
void GEOM_GroupIncludeFromMaterial(GEOM* g, const char* material, const char* name);
void GEOM_GroupAssignMaterial(GEOM* g, const char* material, const char* name);
void GEOM_CheckElemGroups(GEOM* g);
// A new mesh of the group's polygons and the vertices they use; null for an unknown group.
GEOM* GEOM_GetGroup(GEOM* g, const char* name, int keepGroups);
int32_t GEOM_AddMaterialName(GEOM* g, const char* name);
int32_t GEOM_MakeDefaultMaterial(GEOM* g);  // the slot "Preview"
void GEOM_PurgeUnusedMaterials(GEOM* g);
int mtlCompare(const void* a, const void* b);        // by the second 32-bit word
int idxMatMapCompare(const void* a, const void* b);  // by the leading signed 16-bit value

// ---- bounds, statistics and placement (BGeomBounds.cpp) -----------------------------------------
// Minima then maxima; the empty box has minima 1e15 and maxima -1e15.
struct BOUNDING_BOX {
    float minX, minY, minZ, maxX, maxY, maxZ;
};

void GEOM_InitBBox(BOUNDING_BOX* box);
void GEOM_IncludeVertsInBBox(const VERTEX* v, int32_t n, BOUNDING_BOX* box);
void GEOM_IncludeGeomInBBox(GEOM* g, BOUNDING_BOX* box);
// Minimum-z face counter-clockwise from +z starting at the minimum corner, then maximum-z face.
void GEOM_Build8VertsFromBBox(VERTEX out[8], const BOUNDING_BOX* box);
// Bounds of the corners of live faces (and lines) with more than two corners; outputs are
// min x, y, z, max x, y, z, centre x, y, z. Unwritten for a mesh without vertices.
void GEOM_Bounds(GEOM* g, float* minX, float* minY, float* minZ, float* maxX, float* maxY, float* maxZ,
                 float* cX, float* cY, float* cZ, bool includeLines);
void GEOM_BoundsPrecision(int step, GEOM* g, float* minX, float* minY, float* minZ, float* maxX, float* maxY,
                          float* maxZ, float* cX, float* cY, float* cZ, bool includeLines);
// Bounds of all vertices; zeros for a null or empty mesh.
void GEOM_Stats(GEOM* g, float* minX, float* minY, float* minZ, float* maxX, float* maxY, float* maxZ,
                float* cX, float* cY, float* cZ);
void GEOM_Center(GEOM* g);
void GEOM_SetFloor(GEOM* g, float floor);
void GEOM_Scale(GEOM* g, float factor);
// Centres the mesh and makes its largest extent 0.75.
void GEOM_ScaleToOne(GEOM* g);
void GEOM_Offset(GEOM* g, float dx, float dy, float dz);
void GEOM_ScaleMale(GEOM* g);
void GEOM_ScaleFemale(GEOM* g);
VERTEX* GEOM_VertsCenter(const VERTEX* v, int32_t n, VERTEX* out);
int GEOM_ComputeMaxNumEdges(GEOM* g, int32_t* out);
int GEOM_ComputeMinMaxUV(GEOM* g, T_VERTEX* minUV, T_VERTEX* maxUV);
void GEOM_ClosestPointOnLine(const VERTEX* a, const VERTEX* b, const VERTEX* p, VERTEX* out, float* distance);
int GEOM_ClosestPointOnPoly(const VERTEX* corners, int32_t n, VERTEX* point);

// ---- clean-up and winding repair (BGeomCleanup.cpp) ----------------------------------------------
class BBitArray;
class BEdgeDict;

void GEOM_ElemDelete(GEOM* g, int32_t elem);
void GEOM_DeleteElemsByGroup(GEOM* g, const char* name);
void GEOM_PurgeDeletedElems(GEOM* g);
bool GEOM_DeleteUnusedVerts(GEOM* g, bool verts, bool tverts);
// Sizes the per-polygon and per-corner arrays and clamps indices; true when the polygon-normal
// array was already sound.
bool GEOM_VerifyAndFix(GEOM* g);
void Geom_RemoveDegeneratedData(GEOM* g);
GEOM* GEOM_RemoveTexturesAndNormals(GEOM* g);
int GEOM_FlipTextureCoords(GEOM* g, int flipU, int flipV);
int GEOM_FlipPolygonWinding(GEOM* g, int32_t maxCorners);
int GEOM_MakePolyWindingConsistent(GEOM* g, int32_t maxCorners, int orientation, const VERTEX* normals,
                                   const int32_t* cornerNormals);
void TryFixOrientation(GEOM* g, int32_t elem, const VECT4D* direction);
void GEOM_TryRepairPolyWindingRecursively(GEOM* g, int32_t elem, BBitArray* visited, BEdgeDict* edges);

// ---- welding and duplicate vertices (BGeomWeld.cpp) ----------------------------------------------
struct SORT_ELEMENT {
    intptr_t index;  // position in the input array
    const VERTEX* vertex;
};

struct WELD_VERTEX {
    float x, y, z;
    float nx, ny, nz;
    intptr_t index;
    intptr_t target;  // the vertex this one is welded to
};

float GEOM_WeldTolerance();
void GEOM_SetWeldTolerance(float tolerance);
// Redirects corners to vertices within the tolerance (of the group's polygons only when named);
// map[k] receives k's target when no normals are given. 0, -1 null mesh, -2 out of memory.
int GEOM_Weld(GEOM* g, const VERTEX* normals, const char* group, int32_t* map);
int GEOM_WeldGroup(GEOM* g, const VERTEX* normals, const char* group);
int GEOM_WeldVertex(GEOM* g, const VERTEX* normals, int32_t* map);
// Sorted copies of the positions and the sort records (malloc, the caller frees them).
int GEOM_SortVerts(int32_t n, const VERTEX* v, VERTEX* out, SORT_ELEMENT** records);
int GEOM_RemoveDuplicateVerts(int32_t n, const VERTEX* sorted, const SORT_ELEMENT* records, VERTEX* unique,
                              int32_t* map, int32_t* uniqueCount);
int compareVerts(const void* a, const void* b);
int vertSortX(const void* a, const void* b);
int indexCompare(const void* a, const void* b);
int vertMapCompare(const void* a, const void* b);
int vertMapCompareNoNorm(const void* a, const void* b);
int vertSame(const void* a, const void* b);

// ---- OBJ files (BGeomObjRead.cpp, BGeomObjWrite.cpp) ---------------------------------------------
class BFile;
class BString;

typedef int (*GEOM_ProgressProc)(float fraction);  // 1 cancels the load
typedef void (*GEOM_PathTranslationProc)(BString& path, void* data);
extern GEOM_PathTranslationProc gReadWavefrontFileTranslation;
extern void* gReadWavefrontFileTranslationData;

// Finds, opens and reads an OBJ or OBZ file (one load at a time in the process); null on failure.
GEOM* GEOM_ReadWavefront(const char* path, GEOM_ProgressProc progress);
// Reads an open file: a counting pass from the current position, then from the start.
GEOM* GEOM_ReadObjFile(BFile* file, GEOM_ProgressProc progress);
void GEOM_FileStats(BFile* file, int32_t* numbVerts, int32_t* numbSets, int32_t* numbElems,
                    int32_t* numbVNormals, int32_t* numbTVerts);
// Packed geometry images: the position behind one mesh, and one block of material indices.
// `end` bounds the image; null when the image ends early.
const char* GEOM_SkipNextGeom(const char* image, const char* end, int version);
const char* GEOM_ReadNextMaterialIndexes(GEOM* g, const char* data, const char* end);
// The same path with "obj" and "obz" swapped; false for any other extension.
bool GEOM_ObjTwinPath(const char* path, std::string* twin);
// 1 when written, 0 for a null mesh or a file that cannot be opened.
int GEOM_WriteWavefrontObjFile(const char* path, GEOM* g);

// ---- uni-mesh (BGeomUniMesh.cpp) -----------------------------------------------------------------
// One name with the index it belongs to.
class NameMap {
public:
    virtual ~NameMap() = default;
    BString mName;
    int32_t mIndex = -1;
};

// Joins count meshes into a new mesh in *out (deleted polygons of the inputs are purged first):
// groups merged by name (mesh number appended with "%s:l%ld" unless keepGroupNames), materials
// by material object and given unique names ("%s:%d" unless keepMaterialNames). The vector
// arrays (one per input mesh, per vertex and per polygon) are concatenated when both their
// input and output pointers are given (new MEM_ blocks). The clone function is not used.
// 0; -1 null out, -2 no meshes, -3 ... -6 out of memory before the mesh is complete; 1 or 2 when
// a vector array cannot be made (the mesh is in *out).
int GEOM_CreateUniMesh(long count, GEOM** meshes, GEOM** out, VERTEX** vertVectors, VERTEX** outVertVectors,
                       VERTEX** polyVectors, VERTEX** outPolyVectors, int keepGroupNames,
                       int keepMaterialNames, void (*cloneMaterial)(MEMaterial*, MEMaterial*));

// What the joiner asks of a slot's material object. Materials belong to the material library,
// which Base does not link: the library installs its answers as the program starts (every program
// that makes a material links it). Without them materials keep their names.
struct GEOM_MaterialNaming {
    bool (*yieldsName)(const MEMaterial* mtl);  // gives its name up to a later slot of that name
    void (*rename)(MEMaterial* mtl, const BString& name);
};
void GEOM_SetMaterialNaming(const GEOM_MaterialNaming* naming);

// ---- extrusion and origin marker (BGeomExtrude.cpp) -------------------------------------------
// Every live line of at least two corners becomes a tube of `sides` quads per segment whose width
// runs from rootWidth to tipWidth, closed in a point at its last corner with closeTip; strandUV
// spreads the strands over the texture. 0 with the new mesh in *out; -1 null argument, -2 ... -4
// out of memory (*out unchanged).
int GEOM_ExtrudePyramidal(GEOM* src, float rootWidth, float tipWidth, long sides, bool closeTip,
                          bool strandUV, GEOM** out);
// Three lines along y, z and x from -size to size, with the material "Preview"; null out of memory.
GEOM* GEOM_MakeOriginGeom(float size);
