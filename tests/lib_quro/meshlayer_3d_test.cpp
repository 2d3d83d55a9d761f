#include "lib_quro/meshlayer.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_mesh3d.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/m_style.h"
#include "lib_quro/mesh3dlayer.h"
#include "lib_quro/qurodoc.h"
#include "tests/lib_quro/vector3d_test_util.h"

#include <cmath>
#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

using vector3dtest::AddCurve;
using vector3dtest::AddShape;

// Every undirected edge of the triangles, with the number of faces that use it.
std::map<std::pair<int, int>, int> EdgeUses(M_Mesh3D* mesh)
{
    std::map<std::pair<int, int>, int> uses;
    for (int f = 0; f < mesh->CountFaces(); f++) {
        const M_Face3D* face = mesh->Face(f);
        const int p[4] = {face->p1, face->p2, face->p3, face->p4};
        for (int i = 0; i < face->numP; i++) {
            const int a = p[i], b = p[(i + 1) % face->numP];
            uses[{std::min(a, b), std::max(a, b)}]++;
        }
    }
    return uses;
}

TEST(MeshLayer3D, ModeZeroLeavesTheThreeDLayerAlone)
{
    MeshLayer layer;
    AddShape(&layer, AddCurve(&layer, vector3dtest::Square(0.5f), true, true), true);
    layer.f3DMode = 1;
    layer.Update3D(true, nullptr);
    Mesh3DLayer* threeD = layer.Get3DLayer();
    ASSERT_NE(threeD, nullptr);
    EXPECT_EQ(threeD->SourceLayer(), &layer);
    const int faces = threeD->Mesh()->CountFaces();
    ASSERT_GT(faces, 0);

    layer.f3DMode = 0;
    layer.Mesh()->GetShape(0)->f3DThickness.SetValue(0, 0.3f);
    layer.Update3D(true, nullptr);
    EXPECT_EQ(layer.Get3DLayer(), threeD);
    EXPECT_EQ(threeD->Mesh()->CountFaces(), faces);
}

// While a render runs the editing view does not rebuild; a full-quality rebuild still does.
TEST(MeshLayer3D, EditingRebuildWaitsForTheRender)
{
    MeshLayer layer;
    AddShape(&layer, AddCurve(&layer, vector3dtest::Square(0.5f), true, true), true);
    layer.f3DMode = 1;
    layer.fIsRendering = true;
    layer.Update3D(false, nullptr);
    EXPECT_EQ(layer.Get3DLayer(), nullptr);
    layer.Update3D(true, nullptr);
    ASSERT_NE(layer.Get3DLayer(), nullptr);
    EXPECT_GT(layer.Get3DLayer()->Mesh()->CountFaces(), 0);
}

// The editing view rebuilds only under the document lock: while another thread (a render of the
// shared document) holds it, the rebuild is skipped rather than waited for; a full-quality rebuild
// does not take it. A rebuild leaves the lock free again.
TEST(MeshLayer3D, EditingRebuildNeedsTheDocumentLock)
{
    QuroDoc doc;
    auto* layer = new MeshLayer();
    AddShape(layer, AddCurve(layer, vector3dtest::Square(0.5f), true, true), true)
        ->f3DThickness.SetValue(0, 0.1f);
    layer->f3DMode = 1;
    doc.AddLayer(layer, true);

    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    std::thread holder([&] {
        doc.Lock(-1);
        std::unique_lock<std::mutex> lock(m);
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        doc.Unlock();
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return held; });
    }
    layer->Update3D(false, nullptr);
    EXPECT_EQ(layer->Get3DLayer(), nullptr) << "skipped while the lock is held elsewhere";
    layer->Update3D(true, nullptr);
    ASSERT_NE(layer->Get3DLayer(), nullptr);
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    holder.join();

    layer->Mesh()->GetShape(0)->f3DThickness.SetValue(0, 0.3f);
    layer->Update3D(false, nullptr);
    M_Mesh3D* mesh = layer->Get3DLayer()->Mesh();
    ASSERT_GT(mesh->CountPoints(), 0);
    EXPECT_FLOAT_EQ(std::fabs(mesh->Point(0).z), 0.3f) << "rebuilt once the lock is free";
    bool lockFree = false;
    std::thread([&] {
        lockFree = doc.Lock(0);
        if (lockFree)
            doc.Unlock();
    }).join();
    EXPECT_TRUE(lockFree);
}

