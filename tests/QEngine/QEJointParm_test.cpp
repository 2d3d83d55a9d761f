// The joint channel: stored angles, bend and twist weights, the legacy inversion, and a bend that
// carries the vertices of full weight with the body part while those of no weight stay.
#include "QEngine/QEJointParm.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEScene.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/bounded_child.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

QEJointParm* Joint(LayerScene& s, QEActor3D* owner, QEActor3D* other, int code, GEOM* geometry)
{
    auto* j = dynamic_cast<QEJointParm*>(QEScene::CreateObject(0x58002f, &s.scene, nullptr));
    EXPECT_NE(j, nullptr);
    const float centre[3] = {0, 0, 0};
    j->IJoint(other, "joint", 1, code, owner, 0, geometry, centre, 270, 180, 90, 0, 0.0f, 0.1f);
    owner->AddParm(j);
    return j;
}

// legalizeAngle0_360 as a plain remainder: 0 to 360, a positive whole number of turns 360, an angle
// that is not a finite number 0.
float LegalReference(float a)
{
    if (!std::isfinite(a))
        return 0.0f;
    long double r = std::fmod(static_cast<long double>(a), 360.0L);
    if (r < 0)
        r += 360.0L;
    if (r == 0 && a > 0)
        r = 360.0L;
    return static_cast<float>(r);
}

// A far angle, or one that is not a finite number, reaches 0 to 360 at once: 360 taken off a float
// of about 10^10 or more left it as it was, and the old steps never ended. Every row runs in a
// forked child first, killed after ten seconds (a hang guard).
TEST(QEJointParm, AFarAngleIsLegalAtOnce)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        float angle;
    } rows[] = {
        {"1e30", 1e30f},   {"-1e30", -1e30f}, {"inf", inf},    {"-inf", -inf},        {"nan", nan},
        {"720.5", 720.5f}, {"-720", -720.0f}, {"1e10", 1e10f}, {"3e38", 3e38f},       {"725", 725.0f},
        {"360", 360.0f},   {"0", 0.0f},       {"-30", -30.0f}, {"23040.5", 23040.5f}, {"-23041", -23041.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const testtools::BoundedRun run = testtools::RunUnderAddressLimit(
            [&] {
                float a[4] = {260, row.angle, 150, 100};
                QEJointParm j(0x58002f, nullptr, nullptr);
                j.SetJointAngles(a[0], a[1], a[2], a[3]);
                j.GetJointAngles(&a[0], &a[1], &a[2], &a[3]);
                QEJointParm::ForceLegalAngles(&a[0], &a[1], &a[2], &a[3], 2);
                return legalizeAngle0_360(row.angle) == LegalReference(row.angle) ? 0 : 1;
            },
            8ul << 30, 10);
        ASSERT_TRUE(run.exited) << (run.timedOut ? "it did not end" : "it did not run");
        EXPECT_EQ(run.status, 0);
        const float got = legalizeAngle0_360(row.angle);
        EXPECT_EQ(got, LegalReference(row.angle));
        EXPECT_TRUE(got >= 0.0f && got <= 360.0f) << got;
    }
}

