/*
 * Collects polygon sides into a list of edges, each shared by at most two faces, and draws single
 * edges as thin or shaped strokes. Begin sizes the arrays, AddEdge is then called once per polygon
 * side, and End trims the result. Every edge is chained from both of its end vertices: a head per
 * vertex leads to links, and each link names an edge and the next link. Matching and the lookups
 * walk those chains. Drawing is separate: it cuts the edge at the clip depth, projects it, and
 * hands it to the line scanner or, for most shapes, fills a small polygon.
 */
#include "PlatformBasics/PB_3d/PB_EdgeList.h"

#include "PlatformBasics/PB_3d/PB_LineScanner.h"
#include "PlatformBasics/PB_3d/PB_Scanner.h"

#include <cmath>
#include <cstdint>

// ==== Building ==================================================================================

CPB_EdgeList::CPB_EdgeList()
{
    mFaceWords.SetFlags(CPB_Array<unsigned>::kZeroFill);
    mEdges.SetFlags(CPB_Array<SEdge>::kZeroFill);
    mAux.SetFlags(CPB_Array<SEdgeAux>::kZeroFill);
    mHeads.SetFlags(CPB_Array<int>::kZeroFill);
    mLinks.SetFlags(CPB_Array<SEdgeLink>::kZeroFill);
    mSides.SetFlags(CPB_Array<SKorvuEdgeIndex>::kZeroFill);
    // An identity list, so that the polygon scan takes the stroke corners in the order they were
    // stored.
    for (unsigned i = 0; i < 8; ++i)
        mCornerIndices[i] = i;
}

bool CPB_EdgeList::Begin(unsigned vertexCount)
{
    // Array counts are signed, so a larger count could not be represented.
    if (vertexCount > static_cast<unsigned>(INT32_MAX))
        return false;
    const int n = static_cast<int>(vertexCount);
    if (!mHeads.SetCount(n) || !mLinks.SetSpace(n, 0))
        return false;
    mHeads.SetGrowStep(vertexCount);
    mLinks.SetGrowStep(vertexCount);
    mFaceWords.SetGrowStep(vertexCount);
    mSides.SetGrowStep(vertexCount);
    mEdges.SetGrowStep(vertexCount);
    // Drops the edges of any earlier build. The face words get one entry per vertex for now; End
    // resizes them to the number of faces.
    mSides.SetCount(0);
    mEdges.SetCount(0);
    mLinks.SetCount(0);
    if (!mFaceWords.SetCount(n))
        return false;
    // Empty chains need -1, because 0 is a valid link and a zero-filled head would point at it.
    for (int v = 0; v < n; ++v)
        mHeads[v] = -1;
    mFaceCount = 0;
    mVertexCount = vertexCount;
    return true;
}

// Finds an edge between the two vertices, in either direction, that still lacks its second face.
// Edges that already have two faces are passed over.
int CPB_EdgeList::FindEdgeMatch(const CPB_Array<SEdge>& edges, const CPB_Array<int>& heads,
                                const CPB_Array<SEdgeLink>& links, int vertexA, int vertexB)
{
    if (vertexA < 0 || vertexA >= heads.Count())
        return -1;
    for (int l = heads[vertexA]; l >= 0; l = links[l].next) {
        const SEdge& e = edges[links[l].edge];
        if ((e.v0 == vertexB || e.v1 == vertexB) && e.poly1 == -1)
            return links[l].edge;
    }
    return -1;
}

// Unlike FindEdgeMatch this accepts edges with both faces set. Chains run newest first, so of
// several edges between the same vertices the latest is returned.
int CPB_EdgeList::FindEdge(unsigned vertexA, unsigned vertexB) const
{
    if (vertexA >= static_cast<unsigned>(mHeads.Count()))
        return -1;
    const int b = static_cast<int>(vertexB);
    for (int l = mHeads[static_cast<int>(vertexA)]; l >= 0; l = mLinks[l].next) {
        const SEdge& e = mEdges[mLinks[l].edge];
        if (e.v0 == b || e.v1 == b)
            return mLinks[l].edge;
    }
    return -1;
}