TEST(MeshLayer3D, InflatedCircleIsAClosedSurface)
{
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "full quality" : "editing");
        MeshLayer layer;
        AddShape(&layer, AddCurve(&layer, vector3dtest::Square(0.6f), true, false), true);
        layer.Mesh()->GetShape(0)->f3DThickness.SetValue(0, 0.2f);
        layer.f3DMode = 3;
        layer.Update3D(full, nullptr);
        M_Mesh3D* mesh = layer.Get3DLayer()->Mesh();
        ASSERT_GT(mesh->CountFaces(), 0);
        EXPECT_FALSE(layer.Get3DLayer()->f3DOptions.fCreaseEdges);
        EXPECT_TRUE(layer.f3DOptions.fCreaseEdges) << "the layer's own options keep their value";
        for (const auto& use : EdgeUses(mesh))
            ASSERT_EQ(use.second, 2) << "edge " << use.first.first << "-" << use.first.second;
        // Front and back meet only at the outline, at z 0.
        int outline = 0;
        for (int f = 0; f < mesh->CountFaces(); f++) {
            const M_Face3D* face = mesh->Face(f);
            const int p[3] = {face->p1, face->p2, face->p3};
            bool front = false, back = false;
            for (int i : p) {
                const float z = mesh->Point(i).z;
                front = front || z > 0.0f;
                back = back || z < 0.0f;
                outline += z == 0.0f;
            }
            EXPECT_FALSE(front && back);
        }
        EXPECT_GT(outline, 0);
        EXPECT_EQ(mesh->CountTexturePoints(), mesh->CountPoints());
    }
}

TEST(MeshLayer3D, InflationWithoutThicknessIsFlat)
{
    MeshLayer layer;
    AddShape(&layer, AddCurve(&layer, vector3dtest::Square(0.6f), true, false), true);
    AddShape(&layer, AddCurve(&layer, vector3dtest::Square(0.3f), true, false), false);
    layer.Mesh()->GetShape(0)->f3DThickness.SetValue(0, 0.0f);
    layer.f3DMode = 3;
    layer.Update3D(false, nullptr);
    M_Mesh3D* mesh = layer.Get3DLayer()->Mesh();
    ASSERT_GT(mesh->CountFaces(), 0);
    for (int f = 0; f < mesh->CountFaces(); f++) {
        const M_Face3D* face = mesh->Face(f);
        for (int i : {face->p1, face->p2, face->p3})
            EXPECT_EQ(mesh->Point(i).z, 0.0f);
    }
    EXPECT_EQ(mesh->CountMaterials(), 2) << "the unfilled shape is not inflated";
}

