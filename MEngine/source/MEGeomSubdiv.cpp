// One Catmull-Clark step from a display mesh into another, over the source's edge list. Every
// polygon of n corners becomes n quads.
//
// Destination vertices (V source vertices, K crease vertices, P polygons, E edges):
//   0 .. V-1            vertex points
//   V .. V+K-1          (0, 0, 0), used by no quad (the source's crease-vertex slots)
//   V+K .. V+K+P-1      face points, in polygon order
//   V+K+P .. +E-1       edge points, in edge order
//
// Open edges take (a + b + F) × 0.333333333 and boundary vertices the interior rule: this engine's
// rule, not the textbook's boundary rules.
#include "Base/BMemory.h"
#include "MEngine/source/MEGeom.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"

#include <cstring>

namespace {
const char kMEGeomSubdivSrc[] = "MEngine/source/MEGeom";

inline VERTEX Add(const VERTEX& a, const VERTEX& b)
{
    return VERTEX{a.x + b.x, a.y + b.y, a.z + b.z};
}

inline VERTEX Mul(const VERTEX& a, float s)
{
    return VERTEX{a.x * s, a.y * s, a.z * s};
}

// An edge point per edge: the mean of its ends and its two face points, or on an open edge its
// ends and its one face point times 0.333333333.
void MakeEdgePoints(const MEEdge* edges, int32_t E, const VERTEX* pos, const VERTEX* facePoints,
                    VERTEX* edgePoints)
{
    for (int32_t i = 0; i < E; ++i) {
        const MEEdge& e = edges[i];
        const VERTEX ab = Add(pos[e.mVert1], pos[e.mVert2]);
        if (e.mPoly1 >= 0 && e.mPoly2 >= 0) {
            edgePoints[i] = Mul(Add(ab, Add(facePoints[e.mPoly1], facePoints[e.mPoly2])), 0.25f);
        } else if (e.mPoly1 >= 0 || e.mPoly2 >= 0) {
            const VERTEX s = Add(ab, facePoints[e.mPoly1 >= 0 ? e.mPoly1 : e.mPoly2]);
            edgePoints[i] =
                VERTEX{static_cast<float>(s.x * 0.333333333), static_cast<float>(s.y * 0.333333333),
                       static_cast<float>(s.z * 0.333333333)};
        } else {
            PB_CallAssert_(kMEGeomSubdivSrc, __LINE__);
        }
    }
}

// A vertex point per source vertex, (F + 2R + (n - 3)P) / n over its n edges; a vertex on no edge
// stays where it is.
void MakeVertexPoints(const MEEdgeList& list, int32_t V, const VERTEX* pos, const VERTEX* facePoints,
                      VERTEX* outVerts)
{
    const MEEdge* edges = list.EdgeData();
    for (int32_t v = 0; v < V; ++v) {
        int link = list.VertHead(static_cast<unsigned>(v));
        if (link < 0) {
            outVerts[v] = pos[v];
            continue;
        }
        VERTEX faceSum{0.0f, 0.0f, 0.0f};
        VERTEX endSum{0.0f, 0.0f, 0.0f};
        int n = 0;
        int faces = 0;
        for (; link >= 0; link = list.Link(link).mNext) {
            const MEEdge& e = edges[list.Link(link).mEdge];
            ++n;
            endSum = Add(endSum, Add(pos[e.mVert1], pos[e.mVert2]));
            if (e.mPoly1 >= 0) {
                faceSum = Add(faceSum, facePoints[e.mPoly1]);
                ++faces;
            }
            if (e.mPoly2 >= 0) {
                faceSum = Add(faceSum, facePoints[e.mPoly2]);
                ++faces;
            }
        }
        const VERTEX F = faces > 0 ? Mul(faceSum, static_cast<float>(1.0 / faces)) : VERTEX{0.0f, 0.0f, 0.0f};
        const VERTEX R = Mul(endSum, 1.0f / static_cast<float>(2 * n));
        const VERTEX sum = Add(Add(F, Mul(R, 2.0f)), Mul(pos[v], static_cast<float>(n - 3)));
        outVerts[v] = Mul(sum, 1.0f / static_cast<float>(n));
    }
}

// The quads of every source polygon, walked round its edges: corner, outgoing edge point, face
// point, incoming edge point; at most Q of them.
void MakeQuads(const MEEdgeList& list, GEOM* source, GEOM* out, int32_t Q, int32_t facePointBase,
               int32_t edgePointBase)
{
    const MEEdge* edges = list.EdgeData();
    const int32_t P = source->numbElems;
    int32_t q = 0;
    for (int32_t p = 0; p < P; ++p) {
        const ELEMENT* poly = source->Elem(p);
        const int32_t n = poly->numCorners;
        if (n <= 1)
            continue;
        const int32_t* s = source->sets + poly->firstCorner;
        const int e0 = list.FindEdge(static_cast<unsigned>(s[0]), static_cast<unsigned>(s[1]), p);
        if (e0 < 0) {
            PB_CallAssert_(kMEGeomSubdivSrc, __LINE__);
            continue;
        }
        int e = e0;
        for (int32_t made = 0;;) {
            const MEEdge& edge = edges[e];
            bool atVert1 = true;
            int c;
            if (edge.mPoly1 == p) {
                c = edge.mVert1;
            } else if (edge.mPoly2 == p) {
                c = edge.mVert2;
                atVert1 = false;
            } else {
                PB_CallAssert_(kMEGeomSubdivSrc, __LINE__);
                c = -1;
            }
            const int prev = list.NextEdgePoly(&edge, p, atVert1);
            if (prev < 0)
                PB_CallAssert_(kMEGeomSubdivSrc, __LINE__);
            if (q >= Q) {
                PB_CallAssert_(kMEGeomSubdivSrc, __LINE__);
                break;
            }
            ELEMENT* rec = out->Elem(q);
            rec->firstCorner = 4 * q;
            rec->numCorners = 4;
            int32_t* corners = out->sets + 4 * q;
            corners[0] = c;
            corners[1] = edgePointBase + e;
            corners[2] = facePointBase + p;
            corners[3] = prev >= 0 ? edgePointBase + prev : c;
            ++q;
            ++made;
            const int next = list.NextEdgePoly(&edge, p, !atVert1);
            if (next < 0 || next == e0)
                break;
            if (made >= n) {
                PB_CallAssert_(kMEGeomSubdivSrc, __LINE__);
                break;
            }
            e = next;
        }
    }
}
}  // namespace

