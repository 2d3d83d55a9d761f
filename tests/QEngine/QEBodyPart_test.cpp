// Body parts and bend inheritance: the object factory's body part, its events without their
// matrix, and a prop that takes over a forearm's joint deformers and deformer props.
#include "QEngine/QEBodyPart.h"

#include "Base/BGeom.h"
#include "Base/BMatrix.h"
#include "QEngine/QEDeformerParm.h"
#include "QEngine/QEDeformerProp.h"
#include "QEngine/QEDeformerPropParm.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEMagnetDeformerProp.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/QEngine/LayerFixtures.h"

#include <gtest/gtest.h>

namespace {

// Checks which events a body part passes on, how a prop takes over the bending of a body part, and
// which deformer channels are recomputed when an actor turns. Two small classes record what the
// engine calls: one keeps the last event, the other counts zone recomputations. The inheritance
// tests need a prop with a mesh, which Square supplies. The last test uses a figure of three
// linked parts and then an actor outside any figure.
class BodyPartEventLog : public QESceneObjectHandler {
public:
    // Overriding one overload hides the others of that name, so the using line below brings them
    // back.
    long HandleEvent(QESceneObject* object, long event, float (*m)[4]) override
    {
        last = object;
        lastEvent = event;
        lastMatrix = m;
        // An unusual result, so that the test can tell the handler's answer from a default 0
        // coming back through NotifyHandler.
        return 7;
    }
    using QESceneObjectHandler::HandleEvent;
    QESceneObject* last = nullptr;
    long lastEvent = 0;
    float (*lastMatrix)[4] = nullptr;
};

// Returns a new unit square in the plane z = 0. The callers hand it to a prop and set mOwnsGeom,
// so the prop is answerable for it.
GEOM* Square()
{
    GEOM* g = GEOM_PreAllocate(1, 4, 0);
    const VERTEX corners[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i)
        g->verts[i] = corners[i];
    return g;
}

struct BodyPartTest : ::testing::Test {
    LayerScene s;
};

}  // namespace

TEST_F(BodyPartTest, TheFactoryMakesBodyPartsThatReportWithoutTheMatrix)
{
    BodyPartEventLog log;
    auto* part = dynamic_cast<QEBodyPart*>(QEScene::CreateObject(QESceneObject::kBodyPartID, &s.scene, &log));
    ASSERT_NE(part, nullptr);
    float m[4][4];
    MAT_Identity(m);
    // The event goes out once through the base type here and once through the body part's own type
    // below.
    QESceneObject* asObject = part;
    EXPECT_EQ(asObject->NotifyHandler(12, m), 7);
    EXPECT_EQ(log.last, part);
    EXPECT_EQ(log.lastEvent, 12);
    // The handler gets no matrix although one was passed. lastMatrix also starts as null, so it is
    // the event number above that shows the handler ran.
    EXPECT_EQ(log.lastMatrix, nullptr);
    part->mHandler = nullptr;
    EXPECT_EQ(part->NotifyHandler(12, m), 0);
    // The part was never added to the scene's actor list, so the test deletes it itself.
    delete part;
}

TEST_F(BodyPartTest, OnlyPropsWithAMeshInheritBending)
{
    EXPECT_EQ(s.actor->InheritBending(s.NewActor("lForeArm")), -1) << "a body part";
    auto* prop = new QEProp(QESceneObject::kPropID, &s.scene, nullptr);
    s.scene.AddActorToEnd(prop, false, false);
    EXPECT_EQ(prop->InheritBending(s.actor), -1) << "no mesh";
    prop->SetGeom(Square(), nullptr, false);
    prop->mOwnsGeom = true;
    // The prop has its mesh by now, so this -1 comes from the null source alone.
    EXPECT_EQ(prop->InheritBending(nullptr), -1);
    // Ending the inheritance reports 0 even though none was taken over before.
    EXPECT_EQ(prop->DisInheritBending(s.actor), 0);
}

