/*
 * Builds meshes through the GEOM_ functions and checks that counters, parallel arrays and records
 * agree after creation, appending, linking, copying, resizing and emptying. A mesh keeps its own
 * counters beside blocks that know their used size, and ExpectCountsMatchBlocks ties the two
 * together after an operation. TwoTriangles supplies a small textured mesh with distinct values to
 * follow. A counting mesh and its factory show which copy function goes through the virtual Clone.
 * The last test covers null arguments and failed allocation.
 */
#include "Base/BGeom.h"

#include "Base/BMemory.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Every count of a mesh equals the used count of its block.
void ExpectCountsMatchBlocks(GEOM* g)
{
    EXPECT_EQ(MEM_NumbBlocks(g->verts), g->numbVerts);
    EXPECT_EQ(MEM_NumbBlocks(g->sets), g->numbSets);
    // Normal indices run parallel to the corners and have no counter of their own, so their block
    // is held against the corner count. Polygon normals are tied to the polygon count in the same
    // way.
    EXPECT_EQ(MEM_NumbBlocks(g->normSets), g->numbSets);
    EXPECT_EQ(MEM_NumbBlocks(g->elems), g->numbElems);
    EXPECT_EQ(MEM_NumbBlocks(g->elemNormals), g->numbElems);
    EXPECT_EQ(MEM_NumbBlocks(g->normals), g->numbVNormals);
    EXPECT_EQ(g->groupNames.Count(), g->numbGroups);
    // Texture data is optional, so a mesh without a record passes on its geometry alone.
    if (g->tex) {
        EXPECT_EQ(MEM_NumbBlocks(g->tex->tverts), g->tex->numbTVerts);
        EXPECT_EQ(MEM_NumbBlocks(g->tex->tsets), g->tex->numbTSets);
        EXPECT_EQ(MEM_NumbBlocks(g->tex->telems), g->tex->numbTElems);
    }
}

