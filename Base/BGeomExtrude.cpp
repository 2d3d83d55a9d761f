// Builders of new meshes from lines: tapered tubes around strands, and the origin marker.
#include "Base/BGeom.h"
#include "Base/BMath.h"
#include "Base/BMemory.h"
#include "Base/BVec.h"

#include <cmath>
#include <cstring>

namespace {

// Builds new GEOMs out of lines and leaves the source as it was. GEOM_ExtrudePyramidal goes over
// the strands twice: the first pass counts quads and vertices so that the result can be allocated
// in one go, and the second writes a ring of vertices per strand corner and joins neighbouring
// rings with quads. Both passes must pick the same polygons, which is why they share IsStrand.
// GEOM_MakeOriginGeom appends six points and three line polygons. A mesh that cannot be completed
// is destroyed before the failure is reported.
bool IsStrand(const ELEMENT* e)
{
    // Two corners are the least that work below, where n - 2 has to be a corner and n - 1 is a
    // divisor.
    return !(e->flags & kElemDeleted) && e->type == kElemLine && e->numCorners >= 2;
}

// Unit v, or false for a zero vector.
bool Normalised(BVec3& v)
{
    const float l2 = v.length2();
    // Written so that a NaN length fails as well; v is then left unchanged.
    if (!(l2 > 0.0f))
        return false;
    v *= 1.0f / std::sqrt(l2);
    return true;
}

}  // namespace

