/*
 * Builds, refits and queries a binary tree of boxes over a triangle range. Building partitions the
 * triangle array in place, so each child looks at a consecutive part of its parent's range and no
 * triangles are copied. Queries reject a subtree by its box and hand the surviving leaves to the
 * mesh's own triangle tests or to TriMeshContact. Boxes come from base or current vertices
 * according to one flag, and after vertices move UpdateHierarchy must run before the boxes can be
 * relied on again.
 */
#include "Base/BVTree.h"

#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <algorithm>
#include <utility>

bool operator<(const BCollisionPair& a, const BCollisionPair& b)
{
    // Pairs with equal mId0 compare as equivalent, so a sort by this operator promises no order
    // among the contacts of one object.
    return a.mId0 < b.mId0;
}

int BCDReport::BinarySearch(int id)
{
    const int32_t count = mPairs.Count();
    if (count < 2)
        return 0;
    // Needs the pairs sorted by mId0. With ids 2, 5, 5, 9 and id 5, mid 1 gives hi = 1, then mid 0
    // gives lo = 1, the first 5. With id 10 the result is 3, the last index, so the caller must
    // still compare the id found there.
    int lo = 0, hi = count - 1;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (mPairs[mid].mId0 >= id)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// ==== ray-box ==================================================================================

// Candidate planes: the box face the ray can enter through on each axis, the farthest of them
// the one it enters by.
bool IsRayIntersectBox(const float* min, const float* max, const VERTEX* orig, const VERTEX* dir)
{
    // Works in units of dir, which need not have unit length. Box 0 to 1 on each axis, origin (-1,
    // 0.5, 0.5), dir (2, 0.25, 0): the x face is reached at (0 + 1) / 2 = 0.5, where y is 0.625
    // and z is 0.5, so the ray hits.
    const float o[3] = {orig->x, orig->y, orig->z};
    const float d[3] = {dir->x, dir->y, dir->z};
    float candidate[3];
    bool middle[3];
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
        middle[k] = false;
        if (o[k] < min[k]) {
            candidate[k] = min[k];
            inside = false;
        } else if (o[k] > max[k]) {
            candidate[k] = max[k];
            inside = false;
        } else {
            middle[k] = true;
            candidate[k] = 0.0f;
        }
    }
    if (inside)
        return true;
    float tmax[3];
    // The -1 marks an axis without a usable face: the origin already lies between its planes, or
    // the ray runs parallel to them. This also keeps a zero direction component out of the
    // division.
    for (int k = 0; k < 3; ++k)
        tmax[k] = !middle[k] && d[k] != 0.0f ? (candidate[k] - o[k]) / d[k] : -1.0f;
    int plane = 0;
    if (tmax[1] > tmax[plane])
        plane = 1;
    if (tmax[2] > tmax[plane])
        plane = 2;
    // Negative means that no face lies ahead, for example when the ray points away from the box.
    if (tmax[plane] < 0.0f)
        return false;
    // The entry axis is skipped because the point lies on that face by construction; rounding
    // could otherwise place it just outside and lose the hit.
    for (int k = 0; k < 3; ++k) {
        if (k == plane)
            continue;
        const float p = o[k] + tmax[plane] * d[k];
        if (p < min[k] || p > max[k])
            return false;
    }
    return true;
}

// ==== building =================================================================================

BVTree::BVTree(bool useBaseVerts)
    : mLeft(nullptr),
      mRight(nullptr),
      mMinTris(8),
      mMaxDepth(5),
      mMesh(nullptr),
      mSplitMode(0),
      mUseBaseVerts(useBaseVerts),
      mMin{0.0f, 0.0f, 0.0f},
      mMax{0.0f, 0.0f, 0.0f}
{}

BVTree::~BVTree()
{
    // Deleting a null child is harmless, so leaves need no check. A mesh that owns its data is
    // left for its owner; a view, which merely points into shared arrays, goes with its node.
    delete mLeft;
    delete mRight;
    if (mMesh && !mMesh->mOwnsData)
        delete mMesh;
}

void BVTree::FindMinMax()
{
    // Without triangles or vertices the previous box stays as it was.
    if (!mMesh || mMesh->mTriCount < 1)
        return;
    const VERTEX* v = mUseBaseVerts ? mMesh->mBaseVerts : mMesh->mCurVerts;
    if (!v)
        return;
    // Seeding from a real vertex rather than from zero keeps the origin out of the box when the
    // mesh lies away from it.
    const VERTEX& first = v[mMesh->mTris[0].mV0];
    float lo[3] = {first.x, first.y, first.z}, hi[3] = {first.x, first.y, first.z};
    for (int32_t i = 0; i < mMesh->mTriCount; ++i) {
        const BTri& t = mMesh->mTris[i];
        for (int32_t idx : {t.mV0, t.mV1, t.mV2}) {
            const float p[3] = {v[idx].x, v[idx].y, v[idx].z};
            for (int k = 0; k < 3; ++k) {
                lo[k] = p[k] < lo[k] ? p[k] : lo[k];
                hi[k] = p[k] > hi[k] ? p[k] : hi[k];
            }
        }
    }
    for (int k = 0; k < 3; ++k) {
        mMin[k] = lo[k];
        mMax[k] = hi[k];
    }
}