int MEGeom::SubdivideCatmullClark(MEGeom* dst)
{
    if (!dst)
        return 1;
    if (!mGeom)
        return 0;
    const GEOM* src = mGeom;
    const int32_t V = src->numbVerts;
    const int32_t K = mNumCreaseVerts;
    const int32_t P = src->numbElems;
    const int32_t E = mEdgeList.NumEdges();
    int64_t quads = 0;
    for (int32_t p = 0; p < P; ++p)
        quads += mGeom->Elem(p)->numCorners;
    const int64_t total = static_cast<int64_t>(V) + K + P + E;
    if (quads * 4 > INT32_MAX || total > INT32_MAX) {
        PB_CallAssert_(kMEGeomSubdivSrc, __LINE__);
        return 0;
    }
    const int32_t Q = static_cast<int32_t>(quads);

    if (!dst->mGeom) {
        dst->mGeom = GEOM_Alloc();
        dst->mGeomIsShared = false;
        if (!dst->mGeom)
            return 0;
    }
    dst->Empty();
    if (dst->SetSizeFor(static_cast<int32_t>(total), Q, 4 * Q) != 0)
        return 0;
    GEOM* out = dst->mGeom;
    if (out->numbVerts != total || out->numbElems != Q || out->numbSets != 4 * Q || !out->verts)
        return 0;
    VERTEX* outVerts = out->verts;
    std::memset(outVerts, 0, sizeof(VERTEX) * static_cast<size_t>(total));
    std::memset(out->elems, 0, static_cast<size_t>(out->ElemSize()) * static_cast<size_t>(Q));
    std::memset(out->sets, 0, sizeof(int32_t) * static_cast<size_t>(4 * Q));
    if (out->normSets)
        std::memset(out->normSets, 0, sizeof(int32_t) * static_cast<size_t>(4 * Q));

    const VERTEX* pos = src->verts;
    VERTEX* facePoints = outVerts + V + K;
    VERTEX* edgePoints = facePoints + P;

    // ---- face points ----
    if (P > 0)
        GEOM_CalcPolyCentroids(mGeom, facePoints);

    // ---- edge points ----
    MakeEdgePoints(mEdgeList.EdgeData(), E, pos, facePoints, edgePoints);

    // ---- vertex points: (F + 2R + (n - 3)P) / n ----
    MakeVertexPoints(mEdgeList, V, pos, facePoints, outVerts);

    // ---- quads: corner, outgoing edge point, face point, incoming edge point ----
    MakeQuads(mEdgeList, mGeom, out, Q, V + K, V + K + P);

    if (out->NumMaterials() == 0)
        GEOM_MakeDefaultMaterial(out);
    GEOM_VerifyAndFix(out);
    return dst->RebuildLists() ? 1 : 0;
}
