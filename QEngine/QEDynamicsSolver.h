// QEDynamicsSolver: moves a group of vertices joined by spring edges one animation frame per call,
// by sub-steps of the fourth-order Runge-Kutta integrator, with a force and a constraint routine
// its owner installs. Owns its QEVertDynamicsData; the data borrows the geometry, its edge list,
// the driven positions, the collider and the hair prop.
//
// SpringSimulateGroup(data, positions, n)
//   first call after Initialize: capture the rest state, move nothing
//   later calls: weights again, then per sub-step BRungeKutta4(current -> next), write the next
//   positions of the free vertices back into positions, swap the buffers
#pragma once

#include "Base/BBitArray.h"
#include "Base/BGeom.h"

#include <cstdint>
#include <memory>
#include <vector>

class GEOM;
class QEActor3D;
class QEHairCollide;
struct EDGELIST;

// One spring edge of a strand: a nearer the root, b nearer the tip; prev the spring before it in
// the same strand, -1 for a strand's first.
struct QESpringEdge {
    int32_t a;
    int32_t b;
    int32_t prev;
};

struct QEEdgeMatrix {
    float m[4][4];
};

class QEVertDynamicsData {
public:
    // The record's own defaults; the solver sets its own after making one (QEDynamicsSolver).
    QEVertDynamicsData();

    // 0 without geometry or edge list, else 1 (also when a resize failed). Sizes everything for
    // n vertices and the geometry's strands, copies positions into both buffers and the rest
    // positions, zeroes velocities and accumulators, one identity matrix per edge; with
    // autoWeight the weights and pins of AutoWeightLines.
    int Initialize(GEOM* geom, const VERTEX* positions, EDGELIST* edges, bool autoWeight, int32_t n);
    // Resizes the five position arrays, the weights and (when present) the pins to n, keeping
    // what they held; 0 when a resize failed, else 1.
    int SetNumbVerts(int32_t n);
    // The hair prop's edge list when a hair prop is attached, else the own one.
    EDGELIST* EdgeList() const;
    void SetOriginalMatrix(const float m[4][4]);
    // Pins the first two vertices of every strand and weighs each strand's vertices from 0 at the
    // root to 1 over weightVertPct of its length (curve exponent stiffExpo); vertices of other
    // elements get weight 0.
    void AutoWeightLines();
    // Spring edges of the geometry's polyline elements in element order.
    void BuildSprings();
    int32_t NumSprings() const { return static_cast<int32_t>(springs.size()); }
    bool Pinned(int32_t i) const { return pinned && pinned->GetBit(i); }
    VERTEX* Current() { return currentIsB ? positionsB.data() : positionsA.data(); }

    std::vector<VERTEX> positionsA;
    std::vector<VERTEX> positionsB;
    std::vector<VERTEX> velocities;    // distance per frame
    std::vector<VERTEX> accumulators;  // carried through the integrator, never fed back
    std::vector<VERTEX> restPositions;
    std::vector<QEEdgeMatrix> edgeMatrices;  // per edge: rest placement to current placement
    std::vector<float> weights;              // 0 follows the driven position, 1 fully simulated
    std::vector<float> restLengths;
    std::vector<float> springScalars;  // scratch of one force evaluation
    std::vector<float> restAngles;     // radians, against the predecessor edge
    std::vector<QESpringEdge> springs;
    int32_t numVerts = 0;
    GEOM* geometry = nullptr;      // borrows
    EDGELIST* edgeList = nullptr;  // borrows
    int32_t flags = 0;             // bit 0: rest state captured
    bool currentIsB = false;
    bool keepLengths = false;
    const VERTEX* drivenPositions = nullptr;  // borrows: the positions of the last simulate call
    std::unique_ptr<BBitArray> pinned;        // owns, or none
    int32_t subSteps = 2;
    float gravity = -0.0003f;  // added to the y velocity per force evaluation
    float springK = 0.5f;
    float damping = 0.02f;
    float springDamping = 0.98f;
    float selfForce = 0.3f;
    float stiffExpo = 1.0f;
    float weightVertPct = 0.33f;
    float maxRotLenDelta = 0.32f;      // multiple of the rest length; exactly 2 turns the limit off
    QEHairCollide* collide = nullptr;  // borrows
    QEActor3D* hairProp = nullptr;     // borrows: the hair prop whose edge list is used
    float referenceMatrix[4][4];       // inverse of the hair prop's world matrix at set-up
    bool collisionsOn = false;
};

// (positions, velocities, accumulators, n, data): updates velocities and accumulators in place.
using QEDynamicsForceProc = void (*)(VERTEX* positions, VERTEX* velocities, VERTEX* accumulators, int32_t n,
                                     QEVertDynamicsData* data);
// (start, candidate, velocities, accumulators, n, data, fraction of the sub-step, last call of
// the frame): corrects the candidate positions and the velocities in place.
using QEDynamicsConstraintProc = void (*)(VERTEX* start, VERTEX* candidate, VERTEX* velocities,
                                          VERTEX* accumulators, int32_t n, QEVertDynamicsData* data,
                                          float fraction, bool last);

class QEDynamicsSolver {
public:
    // The data record with the solver's defaults; no routines.
    QEDynamicsSolver();

    // The data's Initialize with automatic weights; 0 without data.
    int Initialize(GEOM* geom, const VERTEX* positions, EDGELIST* edges, int32_t n);
    // One frame: positions are the driven positions in and the simulated ones of the free
    // vertices out.
    void SpringSimulateGroup(QEVertDynamicsData* data, VERTEX* positions, int32_t n);

    void SetForceProc(QEDynamicsForceProc proc) { mForce = proc; }
    void SetConstraintProc(QEDynamicsConstraintProc proc) { mConstraint = proc; }
    QEVertDynamicsData* Data() const { return mData.get(); }

private:
    std::unique_ptr<QEVertDynamicsData> mData;  // owns
    QEDynamicsConstraintProc mConstraint = nullptr;
    QEDynamicsForceProc mForce = nullptr;
};
