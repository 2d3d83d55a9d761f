/*
 * Tests turning line strands into tapered tubes, and the small axis cross mesh.
 * GEOM_ExtrudePyramidal takes a source mesh, two widths, a side count and two switches, and hands
 * back a new mesh through its last argument; the caller frees both meshes. Every strand corner
 * becomes a ring of vertices and every segment a band of quads, so the expected counts follow from
 * corners, segments and sides. Ring vertices are stored strand by strand, which is what the index
 * arithmetic in the checks relies on.
 */
#include "Base/BGeom.h"
#include "GeomFixtures.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

float Distance(const VERTEX& a, const VERTEX& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

}  // namespace

TEST(GEOM_ExtrudePyramidal, StraightStrandBecomesATaperedTube)
{
    for (bool closeTip : {false, true}) {
        GEOM* src = MakeMesh({{0, 0, 0}, {0, 0, 1}}, {{{0, 1}, kElemLine, 0, 0}});
        GEOM_AddMaterialName(src, "hair");
        GEOM* out = nullptr;
        ASSERT_EQ(GEOM_ExtrudePyramidal(src, 0.2f, 0.1f, 3, closeTip, false, &out), 0);
        // Two corners with three sides each give 6 vertices, and the one segment gives 3 quads
        // with 12 corners in total.
        ASSERT_EQ(out->numbVerts, 6);
        ASSERT_EQ(out->numbElems, 3);
        EXPECT_EQ(out->numbSets, 12);
        EXPECT_EQ(out->tex, nullptr);
        const VERTEX first = {0, 0, 0}, second = {0, 0, 1};
        for (int i = 0; i < 3; ++i) {
            // The widths are full widths: 0.2 puts the first ring 0.1 from the strand. The ring is
            // also at right angles to the strand, so its z stays 0.
            EXPECT_NEAR(Distance(out->verts[i], first), 0.1f, 1e-6f);
            EXPECT_NEAR(out->verts[i].z, 0.0f, 1e-6f);
            // A closed tip collapses the last ring onto the strand's end point. Left open, its
            // radius is 0.075, halfway between the half widths 0.1 and 0.05, so the full taper is
            // not reached.
            EXPECT_NEAR(Distance(out->verts[3 + i], second), closeTip ? 0.0f : 0.075f, 1e-6f);
        }
        // A quad joins two neighbours of one ring to the same two in the next, the latter in
        // reverse order. The last side wraps round to the start of both rings, giving (2, 0, 3,
        // 5).
        EXPECT_EQ(CornersOf(out, 0), (std::vector<int32_t>{0, 1, 4, 3}));
        EXPECT_EQ(CornersOf(out, 2), (std::vector<int32_t>{2, 0, 3, 5}));
        EXPECT_EQ(out->Elem(1)->type, kElemFaceOutline);
        ASSERT_EQ(out->NumMaterials(), 1);
        EXPECT_STREQ(out->Material(0)->name.c_str(), "hair");
        GEOM_Free(out);
        GEOM_Free(src);
    }
}

TEST(GEOM_ExtrudePyramidal, FacesGiveAnEmptyMesh)
{
    GEOM* src = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}});
    GEOM_AddMaterialName(src, "skin");
    GEOM* out = nullptr;
    // Elements that are not lines are passed over. That is not an error: the call returns 0 with
    // an empty mesh that still carries the material names.
    ASSERT_EQ(GEOM_ExtrudePyramidal(src, 0.005f, 0.002f, 3, true, true, &out), 0);
    EXPECT_EQ(out->numbVerts, 0);
    EXPECT_EQ(out->numbElems, 0);
    EXPECT_EQ(out->NumMaterials(), 1);
    GEOM_Free(out);
    // A missing source or a missing place for the result is refused with -1.
    EXPECT_EQ(GEOM_ExtrudePyramidal(nullptr, 1, 1, 3, false, false, &out), -1);
    EXPECT_EQ(GEOM_ExtrudePyramidal(src, 1, 1, 3, false, false, nullptr), -1);
    GEOM_Free(src);
}

