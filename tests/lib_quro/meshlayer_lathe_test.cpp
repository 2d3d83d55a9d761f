#include "lib_quro/meshlayer.h"

#include "lib_quro/m_mesh3d.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/mesh3dlayer.h"
#include "tests/lib_quro/mesh3d_test_util.h"
#include "tests/lib_quro/vector3d_test_util.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using vector3dtest::AddCurve;
using vector3dtest::AddShape;

struct FaceCounts {
    int triangles = 0;
    int quads = 0;
};

FaceCounts CountFaces(M_Mesh3D* mesh)
{
    FaceCounts c;
    for (int f = 0; f < mesh->CountFaces(); f++) {
        c.triangles += mesh->Face(f)->numP == 3;
        c.quads += mesh->Face(f)->numP == 4;
    }
    return c;
}

// Whether the point lies inside the triangle's projection onto the xy plane.
bool Covers(M_Mesh3D* mesh, const M_Face3D* face, float x, float y)
{
    const RV_Vector3 a = mesh->Point(face->p1), b = mesh->Point(face->p2), c = mesh->Point(face->p3);
    auto side = [&](const RV_Vector3& p, const RV_Vector3& q) {
        return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
    };
    const float s1 = side(a, b), s2 = side(b, c), s3 = side(c, a);
    return (s1 > 0 && s2 > 0 && s3 > 0) || (s1 < 0 && s2 < 0 && s3 < 0);
}

// An open straight line of one segment: two samples, one ring of A quads.
TEST(MeshLayerLathe, StraightLineGivesOneRowOfQuads)
{
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "full quality" : "editing");
        const int A = full ? 64 : 16;
        MeshLayer layer;
        AddShape(&layer, AddCurve(&layer, {{0.3f, -0.5f}, {0.3f, 0.5f}}, false, true), false);
        layer.f3DMode = 2;
        layer.Update3D(full, nullptr);
        M_Mesh3D* mesh = layer.Get3DLayer()->Mesh();
        EXPECT_EQ(mesh->CountPoints(), 2 * A);
        EXPECT_EQ(mesh->CountNormals(), 2 * A);
        EXPECT_EQ(mesh->CountTexturePoints(), 2 * (A + 1));
        EXPECT_EQ(CountFaces(mesh).quads, A);
        EXPECT_EQ(CountFaces(mesh).triangles, 0);
        ASSERT_NO_FATAL_FAILURE(mesh3dtest::AssertFacesIndexTheMesh(*mesh, "lathe"));
        for (int i = 0; i < mesh->CountPoints(); i++) {
            const RV_Vector3 p = mesh->Point(i);
            EXPECT_NEAR(std::sqrt(p.x * p.x + p.z * p.z), 0.3f, 1e-4f);
        }
    }
}

// A closed curve of four curved segments: its repeat sample makes no points, and the last row of
// quads joins the first ring.
TEST(MeshLayerLathe, ClosedCurveJoinsItsLastRowToTheFirst)
{
    MeshLayer layer;
    AddShape(&layer, AddCurve(&layer, vector3dtest::Square(0.4f), true, false), true);
    layer.f3DMode = 2;
    layer.Update3D(false, nullptr);
    M_Mesh3D* mesh = layer.Get3DLayer()->Mesh();
    const int rows = mesh->CountPoints() / 16;
    EXPECT_EQ(mesh->CountPoints() % 16, 0);
    EXPECT_GE(rows, 4);
    EXPECT_LE(rows, 40);
    EXPECT_EQ(CountFaces(mesh).quads, 16 * rows);
    EXPECT_EQ(mesh->CountTexturePoints(), 17 * (rows + 1));
    ASSERT_NO_FATAL_FAILURE(mesh3dtest::AssertFacesIndexTheMesh(*mesh, "closed lathe"));
}

// A filled square of four straight segments at thickness 0.1: four samples, four side quads (the
// closing one included), two cap triangles on each side.
TEST(MeshLayerExtrude, FilledSquare)
{
    MeshLayer layer;
    M_Shape* shape = AddShape(&layer, AddCurve(&layer, vector3dtest::Square(0.5f), true, true), true);
    shape->f3DThickness.SetValue(0, 0.1f);
    layer.f3DMode = 1;
    layer.Update3D(true, nullptr);
    M_Mesh3D* mesh = layer.Get3DLayer()->Mesh();
    EXPECT_EQ(mesh->CountPoints(), 8);
    const FaceCounts faces = CountFaces(mesh);
    EXPECT_EQ(faces.quads, 4);
    EXPECT_EQ(faces.triangles, 4);
    int top = 0, bottom = 0;
    for (int f = 0; f < mesh->CountFaces(); f++) {
        const M_Face3D* face = mesh->Face(f);
        if (face->numP != 3)
            continue;
        const float z = mesh->Point(face->p1).z;
        EXPECT_FLOAT_EQ(mesh->Point(face->p2).z, z);
        EXPECT_FLOAT_EQ(mesh->Point(face->p3).z, z);
        EXPECT_EQ(face->n1, z > 0 ? 0 : 1);
        (z > 0 ? top : bottom)++;
    }
    EXPECT_EQ(top, 2);
    EXPECT_EQ(bottom, 2);
    for (int i = 0; i < mesh->CountPoints(); i++)
        EXPECT_FLOAT_EQ(std::fabs(mesh->Point(i).z), 0.1f);
    EXPECT_EQ(mesh->CountMaterials(), 3) << "the default, the cap and the side material";
    ASSERT_NO_FATAL_FAILURE(mesh3dtest::AssertFacesIndexTheMesh(*mesh, "extrusion"));
}

