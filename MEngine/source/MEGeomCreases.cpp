// Creases of display meshes: the edge list, edge classification (hard creases and texture
// seams), crease vertices that split vertices along split edges, the corner remapping, the
// per-vertex texture coordinates and the creased vertex normals.
//
// GenerateCreaseData
//   ClassifyCreaseEdges: every closed edge is smooth, a hard crease (smoothing bits, own normals,
//      angle) or a texture seam; counts the split edges
//   AllocCreaseData: room for two crease vertices per split edge
//   SplitCreaseVertices: each unsettled end of a split edge gets a crease vertex n, and a sweep
//      around the vertex (SweepCreaseFan) gives n to the fan of polygons up to the next split edge
//   SetCreaseTexCoords: texture coordinates per vertex, crease vertices included
//   UpdateCreasedNormals: MakeVertexNormals -> ComputeCreasedNormals
#include "Base/BEdgeList.h"
#include "Base/BMath.h"
#include "Base/BMemory.h"
#include "MEngine/source/MEGeom.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <cmath>
#include <cstring>

namespace {
const char kMEGeomCreasesSrc[] = "MEngine/source/MEGeom";

bool IsFaceType(int type)
{
    return type == kElemFaceOutline || type == kElemFace;
}

// Components differ by more than 1e-6 (a float difference compared in double).
bool Differs(float a, float b)
{
    // A NaN difference fails both comparisons and so counts as equal.
    const float d = a - b;
    return static_cast<double>(d) > 1e-6 || static_cast<double>(d) < -1e-6;
}

bool Differs(const VERTEX& a, const VERTEX& b)
{
    return Differs(a.x, b.x) || Differs(a.y, b.y) || Differs(a.z, b.z);
}

// One bit for each polygon side at each end of an edge. A set bit means the vertex for that corner
// is settled.
const uint32_t kDoneBits = kEdgeP1V1Done | kEdgeP1V2Done | kEdgeP2V1Done | kEdgeP2V2Done;

// The two bits together encode three cases: smooth alone is an ordinary edge, split alone a hard
// crease, and both a texture seam, which splits coordinates but keeps shading continuous.
bool IsSeam(const MEEdge& e)
{
    return (e.mEdgeFlags & (kEdgeSplit | kEdgeSmooth)) == (kEdgeSplit | kEdgeSmooth);
}
}  // namespace

// ==== edge list ================================================================================

int MEGeom::BuildEdgeList()
{
    if (!mGeom)
        return -1;
    // Crease data refers to the edges and corners of the old list, so it has to go before the list
    // is rebuilt. This also clears the valid bit, which makes the next normal computation generate
    // creases again.
    ClearEdgeSmoothing();
    mEdgeList.Begin(static_cast<unsigned>(mGeom->numbVerts));
    if (mGeom->numbVerts > 1 && mGeom->numbElems >= 1) {
        // A closed surface shares every face edge between two faces: reserving half the face
        // corners (plus the line segments) fits it exactly, so End has nothing to copy.
        int64_t expected = 0;
        // A cube has 24 face corners, and half of them is its 12 edges. A line of 4 corners has 3
        // segments, counted double as 6 so that the halving gives 3 again. The sum is 64 bits wide
        // so large meshes cannot overflow it.
        for (int32_t p = 0; p < mGeom->numbElems; ++p) {
            const ELEMENT* e = mGeom->Elem(p);
            if (e->numCorners > 1)
                expected += IsFaceType(e->type) ? e->numCorners : 2 * (e->numCorners - 1);
        }
        if (expected / 2 < INT32_MAX / 2)
            mEdgeList.Reserve(static_cast<int>(expected / 2));
        mFlags &= ~(kMEGeomHasLines | kMEGeomHasPoints);
        for (int32_t p = 0; p < mGeom->numbElems; ++p) {
            const ELEMENT* e = mGeom->Elem(p);
            const int32_t n = e->numCorners;
            if (n <= 1)
                continue;
            if (e->type == kElemLine)
                mFlags |= kMEGeomHasLines;
            else if (e->type == kElemPoints)
                mFlags |= kMEGeomHasPoints;
            const bool face = IsFaceType(e->type);
            const int32_t* s = mGeom->sets + e->firstCorner;
            const int32_t* ns = mGeom->normSets ? mGeom->normSets + e->firstCorner : nullptr;
            for (int32_t k = 1; k < n; ++k) {
                // A vertex repeated in succession would give an edge of no length. Corner numbers
                // still count the skipped corner, so they keep matching the corner list.
                if (s[k] == s[k - 1])
                    continue;
                // The corner numbers are stored relative to the polygon; later passes add
                // firstCorner to find the vertex, normal or texture entry of that corner.
                mEdgeList.AddEdge(static_cast<unsigned>(s[k - 1]), static_cast<unsigned>(s[k]),
                                  static_cast<unsigned>(p), ns ? ns[k - 1] : 0, ns ? ns[k] : 0, k - 1, k,
                                  face);
            }
            // Faces are closed, so the last corner joins the first. Lines and point sets get no
            // such edge.
            if (face)
                mEdgeList.AddEdge(static_cast<unsigned>(s[n - 1]), static_cast<unsigned>(s[0]),
                                  static_cast<unsigned>(p), ns ? ns[n - 1] : 0, ns ? ns[0] : 0, n - 1, 0,
                                  true);
        }
    }
    // Also runs for a mesh without edges, so Begin is matched in each case.
    mEdgeList.End();
    return 0;
}

