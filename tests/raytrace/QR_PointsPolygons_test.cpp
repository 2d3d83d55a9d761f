/*
 * Checks that a mesh made from vertex, normal and index arrays gives way to one object per
 * polygon, is bounded correctly, and turns bad input away. The tests build an orthographic world,
 * push a mesh through the request as object 0, then call split, dice or bound on it directly and
 * read the outcome from the world's object list, where the polygons line up behind the mesh. The
 * bounding box is driven through the function pointers of its own object instead. The release
 * guard is declared after the world, so it ends while the world still exists.
 */
#include "raytrace/QR_PointsPolygons.h"

#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_Polygon.h"
#include "raytrace/QR_RiPolygons.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_test_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <tuple>
#include <vector>

// Named: the test files build in batches, where file-local names would meet.
namespace pointspolygons_test {

char kP[] = "P";
char kN[] = "N";

using Released = qrtest::ObjectsReleased;

qrtest::OwnedWorld World()
{
    auto world = qrtest::Owned(qrtest::OrthographicWorld());
    world->attributes->array.At(0)->shadingRate = 1;
    return world;
}

// A mesh of `count` vertices at (i, i * i, 5) through the request.
QR_Object* Mesh(QR_World* w, int count, std::vector<int> nverts, std::vector<int> verts)
{
    // These arrays and the index vectors are gone when the helper returns, so a test that uses the
    // mesh afterwards relies on the request having kept its own data. The vertices lie on a
    // parabola: i = 3 gives (3, 9, 5), so no two indices share a position and no three vertices
    // lie on a line.
    std::vector<float> P, N;
    for (int i = 0; i < count; ++i) {
        P.insert(P.end(), {static_cast<float>(i), static_cast<float>(i * i), 5});
        N.insert(N.end(), {0, 0, -1});
    }
    char* tokens[] = {kP, kN};
    void* values[] = {P.data(), N.data()};
    // New objects join the list at its end, so the count before the request is the index of the
    // mesh: 0 in a fresh world.
    const int32_t before = w->objects->count;
    QR_RiPointsPolygonsV(w, static_cast<int>(nverts.size()), nverts.data(), verts.data(), 2, tokens, values);
    EXPECT_EQ(w->objects->count, before + 1);
    return w->objects->array.At(static_cast<unsigned long>(before));
}

using Key = std::tuple<float, float, float>;

std::set<Key> CornersOf(const QR_Object* polygon)
{
    // A set drops the order of the corners, so a polygon matches whichever vertex it starts from;
    // the winding is not compared.
    std::set<Key> corners;
    const auto* c = static_cast<const QR_polyCV*>(polygon->primitiveData);
    for (int k = 0; k < 3; ++k) {
        corners.insert({c[k].P.x, c[k].P.y, c[k].P.z});
    }
    return corners;
}

std::set<Key> VerticesOf(std::initializer_list<int> indices)
{
    // Uses the same formula as Mesh, so both sides hold identical floats and can be compared
    // exactly.
    std::set<Key> vertices;
    for (int i : indices) {
        vertices.insert({static_cast<float>(i), static_cast<float>(i * i), 5.0f});
    }
    return vertices;
}

TEST(QR_PointsPolygons, AMeshHandsItsPolygonsOverAndIsReleased)
{
    for (bool split : {true, false}) {
        SCOPED_TRACE(split ? "split" : "dice");
        auto world = World();
        QR_World* w = world.get();
        Released release(w);
        QR_Object* mesh = Mesh(w, 4, {3, 3}, {0, 1, 2, 2, 1, 3});
        mesh->objectId = 17;
        mesh->attribute = 0;
        // Both outputs start non-null. Finding them null later proves that split wrote them, and
        // that the polygons go to the world's list rather than back to the caller.
        QR_Object* first = mesh;
        QR_Object* second = mesh;
        EXPECT_EQ(split ? QR_pointsPolygons_split(w, mesh, &first, &second) : QR_pointsPolygons_dice(w, mesh),
                  0);
        if (split) {
            EXPECT_EQ(first, nullptr);
            EXPECT_EQ(second, nullptr);
        }
        // The mesh is only marked and keeps index 0, which is why the count below is 3 and the
        // polygons sit at 1 and 2.
        EXPECT_NE(mesh->flags & QR_OBJECT_CULL_MARK, 0u);
        EXPECT_EQ(mesh->primitiveData, nullptr);
        ASSERT_EQ(w->objects->count, 3);
        const QR_Object* a = w->objects->array.At(1);
        const QR_Object* b = w->objects->array.At(2);
        EXPECT_EQ(CornersOf(a), VerticesOf({0, 1, 2}));
        EXPECT_EQ(CornersOf(b), VerticesOf({2, 1, 3}));
        for (const QR_Object* p : {a, b}) {
            EXPECT_EQ(p->split, QR_polygon_split);
            EXPECT_EQ(p->objectId, 17);
            EXPECT_EQ(p->motionSamples, 1);
            EXPECT_NE(p->flags & QR_OBJECT_FROM_TRIANGLE, 0u);
            // Bounded by the request: raster of the orthographic test camera.
            EXPECT_LT(p->screenRect.xmin, p->screenRect.xmax);
        }
    }
}

TEST(QR_PointsPolygons, APentagonIsRefusedAndTheOtherPolygonsStillGo)
{
    auto world = World();
    QR_World* w = world.get();
    Released release(w);
    // The quad takes vertices 0 to 3 and the pentagon 4 to 8. Only the quad becomes an object, so
    // the count ends at 2.
    QR_Object* mesh = Mesh(w, 9, {4, 5}, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    qrtest::PrintCapture capture;
    QR_Object* first = nullptr;
    QR_Object* second = nullptr;
    QR_pointsPolygons_split(w, mesh, &first, &second);
    EXPECT_EQ(w->objects->count, 2);
    const std::string text = capture.text();
    const size_t at = text.find("Unsupported polygon type");
    ASSERT_NE(at, std::string::npos);
    // Searching again from just past the first match shows that the message is printed once.
    EXPECT_EQ(text.find("Unsupported polygon type", at + 1), std::string::npos);
    EXPECT_NE(mesh->flags & QR_OBJECT_CULL_MARK, 0u);
}

TEST(QR_PointsPolygons, TheBoundProjectsEveryPointAndABadMeshIsRefused)
{
    auto world = World();
    QR_World* w = world.get();
    Released release(w);
    QR_Object* mesh = Mesh(w, 4, {4}, {0, 1, 2, 3});
    QR_pointsPolygons_bound(w, mesh);
    // Points (i, i^2, 5) land at raster (-i, i^2 + 0.5).
    EXPECT_FLOAT_EQ(mesh->screenRect.xmin, -3);
    EXPECT_FLOAT_EQ(mesh->screenRect.xmax, 0);
    EXPECT_FLOAT_EQ(mesh->screenRect.ymin, 0.5f);
    EXPECT_FLOAT_EQ(mesh->screenRect.ymax, 9.5f);
    EXPECT_FLOAT_EQ(mesh->nearestZ, 5);
    w->attributes->array.At(0)->displacementBounds = 1;
    // A displacement of 1 widens the box by 1 on each side, -3 - 1 = -4, and brings the nearest
    // depth from 5 to 4.
    QR_pointsPolygons_bound(w, mesh);
    EXPECT_FLOAT_EQ(mesh->screenRect.xmin, -4);
    EXPECT_FLOAT_EQ(mesh->nearestZ, 4);

    // A point behind the eye: at least the raster bounds.
    auto* r = static_cast<QR_pointsPolygonsSample*>(mesh->primitiveData);
    // The bound reads the stored points anew on each call, so moving one in place is enough to
    // change its answer.
    r->P[2].z = -1;
    QR_pointsPolygons_bound(w, mesh);
    EXPECT_LE(mesh->screenRect.xmin, 0);
    EXPECT_GE(mesh->screenRect.xmax, 256);
    EXPECT_GE(mesh->screenRect.ymax, 128);

    qrtest::PrintCapture capture;
    std::vector<float> P(6, 0.0f), N(6, 0.0f);
    int nverts[] = {3};
    // The index -1 names no vertex. The request must then add no object at all, not a mesh with a
    // corner left out.
    int verts[] = {0, -1, 1};
    char* tokens[] = {kP, kN};
    void* values[] = {P.data(), N.data()};
    const int32_t before = w->objects->count;
    QR_RiPointsPolygonsV(w, 1, nverts, verts, 2, tokens, values);
    EXPECT_EQ(w->objects->count, before);
    EXPECT_NE(capture.text().find("Bad parameter"), std::string::npos);
}

TEST(QR_PointsPolygons, ABoundingBoxBoundsItsEightPointsAndSplitsIntoNothing)
{
    auto world = World();
    QR_World* w = world.get();
    Released release(w);
    std::vector<float> P;
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose the corner: i = 5 is binary 101, giving x = 2, y = 0 and z = 6.
        P.insert(P.end(), {2.0f * (i & 1), 3.0f * ((i >> 1) & 1), 5.0f + (i >> 2)});
    }
    char* tokens[] = {kP};
    void* values[] = {P.data()};
    QR_RiBoundingBoxV(w, 1, tokens, values);
    ASSERT_EQ(w->objects->count, 1);
    QR_Object* box = w->objects->array.At(0);
    EXPECT_EQ(box->area(w, box), 0.0f);
    box->bound(w, box);
    EXPECT_FLOAT_EQ(box->screenRect.xmin, -2);
    EXPECT_FLOAT_EQ(box->screenRect.ymax, 3.5f);
    EXPECT_FLOAT_EQ(box->nearestZ, 5);
    QR_Object* first = box;
    QR_Object* second = box;
    EXPECT_EQ(box->split(w, box, &first, &second), 0);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(box->grids, nullptr);
}

}  // namespace pointspolygons_test