// A mesh with a texture record and two triangles: vertices 0 1 2 and 1 2 3, all in group 0.
GEOM* TwoTriangles()
{
    GEOM* g = GEOM_Alloc();
    // The record must exist before polygons are added, so that each of the two gets a texture
    // range.
    g->TexAlloc();
    const VERTEX v[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    g->verts = static_cast<VERTEX*>(MEM_Append(g->verts, v, 4, nullptr));
    g->numbVerts = 4;
    const int32_t a[3] = {0, 1, 2}, b[3] = {1, 2, 3};
    const uint32_t groups[1] = {0x1};
    // The corner indices double as texture corners for the first triangle. The second gets none,
    // which exercises the empty range.
    GEOM_AddElemAsSets(g, a, 3, a, 3, kElemFace, groups, 0, nullptr, 0);
    // The 1 is the material and the 7 the smoothing value. They differ from zero so that a lost or
    // misplaced field shows up in later checks.
    GEOM_AddElemAsSets(g, b, 3, nullptr, 0, kElemFace, groups, 1, nullptr, 7);
    return g;
}

TEST(BGeom, NewMeshHas32EmptySlotsOneDefaultNormalAndNoTexture)
{
    GEOM* g = GEOM_Alloc();
    EXPECT_EQ(g->numbGroups, 32);
    ASSERT_EQ(g->groupNames.Count(), 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_TRUE(g->groupNames[i].IsEmpty()) << i;
    EXPECT_EQ(g->materials.Count(), 0);
    // Index 0 is the default normal (0, 0, 1), which corners without a normal of their own refer
    // to.
    ASSERT_EQ(g->numbVNormals, 1);
    EXPECT_EQ(g->normals[0].x, 0.0f);
    EXPECT_EQ(g->normals[0].y, 0.0f);
    EXPECT_EQ(g->normals[0].z, 1.0f);
    EXPECT_EQ(g->tex, nullptr);
    EXPECT_EQ(g->flags, 0u);
    // A record takes 20 bytes plus 4 bytes of group bits per 32 slots, so 32 slots give 24.
    EXPECT_EQ(g->ElemSize(), 24);
    ExpectCountsMatchBlocks(g);
    GEOM_Free(g);
}

TEST(BGeom, GroupSlotsRoundUpToMultiplesOf32)
{
    const struct {
        int asked, slots;
    } cases[] = {{1, 32}, {32, 32}, {40, 64}, {64, 64}, {65, 96}};
    // Slots come in whole 32-bit words: 40 becomes 64 and 65 becomes 96. The record grows along,
    // to 20 + 4 * 3 = 32 bytes for 96 slots.
    for (const auto& c : cases) {
        GEOM* g = GEOM_AllocNumbGroups(c.asked);
        EXPECT_EQ(g->numbGroups, c.slots) << c.asked;
        EXPECT_EQ(g->groupNames.Count(), c.slots) << c.asked;
        EXPECT_EQ(g->ElemSize(), 20 + 4 * (c.slots / 32)) << c.asked;
        GEOM_Free(g);
    }
    // The constructor rounds by itself, so a mesh created directly follows the same rule as one
    // from the allocation function.
    GEOM g40(40);
    EXPECT_EQ(g40.numbGroups, 64);
}

TEST(BGeom, PreAllocateGivesZeroedEntries)
{
    // Ten polygons of 4 corners give 40 corners, and as many vertices and texture vertices, enough
    // for one per corner.
    GEOM* g = GEOM_PreAllocate(10, 4, 1);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->numbElems, 10);
    EXPECT_EQ(g->numbSets, 40);
    EXPECT_EQ(g->numbVerts, 40);
    ASSERT_NE(g->tex, nullptr);
    EXPECT_EQ(g->tex->numbTVerts, 40);
    EXPECT_EQ(g->tex->numbTSets, 40);
    EXPECT_EQ(g->tex->numbTElems, 10);
    EXPECT_EQ(g->flags, 0u);
    // Records vary in length with the group count, so the size comes from ElemSize and not from
    // sizeof: 10 * 24 = 240 bytes.
    std::vector<uint8_t> zeros(10 * g->ElemSize(), 0);
    EXPECT_EQ(std::memcmp(g->elems, zeros.data(), zeros.size()), 0);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(g->sets[i], 0);
        EXPECT_EQ(g->verts[i].x, 0.0f);
    }
    ExpectCountsMatchBlocks(g);
    GEOM_Free(g);

    const struct {
        int32_t elems, corners;
        int withTex;
    } noTex[] = {{10, 4, 0}, {0, 4, 1}, {10, 0, 1}};
    for (const auto& c : noTex) {
        GEOM* m = GEOM_PreAllocate(c.elems, c.corners, c.withTex);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->tex, nullptr) << c.elems << " " << c.corners;
        GEOM_Free(m);
    }
    // The product is 2^32, which would wrap to 0 in 32 bits and pass for an empty mesh.
    EXPECT_EQ(GEOM_PreAllocate(0x10000, 0x10000, 0), nullptr);  // corner count overflows
}