int GEOM_ExtrudePyramidal(GEOM* src, float rootWidth, float tipWidth, long sides, bool closeTip,
                          bool strandUV, GEOM** out)
{
    // Failures are told apart by the result: -1 for bad arguments, -2 for a mesh too large or not
    // created, -3 for the texture part and -4 for the lists. *out is written only on success.
    if (!src || !out || sides <= 0)
        return -1;
    // Counted in 64 bits so that the limits can be tested before narrowing. A strand of 3 corners
    // with 4 sides adds 2 * 4 = 8 quads, hence 32 corner slots, and 3 * 4 = 12 vertices.
    int64_t numPolys = 0, numVerts = 0, numTVerts = 0;
    for (int32_t p = 0; p < src->numbElems; ++p) {
        const ELEMENT* e = src->Elem(p);
        if (!IsStrand(e))
            continue;
        numPolys += static_cast<int64_t>(e->numCorners - 1) * sides;
        numVerts += static_cast<int64_t>(e->numCorners) * sides;
        if (strandUV)
            numTVerts += e->numCorners;
    }
    if (4 * numPolys > INT32_MAX || numVerts > INT32_MAX)
        return -2;

    GEOM* r = new GEOM(src->numbGroups);
    if (!r->verts || !r->elems) {
        r->Destroy();
        return -2;
    }
    r->flags = 0;
    r->numbElems = static_cast<int32_t>(numPolys);
    r->numbSets = static_cast<int32_t>(4 * numPolys);
    r->numbVerts = static_cast<int32_t>(numVerts);
    if (src->numbVNormals > 0)
        r->numbVNormals = src->numbVNormals;
    const bool srcTex =
        src->tex && src->tex->numbTVerts > 0 && src->tex->numbTSets > 0 && src->tex->numbTElems > 0;
    if (strandUV || srcTex) {
        if (!r->TexAlloc()) {
            r->Destroy();
            return -3;
        }
        r->tex->numbTVerts = strandUV ? static_cast<int32_t>(numTVerts) : src->tex->numbTVerts;
        r->tex->numbTSets = r->numbSets;
        r->tex->numbTElems = r->numbElems;
    }
    if (r->AllocMembers(false) != 0) {
        r->Destroy();
        return -4;
    }
    if (!strandUV && srcTex)
        std::memcpy(r->tex->tverts, src->tex->tverts, sizeof(T_VERTEX) * src->tex->numbTVerts);

    BVec3 reference(1.0f, 1.0f, 1.0f);
    Normalised(reference);
    int32_t strand = 0, quad = 0, tv = 0;
    for (int32_t p = 0; p < src->numbElems; ++p) {
        const ELEMENT* e = src->Elem(p);
        if (!IsStrand(e))
            continue;
        const int32_t n = e->numCorners;
        // A single source polygon spreads nothing: u = 0.
        const float u =
            src->numbElems > 1 ? static_cast<float>(p) / static_cast<float>(src->numbElems - 1) : 0.0f;
        // Each earlier strand made one ring more than its quads account for, hence one extra ring
        // per strand. After a first strand of 3 corners with 4 sides, quad is 8 and strand is 1,
        // so the next one starts at vertex 12.
        const int32_t firstVert = quad + static_cast<int32_t>(sides) * strand;
        for (int32_t k = 0; k < n; ++k) {
            // The last corner has no segment after it and borrows the one before: with n = 3,
            // corner 2 uses segment 1 and takes its end point b as the centre.
            const int32_t ka = k + 1 < n ? k : n - 2;
            const int32_t ca = e->firstCorner + ka, cb = ca + 1;
            VERTEX* ring = r->verts + firstVert + static_cast<int64_t>(k) * sides;
            // Written before the range test below can skip the corner, so tv stays in step with
            // the corners counted in the first pass.
            if (strandUV)
                r->tex->tverts[tv++] = {u, static_cast<float>(k) / static_cast<float>(n - 1)};
            // A corner outside the mesh leaves its ring at the origin.
            if (ca < 0 || cb >= src->numbSets || src->sets[ca] < 0 || src->sets[ca] >= src->numbVerts ||
                src->sets[cb] < 0 || src->sets[cb] >= src->numbVerts)
                continue;
            const BVec3 a(src->verts[src->sets[ca]]), b(src->verts[src->sets[cb]]);
            const BVec3 centre = k + 1 < n ? a : b;
            BVec3 d = b - a;
            BVec3 side(0.0f), up(0.0f);
            // A zero-length segment gives a ring of one point; one along (1, 1, 1) takes x as
            // its reference instead.
            if (Normalised(d)) {
                side = d ^ reference;
                if (!Normalised(side)) {
                    side = d ^ BVec3(1.0f, 0.0f, 0.0f);
                    Normalised(side);
                }
                // side and d are unit vectors at right angles, so up has unit length already.
                up = side ^ d;
            }
            // Half the width is the ring's radius. The taper divides by n: for 4 corners, a root
            // of 4 and a tip of 0, the widths are 4, 3, 2 and 1.
            const float h =
                (rootWidth + (static_cast<float>(k) / static_cast<float>(n)) * (tipWidth - rootWidth)) * 0.5f;
            for (long i = 0; i < sides; ++i) {
                // The closed tip still has all its vertices, placed on one point, so the vertex
                // count and the quad indices are the same as for an open one.
                if (k == n - 1 && closeTip) {
                    ring[i] = {b.x, b.y, b.z};
                    continue;
                }
                const float q = static_cast<float>(i) / static_cast<float>(sides);
                const float phi = static_cast<float>(2.0 * static_cast<double>(kMathPiF * q));
                const float c = std::cos(phi), s = std::sin(phi);
                const BVec3 v = centre + (side * c + up * s) * h;
                ring[i] = {v.x, v.y, v.z};
            }
        }
        const int32_t texStart = srcTex && p < src->tex->numbTElems ? src->tex->telems[p].firstCorner : 0;
        for (int32_t l = 1; l < n; ++l) {
            const int32_t base = firstVert + (l - 1) * static_cast<int32_t>(sides);
            for (int32_t i = 0; i < sides; ++i, ++quad) {
                // The remainder joins the last side to the first: with 4 sides, i = 3 is followed
                // by 0. With base 12, that quad has corners 15, 12, 16 and 19.
                const int32_t next = static_cast<int32_t>((i + 1) % sides);
                int32_t* c = r->sets + 4 * quad;
                c[0] = base + i;
                c[1] = base + next;
                c[2] = base + next + static_cast<int32_t>(sides);
                c[3] = base + i + static_cast<int32_t>(sides);
                ELEMENT* q = r->Elem(quad);
                // Clears the record by its full size, group bits included, so the quad starts in
                // no group.
                std::memset(q, 0, r->ElemSize());
                q->firstCorner = 4 * quad;
                q->numCorners = 4;
                q->material = e->material;
                if (r->tex && srcTex) {
                    int32_t* t = r->tex->tsets + 4 * quad;
                    t[0] = t[1] = texStart + l - 1;
                    t[2] = t[3] = texStart + l;
                    r->tex->telems[quad] = {4 * quad, 4};
                }
            }
        }
        ++strand;
    }
    // The quads took over the material numbers of their strands, which mean the same thing only
    // with the same material table.
    r->SetMaterials(src->Materials());
    *out = r;
    return 0;
}

GEOM* GEOM_MakeOriginGeom(float size)
{
    GEOM* g = new GEOM(32);
    // The points are listed in pairs, the two ends of one axis next to each other, so that line
    // number axis joins points 2 * axis and 2 * axis + 1.
    const VERTEX v[6] = {{0, -size, 0}, {0, size, 0},  {0, 0, -size},
                         {0, 0, size},  {-size, 0, 0}, {size, 0, 0}};
    short failed = 0;
    g->verts = static_cast<VERTEX*>(MEM_Append(g->verts, v, 6, &failed));
    if (failed || !g->verts) {
        g->Destroy();
        return nullptr;
    }
    // The append extends the block only; the count is set by hand before polygons refer to the
    // points.
    g->numbVerts = 6;
    for (int32_t axis = 0; axis < 3; ++axis) {
        const int32_t ends[2] = {2 * axis, 2 * axis + 1};
        if (!GEOM_AddElemAsSets(g, ends, 2, nullptr, 0, kElemLine, nullptr, 0, nullptr, 0)) {
            g->Destroy();
            return nullptr;
        }
    }
    g->AddMaterialName("Preview");
    return g;
}
