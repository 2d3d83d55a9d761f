/*
 * Checks M_Mesh3D, a mesh whose faces refer to points, normals, texture points and materials by
 * index, with -1 for none. The tests build small meshes by hand, change them, and compare indices,
 * counts and coordinates with values worked out beforehand. Edges and normals are derived data:
 * RebuildEdgeList and RebuildNormals compute them from the faces, so tests that edit faces call
 * these before reading the results. The text tests send a mesh through Save and Load in memory,
 * including older data versions and broken input. Application-wide defaults in QuroGlobals are
 * shared state, so tests that change them put them back right after constructing their objects.
 */
#include "lib_quro/m_mesh3d.h"

#include "anim_test_util.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/quroglobals.h"
#include "mesh3d_test_util.h"
#include "mesh_test_util.h"
#include "rv_base/rv_colorops.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Alpha counts as well, because several tests depend on whether a colour's alpha was kept or
// forced to 255.
bool SameColor(rgb_color a, rgb_color b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

class Mesh3DTest : public animtest::ChannelTest {
protected:
    // With withGeometry false only the settings are written: colours, edge width and the clockwise
    // flag.
    static std::string SaveText(M_Mesh3D& mesh, bool withGeometry = true)
    {
        return meshtest::Written([&](RV_IoStream* stream) { mesh.Save(stream, withGeometry); });
    }

    // The version tells the reader which data layout to expect, so old layouts can be tested from
    // literal text. When error is given it is set on success too, and the return value alone tells
    // whether the load worked.
    static bool LoadText(M_Mesh3D& mesh, const std::string& text, int version = gProjFileVersion,
                         std::string* error = nullptr)
    {
        const meshtest::ReadResult read =
            meshtest::Read(text, version, [&](RV_IoStream* stream) { return mesh.Load(stream); });
        if (error)
            *error = read.error;
        return read.ok;
    }

    static void AddPoints(M_Mesh3D& mesh, std::initializer_list<RV_Vector3> points)
    {
        for (const RV_Vector3& p : points)
            mesh.AddPoint(p);
    }

    // Puts the corner count first and then the four point slots, so one vector comparison covers a
    // whole face. A triangle shows -1 in the last slot.
    static std::vector<int> Corners(const M_Face3D* f) { return {f->numP, f->p1, f->p2, f->p3, f->p4}; }
};

TEST_F(Mesh3DTest, NewMeshTakesTheDefaultColours)
{
    // The constructor reads these globals, so they are replaced only around the construction and
    // restored before the first check. Otherwise the test colours would leak into later tests.
    const rgb_color savedFill = QuroGlobals::FillCol;
    const rgb_color savedLine = QuroGlobals::LineCol;
    // The alphas 40 and 0 are deliberately not opaque: the mesh takes red, green and blue but sets
    // alpha to 255, as the expectations below show.
    QuroGlobals::FillCol = RV_ColorOps::RgbColor(10, 20, 30, 40);
    QuroGlobals::LineCol = RV_ColorOps::RgbColor(50, 60, 70, 0);
    M_Mesh3D mesh;
    QuroGlobals::FillCol = savedFill;
    QuroGlobals::LineCol = savedLine;

    EXPECT_EQ(mesh.CountMaterials(), 1);
    EXPECT_EQ(mesh.CountPoints(), 0);
    EXPECT_EQ(mesh.CurMaterial(), -1);
    EXPECT_FALSE(mesh.Clockwise());
    EXPECT_TRUE(SameColor(mesh.DefaultColor(), RV_ColorOps::RgbColor(10, 20, 30, 255)));
    EXPECT_TRUE(SameColor(mesh.DefaultEdgeColor(), RV_ColorOps::RgbColor(50, 60, 70, 255)));
    EXPECT_FLOAT_EQ(mesh.DefaultEdgeWidth(), 2.0f / 243.0f);
    // With no points there is no index a corner could be moved to, so the face is not added at
    // all.
    mesh.AddFace(0, 1, 2);
    EXPECT_EQ(mesh.CountFaces(), 0);

    mesh.SetDefaultColor(RV_ColorOps::RgbColor(1, 2, 3, 4));
    mesh.Empty();  // the plain material defaults, not the application colours
    EXPECT_TRUE(SameColor(mesh.DefaultColor(), RV_ColorOps::White));
    EXPECT_TRUE(SameColor(mesh.DefaultEdgeColor(), RV_ColorOps::Black));
    EXPECT_TRUE(mesh.Material(0)->drawEdges);
}

TEST_F(Mesh3DTest, NewMeshesAndMaterialsTakeTheNewShapeProperties)
{
    // FillCol and LineCol stay untouched here, so the expected colours can only come from this
    // shape's style.
    M_Shape properties(0);
    properties.fMyStyle.fFillCol.SetValue(0, RV_ColorOps::RgbColor(10, 20, 30, 40));
    properties.fMyStyle.fLineCol.SetValue(0, RV_ColorOps::RgbColor(50, 60, 70, 0));
    properties.fMyStyle.fLineWidth = 0.05f;
    // The global is about to point at a local object, so it must be reset before that object goes
    // out of scope.
    M_Shape* const saved = QuroGlobals::NewShapeProperties;
    QuroGlobals::NewShapeProperties = &properties;
    M_Mesh3D mesh;
    M_Material3D material;
    QuroGlobals::NewShapeProperties = saved;

    EXPECT_TRUE(SameColor(mesh.DefaultColor(), RV_ColorOps::RgbColor(10, 20, 30, 255)));
    EXPECT_TRUE(SameColor(mesh.DefaultEdgeColor(), RV_ColorOps::RgbColor(50, 60, 70, 255)));
    EXPECT_FLOAT_EQ(mesh.DefaultEdgeWidth(), 0.05f);
    // A material made on its own takes the line width from the shape properties but not the fill
    // colour, which stays white.
    EXPECT_FLOAT_EQ(material.edgeWidth, 0.05f);
    EXPECT_TRUE(SameColor(material.color, RV_ColorOps::White));
}

TEST_F(Mesh3DTest, AddingPointsAndFaces)
{
    M_Mesh3D mesh;
    for (int i = 0; i < 10; i++)
        mesh.AddPoint(RV_Vector3(static_cast<float>(i), 0.0f, 0.0f));
    mesh.CreateNewMaterial("skin");
    // Corner indices are clamped to the existing points: with ten points, -5 becomes 0 and 99
    // becomes 9. The face also gets material 1, because CreateNewMaterial made the new material
    // current.
    mesh.AddFace(-5, 1, 99);
    ASSERT_EQ(mesh.CountFaces(), 1);
    const M_Face3D* tri = mesh.Face(0);
    EXPECT_EQ(Corners(tri), (std::vector<int>{3, 0, 1, 9, -1}));
    EXPECT_EQ(tri->matID, 1);
    // AddFace sets corners and material only. Normal and texture indices start at -1 until
    // something assigns them.
    EXPECT_EQ(tri->n1, -1);
    EXPECT_EQ(tri->t3, -1);
    mesh.AddFace(3, 4, 5, 6);
    EXPECT_EQ(Corners(mesh.Face(1)), (std::vector<int>{4, 3, 4, 5, 6}));

    // Within 1e-6 of points 2 and 7: the higher index.
    mesh.SetPoint(7, RV_Vector3(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(mesh.AddUniquePoint(RV_Vector3(2.0000005f, 0.0f, 0.0f)), 7);
    // An offset of 0.001 is far beyond the tolerance, so a new point is appended. Ten points
    // existed, so its index is 10 and the count becomes 11.
    EXPECT_EQ(mesh.AddUniquePoint(RV_Vector3(2.0f, 0.001f, 0.0f)), 10);
    EXPECT_EQ(mesh.CountPoints(), 11);

    mesh.AddNormal(RV_Vector3(0.0f, 3.0f, 4.0f));
    // AddNormal scales to unit length: (0, 3, 4) has length 5, so z becomes 4 / 5 = 0.8. SetNormal
    // below stores its vector as given.
    EXPECT_FLOAT_EQ(mesh.Normal(0).z, 0.8f);
    mesh.SetNormal(0, RV_Vector3(0.0f, 0.0f, 2.0f));  // not normalised
    EXPECT_FLOAT_EQ(mesh.Normal(0).z, 2.0f);
}

TEST_F(Mesh3DTest, OutOfRangeAccess)
{
    M_Mesh3D mesh;
    for (int i = 0; i < 3; i++) {
        // Stored values are non-zero so that a zero result below proves the fallback vector was
        // returned, not a neighbouring element reached by clamping.
        mesh.AddPoint(RV_Vector3(1.0f, 1.0f, 1.0f));
        mesh.AddNormal(RV_Vector3(0.0f, 0.0f, 1.0f));
    }
    EXPECT_EQ(mesh.Normal(5).z, 0.0f);
    EXPECT_EQ(mesh.Point(-1).x, 0.0f);
    mesh.SetPoint(3, RV_Vector3(9.0f, 9.0f, 9.0f));
    mesh.SetNormal(-2, RV_Vector3(9.0f, 9.0f, 9.0f));
    EXPECT_EQ(mesh.Face(0), nullptr);
    EXPECT_EQ(mesh.Edge(0), nullptr);
    EXPECT_EQ(mesh.Material(1), nullptr);
    // One line is logged for each bad access, in call order. Getters for vectors return zeros,
    // those for faces, edges and materials return null, and the setters change nothing.
    EXPECT_EQ(Console(),
              "M_Mesh3D::Normal - out of range\n"
              "M_Mesh3D::Point - out of range\n"
              "M_Mesh3D::SetPoint - out of range\n"
              "M_Mesh3D::SetNormal - out of range\n"
              "M_Mesh3D::Face - out of range\n"
              "M_Mesh3D::Edge - out of range\n"
              "M_Mesh3D::Material - out of range\n");
    // Clearing the log isolates the next call: an out-of-range TexturePoint returns zeros too, but
    // without a message.
    RV_Lua::ClearConsoleLog();
    EXPECT_EQ(mesh.TexturePoint(5).x, 0.0f);
    EXPECT_EQ(Console(), "");
}

TEST_F(Mesh3DTest, MaterialGetterChangesNothing)
{
    M_Mesh3D mesh;
    // A negative index yields the base material 0, unlike an index past the end, which yields
    // null.
    M_Material3D* base = mesh.Material(-3);
    ASSERT_EQ(base, mesh.Material(0));
    EXPECT_TRUE(base->drawEdges);
}

TEST_F(Mesh3DTest, Materials)
{
    M_Mesh3D mesh;
    mesh.SetDefaultColor(RV_ColorOps::RgbColor(9, 8, 7, 255));
    mesh.SetDefaultEdgeWidth(0.5f);
    // Without a name the material is called "1", which here is also its index. Its colour and edge
    // width are copied from the mesh defaults set just above.
    M_Material3D* first = mesh.CreateNewMaterial(nullptr);
    EXPECT_STREQ(first->name, "1");
    EXPECT_TRUE(SameColor(first->color, RV_ColorOps::RgbColor(9, 8, 7, 255)));
    EXPECT_FLOAT_EQ(first->edgeWidth, 0.5f);
    EXPECT_EQ(mesh.CurMaterial(), 1);
    mesh.CreateNewMaterial("cloth");
    EXPECT_EQ(mesh.CurMaterial(), 2);
    // Three materials exist, so 5 is outside 0 to 2 and the current material stays as it was.
    mesh.SetCurMaterial(5);
    EXPECT_EQ(mesh.CurMaterial(), 2);
    mesh.SetCurMaterial(0);
    EXPECT_EQ(mesh.CurMaterial(), 0);

    // AddMaterial stores this very object, as the pointer comparison shows, so it must not be
    // deleted here. Unlike CreateNewMaterial it copies no mesh defaults: the colour stays white
    // and the width 2 / 243, not 0.5.
    M_Material3D* added = new M_Material3D;
    mesh.AddMaterial(added);
    EXPECT_EQ(mesh.Material(3), added);
    EXPECT_TRUE(SameColor(added->color, RV_ColorOps::White));
    EXPECT_FLOAT_EQ(added->edgeWidth, 2.0f / 243.0f);

    // Faces follow the removal; the last material is never removed.
    mesh.AddPoint(RV_Vector3());
    // One face for each of materials 1, 2 and 3 gives the removal a face below, at and above the
    // removed index. The corners may coincide, since only matID matters here.
    for (int m : {1, 2, 3}) {
        mesh.SetCurMaterial(m);
        mesh.AddFace(0, 0, 0);
    }
    mesh.SetCurMaterial(3);
    // Material 1 keeps its index, faces using 2 fall to -1, and 3 moves down to 2. The current
    // material, 3, moves down with it.
    mesh.RemoveMaterial(2);
    EXPECT_EQ(mesh.Face(0)->matID, 1);
    EXPECT_EQ(mesh.Face(1)->matID, -1);
    EXPECT_EQ(mesh.Face(2)->matID, 2);
    EXPECT_EQ(mesh.CurMaterial(), 2);
    // Three materials are left, so two of these calls remove one and the other three must do
    // nothing.
    for (int i = 0; i < 5; i++)
        mesh.RemoveMaterial(0);
    EXPECT_EQ(mesh.CountMaterials(), 1);
    EXPECT_NE(mesh.Material(0), nullptr);
}

TEST_F(Mesh3DTest, RemovingElementsRenumbersTheFaces)
{
    M_Mesh3D mesh;
    for (int i = 0; i < 6; i++) {
        mesh.AddPoint(RV_Vector3(static_cast<float>(i), static_cast<float>(i * i), 0.0f));
        mesh.AddTexturePoint(RV_Vector2(0.1f * i, 0.0f));
    }
    mesh.AddFace(3, 4, 5);
    M_Face3D* face = mesh.Face(0);
    // The texture indices 5, 2 and 1 lie above, at and below the index removed later, which covers
    // the three cases of renumbering.
    face->t1 = 5;
    face->t2 = 2;
    face->t3 = 1;
    // Corners 3, 4, 5 become 3, -1, 4: lower indices stay, the removed one becomes -1 and higher
    // ones drop by one. The corner count stays 3, so later code must cope with a -1 among the used
    // corners.
    mesh.RemovePoint(4);
    EXPECT_EQ(Corners(face), (std::vector<int>{3, 3, -1, 4, -1}));
    mesh.RemoveTexturePoint(2);
    EXPECT_EQ((std::vector<int>{face->t1, face->t2, face->t3}), (std::vector<int>{4, -1, 1}));
    mesh.RemovePoint(9);  // outside: nothing
    EXPECT_EQ(mesh.CountPoints(), 5);

    // Rebuilding after a removal reads nothing outside the lists.
    mesh.RebuildNormals(true);
    mesh.RebuildEdgeList();
    // The missing corner gets no normal, while the five remaining points get one each.
    EXPECT_EQ(face->n2, -1);
    EXPECT_EQ(mesh.CountNormals(), 5);
    ASSERT_EQ(mesh.CountEdges(), 1);  // the corners around the missing one make no edge
    EXPECT_EQ(mesh.Edge(0)->lowPoint, 3);
    EXPECT_EQ(mesh.Edge(0)->highPoint, 4);
    face->n1 = 4;
    face->n2 = 1;
    face->n3 = 0;
    // Normals follow the same rule as points: 4 becomes 3, 1 becomes -1 and 0 stays.
    mesh.RemoveNormal(1);
    EXPECT_EQ((std::vector<int>{face->n1, face->n2, face->n3}), (std::vector<int>{3, -1, 0}));
    mesh.RemoveNormal(7);  // outside: nothing
    EXPECT_EQ(mesh.CountNormals(), 4);
    mesh.RemoveFace(0);
    EXPECT_EQ(mesh.CountFaces(), 0);
}

TEST_F(Mesh3DTest, EdgeList)
{
    M_Mesh3D mesh;
    for (int i = 0; i < 4; i++)
        mesh.AddPoint(RV_Vector3(static_cast<float>(i), 0.0f, 0.0f));
    mesh.AddFace(0, 1, 2);
    mesh.AddFace(2, 1, 3);
    mesh.RebuildEdgeList();
    ASSERT_EQ(mesh.CountEdges(), 5);
    // Edges are ordered by low point, and among equal low points the one added last comes first.
    // Face 0 adds 0-1, then 1-2, then 0-2, so 0-2 ends up ahead of 0-1. Side 2-1 of face 1 matches
    // the stored 1-2 and fills its face2.
    struct Expected {
        int lo, hi, face1, face2;
    } expected[] = {{0, 2, 0, -1}, {0, 1, 0, -1}, {1, 3, 1, -1}, {1, 2, 0, 1}, {2, 3, 1, -1}};
    for (int i = 0; i < 5; i++) {
        const M_Edge3D* e = mesh.Edge(i);
        EXPECT_EQ((std::vector<int>{e->lowPoint, e->highPoint, e->face1, e->face2}),
                  (std::vector<int>{expected[i].lo, expected[i].hi, expected[i].face1, expected[i].face2}))
            << i;
    }
}

// Two parts meshed apart, each a triangle, meet along one seam at (0, 0, 0)-(0, 1, 0): the
// second part's copy of the seam lies `offset` away on every axis. Within the tolerance the seam
// becomes one edge between the parts' faces; the other sides stay edges of one face.
TEST_F(Mesh3DTest, SeamsBetweenPartsMeshedApartJoinWithinTheTolerance)
{
    const struct Case {
        const char* name;
        float offset, tolerance;
        int joined;
    } cases[] = {
        {"the same points", 0.0f, 1e-5f, 1},
        {"a rounding apart", 2e-7f, 1e-5f, 1},
        {"farther apart than the tolerance", 1e-3f, 1e-5f, 0},
        {"no tolerance", 0.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        M_Mesh3D mesh;
        mesh.AddPoint(RV_Vector3(0.0f, 0.0f, 0.0f));
        mesh.AddPoint(RV_Vector3(0.0f, 1.0f, 0.0f));
        mesh.AddPoint(RV_Vector3(-1.0f, 0.0f, 0.0f));
        const float d = c.offset;
        // The seam's copy is stored top point first, so index 3 matches point 1 and index 4
        // matches point 0. The low point of one edge thus lies at the high point of the other, and
        // the join has to compare positions crosswise as well.
        mesh.AddPoint(RV_Vector3(d, 1.0f + d, d));
        mesh.AddPoint(RV_Vector3(d, d, d));
        mesh.AddPoint(RV_Vector3(1.0f, 0.0f, 0.0f));
        mesh.AddFace(0, 1, 2);
        mesh.AddFace(3, 4, 5);
        mesh.RebuildEdgeList();
        // The parts share no point index, so before the join the seam counts twice: three sides
        // for each triangle.
        ASSERT_EQ(mesh.CountEdges(), 6);
        EXPECT_EQ(mesh.JoinSeams(c.tolerance), c.joined);
        ASSERT_EQ(mesh.CountEdges(), 6 - c.joined);
        int shared = 0;
        for (int i = 0; i < mesh.CountEdges(); i++) {
            const M_Edge3D* e = mesh.Edge(i);
            // A face2 of -1 marks an edge with one face, which is not a joined seam.
            if (e->face2 < 0)
                continue;
            ++shared;
            EXPECT_EQ((std::vector<int>{e->face1, e->face2}), (std::vector<int>{0, 1}));
            // The comparison is exact on purpose: with the copy 2e-7 away, x is 0 only if the
            // joined edge keeps the first part's points.
            EXPECT_EQ(mesh.Point(e->lowPoint).x, 0.0f);
            EXPECT_EQ(mesh.Point(e->highPoint).x, 0.0f);
        }
        EXPECT_EQ(shared, c.joined);
        // Joined edges already have two faces, so repeating the call must find nothing more.
        EXPECT_EQ(mesh.JoinSeams(c.tolerance), 0) << "a second join";
    }
}

// The list as the insertion search builds it, for comparison with the hashed build.
std::vector<std::vector<int>> ReferenceEdges(const M_Mesh3D& mesh)
{
    std::vector<std::vector<int>> edges;  // lo, hi, face1, face2
    for (int f = 0; f < mesh.CountFaces(); f++) {
        const M_Face3D* face = mesh.Face(f);
        const int p[4] = {face->p1, face->p2, face->p3, face->p4};
        for (int j = 0; j < face->numP; j++) {
            const int lo = std::min(p[j], p[(j + 1) % face->numP]);
            const int hi = std::max(p[j], p[(j + 1) % face->numP]);
            int k = static_cast<int>(edges.size()) - 1;
            bool found = false;
            // Searching backwards may stop at the first smaller low point because the list is kept
            // sorted by low point. That leaves k just before the run of edges with the same low
            // point, or at -1 when the list runs out.
            for (; k >= 0; k--) {
                if (edges[k][0] == lo && edges[k][1] == hi) {
                    // If more than two faces share a side, the last one overwrites face2 and the
                    // first stays in face1.
                    edges[k][3] = f;
                    found = true;
                    break;
                }
                if (edges[k][0] < lo)
                    break;
            }
            // Inserting at k + 1 puts the new edge in front of those with the same low point.
            // Adding 0-2 to the list 0-1, 1-2 ends with k = -1, so it goes to position 0.
            if (!found)
                edges.insert(edges.begin() + (k + 1), std::vector<int>{lo, hi, f, -1});
        }
    }
    return edges;
}

TEST_F(Mesh3DTest, EdgeListMatchesTheInsertionSearch)
{
    // The seed is fixed and printed with failures, so a failing mesh can be built again.
    const unsigned seed = 1234;
    std::mt19937 random(seed);
    M_Mesh3D mesh;
    for (int i = 0; i < 40; i++)
        mesh.AddPoint(RV_Vector3(static_cast<float>(i), 0.0f, 0.0f));
    std::uniform_int_distribution<int> point(0, 39);
    for (int f = 0; f < 300; f++) {
        // This gives 100 quads and 200 triangles, 1000 sides in total. Forty points allow only 820
        // different pairs, counting a point paired with itself, so repeated sides are certain to
        // occur.
        if (f % 3 == 0)
            mesh.AddFace(point(random), point(random), point(random), point(random));
        else
            mesh.AddFace(point(random), point(random), point(random));
    }
    mesh.RebuildEdgeList();
    const auto reference = ReferenceEdges(mesh);
    // This has to be a fatal check, since the loop indexes the reference by the mesh's edge
    // numbers.
    ASSERT_EQ(mesh.CountEdges(), static_cast<int>(reference.size())) << "seed " << seed;
    for (int i = 0; i < mesh.CountEdges(); i++) {
        const M_Edge3D* e = mesh.Edge(i);
        EXPECT_EQ((std::vector<int>{e->lowPoint, e->highPoint, e->face1, e->face2}), reference[i])
            << "edge " << i << " seed " << seed;
    }
}

TEST_F(Mesh3DTest, Normals)
{
    M_Mesh3D mesh;
    AddPoints(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    mesh.AddFace(0, 1, 2);
    mesh.AddFace(0, 2, 3);
    mesh.RebuildNormals(true);
    ASSERT_EQ(mesh.CountNormals(), 4);
    for (int i = 0; i < 4; i++) {
        const RV_Vector3 n = mesh.Normal(i);
        EXPECT_FLOAT_EQ(n.x, 0.0f) << i;
        EXPECT_FLOAT_EQ(n.y, 0.0f) << i;
        // Only the axis is fixed, not the sign; the next check requires the four normals to agree
        // with each other.
        EXPECT_FLOAT_EQ(std::fabs(n.z), 1.0f) << i;
        EXPECT_FLOAT_EQ(n.z, mesh.Normal(0).z) << i;
    }
    const M_Face3D* f = mesh.Face(1);
    // There is one normal for each point, at the same index, so a face's normal indices repeat its
    // corners 0, 2, 3.
    EXPECT_EQ((std::vector<int>{f->n1, f->n2, f->n3, f->n4}), (std::vector<int>{0, 2, 3, -1}));
    EXPECT_FLOAT_EQ(f->normal.z, mesh.Normal(0).z);

    // A value no rebuild could produce for this flat square, used to see whether
    // RebuildNormals(false) overwrites it.
    mesh.SetNormal(0, RV_Vector3(5.0f, 0.0f, 0.0f));
    mesh.RebuildNormals(false);  // normals exist: unchanged
    EXPECT_FLOAT_EQ(mesh.Normal(0).x, 5.0f);

    // A point without faces gets (0, 0, 1).
    mesh.AddPoint(RV_Vector3(7.0f, 7.0f, 7.0f));
    mesh.RebuildNormals(true);
    EXPECT_FLOAT_EQ(mesh.Normal(4).z, 1.0f);
}

TEST_F(Mesh3DTest, ScaleToRadius)
{
    M_Mesh3D mesh;
    AddPoints(mesh, {{2, 0, 0}, {6, 1, 2}, {4, 0.5f, 1}});
    // The box runs from (2, 0, 0) to (6, 1, 2), so its centre is (4, 0.5, 1) and its largest half
    // extent is 2. The scale is 1 / 2, and the first point becomes (-2, -0.5, -1) * 0.5 = (-1,
    // -0.25, -0.5).
    mesh.ScaleToRadius(1.0f);
    const RV_Vector3 a = mesh.Point(0);
    const RV_Vector3 b = mesh.Point(1);
    EXPECT_FLOAT_EQ(a.x, -1.0f);
    EXPECT_FLOAT_EQ(a.y, -0.25f);
    EXPECT_FLOAT_EQ(a.z, -0.5f);
    EXPECT_FLOAT_EQ(b.x, 1.0f);
    EXPECT_FLOAT_EQ(b.y, 0.25f);
    EXPECT_FLOAT_EQ(b.z, 0.5f);
    EXPECT_FLOAT_EQ(mesh.Point(2).x, 0.0f);

    M_Mesh3D far;  // coordinates beyond a million
    // A minimum search that started from 1e6 would never reach 3e6 and would put the centre in the
    // wrong place. The true centre is 4e6 with half extent 1e6.
    AddPoints(far, {{3e6f, 0, 0}, {5e6f, 0, 0}});
    far.ScaleToRadius(1.0f);
    EXPECT_FLOAT_EQ(far.Point(0).x, -1.0f);
    EXPECT_FLOAT_EQ(far.Point(1).x, 1.0f);

    M_Mesh3D single;
    // Two equal points have extent 0, for which no finite scale reaches the radius.
    AddPoints(single, {{3, 4, 5}, {3, 4, 5}});
    single.ScaleToRadius(2.0f);  // no extent: unchanged
    EXPECT_FLOAT_EQ(single.Point(1).x, 3.0f);
    EXPECT_FLOAT_EQ(single.Point(1).z, 5.0f);
    M_Mesh3D empty;
    empty.ScaleToRadius(1.0f);
    EXPECT_EQ(empty.CountPoints(), 0);
}

// ---------------------------------------------------------------------------------------------------
// Text block
// ---------------------------------------------------------------------------------------------------

TEST_F(Mesh3DTest, TextBlockRoundTrips)
{
    M_Mesh3D mesh;
    mesh.SetClockwise(true);
    mesh.SetDefaultColor(RV_ColorOps::RgbColor(200, 100, 50, 255));
    AddPoints(mesh, {{0, 0, 0}, {1, 0, 0.5f}, {1, 1, -0.25f}, {0, 1, 0}});
    mesh.AddTexturePoint(RV_Vector2(0.25f, 0.75f));
    // Strings stand between double quotes in the text, so inner double quotes are written as
    // single ones. The name therefore comes back as metal 'shiny', and a second save gives
    // identical text.
    M_Material3D* m = mesh.CreateNewMaterial("metal \"shiny\"");
    m->selected = true;
    m->drawEdges = false;
    m->edgeWidth = 0.125f;
    m->texturePath = "/textures/metal.png";
    mesh.AddFace(0, 1, 2, 3);
    mesh.Face(0)->t2 = 0;
    mesh.RebuildNormals(true);

    const std::string text = SaveText(mesh);
    // A result of 0 from rfind with start position 0 means the text begins with this string. The
    // width 0.00823 is 2 / 243 rounded for output.
    EXPECT_EQ(text.rfind("[\n\tdefault_color 200 100 50 255\n\tedge_color 0 0 0 255\n\tedge_width 0.00823\n"
                         "\tclockwise true\n\tpoints 4\n\t\t0 0 0\n\t\t1 0 0.5\n",
                         0),
              0u);
    // The fields are the corner count 4, points 0 1 2 3, normals 0 1 2 3, texture indices -1 0 -1
    // -1 and material 1.
    EXPECT_NE(text.find("\tfaces 1\n\t\t4 0 1 2 3 0 1 2 3 -1 0 -1 -1 1\n"), std::string::npos);

    M_Mesh3D back;
    std::string error;
    ASSERT_TRUE(LoadText(back, text, gProjFileVersion, &error)) << error;
    EXPECT_EQ(SaveText(back), text);
    EXPECT_TRUE(back.Clockwise());
    // The edges are ready without a call to RebuildEdgeList here: one quad has four sides.
    EXPECT_EQ(back.CountEdges(), 4);
    EXPECT_STREQ(back.Material(1)->name, "metal 'shiny'");
    EXPECT_STREQ(back.Material(1)->texturePath, "/textures/metal.png");
}

TEST_F(Mesh3DTest, SettingsOnlyAndLoadDefaults)
{
    M_Mesh3D mesh;
    mesh.AddPoint(RV_Vector3());
    EXPECT_EQ(SaveText(mesh, false),
              "[\n\tdefault_color 255 255 255 255\n\tedge_color 0 0 0 255\n\tedge_width 0.00823\n"
              "\tclockwise false\n]\n");

    M_Mesh3D back;
    back.SetClockwise(true);
    ASSERT_TRUE(LoadText(back, "[ # nothing but a comment\n ]"));
    EXPECT_EQ(back.CountMaterials(), 1);
    EXPECT_TRUE(back.Clockwise());  // kept unless the block sets it
    // A block without edge_width leaves 1 / 243, half the width a newly constructed mesh starts
    // with.
    EXPECT_FLOAT_EQ(back.DefaultEdgeWidth(), 1.0f / 243.0f);
    EXPECT_TRUE(SameColor(back.DefaultColor(), RV_ColorOps::White));
}

TEST_F(Mesh3DTest, OlderDataVersions)
{
    // Version 19: material lines of name, colour and texture; faces without normal indices.
    const std::string v19 =
        "[ points 3 0 0 0 1 0 0 0 1 0 materials 2 \"\" 255 255 255 255 \"\" \"red\" 255 0 0 255 \"\"\n"
        "faces 1 3 0 1 2 -1 -1 -1 -1 -1 1 ]";
    M_Mesh3D mesh;
    std::string error;
    ASSERT_TRUE(LoadText(mesh, v19, 19, &error)) << error;
    // The list in the text includes the base material as its first entry, so two entries give two
    // materials, not three.
    ASSERT_EQ(mesh.CountMaterials(), 2);
    EXPECT_TRUE(SameColor(mesh.Material(1)->color, RV_ColorOps::RgbColor(255, 0, 0, 255)));
    EXPECT_TRUE(mesh.Material(1)->drawEdges);
    EXPECT_EQ(mesh.Face(0)->matID, 1);
    EXPECT_EQ(mesh.Face(0)->t2, -1);
    EXPECT_EQ(mesh.CountNormals(), 3);  // built for data before version 20
    EXPECT_EQ(mesh.Face(0)->n3, 2);

    // Version 18: the material index grows by 1.
    const std::string v18 =
        "[ points 3 0 0 0 1 0 0 0 1 0 materials 2 \"\" 1 1 1 255 \"\" \"b\" 0 0 0 255 \"\"\n"
        "faces 1 3 0 1 2 -1 -1 -1 -1 -1 0 ]";
    ASSERT_TRUE(LoadText(mesh, v18, 18, &error)) << error;
    EXPECT_EQ(mesh.Face(0)->matID, 1);
}

TEST_F(Mesh3DTest, LoadFaults)
{
    // Each text breaks one rule. With three points, index 3 is the first one outside, and with no
    // normals even normal index 0 is outside.
    struct Case {
        const char* name;
        const char* text;
        const char* error;  // start of the message
    } cases[] = {
        {"unknown keyword", "[\n\tdefault_color 1 2 3 4\n\tvertices 3\n]",
         "Unknown keyword: vertices at line 3"},
        {"bad colour", "[ edge_color 1 2 x 4 ]",
         "Read error at line 1. In code file lib_quro/m_mesh3d.cpp, line "},
        {"huge count", "[ points 1000000000 0 0 0 ]", "Read error at line 1"},
        {"negative count", "[ faces -2 ]", "Read error at line 1"},
        {"short point", "[ points 2 0 0 0 1 1 ]", "Read error at line 1"},
        {"point index outside", "[ points 3 0 0 0 1 0 0 0 1 0 faces 1 3 0 1 3 -1 -1 -1 -1 -1 -1 -1 -1 -1 ]",
         "Read error at line 1"},
        {"normal index outside", "[ points 3 0 0 0 1 0 0 0 1 0 faces 1 3 0 1 2 -1 0 -1 -1 -1 -1 -1 -1 -1 ]",
         "Read error at line 1"},
        {"material outside", "[ points 3 0 0 0 1 0 0 0 1 0 faces 1 3 0 1 2 -1 -1 -1 -1 -1 -1 -1 -1 -1 4 ]",
         "Read error at line 1"},
        {"corner count", "[ points 3 0 0 0 1 0 0 0 1 0 faces 1 7 0 1 2 -1 -1 -1 -1 -1 -1 -1 -1 -1 0 ]",
         "Read error at line 1"},
    };
    for (const Case& c : cases) {
        M_Mesh3D mesh;
        std::string error;
        EXPECT_FALSE(LoadText(mesh, c.text, gProjFileVersion, &error)) << c.name;
        // Only the start is compared, because read errors go on with a line number in the source
        // code that shifts whenever that code is edited.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.name << ": " << error;
        // The mesh defaults live in material 0, so it must exist even after a failed load.
        ASSERT_GE(mesh.CountMaterials(), 1) << c.name;
        // No face left behind addresses anything outside the lists.
        for (int i = 0; i < mesh.CountFaces(); i++) {
            const M_Face3D* f = mesh.Face(i);
            EXPECT_LT(std::max({f->p1, f->p2, f->p3}), mesh.CountPoints()) << c.name;
        }
        // Both rebuilds follow the face indices into the lists, so they show that a failed load
        // leaves a mesh that can still be worked on.
        mesh.RebuildNormals(true);
        mesh.RebuildEdgeList();
    }
}

// Cut and altered blocks either read into a mesh whose faces and edges address only what it holds,
// or fail; the mesh is usable afterwards either way.
TEST_F(Mesh3DTest, CutAndAlteredBlocksNeverBreakTheMesh)
{
    // The source has a quad, a triangle, a texture point, a second material and normals, so the
    // damage can hit each kind of index.
    M_Mesh3D source;
    AddPoints(source, {{0, 0, 0}, {1, 0, 0.5f}, {1, 1, -0.25f}, {0, 1, 0}, {0.5f, 0.5f, 1}});
    source.AddTexturePoint(RV_Vector2(0.25f, 0.75f));
    source.CreateNewMaterial("metal")->texturePath = "/nowhere/metal.png";
    source.AddFace(0, 1, 2, 3);
    source.AddFace(0, 1, 4);
    source.Face(0)->t2 = 0;
    source.Face(1)->matID = 1;
    source.RebuildNormals(true);
    for (const std::string& text : meshtest::DamagedCopies(SaveText(source))) {
        M_Mesh3D mesh;
        // The result is ignored on purpose: a damaged copy may still be readable, and the checks
        // below hold for both outcomes.
        LoadText(mesh, text);
        ASSERT_GE(mesh.CountMaterials(), 1);
        // A fatal failure inside a helper only leaves that helper. The wrapper ends the test here,
        // before the calls below use indices found to be bad.
        ASSERT_NO_FATAL_FAILURE(mesh3dtest::AssertFacesIndexTheMesh(mesh, text));
        // Calling the rebuilds, the scaling and a save shows that the mesh stays usable; no
        // particular result is expected from them.
        mesh.RebuildNormals(true);
        mesh.RebuildEdgeList();
        mesh.ScaleToRadius(1.0f);
        SaveText(mesh);
    }
}

}  // namespace
