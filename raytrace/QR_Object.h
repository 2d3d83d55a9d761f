// QR_Object: one renderer object and QR_Attribute: one record of shared graphics state, with the
// chunked arrays that hold them. An array owns its chunk table and chunks; records never move
// while the array exists. An object owns its primitive data and grids (released by its free op).
#pragma once

#include "raytrace/QR_Grid.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_Types.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

struct QR_World;
struct QR_Object;

// A recursive lock around shared arrays, the bucket grid and each bucket.
struct QR_CriticalRegion {
    std::recursive_mutex mutex;
};

// Object flag values.
enum : uint32_t {
    QR_OBJECT_CULLED = 0x1,  // set together with QR_OBJECT_CULL_MARK when the object is released
    QR_OBJECT_DISPLACED = 0x2,
    QR_OBJECT_IS_PIECE = 0x4,  // a single measurable primitive
    QR_OBJECT_DICED = 0x8,
    QR_OBJECT_VERTEX_NORMALS = 0x10,  // polygons: displacement and bump bend the given normals
    QR_OBJECT_CULL_MARK = 0x2000,
    // A piece's grid edges (u = 0, u = 1, v = 0, v = 1) that meet another piece: each side dices
    // its seam on its own, so the rasteriser widens micropolygons there to close the cracks.
    QR_OBJECT_SEAM_U0 = 0x10000,
    QR_OBJECT_SEAM_U1 = 0x20000,
    QR_OBJECT_SEAM_V0 = 0x40000,
    QR_OBJECT_SEAM_V1 = 0x80000,
    QR_OBJECT_SEAMS = 0xF0000,
    QR_OBJECT_CLOSED_U = 0x100000,  // a mesh whose first and last columns meet (a full sphere)
    QR_OBJECT_POLE_V0 = 0x200000,   // a mesh whose first row rings a pole it leaves open by a hair
    QR_OBJECT_POLE_V1 = 0x400000,   // the same for its last row
    QR_OBJECT_CLOSURES = 0x700000,
    // A curve's ribbon: built across the strand as the eye sees it, so no side of it faces away.
    QR_OBJECT_RIBBON = 0x800000,
};

struct QR_Object {
    uint32_t flags;
    void* primitiveData;  // the kind's data (polygon samples, curve records), owned
    QR_Grid* grids;       // motionSamples grids, owned
    uint8_t hasStref;     // kind fields, copied to the halves of a split
    float stref[2];
    QR_Rect screenRect;  // raster pixels
    float nearestZ;      // camera depth
    uint32_t attribute;  // index into the world's attribute array
    int32_t objectId;
    int32_t splitCount;
    int32_t motionSamples;   // 0 for a new object, then 1 still or 2 moving
    float screenMoveFactor;  // 1 when the object does not move on screen
    float cocFactor;         // 1 when made; below 1 under depth of field
    int32_t owner;           // thread index working on the object, -1 when none (atomic)
    int32_t bucketRefs;      // bucket lists holding the object (atomic)
    int (*bound)(QR_World*, QR_Object*);
    int (*split)(QR_World*, QR_Object*, QR_Object** first, QR_Object** second);
    int (*dice)(QR_World*, QR_Object*);
    void (*free)(QR_World*, QR_Object*);
    float (*area)(QR_World*, QR_Object*);
    // Where a derived object comes from, the same whichever thread derived it: 0 for the front
    // end's objects, else its source's lineage mixed with its place among the source's derived.
    uint64_t lineage;
    uint32_t derived;  // objects derived from this one so far, counted by its owner
    // The front end's object this piece was split from (borrows: records stay in the object list
    // until the frame's end); null for that object itself, which counts in `pieces` the halves
    // split from it and its pieces (atomic).
    QR_Object* root;
    uint32_t pieces;
};

// An object's nearest depth: threads on other buckets read it (sorting their lists, testing
// occlusion) while the object's owner measures or dices it.
inline float QR_nearestZ(const QR_Object* object)
{
    float z;
    __atomic_load(&object->nearestZ, &z, __ATOMIC_RELAXED);
    return z;
}
inline void QR_setNearestZ(QR_Object* object, float z)
{
    __atomic_store(&object->nearestZ, &z, __ATOMIC_RELAXED);
}

// Attribute flag values.
enum : uint8_t {
    QR_ATTRIBUTE_IN_REFLECTIONS = 0x1,
    QR_ATTRIBUTE_IN_SHADOWS = 0x2,
    QR_ATTRIBUTE_CAN_BE_TRANSPARENT = 0x4,
    QR_ATTRIBUTE_MATTE = 0x8,
    QR_ATTRIBUTE_COLOUR_BEFORE_OPACITY = 0x10,
};

