/*
 * Answers geometric questions about a triangle mesh: bounds, neighbouring faces, ray hits, hair
 * segment crossings and triangle overlap. Loops over the mesh's own triangles go through mTris,
 * while adjacency goes through mAllTris and the dictionaries that SetEdgeDict and SetFaceDict
 * build from it. Shadow-style ray tests read mBaseVerts, whereas the nearest-hit and hair tests
 * read mCurVerts. CreateLightsHitMap must come before the per-light tests: IsRayMeshInterSect
 * records the triangle it hit, and RayMeshCoherenceCheck tries that one and its neighbours first.
 */
#include "Base/BTriMesh.h"

#include "Base/BMath.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <cmath>
#include <new>

// Read when a mesh is constructed and again in LineMeshInterSect. A mesh built while it was off
// has no stored normals and computes them per triangle until CalcNormals is called.
bool BTriMesh::msEnableTriMeshPrecomputation = false;
// Bounds the determinant in RayTriangleT, which grows with the triangle's size and the direction's
// length, so it is no pure angle limit.
const float BTriMesh::intersectEpsilon = 1e-5f;
// Tolerance of the hair segment test, applied to products with a unit normal.
const float BTriMesh::epsilon = 1e-7f;

namespace {

inline VERTEX BTriMeshSub(const VERTEX& a, const VERTEX& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline VERTEX Cross(const VERTEX& a, const VERTEX& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float Dot(const VERTEX& a, const VERTEX& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline VERTEXD SubD(const VERTEXD& a, const VERTEXD& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline VERTEXD CrossD(const VERTEXD& a, const VERTEXD& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline double DotD(const VERTEXD& a, const VERTEXD& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Moller-Trumbore; false for a parallel ray or a miss of the triangle, else t.
inline bool RayTriangleT(const VERTEX* orig, const VERTEX* dir, const VERTEX* v0, const VERTEX* v1,
                         const VERTEX* v2, float* t)
{
    const VERTEX e1 = BTriMeshSub(*v1, *v0), e2 = BTriMeshSub(*v2, *v0);
    const VERTEX p = Cross(*dir, e2);
    const float det = Dot(e1, p);
    // Both signs pass, so a triangle is hit from either side. A triangle without area has
    // determinant 0 and is dropped here too.
    if (det > -BTriMesh::intersectEpsilon && det < BTriMesh::intersectEpsilon)
        return false;
    const float inv = 1.0f / det;
    const VERTEX s = BTriMeshSub(*orig, *v0);
    // u and v are the weights of v1 and v2 at the hit point. For the triangle (0,0,0), (1,0,0),
    // (0,1,0) and a ray from (0.25,0.25,1) along (0,0,-1), the determinant is 1, u and v are 0.25
    // and t is 1.
    const float u = Dot(s, p) * inv;
    if (u < 0.0f || u > 1.0f)
        return false;
    const VERTEX q = Cross(s, e1);
    const float v = Dot(*dir, q) * inv;
    if (v < 0.0f || u + v > 1.0f)
        return false;
    *t = Dot(e2, q) * inv;
    // t counts in lengths of dir and is negative for a triangle behind the origin, so the callers
    // apply their own lower limit.
    return true;
}

// The neighbour of `tri` across the edge (a, b): the other face on it, -1 for none.
long OtherFace(BEdgeDict* dict, long tri, int32_t a, int32_t b)
{
    const BEdgeDict::Entry* e = dict->Find(a, b);
    if (!e)
        return -1;
    return e->face0 != tri ? e->face0 : e->face1;
}

}  // namespace

// ==== construction =============================================================================

BTriMesh::BTriMesh()
    : mId(0),
      mBaseVerts(nullptr),
      mCurVerts(nullptr),
      mAuxVerts(nullptr),
      mVertCount(0),
      mTris(nullptr),
      mAllTris(nullptr),
      mMeans(nullptr),
      mTriCount(0),
      mOwnsData(false),
      mMaxVertIndex(-1),
      mEdgeDict(nullptr),
      mFaceDict(nullptr),
      mHitMap(nullptr),
      mHitMapSize(0),
      mNormals(nullptr),
      mPlaneD(nullptr),
      mHitMapMesh(this)
{}

BTriMesh::BTriMesh(int32_t id, VERTEX* baseVerts, VERTEX* curVerts, BTri* tris, int32_t first, int32_t count)
    : BTriMesh()
{
    mId = id;
    mBaseVerts = baseVerts;
    mCurVerts = curVerts;
    // mTris becomes a window into the caller's list, so index 0 is triangle `first`. The arrays
    // stay the caller's, as mOwnsData remains false, and mAllTris remains null.
    mTris = tris ? tris + first : nullptr;
    mTriCount = count;
    // Has to come last, since CalcNormals reads the vertices, triangles and count set above.
    if (msEnableTriMeshPrecomputation)
        CalcNormals();
}

BTriMesh::~BTriMesh()
{
    // Means, normals and plane distances are allocated by the mesh's own methods, so they are
    // freed whoever owns the mesh data.
    delete[] mMeans;
    if (mOwnsData) {
        delete[] mTris;
        delete[] mAllTris;
        delete[] mHitMap;
        delete mEdgeDict;
        delete[] mFaceDict;
    }
    delete[] mNormals;
    delete[] mPlaneD;
}

// ==== geometry =================================================================================

void BTriMesh::CalcNormals()
{
    delete[] mNormals;
    delete[] mPlaneD;
    mNormals = new (std::nothrow) float[3 * static_cast<size_t>(mTriCount)];
    mPlaneD = new (std::nothrow) float[mTriCount];
    if (!mNormals || !mPlaneD || !mCurVerts || !mTris)
        return;
    for (int32_t i = 0; i < mTriCount; ++i) {
        const VERTEX& v0 = mCurVerts[mTris[i].mV0];
        // The normal is left unscaled; its length is twice the triangle's area. It is a snapshot
        // of mCurVerts, so CalcNormals must run again once the vertices have moved.
        const VERTEX n =
            Cross(BTriMeshSub(mCurVerts[mTris[i].mV1], v0), BTriMeshSub(mCurVerts[mTris[i].mV2], v0));
        mNormals[3 * i] = n.x;
        mNormals[3 * i + 1] = n.y;
        mNormals[3 * i + 2] = n.z;
        // Completes the plane equation n * p + d = 0. For the triangle (0,0,2), (1,0,2), (0,1,2),
        // n is (0,0,1) and d is -2, so a point at z = 5 gives 3.
        mPlaneD[i] = -Dot(n, v0);
    }
}

// Stores each triangle's centre, from the base or the current vertices. Returns 1 when done, 0
// without triangles and -1 without memory. The buffer is reused, so a second call with the other
// choice replaces the first result.
int BTriMesh::CalcMean(bool useBase)
{
    if (!mTris)
        return 0;
    if (!mMeans) {
        mMeans = new (std::nothrow) float[3 * static_cast<size_t>(mTriCount)];
        if (!mMeans)
            return -1;
    }
    const VERTEX* v = useBase ? mBaseVerts : mCurVerts;
    for (int32_t i = 0; i < mTriCount; ++i) {
        const VERTEX &a = v[mTris[i].mV0], &b = v[mTris[i].mV1], &c = v[mTris[i].mV2];
        mMeans[3 * i] = (a.x + b.x + c.x) / 3.0f;
        mMeans[3 * i + 1] = (a.y + b.y + c.y) / 3.0f;
        mMeans[3 * i + 2] = (a.z + b.z + c.z) / 3.0f;
    }
    return 1;
}

void BTriMesh::GetMinMax(float* minX, float* minY, float* minZ, float* maxX, float* maxY, float* maxZ) const
{
    *minX = *minY = *minZ = 1e24f;
    *maxX = *maxY = *maxZ = -1e24f;
    // The limits start inverted, so the first vertex sets both ends. Without vertices they stay
    // that way, with the minimum above the maximum.
    for (int32_t i = 0; i < mVertCount && mCurVerts; ++i) {
        const VERTEX& p = mCurVerts[i];
        *minX = p.x < *minX ? p.x : *minX;
        *minY = p.y < *minY ? p.y : *minY;
        *minZ = p.z < *minZ ? p.z : *minZ;
        *maxX = p.x > *maxX ? p.x : *maxX;
        *maxY = p.y > *maxY ? p.y : *maxY;
        *maxZ = p.z > *maxZ ? p.z : *maxZ;
    }
}

// ==== adjacency ================================================================================

int BTriMesh::SetEdgeDict()
{
    PB_ASSERT(mOwnsData, "Base/BTriMesh");
    delete mEdgeDict;
    // In a closed mesh two faces share each edge, so 12 triangles have 18 edges and the argument
    // is 118. Open borders make for more edges per triangle.
    mEdgeDict = new (std::nothrow) BEdgeDict(mTriCount * 3 / 2 + 100);
    if (!mEdgeDict || mEdgeDict->Size() == 0) {
        delete mEdgeDict;
        mEdgeDict = nullptr;
        return -1;
    }
    for (int32_t i = 0; mAllTris && i < mTriCount; ++i) {
        const BTri& t = mAllTris[i];
        mEdgeDict->Add(i, t.mV0, t.mV1);
        mEdgeDict->Add(i, t.mV0, t.mV2);
        mEdgeDict->Add(i, t.mV1, t.mV2);
    }
    // A second pass is needed because a neighbour can only be looked up once every face has
    // entered its edges.
    for (int32_t i = 0; mAllTris && i < mTriCount; ++i) {
        BTri& t = mAllTris[i];
        t.mNeighbour0 = static_cast<int32_t>(OtherFace(mEdgeDict, i, t.mV0, t.mV1));
        t.mNeighbour1 = static_cast<int32_t>(OtherFace(mEdgeDict, i, t.mV1, t.mV2));
        // The edge was added as (mV0, mV2) and is looked up the other way round, so this relies on
        // the dictionary ignoring the order of the two ends.
        t.mNeighbour2 = static_cast<int32_t>(OtherFace(mEdgeDict, i, t.mV2, t.mV0));
    }
    return 0;
}

void BTriMesh::NeighborFaces(long tri, long* n01, long* n02, long* n12)
{
    *n01 = *n02 = *n12 = -1;
    if (!mEdgeDict || !mAllTris) {
        PB_CallAssert_("Base/BTriMesh", 521);
        return;
    }
    // The outputs are ordered by edge 01, 02, 12, unlike the stored neighbours, which run 01, 12,
    // 20.
    const BTri& t = mAllTris[tri];
    *n01 = OtherFace(mEdgeDict, tri, t.mV0, t.mV1);
    *n02 = OtherFace(mEdgeDict, tri, t.mV0, t.mV2);
    *n12 = OtherFace(mEdgeDict, tri, t.mV1, t.mV2);
}

// Selector 1 is the edge mV0-mV1, 2 is mV1-mV2 and any other value mV2-mV0. The answer -1 means a
// border edge as well as missing adjacency data.
long BTriMesh::EdgeNeighborFace(int selector, long tri)
{
    if (!mEdgeDict || !mAllTris)
        return -1;
    const BTri& t = mAllTris[tri];
    if (selector == 1)
        return OtherFace(mEdgeDict, tri, t.mV0, t.mV1);
    if (selector == 2)
        return OtherFace(mEdgeDict, tri, t.mV1, t.mV2);
    return OtherFace(mEdgeDict, tri, t.mV2, t.mV0);
}

// Collects the faces around `start` ring by ring. `out` serves as result, queue and list of
// visited faces at once. With ringLimit 1 it holds the start face and its direct neighbours, at
// most four faces. It follows the neighbour fields, so SetEdgeDict must have filled them.
int BTriMesh::NearFaces(long start, long* out, int ringLimit, int countLimit)
{
    if (!mEdgeDict || !mAllTris)
        PB_CallAssert_("Base/BTriMesh", 538);
    int count = 0;
    out[count++] = start;
    if (!mAllTris)
        return count;
    int ringBegin = 0;
    for (int ring = 0; ring < ringLimit && count < countLimit; ++ring) {
        // Faces found from here on belong to the next ring, so the end of the current one is fixed
        // before out grows.
        const int ringEnd = count;
        for (int k = ringBegin; k < ringEnd; ++k) {
            const BTri& t = mAllTris[out[k]];
            for (int32_t n : {t.mNeighbour0, t.mNeighbour1, t.mNeighbour2}) {
                if (n == -1)
                    continue;
                // Two faces of a ring can share a neighbour, and each face is its neighbour's
                // neighbour; without this check faces would be listed repeatedly.
                bool seen = false;
                for (int j = 0; j < count && !seen; ++j)
                    seen = out[j] == n;
                if (!seen)
                    out[count++] = n;
            }
        }
        ringBegin = ringEnd;
    }
    return count;
}

int BTriMesh::SetFaceDict()
{
    PB_ASSERT(mOwnsData, "Base/BTriMesh");
    // Built only once: a later call returns at once and does not pick up changed triangles.
    if (mFaceDict)
        return 0;
    int32_t maxIndex = 0;
    for (int32_t i = 0; mAllTris && i < mTriCount; ++i) {
        const BTri& t = mAllTris[i];
        for (int32_t v : {t.mV0, t.mV1, t.mV2})
            maxIndex = v > maxIndex ? v : maxIndex;
    }
    mMaxVertIndex = maxIndex;
    // One face list per vertex index from 0 to the largest in use. Triangles (0,1,2) and (2,1,3)
    // need four lists, and list 1 then holds faces 0 and 1.
    mFaceDict = new (std::nothrow) BArray<long>[static_cast<size_t>(maxIndex) + 1];
    if (!mFaceDict)
        return -1;
    for (int32_t i = 0; mAllTris && i < mTriCount; ++i) {
        const BTri& t = mAllTris[i];
        for (int32_t v : {t.mV0, t.mV1, t.mV2}) {
            if (v >= 0 && !mFaceDict[v].Append(i))
                return -1;
        }
    }
    return 0;
}

// ==== rays =====================================================================================

float BTriMesh::RayIntersectTriangle(const VERTEX* orig, const VERTEX* dir, const VERTEX* v0,
                                     const VERTEX* v1, const VERTEX* v2)
{
    float t;
    // A miss gives -1, but a triangle behind the origin also gives a negative t, so only a value
    // of 0 or more is a hit from the origin on.
    return RayTriangleT(orig, dir, v0, v1, v2, &t) ? t : -1.0f;
}

bool BTriMesh::IsRayIntersectTriangle(const VERTEX* orig, const VERTEX* dir, const VERTEX* v0,
                                      const VERTEX* v1, const VERTEX* v2)
{
    float t;
    // The lower limit drops hits at the ray's own start, such as the surface it leaves from. It is
    // measured in lengths of dir.
    return RayTriangleT(orig, dir, v0, v1, v2, &t) && t >= 0.01f;
}

void BTriMesh::CreateLightsHitMap(int lights)
{
    // The old map goes first, so after a count of 0 or a failed allocation the size is 0 and the
    // range checks in the ray tests reject every light.
    delete[] mHitMap;
    mHitMap = nullptr;
    mHitMapSize = 0;
    if (lights <= 0)
        return;
    mHitMap = new (std::nothrow) int32_t[lights];
    if (!mHitMap)
        return;
    mHitMapSize = lights;
    // -1 stands for no recorded hit, which makes RayMeshCoherenceCheck return false for that
    // light.
    for (int i = 0; i < lights; ++i)
        mHitMap[i] = -1;
}

bool BTriMesh::IsRayMeshInterSect(const VERTEX* orig, const VERTEX* dir, int light)
{
    // The hits may be recorded in another mesh's map; by default it is this mesh's own.
    BTriMesh* map = mHitMapMesh;
    if (!map->mHitMap)
        PB_CallAssert_("Base/BTriMesh", 484);
    // Stops at the first hit in list order, not the nearest one, since only the yes or no matters
    // here.
    for (int32_t i = 0; i < mTriCount; ++i) {
        const BTri& t = mTris[i];
        if (IsRayIntersectTriangle(orig, dir, &mBaseVerts[t.mV0], &mBaseVerts[t.mV1], &mBaseVerts[t.mV2])) {
            if (map->mHitMap && light >= 0 && light < map->mHitMapSize)
                map->mHitMap[light] = t.mIndex;
            return true;
        }
    }
    return false;
}

// Quick test before a full search: a ray close to the previous one often hits the same triangle or
// one beside it. True is a real hit; false only says that these few triangles were missed. The map
// is read but not updated, even when a neighbour is hit.
bool BTriMesh::RayMeshCoherenceCheck(const VERTEX* orig, const VERTEX* dir, int light)
{
    if (!mHitMap) {
        PB_CallAssert_("Base/BTriMesh", 586);
        return false;
    }
    if (light < 0 || light >= mHitMapSize) {
        PB_CallAssert_("Base/BTriMesh", 587);
        return false;
    }
    const int32_t last = mHitMap[light];
    if (last < 0 || !mAllTris || last >= mTriCount)
        return false;
    auto hits = [&](long tri) {
        const BTri& t = mAllTris[tri];
        return IsRayIntersectTriangle(orig, dir, &mBaseVerts[t.mV0], &mBaseVerts[t.mV1], &mBaseVerts[t.mV2]);
    };
    if (hits(last))
        return true;
    if (!mEdgeDict) {
        PB_CallAssert_("Base/BTriMesh", 598);
        return false;
    }
    const BTri& t = mAllTris[last];
    const int32_t edges[3][2] = {{t.mV0, t.mV1}, {t.mV0, t.mV2}, {t.mV1, t.mV2}};
    for (const auto& edge : edges) {
        const BEdgeDict::Entry* e = mEdgeDict->Find(edge[0], edge[1]);
        if (!e) {
            PB_CallAssert_("Base/BTriMesh", 601);
            continue;
        }
        // Picks the face on the other side of the edge; -1 means a border with nothing to test.
        const long n = e->face0 != last ? e->face0 : e->face1;
        if (n != -1 && hits(n))
            return true;
    }
    return false;
}

// Finds the nearest hit by testing every triangle of mTris at its current vertices. It returns the
// triangle's mIndex, or -1 with *tOut set to -1 when nothing is hit.
int BTriMesh::RayMeshInterSect(const VERTEX* orig, const VERTEX* dir, float* tOut)
{
    int best = -1;
    float bestT = 0.0f;
    for (int32_t i = 0; i < mTriCount; ++i) {
        const BTri& tri = mTris[i];
        float t;
        if (!RayTriangleT(orig, dir, &mCurVerts[tri.mV0], &mCurVerts[tri.mV1], &mCurVerts[tri.mV2], &t))
            continue;
        // best < 0 marks that no hit is held yet, so the first one is taken whatever its t. Hits
        // at 5, 2 and 3 leave 2, and on a tie the earlier triangle stays.
        if (t > 1e-4f && (best < 0 || t < bestT)) {
            best = tri.mIndex;
            bestT = t;
        }
    }
    *tOut = best < 0 ? -1.0f : bestT;
    return best;
}

// ==== hair segments ============================================================================

void BTriMesh::LineMeshInterSect(BHairBodyCDReport& report, int hair, int body, const VERTEX* s0,
                                 const VERTEX* s1, long strand, long segment)
{
    if (!mAllTris)
        PB_CallAssert_("Base/BTriMesh", 1067);
    const VERTEX seg = BTriMeshSub(*s1, *s0);
    const bool stored = msEnableTriMeshPrecomputation && mNormals && mPlaneD;
    for (int32_t i = 0; i < mTriCount; ++i) {
        const BTri& tri = mTris[i];
        const VERTEX &v0 = mCurVerts[tri.mV0], &v1 = mCurVerts[tri.mV1], &v2 = mCurVerts[tri.mV2];
        VERTEX n;
        float d;
        if (stored) {
            // Stored normals are indexed by i, the position within mTris, just as CalcNormals
            // wrote them.
            n = {mNormals[3 * i], mNormals[3 * i + 1], mNormals[3 * i + 2]};
            d = mPlaneD[i];
        } else {
            n = Cross(BTriMeshSub(v1, v0), BTriMeshSub(v2, v0));
            d = -Dot(n, v0);
        }
        // g and h are the distances of both ends from the plane, scaled by the normal's length,
        // which does not affect their signs. Ends at 3 and -1 give a negative product and go on;
        // two ends on one side, or both in the plane, are skipped.
        const float g = Dot(n, *s0) + d, h = Dot(n, *s1) + d;
        if (g * h > 0.0f || (g == 0.0f && h == 0.0f))
            continue;
        // Scaled only now, since most of the cheap rejections need no unit normal. A triangle
        // without area has n = 0, so g and h were both 0 and it never gets here.
        const float s = MATH_FastSqrtInv(Dot(n, n));
        const VERTEX un = {n.x * s, n.y * s, n.z * s};
        const float k = Dot(un, seg);
        // k is how far the segment runs along the normal and is the divisor below; close to zero
        // the crossing point would be unstable.
        if (std::fabs(k) < epsilon)
            continue;
        // t is the fraction of the way from s0 to s1. With s0 3 above the plane and s1 1 below, k
        // is -4 and t is 0.75.
        const float t = -Dot(un, BTriMeshSub(*s0, v0)) / k;
        if (t < -epsilon || t > 1.0f + epsilon)
            continue;
        const VERTEX x = {s0->x + seg.x * t, s0->y + seg.y * t, s0->z + seg.z * t};
        // The crossing point must lie on the inner side of all three edges, judged by the same
        // vertex order that gave the normal. The tolerance keeps points on an edge, so a segment
        // through a shared edge can be reported for both triangles.
        if (Dot(un, Cross(BTriMeshSub(v1, v0), BTriMeshSub(x, v0))) < -epsilon ||
            Dot(un, Cross(BTriMeshSub(v2, v1), BTriMeshSub(x, v1))) < -epsilon ||
            Dot(un, Cross(BTriMeshSub(v0, v2), BTriMeshSub(x, v2))) < -epsilon)
            continue;
        // Filled by position, so the order must match the fields of BHairBodyCollisionPair. The
        // triangle is reported by its mPoly, not by its index.
        const BHairBodyCollisionPair pair = {static_cast<int32_t>(strand),
                                             static_cast<int32_t>(segment),
                                             tri.mPoly,
                                             body,
                                             hair,
                                             x.x,
                                             x.y,
                                             x.z,
                                             t};
        report.mPairs.Append(pair);
        // Report type 0 is content with the first crossing in list order; other types collect
        // every one.
        if (report.mReportType == 0)
            return;
    }
}

// ==== triangle overlap =========================================================================

bool BTriMesh::project6(const VERTEXD& axis, const VERTEXD& a1, const VERTEXD& a2, const VERTEXD& a3,
                        const VERTEXD& b1, const VERTEXD& b2, const VERTEXD& b3)
{
    const double pa1 = DotD(axis, a1), pa2 = DotD(axis, a2), pa3 = DotD(axis, a3);
    const double pb1 = DotD(axis, b1), pb2 = DotD(axis, b2), pb3 = DotD(axis, b3);
    const double minA = std::fmin(pa1, std::fmin(pa2, pa3)), maxA = std::fmax(pa1, std::fmax(pa2, pa3));
    const double minB = std::fmin(pb1, std::fmin(pb2, pb3)), maxB = std::fmax(pb1, std::fmax(pb2, pb3));
    // Intervals that only touch count as overlapping: [0,1] and [1,2] overlap, [0,1] and [1.5,2]
    // do not. A zero axis projects everything to 0 and so never separates.
    return !(minA > maxB || minB > maxA);
}

// Separating axis test: the triangles are apart exactly when their projections on some axis leave
// a gap. It tries 17 axes: two normals, nine edge pairs and six directions within the planes. The
// first gap ends the search.
bool BTriMesh::TriangleContact(const VERTEX* a1, const VERTEX* a2, const VERTEX* a3, const VERTEX* b1,
                               const VERTEX* b2, const VERTEX* b3)
{
    // Everything relative to a1, which becomes the origin.
    auto rel = [a1](const VERTEX* p) {
        // Widened to double before subtracting, so small triangles far from the origin do not lose
        // digits to float rounding.
        return VERTEXD{double(p->x) - a1->x, double(p->y) - a1->y, double(p->z) - a1->z};
    };
    const VERTEXD p1 = {0.0, 0.0, 0.0}, p2 = rel(a2), p3 = rel(a3);
    const VERTEXD q1 = rel(b1), q2 = rel(b2), q3 = rel(b3);
    const VERTEXD e[3] = {SubD(p2, p1), SubD(p3, p2), SubD(p1, p3)};
    const VERTEXD f[3] = {SubD(q2, q1), SubD(q3, q2), SubD(q1, q3)};
    const VERTEXD n = CrossD(e[0], e[1]), m = CrossD(f[0], f[1]);
    auto separated = [&](const VERTEXD& axis) { return !project6(axis, p1, p2, p3, q1, q2, q3); };
    // The two plane normals come first, as they settle the case of a triangle lying wholly on one
    // side of the other's plane.
    if (separated(n) || separated(m))
        return false;
    for (const VERTEXD& ei : e) {
        for (const VERTEXD& fj : f) {
            if (separated(CrossD(ei, fj)))
                return false;
        }
    }
    // These axes lie in the triangle's plane, at right angles to an edge. They decide for coplanar
    // triangles, where the edge cross products above all point along the common normal and cannot
    // separate anything.
    for (const VERTEXD& ei : e) {
        if (separated(CrossD(ei, n)))
            return false;
    }
    for (const VERTEXD& fi : f) {
        if (separated(CrossD(fi, m)))
            return false;
    }
    return true;
}
