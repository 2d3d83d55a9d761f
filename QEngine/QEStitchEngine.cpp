/*
 * Fastens decoration vertices of an actor's mesh to the cloth near them and moves them along with
 * it. A preparing pass stores each decoration's position as coordinates in triangle frames built
 * from the edge list's working positions; a later pass rebuilds the frames from the same vertex
 * numbers and places the decorations again. Soft vertices have a frame of their own, while a
 * connected rigid piece shares one polygon. Preparation must therefore come before the cloth
 * moves, and vertex and polygon numbering must not change in between. Free functions beside it
 * label polygons in the mesh and fill the solver's material records with start values.
 */
#include "QEngine/QEStitchEngine.h"

#include "Base/BEdgeList.h"
#include "Base/BMath.h"
#include "Base/BTriMesh.h"
#include "Base/BVertGroupProperty.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEClothSettings.h"
#include "QEngine/QESceneObject.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const char kQEStitchEngineFile[] = "QEngine/QEStitchEngine";
const char kSoftGroup[] = "_softDecorated_";
const char kRigidGroup[] = "_rigidDecorated";

using Adjacency = std::vector<std::vector<int32_t>>;

VERTEX QEStitchEngineSub(const VERTEX& a, const VERTEX& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float QEStitchEngineDot(const VERTEX& a, const VERTEX& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
VERTEX QEStitchEngineCross(const VERTEX& a, const VERTEX& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
VERTEX Normalised(const VERTEX& v)
{
    const float inv = MATH_FastSqrtInv(QEStitchEngineDot(v, v));
    return {v.x * inv, v.y * inv, v.z * inv};
}

// Guards the downcast to QEActor3D in DecoratedActor: a body part is matched by its exact id, a
// prop by the kind of its id.
bool IsActorId(QESceneObject::ID id)
{
    return id == QESceneObject::kBodyPartID || QESceneObject::IsIdOfKind(id, QESceneObject::kPropKind);
}

// The frame of a triangle: e1 = p1 − p0, e2 = p2 − p0, n the unit normal.
struct Frame {
    // The edges keep their length, so the first two coordinates stretch with the triangle, while
    // the unit normal keeps the height absolute. With e1 = (2,0,0) and e2 = (0,2,0) the offset
    // (1,1,3) has coordinates (0.5,0.5,3); if e1 grows to (4,0,0) the point moves to x = 2 and
    // stays 3 above.
    VERTEX e1, e2, n;
};
// Swapping p1 and p2 turns the normal round, so both passes must hand over the corners in the same
// order, or decorations would land on the other side of the cloth.
Frame MakeFrame(const VERTEX& p0, const VERTEX& p1, const VERTEX& p2)
{
    Frame f{QEStitchEngineSub(p1, p0), QEStitchEngineSub(p2, p0), {0, 0, 0}};
    f.n = Normalised(QEStitchEngineCross(f.e1, f.e2));
    return f;
}
// (a, b, c) with a·e1 + b·e2 + c·n = q.
VERTEX CoordsInFrame(const Frame& f, const VERTEX& q)
{
    // The frame vectors are the columns of the matrix, which makes the solution the three factors
    // of e1, e2 and n.
    const float m[3][3] = {{f.e1.x, f.e2.x, f.n.x}, {f.e1.y, f.e2.y, f.n.y}, {f.e1.z, f.e2.z, f.n.z}};
    VERTEX s{0, 0, 0};
    Linear3x3Solver(m, q.x, q.y, q.z, s.x, s.y, s.z);
    return s;
}
// Undoes CoordsInFrame when base is the point that was subtracted from the position there. With an
// unmoved frame the vertex comes back to its place, apart from rounding.
VERTEX PlaceInFrame(const Frame& f, const VERTEX& base, const VERTEX& c)
{
    return {base.x + c.x * f.e1.x + c.y * f.e2.x + c.z * f.n.x,
            base.y + c.x * f.e1.y + c.y * f.e2.y + c.z * f.n.y,
            base.z + c.x * f.e1.z + c.y * f.e2.z + c.z * f.n.z};
}

// Every vertex's neighbours through the edge list, each listed once, in edge-block order.
Adjacency BuildAdjacency(const EDGELIST* list, int32_t numVerts)
{
    Adjacency adj(static_cast<size_t>(numVerts > 0 ? numVerts : 0));
    if (!list || !list->edges)
        return adj;
    // Two edge records of the same pair count once. Only the source number is checked against the
    // range here; PickFrameEnds tests the neighbour numbers it meets again.
    const auto link = [&adj, numVerts](int32_t from, int32_t to) {
        if (from < 0 || from >= numVerts)
            return;
        std::vector<int32_t>& n = adj[static_cast<size_t>(from)];
        for (int32_t v : n)
            if (v == to)
                return;
        n.push_back(to);
    };
    for (int32_t e = 0; e < list->numEdges; ++e) {
        const EDGE& edge = list->edges[e];
        link(edge.startVert, edge.endVert);
        link(edge.endVert, edge.startVert);
    }
    return adj;
}

// A null group has no members, so callers can pass the result of a failed group lookup.
bool InGroup(const BVertGroupProperty* g, int32_t v)
{
    return g && g->mVerts.GetBit(v);
}

// The usable neighbours of the anchor (accepted by `usable`) into d.neighbours, the farthest as
// edgeEnd and the most nearly perpendicular other one as sideEnd. False (frame ends -1) with fewer
// than two usable neighbours.
template <class Usable>
bool PickFrameEnds(DecalVert& d, const Adjacency& adj, const VERTEX* p, int32_t numVerts, Usable usable)
{
    d.neighbours.RemoveAll();
    d.edgeEnd = d.sideEnd = -1;
    if (d.anchor < 0 || d.anchor >= numVerts)
        return false;
    const std::vector<int32_t>& around = adj[static_cast<size_t>(d.anchor)];
    PB_ASSERT(!around.empty(), kQEStitchEngineFile);
    // Starting at the smallest normal positive float and not at 0 or below keeps a neighbour lying
    // exactly on the anchor from becoming edgeEnd, where it would give a direction without length.
    float farthest = FLT_MIN;
    for (int32_t v : around) {
        if (v < 0 || v >= numVerts || v == d.anchor) {
            PB_ASSERT(false, kQEStitchEngineFile);
            continue;
        }
        if (!usable(v))
            continue;
        d.neighbours.Append(v);
        const VERTEX dv = QEStitchEngineSub(p[v], p[d.anchor]);
        const float dist = QEStitchEngineDot(dv, dv);
        if (dist > farthest) {
            farthest = dist;
            d.edgeEnd = v;
        }
    }
    // Two neighbours can be present and edgeEnd still be -1, when all of them coincide with the
    // anchor.
    if (d.neighbours.Count() < 2 || d.edgeEnd < 0) {
        PB_ASSERT(false, kQEStitchEngineFile);
        d.edgeEnd = -1;
        return false;
    }
    const VERTEX d1 = Normalised(QEStitchEngineSub(p[d.edgeEnd], p[d.anchor]));
    float best = FLT_MAX;
    for (int32_t i = 0; i < d.neighbours.Count(); ++i) {
        const int32_t v = d.neighbours[i];
        if (v == d.edgeEnd)
            continue;
        // The absolute cosine to the first direction: 0 is perpendicular, 1 is parallel either
        // way. Of neighbours with 0.9 and -0.2 the second wins with 0.2, which keeps the two edges
        // far from parallel and the frame solvable.
        const float c = std::fabs(QEStitchEngineDot(Normalised(QEStitchEngineSub(p[v], p[d.anchor])), d1));
        if (c < best) {
            best = c;
            d.sideEnd = v;
        }
    }
    // A frame needs both ends, so edgeEnd is cleared too; callers and the placing pass recognise a
    // missing frame by the -1.
    if (d.sideEnd < 0) {
        PB_ASSERT(false, kQEStitchEngineFile);
        d.edgeEnd = -1;
        return false;
    }
    return true;
}

// A polygon that can serve as a rigid piece's reference or be measured: live, a face or outline,
// more than two corners.
bool IsSolidFace(const ELEMENT* el)
{
    return (el->flags & kElemDeleted) == 0 && (el->type == kElemFaceOutline || el->type == kElemFace) &&
           el->numCorners > 2;
}

// The usable set of the rigid preparation: not in the rigid group nor in the soft group.
struct RigidSets {
    BVertGroupProperty* rigid = nullptr;
    BVertGroupProperty* soft = nullptr;
    bool Usable(int32_t v) const { return !InGroup(rigid, v) && !InGroup(soft, v); }
};

// The pieces of the rigid group, each in breadth-first order from its lowest vertex.
std::vector<std::vector<int32_t>> RigidPieces(QEActor3D* actor, const BVertGroupProperty* rigid)
{
    std::vector<std::vector<int32_t>> pieces;
    // Starts with the group's bits. A successful SubDivideDecorated call clears at least its start
    // vertex here, which is what ends the loop.
    BBitArray remaining(rigid->mVerts);
    BArray<int32_t> piece;
    while (SubDivideDecorated(actor, rigid->mVerts, remaining, piece)) {
        pieces.emplace_back(piece.Data(), piece.Data() + piece.Count());
    }
    return pieces;
}

// The middle of the bounding box of the piece's positions.
VERTEX PieceCentre(const std::vector<int32_t>& piece, const VERTEX* p)
{
    // The bounds start inside out so that the first position sets both. The box's middle is used
    // and not the average, so closely packed vertices do not pull it: x values 0, 0, 0 and 4 give
    // 2, not 1.
    VERTEX lo{FLT_MAX, FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int32_t v : piece) {
        lo = {std::fmin(lo.x, p[v].x), std::fmin(lo.y, p[v].y), std::fmin(lo.z, p[v].z)};
        hi = {std::fmax(hi.x, p[v].x), std::fmax(hi.y, p[v].y), std::fmax(hi.z, p[v].z)};
    }
    return {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
}

// The nearest face below the centre: a ray along minus each fan triangle's unit normal, over the
// faces with no vertex in either decoration group; -1 when no ray hits.
int32_t CastReferencePolygon(GEOM* g, const VERTEX* p, const VERTEX& centre, const RigidSets& sets)
{
    int32_t best = -1;
    float bestT = FLT_MAX;
    for (int32_t e = 0; e < g->numbElems; ++e) {
        const ELEMENT* el = g->Elem(e);
        if (!IsSolidFace(el))
            continue;
        const int32_t* c = g->sets + el->firstCorner;
        bool clear = true;
        // A face with a decorated corner is passed over, because it would move with the decoration
        // it is meant to carry.
        for (int32_t k = 0; k < el->numCorners && clear; ++k)
            clear = sets.Usable(c[k]) && c[k] >= 0 && c[k] < g->numbVerts;
        if (!clear)
            continue;
        // The polygon is treated as a fan around its corner 0: five corners give the triangles
        // 0-1-2, 0-2-3 and 0-3-4.
        for (int32_t k = 2; k < el->numCorners; ++k) {
            const VERTEX& v0 = p[c[0]];
            const VERTEX& v1 = p[c[k - 1]];
            const VERTEX& v2 = p[c[k]];
            const VERTEX n =
                Normalised(QEStitchEngineCross(QEStitchEngineSub(v1, v0), QEStitchEngineSub(v2, v0)));
            const VERTEX down{-n.x, -n.y, -n.z};
            // Each triangle gets its own ray, straight against its normal, so only triangles with
            // the centre on their front side can count. The directions have unit length, which
            // makes the t values comparable: a face at 3 beats one at 5.
            const float t = BTriMesh::RayIntersectTriangle(&centre, &down, &v0, &v1, &v2);
            if (t > 0.0f && t < bestT) {
                bestT = t;
                best = e;
            }
        }
    }
    return best;
}

// The first polygon of the vertex's first edge (the neighbour polygon when it has none); -1 for none.
int32_t FirstPolygonOf(const EDGELIST* list, int32_t v)
{
    // The search ends at the first edge that touches the vertex, even if neither that edge nor its
    // twin has a polygon.
    for (int32_t e = 0; e < list->numEdges; ++e) {
        const EDGE& edge = list->edges[e];
        if (edge.startVert != v && edge.endVert != v)
            continue;
        if (edge.poly >= 0)
            return edge.poly;
        return edge.twin ? edge.twin->poly : -1;
    }
    return -1;
}

// Anchor, frame ends and polygon of a piece without a ray hit: the usable vertex nearest the centre.
void FallbackFrame(DecalVert& first, const Adjacency& adj, const EDGELIST* list, const VERTEX* p,
                   int32_t numVerts, const VERTEX& centre, const RigidSets& sets)
{
    PB_ASSERT(false, kQEStitchEngineFile);  // no ray hit
    // Stays 0 when no vertex is usable.
    first.anchor = 0;
    float nearest = FLT_MAX;
    for (int32_t v = 0; v < numVerts; ++v) {
        if (!sets.Usable(v))
            continue;
        const VERTEX d = QEStitchEngineSub(p[v], centre);
        const float dist = QEStitchEngineDot(d, d);
        if (dist < nearest) {
            nearest = dist;
            first.anchor = v;
        }
    }
    // The result shows in edgeEnd: if it is -1, the polygon becomes -1 as well and the placing
    // pass leaves the piece where it is.
    PickFrameEnds(first, adj, p, numVerts, [&sets](int32_t v) { return sets.Usable(v); });
    // The polygon touches edgeEnd and need not contain the anchor. That is enough, since the
    // frames supply directions only, and both passes measure from the anchor's position.
    first.polygon = first.edgeEnd >= 0 ? FirstPolygonOf(list, first.edgeEnd) : -1;
}

}  // namespace

// ==== QESimObject ===============================================================================

QESimObject::QESimObject()
{
    fixOnBodyGroups.Add(BString("_constrained_"));
    transformGroups.Add(BString("_choreographed_"));
}

QESimObject::~QESimObject() = default;

void QESimObject::DeletingProvider(BDependentProvider* provider)
{
    RemoveProvider(provider);
    clothChannel = nullptr;
}

// Here only the object is remembered. The decoration passes need it, because DecoratedActor finds
// no actor until sceneObject is set.
int QESimObject::CreateStichMesh(QEClothSimulator*, QESceneObject* object, float)
{
    sceneObject = object;
    return 0;
}

void QESimObject::KorvuToStitchMesh(float) {}
void QESimObject::SticthToKorvuMesh() {}
void QESimObject::SticthToKorvuMesh(int32_t) {}
void QESimObject::SticthToKorvuMesh(VERTEX*) {}

// The caller's own line number is passed in, so a failed check is reported at the pass that asked
// and not in this helper.
QEActor3D* QESimObject::DecoratedActor(int line) const
{
    if (!sceneObject || !IsActorId(sceneObject->GetType())) {
        PB_CallAssert_(kQEStitchEngineFile, static_cast<unsigned>(line));
        return nullptr;
    }
    QEActor3D* actor = static_cast<QEActor3D*>(sceneObject);
    // Callers index the working positions by mesh vertex number, so that array must cover at least
    // as many vertices as the mesh has.
    if (!actor->mGeom || actor->mGeom->numbVerts <= 0 || !actor->mEdgeList || !actor->mEdgeList->workVerts ||
        actor->mEdgeList->numVerts < actor->mGeom->numbVerts) {
        PB_CallAssert_(kQEStitchEngineFile, static_cast<unsigned>(line));
        return nullptr;
    }
    return actor;
}

// ---- soft decorations --------------------------------------------------------------------------

void QESimObject::PreProcessSoftDecorations()
{
    softDecorations.RemoveAll();
    QEActor3D* actor = DecoratedActor(__LINE__);
    if (!actor)
        return;
    BVertGroupProperty* soft = actor->FindVertsGroupByName(kSoftGroup);
    if (!soft)
        return;
    BArray<long> members;
    soft->GetVertsArray(members);
    for (int32_t i = 0; i < members.Count(); ++i) {
        DecalVert d;
        d.vertex = static_cast<int32_t>(members[i]);
        // When the list cannot grow it is emptied completely, so the placing pass does nothing
        // instead of moving part of the decorations.
        if (!softDecorations.Append(d)) {
            softDecorations.RemoveAll();
            return;
        }
    }
    if (softDecorations.Count() == 0)
        return;

    GEOM* g = actor->mGeom;
    const int32_t numVerts = g->numbVerts;
    const BVertGroupProperty* rigid = actor->FindVertsGroupByName(kRigidGroup);
    // Gathered once for all decorations. Anchors come from vertices outside both groups, so a
    // decoration does not hang on another decoration.
    std::vector<int32_t> usable;
    for (int32_t v = 0; v < numVerts; ++v)
        if (!InGroup(soft, v) && !InGroup(rigid, v))
            usable.push_back(v);

    const VERTEX* p = actor->mEdgeList->workVerts;
    const Adjacency adj = BuildAdjacency(actor->mEdgeList, numVerts);
    for (int32_t i = 0; i < softDecorations.Count(); ++i) {
        DecalVert& d = softDecorations[i];
        if (d.vertex < 0 || d.vertex >= numVerts)
            continue;
        // Nearest on the base mesh: the rest shape decides which cloth a decoration hangs on.
        d.anchor = 0;
        float nearest = FLT_MAX;
        for (int32_t v : usable) {
            const VERTEX dv = QEStitchEngineSub(g->verts[v], g->verts[d.vertex]);
            const float dist = QEStitchEngineDot(dv, dv);
            if (dist < nearest) {
                nearest = dist;
                d.anchor = v;
            }
        }
        // The frame ends are held to a looser rule than the anchor: they must lie outside the soft
        // group but may be rigid ones. Without a frame the ends stay -1 and the vertex is skipped
        // later.
        if (!PickFrameEnds(d, adj, p, numVerts, [soft](int32_t v) { return !InGroup(soft, v); }))
            continue;
        // Measured on the working positions although the anchor was picked on the base mesh,
        // because PostProcessSoftDecorations rebuilds the frame from the working positions.
        const Frame f = MakeFrame(p[d.anchor], p[d.edgeEnd], p[d.sideEnd]);
        const VERTEX c = CoordsInFrame(f, QEStitchEngineSub(p[d.vertex], p[d.anchor]));
        d.coords[0] = c.x;
        d.coords[1] = c.y;
        d.coords[2] = c.z;
    }
    softPrepared = true;
}

void QESimObject::PostProcessSoftDecorations()
{
    // Tested before DecoratedActor, so an object without soft decorations returns without setting
    // off its assertion.
    if (softDecorations.Count() == 0)
        return;
    QEActor3D* actor = DecoratedActor(__LINE__);
    if (!actor)
        return;
    VERTEX* p = actor->mEdgeList->workVerts;
    const int32_t numVerts = actor->mGeom->numbVerts;
    const auto valid = [numVerts](int32_t v) { return v >= 0 && v < numVerts; };
    for (int32_t i = 0; i < softDecorations.Count(); ++i) {
        const DecalVert& d = softDecorations[i];
        if (!valid(d.vertex) || !valid(d.anchor) || !valid(d.edgeEnd) || !valid(d.sideEnd))
            continue;  // no frame: the vertex stays where it is
        const Frame f = MakeFrame(p[d.anchor], p[d.edgeEnd], p[d.sideEnd]);
        // Writes into the array the frames are read from. The frame ends lie outside the soft
        // group, as does an anchor taken from the usable vertices, so placing one decoration
        // leaves the next one's frame alone.
        p[d.vertex] = PlaceInFrame(f, p[d.anchor], {d.coords[0], d.coords[1], d.coords[2]});
    }
}

// ---- rigid decorations -------------------------------------------------------------------------

void QESimObject::PreProcessRigidDecorations()
{
    rigidDecorations.RemoveAll();
    QEActor3D* actor = DecoratedActor(__LINE__);
    if (!actor)
        return;
    RigidSets sets;
    sets.rigid = actor->FindVertsGroupByName(kRigidGroup);
    if (!sets.rigid)
        return;
    sets.soft = actor->FindVertsGroupByName(kSoftGroup);
    GEOM* g = actor->mGeom;
    const int32_t numVerts = g->numbVerts;
    const VERTEX* p = actor->mEdgeList->workVerts;
    const Adjacency adj = BuildAdjacency(actor->mEdgeList, numVerts);

    for (const std::vector<int32_t>& members : RigidPieces(actor, sets.rigid)) {
        BArray<DecalVert> piece;
        for (int32_t v : members) {
            DecalVert d;
            d.vertex = v;
            if (!piece.Append(d)) {
                rigidDecorations.RemoveAll();
                return;
            }
        }
        // The first entry carries anchor, frame ends and polygon for the whole piece; the other
        // entries add only their own coordinates.
        DecalVert& first = piece[0];
        const VERTEX centre = PieceCentre(members, p);
        const int32_t hit = CastReferencePolygon(g, p, centre, sets);
        if (hit >= 0) {
            // With a hit, the anchor is corner 0 of the polygon, which is also the common corner
            // of its fan triangles.
            const int32_t* c = g->sets + g->Elem(hit)->firstCorner;
            first.anchor = c[0];
            first.edgeEnd = c[1];
            first.sideEnd = c[2];
            first.polygon = hit;
        } else {
            FallbackFrame(first, adj, actor->mEdgeList, p, numVerts, centre, sets);
        }
        const int32_t anchor = first.anchor;
        const int32_t polygon = first.polygon;
        if (polygon >= 0 && polygon < g->numbElems) {
            const ELEMENT* el = g->Elem(polygon);
            const int32_t* c = g->sets + el->firstCorner;
            for (int32_t i = 0; i < piece.Count(); ++i) {
                DecalVert& d = piece[i];
                // One set of coordinates per fan triangle, in fan order: a quad gives two, for
                // corners 0-1-2 and 0-2-3. The placing pass pairs them with its frames by index,
                // so both loops must walk the fan alike.
                for (int32_t m = 1; m + 1 < el->numCorners; ++m) {
                    const Frame f = MakeFrame(p[c[0]], p[c[m]], p[c[m + 1]]);
                    d.fanCoords.Append(CoordsInFrame(f, QEStitchEngineSub(p[d.vertex], p[anchor])));
                }
            }
        }
        if (!rigidDecorations.Append(piece)) {
            rigidDecorations.RemoveAll();
            return;
        }
    }
}

void QESimObject::PostProcessRigidDecorations()
{
    if (rigidDecorations.Count() == 0)
        return;
    QEActor3D* actor = DecoratedActor(__LINE__);
    if (!actor)
        return;
    GEOM* g = actor->mGeom;
    VERTEX* p = actor->mEdgeList->workVerts;
    const int32_t numVerts = g->numbVerts;
    // Bounds the frame array on the stack. A polygon of 12 corners has 10 fan triangles, of which
    // the first 9 are used.
    constexpr int32_t kMaxFans = 9;
    Frame frames[kMaxFans];
    for (int32_t k = 0; k < rigidDecorations.Count(); ++k) {
        BArray<DecalVert>& piece = rigidDecorations[k];
        if (piece.Count() == 0)
            continue;
        const int32_t polygon = piece[0].polygon;
        const int32_t anchor = piece[0].anchor;
        if (polygon < 0 || polygon >= g->numbElems || anchor < 0 || anchor >= numVerts)
            continue;
        const ELEMENT* el = g->Elem(polygon);
        const int32_t* c = g->sets + el->firstCorner;
        int32_t fans = el->numCorners - 2;
        if (fans < 1)
            continue;  // no fan triangle to follow: the piece stays
        if (fans > kMaxFans)
            fans = kMaxFans;
        // Index m here is the triangle whose coordinates were stored at fanCoords[m]: m = 0 is
        // corners 0, 1 and 2.
        for (int32_t m = 0; m < fans; ++m)
            frames[m] = MakeFrame(p[c[0]], p[c[m + 1]], p[c[m + 2]]);
        // Taken by value, so the writes to p below cannot shift the base within a piece.
        const VERTEX base = p[anchor];
        for (int32_t i = 0; i < piece.Count(); ++i) {
            const DecalVert& d = piece[i];
            const int32_t used = d.fanCoords.Count() < fans ? d.fanCoords.Count() : fans;
            if (used < 1 || d.vertex < 0 || d.vertex >= numVerts)
                continue;
            // Finds the first fan triangle whose two edges at corner 0 enclose the vertex's
            // direction. The sum of the coordinates is not tested, so (0.3, 0.9) counts although
            // it lies beyond the far edge. The stored coordinates decide, not the current
            // positions, so the choice does not flip while the cloth moves.
            int32_t inside = -1;
            for (int32_t m = 0; m < used && inside < 0; ++m)
                if (d.fanCoords[m].x > 0.0f && d.fanCoords[m].y > 0.0f)
                    inside = m;
            if (inside >= 0) {
                p[d.vertex] = PlaceInFrame(frames[inside], base, d.fanCoords[inside]);
                continue;
            }
            // The vertex lies between no pair of fan edges, so the positions from all usable
            // triangles are averaged; for a quad that is the midpoint of two.
            VERTEX sum{0, 0, 0};
            for (int32_t m = 0; m < used; ++m) {
                const VERTEX q = PlaceInFrame(frames[m], base, d.fanCoords[m]);
                sum = {sum.x + q.x, sum.y + q.y, sum.z + q.z};
            }
            const float inv = 1.0f / static_cast<float>(used);
            p[d.vertex] = {sum.x * inv, sum.y * inv, sum.z * inv};
        }
    }
}

// ==== free operations ===========================================================================

bool Linear3x3Solver(const float m[3][3], float x, float y, float z, float& s0, float& s1, float& s2)
{
    // Cramer's rule: each unknown is the determinant with its column replaced by the right side,
    // divided by the determinant of m. For the diagonal matrix 2, 2, 1 and the right side (1,1,3),
    // det is 4 and s0 is 2 / 4 = 0.5. The determinant must not be 0; the return value is true in
    // every case and does not report it.
    const auto det3 = [](float a00, float a01, float a02, float a10, float a11, float a12, float a20,
                         float a21, float a22) {
        return a00 * (a11 * a22 - a21 * a12) - a01 * (a22 * a10 - a20 * a12) + a02 * (a21 * a10 - a20 * a11);
    };
    const float det = det3(m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]);
    s0 = det3(x, m[0][1], m[0][2], y, m[1][1], m[1][2], z, m[2][1], m[2][2]) / det;
    s1 = det3(m[0][0], x, m[0][2], m[1][0], y, m[1][2], m[2][0], z, m[2][2]) / det;
    s2 = det3(m[0][0], m[0][1], x, m[1][0], m[1][1], y, m[2][0], m[2][1], z) / det;
    return true;
}

// Takes one connected piece out of remaining, beginning at its lowest vertex, and returns false
// once nothing is left. With members 3, 5, 8 and 11 and edges 3-5 and 5-8, the first call gives 3,
// 5, 8, the second 11, and the third false.
bool SubDivideDecorated(QEActor3D* actor, const BBitArray& decorated, BBitArray& remaining,
                        BArray<int32_t>& out)
{
    out.RemoveAll();
    int32_t start = -1;
    for (int32_t v = 0; v < remaining.BitCount() && start < 0; ++v)
        if (remaining.GetBit(v))
            start = v;
    if (start < 0)
        return false;
    remaining.ClearBit(start);
    out.Append(start);
    const int32_t numVerts = actor && actor->mGeom ? actor->mGeom->numbVerts : 0;
    // Without a mesh or edge list no connection is known, so each vertex comes out as a piece of
    // its own.
    if (numVerts <= 0 || !actor->mEdgeList)
        return true;
    BBitArray visited(numVerts);
    visited.SetBit(start);
    const Adjacency adj = BuildAdjacency(actor->mEdgeList, numVerts);
    // The output list is also the queue: Count grows while the loop runs, and the loop ends when
    // the last entry adds no new neighbour. Marking a vertex as it is appended keeps it from
    // entering twice.
    for (int32_t i = 0; i < out.Count(); ++i) {
        const int32_t v = out[i];
        if (v < 0 || v >= numVerts)
            continue;
        for (int32_t w : adj[static_cast<size_t>(v)]) {
            if (!decorated.GetBit(w) || visited.GetBit(w))
                continue;
            out.Append(w);
            visited.SetBit(w);
            remaining.ClearBit(w);
        }
    }
    return true;
}

const float minEdgeLength = 0.001f;

void CheckGeomtry(QEActor3D* actor)
{
    PB_ASSERT(actor, kQEStitchEngineFile);
    if (!actor)
        return;
    GEOM* g = actor->mGeom;
    PB_ASSERT(g, kQEStitchEngineFile);
    if (!g)
        return;
    PB_ASSERT(g->numbVerts > 0, kQEStitchEngineFile);
    if (g->numbVerts <= 0)
        return;
    // Adding the group may rewrite every polygon record, so it comes before the walk.
    int32_t word = 0;
    GEOM_AddGroupName(g, "tough", &word, nullptr);
    // Lengths are taken on the base mesh, not on the working positions.
    const auto length = [g](int32_t a, int32_t b) {
        const VERTEX d = QEStitchEngineSub(g->verts[a], g->verts[b]);
        return MATH_FastSqrtI(QEStitchEngineDot(d, d));
    };
    for (int32_t e = 0; e < g->numbElems; ++e) {
        const ELEMENT* el = g->Elem(e);
        if (!IsSolidFace(el))
            continue;
        const int32_t* c = g->sets + el->firstCorner;
        bool tough = false;
        // Walks the fan triangles, so the inner diagonals are measured besides the outline: a
        // polygon can be labelled for two opposite corners 0.0005 apart though its sides are long.
        // The walk stops at the first short edge.
        for (int32_t j = 2; j < el->numCorners && !tough; ++j) {
            const int32_t a = c[0], b = c[j - 1], d = c[j];
            PB_ASSERT(a != b && b != d && a != d, kQEStitchEngineFile);
            tough =
                length(a, b) < minEdgeLength || length(b, d) < minEdgeLength || length(d, a) < minEdgeLength;
        }
        if (tough)
            GEOM_GroupAddElem(g, "tough", e, nullptr);
    }
}

// Unlike the method of the same name this stores no coordinates: it finds the reference polygon of
// each rigid piece the same way and puts it into a named polygon group.
void PreProcessRigidDecorations(QEActor3D* actor)
{
    PB_ASSERT(actor, kQEStitchEngineFile);
    if (!actor)
        return;
    GEOM* g = actor->mGeom;
    PB_ASSERT(g, kQEStitchEngineFile);
    if (!g)
        return;
    PB_ASSERT(g->numbVerts > 0, kQEStitchEngineFile);
    if (g->numbVerts <= 0 || !actor->mEdgeList || !actor->mEdgeList->workVerts)
        return;
    RigidSets sets;
    sets.rigid = actor->FindVertsGroupByName(kRigidGroup);
    if (!sets.rigid)
        return;
    sets.soft = actor->FindVertsGroupByName(kSoftGroup);
    const VERTEX* p = actor->mEdgeList->workVerts;
    const std::vector<std::vector<int32_t>> pieces = RigidPieces(actor, sets.rigid);
    for (size_t i = 0; i < pieces.size(); ++i) {
        const int32_t hit = CastReferencePolygon(g, p, PieceCentre(pieces[i], p), sets);
        // A piece without a hit only gets a frame the labels do not keep.
        PB_ASSERT(hit >= 0, kQEStitchEngineFile);
        if (hit < 0)
            continue;
        char name[32];
        // The number is that of the piece, not of the hit. If the second of three pieces finds no
        // polygon, the groups are rigidSet0 and rigidSet2.
        std::snprintf(name, sizeof name, "rigidSet%d", static_cast<int>(i));
        int32_t word = 0;
        // Adding a group may rewrite the polygon records, so the hit is kept as an index; the next
        // cast fetches its records afresh.
        GEOM_AddGroupName(g, name, &word, nullptr);
        GEOM_GroupAddElem(g, name, hit, nullptr);
    }
}

// ==== solver-side records =======================================================================

StitchEngineSetting myEngineSetting;

// Gives the cloth and the body record the same start values. Whatever the fields set here held
// before is overwritten, so settings of one's own must be applied after this call.
void InitMeshProperties()
{
    for (UserProperties* r : {&myClothProperties, &myBodyProperties}) {
        r->U_Bend_Resistance = 20.0f;
        r->U_Stretch_Resistance = 5.0f;
        r->V_Stretch_Resistance = 5.0f;
        r->Shear_Resistance = 10.0f;
        r->U_Scale = 1.0f;
        r->V_Scale = 1.0f;
        r->Density = 0.005f;
        r->Thickness = 0.0f;
        r->Air_Damping = 0.02f;
        r->Dynamic_Friction = 0.02f;
        r->Static_Friction = 0.01f;
        r->Friction_Velocity_Cutoff = 30.0f;
        r->Cloth_Cloth_Force = 10.0f;
        r->Reserved1 = 2.0f;
        r->Reserved2 = 2.0f;
        r->Spring_Resistance = 5000.0f;
        r->U_Bend_Rate = 0.0f;
        r->V_Bend_Rate = 0.0f;
        r->Cloth_Cloth_Friction = 0.1f;
        r->Damping_Stretch = 0.01f;
        r->V_Bend_Resistance = 20.0f;
        r->get_friction_from_solid = 0;
        r->anisotropic = 0;
        r->Use_Edge_Springs = 0;
    }
}
