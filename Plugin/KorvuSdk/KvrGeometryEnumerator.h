// KvrGeometryEnumerator: the host's callback that receives the posed geometry of a scene, one
// actor at a time, while the scene draws its display lists; and the test of which actors it gets.
// The scene borrows the enumerator through its export-enumerator field.
#pragma once

#include <cstdint>

class GEOM;
class QEActor3D;
struct VERTEX;

// The option word: the flags of KvrScene::EnumerateGeometries, read by the engine's actors and by
// the export enumerator alike. Any bit set puts the export enumerator between engine and host.
enum : uint32_t {
    kEnumTessellate = 0x1,          // polygons split to the polygon size; hair strands are not split
                                    // (a hair prop's box in box display is)
    kEnumWeld = 0x2,                // a unified mesh's coincident vertices welded
    kEnumUnified = 0x4,             // each figure's meshes handed over as one unified mesh
    kEnumHair = 0x8,                // hair props arrive; without it their export bit is clear
    kEnumPopulateHair = 0x10,       // hair is grown before it is handed over
    kEnumHairPyramids = 0x20,       // hair arrives as extruded pyramids and names its figure
    kEnumKeepMaterialNames = 0x40,  // merged meshes keep duplicate material names
    kEnumGround = 0x80              // the actor "GROUND" arrives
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
