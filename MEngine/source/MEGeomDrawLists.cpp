// Drawing lists of display meshes: polygons sorted by kind and material into runs, the merged
// run iterator, group copying by index and by proximity, and the edge queries (nearest edge,
// facing and silhouette flags).
#include "Base/BMemory.h"
#include "MEngine/source/MEGeom.h"
#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>

namespace {
const char kMEGeomDrawListsSrc[] = "MEngine/source/MEGeom";

// Sorting scratch lists, one per kind: process-wide, used from the engine's thread only, holding
// elements only during one SortGeomData (their storage is released after each sort).
BArray<MEElemRec> quadStates(256, 256);
BArray<MEElemRec> triStates(256, 256);
BArray<MEElemRec> polyStates(256, 256);
BArray<MEElemRec> lineStates(256, 256);
BArray<MEElemRec> pointStates(256, 256);

// The values index the parallel tables in SortGeomData, so their order must match the order of the
// entries there. MESetIterator reports the first three kinds as mType 1, 2 and 3, which is the
// kind plus one.
enum Kind { kKindNone = -1, kKindQuad, kKindTri, kKindPoly, kKindLine, kKindPoint, kNumKinds };

// The kind of a polygon in the drawing lists, kKindNone for polygons that are in none.
Kind KindOf(const ELEMENT* e)
{
    // One corner is too few even for a line or a point set, so such an element gets no kind
    // whatever its type.
    if (e->numCorners <= 1)
        return kKindNone;
    switch (e->type) {
        case kElemLine:
            return kKindLine;
        case kElemPoints:
            return kKindPoint;
        case kElemFaceOutline:
        case kElemFace:
            if (e->numCorners == 4)
                return kKindQuad;
            if (e->numCorners == 3)
                return kKindTri;
            // A face with two corners has no area to fill and falls out here.
            return e->numCorners >= 5 ? kKindPoly : kKindNone;
        default:
            return kKindNone;
    }
}

// The element order: orderKey ascending, then materialKey descending.
template <class A, class B>
bool Before(const A& a, const B& b)
{
    // Elements with equal keys are before each other in neither direction. Both std::sort and the
    // tie rule in MESetIterator::Next depend on that.
    if (a.orderKey != b.orderKey)
        return a.orderKey < b.orderKey;
    return a.materialKey > b.materialKey;
}

int32_t* NewInts(int32_t n)
{
    // Returns null on failure instead of throwing, so callers must test the result. The elements
    // start uninitialized and get their values when the runs are built.
    return new (std::nothrow) int32_t[static_cast<size_t>(n)];
}
}  // namespace

// Three-way form of Before for qsort-style callers: a record with orderKey 0 gives -1 against one
// with orderKey 65536, and two records with the same keys give 0 even if their polygons differ.
int compareMEElemRec(const void* a, const void* b)
{
    const MEElemRec& x = *static_cast<const MEElemRec*>(a);
    const MEElemRec& y = *static_cast<const MEElemRec*>(b);
    if (Before(x, y))
        return -1;
    return Before(y, x) ? 1 : 0;
}

int proxInfoSortDist(const void* a, const void* b)
{
    // Mirrors the layout of the records being sorted: the distance must sit 12 bytes in, after
    // three 32-bit values. Changing the real record without changing this one would sort by the
    // wrong bytes.
    struct ProxInfo {
        int32_t fields[3];
        float distance;
    };
    const float da = static_cast<const ProxInfo*>(a)->distance;
    const float db = static_cast<const ProxInfo*>(b)->distance;
    if (da < db)
        return -1;
    return da > db ? 1 : 0;
}

// ==== sorting ==================================================================================

