/*
 * Simulates strand hair with springs, one scene frame at a time, and runs that simulation over the
 * whole timeline. RecalculateDynamics steps the movie; computing the hair at a frame reaches
 * DoWorldVertMunge, which sets up the solver on the first call and later steps it and stores the
 * frame. The force routine changes velocities and the constraint routine corrects candidate
 * positions, both on the solver's shared QEVertDynamicsData. The edge matrices left by one step
 * feed the bend limit of the next. Springs have to be listed from the root outwards, because an
 * edge builds on its predecessor.
 */
#include "QEngine/QEHairDynamicsParm.h"

#include "Base/BEdgeList.h"
#include "Base/BMath.h"
#include "Base/BMatrix.h"
#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEDynamicsSolver.h"
#include "QEngine/QEForceField.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHairCollide.h"
#include "QEngine/QEHairDynamicsSim.h"
#include "QEngine/QEHairGrowthGroup.h"
#include "QEngine/QEHairProp.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEScene.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

namespace {

// Per thread: the routines run on the thread that computes the scene.
thread_local int32_t tCollisionCount = 0;

VERTEX Sub(const VERTEX& a, const VERTEX& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

VERTEX Add(const VERTEX& a, const VERTEX& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

VERTEX Scale(const VERTEX& v, float s)
{
    return {v.x * s, v.y * s, v.z * s};
}

float QEHairDynamicsParmSimDot(const VERTEX& a, const VERTEX& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float QEHairDynamicsParmSimLength(const VERTEX& v)
{
    return std::sqrt(QEHairDynamicsParmSimDot(v, v));
}

VERTEX Unit(const VERTEX& v)
{
    const float l = QEHairDynamicsParmSimLength(v);
    return l > 0.0f ? Scale(v, 1.0f / l) : VERTEX{0.0f, 0.0f, 0.0f};
}

VERTEX QEHairDynamicsParmSimCross(const VERTEX& a, const VERTEX& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

VERTEX Times(const VERTEX& p, const float m[4][4])
{
    VERTEX out;
    MAT_VertTransform(&p, &out, 1, m);
    return out;
}

// out = T(-p) · m · T(p): m about the point p.
void AboutPoint(const VERTEX& p, const float m[4][4], float out[4][4])
{
    // Points are row vectors, so the left factor acts first: p goes to the origin, m acts there,
    // and p goes back.
    float to[4][4], back[4][4], t[4][4];
    MAT_Translate(-p.x, -p.y, -p.z, to);
    MAT_Translate(p.x, p.y, p.z, back);
    MAT_Concat4x4(to, m, t);
    MAT_Concat4x4(t, back, out);
}

// m = m · T(v).
void PostTranslate(float m[4][4], const VERTEX& v)
{
    float t[4][4];
    MAT_Translate(v.x, v.y, v.z, t);
    MAT_Concat4x4(m, t, m);
}

// The rotation turning direction u onto v; identity when either is zero.
void Align(VERTEX u, VERTEX v, float out[4][4])
{
    if (QEHairDynamicsParmSimDot(u, u) == 0.0f || QEHairDynamicsParmSimDot(v, v) == 0.0f) {
        MAT_Identity(out);
        return;
    }
    MAT_AlignVectors(&u, &v, out);
}

bool InRange(const QEVertDynamicsData&, const QESpringEdge& e, int32_t n)
{
    return e.a >= 0 && e.b >= 0 && e.a < n && e.b < n;
}

// Without driven positions the fallback comes back, so a caller passing its own positions sees a
// gap of zero and applies no pull.
VERTEX Driven(const QEVertDynamicsData& d, int32_t i, const VERTEX* fallback)
{
    return d.drivenPositions != nullptr ? d.drivenPositions[i] : fallback[i];
}

// The shortest of the four per-edge arrays decides, so an index below the result is valid in each
// of them.
int32_t EdgeCount(const QEVertDynamicsData& d)
{
    return static_cast<int32_t>(
        std::min({d.springs.size(), d.restLengths.size(), d.springScalars.size(), d.edgeMatrices.size()}));
}

QEForceFieldManager* SceneFields()
{
    QEScene* scene = QEScene::msCurrentScene;
    if (scene == nullptr || scene->mForceFieldManager == nullptr || scene->mForceFieldManager->Count() == 0)
        return nullptr;
    return scene->mForceFieldManager;
}

// Pushes the vertices of every hit segment out along the hit triangle's normal.
void CollisionPass(VERTEX* candidate, VERTEX* velocities, int32_t n, QEVertDynamicsData& d, float fraction)
{
    auto* prop = dynamic_cast<QEHairProp*>(d.hairProp);
    if (prop == nullptr || prop->mGeom == nullptr || prop->mEdgeList == nullptr)
        return;
    // Lends the candidate positions to the prop while Collide runs. The pointer has to go back
    // because the buffer is the caller's, and the flags go back so that the prop keeps its earlier
    // state.
    VERTEX* saved = prop->mEdgeList->workVerts;
    const uint32_t savedFlags = prop->mFlags;
    prop->mEdgeList->workVerts = candidate;
    d.collide->Collide();
    prop->mEdgeList->workVerts = saved;
    prop->mFlags = savedFlags;
    const BHairBodyCDReport& report = d.collide->mHairReport;
    // Counts the reported pairs, including those the loop passes over, so QEDoHairConstraints5
    // repeats until the report itself is empty or its turns run out.
    tCollisionCount = report.mPairs.Count();
    GEOM* hair = prop->mGeom;
    for (int32_t k = 0; k < report.mPairs.Count(); ++k) {
        const BHairBodyCollisionPair& hit = report.mPairs[k];
        if (hit.mStrand < 0 || hit.mStrand >= hair->numbElems)
            continue;
        const ELEMENT* e = hair->Elem(hit.mStrand);
        if (hit.mSegment < 0 || hit.mSegment >= e->numCorners)
            continue;
        // The segment is taken to run from v to v + 1, so the vertices of a strand must be
        // numbered consecutively.
        const int32_t v = hair->sets[e->firstCorner + hit.mSegment];
        if (v < 0 || v + 1 >= n)
            continue;
        QECDObject* body = d.collide->Object(hit.mBodyId);
        QEActor3D* actor = body != nullptr ? body->mActor : nullptr;
        EDGELIST* list = actor != nullptr ? actor->mEdgeList : nullptr;
        if (list == nullptr || list->polyNormals == nullptr || hit.mPoly < 0 || actor->mGeom == nullptr ||
            hit.mPoly >= actor->mGeom->numbElems)
            continue;
        const VERTEX normal = list->polyNormals[hit.mPoly];
        const VERTEX point = {hit.mX, hit.mY, hit.mZ};
        for (const int32_t j : {v + 1, v}) {
            const float dist = QEHairDynamicsParmSimDot(Sub(candidate[j], point), normal);
            if (!(dist < kHairCollisionDistance))
                continue;
            // dist is negative behind the triangle. With a unit normal, a vertex at -0.02 is
            // pushed by 0.021 and ends 0.001 in front; one at 0.004 gets the minimum push, 0.005 *
            // 1.05 = 0.00525. The factor above 1 carries a deep vertex past the plane, not just
            // onto it.
            const float push = std::max(std::fabs(dist), kHairCollisionDistance) * kHairPushFactor;
            candidate[j] = Add(candidate[j], Scale(normal, push));
            velocities[j] = Add(velocities[j], Scale(normal, push * fraction));
        }
    }
}

}  // namespace

// The counter is per thread. QEDoHairConstraints5 zeroes it only when collisions are on, so a step
// without them leaves the earlier count standing.
int32_t QEHairCollisionCount()
{
    return tCollisionCount;
}

// Reads X and changes V, A and the spring factors. The factors are finished before the velocities
// change, so they do not depend on the order of the edges.
void QECalcHairForces(VERTEX* X, VERTEX* V, VERTEX* A, int32_t n, QEVertDynamicsData* data)
{
    if (data == nullptr || X == nullptr || V == nullptr || A == nullptr)
        return;
    QEVertDynamicsData& d = *data;
    n = std::min(n, d.numVerts);
    const int32_t edges = EdgeCount(d);
    const VERTEX zero = {0.0f, 0.0f, 0.0f};
    // Spring factors.
    for (int32_t i = 0; i < edges; ++i) {
        const QESpringEdge& e = d.springs[static_cast<size_t>(i)];
        float s = 0.0f;
        if (InRange(d, e, n)) {
            const bool pa = d.Pinned(e.a), pb = d.Pinned(e.b);
            const VERTEX xa = pa ? Driven(d, e.a, X) : X[e.a];
            const VERTEX xb = pb ? Driven(d, e.b, X) : X[e.b];
            const VERTEX va = pa ? zero : V[e.a];
            const VERTEX vb = pb ? zero : V[e.b];
            const float L = QEHairDynamicsParmSimLength(Sub(xb, xa));
            // An edge of zero length has no direction and keeps the factor 0. Dividing by L lets
            // the force pass multiply the plain edge vector: with springK 0.5, L 1.2, rest length
            // 1.0 and equal velocities, s is -0.1 / 1.2, and the force has size 0.1 and draws the
            // ends together.
            if (L != 0.0f)
                s = -(d.springK * (L - d.restLengths[static_cast<size_t>(i)]) -
                      d.springDamping * QEHairDynamicsParmSimDot(Sub(va, vb), Sub(xa, xb))) /
                    L;
        }
        d.springScalars[static_cast<size_t>(i)] = s;
    }
    // Force fields at the scene's current frame.
    if (QEForceFieldManager* fields = SceneFields()) {
        QEMovie* movie = QEScene::msCurrentScene->mMovie;
        const float time = movie != nullptr ? movie->GetCurrentFrame() : 0.0f;
        // Comes before the damping, so the field's share is damped in the same step; what it gives
        // a pinned vertex is overwritten below.
        for (int32_t j = 0; j < n; ++j)
            V[j] = Add(V[j], Scale(fields->Force(time, X[j], V[j]), kHairForceFieldScale));
    }
    // Damping, gravity, decay and the pull towards the driven position.
    for (int32_t j = 0; j < n; ++j) {
        const VERTEX driven = Driven(d, j, X);
        if (d.Pinned(j)) {
            // The velocity of a pinned vertex is exactly its gap to the driven position, whatever
            // it was before, so earlier forces have no effect on it.
            V[j] = Sub(driven, X[j]);
            A[j] = zero;
            continue;
        }
        V[j] = Scale(V[j], 1.0f - d.damping);
        V[j].y += d.gravity;
        A[j] = Scale(A[j], kHairAccumulatorDecay);
        // Only the direction is used, so the pull is equally strong at any distance: selfForce 2
        // adds 0.025 * 2 = 0.05. A vertex already in place gets none.
        const VERTEX u = Unit(Sub(driven, X[j]));
        V[j].x += kHairSelfForceStep * u.x * d.selfForce * kHairSelfForceXZ;
        V[j].y += kHairSelfForceStep * u.y * d.selfForce * kHairSelfForceY;
        V[j].z += kHairSelfForceStep * u.z * d.selfForce * kHairSelfForceXZ;
    }
    // Spring forces, each free end blended towards its driven position by its weight.
    auto blend = [&](int32_t v) {
        const VERTEX dd = Sub(Driven(d, v, X), X[v]);
        const float w = v < static_cast<int32_t>(d.weights.size()) ? d.weights[static_cast<size_t>(v)] : 1.0f;
        // Weight 1 keeps the velocity and weight 0 replaces it by the gap to the driven position.
        // The blend follows each edge force, so a vertex on two edges is blended twice: at 0.5,
        // its velocity after the first force keeps a quarter of its difference from dd.
        V[v] = Add(dd, Scale(Sub(V[v], dd), w));
        A[v] = Scale(A[v], w);
    };
    for (int32_t i = 0; i < edges; ++i) {
        const QESpringEdge& e = d.springs[static_cast<size_t>(i)];
        if (!InRange(d, e, n))
            continue;
        const bool pa = d.Pinned(e.a), pb = d.Pinned(e.b);
        if (pa && pb)
            continue;
        const VERTEX xa = pa ? Driven(d, e.a, X) : X[e.a];
        const VERTEX xb = pb ? Driven(d, e.b, X) : X[e.b];
        const VERTEX F = Scale(Sub(xa, xb), d.springScalars[static_cast<size_t>(i)]);
        if (!pa) {
            V[e.a] = Add(V[e.a], F);
            blend(e.a);
        }
        if (!pb) {
            V[e.b] = Sub(V[e.b], F);
            blend(e.b);
        }
    }
}

// Lengths come first and collisions second, so a push can leave a segment off its rest length
// until the next call; repeating the pair lets both settle.
void QEDoHairConstraints(VERTEX*, VERTEX* Y, VERTEX* V, VERTEX*, int32_t n, QEVertDynamicsData* data,
                         float fraction, bool)
{
    if (data == nullptr || Y == nullptr || V == nullptr)
        return;
    QEVertDynamicsData& d = *data;
    n = std::min(n, d.numVerts);
    const int32_t edges = EdgeCount(d);
    if (kHairKeepLengthsSwitch && d.keepLengths) {
        for (int32_t i = 0; i < edges; ++i) {
            const QESpringEdge& e = d.springs[static_cast<size_t>(i)];
            if (!InRange(d, e, n) || (d.Pinned(e.a) && d.Pinned(e.b)))
                continue;
            const VERTEX along = Sub(Y[e.b], Y[e.a]);
            const float L = QEHairDynamicsParmSimLength(along);
            if (L == 0.0f)
                continue;
            // Only e.b moves, so edges must come root first, or moving e.a later would spoil a
            // length already set. A segment of 2.0 with rest length 1.5 draws e.b back by 0.5; at
            // fraction 0.5 its velocity changes by 0.25.
            const VERTEX moved = Add(Y[e.a], Scale(along, d.restLengths[static_cast<size_t>(i)] / L));
            V[e.b] = Add(V[e.b], Scale(Sub(moved, Y[e.b]), fraction));
            Y[e.b] = moved;
        }
    }
    if (d.collisionsOn && d.collide != nullptr)
        CollisionPass(Y, V, n, d, fraction);
}

void QEDoHairConstraints5(VERTEX* start, VERTEX* Y, VERTEX* V, VERTEX* A, int32_t n, QEVertDynamicsData* data,
                          float fraction, bool)
{
    if (data == nullptr || Y == nullptr || V == nullptr)
        return;
    QEVertDynamicsData& d = *data;
    const int32_t count = std::min(n, d.numVerts);
    const int32_t edges = EdgeCount(d);
    // The ends of two segments of equal length starting at one point are at most twice that length
    // apart, so 2.0 means no limit.
    if (kHairBendLimitSwitch && d.maxRotLenDelta != 2.0f) {
        for (int32_t i = 0; i < edges; ++i) {
            const QESpringEdge& e = d.springs[static_cast<size_t>(i)];
            if (!InRange(d, e, count))
                continue;
            if (d.Pinned(e.a))
                Y[e.a] = Add(Y[e.a], Scale(Sub(Driven(d, e.a, Y), Y[e.a]), fraction));
            if (d.Pinned(e.b) || e.prev < 0 || e.prev >= edges)
                continue;
            const float(&M)[4][4] = d.edgeMatrices[static_cast<size_t>(e.prev)].m;
            const VERTEX ra = d.restPositions[static_cast<size_t>(e.a)];
            const VERTEX rb = d.restPositions[static_cast<size_t>(e.b)];
            // g is the rest edge turned by its predecessor's matrix, and the subtraction cancels
            // the translation. The target is thus where e.b would lie with the rest bend kept. The
            // predecessor must come earlier in the list for its matrix to be this step's.
            const VERTEX g = Sub(Times(rb, M), Times(ra, M));
            const VERTEX target = Add(Y[e.a], g);
            const VERTEX deviation = Sub(Y[e.b], target);
            const float limit = d.restLengths[static_cast<size_t>(i)] * d.maxRotLenDelta;
            const float dev = QEHairDynamicsParmSimLength(deviation);
            // With rest length 2 and maxRotLenDelta 0.25 the limit is 0.5; a deviation of 0.8 is
            // scaled by 0.625, leaving e.b 0.5 from the target.
            if (limit <= dev && dev > 0.0f)
                Y[e.b] = Add(target, Scale(deviation, limit / dev));
            float R[4][4], about[4][4];
            Align(g, Sub(Y[e.b], Y[e.a]), R);
            AboutPoint(ra, R, about);
            PostTranslate(about, Sub(Y[e.a], Times(ra, about)));
            MAT_Copy(about, d.edgeMatrices[static_cast<size_t>(i)].m);
        }
    }
    if (d.collisionsOn && d.collide != nullptr) {
        // A collision pass that returns early does not set the counter, so without this reset the
        // loop would act on the count of an earlier step.
        tCollisionCount = 0;
        d.collide->ClearVertsCollideMap();
        for (int iteration = 0; iteration < kHairCollisionIterations; ++iteration) {
            QEDoHairConstraints(start, Y, V, A, n, data, fraction, false);
            d.collide->UpdateVertsCollideMap();
            // A turn makes up to two passes, so 21 turns allow 42. A pass with an empty report has
            // restored the lengths and pushed nothing since, so the loop can stop there. When the
            // turns run out, the last pushes stand.
            if (tCollisionCount > 0) {
                QEDoHairConstraints(start, Y, V, A, n, data, fraction, false);
                d.collide->UpdateVertsCollideMap();
            }
            if (tCollisionCount == 0)
                break;
        }
    } else {
        QEDoHairConstraints(start, Y, V, A, n, data, fraction, false);
    }
    UpdateHairMatrices(data);
}

void UpdateHairMatrices(QEVertDynamicsData* data)
{
    if (data == nullptr)
        return;
    QEVertDynamicsData& d = *data;
    const int32_t edges = EdgeCount(d);
    if (edges == 0 || static_cast<int32_t>(d.restPositions.size()) < d.numVerts)
        return;
    const VERTEX* current = d.Current();
    float W[4][4];
    // Rest (world at set-up) to the prop's space, then to the world as it is now.
    if (d.hairProp != nullptr)
        MAT_Concat4x4(d.referenceMatrix, d.hairProp->mWorldMatrix, W);
    else
        MAT_Copy(d.referenceMatrix, W);
    for (int32_t i = 0; i < edges; ++i) {
        const QESpringEdge& e = d.springs[static_cast<size_t>(i)];
        if (!InRange(d, e, d.numVerts))
            continue;
        const bool pa = d.Pinned(e.a), pb = d.Pinned(e.b);
        float(&out)[4][4] = d.edgeMatrices[static_cast<size_t>(i)].m;
        if (pa && pb) {
            // An edge pinned at both ends moves rigidly with the prop. While the prop stands where
            // it was at set-up, W is the identity.
            MAT_Copy(W, out);
            continue;
        }
        if (!pa && e.prev < 0)
            continue;
        const VERTEX ra = d.restPositions[static_cast<size_t>(e.a)];
        const VERTEX rb = d.restPositions[static_cast<size_t>(e.b)];
        const VERTEX ca = current[e.a], cb = current[e.b];
        float align[4][4], R[4][4];
        Align(Sub(rb, ra), Sub(cb, ca), align);
        AboutPoint(ra, align, R);
        // Twist: turn back the spin the alignment gave about the edge.
        const VERTEX q = {ra.y, ra.x, ra.z};
        const VERTEX d0 = Unit(Sub(q, ra));
        const VERTEX d1 = Unit(Sub(Times(q, R), ra));
        const float c = QEHairDynamicsParmSimDot(d0, d1);
        const VERTEX axis = Unit(QEHairDynamicsParmSimCross(d1, d0));
        if (c < 1.0f && QEHairDynamicsParmSimDot(axis, axis) > 0.0f) {
            // MAT_AxisRot gets degrees, so c = 0 gives 90. Rounding can put c just below -1, where
            // acos gives NaN; the upper end needs no clamp because c < 1 was tested.
            const float theta = static_cast<float>(std::acos(std::max(-1.0f, c)) * 180.0 / kMathPi);
            float turn[4][4], twist[4][4];
            MAT_AxisRot(&axis, theta, turn);
            AboutPoint(ra, turn, twist);
            MAT_Concat4x4(R, twist, R);
        }
        // A pinned start gets the rotation without the move. The bend limit subtracts two
        // transformed points, so the translation does not matter to it.
        if (!pa)
            PostTranslate(R, Sub(ca, Times(ra, R)));
        MAT_Copy(R, out);
    }
}

// Measures the angle between the direction arriving at e.a and the one leaving it: 0 on a straight
// strand, about 1.571 at a right angle. Edges without a predecessor or with both ends pinned get
// 0. It reads springs and rest positions, so the solver must be initialised first.
void InitEdgeAngles(QEVertDynamicsData* data)
{
    if (data == nullptr)
        return;
    QEVertDynamicsData& d = *data;
    const int32_t edges = static_cast<int32_t>(std::min(d.springs.size(), d.restAngles.size()));
    for (int32_t i = 0; i < edges; ++i) {
        const QESpringEdge& e = d.springs[static_cast<size_t>(i)];
        float angle = 0.0f;
        if (InRange(d, e, d.numVerts) && !(d.Pinned(e.a) && d.Pinned(e.b)) && e.prev >= 0 && e.prev < edges) {
            const int32_t p = d.springs[static_cast<size_t>(e.prev)].a;
            const VERTEX u =
                Unit(Sub(d.restPositions[static_cast<size_t>(e.a)], d.restPositions[static_cast<size_t>(p)]));
            const VERTEX v = Unit(
                Sub(d.restPositions[static_cast<size_t>(e.b)], d.restPositions[static_cast<size_t>(e.a)]));
            angle = std::acos(std::max(-1.0f, std::min(1.0f, QEHairDynamicsParmSimDot(u, v))));
        }
        d.restAngles[static_cast<size_t>(i)] = angle;
    }
}

// ==== the simulation of the hair dynamics channel ==================================================

namespace {

constexpr int kDrapingSteps = 12;

BString StringRes(int minor)
{
    BString text;
    if (gXMLStringRes != nullptr)
        gXMLStringRes->GetStringRes(83, minor, text, false, false);
    return text;
}

// Goes to frame and computes the hair there, which runs its world-space step.
void ComputeFrame(QEMovie* movie, QEActor3D* hair, int frame)
{
    movie->GoToFrame(frame);
    if (hair == nullptr)
        return;
    hair->Interpolate();
    hair->SetChanged(true);
    hair->WorldSpaceVerts();
}

}  // namespace

// An existing collider is returned even when collisions have since been turned off; a failed
// allocation gives null.
QEHairCollide* QEHairDynamicsParm::Collider()
{
    if (!mCollider && mSolver && mSolver->Data()->collisionsOn)
        mCollider.reset(new (std::nothrow) QEHairCollide(mScene, 1, true));
    return mCollider.get();
}

// Outside a calculation this only populates the hair. During one, the first call takes the given
// positions as the solver's start, and later calls step the solver from there.
void QEHairDynamicsParm::DoWorldVertMunge(VERTEX* positions, int n, VERTEX*)
{
    auto* hair = dynamic_cast<QEHairProp*>(mActor);
    if (hair == nullptr || hair->mGeom == nullptr || hair->mGeom->numbVerts < 1 || positions == nullptr)
        return;
    mNumVerts = hair->GuideVertCount();
    if (hair->mGeom->numbVerts < n || mScene == nullptr || mScene->mMovie == nullptr || !mSolver)
        return;
    const int frame = static_cast<int>(mScene->mMovie->GetCurrentFrame());
    QEVertDynamicsData* data = mSolver->Data();
    if (!mCalculating) {
        if (!mCacheOn) {
            data->geometry = hair->mGeom;
            data->edgeList = hair->mEdgeList;
        }
        hair->Populate(false);
        return;
    }
    if (QEHairCollide* collider = Collider()) {
        collider->AddHairActor(hair);
        // The base actor is added without looking at its switches, and the loop below leaves it
        // out so that it is not entered twice.
        QEActor3D* base = hair->mGrowthGroup != nullptr ? hair->mGrowthGroup->mBaseActor : nullptr;
        if (base != nullptr)
            collider->AddBodyActor(hair, base);
        for (int32_t i = 1; i <= mScene->mActorList.Count(); ++i) {
            QEActor3D* actor = mScene->mActorList.NthItem(i);
            if (actor != nullptr && actor != hair && actor != base && actor->GetOnOff() &&
                actor->mCollisionDetection != 0)
                collider->AddBodyActor(hair, actor);
        }
    }
    // Limits the solver to the guide hairs' vertices; populated hairs are dropped before a step
    // and made again after it.
    const int32_t count = std::min<int32_t>(mNumVerts, n);
    if (mInitialized) {
        // A stored frame is not simulated again, so visiting it twice advances the solver once.
        // Draping runs with the cache off, so its repeated visits to frame 0 do step the solver.
        if (mCacheOn && Calculated(frame)) {
            hair->Populate(false);
            return;
        }
        hair->DropPopulated();
        mSolver->SpringSimulateGroup(data, positions, count);
        SaveCachedVerts(positions, count, frame);
        hair->ReshapeHairs(nullptr);
        if (!mCacheOn) {
            data->geometry = hair->mGeom;
            data->edgeList = hair->mEdgeList;
        }
        hair->Populate(false);
        mScene->mFlags |= kSceneRecomputeWorldDeforms;
        return;
    }
    hair->DropPopulated();
    mSolver->Initialize(hair->mGeom, positions, hair->mEdgeList, count);
    data->hairProp = hair;
    data->collide = mCollider.get();
    float inverse[4][4];
    // Undoes the prop's placement at set-up; UpdateHairMatrices multiplies this by the present
    // world matrix to get the movement since then.
    MAT_Inverse(4, hair->mWorldMatrix, inverse);
    data->SetOriginalMatrix(inverse);
    InitEdgeAngles(data);
    SaveCachedVerts(positions, count, frame);
    mInitialized = true;
}

// Drapes the hair, then records it frame by frame. Cancelling ends the loops but not the clean-up,
// so globals and current frame are restored and frames already stored stay. The channel's keys are
// overwritten with 1 and not brought back.
int QEHairDynamicsParm::RecalculateDynamics(const std::function<int(const char*, float)>& progress)
{
    QEMovie* movie = mScene != nullptr ? mScene->mMovie : nullptr;
    if (movie == nullptr || !mSolver)
        return 0;
    const BString frameText = StringRes(0);
    const BString drapeText = StringRes(1);
    if (mSolver->Data()->collisionsOn && !mCollider)
        Collider();
    SetInitialized(false);
    SetValueAllKeys(1.0f);
    SetInitValue(1.0f);
    mCalculating = true;
    // Keeps DoWorldVertMunge from taking its shortcut for stored frames, which would stop the hair
    // settling at frame 0.
    mCacheOn = false;
    const int32_t boxes = gBoxesAlways, fast = gFastTracking;
    gBoxesAlways = 0;
    gFastTracking = 0;
    const float remembered = movie->GetCurrentFrame();
    const int frames = std::max(1, movie->GetNumbFrames());
    const int passes = gLoopInterp ? 2 : 1;
    // With 88 frames and one pass a step is 1 / 100, so draping ends at 0.12.
    const float step = 1.0f / static_cast<float>(frames * passes + kDrapingSteps);
    float fraction = 0.0f;
    int answer = 0;
    for (int k = 0; k < kDrapingSteps && answer == 0; ++k) {
        if (progress)
            answer = progress(drapeText.c_str(), fraction);
        if (answer != 0)
            break;
        // The first round sets up the solver; the other eleven let the hair settle in the pose of
        // frame 0.
        ComputeFrame(movie, mActor, 0);
        fraction += step;
    }
    // This also clears mCacheOn, so the flag has to be set afterwards. The solver stays
    // initialised, and recording therefore starts from the draped hair.
    DeleteCacheFile();
    mCacheOn = true;
    for (int pass = 0; pass < passes && answer == 0; ++pass) {
        for (int j = 0; j < frames; ++j) {
            if (progress) {
                const std::string text = std::string(frameText.c_str()) + std::to_string(j + 1);
                answer = progress(text.c_str(), fraction);
                if (answer != 0)
                    break;
            }
            ComputeFrame(movie, mActor, j);
            fraction += step;
        }
    }
    // Must be cleared before the last ComputeFrame, which would otherwise go through the
    // simulating branch instead of just showing the remembered frame.
    mCalculating = false;
    gBoxesAlways = boxes;
    gFastTracking = fast;
    ComputeFrame(movie, mActor, static_cast<int>(remembered));
    // The solver's data only borrows the collider, so its pointer is cleared before the collider
    // is freed.
    if (mSolver)
        mSolver->Data()->collide = nullptr;
    mCollider.reset();
    return answer;
}