// Cubic basis codes of uBasis and vBasis.
enum : int32_t { QR_BASIS_HERMITE = 1, QR_BASIS_CATMULL_ROM = 2, QR_BASIS_BEZIER = 3, QR_BASIS_BSPLINE = 4 };

struct QR_Attribute {
    QR_rgbColor theColor;
    QR_rgbColor opacity;
    float textureCoordinates[8];   // s1, t1, ... s4, t4
    QR_shaderTree surface;         // owns its nodes as QR_shaderTree says
    float shadingRate;             // micropolygon edge in pixels; raised by blur
    float originalShadingRate;     // as set by the front end
    uint8_t shadingInterpolation;  // 1 constant, 2 smooth
    float motionFactor;
    uint8_t flags;  // QR_ATTRIBUTE_ bits
    QR_Transform objectToWorld, worldToObject, objectToCamera, cameraToObject, objectToScreen, screenToObject;
    QR_point3 bound0, bound1;  // x min, x max, y min, then y max, z min, z max
    float detailRange[4];
    int32_t uBasis, vBasis;  // QR_BASIS_ codes
    float cbMat_u[16], cbMat_v[16];
    int32_t uStep, vStep;
    uint8_t orientation;  // 0 left-handed, 1 right-handed
    QR_shaderTree displacement;
    float displacementBounds;  // object space
    int32_t parent;            // the record this one was copied from
};

enum {
    QR_OBJECTS_PER_CHUNK = 65536,
    QR_ATTRIBUTES_PER_CHUNK = 1024,
};

// Object i lives in chunk i / 65,536 at i mod 65,536 (9 MB of 144-byte records: a frame begin's
// one chunk stays small where allocation is costly, as in a sanitizer's allocator). Chunks are
// not initialised.
struct QR_ObjectArray {
    QR_CriticalRegion* lock = nullptr;  // made for the render, deleted after the frame
    int32_t chunkCount = 0;
    QR_Object** chunks = nullptr;
    QR_World* world = nullptr;  // borrowed: its allocator serves the chunk table

    void ClearPointers()
    {
        chunkCount = 0;
        chunks = nullptr;
        world = nullptr;
    }
    void SetWorld(QR_World* owner) { world = owner; }
    // Room for at least `objects` records: 0, -1 (no chunk table) or -2 (a chunk failed); on
    // failure the array is unchanged.
    int Alloc(unsigned long objects) { return ReAlloc(objects); }
    int ReAlloc(unsigned long objects);
    void Free();
    bool Valid() const { return chunks != nullptr; }
    void SortFrontToBack(int) {}
    void CullMarked() {}
    void UnMarkCulled() {}
    QR_Object* At(unsigned long i) const
    {
        return &chunks[i / QR_OBJECTS_PER_CHUNK][i % QR_OBJECTS_PER_CHUNK];
    }
};

// Attribute i lives in chunk i / 1,024 at i mod 1,024. Chunks are zero-filled.
struct QR_AttributeArray {
    QR_CriticalRegion* lock = nullptr;
    uint32_t chunkCount = 0;
    QR_Attribute** chunks = nullptr;
    QR_World* world = nullptr;  // borrowed, set by the owner

    void ClearPointers()
    {
        chunkCount = 0;
        chunks = nullptr;
    }
    int Alloc(unsigned long records) { return ReAlloc(records); }
    int ReAlloc(unsigned long records);
    void Free();
    bool Valid() const { return chunks != nullptr; }
    QR_Attribute* At(unsigned long i) const
    {
        return &chunks[i / QR_ATTRIBUTES_PER_CHUNK][i % QR_ATTRIBUTES_PER_CHUNK];
    }
};

// The world's object list, shared by its render-thread clones; owns the array and its lock.
struct QR_ObjectList {
    int32_t count = 0;     // objects handed out
    int32_t capacity = 0;  // objects for which chunks exist
    QR_ObjectArray array;
    QR_CriticalRegion* lock = nullptr;  // serialises additions
    // Buckets composited side by side shade a grid they share where each first needs a vertex: the
    // vertex is shaded under its object's lock, one of these picked by the record's place.
    std::mutex shadeLocks[64];
    std::mutex& ShadeLock(const QR_Object* object)
    {
        return shadeLocks[reinterpret_cast<uintptr_t>(object) / sizeof(QR_Object) % 64];
    }
};

// The world's attribute list, shared by its render-thread clones; owns the array and the holder
// counts of the shader node arrays its records hold (QR_ShaderOwnership.h).
struct QR_AttributeList {
    uint32_t capacity = 0;
    uint32_t count = 0;
    QR_AttributeArray array;
    std::unordered_map<const SMP_node*, int32_t> shaderHolders;  // under array.lock
};