void MEGeom::SortGeomData()
{
    // These four tables are parallel and indexed by Kind, which lets one loop serve all kinds. The
    // method counts, builds keys, sorts, allocates, and then cuts the sorted records into runs of
    // equal keys.
    BArray<MEElemRec>* scratch[kNumKinds] = {&quadStates, &triStates, &polyStates, &lineStates, &pointStates};
    BArray<SetState>* runs[kNumKinds] = {&mQuadSets, &mTriSets, &mPolySets, &mLineSets, &mPointSets};
    int32_t* counts[kNumKinds] = {&mQuadCount, &mTriCount, &mPolyCount, &mLineCount, &mPointCount};
    int32_t** polyIndices[kNumKinds] = {&mQuadList, &mTriList, &mPolyList, &mLineList, &mPointList};

    // The reset comes before the test for missing geometry, so a call without geometry leaves
    // empty runs and zero counts rather than results of an earlier sort.
    for (int k = 0; k < kNumKinds; ++k) {
        *counts[k] = 0;
        scratch[k]->RemoveAll();
        runs[k]->RemoveAll();
    }
    DeleteSortedArrays();
    if (!mGeom)
        return;

    // ---- first pass: count each kind, so the scratch lists are sized once ----
    mFlags &= ~(kMEGeomHasLines | kMEGeomHasPoints);
    const int32_t numPolys = mGeom->numbElems;
    for (int32_t p = 0; p < numPolys; ++p) {
        SetCurrentPoly(p);
        const Kind kind = KindOf(mCurPoly);
        if (kind != kKindNone)
            ++*counts[kind];
    }
    for (int k = 0; k < kNumKinds; ++k) {
        scratch[k]->Resize(*counts[k], false);
        // The lists must be empty again before the second pass, because Append adds at the end.
        // The counts also restart and are rebuilt along with the records.
        scratch[k]->RemoveAll();
        *counts[k] = 0;
    }

    // ---- second pass: keys ----
    for (int32_t p = 0; p < numPolys; ++p) {
        SetCurrentPoly(p);
        if (mCurPoly->type < kElemFaceOutline || mCurPoly->type > kElemPoints)
            continue;
        MEElemRec rec{p, 0, 0};
        const int m = mCurPoly->material;
        // The index is checked before the material is fetched. A polygon with an index out of
        // range keeps both keys at 0 and is still drawn with its kind.
        const MEMaterial* mat = (m >= 0 && m < mGeom->NumMaterials())
                                    ? static_cast<const MEMaterial*>(CurrentPolyMaterial())
                                    : nullptr;
        if (mat) {
            // The low 16 bits hold the material index and the bits above them the texture map, so
            // polygons group by both. Material 5 with texture map 3 gives 3 * 65536 + 5 = 196613;
            // maps 0 and 1 add nothing.
            rec.materialKey = static_cast<uint16_t>(mCurPoly->material);
            if (mat->mTextureMap > 1)
                rec.materialKey |= mat->mTextureMap << 16;
            // Opaque polygons keep orderKey 0, so they sort ahead of transparent ones with a
            // positive transparency map. Map 2, for example, gives 131072.
            if (mat->mTMax > kMEMat_MinTransParency) {
                rec.orderKey = mat->mTransparencyMap << 16;
                mFlags |= kMEGeomTransparent;
            }
        }
        const Kind kind = KindOf(mCurPoly);
        if (kind == kKindNone)
            continue;
        scratch[kind]->Append(rec);
        ++*counts[kind];
        if (kind == kKindLine)
            mFlags |= kMEGeomHasLines;
        else if (kind == kKindPoint)
            mFlags |= kMEGeomHasPoints;
    }

    for (int k = 0; k < kNumKinds; ++k) {
        MEElemRec* first = scratch[k]->Data();
        // std::sort does not keep the input order of equal elements, so the order of polygons
        // inside a run is unspecified.
        std::sort(first, first + scratch[k]->Count(),
                  [](const MEElemRec& a, const MEElemRec& b) { return Before(a, b); });
    }

    // ---- arrays ----
    if (mQuadCount > 0) {
        mQuadVerts = NewInts(4 * mQuadCount);
        mQuadList = NewInts(mQuadCount);
        // Only the vertex array is required; a null mQuadList is tolerated, as the fill loop tests
        // it before writing. This return comes before any run is appended and before kMEGeomSorted
        // is set.
        if (!mQuadVerts) {
            mQuadCount = 0;
            return;
        }
    }
    if (mTriCount > 0) {
        mTriVerts = NewInts(3 * mTriCount);
        mTriList = NewInts(mTriCount);
        if (!mTriVerts) {
            mTriCount = 0;
            return;
        }
    }
    for (int k : {kKindPoly, kKindLine, kKindPoint}) {
        if (*counts[k] > 0) {
            *polyIndices[k] = NewInts(*counts[k]);
            if (!*polyIndices[k]) {
                *counts[k] = 0;
                return;
            }
        }
    }

    // ---- runs and flat vertex arrays ----
    for (int k = 0; k < kNumKinds; ++k) {
        const BArray<MEElemRec>& list = *scratch[k];
        const int32_t n = list.Count();
        // Collects the current run. A run records its keys and length but no start, so its first
        // element is found by adding up the counts before it: keys A, A, B give runs of 2 and 1,
        // and B starts at index 2.
        SetState open;
        for (int32_t i = 0; i < n; ++i) {
            const MEElemRec& rec = list[i];
            // The test on i keeps the first record from being compared with a run that has no keys
            // yet.
            if (i > 0 && (rec.materialKey != open.materialKey || rec.orderKey != open.orderKey)) {
                runs[k]->Append(open);
                open = SetState();
            }
            if (open.count == 0) {
                open.materialKey = rec.materialKey;
                open.orderKey = rec.orderKey;
            }
            ++open.count;
            if (*polyIndices[k])
                (*polyIndices[k])[i] = rec.poly;
            if (k == kKindQuad || k == kKindTri) {
                // Loads mCurPolyVerts for this polygon. The records are in sorted order here, so
                // the current polygon left by an earlier step is not the right one.
                SetCurrentPoly(rec.poly);
                const int corners = k == kKindQuad ? 4 : 3;
                // Vertices are stored at a fixed stride in sorted order: quad 5 fills entries 20
                // to 23, triangle 5 entries 15 to 17.
                int32_t* out = (k == kKindQuad ? mQuadVerts : mTriVerts) + corners * i;
                for (int c = 0; c < corners; ++c)
                    out[c] = mCurPolyVerts[c];
            }
        }
        // The loop appends a run only when the next one begins, so the last is still pending here.
        // An empty list must not add a run of length 0.
        if (n > 0)
            runs[k]->Append(open);
    }

    mFlags |= kMEGeomSorted;
    for (BArray<MEElemRec>* s : scratch)
        s->Resize(0, false);
}