TEST(GEOM_ExtrudePyramidal, StrandTextureSpreadsOverU)
{
    // Five strands of three corners, with the first one bent.
    GEOM* src = MakeMesh({{0, 0, 0}, {0, 0, 1}, {0, 1, 2}}, {{{0, 1, 2}, kElemLine},
                                                             {{0, 1, 2}, kElemLine},
                                                             {{0, 1, 2}, kElemLine},
                                                             {{0, 1, 2}, kElemLine},
                                                             {{0, 1, 2}, kElemLine}});
    GEOM* out = nullptr;
    ASSERT_EQ(GEOM_ExtrudePyramidal(src, 0.01f, 0.0f, 3, true, true, &out), 0);
    ASSERT_NE(out->tex, nullptr);
    // There is one texture vertex for each strand corner, 5 * 3 = 15, not one for each ring
    // vertex.
    ASSERT_EQ(out->tex->numbTVerts, 15);
    const float v[3] = {0.0f, 0.5f, 1.0f};
    // u is spread evenly over the strands, so strand 2 of 0 to 4 gets 2 / 4 = 0.5 and the last
    // gets 1. v runs from 0 to 1 along the strand.
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(out->tex->tverts[2 * 3 + k].u, 0.5f);
        EXPECT_FLOAT_EQ(out->tex->tverts[2 * 3 + k].v, v[k]);
    }
    EXPECT_FLOAT_EQ(out->tex->tverts[4 * 3].u, 1.0f);
    // Without a source texture record no texture corners are written.
    EXPECT_EQ(out->tex->telems[0].numCorners, 0);
    // Five strands of two segments with three sides each make 30 quads.
    EXPECT_EQ(out->numbElems, 5 * 2 * 3);
    for (int32_t i = 0; i < out->numbVerts; ++i)
        EXPECT_FALSE(std::isnan(out->verts[i].x)) << i;
    GEOM_Free(out);
    GEOM_Free(src);
}

TEST(GEOM_ExtrudePyramidal, DegenerateSegmentsGiveFiniteRings)
{
    // Along (1, 1, 1), then of zero length.
    GEOM* src = MakeMesh({{0, 0, 0}, {1, 1, 1}, {1, 1, 1}}, {{{0, 1, 2}, kElemLine}});
    GEOM* out = nullptr;
    ASSERT_EQ(GEOM_ExtrudePyramidal(src, 0.2f, 0.2f, 4, false, false, &out), 0);
    // Three strand corners with four sides each; the repeated point keeps its own ring.
    ASSERT_EQ(out->numbVerts, 12);
    for (int32_t i = 0; i < out->numbVerts; ++i) {
        EXPECT_TRUE(std::isfinite(out->verts[i].x) && std::isfinite(out->verts[i].y) &&
                    std::isfinite(out->verts[i].z))
            << i;
    }
    EXPECT_NEAR(Distance(out->verts[0], {0, 0, 0}), 0.1f, 1e-6f);
    GEOM_Free(out);
    GEOM_Free(src);
}

TEST(GEOM_MakeOriginGeom, AxisCross)
{
    GEOM* g = GEOM_MakeOriginGeom(0.05f);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->numbVerts, 6);
    ASSERT_EQ(g->numbElems, 3);
    EXPECT_EQ(g->numbGroups, 32);
    // Each axis has two vertices of its own, so line i joins 2i and 2i + 1 and the centre is not
    // shared.
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g->Elem(i)->type, kElemLine);
        EXPECT_EQ(CornersOf(g, i), (std::vector<int32_t>{2 * i, 2 * i + 1}));
    }
    // The lines follow the order y, z, x and run from the negative end to the positive one: vertex
    // 2 starts the z line at -0.05, and vertex 5 ends the x line at 0.05.
    EXPECT_FLOAT_EQ(g->verts[1].y, 0.05f);
    EXPECT_FLOAT_EQ(g->verts[2].z, -0.05f);
    EXPECT_FLOAT_EQ(g->verts[5].x, 0.05f);
    ASSERT_EQ(g->NumMaterials(), 1);
    EXPECT_STREQ(g->Material(0)->name.c_str(), "Preview");
    GEOM_Free(g);
}