TEST(BGeom, AddElemAsSetsAppendsRecordNormalAndTextureRange)
{
    GEOM* g = TwoTriangles();
    ASSERT_EQ(g->numbElems, 2);
    EXPECT_EQ(g->numbSets, 6);
    // Records have a run-time size, so they are reached through Elem and not by indexing the
    // block.
    ELEMENT* e1 = g->Elem(1);
    // The first triangle used corners 0 to 2, so the second starts at 3.
    EXPECT_EQ(e1->firstCorner, 3);
    EXPECT_EQ(e1->numCorners, 3);
    EXPECT_EQ(e1->type, kElemFace);
    EXPECT_EQ(e1->material, 1);
    EXPECT_EQ(e1->smoothing, 7u);
    EXPECT_EQ(e1->groupBits()[0], 0x1u);
    EXPECT_EQ(g->sets[5], 3);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(g->normSets[i], 0);
    // The new polygon has a placeholder normal, and the dirty state tells that real ones are still
    // to be computed.
    EXPECT_EQ(g->elemNormals[1].z, 1.0f);
    EXPECT_EQ(GEOM_PolyNormalsDirty(g), 1);
    // Texture ranges stay one per polygon, an empty one for the polygon without texture corners.
    ASSERT_EQ(g->tex->numbTElems, 2);
    EXPECT_EQ(g->tex->telems[0].numCorners, 3);
    EXPECT_EQ(g->tex->telems[1].firstCorner, 3);
    EXPECT_EQ(g->tex->telems[1].numCorners, 0);
    ExpectCountsMatchBlocks(g);
    // Marking the normals clean just resets that state, so a caller must do it after computing
    // them.
    GEOM_SetPolyNormalsClean(g);
    EXPECT_EQ(GEOM_PolyNormalsDirty(g), 0);
    GEOM_Free(g);
}

