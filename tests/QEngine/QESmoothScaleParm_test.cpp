// Smooth scale channels: the ramp along the axis, zones that widen or cut it, mirrored zone
// values, and the seam: full weight keeps the actor's own scale, none takes the neighbour's.
#include "QEngine/QESmoothScaleParm.h"

#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEDeformerZone.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEScene.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/SceneFixtures.h"

#include <gtest/gtest.h>

namespace {

// Creates the channel by id through the scene factory, sets it up centred on the origin and adds
// it to owner. other is the neighbour whose scale the low weights take, and z0 to z3 are the four
// zone bounds along axis. A null geometry is accepted where no weights are needed.
QESmoothScaleParm* Smooth(LayerScene& s, QEActor3D* owner, QEActor3D* other, int axis, GEOM* geometry,
                          float z0, float z1, float z2, float z3)
{
    auto* p = dynamic_cast<QESmoothScaleParm*>(QEScene::CreateObject(0x38002d, &s.scene, nullptr));
    EXPECT_NE(p, nullptr);
    const float centre[3] = {0, 0, 0};
    p->ISmoothScale(other, "smooth", 1, 36, owner, 0, geometry, centre, axis, z0, z1, z2, z3);
    owner->AddParm(p);
    return p;
}

TEST(QESmoothScaleParm, TheRampAndItsZones)
{
    LayerScene s;
    QEActor3D* other = s.NewActor("chest");
    GeomPtr mesh(MakeMeshFromLists({{0, 0.5f, 0}, {0, 1.5f, 0}, {0, 2.5f, 0}, {0, -1, 0}, {0, 4, 0}},
                                   {{0, 1, 2, 3, 4}}));
    // With bounds 0, 1, 2, 3 on y the weight climbs from 0 to 1, holds until 2 and falls to 0 at
    // 3. So y 0.5 gives 0.5, 1.5 gives 1, 2.5 gives 0.5, and -1 and 4 lie outside.
    QESmoothScaleParm* p = Smooth(s, s.actor, other, 1, mesh.get(), 0, 1, 2, 3);
    const float expected[] = {0.5f, 1.0f, 0.5f, 0.0f, 0.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(p->mWeights[static_cast<size_t>(i)], expected[i]) << i;
    // A zone answering 1 everywhere raises every weight to 1, or, flipped, cuts every one to 0.
    auto* all = new QESphereZone();
    float big[4][4];
    MAT_Scale(100, 100, 100, big);
    // Inner and outer get the same matrix, so there is no falloff band, and at scale 100 each
    // vertex of the mesh lies well inside.
    all->SetInnerMatrix(big);
    all->SetOuterMatrix(big);
    p->AddZone(all);
    // The weights are stored per vertex, so they are worked out again after the zone is added and
    // once more after the flag changes.
    p->SetWeights(mesh.get());
    for (float w : p->mWeights)
        EXPECT_FLOAT_EQ(w, 1.0f);
    p->mFlags |= kParmFlipped;
    p->SetWeights(mesh.get());
    for (float w : p->mWeights)
        EXPECT_FLOAT_EQ(w, 0.0f);

    QESmoothScaleParm* mirrorX = Smooth(s, s.actor, other, 0, mesh.get(), 0, 0, 0, 0);
    QESmoothScaleParm* source = Smooth(s, other, s.actor, 0, nullptr, 1, 2, 3, 4);
    // With 0 the values are mirrored across x: each is negated and the order reversed, so 1, 2, 3,
    // 4 becomes -4 to -1 and still ascends. With 1, below, they arrive unchanged.
    mirrorX->CopyDataFromOtherSide(source, 0);
    EXPECT_EQ(mirrorX->mZones4[0], -4.0f);
    EXPECT_EQ(mirrorX->mZones4[3], -1.0f);
    mirrorX->CopyDataFromOtherSide(source, 1);
    EXPECT_EQ(mirrorX->mZones4[0], 1.0f);
    EXPECT_EQ(mirrorX->mZones4[3], 4.0f);
}

TEST(QESmoothScaleParm, TheSeamTakesTheNeighboursScale)
{
    LayerScene s;
    Restore<uint8_t> bend(gBendParts);
    gBendParts = 1;
    QEFigure figure(QESceneObject::kFigureID, &s.scene, nullptr);
    QEActor3D* parent = s.NewActor("chest");
    QEActor3D* part = s.NewActor("neck");
    part->mParent = parent;
    parent->mChildList->Append(part);
    part->mFigure = &figure;
    GeomPtr mesh(MakeMeshFromLists({{0, 2, 0}, {0, 0.5f, 0}, {0, -1, 0}}, {{0, 1, 2}}));
    // The bounds 0, 1, 5, 6 give the three vertices the weights 1, 0.5 and 0, which the scaling
    // checks below depend on.
    QESmoothScaleParm* p = Smooth(s, part, parent, 1, mesh.get(), 0, 1, 5, 6);
    ASSERT_FLOAT_EQ(p->mWeights[0], 1.0f);
    ASSERT_FLOAT_EQ(p->mWeights[1], 0.5f);
    ASSERT_FLOAT_EQ(p->mWeights[2], 0.0f);

    VERTEX verts[3] = {{0, 2, 0}, {0, 0.5f, 0}, {0, -1, 0}};
    p->DoVertMunge(verts, 3, nullptr);  // both unscaled: untouched
    EXPECT_EQ(verts[0].y, 2.0f);
    EXPECT_EQ(verts[2].y, -1.0f);

    MAT_Scale(2, 2, 2, part->mScaleMatrix);
    p->mPreScale = true;
    p->DoVertMunge(verts, 3, nullptr);
    EXPECT_FLOAT_EQ(verts[0].y, 4.0f);   // its own scale
    EXPECT_FLOAT_EQ(verts[2].y, -1.0f);  // the neighbour's
    // The factor is own scale x (weight + (1 - weight) x neighbour / own). With own 2, neighbour 1
    // and weight 0.5 that is 2 x 0.75 = 1.5, so y goes from 0.5 to 0.75.
    EXPECT_FLOAT_EQ(verts[1].y, 0.5f * 2.0f * (0.5f + 0.5f * 0.5f));

    // A neighbour scaled to 0 counts as 0.002.
    MAT_Scale(0, 0, 0, parent->mScaleMatrix);
    VERTEX one = {0, -1, 0};
    // The earlier call changed verts in place, so this one starts from new positions. All three
    // vertices are passed because the weights go by vertex index.
    VERTEX single[3] = {{0, 2, 0}, {0, 0.5f, 0}, one};
    p->DoVertMunge(single, 3, nullptr);
    EXPECT_NEAR(single[2].y, -1.0f * 2.0f * 0.5f * 0.002f, 1e-6f);
    // figure is declared after the scene fixture and so is destroyed first; the actor must not
    // keep a pointer to it.
    part->mFigure = nullptr;
}

}  // namespace
