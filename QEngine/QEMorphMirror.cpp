// Mirroring of the morph target "Custom_Morph" across a coordinate plane: within one actor, onto
// an actor's left/right counterpart, or for a whole figure, and the symmetry tests that choose
// the plane. Vertices pair by position (in each actor's own frame) within half the distance from
// the source vertex to its nearest edge neighbour on the display mesh.
#include "MEngine/source/MEGeom.h"
#include "MEngine/source/MEObject.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEMorphCreationMode.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETargetParm.h"

#include <cmath>

namespace {

const char kQEMorphMirrorSrc[] = "QEngine/QEMorphMirror";

// The range test needs the plane types to sit in one unbroken run of the enum, from
// kMirrorXPositive to kMirrorZNegative. It takes a plain integer so that MirrorFigureMorphs can
// test a result of -1 before casting it to the enum.
bool IsActorMirrorType(int32_t type)
{
    return type >= QEMorphCreationModeData::kMirrorXPositive &&
           type <= QEMorphCreationModeData::kMirrorZNegative;
}

// The coordinate a mirror type negates: 0 x, 1 y, 2 z (the figure types mirror across x).
int Axis(int32_t type)
{
    // The remainder is the axis as long as the X, Y and Z types leave 0, 1 and 2 when divided by
    // 3; renumbering the enum otherwise would mirror across the wrong coordinate.
    return IsActorMirrorType(type) ? type % 3 : 0;
}

float& Coord(VERTEX& v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// Works on a copy, so the caller's vertex is untouched. The same flip serves deltas and positions:
// across axis 0, (0.5, 1, 2) becomes (-0.5, 1, 2), and a second flip restores it.
VERTEX Flipped(VERTEX v, int axis)
{
    Coord(v, axis) = -Coord(v, axis);
    return v;
}

bool IsZero(const VERTEX& d)
{
    return std::fabs(d.x) <= 1e-6f && std::fabs(d.y) <= 1e-6f && std::fabs(d.z) <= 1e-6f;
}

float Dist2(const VERTEX& a, const VERTEX& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

bool Near(float a, float b)
{
    return std::fabs(a - b) <= 1e-6f;
}

// A destination position already flipped pairs with source s (nearest-neighbour distance m) when
// it lies closer than m / 2: the weight 1 - d / m exceeds one half.
bool Pairs(const VERTEX& source, float m, const VERTEX& flippedDestination)
{
    // Written as a negated test so that a NaN is refused along with zero. Zero is what
    // ClosestAdjacentDist returns when it has no usable neighbour, and the division below must not
    // see it.
    if (!(m > 0.0f))
        return false;
    // With m = 1, a distance of 0.25 gives weight 0.75 and pairs, while 0.5 gives exactly 0.5 and
    // does not.
    const float d = std::sqrt(Dist2(source, flippedDestination));
    return d <= m && 1.0f - d / m > 0.5f;
}

MEGeom* DisplayMesh(const QEActor3D* actor)
{
    return actor->mMeshObject != nullptr ? actor->mMeshObject->mGeom : nullptr;
}

// How many vertices the morph and the mesh both have; a morph made for more vertices than the
// mesh has (a damaged file) is used only up to the mesh's count.
int32_t UsableCount(const QETargetParm* morph, const GEOM* mesh)
{
    int32_t count = morph->mTargetVertCount;
    if (count > mesh->numbVerts) {
        PB_CallAssert_(kQEMorphMirrorSrc, __LINE__);
        count = mesh->numbVerts;
    }
    return count > 0 ? count : 0;
}

// The source vertex's delta when it moves the vertex; null for none.
const VERTEX* MovingDelta(QETargetParm* morph, int32_t vertex)
{
    if (morph->Indices() == nullptr)
        return nullptr;
    const VERTEX* d = morph->GetDelta(vertex, true);
    if (d == nullptr || IsZero(*d))
        return nullptr;
    if (Dist2(*d, VERTEX{0, 0, 0}) > 1.0f)
        PB_CallAssert_(kQEMorphMirrorSrc, __LINE__);
    return d;
}

// A zero delta is not written; a vertex without one gets a new entry.
void WriteDelta(QETargetParm* morph, int32_t vertex, const VERTEX& delta)
{
    // Both callers pass flips of what MovingDelta returned, so a destination vertex whose partner
    // does not move keeps the delta it had: mirroring overlays the destination and does not clear
    // it first.
    if (IsZero(delta))
        return;
    if (morph->GetDelta(vertex, true) != nullptr)
        morph->ChangeDelta(vertex, &delta, true);
    else
        morph->AddDelta(vertex, &delta, true);
}

void Recompute(QEActor3D* actor)
{
    actor->SetChanged(true);
    actor->ApplyParms();
}

// MirrorFigureActorMorph does not call this, so a caller using it directly has to ask for the
// redraw itself, as MirrorFigureMorphs does after its loop.
void NotifyCurrentScene()
{
    if (QEScene::msCurrentScene != nullptr)
        QEScene::msCurrentScene->NotifyHandler(kEventRedrawViews);
}

// The usable morph and mesh of an actor mirrored from: null when it has none.
QETargetParm* PreparedMorph(QEActor3D* actor)
{
    QETargetParm* morph = QEMorphCreationModeData::ActorTargetParm(actor);
    if (morph == nullptr || actor->mGeom == nullptr || actor->mGeom->verts == nullptr)
        return nullptr;
    if (!morph->ReadPendingDeltas())
        return nullptr;
    return morph;
}

}  // namespace

// ==== plane sides and symmetry ==================================================================

bool QEMorphCreationModeData::VertIsOnSrcSideOfMirror(const E_MirrorType& type, const VERTEX* point)
{
    if (point == nullptr)
        return false;
    // The comparisons are strict, so a point on the plane itself is on neither side: x = 0 fails
    // both X types. Figure types fall to the default and give false.
    switch (type) {
        case kMirrorXPositive:
            return point->x > 0.0f;
        case kMirrorYPositive:
            return point->y > 0.0f;
        case kMirrorZPositive:
            return point->z > 0.0f;
        case kMirrorXNegative:
            return point->x < 0.0f;
        case kMirrorYNegative:
            return point->y < 0.0f;
        case kMirrorZNegative:
            return point->z < 0.0f;
        default:
            return false;
    }
}

// Returns 1 for a source-side actor, -1 for a destination-side one, 0 for one without a left/right
// partner and -2 when the question does not apply. The counterpart is the partner for 1 and -1,
// the actor itself for 0 and null for -2.
int QEMorphCreationModeData::FigureActorIsOnSrcSideOfMirror(const E_MirrorType& type, QEActor3D* of,
                                                            QEActor3D** counterpart) const
{
    if (counterpart != nullptr)
        *counterpart = nullptr;
    if (type != kMirrorFigureLeftToRight && type != kMirrorFigureRightToLeft)
        return -2;
    if (of == nullptr || of->mFigure == nullptr || !ActorIsAcceptable(of))
        return -2;
    // The first letter is a hint that a partner must confirm. With kMirrorFigureLeftToRight an
    // actor "lHand" with a partner gives 1 and "rHand" gives -1, while a name such as "Lid" with
    // no partner drops through to 0.
    const char side = of->GetInternalName()[0];
    const bool left = side == 'l' || side == 'L';
    const bool right = side == 'r' || side == 'R';
    if (left || right) {
        if (QEActor3D* other = FigureActorSymmetricActor(of->mFigure, of)) {
            if (counterpart != nullptr)
                *counterpart = other;
            const bool source = type == kMirrorFigureLeftToRight ? left : right;
            return source ? 1 : -1;
        }
    }
    if (counterpart != nullptr)
        *counterpart = of;
    return 0;
}

int QEMorphCreationModeData::ActorMirrorTypeFromFigureMirrorType(QEFigure* figure,
                                                                 const E_MirrorType& type) const
{
    if (figure == nullptr || (type != kMirrorFigureLeftToRight && type != kMirrorFigureRightToLeft)) {
        PB_CallAssert_(kQEMorphMirrorSrc, __LINE__);
        return -1;
    }
    // The first three acceptable actors decide; destination-side ones count without a test.
    bool symmetric = false;
    int looked = 0;
    for (int32_t n = 1; n <= figure->mActorList.Count() && looked < 3; ++n) {
        QEActor3D* a = figure->mActorList.NthItem(n);
        if (!ActorIsAcceptable(a))
            continue;
        ++looked;
        QEActor3D* other = nullptr;
        const int side = FigureActorIsOnSrcSideOfMirror(type, a, &other);
        if (side == 1 || side == 0)
            symmetric =
                GeomAxisOfSymmetry(a->mGeom, other != nullptr ? other->mGeom : nullptr) >= 0 || symmetric;
    }
    if (!symmetric) {
        PB_CallAssert_(kQEMorphMirrorSrc, __LINE__);
        return -1;
    }
    return type == kMirrorFigureLeftToRight ? kMirrorXPositive : kMirrorXNegative;
}

// Counts, for each axis, the vertex pairs that differ by the sign of that coordinate alone, and
// returns the axis with the most. No pairs at all, or a tie for first place, gives -1.
int GeomAxisOfSymmetry(GEOM* a, GEOM* b)
{
    if (a == nullptr || b == nullptr || a->numbVerts <= 0 || a->verts == nullptr || b->verts == nullptr)
        return -1;
    int64_t pairs[3] = {0, 0, 0};
    for (int32_t i = 0; i < a->numbVerts; ++i) {
        const VERTEX& p = a->verts[i];
        for (int32_t j = 0; j < b->numbVerts; ++j) {
            if (j == i)
                continue;
            const VERTEX& q = b->verts[j];
            // The branches add a pair to one counter at most, x being tried first. For p = (0.5,
            // 1, 2), q = (-0.5, 1, 2) raises pairs[0] and q = (0.5, -1, 2) raises pairs[1].
            if (Near(q.x, -p.x) && Near(q.y, p.y) && Near(q.z, p.z))
                ++pairs[0];
            else if (Near(q.x, p.x)) {
                if (Near(q.y, -p.y) && Near(q.z, p.z))
                    ++pairs[1];
                else if (Near(q.y, p.y) && Near(q.z, -p.z))
                    ++pairs[2];
            }
        }
    }
    if (pairs[0] == pairs[1] && pairs[1] == pairs[2])
        return -1;
    int best = 0;
    for (int k = 1; k < 3; ++k)
        best = pairs[k] > pairs[best] ? k : best;
    // The strict comparison above keeps the lower axis on a tie, so ties are looked for here:
    // counts of 8, 8, 2 pick axis 0 and are then refused, while 8, 2, 2 give 0.
    for (int k = 0; k < 3; ++k) {
        if (k != best && pairs[k] == pairs[best])
            return -1;
    }
    return best;
}

// A result of 0 means no usable distance, and Pairs then refuses every candidate. The neighbours
// array is scratch space owned by the caller, reused from vertex to vertex.
float ClosestAdjacentDist(MEGeom* mesh, int vertex, BArray<unsigned int>& neighbours)
{
    if (mesh == nullptr || mesh->Verts() == nullptr)
        return 0.0f;
    const int count = mesh->NumVerts(true);
    if (vertex < 0 || vertex >= count)
        return 0.0f;
    mesh->mEdgeList.GetNeighborVerts(static_cast<unsigned>(vertex), neighbours);
    if (neighbours.Count() == 0)
        return 0.0f;
    const VERTEX* verts = mesh->Verts();
    const VERTEX& p = verts[vertex];
    // The nearest neighbour that is not coincident (a seam's twin, closer than 0.001): taking a
    // coincident one as the running minimum would let whichever neighbour comes next replace it,
    // and the answer would depend on the order of the edges.
    bool found = false;
    float nearest = 0.0f;
    for (int32_t k = 0; k < neighbours.Count(); ++k) {
        // A crease duplicate stands for its base vertex.
        const int n =
            k == 0 ? mesh->OrigVertIndex(static_cast<int>(neighbours[0])) : static_cast<int>(neighbours[k]);
        if (n < 0 || n >= count)
            continue;
        const float d2 = Dist2(p, verts[n]);
        if (d2 <= 1e-6f)
            continue;
        if (!found || d2 < nearest)
            nearest = d2;
        found = true;
    }
    return std::sqrt(nearest);
}

// ==== mirroring =================================================================================

void QEMorphCreationModeData::MirrorActorMorph(QEActor3D* of, const E_MirrorType& type, bool& notDone,
                                               bool& unmatched, bool& ambiguous)
{
    // Set first so that every early return reports failure; it is cleared after the loop, even
    // when no vertex found a partner. The other two flags are overwritten, not accumulated.
    notDone = true;
    unmatched = false;
    ambiguous = false;
    if (of == nullptr || !IsActorMirrorType(type))
        return;
    QETargetParm* morph = PreparedMorph(of);
    if (morph == nullptr)
        return;
    const GEOM* mesh = of->mGeom;
    const int32_t count = UsableCount(morph, mesh);
    const int axis = Axis(type);
    MEGeom* display = DisplayMesh(of);
    BArray<unsigned int> neighbours;
    for (int32_t i = 0; i < count; ++i) {
        const VERTEX& p = mesh->verts[i];
        if (!VertIsOnSrcSideOfMirror(type, &p))
            continue;
        const VERTEX* source = MovingDelta(morph, i);
        if (source == nullptr)
            continue;
        // Copied: a new entry may move the delta storage.
        const VERTEX mirrored = Flipped(*source, axis);
        // The display mesh is asked with the index from mGeom, so both must number their vertices
        // alike. A missing display mesh or an index beyond its count gives 0, and the vertex ends
        // up unmatched.
        const float m = ClosestAdjacentDist(display, i, neighbours);
        int pairings = 0;
        for (int32_t k = 0; k < count; ++k) {
            const VERTEX& q = mesh->verts[k];
            // Vertices on the plane can receive a delta though they cannot give one. Across x, a
            // source at (0.5, 1, 0) with delta (0.1, 0, 0) finds k at (-0.5, 1, 0), whose flip
            // lies at distance 0, and k gets (-0.1, 0, 0).
            if (k == i || VertIsOnSrcSideOfMirror(type, &q) || !Pairs(p, m, Flipped(q, axis)))
                continue;
            // Targets are off the source side, so no delta still to be read by the outer loop is
            // changed.
            WriteDelta(morph, k, mirrored);
            ++pairings;
        }
        if (pairings == 0)
            unmatched = true;
        else if (pairings > 1)
            ambiguous = true;
    }
    notDone = false;
    Recompute(of);
    NotifyCurrentScene();
}

void QEMorphCreationModeData::MirrorFigureActorMorph(QEActor3D* source, QEActor3D* destination,
                                                     const E_MirrorType& type, bool& notDone, bool& unmatched,
                                                     bool& ambiguous)
{
    notDone = true;
    unmatched = false;
    ambiguous = false;
    if (source == nullptr || destination == nullptr || !IsActorMirrorType(type))
        return;
    QETargetParm* from = PreparedMorph(source);
    QETargetParm* to = ActorTargetParm(destination);
    if (from == nullptr || from->mTargetVertCount < 1 || to == nullptr || destination->mGeom == nullptr)
        return;
    MEGeom* display = DisplayMesh(source);
    if (display == nullptr) {
        PB_CallAssert_(kQEMorphMirrorSrc, __LINE__);
        return;
    }
    const GEOM* fromMesh = source->mGeom;
    const GEOM* toMesh = destination->mGeom;
    const int32_t fromCount = UsableCount(from, fromMesh);
    const int32_t toCount = toMesh->verts != nullptr ? UsableCount(to, toMesh) : 0;
    const int axis = Axis(type);
    BArray<unsigned int> neighbours;
    for (int32_t i = 0; i < fromCount; ++i) {
        const VERTEX* delta = MovingDelta(from, i);
        if (delta == nullptr)
            continue;
        const VERTEX mirrored = Flipped(*delta, axis);
        const VERTEX& p = fromMesh->verts[i];
        const float m = ClosestAdjacentDist(display, i, neighbours);
        if (toMesh->numbVerts <= 0) {
            unmatched = true;
            continue;
        }
        int pairings = 0;
        for (int32_t j = 0; j < toCount; ++j) {
            // The flip brings a destination position over to the source's side: across x, (-0.3,
            // 0.2, 0) is compared as (0.3, 0.2, 0).
            if (!Pairs(p, m, Flipped(toMesh->verts[j], axis)))
                continue;
            WriteDelta(to, j, mirrored);
            ++pairings;
        }
        if (pairings == 0)
            unmatched = true;
        else if (pairings > 1)
            ambiguous = true;
    }
    notDone = false;
    Recompute(destination);
}

void QEMorphCreationModeData::MirrorFigureMorphs(QEFigure* figure, const E_MirrorType& type, bool& notDone,
                                                 bool& unmatched, bool& ambiguous)
{
    notDone = false;
    unmatched = false;
    ambiguous = false;
    // Nothing mirrored is not reported as done.
    if (figure == nullptr) {
        notDone = true;
        return;
    }
    const int actorType = ActorMirrorTypeFromFigureMirrorType(figure, type);
    if (!IsActorMirrorType(actorType)) {
        notDone = true;
        return;
    }
    const E_MirrorType plane = static_cast<E_MirrorType>(actorType);
    for (int32_t n = 1; n <= figure->mActorList.Count(); ++n) {
        QEActor3D* a = figure->mActorList.NthItem(n);
        if (!ActorIsAcceptable(a))
            continue;
        QEActor3D* other = nullptr;
        // Sides are judged with the figure type, while the mirroring itself gets the plane type. A
        // destination-side actor is skipped because its partner's turn writes to it, so each
        // left/right pair is handled once.
        const int side = FigureActorIsOnSrcSideOfMirror(type, a, &other);
        // Separate flags are needed because the callees overwrite theirs; one failing actor sets
        // notDone for the whole figure without stopping the rest.
        bool actorNotDone = false, actorUnmatched = false, actorAmbiguous = false;
        if (side == 1)
            MirrorFigureActorMorph(a, other, plane, actorNotDone, actorUnmatched, actorAmbiguous);
        else if (side == 0)
            MirrorActorMorph(a, plane, actorNotDone, actorUnmatched, actorAmbiguous);
        else
            continue;
        notDone = notDone || actorNotDone;
        unmatched = unmatched || actorUnmatched;
        ambiguous = ambiguous || actorAmbiguous;
    }
    NotifyCurrentScene();
}
