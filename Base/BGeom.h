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
    BArray<BGeomMaterial>& Materials() { return materials; }
    virtual GEOM* Clone();
    // Makes this mesh's data a copy of src's: how 0x1 copies the flags (less 0x2), 0x2 keeps mtl.
    virtual GEOM* CopyInternals(GEOM* src, int32_t how);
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