int BVTree::Subdivide()
{
    // Relies on the box FindMinMax has just stored. With the default limit of 8, a node needs at
    // least 9 triangles to split.
    if (!mMesh || mMesh->mTriCount <= mMinTris)
        return 0;
    const float ext[3] = {mMax[0] - mMin[0], mMax[1] - mMin[1], mMax[2] - mMin[2]};
    // The longest axis is chosen; the strict comparisons leave a tie with the lower axis, so
    // extents (4, 4, 1) split on x.
    int axis = 0;
    if (ext[1] > ext[axis])
        axis = 1;
    if (ext[2] > ext[axis])
        axis = 2;
    // If even the longest extent is zero, all vertices coincide and no plane can separate the
    // triangles.
    if (ext[axis] == 0.0f)
        return 0;
    if (mMesh->CalcMean(mUseBaseVerts) <= 0)
        return 0;
    const int32_t n = mMesh->mTriCount;
    const float* means = mMesh->mMeans;
    float split = 0.0f;
    // Mode 0 halves the box and mode 1 uses the average centroid, which follows the triangles'
    // distribution. The sum is kept in double to limit rounding over many triangles.
    if (mSplitMode == 0) {
        split = static_cast<float>(mMin[axis] + ext[axis] * 0.5);
    } else if (mSplitMode == 1) {
        double sum = 0.0;
        for (int32_t i = 0; i < n; ++i)
            sum += means[3 * i + axis];
        split = static_cast<float>(sum / n);
    }
    // One pass: triangles whose centroid is below the split move to the front. The centroids
    // stay in their old order; nothing reads them afterwards.
    BTri* tris = mMesh->mTris;
    int32_t front = 0;
    // A swap touches positions up to j, so means[3 * j] still describes tris[j] when the loop
    // reaches it. Centroids 3, 1, 2 with split 2.5: the second triangle swaps into slot 0 and the
    // third into slot 1, giving the order 1, 2, 3 and front = 2.
    for (int32_t j = 0; j < n; ++j) {
        if (means[3 * j + axis] < split) {
            if (j != front)
                std::swap(tris[j], tris[front]);
            ++front;
        }
    }
    // All centroids fell on one side. Splitting anyway would give an empty child and another with
    // the same triangles, so the node stays a leaf.
    if (front == 0 || front == n)
        return 0;
    // Both views share the parent's triangle array, left taking [0, front) and right [front, n).
    // Later splits reorder triangles within those ranges, so the parent's set stays the same, but
    // the array must outlive the views.
    BTriMesh* left = new BTriMesh(mMesh->mId, mMesh->mBaseVerts, mMesh->mCurVerts, tris, 0, front);
    BTriMesh* right = new BTriMesh(mMesh->mId, mMesh->mBaseVerts, mMesh->mCurVerts, tris, front, n - front);
    for (BTriMesh* view : {left, right}) {
        view->mAllTris = mMesh->mAllTris;
        view->mAuxVerts = mMesh->mAuxVerts;
        view->mHitMapMesh = mMesh->mHitMapMesh;
    }
    // Both children are created together, which is why IsLeaf can look at mLeft alone.
    mLeft = new BVTree(mUseBaseVerts);
    mLeft->mMesh = left;
    mRight = new BVTree(mUseBaseVerts);
    mRight->mMesh = right;
    return 1;
}

void BVTree::BuildHierarchy(int depth)
{
    // Called with depth 0 and the default limit of 5, nodes at depths 0 to 4 may split and the
    // deepest leaves lie at depth 5.
    if (depth >= mMaxDepth)
        return;
    FindMinMax();
    // The box must be ready first, since Subdivide takes its axis and midpoint from it.
    if (Subdivide()) {
        mLeft->BuildHierarchy(depth + 1);
        mRight->BuildHierarchy(depth + 1);
    }
}

void BVTree::UpdateHierarchy(VERTEX* cur, VERTEX* aux)
{
    // Inner nodes get the new pointers too, although their boxes are merged from the children and
    // not from their own meshes.
    if (mMesh) {
        mMesh->mCurVerts = cur;
        mMesh->mAuxVerts = aux;
    }
    if (IsLeaf()) {
        FindMinMax();
        return;
    }
    mLeft->UpdateHierarchy(cur, aux);
    mRight->UpdateHierarchy(cur, aux);
    // Runs after both recursive calls because it reads the children's fresh boxes. The union of
    // two boxes costs six comparisons, however many triangles lie below.
    for (int k = 0; k < 3; ++k) {
        mMin[k] = mLeft->mMin[k] < mRight->mMin[k] ? mLeft->mMin[k] : mRight->mMin[k];
        mMax[k] = mLeft->mMax[k] > mRight->mMax[k] ? mLeft->mMax[k] : mRight->mMax[k];
    }
}

