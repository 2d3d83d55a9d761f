// Curve channels: the chain's rest points with missing neighbours reflected, the segments and
// parameters of the vertices, and the vertex pass: a straight chain leaves every vertex in place,
// the strength blends between where the joints put a vertex and the curve.
#include "QEngine/QECurveParm.h"

#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEScene.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/SceneFixtures.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct Chain {
    Chain() : figure(QESceneObject::kFigureID, &s.scene, nullptr), bend(gBendParts)
    {
        gBendParts = 1;
        const char* names[] = {"root", "grand", "parent", "part", "child", "grandchild"};
        QEActor3D* above = nullptr;
        for (int i = 0; i < 6; ++i) {
            QEActor3D* a = s.NewActor(names[i]);
            a->mFigure = &figure;
            a->mOrigin = {0, static_cast<float>(i - 1), 0};
            a->mEndPoint = {0, static_cast<float>(i), 0};
            if (above != nullptr) {
                a->mParent = above;
                above->mChildList->Append(a);
            }
            actors.push_back(a);
            above = a;
        }
        figure.mRootActor = actors[0];
        part = actors[3];
        mesh.reset(MakeMeshFromLists(
            {{0.1f, 2.25f, 0}, {-0.1f, 2.5f, 0}, {0, 2.9f, 0.1f}, {0, 1.5f, 0}, {0, 3.6f, 0}},
            {{0, 1, 2, 3, 4}}));
        part->mGeom = mesh.get();
        curve = dynamic_cast<QECurveParm*>(QEScene::CreateObject(0x2180035, &s.scene, nullptr));
        curve->ICurveParm(nullptr, "curve", 1, 45, part, 0, mesh.get());
        part->AddParm(curve);
    }
    ~Chain()
    {
        for (QEActor3D* a : actors)
            a->mFigure = nullptr;
        part->mGeom = nullptr;
    }
    std::vector<VERTEX> Pass(float strength)
    {
        curve->SetValue(strength);
        std::vector<VERTEX> v(mesh->verts, mesh->verts + mesh->numbVerts);
        curve->DoVertMunge(v.data(), static_cast<int>(v.size()), nullptr);
        return v;
    }

    LayerScene s;
    QEFigure figure;
    Restore<uint8_t> bend;
    std::vector<QEActor3D*> actors;
    QEActor3D* part = nullptr;
    GeomPtr mesh;
    QECurveParm* curve = nullptr;
};

void ExpectNear(const VERTEX& a, const VERTEX& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

TEST(QECurveParm, RestPointsAndSegments)
{
    Chain c;
    EXPECT_EQ(c.curve->mParentActor, c.actors[2]);
    EXPECT_EQ(c.curve->mGrandparent, c.actors[1]);
    EXPECT_EQ(c.curve->mChildActor, c.actors[4]);
    EXPECT_EQ(c.curve->mGrandchild, c.actors[5]);
    for (int i = 0; i < 6; ++i)
        ExpectNear(c.curve->mRest[i], VERTEX{0, static_cast<float>(i), 0}, "evenly spaced");
    // Own segment by its share from O to E; before O the previous one, beyond E the next.
    const int32_t segments[] = {2, 2, 2, 1, 3};
    const float params[] = {0.25f, 0.5f, 0.9f, 0.5f, 0.6f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(c.curve->mSegments[static_cast<size_t>(i)], segments[i]) << i;
        EXPECT_NEAR(c.curve->mWeights[static_cast<size_t>(i)], params[i], 1e-5f) << i;
    }

    // A parent that is the figure's root counts as none: the points reflect.
    Chain d;
    d.figure.mRootActor = d.actors[2];
    d.curve->RecalcZones();
    EXPECT_EQ(d.curve->mParentActor, nullptr);
    EXPECT_EQ(d.curve->mGrandparent, nullptr);
    ExpectNear(d.curve->mRest[1], VERTEX{0, 1, 0}, "P1 = 2O - E");
    ExpectNear(d.curve->mRest[0], VERTEX{0, 0, 0}, "P0 = 2P1 - O");
}

TEST(QECurveParm, TheStrengthBlendsTowardsTheCurve)
{
    Chain c;
    // A straight, evenly spaced chain: nothing moves for any strength.
    for (float strength : {0.3f, 1.0f}) {
        const std::vector<VERTEX> v = c.Pass(strength);
        for (int i = 0; i < c.mesh->numbVerts; ++i)
            ExpectNear(v[static_cast<size_t>(i)], c.mesh->verts[i], "straight");
    }
    // The child bent a quarter turn at its origin: the part's vertices follow the curve.
    float turn[4][4], t[4][4];
    MAT_Translate(0, -3, 0, t);
    MAT_Rotate('z', 1.5707963f, turn);
    float m[4][4];
    MAT_Concat4x4(t, turn, m);
    MAT_ConcatTranPost(m, 0, 3, 0, c.actors[4]->mFullWorldMatrix);
    MAT_Copy(c.actors[4]->mFullWorldMatrix, c.actors[4]->mWorldMatrix);
    MAT_Inverse(4, c.actors[4]->mFullWorldMatrix, c.actors[4]->mInverseWorldMatrix);
    const std::vector<VERTEX> full = c.Pass(1.0f);
    const std::vector<VERTEX> half = c.Pass(0.5f);
    bool moved = false;
    for (int i = 0; i < c.mesh->numbVerts; ++i) {
        const VERTEX& v = c.mesh->verts[i];
        const VERTEX& f = full[static_cast<size_t>(i)];
        moved = moved || std::fabs(f.x - v.x) > 1e-3f || std::fabs(f.y - v.y) > 1e-3f;
        ExpectNear(half[static_cast<size_t>(i)], VERTEX{(v.x + f.x) / 2, (v.y + f.y) / 2, (v.z + f.z) / 2},
                   "half");
    }
    EXPECT_TRUE(moved);
    const std::vector<VERTEX> none = c.Pass(0.0f);
    for (int i = 0; i < c.mesh->numbVerts; ++i)
        ExpectNear(none[static_cast<size_t>(i)], c.mesh->verts[i], "strength 0");
    // A vertex count other than the weights' changes nothing.
    VERTEX few[2] = {{1, 2, 3}, {4, 5, 6}};
    c.curve->DoVertMunge(few, 2, nullptr);
    EXPECT_EQ(few[0].x, 1.0f);
}

}  // namespace