// ==== crease generation ========================================================================

namespace {

// Gives the crease vertex n to one polygon side of an edge at its end v: the corner in the
// remapped corner list, the crease-data field and the done bit.
struct CreaseSplitter {
    GEOM* geom;
    int32_t* cornerVerts;  // the remapped vertex-index list

    // The corner list feeds the cursor, the crease data feeds texture coordinates and normals, and
    // the done bit stops a second split. The three must change together, which is why both callers
    // write through here.
    void Assign(MEEdge& e, int v, bool secondPoly, int n) const
    {
        // Whatever is not mVert1 is taken for mVert2, so v must be one of the edge's own ends.
        const bool atVert1 = e.mVert1 == v;
        const int poly = secondPoly ? e.mPoly2 : e.mPoly1;
        if (poly < 0 || poly >= geom->numbElems) {
            PB_CallAssert_(kMEGeomCreasesSrc, __LINE__);
            return;
        }
        const int corner = secondPoly ? (atVert1 ? e.mCornerP2V1 : e.mCornerP2V2)
                                      : (atVert1 ? e.mCornerP1V1 : e.mCornerP1V2);
        // The edge stores corners relative to the polygon: with firstCorner 8, corner 2 is entry
        // 10 of the list.
        const int32_t c = geom->Elem(poly)->firstCorner + corner;
        if (c >= 0 && c < geom->numbSets)
            cornerVerts[c] = n;
        if (secondPoly) {
            if (atVert1) {
                e.SetCreaseDataP2V1(n);
                e.mEdgeFlags |= kEdgeP2V1Done;
            } else {
                e.SetCreaseDataP2V2(n);
                e.mEdgeFlags |= kEdgeP2V2Done;
            }
        } else if (atVert1) {
            e.SetCreaseDataP1V1(n);
            e.mEdgeFlags |= kEdgeP1V1Done;
        } else {
            e.SetCreaseDataP1V2(n);
            e.mEdgeFlags |= kEdgeP1V2Done;
        }
    }
};

}  // namespace

namespace {

// Whether a closed edge is a hard crease: the polygons' smoothing bits differ, or (when the mesh's
// own normals are obeyed) their normals at either end, or (with angle creases) the polygon normals
// meet at the crease angle or more.
struct CreaseRules {
    const GEOM* g;
    bool ownNormals;
    const VERTEX* polyNormals;  // null without the angle test
    int32_t numPolyNormals;
    float creaseRadians;

    // A bad corner or normal index falls back to normal 0, so the mesh needs at least one normal.
    // ownNormals, which guards the calls, asks for more than one.
    const VERTEX& NormalAt(const ELEMENT* p, int corner) const
    {
        const int32_t c = p->firstCorner + corner;
        int32_t n = (c >= 0 && c < g->numbSets) ? g->normSets[c] : 0;
        if (n < 0 || n >= g->numbVNormals)
            n = 0;
        return g->normals[n];
    }

