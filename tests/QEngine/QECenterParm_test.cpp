// The centre channel: made by the object factory, its centre and end point taken from the actor's
// initial points, and which body parts want their end point.
#include "QEngine/QECenterParm.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/FigureFixtures.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Checks that a centre channel takes its centre and end point from its actor, and which actors
// want an end point. This helper asks the object factory for the channel and initialises it with
// the actor, which may be null. The caller owns the result; if the factory gives nothing of the
// right type it is null, and the test stops there.
std::unique_ptr<QECenterParm> CenterOf(QEScene* scene, QEActor3D* actor)
{
    std::unique_ptr<QECenterParm> c(
        dynamic_cast<QECenterParm*>(QEScene::CreateObject(QECenterParm::kCenterParmID, scene, nullptr)));
    if (c)
        c->ICenterParm(actor, "center", 0, 0, actor, 0);
    return c;
}

}  // namespace

TEST(QECenterParm, TakesTheActorsInitialPointsAndKnowsWhoWantsAnEndPoint)
{
    FigureScene s;
    QEFigure* figure = s.NewFigure("Figure", 1);
    QEActor3D* hip = s.Root(figure, "hip", {0, 1, 0}, {0, 1.2f, 0});
    QEActor3D* chest = s.Part("chest", hip, {0, 1.2f, 0}, {0, 1.5f, 0});
    QEActor3D* forearm = s.Part("rForeArm", chest, {0.3f, 1.4f, 0}, {0.5f, 1.4f, 0});
    QEActor3D* hand = s.Part("rHand", forearm, {0.5f, 1.4f, 0}, {0.6f, 1.4f, 0});
    s.Part("rThumb1", hand, {0.6f, 1.4f, 0}, {0.65f, 1.4f, 0});
    // Differs from the 1.2 the hip was built with, so the 1.25 expected below can only come from
    // this field.
    hip->mInitOriginalEndPoint = {0.0f, 1.25f, 0.0f};

    std::unique_ptr<QECenterParm> center = CenterOf(&s.scene, hip);
    ASSERT_NE(center, nullptr);
    EXPECT_TRUE(QEIsDeformerParm(center.get()));
    EXPECT_EQ(center->mCenter[0], hip->mInitOriginalOrigin.x);
    EXPECT_EQ(center->mCenter[1], hip->mInitOriginalOrigin.y);
    EXPECT_EQ(center->mEndPoint[1], 1.25f);
    EXPECT_EQ(center->NumZones(), 0);

    struct Case {
        const char* name;
        QEActor3D* actor;
        bool wants;
    };
    // Having a child part usually settles it, as the child's origin marks where the part ends; the
    // hip and the hand want an end point in spite of their children.
    const Case cases[] = {
        {"the hip, though it has body-part children", hip, true},
        {"a chest with children", chest, false},
        {"a forearm with its hand", forearm, false},
        {"a hand with a finger", hand, true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QECenterParm> p = CenterOf(&s.scene, c.actor);
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->WantsEndpoint(), c.wants) << c.name;
    }
    // Without an actor the channel must still initialise, and it answers no.
    std::unique_ptr<QECenterParm> lone = CenterOf(&s.scene, nullptr);
    ASSERT_NE(lone, nullptr);
    EXPECT_FALSE(lone->WantsEndpoint()) << "no actor";
}