// Starts a walk around a vertex that NextEdgeAt continues, until -1 marks its end.
int32_t CPB_EdgeList::FirstEdgeAt(uint32_t vertex) const
{
    if (vertex >= static_cast<uint32_t>(mHeads.Count()))
        return -1;
    const int l = mHeads[static_cast<int>(vertex)];
    return l >= 0 ? mLinks[l].edge : -1;
}

int32_t CPB_EdgeList::LinkOf(int32_t edge, uint32_t vertex) const
{
    const SEdge& e = mEdges[edge];
    const int32_t v = static_cast<int32_t>(vertex);
    if (e.v0 != v && e.v1 != v)
        return -1;
    // AddEdgeLink appends links in pairs, v0 first, so edge 5 normally owns links 10 and 11. The
    // guess is checked against the stored edge, and the chain is searched if it does not fit.
    const int64_t guess = 2 * static_cast<int64_t>(edge) + (e.v0 == v ? 0 : 1);
    if (guess < mLinks.Count() && mLinks[static_cast<int>(guess)].edge == edge)
        return static_cast<int32_t>(guess);
    for (int l = mHeads[v]; l >= 0; l = mLinks[l].next)
        if (mLinks[l].edge == edge)
            return l;
    return -1;
}

int32_t CPB_EdgeList::NextEdgeAt(int32_t edge, uint32_t vertex) const
{
    if (edge < 0 || edge >= mEdges.Count() || vertex >= static_cast<uint32_t>(mHeads.Count()))
        return -1;
    const int32_t l = LinkOf(edge, vertex);
    if (l < 0)
        return -1;
    int32_t next = mLinks[l].next;
    if (next >= 0 && mLinks[next].edge == edge)  // the other end of a loop edge
        next = mLinks[next].next;
    return next >= 0 ? mLinks[next].edge : -1;
}

bool CPB_EdgeList::AddEdgeLink(CPB_Array<int>& heads, CPB_Array<SEdgeLink>& links, int vertexA, int vertexB,
                               int edge)
{
    if (vertexA < 0 || vertexA >= heads.Count() || vertexB < 0 || vertexB >= heads.Count())
        return false;
    // The new link takes the old head as its successor before the head moves on to it, which puts
    // the newest edge first.
    if (!links.Append(SEdgeLink{edge, heads[vertexA]}))
        return false;
    heads[vertexA] = links.Count() - 1;
    if (!links.Append(SEdgeLink{edge, heads[vertexB]}))
        return false;
    heads[vertexB] = links.Count() - 1;
    return true;
}

bool CPB_EdgeList::AddEdge(CPB_Array<SEdge>& edges, CPB_Array<int>& heads, CPB_Array<SEdgeLink>& links,
                           int vertexA, int vertexB, int face)
{
    if (vertexA < 0 || vertexA >= heads.Count() || vertexB < 0 || vertexB >= heads.Count())
        return false;
    // A second face of -1 marks the edge as open for matching.
    if (!edges.Append(SEdge{face, -1, vertexA, vertexB, 0}))
        return false;
    return AddEdgeLink(heads, links, vertexA, vertexB, edges.Count() - 1);
}

// Either closes an open edge with its second face or starts a new one. If face 0 adds (3, 7) and
// face 1 adds (7, 3), one edge results with faces 0 and 1. A third face on the same pair finds no
// open edge and gets a new one.
bool CPB_EdgeList::AddSide(unsigned vertexA, unsigned vertexB, unsigned face, const int32_t* sideNumber)
{
    const unsigned vertices = static_cast<unsigned>(mHeads.Count());
    if (vertexA >= vertices || vertexB >= vertices)
        return false;
    // Tracks the highest face number plus one, so faces may arrive in any order and gaps are
    // counted too.
    if (face + 1 > mFaceCount)
        mFaceCount = face + 1;
    const int a = static_cast<int>(vertexA), b = static_cast<int>(vertexB);
    const int match = FindEdgeMatch(mEdges, mHeads, mLinks, a, b);
    if (match >= 0) {
        mEdges[match].poly1 = static_cast<int32_t>(face);
        // Side entries share the edge's index. That holds only if every new edge in a build comes
        // with a side number, so the two AddEdge forms should not be mixed.
        if (sideNumber && match < mSides.Count())
            mSides[match].second = *sideNumber;
        return true;
    }
    if (!AddEdge(mEdges, mHeads, mLinks, a, b, static_cast<int>(face)))
        return false;
    return !sideNumber || mSides.Append(SKorvuEdgeIndex{*sideNumber, -1});
}