    bool IsHard(const MEEdge& e, const ELEMENT* p1, const ELEMENT* p2) const
    {
        // A polygon that is not there counts as having no smoothing bits, so its edge is hard when
        // the other side has some.
        if ((p1 ? p1->smoothing : 0u) != (p2 ? p2->smoothing : 0u))
            return true;
        // Corners are paired by the vertex they share, first end with first end, whichever way
        // round each polygon runs.
        if (ownNormals && p1 && p2 &&
            (Differs(NormalAt(p1, e.mCornerP1V1), NormalAt(p2, e.mCornerP2V1)) ||
             Differs(NormalAt(p1, e.mCornerP1V2), NormalAt(p2, e.mCornerP2V2))))
            return true;
        if (!polyNormals || e.mPoly1 >= numPolyNormals || e.mPoly2 >= numPolyNormals || !p1 || !p2)
            return false;
        const VERTEX& a = polyNormals[e.mPoly1];
        const VERTEX& b = polyNormals[e.mPoly2];
        // The dot product is the cosine of the angle only for unit normals. At 80 degrees (1.396
        // rad), two cube faces give 0 and acos 1.571, a hard edge; faces 60 degrees apart give 0.5
        // and 1.047, which stays smooth.
        float d = a.x * b.x + a.y * b.y + a.z * b.z;
        // Rounding can push the product past 1, where acos gives NaN and the test below would
        // fail. The limits also shift the extremes: parallel normals count as about 0.8 degrees
        // apart, and a crease angle of 180 degrees is not reached by opposite ones.
        if (static_cast<double>(d) < -0.99999)
            d = -0.99999f;
        else if (static_cast<double>(d) > 0.9999)
            d = 0.9999f;
        return std::acos(d) >= creaseRadians;
    }
};

}  // namespace

// Needs a built edge list, and polygon normals if angles are to count. Gives 1 when the arrays
// cannot be set up, with the valid bit left unset; 0 otherwise, also when creasing is off and
// nothing was done.
int MEGeom::GenerateCreaseData(EDGELIST* list)
{
    if (mFlags & kMEGeomCreasesValid)
        PB_CallAssert_(kMEGeomCreasesSrc, __LINE__);
    if (!mGeom) {
        mNumCreaseVerts = 0;
        return 0;
    }
    if (!(mFlags & kMEGeomCreasing))
        return 0;
    // The passes depend on this order: the count of split edges sizes the arrays, splitting fills
    // the crease data in the edges, and texture coordinates and normals read that data.
    const int32_t splitEdges = ClassifyCreaseEdges();
    VERTEX* recv = nullptr;
    if (AllocCreaseData(list, splitEdges, &recv) != 0)
        return 1;
    SplitCreaseVertices(recv, splitEdges);
    SetCreaseTexCoords();
    UpdateCreasedNormals(list);
    return 0;
}

int32_t MEGeom::ClassifyCreaseEdges()
{
    GEOM* g = mGeom;
    const bool angleTest = mPolyNormals && (mFlags & kMEGeomAngleCreases);
    // With a single normal all corners would agree, so own normals are compared only when there
    // are at least two. The factor turns degrees into radians.
    const CreaseRules rules{g, mObeyNormals && g->normSets && g->normals && g->numbVNormals > 1,
                            angleTest ? mPolyNormals : nullptr,
                            mPolyNormals ? MEM_NumbBlocks(mPolyNormals) : 0, mCreaseAngle * 0.017453292f};
    int32_t splitEdges = 0;
    for (int32_t i = 0; i < mEdgeList.NumEdges(); ++i) {
        MEEdge& e = *mEdgeList.Edge(i);
        // Each edge starts out smooth and unsettled, so bits from an earlier run cannot stop a
        // split in this one.
        e.mEdgeFlags = (e.mEdgeFlags & ~(kEdgeSplit | kDoneBits)) | kEdgeSmooth;
        // Crease data from an earlier generation would name vertices of that state.
        e.ClearCreaseData();
        // An open edge has one polygon and so nothing to be split from.
        if (e.IsOpenEdge())
            continue;
        const bool p1Valid = e.mPoly1 >= 0 && e.mPoly1 < g->numbElems;
        const bool p2Valid = e.mPoly2 >= 0 && e.mPoly2 < g->numbElems;
        if (!p1Valid || !p2Valid)
            PB_CallAssert_(kMEGeomCreasesSrc, __LINE__);
        if (rules.IsHard(e, p1Valid ? g->Elem(e.mPoly1) : nullptr, p2Valid ? g->Elem(e.mPoly2) : nullptr)) {
            // Clearing the smooth bit is what tells a hard crease from a seam, which keeps it
            // below.
            e.mEdgeFlags = (e.mEdgeFlags | kEdgeSplit) & ~kEdgeSmooth;
            ++splitEdges;
        } else if (p1Valid && p2Valid && IsTextureSeam(e)) {
            e.mEdgeFlags |= kEdgeSplit;
            ++splitEdges;
        }
    }
    return splitEdges;
}

