// QEMorphCreationModeData: the state of the morph brush, one record for the whole program
// (QEScene::smMorphCreationModeData) that each new scene attaches to itself: the scene and the
// actor under the brush, the picked point and its closest vertex, radius and falloff, the
// restriction to one polygon group, the tools' settings, and the mirroring of "Custom_Morph".
// Owns the group name; borrows the scene, the actors and, while strengths are gathered, the
// examined actor's edge list and mesh. Depends on the actor and the group actor (the scene is no
// dependency provider: its destructor clears the link itself).
//
// GetAffectedVerts(out)
//   anchor and candidates (the current actor's figure, or one actor)
//   candidates touched by the brush sphere (bounds of their world-space vertices)
//   per included actor: edgeList, geometry, group bit set -> VertActionStrength(i) per vertex
//   the anchor becomes the current actor
#pragma once

#include "Base/BArray.h"
#include "Base/BDependentProvider.h"
#include "Base/BDynamicArray.h"
#include "Base/BGeom.h"
#include "Base/BString.h"

#include <cstdint>

class MEGeom;
class QEActor3D;
class QEFigure;
class QEScene;
class QETargetParm;
struct EDGELIST;

// One vertex of the brush's result. Only the first record of an actor's run carries the actor's
// internal name; the others keep whatever name their slot held.
struct QEMorphCreationModeVertData {
    BString actorName;
    int32_t vertex = -1;    // -1: not affected
    float strength = 0.0f;  // 0 .. 1; 0 when not affected
};

class QEMorphCreationModeData : public BDependentProvider {
public:
    // Mirror planes: 0 to 5 within an actor (the source side and the negated coordinate), 6 and 7
    // for a figure (left actors onto right ones and back, across x).
    enum E_MirrorType : int32_t {
        kMirrorXPositive = 0,
        kMirrorYPositive = 1,
        kMirrorZPositive = 2,
        kMirrorXNegative = 3,
        kMirrorYNegative = 4,
        kMirrorZNegative = 5,
        kMirrorFigureLeftToRight = 6,
        kMirrorFigureRightToLeft = 7
    };

    // The defaults below, no scene.
    QEMorphCreationModeData();
    // The defaults, then SetScene(scene).
    explicit QEMorphCreationModeData(QEScene* scene);
    ~QEMorphCreationModeData() override;

    // Every field back to its default; the links are dropped without being removed from the
    // objects they pointed to (a later deletion of those finds nothing to clear).
    void Init();
    // The deleted scene object stops being the current, group or pinned actor (the group name
    // empties with the group actor); then the base forgets it.
    void DeletingProvider(BDependentProvider* provider) override;

    // Replace a link; the same object again does nothing.
    void SetScene(QEScene* newScene);
    void SetActor(QEActor3D* newActor);
    // The group actor and the group name (null: empty).
    void SetGroup(QEActor3D* newGroupActor, const char* name);
    // The flag and, with a scene, its interaction mode: 4 on, 1 off.
    void SetModeOn(bool on);
    // The radius (world units) and its square.
    void SetRadius(float newRadius);
    // The current actor (as SetActor), the picked point (world space) and the closest vertex.
    void SetMagicAndClosestVert(QEActor3D* newActor, const VERTEX& point, int32_t vertex);
    // The same by internal name: null or "" drops the current actor; a name the current actor
    // already has keeps it; else FindActor (which may find none).
    void SetMagicAndClosestVert(const char* internalName, const VERTEX& point, int32_t vertex);
    // The scene's actor of exactly that internal name (null for null or ""); with the scene's
    // hand redirect on, its nearest ancestor "rHand", else "lHand", else the actor.
    QEActor3D* FindActor(const char* internalName) const;
    QEActor3D* GroupActor() const { return groupActor; }
    const BString& GroupName() const { return groupName; }

    // Whether the brush may act on the actor: a mesh with vertices, no ignored type, and either
    // no figure or the figure of the pinned and of the selected actor (each when set and another
    // actor), neither of the pair a prop.
    bool ActorIsAcceptable(QEActor3D* candidate) const;
    // Same pointer (null included), or both of one figure and neither a prop.
    static bool IsSameMorphEditingObj(QEActor3D* a, QEActor3D* b);
    // The actor's "Custom_Morph" when it is a morph target; else null.
    static QETargetParm* ActorTargetParm(QEActor3D* of);
    // The actors the brush may touch with the actor: its figure's (a new iterator, list null)
    // unless it is a prop or of no figure, else a new list of the actor alone and an iterator
    // over it. The caller deletes both. A null actor leaves both alone.
    static void CreateActorListAndIterActors(QEActor3D* of, BDynamicArray<QEActor3D*>*& list,
                                             BDynamicArrayIterator<QEActor3D*>*& iterator);
    // Strength 0 .. 1 of vertex index of the current actor while edgeList and geometry are set.
    float VertActionStrength(const int32_t& index);
    // One record per vertex of every actor the brush touches, in candidate order.
    void GetAffectedVerts(BArray<QEMorphCreationModeVertData>& out);
    // 1 - |a - b| / limit within the limit; 0 outside it or for limit <= 0.
    static float CorrelationScale(const VERTEX& a, const VERTEX& b, float limit);

