// The hair routines of the spring solver: the force routine (springs, force fields, damping,
// gravity, the pull towards the posed hair, the weight blend) and the constraint routine (bend
// limit, segment lengths, pushing hair out of body triangles, the edge matrices), plus the rest
// bend angles. They work on the solver's QEVertDynamicsData; positions are world space.
//
// QEDoHairConstraints5
//   bend limit (edge by edge from the root, each edge's matrix carried to the next)
//   collisions on: up to kHairCollisionIterations of QEDoHairConstraints until a pass finds none
//   else one QEDoHairConstraints (length pass, collision pass)
//   UpdateHairMatrices
#pragma once

#include "Base/BGeom.h"

#include <cstdint>

class QEVertDynamicsData;

// Tuning values of the hair routines.
constexpr bool kHairKeepLengthsSwitch = true;
constexpr bool kHairBendLimitSwitch = true;
constexpr float kHairCollisionDistance = 0.005f;
constexpr float kHairPushFactor = 1.05f;
constexpr float kHairSelfForceXZ = 1.0f;
constexpr float kHairSelfForceY = 1.0f;
constexpr float kHairForceFieldScale = 0.001f;
constexpr float kHairSelfForceStep = 0.025f;
constexpr float kHairAccumulatorDecay = 0.1f;
constexpr int kHairCollisionIterations = 21;

// The force routine: updates the velocities and accumulators of the n vertices at positions.
void QECalcHairForces(VERTEX* positions, VERTEX* velocities, VERTEX* accumulators, int32_t n,
                      QEVertDynamicsData* data);
// The constraint routine: corrects the candidate positions and the velocities.
void QEDoHairConstraints5(VERTEX* start, VERTEX* candidate, VERTEX* velocities, VERTEX* accumulators,
                          int32_t n, QEVertDynamicsData* data, float fraction, bool last);
// One length pass and one collision pass.
void QEDoHairConstraints(VERTEX* start, VERTEX* candidate, VERTEX* velocities, VERTEX* accumulators,
                         int32_t n, QEVertDynamicsData* data, float fraction, bool last);
// The edge matrices from the current position buffer.
void UpdateHairMatrices(QEVertDynamicsData* data);
// The rest bend angle of every edge against its predecessor (radians).
void InitEdgeAngles(QEVertDynamicsData* data);
// The number of collisions the latest collision pass on this thread found.
int32_t QEHairCollisionCount();