bool MEGeom::IsTextureSeam(const MEEdge& e) const
{
    const GEOM_TEX* tex = mGeom->tex;
    // If either polygon lies beyond the texture ranges there are no two coordinates to compare,
    // and the edge stays whole.
    if (!tex || !tex->telems || e.mPoly1 >= tex->numbTElems || e.mPoly2 >= tex->numbTElems)
        return false;
    float u1, v1, u2, v2;
    // Compares coordinate values, not texture indices: two texture vertices at the same place make
    // no seam, while u = 0 against u = 1 where an image wraps does.
    PolyCornerTexCoord(e.mPoly1, e.mCornerP1V1, &u1, &v1);
    PolyCornerTexCoord(e.mPoly2, e.mCornerP2V1, &u2, &v2);
    bool seam = Differs(u1, u2) || Differs(v1, v2);
    PolyCornerTexCoord(e.mPoly1, e.mCornerP1V2, &u1, &v1);
    PolyCornerTexCoord(e.mPoly2, e.mCornerP2V2, &u2, &v2);
    seam = seam || Differs(u1, u2) || Differs(v1, v2);
    return seam;
}

int MEGeom::AllocCreaseData(EDGELIST* list, int32_t splitEdges, VERTEX** positions)
{
    GEOM* g = mGeom;
    VERTEX* recv = list ? list->workVerts : g->verts;
    if (!MEM_IsMemBlock(recv)) {
        // A temporary array that is no block cannot take the crease positions.
        PB_CallAssert_(kMEGeomCreasesSrc, __LINE__);
        return 1;
    }
    // One spare place for each end of a split edge: 100 vertices and 7 split edges need 114. This
    // is the upper limit, as the real number is known only after the sweeps.
    const int32_t room = g->numbVerts + 2 * splitEdges;
    VERTEX* grown = static_cast<VERTEX*>(MEM_TotalSizeGrowExtra(recv, room));
    // Compares the allocated size, not the used count, because crease positions live in the spare
    // room behind the mesh's vertices.
    if (!grown || MEM_GetTotalNumbBlocks(grown) < room) {
        gMemAllocFailed = 1;
        return 1;
    }
    // Growing may have moved the block. The work list, the mesh and the saved pointer may each
    // hold the old address, and one left behind would point at released memory.
    if (grown != recv) {
        if (list && list->workVerts == recv)
            list->workVerts = grown;
        if (g->verts == recv)
            g->verts = grown;
        if (mSavedVerts == recv)
            mSavedVerts = grown;
    }
    *positions = grown;
    if (mCreaseTexCoords)
        MEM_Free(mCreaseTexCoords);
    // Zeroed, so a vertex that no edge reaches has the coordinates (0, 0).
    mCreaseTexCoords = static_cast<float*>(MEM_Calloc(room, 2 * sizeof(float), 0));
    if (mCreaseVertIndices)
        MEM_Free(mCreaseVertIndices);
    mCreaseVertIndices = static_cast<int32_t*>(MEM_Calloc(g->numbSets, sizeof(int32_t), 0));
    if (!mCreaseVertIndices || !mCreaseTexCoords) {
        gMemAllocFailed = 1;
        return 1;
    }
    if (mCreaseOrigVerts)
        MEM_Free(mCreaseOrigVerts);
    mCreaseOrigVerts = static_cast<int32_t*>(MEM_Calloc(2 * splitEdges, sizeof(int32_t), 0));
    if (!mCreaseOrigVerts) {
        gMemAllocFailed = 1;
        return 1;
    }
    return 0;
}

