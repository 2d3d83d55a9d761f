/*
 * Joins small hand-built meshes into one and checks how the vertices, corners, groups, materials,
 * texture and normals of the result relate to the inputs. Strip builds the inputs, a test adds the
 * property it is about, and Join forwards them with just the two keep flags. Input order matters,
 * because later meshes have their indices shifted past those of earlier ones. The joined mesh is
 * separate from its inputs, so a test frees the result and the inputs alike.
 */
#include "Base/BGeom.h"
#include "Base/BMemory.h"
#include "GeomFixtures.h"
#include "MEngine/source/MEMaterial.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A triangle mesh of `tris` triangles over fresh vertices offset by `x`.
GEOM* Strip(float x, int tris)
{
    GEOM* g = GEOM_Alloc();
    for (int i = 0; i < tris; ++i) {
        // Triangle i owns vertices 3i to 3i+2, so neighbours share positions but no vertex index.
        // With x = 10 the first triangle starts at (10, 0, 0).
        const VERTEX v[3] = {{x + i, 0, 0}, {x + i + 1, 0, 0}, {x + i, 1, 0}};
        // The append may return a different block, so its result has to be stored back, and the
        // vertex count is raised by hand to stay equal to the block's.
        g->verts = static_cast<VERTEX*>(MEM_Append(g->verts, v, 3, nullptr));
        g->numbVerts += 3;
        const int32_t c[3] = {3 * i, 3 * i + 1, 3 * i + 2};
        GEOM_AddElemAsSets(g, c, 3, nullptr, 0, kElemFace, nullptr, 0, nullptr, 0);
    }
    return g;
}

// Lists the used group slots in slot order. Empty slots are skipped because a mesh carries blank
// ones up to a multiple of 32.
std::vector<std::string> GroupNames(GEOM* g)
{
    std::vector<std::string> out;
    for (int32_t s = 0; s < g->groupNames.Count(); ++s) {
        if (!g->groupNames[s].IsEmpty())
            out.push_back(g->groupNames[s].c_str());
    }
    return out;
}

// Takes the vector by value because the call needs a mutable array of mesh pointers. The caller
// keeps ownership of the meshes and must free the one stored in out.
int Join(std::vector<GEOM*> meshes, GEOM** out, int keepGroups, int keepMaterials)
{
    return GEOM_CreateUniMesh(static_cast<long>(meshes.size()), meshes.data(), out, nullptr, nullptr, nullptr,
                              nullptr, keepGroups, keepMaterials, nullptr);
}

}  // namespace

TEST(GEOM_CreateUniMesh, ArgumentsAreChecked)
{
    GEOM* m = Strip(0, 1);
    // The output starts as a non-null dummy address, so the later null check proves that the
    // failing call with zero meshes cleared it.
    GEOM* out = reinterpret_cast<GEOM*>(&m);
    // A missing output pointer gives -1, while an empty or null mesh list gives -2.
    EXPECT_EQ(GEOM_CreateUniMesh(1, &m, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr), -1);
    EXPECT_EQ(GEOM_CreateUniMesh(0, &m, &out, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr), -2);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(GEOM_CreateUniMesh(1, nullptr, &out, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr), -2);
    GEOM_Free(m);
}

TEST(GEOM_CreateUniMesh, ConcatenatesPositionsCornersAndVectors)
{
    GEOM* a = Strip(0, 2);
    GEOM* b = Strip(10, 1);
    // The purge removes the polygon but not its vertices: mesh a still brings 6 vertices and now 1
    // polygon, which makes 9 vertices and 2 polygons after b is added.
    GEOM_ElemDelete(a, 0);  // purged first
    // The values mark their origin: 1 and 2 are per-vertex vectors of a and b, 3 and 4 are
    // per-polygon ones. The array for a's polygons has two entries, as sized before the purge.
    std::vector<VERTEX> va(6, VERTEX{1, 0, 0}), vb(3, VERTEX{2, 0, 0}), pa(2, VERTEX{3, 0, 0}),
        pb(1, VERTEX{4, 0, 0});
    VERTEX* vertIn[2] = {va.data(), vb.data()};
    VERTEX* polyIn[2] = {pa.data(), pb.data()};
    GEOM* meshes[2] = {a, b};
    GEOM* out = nullptr;
    VERTEX *vertOut = nullptr, *polyOut = nullptr;
    ASSERT_EQ(GEOM_CreateUniMesh(2, meshes, &out, vertIn, &vertOut, polyIn, &polyOut, 0, 0, nullptr), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->numbVerts, 9);
    EXPECT_EQ(out->numbElems, 2);
    // Corners 0, 1, 2 of b move up by the 6 vertices of a.
    EXPECT_EQ(CornersOf(out, 1), (std::vector<int32_t>{6, 7, 8}));
    EXPECT_FLOAT_EQ(out->verts[6].x, 10.0f);
    ASSERT_NE(vertOut, nullptr);
    // The joined vectors are blocks of the MEM_ allocator, which is why the test releases them
    // with MEM_Free.
    EXPECT_EQ(MEM_NumbBlocks(vertOut), 9);
    EXPECT_FLOAT_EQ(vertOut[5].x, 1.0f);
    EXPECT_FLOAT_EQ(vertOut[6].x, 2.0f);
    ASSERT_NE(polyOut, nullptr);
    // Polygon 0 comes from a and polygon 1 from b, so b's value 4 directly follows the one
    // surviving entry of a.
    EXPECT_FLOAT_EQ(polyOut[1].x, 4.0f);
    // No input has a named group: 32 slots. Neither has normals: every corner uses normal 0.
    EXPECT_EQ(out->numbGroups, 32);
    for (int32_t k = 0; k < out->numbSets; ++k)
        EXPECT_EQ(out->normSets[k], 0);
    MEM_Free(vertOut);
    MEM_Free(polyOut);
    GEOM_Free(out);
    GEOM_Free(a);
    GEOM_Free(b);
}

