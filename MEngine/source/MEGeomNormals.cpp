// Plain (non-creased) normals of display meshes: Newell polygon normals and averaged vertex
// normals with the line-polygon rule.
#include "Base/BMath.h"
#include "Base/BMemory.h"
#include "MEngine/source/MEGeom.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {
const char kMEGeomNormalsSrc[] = "MEngine/source/MEGeom";

// 1/√L: √L estimated by halving the exponent of L as a double, turned into 1/√L by one Halley
// step, y <- (3y² + L) / (y(y² + 3L)), and refined by one Newton step, y <- y·(3 - y·L·y)/2.
double FastInvSqrt(double L)
{
    // Adding 0x1FF80000, half of the exponent bias in the high word, puts back the bias that the
    // shift halved. L = 4 has the high word 0x40100000, which becomes 0x40000000, exactly 2. L = 2
    // gives 1.5, which the Halley step turns into about 0.70707 and the Newton step into about
    // 0.707107. L must be positive; the caller below passes only values above 1e-8.
    uint64_t bits;
    std::memcpy(&bits, &L, sizeof bits);
    uint32_t high = static_cast<uint32_t>(bits >> 32);
    high = (high >> 1) + 0x1FF80000u;
    bits = (static_cast<uint64_t>(high) << 32) | (bits & 0xFFFFFFFFu);
    double y;
    std::memcpy(&y, &bits, sizeof y);
    y = (3.0 * y * y + L) / (y * (y * y + 3.0 * L));
    return y * 0.5 * (3.0 - y * L * y);
}
}  // namespace

void MEComputePolyNormal(GEOM* geom, long poly, unsigned char normalize, VERTEX* out)
{
    if (!geom || !out) {
        PB_CallAssert_(kMEGeomNormalsSrc, __LINE__);
        return;
    }
    // The range test runs on the long before the cast to int32_t, so a large index cannot wrap
    // round to a valid one. A bad index yields the zero vector, not the (0, 0, 1) that
    // MEComputePolygonNormals gives to points and short polygons.
    if (poly < 0 || poly >= geom->numbElems) {
        PB_CallAssert_(kMEGeomNormalsSrc, __LINE__);
        *out = VERTEX{0.0f, 0.0f, 0.0f};
        return;
    }
    const ELEMENT* e = geom->Elem(static_cast<int32_t>(poly));
    const int32_t k = e->numCorners;
    const int32_t* idx = geom->sets + e->firstCorner;
    const VERTEX* v = geom->verts;
    const uint32_t numVerts = static_cast<uint32_t>(geom->numbVerts);
    // A corner outside the vertex array makes the polygon degenerate rather than a stray read.
    for (int32_t i = 0; i < k; ++i) {
        // The unsigned cast folds two tests into one: a corner of -1 becomes 4294967295 and fails
        // the same comparison as an index that is too high.
        if (static_cast<uint32_t>(idx[i]) >= numVerts) {
            PB_CallAssert_(kMEGeomNormalsSrc, __LINE__);
            *out = VERTEX{0.0f, 0.0f, 0.0f};
            return;
        }
    }
    float nx = 0.0f, ny = 0.0f, nz = 0.0f;
    if (k > 0) {
        // Starting from the last corner brings in the closing edge without a modulo. For the unit
        // square (0,0), (1,0), (1,1), (0,1) at z = 0, only the edge from (1,1) to (0,1) adds
        // anything: (1 - 0) × (1 + 1) = 2. The raw normal is thus (0, 0, 2): its length is twice
        // the area, and counter-clockwise corners point it towards +z.
        const VERTEX* a = v + idx[k - 1];
        for (int32_t i = 0; i < k; ++i) {
            const VERTEX* b = v + idx[i];
            nx += (a->y - b->y) * (a->z + b->z);
            ny += (a->z - b->z) * (a->x + b->x);
            nz += (a->x - b->x) * (a->y + b->y);
            a = b;
        }
    }
    if (!normalize) {
        *out = VERTEX{nx, ny, nz};
        return;
    }
    // The factor 100 cancels out in the result, since r is the inverse length of the scaled
    // vector: nz = 2 gives sz = 200, L = 40000, r = 0.005 and a z of 1. It moves the 1e-8
    // threshold on L to a raw normal length of about 1e-6.
    const float sx = 100.0f * nx, sy = 100.0f * ny, sz = 100.0f * nz;
    const float L = sx * sx + sy * sy + sz * sz;
    float r;
    if (static_cast<double>(L) > 1e-8) {
        r = static_cast<float>(FastInvSqrt(L));
    } else {
        // Tiny normals take the library root instead of the bit estimate. A length of exactly zero
        // keeps r at 0, so a degenerate polygon returns (0, 0, 0) and there is no division by
        // zero.
        r = std::sqrt(L);
        if (r != 0.0f)
            r = 1.0f / r;
    }
    *out = VERTEX{r * sx, r * sy, r * sz};
}

void MEComputePolygonNormals(GEOM* geom, unsigned char normalize, VERTEX* out)
{
    if (!geom || !out) {
        PB_CallAssert_(kMEGeomNormalsSrc, __LINE__);
        return;
    }
    // The caller's array must hold numbElems entries, because each polygon writes the entry of its
    // own index, degenerate ones included. Line polygons of three or more corners go through the
    // Newell sum like faces.
    for (int32_t i = 0; i < geom->numbElems; ++i) {
        const ELEMENT* e = geom->Elem(i);
        if (e->type == kElemPoints || e->numCorners <= 2)
            out[i] = VERTEX{0.0f, 0.0f, 1.0f};
        else
            MEComputePolyNormal(geom, i, normalize, out + i);
    }
}

