// QEDynamicParentsManager: the scene's dynamic-parent actors and the chains they form, each from a
// leaf actor up through its ancestors that are dynamic-parent actors too. Owns the chains; borrows
// the scene and the actors (it is their dependent, so it hears of their deletion).
//
// The dynamics solver is not part of this system: solving a frame rebuilds stale chains, visits
// them with empty steps and raises `solved`, which the scene clears at the end of its compute step.
#pragma once

#include "Base/BArray.h"
#include "Base/BDependentProvider.h"

#include <cstdint>

class QEActor3D;
class QEScene;

// The solver's working record of one chain link; no operation of this system fills one.
struct DynamicsData {
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float force[3] = {0, 0, 0};
    float mass = 0.0f;
};

class QEDynamicChain {
public:
    QEDynamicChain() = default;

    // child: the leaf's first child actor when it has vertices; parent: the top actor's parent
    // when it has vertices and is neither "UNIVERSE" nor "BODY" (suffixes ignored).
    void FindChildAndParent();
    bool IsStartFrame(int frame) const { return frame == 0; }

    // The solver steps: present, and empty.
    void StartDynamics(int) {}
    void SolveDynamics(int) {}
    void ComputeForces(BArray<DynamicsData>&, float) {}
    void AddChoreographForces(BArray<DynamicsData>&, float) {}
    void EulerStep(float, float) {}
    void RungeKutta4Step(float, float) {}

    // Solver settings, read by nothing here.
    bool useRungeKutta = false;
    bool useChoreography = true;
    int32_t subSteps = 1;
    int32_t iterations = 15;
    double timeStep = 0.05;
    double minAngle = -1.0;
    double maxAngle = -1.0;
    QEActor3D* child = nullptr;   // borrows
    QEActor3D* parent = nullptr;  // borrows
    BArray<QEActor3D*> actors;    // borrows: the leaf first, the topmost ancestor last
    BArray<DynamicsData> startState;
    BArray<DynamicsData> endState;
    BArray<DynamicsData> stages[5];
};

class QEDynamicParentsManager : public BDependentProvider {
public:
    explicit QEDynamicParentsManager(QEScene* scene);
    ~QEDynamicParentsManager() override;

    bool Includes(QEActor3D* actor) const { return FindActorIndex(actor) >= 0; }
    int FindActorIndex(QEActor3D* actor) const;
    // Sets the actor's dynamic-parent flag, shows its six dynamics channels (making the missing
    // ones, each put first in its channel list) and lists it; nothing for an actor listed already.
    void AddDynamicParentActor(QEActor3D* actor);
    // Hides the six channels and unlists the actor; its flag and channels stay.
    void RemoveDynamicParentActor(QEActor3D* actor);
    void ReconstructDynamicChains();
    void SolveDynamics(int frame);
    void StartDynamics(int frame);
    // Unlists an actor being deleted.
    void DeletingProvider(BDependentProvider* provider) override;

    int32_t NumChains() const { return chains.Count(); }
    QEDynamicChain* Chain(int32_t i) const { return i >= 0 && i < chains.Count() ? chains[i] : nullptr; }

    bool enabled = true;
    bool chainsDirty = true;
    bool solved = false;
    QEScene* scene;             // borrows
    BArray<QEActor3D*> actors;  // borrows, each once, in the order added

private:
    void Unlist(int32_t index);
    void FreeChains();
    BArray<QEDynamicChain*> chains;  // owns
};

// The scene's compute steps: SolveDynamics at the current frame, and the solved flag cleared.
void QESolveSceneDynamicParents(QEScene* scene, bool tracking);
void QEClearSceneDynamicsSolved(QEScene* scene, bool tracking);