// ==== merged iteration =========================================================================

MESetIterator::MESetIterator(MEGeom* geom)
    : mType(0),
      mSetIndex(-1),
      mMaterialKey(0),
      mOrderKey(0),
      mGeom(geom),
      mQuadSet(-1),
      mTriSet(-1),
      mPolySet(-1)
{}

// Merges the quad, triangle and polygon runs so that runs with equal keys come out together; line
// and point runs are not visited. It returns this same object, so each step overwrites the
// previous result, and null at the end. The positions are indices into the run lists, so sorting
// the geometry again during a walk invalidates them.
MESetIterator* MESetIterator::Next()
{
    if (!mGeom)
        return nullptr;
    // Each position is the index of the last run handed out from that list, with -1 for none, so
    // the next candidate is always one further.
    BArray<MEGeom::SetState>* lists[3] = {&mGeom->mQuadSets, &mGeom->mTriSets, &mGeom->mPolySets};
    int32_t* last[3] = {&mQuadSet, &mTriSet, &mPolySet};

    // Runs of the current keys continue in the next list: quads -> triangles -> polygons -> quads.
    if (mType >= 1 && mType <= 3) {
        const int to = mType % 3;  // 1 -> 1 (triangles), 2 -> 2 (polygons), 3 -> 0 (quads)
        const BArray<MEGeom::SetState>& runs = *lists[to];
        for (int32_t i = *last[to] + 1; i < runs.Count(); ++i) {
            if (runs[i].materialKey == mMaterialKey && runs[i].orderKey == mOrderKey) {
                mType = to + 1;
                mSetIndex = *last[to] = i;
                return this;
            }
        }
    } else if (mType == 0 && mSetIndex != -1) {
        // Before the first step both values are at their initial state; a set index without a type
        // means the iterator was altered from outside.
        PB_CallAssert_(kMEGeomDrawListsSrc, __LINE__);
    }

    // No run with the current keys follows in the next list, so take the earliest head among the
    // three lists.
    int best = -1;
    for (int k = 0; k < 3; ++k) {
        // With key A in all three lists and B only in the quads, the walk is polygons A, quads A,
        // triangles A, quads B. Starting at the polygons on a tie lets the cycle above reach the
        // other two lists.
        const int32_t i = *last[k] + 1;
        // This list is used up. The other lists may still have runs.
        if (i >= lists[k]->Count())
            continue;
        // Equal keys: the later list wins.
        if (best < 0 || !Before((*lists[best])[*last[best] + 1], (*lists[k])[i]))
            best = k;
    }
    if (best < 0)
        return nullptr;
    const MEGeom::SetState& run = (*lists[best])[*last[best] + 1];
    mMaterialKey = run.materialKey;
    mOrderKey = run.orderKey;
    mType = best + 1;
    mSetIndex = ++*last[best];
    return this;
}

// ==== groups ===================================================================================