TEST(QEJointParm, AnglesAreStoredRelativeToTheFourth)
{
    QEJointParm j(0x58002f, nullptr, nullptr);
    float a[4];
    j.GetJointAngles(&a[0], &a[1], &a[2], &a[3]);
    EXPECT_EQ(a[0], 270.0f);
    EXPECT_EQ(a[1], 180.0f);
    EXPECT_EQ(a[2], 90.0f);
    EXPECT_EQ(a[3], 0.0f);
    j.SetJointAngles(10, 0, -10, -20);
    EXPECT_EQ(j.mOffset, 380.0f);
    EXPECT_EQ(j.mAngles[0], 30.0f);
    EXPECT_EQ(j.mAngles[1], 20.0f);
    EXPECT_EQ(j.mAngles[2], 10.0f);
    EXPECT_EQ(j.mAngles[3], 0.0f);
    EXPECT_EQ(legalizeAngle0_360(-30.0f), 330.0f);
    EXPECT_EQ(legalizeAngle0_360(725.0f), 5.0f);
    EXPECT_EQ(legalizeAngle0_360(360.0f), 360.0f);
    EXPECT_EQ(sgn(-0.5f), -1.0f);
    EXPECT_EQ(sgn(0.0f), 1.0f);

    // Illegal angles come back in order around the circle.
    float b[4] = {10, 100, 50, 0};
    QEJointParm::ForceLegalAngles(&b[0], &b[1], &b[2], &b[3], 2);
    QEJointParm legal(0x58002f, nullptr, nullptr);
    legal.SetJointAngles(b[0], b[1], b[2], b[3]);
    EXPECT_GE(legal.mAngles[0], legal.mAngles[1]);
    EXPECT_GE(legal.mAngles[1], legal.mAngles[2]);
    EXPECT_GE(legal.mAngles[2], legal.mAngles[3]);
}