bool CPB_EdgeList::AddEdge(unsigned vertexA, unsigned vertexB, unsigned face, unsigned sideNumber)
{
    const int32_t side = static_cast<int32_t>(sideNumber);
    return AddSide(vertexA, vertexB, face, &side);
}

bool CPB_EdgeList::AddEdge(unsigned vertexA, unsigned vertexB, unsigned face)
{
    return AddSide(vertexA, vertexB, face, nullptr);
}

bool CPB_EdgeList::End()
{
    if (mFaceCount > static_cast<unsigned>(INT32_MAX) || !mFaceWords.SetCount(static_cast<int>(mFaceCount)))
        return false;
    // Each array is asked for exactly its own count, except the side table, which is asked for
    // none. The first refusal skips the rest.
    return mLinks.SetSpace(mLinks.Count(), 0) && mEdges.SetSpace(mEdges.Count(), 0) &&
           mHeads.SetSpace(mHeads.Count(), 0) && mFaceWords.SetSpace(mFaceWords.Count(), 0) &&
           mSides.SetSpace(0, 0);
}

bool CPB_EdgeList::ReleaseAll()
{
    bool ok = mSides.Release();
    // Release stands before ok in each line, so a failure does not stop the remaining arrays from
    // being released.
    ok = mLinks.Release() && ok;
    ok = mHeads.Release() && ok;
    ok = mAux.Release() && ok;
    ok = mEdges.Release() && ok;
    ok = mFaceWords.Release() && ok;
    return ok;
}

// ==== Drawing ===================================================================================

int PB_EdgeColorByte(float c)
{
    // The negated test also catches NaN. Values from 1 up are handled before the scaling, which
    // could otherwise overflow the int.
    if (!(c > 0.0f))
        return 0;
    if (c >= 1.0f)
        return 255;
    return static_cast<int>(c * 65536.0f) >> 8;
}

uint32_t PB_EdgeColorValue(const CPB_Point3d& colour, int depth)
{
    const uint32_t r = static_cast<uint32_t>(PB_EdgeColorByte(colour.x));
    const uint32_t g = static_cast<uint32_t>(PB_EdgeColorByte(colour.y));
    const uint32_t b = static_cast<uint32_t>(PB_EdgeColorByte(colour.z));
    switch (depth) {
        case 32:
            return r << 16 | g << 8 | b;
        case 16:
            return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
        case 8:
            return r;
        default:
            return 0;
    }
}

void CPB_EdgeList::DrawEdge(int vertexA, int vertexB)
{
    if (!mContext || vertexA < 0 || vertexB < 0)
        return;
    CPB_Point3d* v = mContext->TransformedVertices();
    if (!v)
        return;
    // Only negative numbers and a missing array are rejected above, so callers must keep both
    // below the vertex count.
    DrawEdge(v[vertexA], v[vertexB], 1);
}