    // ---- mirroring of "Custom_Morph" (QEMorphMirror.cpp); flags in argument order: not done
    // (cleared when the operation ran to its end), unmatched (a source delta found no
    // destination), ambiguous (a source delta went to several) ----
    // Strictly on the source side of an actor mirror type (0 to 5); false for others.
    static bool VertIsOnSrcSideOfMirror(const E_MirrorType& type, const VERTEX* point);
    // For a figure type (6, 7): 1 source side, -1 destination side (counterpart returned), 0 no
    // side letter or no counterpart (the actor is its own); -2 for another type, a null actor, one
    // of no figure or one the brush may not act on. *counterpart is null first.
    int FigureActorIsOnSrcSideOfMirror(const E_MirrorType& type, QEActor3D* of,
                                       QEActor3D** counterpart) const;
    // The actor type for a figure type: 0 for 6, 3 for 7 when the figure's first three acceptable
    // actors show a symmetry; else -1.
    int ActorMirrorTypeFromFigureMirrorType(QEFigure* figure, const E_MirrorType& type) const;
    // Within the actor, from its source side onto the rest (the plane included); then the actor
    // is recomputed and the current scene told 1032. Not done without Custom_Morph or for a type
    // outside 0 to 5.
    void MirrorActorMorph(QEActor3D* of, const E_MirrorType& type, bool& notDone, bool& unmatched,
                          bool& ambiguous);
    // Every moving delta of the source onto the destination's vertices whose images pair with
    // it; the destination is recomputed. Not done without meshes and both morphs.
    void MirrorFigureActorMorph(QEActor3D* source, QEActor3D* destination, const E_MirrorType& type,
                                bool& notDone, bool& unmatched, bool& ambiguous);
    // Each acceptable actor onto its counterpart or within itself; flags or-ed over the calls.
    // Not done without a figure or when it shows no symmetry (nothing is mirrored then).
    void MirrorFigureMorphs(QEFigure* figure, const E_MirrorType& type, bool& notDone, bool& unmatched,
                            bool& ambiguous);

    QEScene* scene;         // borrows; null when none
    QEActor3D* actor;       // borrows: the actor under the brush
    EDGELIST* edgeList;     // borrows while strengths are gathered: the examined actor's list
    GEOM* geometry;         // borrows while strengths are gathered: its mesh, for the groups
    bool modeOn;            // false
    int32_t closestVertex;  // -1: none
    VERTEX magicPoint;      // the brush centre, world space
    int32_t setting1;       // 1; the interactive tool's
    int32_t falloff;        // 0 closest vertex only, 1 cos², 2 cos, 3 sqrt(cos), 4 hard; else 0
    int32_t setting2;       // 0; the interactive tool's
    bool setting3;          // false; the interactive tool's
    float radius;           // 0.015 world units
    float radiusSquared;    // radius * radius
    float setting4;         // 0.002; the interactive tool's
    int32_t setting5;       // 50; the interactive tool's
    bool anySide;           // true; false: vertices facing away from the closest vertex get 0
    bool setting6;          // false; settings 6 to 10 are the interactive tool's
    bool setting7;          // true
    bool setting8;          // true
    bool setting9;          // false
    bool setting10;         // true
    bool showOtherMorphs;   // true; false (mode on): the current actor shows only "Custom_Morph"
    bool restrictToGroup;   // false
    QEActor3D* groupActor;  // borrows: whose polygon group restricts the brush
    BString groupName;
    int32_t groupIndex;      // while strengths are gathered: the group's word in the polygon records
    int32_t groupBits;       // ... and its bit there
    QEActor3D* pinnedActor;  // borrows: when set, only actors of its figure are acceptable
};

// Type ids the brush never acts on, ended by 0: an entry with zero low 16 bits also matches every
// id holding all its bits.
extern const uint32_t sMorphIgnoreTypes[];

// Whether the sphere (centre, radius) touches the box: the squared distance from the centre to
// the box (per axis to the nearer face outside the slab, 0 inside) is at most radius².
bool SphereInAxisAlignedBBox(const VERTEX& centre, const float& radius, const float& minX, const float& maxX,
                             const float& minY, const float& maxY, const float& minZ, const float& maxZ);
// Whether a polygon of the mesh whose group word wordIndex has a bit of mask uses the vertex.
bool VertInGroup(GEOM* mesh, int32_t vertex, uint32_t mask, int32_t wordIndex);
// The actor's new "Custom_Morph" made from its own mesh (all deltas zero), initial value 0 and 1
// at every key, the scene told 1037; null without scene or mesh or when no morph target came.
QETargetParm* CreateTargetParmForMorphCreation(QEActor3D* actor);

// The axis (0 x, 1 y, 2 z) across which b mirrors a, counting vertex pairs of different index;
// -1 when no axis has the most pairs alone, all counts are equal, a mesh is missing or a is empty.
int GeomAxisOfSymmetry(GEOM* a, GEOM* b);
// Distance from the vertex of the display mesh to its nearest edge neighbour, coincident ones
// (squared distance within 1e-6) passed over; 0 for a null mesh or no other neighbours.
// neighbours is the caller's scratch list.
float ClosestAdjacentDist(MEGeom* mesh, int vertex, BArray<unsigned int>& neighbours);
