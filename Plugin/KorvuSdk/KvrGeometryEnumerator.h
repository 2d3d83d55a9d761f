// KvrGeometryEnumerator: the host's callback that receives the posed geometry of a scene, one
// actor at a time, while the scene draws its display lists; and the test of which actors it gets.
// The scene borrows the enumerator through its export-enumerator field.
#pragma once

#include <cstdint>

class GEOM;
class QEActor3D;
struct VERTEX;

// Option word bits.
enum : uint32_t {
    kEnumHideHair = 0x1,         // cleared for hair props while they are handed over
    kEnumHairVisible = 0x8,      // hair geometry arrives visible
    kEnumPopulateHair = 0x10,    // hair is grown before it is handed over
    kEnumHairFigureName = 0x20,  // hair props name their figure
    kEnumGroundVisible = 0x80    // the actor "GROUND" arrives visible
};

class KvrGeometryEnumerator {
public:
    virtual ~KvrGeometryEnumerator() = default;
    // One actor's mesh with its vertex array in world space (or local, with mLocalVerts), one
    // vertex normal per vertex and one polygon normal per polygon; names of the actor, its parent
    // and figure (null when none). 0 means success.
    virtual long Geometry(const char* internalName, const char* name, const char* parentInternalName,
                          const char* parentName, const char* figureInternalName, GEOM* mesh,
                          VERTEX* vertexNormals, VERTEX* polygonNormals) = 0;
    // Hands over what the enumerator still holds when the scene has been drawn (a unified mesh);
    // 0 means success. Enumerators that hold nothing answer 0.
    virtual long DoUniMesh() { return 0; }

    uint32_t mOptions = 0;
    int16_t mLocalVerts = 0;  // hand over the actor's own vertices instead of world space
    int16_t mMorphs = 1;      // with mLocalVerts: deformed first by every channel but joints
};

// Whether the actor's geometry goes to an enumerator: it has a mesh with vertices and polygons and
// a display edge list, is switched on, and is not a base, deformer, zone or other helper prop.
bool KvrExportableActor(QEActor3D* actor);
