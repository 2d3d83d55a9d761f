/*
 * Finds, for the vertices of one actor, the vertex of a goal actor that lies at the same place,
 * and keeps the result as an index map on the first actor. SetActorWeldGoalsEps takes the goal's
 * slot, sizes the map, sorts the goal's vertices by x and searches that order once per vertex. The
 * map runs one way, from actor to goal, while matched edges are flagged on both. The update
 * functions repeat the matching for the slots already recorded.
 */
#include "QEngine/QEWeldGoals.h"

#include "Base/BEdgeList.h"
#include "Base/BMemory.h"
#include "QEngine/QEActor3D.h"

#include <cmath>
#include <cstdlib>
#include <vector>

float weldGoalEps = 0.00001f;

QEWeldGoals::~QEWeldGoals()
{
    for (int32_t*& map : maps) {
        if (map != nullptr)
            MEM_Free(map);
        map = nullptr;
    }
}

int realCompare(const void* a, const void* b)
{
    // Compares instead of subtracting: a difference such as 0.3 would become 0 as an int and make
    // two distinct x count as equal.
    const float x = static_cast<const QEWeldSortRecord*>(a)->x,
                y = static_cast<const QEWeldSortRecord*>(b)->x;
    return x < y ? -1 : (x > y ? 1 : 0);
}

int AddWeldGoalActor(QEActor3D* actor, QEActor3D* goal)
{
    if (actor == nullptr || goal == nullptr)
        return -1;
    QEWeldGoals& w = actor->mWeldGoals;
    for (int i = 0; i < w.count; ++i) {
        if (w.actors[i] == goal)
            return i;
    }
    if (w.count == kMaxWeldGoals)
        return -1;
    w.actors[w.count++] = goal;
    goal->AddAttachment(actor);
    return w.count - 1;
}

int findMatchingVert(const QEWeldSortRecord* r, int hint, const VERTEX* goalVerts, const VERTEX& v, int n,
                     float eps, int* position)
{
    if (n <= 0)
        return -1;
    int lo, hi;
    // The hint must lie in 0 .. n - 1, as its record is read here. It only halves the choice: a
    // larger x there puts the match before it, otherwise at or after it.
    if (r[hint].x > v.x) {
        lo = 0;
        hi = hint;
    } else {
        lo = hint;
        hi = n;
    }
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (v.x > r[mid].x)
            lo = mid;
        else
            hi = mid;
    }
    // With sorted x 0, 1, 1, 2, v.x = 1 and hint 0, the bisection ends at lo = 0. That record is
    // out of tolerance, so lo moves to 1, the first of the two candidates.
    if (std::fabs(v.x - r[lo].x) >= eps)
        ++lo;
    // Every candidate within eps in x is examined, also those sorted before the hint: seams in a
    // plane of constant x (the middle of a figure) share one x.
    while (lo > 0 && lo <= n && std::fabs(v.x - r[lo - 1].x) < eps)
        --lo;
    // The step above can leave lo equal to n, so the bound is tested before the record is read.
    if (lo >= n || std::fabs(v.x - r[lo].x) >= eps)
        return -1;
    for (int j = lo; j < n && std::fabs(v.x - r[j].x) < eps; ++j) {
        const VERTEX& w = goalVerts[r[j].index];
        if (std::fabs(v.y - w.y) < eps && std::fabs(v.z - w.z) < eps) {
            if (position != nullptr)
                *position = j;
            return r[j].index;
        }
    }
    return -1;
}

namespace {

// Flags every edge of the actor's display edge list that touches the vertex.
void FlagEdges(QEActor3D* actor, int32_t vertex)
{
    EDGELIST* list = actor->mEdgeList;
    if (list == nullptr || list->edges == nullptr)
        return;
    for (int32_t e = 0; e < list->numEdges; ++e) {
        EDGE& edge = list->edges[e];
        if (edge.startVert == vertex || edge.endVert == vertex)
            edge.flags |= kEdgeWelded;
    }
}

}  // namespace

void SetActorWeldGoalsEps(QEActor3D* a, QEActor3D* b, float eps)
{
    if (a == nullptr || b == nullptr)
        return;
    const int k = AddWeldGoalActor(a, b);
    if (k < 0)
        return;
    const int32_t nA = a->mGeom != nullptr ? a->mGeom->numbVerts : 0;
    int32_t*& map = a->mWeldGoals.maps[k];
    if (map == nullptr)
        map = static_cast<int32_t*>(MEM_Alloc(nA > 0 ? nA : 1, sizeof(int32_t), 0));
    else
        map = static_cast<int32_t*>(MEM_TotalSize(map, nA));
    if (map == nullptr || nA <= 0)
        return;
    GEOM* goal = b->mGeom;
    if (goal == nullptr || goal->numbVerts <= 0 || goal->verts == nullptr) {
        // Without goal vertices every entry becomes -1, so no index from an earlier matching
        // survives.
        for (int32_t i = 0; i < nA; ++i)
            map[i] = -1;
        return;
    }
    std::vector<QEWeldSortRecord> records(static_cast<size_t>(goal->numbVerts));
    for (int32_t i = 0; i < goal->numbVerts; ++i)
        records[static_cast<size_t>(i)] = {goal->verts[i].x, i};
    if (records.size() >= 2)
        std::qsort(records.data(), records.size(), sizeof(QEWeldSortRecord), realCompare);
    // A vertex without a match leaves the hint where the last match put it, because the search
    // writes the position only on success.
    int hint = 0;
    for (int32_t i = 0; i < nA; ++i) {
        const int m = findMatchingVert(records.data(), hint, goal->verts, a->mGeom->verts[i],
                                       static_cast<int>(records.size()), eps, &hint);
        map[i] = m;
        if (m >= 0) {
            FlagEdges(a, i);
            FlagEdges(b, m);
        }
    }
}

void SetActorWeldGoals(QEActor3D* actor, QEActor3D* goal)
{
    SetActorWeldGoalsEps(actor, goal, weldGoalEps);
}

void UpdateActorWeldGoalsEps(QEActor3D* actor, float eps)
{
    if (actor == nullptr)
        return;
    for (int i = 0; i < actor->mWeldGoals.count; ++i) {
        if (actor->mWeldGoals.actors[i] != nullptr)
            SetActorWeldGoalsEps(actor, actor->mWeldGoals.actors[i], eps);
    }
}

void UpdateActorWeldGoals(QEActor3D* actor)
{
    UpdateActorWeldGoalsEps(actor, weldGoalEps);
}