// Sums the stored polygon normals into their corners and then normalizes each sum. mPolyNormals is
// read as it stands, so it has to match the geometry before this call. The result stays in
// mVertNormals and the returned pointer is that same block, so callers must not free it. Without
// geometry the current block is returned unchanged.
VERTEX* MEGeom::ComputeNonCreasedNormals()
{
    if (!mGeom)
        return mVertNormals;
    const int32_t nv = mGeom->numbVerts;
    VERTEX* N = mVertNormals;
    if (!SizeVertexBlock(N, nv))
        return nullptr;
    mVertNormals = N;  // the block may have moved
    // K records which vertices received a normal; the last loop uses it to tell an untouched
    // vertex from one that has a sum.
    int32_t* K = static_cast<int32_t*>(MEM_Calloc(nv, sizeof(int32_t), 0));
    if (!K) {
        // The member is cleared together with the block, so it does not keep a pointer to freed
        // memory.
        MEM_Free(N);
        mVertNormals = nullptr;
        return nullptr;
    }
    // The block may be reused from an earlier call, and the face branch adds to what it finds, so
    // old normals have to be cleared first.
    std::memset(N, 0, sizeof(VERTEX) * static_cast<size_t>(nv));
    const VERTEX* pos = mGeom->verts;
    const int32_t np = mPolyNormals ? MEM_NumbBlocks(mPolyNormals) : 0;
    for (int32_t i = 0; i < mGeom->numbElems; ++i) {
        const ELEMENT* e = mGeom->Elem(i);
        const int32_t k = e->numCorners;
        const int32_t* q = mGeom->sets + e->firstCorner;
        // Polygons beyond the end of the stored normals, or every polygon when there are none,
        // fall back to +z.
        const VERTEX P = i < np ? mPolyNormals[i] : VERTEX{0.0f, 0.0f, 1.0f};
        if (e->type == kElemPoints)
            continue;
        // A corner outside the vertex array would write past N and K: such a polygon is skipped.
        bool inRange = true;
        for (int32_t j = 0; j < k && inRange; ++j)
            inRange = static_cast<uint32_t>(q[j]) < static_cast<uint32_t>(nv);
        if (!inRange) {
            PB_CallAssert_(kMEGeomNormalsSrc, __LINE__);
            continue;
        }
        if (e->type == kElemLine) {
            if (k < 1)
                continue;
            // Each corner takes P × (its segment's direction); inner corners then add the value
            // their predecessor held, so they carry both segments.
            for (int32_t j = 0; j + 1 < k; ++j) {
                const VERTEX& a = pos[q[j]];
                const VERTEX& b = pos[q[j + 1]];
                VERTEX d{a.x - b.x, a.y - b.y, a.z - b.z};
                const float s = MATH_FastSqrtInv(d.x * d.x + d.y * d.y + d.z * d.z);
                d = VERTEX{d.x * s, d.y * s, d.z * s};
                // This assigns where the face branch adds, so a polyline replaces what earlier
                // polygons left at the vertex, while later faces add to it. With P = (0, 0, 1) and
                // a segment from (0,0,0) to (1,0,0), d is (-1, 0, 0) and the normal is (0, -1, 0).
                N[q[j]] = VERTEX{P.y * d.z - P.z * d.y, P.z * d.x - P.x * d.z, P.x * d.y - P.y * d.x};
                K[q[j]] = 1;
            }
            if (k < 2) {
                // A lone corner has no segment to take a direction from. Resetting K to 0 makes
                // the last loop treat the vertex as untouched.
                N[q[0]] = VERTEX{0.0f, 0.0f, 1.0f};
                K[q[0]] = 0;
                continue;
            }
            // The last corner starts no segment, so it shares the normal of the one before it. The
            // copy must precede the summing loop, which changes that neighbour when it is an inner
            // corner.
            N[q[k - 1]] = N[q[k - 2]];
            K[q[k - 1]] = 1;
            // Keeping the predecessor's unsummed value stops the sums from piling up along the
            // line: segment normals n0, n1, n2 over four corners end as n0, n0 + n1, n1 + n2, n2.
            VERTEX before = N[q[0]];
            for (int32_t j = 1; j + 1 < k; ++j) {
                const VERTEX own = N[q[j]];
                N[q[j]] = VERTEX{own.x + before.x, own.y + before.y, own.z + before.z};
                before = own;
            }
            continue;
        }
        if (k <= 2)
            continue;
        // P is added as stored, so its length is its weight: unit normals count equally, raw
        // Newell normals by area. Unit normals along x, y and z meeting at a cube corner sum to
        // (1, 1, 1), which normalizes to about 0.577 per axis.
        for (int32_t j = 0; j < k; ++j) {
            VERTEX& n = N[q[j]];
            n.x += P.x;
            n.y += P.y;
            n.z += P.z;
            ++K[q[j]];
        }
    }
    for (int32_t v = 0; v < nv; ++v) {
        if (K[v] < 1) {
            N[v] = VERTEX{0.0f, 0.0f, 1.0f};
            continue;
        }
        const float s = MATH_FastSqrtInv(N[v].x * N[v].x + N[v].y * N[v].y + N[v].z * N[v].z);
        N[v] = VERTEX{N[v].x * s, N[v].y * s, N[v].z * s};
    }
    MEM_Free(K);
    mVertNormals = N;
    return N;
}