// Two rectangles of one filled shape touching at a corner inside a grid cell: the cell's inside
// corners alternate (case 10: upper left and lower right; mirrored, case 5: lower left and upper
// right), and the cell becomes one six-sided piece around a centre point, on the front and on the
// back, instead of two separate corners.
TEST(MeshLayer3D, SaddleCellIsOneSixSidedPiece)
{
    struct Row {
        const char* name;
        float mirror;  // x factor
        int cell;
    };
    for (const Row& row : {Row{"case 10", 1.0f, 10}, Row{"case 5", -1.0f, 5}}) {
        SCOPED_TRACE(row.name);
        MeshLayer layer;
        // The touching corner at (0.07, 0.07) lies inside the cell of row 7, column 8 of the editing
        // grid (16 cells over the shape's box of 2 x 2 units).
        const float t = 0.07f;
        auto rectangle = [&](float x0, float y0, float x1, float y1) {
            const float k = row.mirror;
            return AddCurve(&layer, {{k * x0, y0}, {k * x1, y0}, {k * x1, y1}, {k * x0, y1}}, true, true);
        };
        M_Shape* shape = AddShape(&layer, rectangle(-1.0f, t, t, 1.0f), true);
        const int second = rectangle(t, -1.0f, 1.0f, t);
        for (int e = 0; e < 4; e++)
            shape->AddEdge(second, e, 0);
        shape->f3DThickness.SetValue(0, 0.2f);
        layer.f3DMode = 3;
        layer.Update3D(false, nullptr);
        M_Mesh3D* mesh = layer.Get3DLayer()->Mesh();

        // Front grid points come first (row by row, 17 a row), then the back grid; what follows are
        // crossing and centre points.
        const int cols = 17, grid = cols * cols;
        ASSERT_GT(mesh->CountPoints(), 2 * grid);
        auto inside = [&](int r, int c) { return mesh->Point(r * cols + c).z > -0.1f; };
        // Front faces (centre, P, Q) grouped by their first point, and back faces (Q', P', centre')
        // by their last.
        std::map<int, std::set<int>> frontRims;
        std::map<int, int> frontFans, backFans;
        for (int f = 0; f < mesh->CountFaces(); f++) {
            const M_Face3D* face = mesh->Face(f);
            if (face->p1 >= 2 * grid) {
                frontFans[face->p1]++;
                frontRims[face->p1].insert({face->p2, face->p3});
            }
            if (face->p3 >= 2 * grid)
                backFans[face->p3]++;
        }
        int saddles = 0;
        for (int m = 0; m + 1 < cols; m++) {
            for (int i = 0; i + 1 < cols; i++) {
                const int cell = (inside(m + 1, i) ? 1 : 0) | (inside(m + 1, i + 1) ? 2 : 0) |
                                 (inside(m, i + 1) ? 4 : 0) | (inside(m, i) ? 8 : 0);
                if (cell != 5 && cell != 10)
                    continue;
                saddles++;
                EXPECT_EQ(cell, row.cell);
                EXPECT_EQ(m, 7);
                EXPECT_EQ(i, row.mirror > 0 ? 8 : 7);
                // The two inside corners: upper left and lower right, or lower left and upper right.
                const int a = cell == 10 ? m * cols + i : (m + 1) * cols + i;
                const int b = cell == 10 ? (m + 1) * cols + i + 1 : m * cols + i + 1;
                int pieces = 0;
                for (const auto& fan : frontFans) {
                    const std::set<int>& rim = frontRims[fan.first];
                    if (!rim.count(a) || !rim.count(b))
                        continue;
                    pieces++;
                    EXPECT_EQ(fan.second, 6) << "six triangles round the centre";
                    EXPECT_EQ(rim.size(), 6u);
                    int crossings = 0;
                    for (int p : rim)
                        crossings += p >= 2 * grid && mesh->Point(p).z == 0.0f;
                    EXPECT_EQ(crossings, 4);
                    // The back centre follows the front one, mirrored in z, with its own six.
                    const RV_Vector3 front = mesh->Point(fan.first), back = mesh->Point(fan.first + 1);
                    EXPECT_GT(front.z, 0.0f);
                    EXPECT_FLOAT_EQ(back.x, front.x);
                    EXPECT_FLOAT_EQ(back.y, front.y);
                    EXPECT_FLOAT_EQ(back.z, -front.z);
                    EXPECT_EQ(backFans[fan.first + 1], 6);
                }
                EXPECT_EQ(pieces, 1);
            }
        }
        EXPECT_EQ(saddles, 1);
    }
}