TEST(QEJointParm, BendAndTwistWeights)
{
    LayerScene s;
    QEActor3D* parent = s.NewActor("lShldr");
    // Vertices straight above (90), at 45, to the right (0), below (270) and to the left (180).
    GeomPtr mesh(
        MakeMeshFromLists({{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, -1, 0}, {-1, 0, 0}}, {{0, 1, 2, 3, 4}}));
    QEJointParm* bend = Joint(s, s.actor, parent, 32, mesh.get());
    ASSERT_EQ(bend->mWeights.size(), 5u);
    const float expected[] = {1.0f, 0.5f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(bend->mWeights[static_cast<size_t>(i)], expected[i]) << i;
    bend->mAlgorithm = 1;
    bend->SetWeights(mesh.get());
    EXPECT_FLOAT_EQ(bend->mWeights[1], 0.5f);  // smoothstep at the middle
    bend->SetJointAngles(0, 0, 0, 0);
    bend->SetWeights(mesh.get());
    for (float w : bend->mWeights)
        EXPECT_EQ(w, 1.0f);
    // A bend about x measures from -z towards +y: straight above is 90.
    QEJointParm* bendX = Joint(s, s.actor, parent, 30, mesh.get());
    EXPECT_FLOAT_EQ(bendX->mWeights[0], 1.0f);

    GeomPtr line(MakeMeshFromLists({{-0.1f, 0, 0}, {0.05f, 0, 0}, {0.3f, 0, 0}}, {{0, 1, 2}}));
    QEJointParm* twist = Joint(s, s.actor, parent, 33, line.get());
    EXPECT_FLOAT_EQ(twist->mWeights[0], 0.0f);
    EXPECT_FLOAT_EQ(twist->mWeights[1], 0.5f);
    EXPECT_FLOAT_EQ(twist->mWeights[2], 1.0f);
    twist->SetTwistStuff(33, line.get(), 0.05f, 0.05f);  // start = end
    EXPECT_FLOAT_EQ(twist->mWeights[0], 1.0f);
    EXPECT_FLOAT_EQ(twist->mWeights[1], 0.0f);
    // The legacy mode inverts every weight of a channel that is not flipped.
    twist->mSingleCounterRotation = false;
    twist->SetTwistStuff(33, line.get(), 0.0f, 0.1f);
    EXPECT_FLOAT_EQ(twist->mWeights[1], 0.5f);
    EXPECT_FLOAT_EQ(twist->mWeights[2], 0.0f);
    // A curve channel on the actor switches the single counter-rotation off.
    QEParm* curve = new QEParm(0x2180035, &s.scene, nullptr);
    curve->IParm("curve", 1, 45, s.actor, 0);
    s.actor->AddParm(curve);
    bend->RecalcZones();
    EXPECT_FALSE(bend->mSingleCounterRotation);
}

TEST(QEJointParm, ABendCarriesFullWeightWithThePart)
{
    LayerScene s;
    Restore<uint8_t> bend(gBendParts);
    gBendParts = 1;
    QEFigure figure(QESceneObject::kFigureID, &s.scene, nullptr);
    QEActor3D* parent = s.NewActor("lShldr");
    QEActor3D* part = s.NewActor("lForeArm");
    part->mParent = parent;
    parent->mChildList->Append(part);
    part->mFigure = &figure;
    GeomPtr mesh(MakeMeshFromLists({{0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {-1, 0, 0}}, {{0, 1, 2, 3}}));
    part->mGeom = mesh.get();
    ASSERT_TRUE(part->InitDList());
    QEParm* rotZ = dynamic_cast<QEParm*>(QEScene::CreateObject(0x80026, &s.scene, nullptr));
    rotZ->IParm("zrot", 1, 3, part, 0);
    part->AddParm(rotZ);
    QEJointParm* joint = Joint(s, part, parent, 32, mesh.get());
    rotZ->SetValue(90.0f);
    parent->ApplyParms();
    part->SetChanged(true);
    ASSERT_EQ(part->ComputeWorldSpaceVerts(false), 0);
    const VERTEX* world = part->mEdgeList->workVerts;
    // Weight 1 (above, left) turns with the part; weight 0 (right, below) stays with the parent.
    EXPECT_NEAR(world[0].x, -1.0f, 1e-3f);
    EXPECT_NEAR(world[0].y, 0.0f, 1e-3f);
    EXPECT_NEAR(world[3].y, -1.0f, 1e-3f);
    EXPECT_NEAR(world[1].x, 1.0f, 1e-3f);
    EXPECT_NEAR(world[1].y, 0.0f, 1e-3f);
    EXPECT_NEAR(world[2].y, -1.0f, 1e-3f);

    // A vertex count other than the weights' leaves the vertices as they are.
    VERTEX few[3] = {{0, 1, 0}, {1, 0, 0}, {0, -1, 0}};
    joint->DoVertMunge(few, 3, nullptr);
    EXPECT_EQ(few[0].y, 1.0f);
    EXPECT_EQ(few[1].x, 1.0f);
    part->mFigure = nullptr;
    part->FreeDList();
    part->mGeom = nullptr;
}

TEST(QEJointParm, TransformChannelsFindTheirDeformer)
{
    LayerScene s;
    QEActor3D* parent = s.NewActor("lShldr");
    auto make = [&](QESceneObject::ID id, int code) {
        QEParm* p = dynamic_cast<QEParm*>(QEScene::CreateObject(id, &s.scene, nullptr));
        p->IParm("c", 1, code, s.actor, 0);
        s.actor->AddParm(p);
        return p;
    };
    QEParm* rotY = make(0x80025, 2);
    QEParm* rotX = make(0x80024, 1);
    QEParm* scale = make(0x80019, 10);
    QEParm* twistY = Joint(s, s.actor, parent, 34, nullptr);
    QEJointParm* flippedY = Joint(s, s.actor, parent, 31, nullptr);
    flippedY->mFlags |= kParmFlipped;
    EXPECT_EQ(rotY->FindAssociatedDeformer(), twistY);  // the flipped joint does not count
    QEJointParm* jointY = Joint(s, s.actor, parent, 31, nullptr);
    EXPECT_EQ(rotY->FindAssociatedDeformer(), jointY);  // a joint before a twist
    EXPECT_EQ(rotX->FindAssociatedDeformer(), nullptr);
    EXPECT_EQ(scale->FindAssociatedDeformer(), nullptr);
    QEParm* smooth = make(0x38002d, 36);
    EXPECT_EQ(scale->FindAssociatedDeformer(), smooth);
    EXPECT_EQ(jointY->FindAssociatedDeformer(), nullptr);  // not a transform channel
    QEActor3D prop(QESceneObject::kPropID, nullptr, nullptr);
    QEParm loose(0x80025, nullptr, nullptr);
    loose.IParm("y", 1, 2, &prop, 0);
    EXPECT_EQ(loose.FindAssociatedDeformer(), nullptr);  // its owner holds no deformer
}

}  // namespace