// A square with a square hole, one shape of two outlines: the odd winding rule leaves the hole
// open in both caps.
TEST(MeshLayerExtrude, HoleStaysOpen)
{
    MeshLayer layer;
    M_Shape* shape = AddShape(&layer, AddCurve(&layer, vector3dtest::Square(0.6f), true, true), true);
    const int hole = AddCurve(&layer, vector3dtest::Square(0.2f), true, true);
    for (int e = 0; e < 4; e++)
        shape->AddEdge(hole, e, 0);
    shape->f3DThickness.SetValue(0, 0.05f);
    layer.f3DMode = 1;
    layer.Update3D(true, nullptr);
    M_Mesh3D* mesh = layer.Get3DLayer()->Mesh();
    const FaceCounts faces = CountFaces(mesh);
    EXPECT_EQ(faces.quads, 8);
    EXPECT_GT(faces.triangles, 0);
    for (int f = 0; f < mesh->CountFaces(); f++) {
        const M_Face3D* face = mesh->Face(f);
        if (face->numP == 3) {
            EXPECT_FALSE(Covers(mesh, face, 0.0f, 0.0f)) << "face " << f;
            EXPECT_FALSE(Covers(mesh, face, 0.1f, -0.15f)) << "face " << f;
        }
    }
    bool ringCovered = false;
    for (int f = 0; f < mesh->CountFaces(); f++)
        if (mesh->Face(f)->numP == 3 && Covers(mesh, mesh->Face(f), 0.4f, 0.0f))
            ringCovered = true;
    EXPECT_TRUE(ringCovered);
}

// Unfilled curves are ribbons: an open curve without a closing quad, a closed one with it.
TEST(MeshLayerExtrude, UnfilledCurvesAreRibbons)
{
    struct Row {
        const char* name;
        bool closed;
        int quads;
    };
    for (const Row& row : {Row{"open", false, 2}, Row{"closed", true, 4}}) {
        SCOPED_TRACE(row.name);
        MeshLayer layer;
        const std::vector<RV_Vector2> points =
            row.closed ? vector3dtest::Square(0.5f)
                       : std::vector<RV_Vector2>{{-0.5f, 0.0f}, {0.0f, 0.3f}, {0.5f, 0.0f}};
        AddShape(&layer, AddCurve(&layer, points, row.closed, true), false);
        layer.f3DMode = 1;
        layer.Update3D(false, nullptr);
        M_Mesh3D* mesh = layer.Get3DLayer()->Mesh();
        EXPECT_EQ(CountFaces(mesh).quads, row.quads);
        EXPECT_EQ(CountFaces(mesh).triangles, 0);
        ASSERT_NO_FATAL_FAILURE(mesh3dtest::AssertFacesIndexTheMesh(*mesh, row.name));
    }
}

// A bow tie crosses itself: the tessellator makes a vertex at the crossing, which becomes a mesh
// point of both caps with a cap texture point of its own.
TEST(MeshLayerExtrude, SelfCrossingOutlineGetsCombinedPoints)
{
    MeshLayer layer;
    M_Shape* shape = AddShape(
        &layer, AddCurve(&layer, {{-0.5f, -0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}}, true, true),
        true);
    shape->f3DThickness.SetValue(0, 0.1f);
    layer.f3DMode = 1;
    layer.Update3D(true, nullptr);
    M_Mesh3D* mesh = layer.Get3DLayer()->Mesh();
    EXPECT_EQ(CountFaces(mesh).quads, 4);
    EXPECT_EQ(CountFaces(mesh).triangles, 4);
    EXPECT_EQ(mesh->CountPoints(), 10) << "eight side points and the crossing on both caps";
    ASSERT_NO_FATAL_FAILURE(mesh3dtest::AssertFacesIndexTheMesh(*mesh, "bow tie"));
}

}  // namespace
