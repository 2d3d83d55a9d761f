// QEWeldGoals: for each of up to eight goal actors, which vertex of the goal coincides with each
// vertex of an actor (within a tolerance), so that the figure keeps the seams between its parts
// closed. The record of an actor owns its maps (engine memory) and borrows the goal actors.
//
// SetActorWeldGoalsEps(actor, goal, eps)
//   the goal's slot (added when new; nothing when eight are taken)
//   sort records (x, index) of the goal's vertices, by x
//   per vertex of the actor: bisect from the previous match, back to the first record within
//     eps in x, scan while x is within eps,
//     the first record also within eps in y and z       -> map entry, edges flagged 0x8
#pragma once

#include "Base/BGeom.h"

#include <cstdint>

class QEActor3D;
class QEScene;

constexpr int kMaxWeldGoals = 8;
constexpr uint32_t kEdgeWelded = 0x8;  // an edge touches a welded vertex

struct QEWeldGoals {
    QEWeldGoals() = default;
    QEWeldGoals(const QEWeldGoals&) = delete;
    QEWeldGoals& operator=(const QEWeldGoals&) = delete;
    // Frees the maps.
    ~QEWeldGoals();

    QEActor3D* actors[kMaxWeldGoals] = {};  // borrows
    int32_t* maps[kMaxWeldGoals] = {};      // owns: per vertex of the actor, the goal's vertex or -1
    int32_t count = 0;
};

// A goal vertex sort record: its x and its index.
struct QEWeldSortRecord {
    float x;
    int32_t index;
};

// The tolerance of the entry points without one: 1e-5.
extern float weldGoalEps;

// The goal's slot; -1 for a null argument or a full list.
int AddWeldGoalActor(QEActor3D* actor, QEActor3D* goal);
void SetActorWeldGoalsEps(QEActor3D* actor, QEActor3D* goal, float eps);
void SetActorWeldGoals(QEActor3D* actor, QEActor3D* goal);
void UpdateActorWeldGoalsEps(QEActor3D* actor, float eps);
void UpdateActorWeldGoals(QEActor3D* actor);
// The goal vertex matching v among n records sorted by x, searched from the hint position; -1.
// *position (may be null) takes the sorted position of the match, the next vertex's hint.
int findMatchingVert(const QEWeldSortRecord* records, int hint, const VERTEX* goalVerts, const VERTEX& v,
                     int n, float eps, int* position);
// -1, 0 or 1 by the records' x (the qsort comparator).
int realCompare(const void* a, const void* b);
// Do nothing.
inline void SetDocWeldGoals(QEScene*) {}
inline void SetDocWeldGoalsEps(QEScene*, float) {}