TEST(BGeom, AddCoordsAppendsVerticesNormalsAndTextureVertices)
{
    GEOM* g = GEOM_Alloc();
    g->TexAlloc();
    const VERTEX p[3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    const VERTEX n[3] = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    const T_VERTEX t[3] = {{0, 0}, {1, 0}, {0, 1}};
    // Three normals go behind the default one, so these corners get 1, 2, 3. The second call
    // passes none and its corners fall back to 0.
    GEOM_AddCoords(g, p, t, 3, kElemFace, n);
    GEOM_AddCoords(g, p, nullptr, 3, kElemLine, nullptr);
    // Positions are appended without a search for equal ones: the same three points passed twice
    // make six vertices.
    EXPECT_EQ(g->numbVerts, 6);
    EXPECT_EQ(g->numbVNormals, 4);
    EXPECT_EQ(g->tex->numbTVerts, 3);
    ASSERT_EQ(g->numbElems, 2);
    const int32_t sets[6] = {0, 1, 2, 3, 4, 5}, norms[6] = {1, 2, 3, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(g->sets[i], sets[i]) << i;
        EXPECT_EQ(g->normSets[i], norms[i]) << i;
    }
    EXPECT_EQ(g->normals[2].y, 1.0f);
    EXPECT_EQ(g->tex->telems[0].numCorners, 3);
    // The second call has no texture coordinates but still adds an empty range, which keeps ranges
    // and polygons in step.
    EXPECT_EQ(g->tex->telems[1].numCorners, 0);
    EXPECT_EQ(g->Elem(1)->type, kElemLine);
    ExpectCountsMatchBlocks(g);
    GEOM_Free(g);
}

TEST(BGeom, LinkElementsBridgesEqualPolygonsWithQuads)
{
    GEOM* g = GEOM_Alloc();
    // The indices have no vertices behind them, which suffices because linking works on corner
    // indices.
    const int32_t p[3] = {0, 1, 2}, q[3] = {3, 4, 5}, r[4] = {6, 7, 8, 9};
    GEOM_AddElemAsSets(g, p, 3, nullptr, 0, kElemFace, nullptr, 0, nullptr, 0);
    GEOM_AddElemAsSets(g, q, 3, nullptr, 0, kElemFace, nullptr, 0, nullptr, 0);
    GEOM_AddElemAsSets(g, r, 4, nullptr, 0, kElemFace, nullptr, 0, nullptr, 0);
    GEOM_LinkElements(g, 0, 3);  // 0-1 bridged; 1-2 differ in corner count
    ASSERT_EQ(g->numbElems, 6);
    // Quad k joins edge k of both polygons as p[k], q[k], q[k+1], p[k+1]. The last one wraps to
    // the first corner: 2, 5, 3, 0.
    const int32_t quads[3][4] = {{0, 3, 4, 1}, {1, 4, 5, 2}, {2, 5, 3, 0}};
    for (int k = 0; k < 3; ++k) {
        // The quads are appended behind the three original polygons, hence the offset of 3.
        ELEMENT* e = g->Elem(3 + k);
        ASSERT_EQ(e->numCorners, 4);
        EXPECT_EQ(e->type, kElemFaceOutline);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(g->sets[e->firstCorner + c], quads[k][c]) << k << " " << c;
    }
    ExpectCountsMatchBlocks(g);
    GEOM_Free(g);
}

// A factory whose meshes count their clones: the GEOM_ functions reach the derived operation.
struct CountingGeom : GEOM {
    // The counter belongs to the factory, so the factory must outlive the meshes it creates.
    explicit CountingGeom(int n, int* clones) : GEOM(n), clones(clones) {}
    GEOM* Clone() override
    {
        ++*clones;
        return GEOM::Clone();
    }
    int* clones;
};

// Creates meshes that share this object's counter, so a test can read the number of Clone calls in
// one place.
struct CountingFactory : GEOM_Factory {
    GEOM* CreateGeom(int n) override { return new CountingGeom(n, &clones); }
    int clones = 0;
};

TEST(BGeom, CopiesAndClonesTreatMaterialsAndFlagsAsTold)
{
    CountingFactory factory;
    GEOM* src = factory.CreateGeom(32);
    GEOM* filled = TwoTriangles();
    GEOM_CopyInternals(src, filled, 0);
    // The source is freed straight after the copy, so later checks on src would fail if it still
    // pointed into that storage.
    GEOM_Free(filled);
    // The factory's address stands in as a recognizable non-null pointer to be compared. There is
    // no material behind it, so it must not be dereferenced.
    MEMaterial* attached = reinterpret_cast<MEMaterial*>(&factory);
    BGeomMaterial* m = factory.CreateGeomMaterial();
    m->SetName("skin");
    m->mtl = attached;
    m->extra = 5;
    src->materials.Append(*m);
    // The list keeps its own copy of the entry, so the factory's object can be destroyed after the
    // append.
    m->Destroy();
    src->groupNames[0] = "head";
    src->flags = kGeomIncluded | kGeomNotCopied | kGeomShared;

    // With 0 the copy drops the material pointer and the flags but keeps the extra value.
    GEOM* plain = GEOM_Copy(src, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->materials[0].mtl, nullptr);
    EXPECT_EQ(plain->materials[0].extra, 5);
    EXPECT_EQ(plain->flags, 0u);
    // With 3 the pointer and the flags survive, except kGeomNotCopied, which is stripped even
    // here.
    GEOM* kept = GEOM_Copy(src, 3);
    EXPECT_EQ(kept->materials[0].mtl, attached);
    EXPECT_EQ(kept->flags, kGeomIncluded | kGeomShared);
    EXPECT_TRUE(GEOM_IsShared(kept));

    GEOM* clone = GEOM_Clone(src);
    // Two copies were made before this clone, so a count of 1 shows that GEOM_Copy does not go
    // through the virtual Clone.
    EXPECT_EQ(factory.clones, 1);
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->materials[0].name, "skin");
    EXPECT_EQ(clone->materials[0].mtl, nullptr);
    // A clone is stricter than a plain copy: it also resets the extra value that GEOM_Copy keeps.
    EXPECT_EQ(clone->materials[0].extra, 0);
    EXPECT_EQ(clone->flags, 0u);
    EXPECT_STREQ(clone->groupNames[0], "head");
    for (GEOM* c : {plain, kept, clone}) {
        ASSERT_EQ(c->numbElems, 2);
        EXPECT_EQ(c->Elem(1)->smoothing, 7u);
        EXPECT_EQ(c->Elem(1)->groupBits()[0], 0x1u);
        EXPECT_EQ(c->sets[5], 3);
        EXPECT_EQ(c->verts[3].y, 1.0f);
        ASSERT_NE(c->tex, nullptr);
        EXPECT_EQ(c->tex->telems[0].numCorners, 3);
        // Different block addresses show that the vertices were duplicated and are not shared.
        EXPECT_NE(c->verts, src->verts);
        ExpectCountsMatchBlocks(c);
    }
    clone->verts[3].y = 9.0f;  // independent storage
    EXPECT_EQ(src->verts[3].y, 1.0f);
    for (GEOM* c : {plain, kept, clone, src})
        GEOM_Free(c);
}