void MEGeom::SplitCreaseVertices(VERTEX* recv, int32_t splitEdges)
{
    GEOM* g = mGeom;
    const int32_t numVerts = g->numbVerts;
    mNumCreaseVerts = 0;
    // Starts as a plain copy, so corners that no split touches keep their mesh vertex.
    if (g->numbSets > 0)
        std::memcpy(mCreaseVertIndices, g->sets, sizeof(int32_t) * static_cast<size_t>(g->numbSets));

    const CreaseSplitter splitter{g, mCreaseVertIndices};
    for (int32_t i = 0; i < mEdgeList.NumEdges(); ++i) {
        MEEdge& edge = *mEdgeList.Edge(i);
        if (!(edge.mEdgeFlags & kEdgeSplit))
            continue;
        // Say faces A, B and C meet at a vertex, all edges there are hard, and they come as AB,
        // AC, BC with the first polygon named first. AB gives A a new vertex, and the sweep
        // settles A's side of AC. AC is then skipped, BC gives B another new vertex, and C keeps
        // the base vertex.
        for (int end = 0; end < 2; ++end) {
            const uint32_t p1Done = end == 0 ? kEdgeP1V1Done : kEdgeP1V2Done;
            if (edge.mEdgeFlags & p1Done)
                continue;
            const int v = end == 0 ? edge.mVert1 : edge.mVert2;
            // The second limit is the room that AllocCreaseData made; going past it would write
            // behind the position and origin arrays.
            if (v < 0 || v >= numVerts || mNumCreaseVerts >= 2 * splitEdges) {
                PB_CallAssert_(kMEGeomCreasesSrc, __LINE__);
                continue;
            }
            // Crease vertices are numbered straight after the mesh's own: with 8 vertices the
            // first is 8, the next 9.
            const int n = numVerts + mNumCreaseVerts;
            mCreaseOrigVerts[mNumCreaseVerts] = v;
            // The copy sits at the same place, so a split leaves the shape alone and only lets
            // normal and texture coordinates differ.
            recv[n] = recv[v];
            ++mNumCreaseVerts;
            // The first polygon takes n; the second keeps the base vertex its data holds.
            splitter.Assign(edge, v, false, n);
            edge.mEdgeFlags |= end == 0 ? kEdgeP2V1Done : kEdgeP2V2Done;
            SweepCreaseFan(edge, v, n);
        }
    }
    // Shrinking keeps the block; only a refused call gives null, and the block stays then.
    if (void* fitted = MEM_TotalSize(mCreaseOrigVerts, mNumCreaseVerts))
        mCreaseOrigVerts = static_cast<int32_t*>(fitted);
}