TEST_F(BodyPartTest, APropTakesOverTheForearmsDeformersAndDeformerProps)
{
    QEActor3D* forearm = s.NewActor("lForeArm");
    QEActor3D* hand = s.NewActor("lHand");
    auto* joint = dynamic_cast<QEDeformerParm*>(QEScene::CreateObject(0x58002f, &s.scene, nullptr));
    ASSERT_NE(joint, nullptr);
    // The channel sits on the forearm and refers to the hand; the copy made later has to sit on
    // the prop instead.
    joint->IDeformerParm(hand, "jointX", 1, 30, forearm, 0);
    joint->mCenter[0] = 0.25f;
    forearm->AddParm(joint);

    auto* magnet = static_cast<QEMagnetDeformerProp*>(
        QEScene::CreateObject(QEMagnetDeformerProp::kID, &s.scene, nullptr));
    magnet->IMagnetDeformerProp();
    s.scene.AddActorToEnd(magnet, false, false);
    // Attaching gives the forearm a channel that links it to the magnet, the link the prop is to
    // take over.
    magnet->AttachToActor(forearm);
    auto* loose =
        static_cast<QEDeformerPropParm*>(QEScene::CreateObject(QEDeformerPropParm::kID, &s.scene, nullptr));
    // This link channel never gets a deformer, so it must not turn up among the prop's links.
    loose->IParm("loose", 1, 49, forearm, 0);
    forearm->AddParm(loose, false);

    auto* prop = new QEProp(QESceneObject::kPropID, &s.scene, nullptr);
    prop->IProp();
    s.scene.AddActorToEnd(prop, false, false);
    prop->SetGeom(Square(), nullptr, false);
    prop->mOwnsGeom = true;
    // The prop at x = 2 in the world, the forearm at x = 1: the mesh lands 1 along x.
    MAT_Identity(prop->mFullWorldMatrix);
    // Row 3 of the matrix holds the translation.
    prop->mFullWorldMatrix[3][0] = 2.0f;
    MAT_Identity(forearm->mFullWorldMatrix);
    forearm->mFullWorldMatrix[3][0] = 1.0f;
    ASSERT_EQ(prop->InheritBending(forearm), 0);
    // InheritBending rewrites the vertices relative to the forearm: corner 1 goes from x = 1 to 1
    // + (2 - 1) = 2.
    EXPECT_FLOAT_EQ(prop->mGeom->verts[1].x, 2.0f) << "1 + the prop's 1 past the forearm";

    int deformers = 0, links = 0;
    QEForEachChannel(prop, [&](QEParm* p) {
        if (p->IsKindOf(0x180000)) {
            ++deformers;
            // The prop must have a copy of its own: a different object from the forearm's, with
            // the prop as its actor.
            EXPECT_NE(p, joint);
            EXPECT_EQ(p->GetActor(), prop);
        }
        if (p->GetType() == QEDeformerPropParm::kID) {
            ++links;
            // The link is new but the magnet is shared, so both links lead to the same deformer.
            EXPECT_EQ(static_cast<QEDeformerPropParm*>(p)->mDeformer, magnet);
        }
    });
    EXPECT_EQ(deformers, 1);
    EXPECT_EQ(links, 1) << "the channel without deformer is skipped";
    EXPECT_NE(magnet->ParmForAttachedToActor(prop), nullptr);
}

namespace {

// A deformer channel that counts its zone recomputations.
class CountingDeformer : public QEDeformerParm {
public:
    // It has the type number of the factory's joint channel used above, so the engine's kind
    // checks take it for a deformer.
    explicit CountingDeformer(QEScene* scene) : QEDeformerParm(0x58002f, scene, nullptr) {}
    void RecalcZones() override { ++recalcs; }
    void SetWeights() override {}
    int recalcs = 0;
};

}  // namespace

TEST(DependentDeforms, TurningAnActorRecomputesTheDeformersThatReferToIt)
{
    FigureScene s(10);
    QEFigure* figure = s.NewFigure("Figure", 1);
    QEActor3D* hip = s.Root(figure, "hip", {0, 0, 0}, {0, 1, 0});
    QEActor3D* chest = s.Part("chest", hip, {0, 1, 0}, {0, 2, 0});
    QEActor3D* head = s.Part("head", chest, {0, 2, 0}, {0, 3, 0});
    auto* onHip = new CountingDeformer(&s.scene);
    // The first argument is the actor referred to, the fifth the one the channel sits on. So onHip
    // refers to chest, onChest to nothing and onHead to hip.
    onHip->IDeformerParm(chest, "jointX", 1, 30, hip, 0);
    hip->AddParm(onHip);
    auto* onChest = new CountingDeformer(&s.scene);
    onChest->IDeformerParm(nullptr, "jointY", 1, 31, chest, 0);
    chest->AddParm(onChest);
    auto* onHead = new CountingDeformer(&s.scene);
    onHead->IDeformerParm(hip, "jointZ", 1, 32, head, 0);
    head->AddParm(onHead);

    chest->SetOrientation(10.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(onHip->recalcs, 1) << "refers to the chest";
    EXPECT_EQ(onChest->recalcs, 1) << "the chest's own";
    // The head hangs below the chest, but its deformer neither sits on the chest nor refers to it,
    // so being a child is not enough.
    EXPECT_EQ(onHead->recalcs, 0);

    QEActor3D* free = s.FreeActor("free");
    auto* own = new CountingDeformer(&s.scene);
    own->IDeformerParm(nullptr, "jointX", 1, 30, free, 0);
    free->AddParm(own);
    // Angles of zero still lead to a recomputation.
    free->SetOrientation(0.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(own->recalcs, 1) << "without a figure, the actor's own deformers";
    free->DeleteAllDeformerParms();
    int left = 0;
    // The remaining deformers are counted from the channel list; the pointer own is not used after
    // the deletion.
    QEForEachChannel(free, [&](QEParm* p) { left += p->IsKindOf(0x180000); });
    EXPECT_EQ(left, 0);
}