int MEGeom::CopyGroupsAndMaterials(MEGeom* other)
{
    // Polygons are paired by index, so both geometries must have the same number of them.
    if (!other || !mGeom || !other->mGeom || mGeom->numbElems != other->mGeom->numbElems)
        return -1;
    GEOM* src = other->mGeom;
    mGeom->SetMaterials(src->Materials());
    for (int32_t m = 0; m < mGeom->NumMaterials(); ++m)
        mGeom->SetMaterialMtl(m, nullptr);
    // Membership is a bit set with 32 groups per word: 64 groups make 2 words.
    const int32_t words = src->numbGroups / 32;
    for (int32_t i = 0; i < mGeom->numbElems; ++i) {
        const ELEMENT* from = src->Elem(i);
        const uint32_t* bits = from->groupBits();
        for (int32_t j = 0; j < words; ++j) {
            // Testing the whole word in the loop condition skips words without any group at once.
            for (int b = 0; b < 32 && bits[j]; ++b) {
                if (!(bits[j] & (1u << b)))
                    continue;
                // Bit 3 of word 1 is group slot 35.
                const int32_t slot = 32 * j + b;
                // Groups are carried over by name because the same group may have a different slot
                // in the two geometries. Slots without a name are skipped.
                const char* name = src->GroupName(slot);
                if (name && name[0])
                    GEOM_GroupAddElem(mGeom, name, i, nullptr);
            }
        }
        // The group records may have been rewritten while groups were added.
        mGeom->Elem(i)->material = src->Elem(i)->material;
    }
    return 0;
}

int MEGeom::CreateGroupsByProximity(MEGeom* other)
{
    if (!other || !other->mGeom)
        return -1;
    // Pairs polygons by nearest center instead of by index, so the two geometries may differ in
    // polygon count. Both sets of centers are needed before the loop; if either is missing, no
    // groups are added and the result is still 0.
    ComputePolyCenters();
    other->ComputePolyCenters();
    GEOM* src = other->mGeom;
    const int32_t words = src->numbGroups / 32;
    const int32_t n = NumPolys();
    const int32_t m = other->NumPolys();
    for (int32_t i = 0; i < n && mPolyCenters && other->mPolyCenters; ++i) {
        const VERTEX c = mPolyCenters[i];
        float best = 1e8f;
        int32_t nearest = 0;
        for (int32_t h = 0; h < m; ++h) {
            const VERTEX& o = other->mPolyCenters[h];
            const float dx = o.x - c.x, dy = o.y - c.y, dz = o.z - c.z;
            // Squared distances order the same as real ones and save the root: offsets 1, 2, 2
            // give 9. The strict comparison keeps the lower index on a tie.
            const float d = dx * dx + dy * dy + dz * dz;
            if (d < best) {
                best = d;
                nearest = h;
            }
        }
        // Without source polygons there is no nearest element to read groups from.
        if (m == 0)
            break;
        const uint32_t* bits = src->Elem(nearest)->groupBits();
        for (int32_t j = 0; j < words; ++j) {
            for (int b = 0; b < 32 && bits[j]; ++b) {
                if (!(bits[j] & (1u << b)))
                    continue;
                const char* name = src->GroupName(32 * j + b);
                if (name && name[0])
                    GEOM_GroupAddElem(mGeom, name, i, nullptr);
            }
        }
    }
    // The centers serve this call only and are dropped on both geometries.
    ClearPolyCenters();
    other->ClearPolyCenters();
    return 0;
}

// ==== edge queries =============================================================================

int MEGeom::FindClosestUnflaggedEdge(VERTEX* point)
{
    if (!point || !mGeom || !mGeom->verts)
        return -1;
    const int32_t total = NumVerts(true);
    float best;
    const uint32_t bestBits = 0x538159B1u;  // 1.1111111e12
    static_assert(sizeof best == sizeof bestBits, "float is 32 bits");
    // Copying the bytes sets the exact bit pattern without reading an integer through a float
    // pointer. It is also the limit of the search: an edge whose squared distance is not below it
    // is never chosen, and the result stays -1.
    std::memcpy(&best, &bestBits, sizeof best);
    int found = -1;
    for (int32_t i = 0; i < mEdgeList.NumEdges(); ++i) {
        const MEEdge& e = *mEdgeList.Edge(i);
        if (e.mEdgeFlags & 0x20000u)
            continue;
        if (e.mVert1 < 0 || e.mVert1 >= total || e.mVert2 < 0 || e.mVert2 >= total)
            continue;
        const VERTEX& a = mGeom->verts[e.mVert1];
        const VERTEX& b = mGeom->verts[e.mVert2];
        // Distance is measured to the midpoint of the edge, not to its nearest point. For an edge
        // from (0,0,0) to (2,0,0) and the point (1,3,0), d is 9.
        const float dx = (a.x + b.x) * 0.5f - point->x;
        const float dy = (a.y + b.y) * 0.5f - point->y;
        const float dz = (a.z + b.z) * 0.5f - point->z;
        const float d = dx * dx + dy * dy + dz * dz;
        if (d < best) {
            best = d;
            found = i;
        }
    }
    return found;
}