TEST(GEOM_CreateUniMesh, EqualGroupNamesStayApartOrMerge)
{
    // With keep set, equal names share one group across the meshes. Without it, a name gets ":l"
    // and the position of its mesh in the input list, even a name such as "hand" that occurs once.
    for (int keep : {0, 1}) {
        GEOM* a = Strip(0, 1);
        GEOM* b = Strip(5, 1);
        GEOM_GroupAddAll(a, "arm", nullptr);
        GEOM_GroupAddAll(b, "arm", nullptr);
        GEOM_GroupAddAll(b, "hand", nullptr);
        GEOM* out = nullptr;
        ASSERT_EQ(Join({a, b}, &out, keep, 0), 0);
        if (keep) {
            EXPECT_EQ(GroupNames(out), (std::vector<std::string>{"arm", "hand"}));
            // Polygon 0 of the result comes from a and polygon 1 from b, so the merged group must
            // hold both.
            EXPECT_TRUE(GEOM_GroupIncludesElem(out, "arm", 0));
            EXPECT_TRUE(GEOM_GroupIncludesElem(out, "arm", 1));
        } else {
            EXPECT_EQ(GroupNames(out), (std::vector<std::string>{"arm:l0", "arm:l1", "hand:l1"}));
            EXPECT_TRUE(GEOM_GroupIncludesElem(out, "arm:l0", 0));
            EXPECT_FALSE(GEOM_GroupIncludesElem(out, "arm:l0", 1));
            EXPECT_TRUE(GEOM_GroupIncludesElem(out, "arm:l1", 1));
            EXPECT_TRUE(GEOM_GroupIncludesElem(out, "hand:l1", 1));
        }
        GEOM_Free(out);
        GEOM_Free(a);
        GEOM_Free(b);
    }
}

TEST(GEOM_CreateUniMesh, MaterialsMergeByObject)
{
    // The meshes store plain pointers to these stack objects, so the materials are declared first
    // and outlive the meshes.
    MEMaterial skin(1, nullptr), eyes(1, nullptr), nails(1, nullptr);
    GEOM* a = Strip(0, 2);
    GEOM* b = Strip(5, 2);
    GEOM_AddMaterialName(a, "skin");
    GEOM_AddMaterialName(a, "eyes");
    a->SetMaterialMtl(0, &skin);
    a->SetMaterialMtl(1, &eyes);
    // Polygon 0 of a stays on slot 0, which Strip set, so a uses both of its materials.
    a->Elem(1)->material = 1;
    GEOM_AddMaterialName(b, "nails");
    GEOM_AddMaterialName(b, "skin");
    b->SetMaterialMtl(0, &nails);
    b->SetMaterialMtl(1, &skin);
    // Slot 1 of b is the same object as slot 0 of a, though the slot numbers differ. This shows
    // that merging compares objects and not positions.
    b->Elem(0)->material = 1;
    GEOM* out = nullptr;
    ASSERT_EQ(Join({a, b}, &out, 1, 0), 0);
    // Four input slots hold three distinct objects. New ones are appended in order of first
    // appearance: skin, eyes, nails.
    ASSERT_EQ(out->NumMaterials(), 3);
    EXPECT_EQ(out->Material(0)->mtl, &skin);
    EXPECT_EQ(out->Material(1)->mtl, &eyes);
    EXPECT_EQ(out->Material(2)->mtl, &nails);
    EXPECT_STREQ(out->Material(2)->name.c_str(), "nails");
    // The join also writes the slot name into the material object itself, so it has a side effect
    // on materials the caller owns.
    EXPECT_STREQ(nails.mInternalName.c_str(), "nails");
    // Polygons of a keep 0 and 1. In b, slot 1 (skin) maps to 0 and slot 0 (nails) maps to 2.
    const int16_t expected[4] = {0, 1, 0, 2};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(out->Elem(i)->material, expected[i]) << i;
    GEOM_Free(out);
    GEOM_Free(a);
    GEOM_Free(b);
}

