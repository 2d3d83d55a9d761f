// The registry's contact pairs of two crossing bumpy sheets against FCL's all-contacts result for
// the same world-space triangles.
#include "QEngine/QECollide.h"

#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEScene.h"
#include "tests/MEngine/MeshFixtures.h"

#include <cmath>
#include <fcl/narrowphase/collision.h>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace qecollide_fcl_test {

namespace qecollide_fcl_test {

// A sheet of n x n quads, two triangles each, through the point function f(u, v) over [0, 1]^2.
template <class F>
GEOM* Sheet(int n, F f, std::vector<std::vector<int32_t>>* tris)
{
    // Row by row with u running fastest, so the vertex of grid point (i, j) has index j * (n + 1)
    // + i; n = 12 gives 13 * 13 = 169 points.
    std::vector<VERTEX> v;
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i)
            v.push_back(f(float(i) / n, float(j) / n));
    }
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // For n = 12, i = 0, j = 1: a = 13, b = 14, c = 26, d = 27. Both triangles share the
            // diagonal a-d and have the same winding.
            const int32_t a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            tris->push_back({a, b, d});
            tris->push_back({a, d, c});
        }
    }
    return MakeMeshFromLists(v, *tris);
}

// Takes the vertices and the triangle list in the mesh's own order, so FCL's triangle k is the
// mesh's polygon k. Comparing the pairs by index depends on this.
std::shared_ptr<fcl::BVHModel<fcl::OBBRSSd>> FclModel(const GEOM* g,
                                                      const std::vector<std::vector<int32_t>>& tris)
{
    auto model = std::make_shared<fcl::BVHModel<fcl::OBBRSSd>>();
    std::vector<fcl::Vector3d> points;
    for (int32_t i = 0; i < g->numbVerts; ++i)
        points.emplace_back(g->verts[i].x, g->verts[i].y, g->verts[i].z);
    std::vector<fcl::Triangle> faces;
    for (const auto& t : tris)
        faces.emplace_back(t[0], t[1], t[2]);
    model->beginModel();
    model->addSubModel(points, faces);
    model->endModel();
    return model;
}

TEST(QECollideFcl, CrossingSheetsGiveFclsContactPairs)
{
    std::vector<std::vector<int32_t>> trisA, trisB;
    // A lies near z = 0; B stands upright near y = 0.5 and crosses A along a wavy line.
    GeomPtr a(Sheet(
        12,
        [](float u, float v) {
            return VERTEX{u, v, 0.04f * std::sin(7.1f * u + 0.3f) * std::cos(5.3f * v + 0.1f)};
        },
        &trisA));
    GeomPtr b(Sheet(
        10,
        [](float u, float v) {
            return VERTEX{0.05f + 0.9f * u, 0.47f + 0.05f * std::sin(9.7f * u + 4.1f * v), -0.45f + 0.9f * v};
        },
        &trisB));
    QEScene scene(nullptr, nullptr);
    QEActor3D actorA(QESceneObject::kPropID, nullptr, nullptr),
        actorB(QESceneObject::kPropID, nullptr, nullptr);
    for (QEActor3D* x : {&actorA, &actorB}) {
        x->mGeom = x->mTrackingGeom = x == &actorA ? a.get() : b.get();
        ASSERT_TRUE(x->InitDList());
        x->SetChanged(true);
    }
    QECollide registry(&scene);
    // Registration order matters: A must get slot 0 and B slot 1, so that mPoly0 is a triangle of
    // A, as b1 is in FCL's contacts.
    ASSERT_EQ(registry.AddActor(&actorA), 0);
    ASSERT_EQ(registry.AddActor(&actorB), 0);
    registry.Collide();
    // A set, because only the distinct triangle pairs count, not their order or how often one is
    // reported.
    std::set<std::pair<int, int>> ours;
    for (int32_t k = 0; k < registry.mReport->mPairs.Count(); ++k) {
        const BCollisionPair& p = registry.mReport->mPairs[k];
        ASSERT_EQ(p.mId0, 0);
        ASSERT_EQ(p.mId1, 1);
        ours.insert({p.mPoly0, p.mPoly1});
    }

    fcl::CollisionObjectd objA(FclModel(a.get(), trisA)), objB(FclModel(b.get(), trisB));
    // A has 288 triangles and B 200, so there are at most 57600 distinct pairs, below the cap of
    // 100000. Reaching the cap would cut FCL's result short.
    fcl::CollisionRequestd request(100000, true);
    fcl::CollisionResultd result;
    fcl::collide(&objA, &objB, request, result);
    std::set<std::pair<int, int>> theirs;
    for (size_t k = 0; k < result.numContacts(); ++k)
        theirs.insert({result.getContact(k).b1, result.getContact(k).b2});

    // Without this, two empty sets would compare equal and the test would pass with no contact
    // found.
    ASSERT_GT(theirs.size(), 10u);
    EXPECT_EQ(ours, theirs);
}

}  // namespace qecollide_fcl_test

}  // namespace qecollide_fcl_test