void MEGeom::SweepCreaseFan(MEEdge& edge, int v, int n)
{
    const CreaseSplitter splitter{mGeom, mCreaseVertIndices};
    // The visited bits are shared by all sweeps and must be reset, but only around v, since the
    // sweep looks at no other edges.
    for (int l = mEdgeList.VertHead(static_cast<unsigned>(v)); l >= 0; l = mEdgeList.Link(l).mNext)
        mEdgeList.Edge(mEdgeList.Link(l).mEdge)->mEdgeFlags &= ~kEdgeVisited;
    // The starting edge is marked so that a sweep that comes full circle cannot pass through it.
    edge.mEdgeFlags |= kEdgeVisited;
    int current = edge.mIndex;
    int poly = edge.mPoly1;
    while (poly != -1) {
        MEEdge* next = nullptr;
        // Looks for another edge at v that borders the current polygon: the way out on the far
        // side of that polygon's corner.
        for (int l = mEdgeList.VertHead(static_cast<unsigned>(v)); l >= 0; l = mEdgeList.Link(l).mNext) {
            MEEdge* c = mEdgeList.Edge(mEdgeList.Link(l).mEdge);
            if (c->mIndex != current && !(c->mEdgeFlags & kEdgeVisited) &&
                (c->mPoly1 == poly || c->mPoly2 == poly)) {
                next = c;
                break;
            }
        }
        if (!next)
            break;
        // Each round marks one more edge of a finite chain, which is why the loop must end.
        next->mEdgeFlags |= kEdgeVisited;
        if (next->mEdgeFlags & kEdgeSplit) {
            // The ending split edge records n for the polygon the sweep came through, so its
            // crease data agrees with the corner list and its side counts as settled.
            splitter.Assign(*next, v, next->mPoly1 != poly, n);
            break;
        }
        // A smooth edge lies inside the fan, so the polygons on both its sides share the crease
        // vertex.
        splitter.Assign(*next, v, false, n);
        if (!next->IsOpenEdge())
            splitter.Assign(*next, v, true, n);
        current = next->mIndex;
        // Steps across the edge to the neighbouring polygon; a side of -1 ends the sweep.
        poly = next->mPoly1 == poly ? next->mPoly2 : next->mPoly1;
    }
}

void MEGeom::SetCreaseTexCoords()
{
    const GEOM_TEX* tex = mGeom->tex;
    // Without texture data the coordinates stay at the zeros they were allocated with.
    if (!tex || !tex->telems || !tex->tsets || tex->numbTSets <= 0)
        return;
    const int32_t total = mGeom->numbVerts + mNumCreaseVerts;
    for (int32_t i = 0; i < mEdgeList.NumEdges(); ++i) {
        const MEEdge& e = *mEdgeList.Edge(i);
        const MECreaseVertexData* cd = e.mCreaseData;
        struct Side {
            int poly, corner, vert;
        };
        // An edge without crease data still uses the mesh's vertices at both ends.
        const Side sides[4] = {
            {e.mPoly1, e.mCornerP1V1, cd ? cd->mP1V1 : e.mVert1},
            {e.mPoly1, e.mCornerP1V2, cd ? cd->mP1V2 : e.mVert2},
            {e.mPoly2, e.mCornerP2V1, cd ? cd->mP2V1 : e.mVert1},
            {e.mPoly2, e.mCornerP2V2, cd ? cd->mP2V2 : e.mVert2},
        };
        const int numSides = e.IsOpenEdge() ? 2 : 4;
        for (int s = 0; s < numSides; ++s) {
            if (sides[s].vert < 0 || sides[s].vert >= total)
                continue;
            float u = 0.0f, v = 0.0f;
            PolyCornerTexCoord(sides[s].poly, sides[s].corner, &u, &v);
            // Edges around a vertex write the same entry repeatedly. Across an unsplit edge
            // between two textured polygons the values agree within the seam tolerance, so their
            // order does not matter.
            mCreaseTexCoords[2 * sides[s].vert] = u;
            mCreaseTexCoords[2 * sides[s].vert + 1] = v;
        }
    }
}

void MEGeom::UpdateCreasedNormals(EDGELIST* list)
{
    // Must be set before MakeVertexNormals runs: with the bit unset that method calls
    // GenerateCreaseData, and the two would call each other without end.
    mFlags |= kMEGeomCreasesValid;
    // MakeVertexNormals returns at once in external mode, so external normals are brought up to
    // date here. The block may move as it grows, hence the result goes to both pointers.
    if (mFlags & kMEGeomExternalNormals) {
        if (!list) {
            PB_CallAssert_(kMEGeomCreasesSrc, __LINE__);
        } else if (list->polyNormals) {
            if (list->polyNormals == mPolyNormals && list->vertNormals == mVertNormals)
                mVertNormals = list->vertNormals =
                    ComputeCreasedNormals(list->polyNormals, list->vertNormals);
            else
                PB_CallAssert_(kMEGeomCreasesSrc, __LINE__);
        }
    }
    MakeVertexNormals(list);
}

// ==== normals ==================================================================================