TEST(GEOM_CreateUniMesh, EqualMaterialNamesAreNumbered)
{
    // A row gives the keep flag, whether the first material carries flag 0x800, and the names
    // expected after the join. In the first row the earliest "cloth" keeps its name and the next
    // two get :0 and :1.
    struct Row {
        const char* name;
        int keep;
        bool firstGivesUpItsName;
        const char* expected[4];
    };
    const Row rows[] = {
        {"numbered", 0, false, {"cloth", "cloth:0", "cloth:1", "button"}},
        {"kept", 1, false, {"cloth", "cloth", "cloth", "button"}},
        // The renamed first entry no longer matches, so the third one starts a run of its own.
        {"first flagged 0x800", 0, true, {"cloth:0", "cloth", "cloth", "button"}},
    };
    for (const Row& row : rows) {
        // Four separate objects, so equal names cannot be merged as one material and the naming
        // rule alone decides.
        MEMaterial m[4] = {MEMaterial(1, nullptr), MEMaterial(1, nullptr), MEMaterial(1, nullptr),
                           MEMaterial(1, nullptr)};
        // The flag has to be set before the join, which is where the names are settled.
        if (row.firstGivesUpItsName)
            m[0].mMatFlags |= 0x800;
        GEOM* a = Strip(0, 1);
        const char* names[4] = {"cloth", "cloth", "cloth", "button"};
        for (int k = 0; k < 4; ++k) {
            // Blank slots are appended first and then named, which gives the list three entries
            // with equal names.
            a->materials.Append(BGeomMaterial());
            a->SetMaterialName(k, names[k]);
            a->SetMaterialMtl(k, &m[k]);
        }
        GEOM* out = nullptr;
        ASSERT_EQ(Join({a}, &out, 0, row.keep), 0) << row.name;
        ASSERT_EQ(out->NumMaterials(), 4) << row.name;
        for (int k = 0; k < 4; ++k) {
            EXPECT_STREQ(out->Material(k)->name.c_str(), row.expected[k]) << row.name << " slot " << k;
            // The final name must match in the joined mesh and in the material object.
            EXPECT_STREQ(m[k].mInternalName.c_str(), row.expected[k]) << row.name << " slot " << k;
        }
        GEOM_Free(out);
        GEOM_Free(a);
    }
}

TEST(GEOM_CreateUniMesh, UntexturedMeshGetsOneTextureVertex)
{
    // Only a gets texture data. The result still needs texture corners for b, so one extra texture
    // vertex at (0, 0) is added behind a's three, at index 3.
    GEOM* a = Strip(0, 1);
    AddTexture(a, {{0.5f, 0.5f}, {1, 0.5f}, {0.5f, 1}});
    SetTexCorners(a, 0, {0, 1, 2});
    GEOM* b = Strip(5, 2);
    GEOM* out = nullptr;
    ASSERT_EQ(Join({a, b}, &out, 0, 0), 0);
    ASSERT_NE(out->tex, nullptr);
    ASSERT_EQ(out->tex->numbTVerts, 4);
    EXPECT_FLOAT_EQ(out->tex->tverts[3].u, 0.0f);
    EXPECT_FLOAT_EQ(out->tex->tverts[3].v, 0.0f);
    EXPECT_EQ(out->tex->numbTElems, 3);
    EXPECT_EQ(out->tex->telems[0].numCorners, 3);
    // Polygons 1 and 2 come from b, and their corners share texture vertex 3 instead of getting
    // one each.
    for (int32_t i = 1; i < 3; ++i) {
        const T_ELEMENT& r = out->tex->telems[i];
        EXPECT_EQ(r.numCorners, 3);
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_EQ(out->tex->tsets[r.firstCorner + k], 3) << i;
    }
    EXPECT_EQ(out->tex->tsets[1], 1);
    GEOM_Free(out);
    GEOM_Free(a);
    GEOM_Free(b);
}

TEST(GEOM_CreateUniMesh, NormalsOfMeshesWithTheirOwnTable)
{
    GEOM* a = Strip(0, 1);
    GEOM* b = Strip(5, 1);
    // These follow the default normal that a new mesh already has at index 0, so b ends up with
    // three normals at indices 0 to 2.
    const VERTEX n[2] = {{1, 0, 0}, {0, 1, 0}};
    b->normals = static_cast<VERTEX*>(MEM_Append(b->normals, n, 2, nullptr));
    b->numbVNormals = 3;
    for (int k = 0; k < 3; ++k)
        b->normSets[k] = k;
    a->normSets[1] = 0;
    GEOM* out = nullptr;
    ASSERT_EQ(Join({a, b}, &out, 0, 0), 0);
    EXPECT_EQ(out->numbVNormals, 3);  // a has fewer than two normals: it adds none
    EXPECT_EQ(out->normSets[1], 0);
    // Corner 5 is the last corner of b, after the three of a. Its index stays 2, since a adds no
    // normals that would shift it.
    EXPECT_EQ(out->normSets[5], 2);
    EXPECT_FLOAT_EQ(out->normals[2].y, 1.0f);
    GEOM_Free(out);
    GEOM_Free(a);
    GEOM_Free(b);
}