TEST(MeshLayer3D, MaterialsFromShapes)
{
    MeshLayer layer;
    for (int i = 0; i < 4; i++)
        AddShape(&layer, AddCurve(&layer, vector3dtest::Square(0.1f + 0.1f * i), true, true), i != 2);
    M_Style first(0), second(0);
    first.fDefineFillCol = true;
    first.fFillCol.SetValue(0, rgb_color{10, 20, 30, 255});
    second.fDefineFillCol = true;
    second.fFillCol.SetValue(0, rgb_color{40, 50, 60, 255});
    M_Shape* named = layer.Mesh()->GetShape(1);
    named->fName = "Wheel";
    named->fMyStyle.fFillCol.SetValue(0, rgb_color{1, 2, 3, 255});
    named->fInheritedStyle = &first;
    named->fInheritedStyle2 = &second;
    M_Shape* unfilled = layer.Mesh()->GetShape(2);
    unfilled->fMyStyle.fLineCol.SetValue(0, rgb_color{90, 80, 70, 255});
    unfilled->fMyStyle.fLineWidth = 0.02f;
    unfilled->fHasOutline = false;
    M_Shape* plain = layer.Mesh()->GetShape(3);
    plain->fMyStyle.fFillCol.SetValue(0, rgb_color{5, 6, 7, 255});
    plain->fMyStyle.fLineCol.SetValue(0, rgb_color{8, 9, 10, 255});

    EXPECT_EQ(layer.MaterialFromShape(layer.Mesh()->GetShape(3), 3, false), nullptr) << "no 3D mesh yet";
    layer.f3DMode = 1;
    layer.Update3D(false, nullptr);
    M_Mesh3D* mesh = layer.Get3DLayer()->Mesh();
    struct Row {
        int shape;
        const char* name;
        rgb_color colour;
        rgb_color edge;
    };
    const Row rows[] = {
        {3, "3", {5, 6, 7, 255}, {8, 9, 10, 255}},
        {1, "Wheel", {40, 50, 60, 255}, named->fMyStyle.fLineCol.value},
        {2, "2", {90, 80, 70, 255}, {0, 0, 0, 255}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        M_Material3D* m = layer.MaterialFromShape(layer.Mesh()->GetShape(row.shape), row.shape, false);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(mesh->Material(mesh->CurMaterial()), m);
        EXPECT_STREQ(m->name, row.name);
        EXPECT_EQ(m->color.r, row.colour.r);
        EXPECT_EQ(m->color.g, row.colour.g);
        EXPECT_EQ(m->color.b, row.colour.b);
        EXPECT_EQ(m->edgeColor.r, row.edge.r);
        EXPECT_EQ(m->edgeColor.a, row.edge.a);
    }
    EXPECT_FLOAT_EQ(layer.MaterialFromShape(unfilled, 2, false)->edgeWidth, 0.02f);
    EXPECT_FALSE(layer.MaterialFromShape(unfilled, 2, false)->drawEdges);
}

// All segments of one closed curve of a filled shape: segment order, one run.
TEST(MeshLayer3D, EdgeListOfAClosedCurveRunsInSegmentOrder)
{
    MeshLayer layer;
    M_Shape* shape = AddShape(&layer, AddCurve(&layer, vector3dtest::Square(0.5f), true, true), true);
    std::vector<ShapeEdgeRecord> list;
    layer.CreateShapeEdgeList(shape, list, false, true, true);
    ASSERT_EQ(list.size(), 4u);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(list[i].segment, i);
        EXPECT_EQ(list[i].startsOutline, i == 0);
        EXPECT_FALSE(list[i].reversed);
    }
    MeshLayer::FreeShapeEdgeList(list);
    EXPECT_TRUE(list.empty());
}

// Two open curves whose ends touch chain into one run, the second reversed.
TEST(MeshLayer3D, TouchingOpenCurvesChainIntoOneRun)
{
    MeshLayer layer;
    const int a = AddCurve(&layer, {{0.0f, 0.0f}, {0.5f, 0.0f}}, false, true);
    const int b = AddCurve(&layer, {{0.5f, 0.5f}, {0.5f, 0.0f}}, false, true);
    M_Shape* shape = AddShape(&layer, a, false);
    shape->AddEdge(b, 0, 0);
    std::vector<ShapeEdgeRecord> list;
    layer.CreateShapeEdgeList(shape, list, false, false, true);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].startsOutline);
    EXPECT_FALSE(list[1].startsOutline);
    EXPECT_NE(list[0].reversed, list[1].reversed);
    EXPECT_NEAR(list[1].cp[0].x, list[0].cp[3].x, 1e-5f);
    EXPECT_NEAR(list[1].cp[0].y, list[0].cp[3].y, 1e-5f);
}

}  // namespace