// ==== queries ==================================================================================

bool BVTree::IsRayIntersect(const VERTEX* orig, const VERTEX* dir, int light)
{
    // A miss here discards the whole subtree without touching a triangle.
    if (!IsRayIntersectBox(mMin, mMax, orig, dir))
        return false;
    auto child = [&](BVTree* c) {
        if (!c)
            return false;
        return c->IsLeaf() ? c->mMesh->IsRayMeshInterSect(orig, dir, light)
                           : c->IsRayIntersect(orig, dir, light);
    };
    // Both sides are evaluated before being combined, so a hit on the left does not spare the walk
    // on the right.
    const bool left = child(mLeft);
    const bool right = child(mRight);
    return left || right;
}

int BVTree::RayIntersect(const VERTEX* orig, const VERTEX* dir, float* t)
{
    // The leaf check also guarantees that both children exist for the calls below.
    if (!IsRayIntersectBox(mMin, mMax, orig, dir) || IsLeaf())
        return -1;
    auto child = [&](BVTree* c, float* ct) {
        return c->IsLeaf() ? c->mMesh->RayMeshInterSect(orig, dir, ct) : c->RayIntersect(orig, dir, ct);
    };
    // Triangles are divided by centroid, so the two boxes may overlap and a hit in one child says
    // nothing about a nearer one in the other; both must be asked.
    float tl = -1.0f, tr = -1.0f;
    const int l = child(mLeft, &tl);
    const int r = child(mRight, &tr);
    if (l == -1 && r == -1)
        return -1;
    // The right hit wins when it stands alone or is at least as near: tl = 4 and tr = 4 return the
    // right triangle. The caller's t is written only on a hit.
    if (l == -1 || (r != -1 && tr <= tl)) {
        *t = tr;
        return r;
    }
    *t = tl;
    return l;
}

void BVTree::LineIntersect(BHairBodyCDReport& report, int hair, int body, const VERTEX* s0, const VERTEX* s1,
                           long strand, long segment, const VERTEX* segMin, const VERTEX* segMax)
{
    PB_ASSERT(!mUseBaseVerts, "Base/BVTree");
    const int32_t count = report.mPairs.Count();
    // When one contact is enough, a segment already recorded is dropped at once. Only the last
    // entry is compared, so this works while the tests of one segment follow each other without
    // another segment's contacts in between.
    if (report.mReportType == 0 && count > 0) {
        const BHairBodyCollisionPair& last = report.mPairs[count - 1];
        if (last.mStrand == strand && last.mHair == hair && last.mSegment == segment)
            return;
    }
    // Strict comparisons keep a segment box that merely touches the node's box in the search.
    if (segMin->x > mMax[0] || segMax->x < mMin[0] || segMin->y > mMax[1] || segMax->y < mMin[1] ||
        segMin->z > mMax[2] || segMax->z < mMin[2])
        return;
    if (IsLeaf()) {
        mMesh->LineMeshInterSect(report, hair, body, s0, s1, strand, segment);
        return;
    }
    mLeft->LineIntersect(report, hair, body, s0, s1, strand, segment, segMin, segMax);
    mRight->LineIntersect(report, hair, body, s0, s1, strand, segment, segMin, segMax);
}

// ==== mesh-mesh contact ========================================================================

namespace {

bool AxisAlignedDisjoint(const BVTree* a, const BVTree* b)
{
    // On each axis the box that starts later must start beyond the other's end. With a at [0, 2],
    // b at [3, 4] is apart, while b at [2, 4] touches and counts as overlapping. One separating
    // axis settles it.
    for (int k = 0; k < 3; ++k) {
        if (b->mMin[k] > a->mMin[k]) {
            if (b->mMin[k] > a->mMax[k])
                return true;
        } else if (a->mMin[k] > b->mMax[k]) {
            return true;
        }
    }
    return false;
}

float LargestExtent(const BVTree* t)
{
    // Longest edge, not volume: a flat box has no volume but can still be worth splitting.
    float e = t->mMax[0] - t->mMin[0];
    for (int k = 1; k < 3; ++k)
        e = t->mMax[k] - t->mMin[k] > e ? t->mMax[k] - t->mMin[k] : e;
    return e;
}

}  // namespace