VERTEX* MEGeom::ComputeCreasedNormals(VERTEX* polyNormals, VERTEX* vertNormals)
{
    // The arguments serve only this check; the work is done on the members.
    if ((polyNormals && polyNormals != mPolyNormals) || (vertNormals && vertNormals != mVertNormals))
        PB_CallAssert_(kMEGeomCreasesSrc, __LINE__);
    if (!mGeom)
        return mVertNormals;
    if (mNumCreaseVerts <= 0)
        return ComputeNonCreasedNormals();
    const int32_t total = mGeom->numbVerts + mNumCreaseVerts;
    VERTEX* N = mVertNormals;
    if (!SizeVertexBlock(N, total))
        return nullptr;
    mVertNormals = N;
    // The sums below start from zero, and a resized block still holds the previous normals.
    std::memset(N, 0, sizeof(VERTEX) * static_cast<size_t>(total));
    int32_t* count = static_cast<int32_t*>(MEM_Calloc(total, sizeof(int32_t), 0));
    if (!count) {
        gMemAllocFailed = 1;
        MEM_Free(mVertNormals);
        mVertNormals = nullptr;
        return nullptr;
    }
    const int32_t numPolyNormals = mPolyNormals ? MEM_NumbBlocks(mPolyNormals) : 0;
    const int32_t numEdges = mEdgeList.NumEdges();
    for (int32_t i = 0; i < numEdges; ++i) {
        const MEEdge& e = *mEdgeList.Edge(i);
        // A seam adds both its polygons at the base vertices, so shading blends across it. A hard
        // edge adds each polygon at its own crease vertex, which keeps the sides apart.
        const MECreaseVertexData* cd = IsSeam(e) ? nullptr : e.mCreaseData;
        for (int side = 0; side < (e.IsOpenEdge() ? 1 : 2); ++side) {
            const int poly = side == 0 ? e.mPoly1 : e.mPoly2;
            if (poly < 0 || poly >= numPolyNormals)
                continue;
            if (side == 1 && mGeom->Elem(poly)->type == kElemLine)
                PB_CallAssert_(kMEGeomCreasesSrc, __LINE__);
            const VERTEX& P = mPolyNormals[poly];
            const int ends[2] = {cd ? (side == 0 ? cd->mP1V1 : cd->mP2V1) : e.mVert1,
                                 cd ? (side == 0 ? cd->mP1V2 : cd->mP2V2) : e.mVert2};
            for (int v : ends) {
                if (v < 0 || v >= total)
                    continue;
                // A face adds its normal once for each of its edges at the vertex, usually twice.
                // Two smooth faces with (0, 0, 1) and (1, 0, 0) sum to (2, 0, 2), which
                // normalising turns into about (0.707, 0, 0.707).
                N[v].x += P.x;
                N[v].y += P.y;
                N[v].z += P.z;
                ++count[v];
            }
        }
    }
    for (int32_t v = 0; v < total; ++v) {
        // No polygon reached this vertex, and a zero sum has no direction to normalise.
        if (count[v] <= 0) {
            N[v] = VERTEX{0.0f, 0.0f, 1.0f};
            continue;
        }
        const float s = MATH_FastSqrtInv(N[v].x * N[v].x + N[v].y * N[v].y + N[v].z * N[v].z);
        N[v] = VERTEX{N[v].x * s, N[v].y * s, N[v].z * s};
    }
    // Seams keep smooth normals: their crease vertices take their base vertices' normals.
    for (int32_t i = 0; i < numEdges; ++i) {
        const MEEdge& e = *mEdgeList.Edge(i);
        if (!IsSeam(e))
            continue;
        const MECreaseVertexData* cd = e.mCreaseData;
        if (e.IsOpenEdge() || !cd) {
            PB_CallAssert_(kMEGeomCreasesSrc, __LINE__);
            continue;
        }
        // The first two entries belong to the mVert1 end and the last two to mVert2, which the t <
        // 2 test relies on. A side that kept its base vertex is copied onto itself. The bases must
        // be normalised by now.
        const int targets[4] = {cd->mP1V1, cd->mP2V1, cd->mP1V2, cd->mP2V2};
        for (int t = 0; t < 4; ++t) {
            const int base = t < 2 ? e.mVert1 : e.mVert2;
            if (targets[t] < 0 || targets[t] >= total || base < 0 || base >= total) {
                PB_CallAssert_(kMEGeomCreasesSrc, __LINE__);
                continue;
            }
            N[targets[t]] = N[base];
        }
    }
    MEM_Free(count);
    return mVertNormals;
}