void CPB_EdgeList::DrawEdge(CPB_Point3d& a, CPB_Point3d& b, unsigned char project)
{
    if (!mContext)
        return;
    CPB_LineScanner* line = mContext->EdgeListLineScanner();
    if (mStyle == kStrokeThin && line)
        line->SetColor(&mColor);
    // Cutting and projection work on copies, leaving the caller's points as they were.
    CPB_Point3d p = a, q = b;
    if (project) {
        const float clipZ = mContext->GetClipZ();
        if (a.z < clipZ || b.z < clipZ) {
            // An end exactly on the plane counts as outside here, since the cut would leave no
            // length. With a.z = 1, b.z = 5 and clipZ = 2, t is 0.25.
            if (a.z <= clipZ && b.z <= clipZ)
                return;
            // Cut the end in front of the clip plane back to it.
            const float t = b.z == a.z ? 0.0f : (clipZ - a.z) / (b.z - a.z);
            const CPB_Point3d cut{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
            (a.z < clipZ ? p : q) = cut;
        }
        // Projection comes after the cut, which needs the unprojected depths.
        mContext->ProjectTranslate(&p, mOffsetX, mOffsetY, &p);
        mContext->ProjectTranslate(&q, mOffsetX, mOffsetY, &q);
    }
    if (mStyle == kStrokeThin) {
        if (line)
            line->RealLineTo(p, q);
        return;
    }
    DrawFatLine(p, q, mColor, static_cast<unsigned>(mStyle));
}

// Takes projected points and builds the outline in mCorners, which each call overwrites.
void CPB_EdgeList::DrawFatLine(CPB_Point3d& a, CPB_Point3d& b, const CPB_Point3d& colour, unsigned style)
{
    if (!mContext)
        return;
    const float dx = a.x - b.x, dy = a.y - b.y;
    const float len2 = dx * dx + dy * dy;
    // A zero length has no direction and would divide by zero below.
    if (len2 == 0.0f)
        return;
    const float q = 1.0f / std::sqrt(len2);
    const float ux = dx * q, uy = dy * q;
    const float sx = mScaleX, sy = mScaleY;
    CPB_Point3d* c = mCorners;
    unsigned corners = 4;
    if (style == 2) {
        // A tapered bar. With a = (10, 0), b = (0, 0) and scales of 1, one long side runs from x =
        // 2 to 10 and the other from 0 to 12.
        const float bx = ux * sx, by = uy * sy;
        c[0] = {a.x - by, a.y + bx, a.z};
        c[1] = {b.x - by + 2.0f * bx * sx, b.y + bx + 2.0f * by * sy, b.z};
        c[2] = {b.x + by, b.y - bx, b.z};
        c[3] = {a.x + by + 2.0f * bx * sx, a.y - bx + 2.0f * by * sy, a.z};
    } else if (style == 1 || style == 3) {
        // A slanted quad reaching half the length to either side of each end; style 1 fills it,
        // style 3 draws only its diagonals.
        const float cx = ux * 0.85f * sx, cy = uy * 0.85f * sy, hx = dx / 2.0f, hy = dy / 2.0f;
        c[0] = {a.x + cy - hx, a.y - cx - hy, a.z};
        c[1] = {b.x - cy - hx, b.y + cx - hy, b.z};
        c[2] = {b.x - cy + hx, b.y + cx + hy, b.z};
        c[3] = {a.x + cy + hx, a.y - cx + hy, a.z};
        if (style == 3) {
            CPB_LineScanner* line = mContext->EdgeListLineScanner();
            if (!line)
                return;
            CPB_Point3d rgb = colour;
            line->SetColor(&rgb);
            line->RealLineTo(c[0], c[2]);
            line->RealLineTo(c[1], c[3]);
            return;
        }
    } else {
        // A six-cornered bar whose middle corner at each end juts out along the line, giving
        // pointed caps.
        const float ax = ux * 0.45f * sx, ay = uy * 0.45f * sy;
        c[0] = {a.x + ay, a.y - ax, a.z};
        c[1] = {a.x + ax, a.y + ay, a.z};
        c[2] = {a.x - ay, a.y + ax, a.z};
        c[3] = {b.x - ay, b.y + ax, b.z};
        c[4] = {b.x - ax, b.y - ay, b.z};
        c[5] = {b.x + ay, b.y - ax, b.z};
        corners = 6;
    }
    CPB_Scanner* scanner = mContext->EdgeListScanner();
    if (scanner)
        scanner->ScanPlane(mCorners, mCornerIndices, corners, PB_EdgeColorValue(colour, mContext->Depth()));
}
