// QESimObject: the cloth simulator's record of one object in a cloth simulation (cloth actor, cloth
// figure or collision object): its vertex-group roles, the excluded body parts of a collision figure
// and the decoration data that carries non-simulated parts of a cloth mesh along with the cloth.
// Borrows the scene object and the cloth channel; owns its name lists and decoration arrays. Beside
// it the solver-side settings record, the solver callback and the free decoration helpers.
//
// Positions: the soft preparation finds anchors on the base mesh (QEActor3D::mGeom); everything
// else reads and writes the world-space positions of the actor's edge list (mEdgeList->workVerts),
// and a vertex's neighbours are the other ends of its edge-list edges, in edge-block order.
#pragma once

#include "Base/BArray.h"
#include "Base/BArrayString.h"
#include "Base/BBitArray.h"
#include "Base/BDependentProvider.h"
#include "Base/BGeom.h"

#include <cstdint>

class QEActor3D;
class QEClothDynamicsParm;
class QEClothSimulator;
class QESceneObject;

// One decorated vertex and, for the first entry of a rigid piece, the piece's reference frame.
struct DecalVert {
    int32_t vertex = 0;
    int32_t anchor = 0;           // the cloth vertex the decoration hangs on (rigid: first entry only)
    int32_t polygon = -1;         // rigid, first entry: the reference polygon in the base mesh
    int32_t edgeEnd = -1;         // first frame vertex; -1 when no frame could be built
    int32_t sideEnd = -1;         // second frame vertex; -1 when no frame could be built
    BArray<int32_t> neighbours;   // the anchor's usable neighbours, in edge order
    BArray<VERTEX> fanCoords;     // rigid: (a, b, c) in each fan triangle's frame
    float coords[3] = {0, 0, 0};  // soft: (a, b, c) in the frame of its own triangle
};

class QESimObject : public BDependentProvider {
public:
    QESimObject();
    ~QESimObject() override;

    // Drops the provider from this object's providers and forgets the cloth channel.
    void DeletingProvider(BDependentProvider* provider) override;

    // Keeps the scene object; there is no solver, so no solver mesh is made. 0 for success.
    int CreateStichMesh(QEClothSimulator* simulator, QESceneObject* object, float centimetresPerUnit);
    // The conversions between the scene mesh and the solver's mesh: nothing to convert without a solver.
    void KorvuToStitchMesh(float centimetresPerUnit);
    void SticthToKorvuMesh();
    void SticthToKorvuMesh(int32_t frame);
    void SticthToKorvuMesh(VERTEX* verts);

    // Soft decorations ("_softDecorated_"): every vertex follows a small triangle of nearby cloth.
    // A vertex whose anchor has fewer than two usable neighbours gets no frame and is left where it is.
    void PreProcessSoftDecorations();
    void PostProcessSoftDecorations();
    // Rigid decorations ("_rigidDecorated"): every connected piece follows one polygon of the cloth.
    // A piece whose reference polygon has fewer than three corners is left unmoved.
    void PreProcessRigidDecorations();
    void PostProcessRigidDecorations();

    QESceneObject* sceneObject = nullptr;         // borrows
    void* solverMesh = nullptr;                   // always null: there is no solver
    QEClothDynamicsParm* clothChannel = nullptr;  // borrows; this object is its dependent
    BArrayString fixOnBodyGroups;                 // ["_constrained_"]
    BArrayString choreGraphedGroups;              // empty
    BArrayString transformGroups;                 // ["_choreographed_"]
    BArrayString dynamicGroups;                   // empty
    int32_t curDynamicGroupIndex = 0;
    BArrayString excludedNames{true};  // sorted: body parts left out of a collision figure
    bool subMeshChanged = false;
    int32_t transitionFrames = 0;  // draping frames before the start
    bool changed = false;
    BArray<DecalVert> softDecorations;
    BArray<BArray<DecalVert>> rigidDecorations;
    bool softPrepared = false;

private:
    // The scene object as an actor with a mesh and world positions; null (reported) otherwise.
    QEActor3D* DecoratedActor(int line) const;
};

// Solves M·s = (x, y, z) by Cramer's rule in single precision; M by rows. The determinant is not
// tested: a singular matrix gives non-finite results. Always true.
bool Linear3x3Solver(const float m[3][3], float x, float y, float z, float& s0, float& s1, float& s2);

// Takes the piece connected by mesh edges that holds the lowest vertex of `remaining` out of it,
// breadth-first over vertices of `decorated`. False, with an empty list, when remaining is empty.
bool SubDivideDecorated(QEActor3D* actor, const BBitArray& decorated, BBitArray& remaining,
                        BArray<int32_t>& out);

// Edges shorter than this (scene units) make a polygon "tough".
extern const float minEdgeLength;
// Puts every live face with a fan-triangle edge shorter than minEdgeLength into the polygon group
// "tough" (base positions).
void CheckGeomtry(QEActor3D* actor);
// Labels the reference polygon of rigid piece i with the polygon group "rigidSet<i>".
void PreProcessRigidDecorations(QEActor3D* actor);

// The solver's engine settings; only gravity has a meaning known here (cm/s², down).
struct StitchEngineSetting {
    float setting1 = 1.0f;
    bool setting2 = true;
    bool setting3 = false;
    uint32_t setting4 = 0;
    bool setting5 = true;
    uint32_t setting6 = 0;
    int32_t setting7 = 2147483647;
    float setting8 = 30.0f;
    int32_t setting9 = 1;
    float setting10 = 0.02f;
    uint32_t setting11 = 0;
    uint32_t setting12 = 0;
    float gravity = -980.0f;
    bool setting14 = true;
    float setting15 = 0.5f;
};
extern StitchEngineSetting myEngineSetting;

// Resets the material values of myClothProperties and myBodyProperties to the solver's defaults;
// the record names and reserved fields stay.
void InitMeshProperties();

// The solver's callback interface.
class StitchEngineCallback {
public:
    virtual void step_callback(int32_t step) = 0;
    virtual void frame_callback(int32_t frame) = 0;
    virtual bool escape_callback(int32_t value) = 0;
    virtual int32_t local_progress_callback(int32_t value) = 0;
    virtual ~StitchEngineCallback() = default;
};

// Never asks the solver to stop and always lets it go on.
class QEStitchEngineCallback : public StitchEngineCallback {
public:
    void step_callback(int32_t) override {}
    void frame_callback(int32_t) override {}
    bool escape_callback(int32_t) override { return false; }
    int32_t local_progress_callback(int32_t) override { return 1; }
};