int MEGeom::MakeVertexNormals(EDGELIST*)
{
    if (!mGeom)
        return -1;
    if (mFlags & kMEGeomExternalNormals)
        return 0;
    if (!mPolyNormals)
        PB_CallAssert_(kMEGeomCreasesSrc, __LINE__);
    // GenerateCreaseData finishes by calling back here with the valid bit set, so the normals are
    // already done when it returns successfully.
    if ((mFlags & kMEGeomCreasing) && !(mFlags & kMEGeomCreasesValid)) {
        GenerateCreaseData(nullptr);
        return 0;
    }
    if (mNumCreaseVerts <= 0)
        ComputeNonCreasedNormals();
    else
        ComputeCreasedNormals(nullptr, nullptr);
    return 0;
}

bool MEGeom::ComputeAllNormals()
{
    if (!mGeom || mGeom->numbElems == 0 || (mFlags & kMEGeomExternalNormals))
        return true;
    // Polygon normals come first: the crease angle test and the vertex sums both read them.
    if (!SizeVertexBlock(mPolyNormals, mGeom->numbElems))
        return false;
    if (GEOM_CalcPolyNormals(mGeom, mPolyNormals) == -1)
        return false;
    MakeVertexNormals(nullptr);
    return true;
}

bool MEGeom::RebuildLists()
{
    // Sorted lists made from the old mesh no longer apply, so the bit that vouches for them goes
    // first.
    mFlags &= ~(kMEGeomSorted | kMEGeomTransparent);
    // Edges come before normals, because creases are classified edge by edge while the normals are
    // made.
    if (BuildEdgeList() != 0)
        return false;
    // The repair's result tells whether the normals array was already sound, not a failure.
    GEOM_VerifyAndFix(mGeom);
    if (!ComputeAllNormals())
        return false;
    GEOM_VerifyAndFix(mGeom);
    return true;
}

// Call after the mesh's positions have changed: crease vertices are copies and do not follow by
// themselves. With 8 vertices and origins {2, 5}, positions 8 and 9 are taken again from 2 and 5.
void MEGeom::UpdateCreaseVerts()
{
    if (!mGeom || mNumCreaseVerts <= 0 || !mCreaseOrigVerts)
        return;
    VERTEX* verts = mGeom->verts;
    const int32_t V = mGeom->numbVerts;
    if (!MEM_IsMemBlock(verts) || MEM_GetTotalNumbBlocks(verts) < V + mNumCreaseVerts) {
        PB_CallAssert_(kMEGeomCreasesSrc, __LINE__);
        return;
    }
    for (int32_t k = 0; k < mNumCreaseVerts; ++k)
        verts[V + k] = verts[mCreaseOrigVerts[k]];
}

// Growing may move the array, so the caller must go on with the returned pointer in place of its
// own.
VERTEX* MEGeom::UpdateArbVertArrayForCreases(VERTEX* verts)
{
    if (!verts || !mGeom || mGeom->numbVerts == 0 || mNumCreaseVerts <= 0 || !mCreaseOrigVerts)
        return verts;
    if (!MEM_IsMemBlock(verts)) {
        PB_CallAssert_(kMEGeomCreasesSrc, __LINE__);
        return verts;
    }
    const int32_t V = mGeom->numbVerts;
    VERTEX* out = static_cast<VERTEX*>(MEM_TotalSize(verts, V + mNumCreaseVerts));
    if (!out)
        return verts;  // refused: the caller's array stands as it was
    // A block that stayed too short is handed back without crease positions.
    if (MEM_NumbBlocks(out) < V + mNumCreaseVerts)
        return out;
    for (int32_t k = 0; k < mNumCreaseVerts; ++k)
        out[V + k] = out[mCreaseOrigVerts[k]];
    return out;
}