int BVTreeCollide(BCDReport* report, BVTree* a, float ma[4][4], BVTree* b, float mb[4][4])
{
    if (!report) {
        PB_CallAssert_("Base/BVTree", 339);
        return 0;
    }
    // Checked at every level, so once one contact is stored the remaining recursion unwinds
    // without further box tests.
    if (report->mReportType == 0 && report->mPairs.Count() > 0)
        return 0;
    ++report->mBoxTests;
    // Boxes over current vertices are compared directly and the matrices go unused. If either tree
    // bounds base vertices, its boxes need placing first, so the matrix test is used for the pair.
    const bool disjoint = a->mUseBaseVerts || b->mUseBaseVerts ? IsBoundingBoxDisjoint(a, ma, b, mb)
                                                               : AxisAlignedDisjoint(a, b);
    if (disjoint)
        return 0;
    if (a->IsLeaf() && b->IsLeaf()) {
        // A failed append (1) or missing vertices (2) end the search: the report is incomplete
        // and the caller learns why.
        return TriMeshContact(report, a->mMesh, b->mMesh);
    }
    // Descends into the larger box, which shrinks the overlap fastest; ties go into b. A leaf is
    // not descended into: two leaves returned above, so if b is a leaf then a has children, and
    // when this is false b has them.
    const bool intoA = b->IsLeaf() || (!a->IsLeaf() && LargestExtent(a) > LargestExtent(b));
    if (intoA) {
        // A nonzero result skips the sibling and passes straight up through all levels.
        if (int r = BVTreeCollide(report, a->mLeft, ma, b, mb))
            return r;
        return BVTreeCollide(report, a->mRight, ma, b, mb);
    }
    if (int r = BVTreeCollide(report, a, ma, b->mLeft, mb))
        return r;
    return BVTreeCollide(report, a, ma, b->mRight, mb);
}

int TriMeshContact(BCDReport* report, BTriMesh* m1, BTriMesh* m2)
{
    if (!m1->mCurVerts || !m2->mCurVerts)
        return 2;
    const VERTEX* v1 = m1->mCurVerts;
    const VERTEX* v2 = m2->mCurVerts;
    // The outer triangle's bounds are computed once and reused for the whole inner loop.
    for (int32_t i = 0; i < m1->mTriCount; ++i) {
        const BTri& t1 = m1->mTris[i];
        const VERTEX &a0 = v1[t1.mV0], &a1 = v1[t1.mV1], &a2 = v1[t1.mV2];
        const float loX = std::min({a0.x, a1.x, a2.x}), hiX = std::max({a0.x, a1.x, a2.x});
        const float loY = std::min({a0.y, a1.y, a2.y}), hiY = std::max({a0.y, a1.y, a2.y});
        const float loZ = std::min({a0.z, a1.z, a2.z}), hiZ = std::max({a0.z, a1.z, a2.z});
        for (int32_t j = 0; j < m2->mTriCount; ++j) {
            const BTri& t2 = m2->mTris[j];
            // Counts the pair before the box check, so quickly rejected pairs are included.
            ++report->mTriTests;
            // Triangles whose boxes are apart cannot touch: a few comparisons spare the
            // seventeen projections of the exact test for most pairs of a leaf pair.
            const VERTEX &b0 = v2[t2.mV0], &b1 = v2[t2.mV1], &b2 = v2[t2.mV2];
            if ((b0.x > hiX && b1.x > hiX && b2.x > hiX) || (b0.x < loX && b1.x < loX && b2.x < loX) ||
                (b0.y > hiY && b1.y > hiY && b2.y > hiY) || (b0.y < loY && b1.y < loY && b2.y < loY) ||
                (b0.z > hiZ && b1.z > hiZ && b2.z > hiZ) || (b0.z < loZ && b1.z < loZ && b2.z < loZ))
                continue;
            if (!BTriMesh::TriangleContact(&a0, &a1, &a2, &b0, &b1, &b2))
                continue;
            if (m1->mId == m2->mId)
                PB_CallAssert_("Base/BVTree", 435);
            // Orders the contact by object id, and the polygon, vertex and triangle fields follow
            // the same swap. With m1 id 7 and m2 id 3, mId0 is 3 and ta comes from m2.
            const bool firstIs1 = m1->mId <= m2->mId;
            const BTriMesh* ma = firstIs1 ? m1 : m2;
            const BTriMesh* mb = firstIs1 ? m2 : m1;
            const BTri& ta = firstIs1 ? t1 : t2;
            const BTri& tb = firstIs1 ? t2 : t1;
            const BCollisionPair pair = {
                ma->mId,   mb->mId,  ta.mPoly, tb.mPoly, {ta.mV0, ta.mV1, ta.mV2}, {tb.mV0, tb.mV1, tb.mV2},
                ta.mIndex, tb.mIndex};
            if (!report->mPairs.Append(pair))
                return 1;
            if (report->mReportType == 0)
                return 0;
        }
    }
    return 0;
}