bool MEGeom::PolyIncludesVertex(long poly, long vert)
{
    if (!mGeom || poly < 0 || poly >= mGeom->numbElems)
        return false;
    const ELEMENT* e = mGeom->Elem(static_cast<int32_t>(poly));
    // All polygons share one corner array, and firstCorner is where this polygon's vertex indices
    // begin.
    const int32_t* s = mGeom->sets + e->firstCorner;
    for (int32_t k = 0; k < e->numCorners; ++k)
        if (s[k] == vert)
            return true;
    return false;
}

bool MEGeom::EdgeIncludesVertex(long edge, long vert)
{
    // Unlike PolyIncludesVertex, which quietly answers false, a bad index here also raises an
    // assert.
    if (edge < 0 || edge >= mEdgeList.NumEdges()) {
        PB_CallAssert_(kMEGeomDrawListsSrc, __LINE__);
        return false;
    }
    const MEEdge& e = *mEdgeList.Edge(static_cast<int>(edge));
    return e.mVert1 == vert || e.mVert2 == vert;
}

void MEGeom::ComputeBackfacingToVertex(const VERTEX* eye)
{
    if (!mGeom || !mGeom->verts || !eye)
        return;
    // The normals array must already exist with at least one entry per polygon; this method fills
    // it but does not allocate it.
    if (!mPolyNormals || MEM_NumbBlocks(mPolyNormals) < mGeom->numbElems) {
        PB_CallAssert_(kMEGeomDrawListsSrc, __LINE__);
        return;
    }
    // Normals supplied from outside are kept; otherwise they are recomputed so the flags match the
    // current vertex positions.
    if (!(mFlags & kMEGeomExternalNormals))
        MEComputePolygonNormals(mGeom, 0, mPolyNormals);
    const int32_t total = NumVerts(true);
    for (int32_t i = 0; i < mEdgeList.NumEdges(); ++i) {
        MEEdge& e = *mEdgeList.Edge(i);
        // The flags depend on the eye position, so results for an earlier eye must go before the
        // index checks can skip the edge.
        e.mEdgeFlags &= ~(kEdgeFrontFacing | kEdgeSilhouette);
        if (e.mVert1 < 0 || e.mVert1 >= total || e.mPoly1 < 0 || e.mPoly1 >= mGeom->numbElems)
            continue;
        const VERTEX& p = mGeom->verts[e.mVert1];
        // The vector runs from the eye to the edge, so a negative dot product means the polygon
        // faces the eye. With the eye at (0,0,5), the vertex at the origin and normal (0,0,1), l
        // is -5. One vertex serves both polygons because they share the edge.
        const VERTEX d{p.x - eye->x, p.y - eye->y, p.z - eye->z};
        const VERTEX& n1 = mPolyNormals[e.mPoly1];
        const float l = d.x * n1.x + d.y * n1.y + d.z * n1.z;
        if (l <= 0.0f)
            e.mEdgeFlags |= kEdgeFrontFacing;
        // An edge with a single polygon has no second side to compare, so it can be front facing
        // but never becomes a silhouette here.
        if (e.IsOpenEdge() || e.mPoly2 < 0 || e.mPoly2 >= mGeom->numbElems)
            continue;
        const VERTEX& n2 = mPolyNormals[e.mPoly2];
        const float g = d.x * n2.x + d.y * n2.y + d.z * n2.z;
        // One facing polygon is enough to mark the edge.
        if (g <= 0.0f)
            e.mEdgeFlags |= kEdgeFrontFacing;
        // Here zero counts with the side turned away, though it counts as front facing above: l =
        // 0 with g = -1 is a silhouette, while l = 0 with g = 3 is not. The material comparison is
        // reached only for edges that are not silhouettes.
        if ((l >= 0.0f && g < 0.0f) || (l < 0.0f && g >= 0.0f))
            e.mEdgeFlags |= kEdgeSilhouette;
        else if (mGeom->Elem(e.mPoly1)->material != mGeom->Elem(e.mPoly2)->material)
            e.mEdgeFlags |= kEdgeMaterialBoundary;
    }
}