TEST(BGeom, ReallocMembersKeepsEntriesAndClearsFlags)
{
    GEOM* g = TwoTriangles();
    GEOM_SetShared(g, true);
    // The arguments are new totals and not increments: 4 polygons, 8 vertices, 12 corners. The
    // texture arrays take their sizes from the same numbers.
    ASSERT_EQ(GEOM_ReallocMembers(g, 4, 8, 12, 1), 0);
    EXPECT_EQ(g->flags, 0u);
    EXPECT_EQ(g->numbElems, 4);
    EXPECT_EQ(g->numbVerts, 8);
    EXPECT_EQ(g->numbSets, 12);
    EXPECT_EQ(g->tex->numbTVerts, 8);
    EXPECT_EQ(g->tex->numbTElems, 4);
    EXPECT_EQ(g->sets[5], 3);
    EXPECT_EQ(g->Elem(1)->smoothing, 7u);
    ExpectCountsMatchBlocks(g);

    // Emptying keeps the default normal and the texture record itself, so the mesh can be filled
    // again without new setup.
    g->Empty();
    EXPECT_EQ(g->numbElems, 0);
    EXPECT_EQ(g->numbVerts, 0);
    EXPECT_EQ(g->numbVNormals, 1);
    EXPECT_EQ(g->tex->numbTElems, 0);
    ExpectCountsMatchBlocks(g);
    GEOM_TexFree(g);
    EXPECT_EQ(g->tex, nullptr);
    GEOM_Free(g);
}

TEST(BGeom, NullMeshesAndRefusedStorage)
{
    EXPECT_EQ(GEOM_AllocMembers(nullptr), -1);
    EXPECT_EQ(GEOM_ReallocMembers(nullptr, 1, 1, 1, 0), -1);
    EXPECT_EQ(GEOM_Clone(nullptr), nullptr);
    EXPECT_EQ(GEOM_Copy(nullptr, 0), nullptr);
    EXPECT_EQ(GEOM_CopyInternals(nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(GEOM_AddElemAsSets(nullptr, nullptr, 0, nullptr, 0, 0, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(GEOM_Free(nullptr), 0);
    EXPECT_FALSE(GEOM_IsShared(nullptr));
    // These two return nothing, so the check is simply that they return.
    GEOM_LinkElements(nullptr, 0, 2);
    GEOM_AddCoords(nullptr, nullptr, nullptr, 3, 0, nullptr);

    // After a refused allocation, appends and pre-allocations stop with their failure results.
    GEOM* g = GEOM_Alloc();
    // The failure flag is global and is set after the mesh is created, because the allocation
    // calls below stop while it is set.
    gMemAllocFailed = 1;
    const int32_t corners[3] = {0, 1, 2};
    EXPECT_EQ(GEOM_AddElemAsSets(g, corners, 3, nullptr, 0, kElemFace, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(GEOM_PreAllocate(4, 3, 0), nullptr);
    EXPECT_EQ(GEOM_Clone(g), nullptr);
    // The flag has to be cleared before other tests run. The checks above use EXPECT, which does
    // not return early and so cannot skip this line.
    gMemAllocFailed = 0;
    // The refused append must leave the mesh as it was, with no half-added polygon.
    EXPECT_EQ(g->numbElems, 0);
    GEOM_Free(g);
}

}  // namespace
