/*
 * Advances strand vertices by one frame of a spring simulation and prepares the per-edge and
 * per-vertex arrays it needs. Initialize sizes the arrays, builds the springs and clears the
 * captured bit, so the next SpringSimulateGroup call records the pose as rest state and returns.
 * Later calls refresh weights and pins, then let BRungeKutta4 step between two position buffers
 * that trade roles after each sub-step. The integrator carries a plain user pointer, which the two
 * thunks turn back into a StepContext to reach the installed force and constraint routines.
 */
#include "QEngine/QEDynamicsSolver.h"

#include "Base/BEdgeList.h"
#include "Base/BRungeKutta4.h"
#include "QEngine/QEActor3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

void Identity(float m[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = r == c ? 1.0f : 0.0f;
}

// The routines and data of one integrator step, handed through its user pointer.
struct StepContext {
    QEDynamicsForceProc force;
    QEDynamicsConstraintProc constraint;
    QEVertDynamicsData* data;
};

void ForceThunk(VERTEX* x, VERTEX* v, VERTEX* a, int32_t n, void* user)
{
    auto* c = static_cast<StepContext*>(user);
    if (c->force)
        c->force(x, v, a, n, c->data);
}

void ConstraintThunk(VERTEX* start, VERTEX* candidate, VERTEX* v, VERTEX* a, int32_t n, void* user,
                     float step, bool last)
{
    auto* c = static_cast<StepContext*>(user);
    if (c->constraint)
        c->constraint(start, candidate, v, a, n, c->data, step, last);
}

// Turns an allocation failure into false, so resizes can be chained with && and stop at the first
// that fails.
template <class T>
bool Resize(std::vector<T>& v, size_t n)
{
    try {
        v.resize(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

}  // namespace

// ==== QEVertDynamicsData ========================================================================

QEVertDynamicsData::QEVertDynamicsData()
{
    Identity(referenceMatrix);
}

int QEVertDynamicsData::SetNumbVerts(int32_t n)
{
    if (n < 0)
        n = 0;
    numVerts = n;
    const size_t count = static_cast<size_t>(n);
    bool ok = Resize(positionsA, count) && Resize(positionsB, count) && Resize(velocities, count) &&
              Resize(accumulators, count) && Resize(restPositions, count) && Resize(weights, count);
    // The pin bits are created by AutoWeightLines, so before its first run there is nothing to
    // resize here.
    if (ok && pinned)
        ok = pinned->SetSize(n);
    return ok ? 1 : 0;
}

EDGELIST* QEVertDynamicsData::EdgeList() const
{
    return hairProp ? hairProp->mEdgeList : edgeList;
}

void QEVertDynamicsData::SetOriginalMatrix(const float m[4][4])
{
    // The size is taken from the member because the parameter m is really a pointer to rows, whose
    // sizeof would be that of a pointer.
    std::memcpy(referenceMatrix, m, sizeof referenceMatrix);
}

void QEVertDynamicsData::BuildSprings()
{
    springs.clear();
    if (!geometry)
        return;
    for (int32_t e = 0; e < geometry->numbElems; ++e) {
        const ELEMENT* el = geometry->Elem(e);
        if (el->type != kElemLine || el->numCorners < 2 || (el->flags & kElemDeleted))
            continue;
        const int32_t* corners = geometry->sets + el->firstCorner;
        for (int32_t k = 0; k + 1 < el->numCorners; ++k) {
            // The predecessor is the spring pushed just before this one. As the first strand,
            // corners 5, 6, 7 give {5, 6, -1} and then {6, 7, 0}.
            const int32_t prev = k == 0 ? -1 : NumSprings() - 1;
            springs.push_back({corners[k], corners[k + 1], prev});
        }
    }
}

int QEVertDynamicsData::Initialize(GEOM* geom, const VERTEX* positions, EDGELIST* edges, bool autoWeight,
                                   int32_t n)
{
    if (!geom || !edges)
        return 0;
    // The springs are rebuilt below, so rest lengths from an earlier capture no longer belong to
    // them and must be measured anew.
    flags &= ~1;
    geometry = geom;
    edgeList = edges;
    SetNumbVerts(n);
    currentIsB = false;
    const size_t count = positionsA.size();
    if (positions && count > 0) {
        std::copy(positions, positions + count, positionsA.begin());
        std::copy(positions, positions + count, restPositions.begin());
        std::copy(positions, positions + count, positionsB.begin());
    }
    std::fill(velocities.begin(), velocities.end(), VERTEX{0, 0, 0});
    std::fill(accumulators.begin(), accumulators.end(), VERTEX{0, 0, 0});
    // The springs must exist before the per-edge arrays are sized, since their count comes from
    // springs.size().
    BuildSprings();
    const size_t e = springs.size();
    Resize(restLengths, e);
    Resize(springScalars, e);
    Resize(restAngles, e);
    edgeMatrices.clear();
    if (Resize(edgeMatrices, e))
        for (QEEdgeMatrix& m : edgeMatrices)
            Identity(m.m);
    if (autoWeight)
        AutoWeightLines();
    return 1;
}

// Starts from cleared pins on each run, so pins set elsewhere do not survive it. It runs again on
// every simulated frame, which lets a change to weightVertPct or stiffExpo take effect on the next
// one.
void QEVertDynamicsData::AutoWeightLines()
{
    if (!geometry || !EdgeList())
        return;
    if (!pinned)
        pinned.reset(new (std::nothrow) BBitArray(numVerts));
    if (!pinned)
        return;
    if (pinned->BitCount() != numVerts)
        pinned->SetSize(numVerts);
    pinned->ClearAllBits();
    const auto weigh = [this](int32_t v, float w) {
        if (v >= 0 && v < numVerts)
            weights[static_cast<size_t>(v)] = w;
    };
    for (int32_t e = 0; e < geometry->numbElems; ++e) {
        const ELEMENT* el = geometry->Elem(e);
        const int32_t m = el->numCorners;
        if (m <= 1)
            continue;
        const int32_t* corners = geometry->sets + el->firstCorner;
        if (el->type != kElemLine) {
            for (int32_t k = 0; k < m; ++k)
                weigh(corners[k], 0.0f);
            continue;
        }
        if (corners[0] > numVerts)
            return;
        pinned->SetBit(corners[0]);
        pinned->SetBit(corners[1]);
        // The ramp reaches 1 after f + 1 steps. With m = 10 and weightVertPct = 0.33, f is 3 and
        // step is 0.25, so t runs 0, 0.25, 0.5, 0.75, 1 and corners from the fifth on weigh 1.
        const int32_t f = static_cast<int32_t>(static_cast<float>(m) * weightVertPct);
        const float step = f < m ? 1.0f / static_cast<float>(f + 1) : 1.0f / static_cast<float>(m);
        float t = 0.0f;
        for (int32_t k = 0; k < m; ++k, t += step) {
            // An exponent of 1 keeps the ramp linear, while 0.02 lifts t = 0.25 to about 0.97, so
            // nearly the whole strand is free right after the root.
            const float w = t >= 1.0f ? 1.0f : std::pow(t, stiffExpo);
            weigh(corners[k], std::clamp(w, 0.0f, 1.0f));
        }
    }
}

// ==== QEDynamicsSolver ==========================================================================

QEDynamicsSolver::QEDynamicsSolver() : mData(new QEVertDynamicsData())
{
    QEVertDynamicsData& d = *mData;
    d.keepLengths = true;
    d.springK = 2.0f;
    d.damping = 0.05f;
    d.springDamping = 0.95f;
    d.selfForce = 0.0f;
    d.stiffExpo = 0.02f;
}

int QEDynamicsSolver::Initialize(GEOM* geom, const VERTEX* positions, EDGELIST* edges, int32_t n)
{
    return mData ? mData->Initialize(geom, positions, edges, true, n) : 0;
}

void QEDynamicsSolver::SpringSimulateGroup(QEVertDynamicsData* data, VERTEX* positions, int32_t n)
{
    if (!data || !positions)
        return;
    QEVertDynamicsData& d = *data;
    const int32_t count = std::min(n, d.numVerts);
    if (!(d.flags & 1)) {
        d.flags |= 1;
        if (count > 0) {
            std::copy(positions, positions + count, d.positionsA.begin());
            std::copy(positions, positions + count, d.positionsB.begin());
            std::copy(positions, positions + count, d.restPositions.begin());
        }
        std::fill(d.velocities.begin(), d.velocities.end(), VERTEX{0, 0, 0});
        std::fill(d.accumulators.begin(), d.accumulators.end(), VERTEX{0, 0, 0});
        for (size_t i = 0; i < d.springs.size() && i < d.restLengths.size(); ++i) {
            const QESpringEdge& s = d.springs[i];
            float len = 0.0f;
            // A spring with both ends pinned, or with an end outside the vertex range, keeps rest
            // length 0.
            if (!(d.Pinned(s.a) && d.Pinned(s.b)) && s.a >= 0 && s.b >= 0 && s.a < d.numVerts &&
                s.b < d.numVerts) {
                const VERTEX& p = d.restPositions[static_cast<size_t>(s.a)];
                const VERTEX& q = d.restPositions[static_cast<size_t>(s.b)];
                len = std::sqrt((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y) +
                                (q.z - p.z) * (q.z - p.z));
                // Coincident ends get a tiny length instead, so a stored 0 stands just for the
                // springs passed over above.
                if (len == 0.0f)
                    len = 0.0001f;
            }
            d.restLengths[i] = len;
        }
        return;
    }
    // The integrator and the write-back cover numVerts entries, so a shorter positions array is
    // refused.
    if (d.numVerts < 1 || n < d.numVerts || d.subSteps < 1)
        return;
    d.drivenPositions = positions;
    d.AutoWeightLines();
    // One frame is one unit of time; two sub-steps give h = 0.5.
    const float h = 1.0f / static_cast<float>(d.subSteps);
    StepContext context = {mForce, mConstraint, data};
    for (int32_t s = 0; s < d.subSteps; ++s) {
        VERTEX* current = d.currentIsB ? d.positionsB.data() : d.positionsA.data();
        VERTEX* next = d.currentIsB ? d.positionsA.data() : d.positionsB.data();
        BRungeKutta4(current, next, d.velocities.data(), d.accumulators.data(), d.numVerts, h, ForceThunk,
                     ConstraintThunk, &context, s == d.subSteps - 1);
        // Pinned vertices keep the driven position the caller passed in.
        for (int32_t i = 0; i < d.numVerts; ++i)
            if (!d.Pinned(i))
                positions[i] = next[i];
        // The buffer just written becomes the start of the next sub-step. After an odd number of
        // sub-steps the roles stay exchanged into the next frame, which is why the switch lives in
        // the record.
        d.currentIsB = !d.currentIsB;
    }
}
