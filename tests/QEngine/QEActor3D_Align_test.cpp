// World end-point alignment and rotation absorption: turning a bone onto recorded world points
// (along, across, exactly against the rest bone, sides opposite), "BODY", keeping the world
// placement under a new parent, and absorbing extra rotations into the channels.
#include "QEngine/QEActor3D.h"

#include "Base/BMatrix.h"
#include "tests/QEngine/FigureFixtures.h"

#include <gtest/gtest.h>

namespace {

struct Recorded {
    const char* name;
    VERTEX end;    // wanted world end point (the origin stays at 0, 0, 0)
    VERTEX space;  // wanted world space point
};

}  // namespace

TEST(QEActor3DAlign, TurnsTheBoneOntoRecordedPoints)
{
    // The rest bone runs from (0, 0, 0) to (0, 1, 0), its side towards +x.
    const Recorded cases[] = {
        {"already along the bone", {0, 2, 0}, {0.1f, 0, 0}},
        {"a quarter turn", {1, 0, 0}, {0, -0.1f, 0}},
        {"exactly against the rest bone", {0, -1, 0}, {0.1f, 0, 0}},
        {"sides opposite", {0, 1, 0}, {-0.1f, 0, 0}},
        {"a tilt with a twist", {0.5f, 0.5f, 0.5f}, {0, 0, -0.1f}},
    };
    for (const Recorded& c : cases) {
        SCOPED_TRACE(c.name);
        FigureScene s;
        QEActor3D* a = s.FreeActor("lForeArm", {0, 0, 0}, {0, 1, 0});
        s.scene.ApplySceneParms();
        a->mWorldOrigin = {0, 0, 0};
        a->mWorldEndPoint = c.end;
        a->mWorldSpacePoint = c.space;
        a->DoWorldEndPointAlignment(false, false, nullptr, nullptr);
        s.scene.ApplySceneParms();
        const VERTEX origin = WorldPoint(a, a->mOrigin), end = WorldPoint(a, a->mEndPoint);
        const VERTEX side = WorldPoint(a, a->mSpacePoint);
        const float len = Dist(c.end, {0, 0, 0});
        const VERTEX dir = {c.end.x / len, c.end.y / len, c.end.z / len};
        EXPECT_LT(Dist(origin, {0, 0, 0}), 1e-5f);
        EXPECT_LT(Dist(end, dir), 1e-3f) << "the bone points at the recorded end point";
        // The side direction, across the bone, agrees with the recorded one.
        const float along = side.x * dir.x + side.y * dir.y + side.z * dir.z;
        const VERTEX across = {side.x - dir.x * along, side.y - dir.y * along, side.z - dir.z * along};
        const float wantAlong = c.space.x * dir.x + c.space.y * dir.y + c.space.z * dir.z;
        const VERTEX want = {c.space.x - dir.x * wantAlong, c.space.y - dir.y * wantAlong,
                             c.space.z - dir.z * wantAlong};
        const float la = Dist(across, {0, 0, 0}), lw = Dist(want, {0, 0, 0});
        ASSERT_GT(lw, 0.0f);
        EXPECT_NEAR((across.x * want.x + across.y * want.y + across.z * want.z) / (la * lw), 1.0f, 1e-3f);
        if (c.end.x == 0 && c.end.y > 0 && c.space.x > 0) {
            for (int code = 1; code <= 3; ++code)
                EXPECT_EQ(a->FindParmByCode(code)->GetValue(), 0.0f) << "nothing to turn";
        }
    }
}

TEST(QEActor3DAlign, BodyTurnsOnlyWhenTranslating)
{
    FigureScene s;
    QEActor3D* body = s.FreeActor("BODY", {0, 0, 0}, {0, 1, 0});
    s.scene.ApplySceneParms();
    body->mWorldOrigin = {0.5f, 0, 0};
    body->mWorldEndPoint = {1.5f, 0, 0};
    body->mWorldSpacePoint = {0.5f, -0.1f, 0};
    body->DoWorldEndPointAlignment(false, false, nullptr, nullptr);
    for (int code = 1; code <= 6; ++code)
        EXPECT_EQ(body->FindParmByCode(code)->GetValue(), 0.0f) << code;
    body->DoWorldEndPointAlignment(true, false, nullptr, nullptr);
    EXPECT_NEAR(body->FindParmByCode(4)->GetValue(), 0.5f, 1e-6f);
    EXPECT_NE(body->FindParmByCode(3)->GetValue(), 0.0f);
}

TEST(QEActor3DAlign, AChildKeepsItsPlacementUnderANewParent)
{
    FigureScene s;
    QEActor3D* p = s.FreeActor("p", {0, 0, 0}, {0, 1, 0});
    QEActor3D* c = s.FreeActor("c", {0, 1, 0}, {0, 2, 0});
    p->FindParmByCode(3)->SetValue(40.0f);
    p->FindParmByCode(4)->SetValue(0.3f);
    c->FindParmByCode(1)->SetValue(25.0f);
    s.scene.ApplySceneParms();
    const VERTEX origin = WorldPoint(c, c->mOrigin), end = WorldPoint(c, c->mEndPoint);
    const VERTEX side = WorldPoint(c, c->mSpacePoint);
    c->SetParentByActor(p, false, false, false, nullptr, false, false, true, -1);
    c->AlignToWorldSpaceEndPointsRecursively(false, true);
    s.scene.ApplySceneParms();
    EXPECT_LT(Dist(WorldPoint(c, c->mOrigin), origin), 1e-4f);
    EXPECT_LT(Dist(WorldPoint(c, c->mEndPoint), end), 1e-3f);
    EXPECT_LT(Dist(WorldPoint(c, c->mSpacePoint), side), 1e-3f);
}

TEST(QEActor3DAlign, AbsorbingRotations)
{
    FigureScene s;
    QEActor3D* a = s.FreeActor("lForeArm", {0, 0, 0}, {0, 1, 0});
    QEParm* x = a->FindParmByCode(1);
    QEParm* y = a->FindParmByCode(2);
    QEParm* z = a->FindParmByCode(3);
    x->SetValue(10.0f);
    y->SetValue(20.0f);
    z->SetValue(30.0f);
    s.scene.ApplySceneParms();
    float r[4][4];
    MAT_Identity(r);
    // Re-solved angles: the engine's sine table resolves about 0.01 degrees.
    a->AbsorbAdditionalRotMat(r, false, false);
    EXPECT_NEAR(x->GetValue(), 10.0f, 0.02f);
    EXPECT_NEAR(y->GetValue(), 20.0f, 0.02f);
    EXPECT_NEAR(z->GetValue(), 30.0f, 0.02f);

    // Order x, y, z: an extra turn about z after all three adds to z alone.
    MAT_Rotate('z', 15.0f * 0.017453292f, r);
    a->AbsorbAdditionalRotMat(r, true, false);
    EXPECT_NEAR(z->GetValue(), 45.0f, 0.03f);
    EXPECT_NEAR(x->GetValue(), 10.0f, 0.03f);
    EXPECT_GE(z->GetInterp()->GetNumbKeys(), 1);

    MAT_Rotate('x', 30.0f * 0.017453292f, r);
    const float first = x->GetValue(), second = y->GetValue();
    a->AbsorbAdditionalRotMat(r, false, true);
    EXPECT_EQ(x->GetValue(), first) << "the first axis is skipped";
    EXPECT_NE(y->GetValue(), second);
}

TEST(QEActor3DAlign, DraggingTheTipTurnsTheBoneHalfwayTowardsIt)
{
    // Identity screen matrix and no camera: the view looks along z at the x-y plane.
    FigureScene s;
    QEActor3D* a = s.FreeActor("lForeArm", {0, 0, 0}, {0, 1, 0});
    s.scene.ApplySceneParms();
    a->RotateByDisplacedEndPoint(0.5f, 0.0f, 0.0f, 0.0f);
    const float expected = -std::atan2(0.5f, 1.0f) / 2.0f * 57.29578f;
    EXPECT_NEAR(a->FindParmByCode(3)->GetValue(), expected, 0.02f);
    EXPECT_EQ(a->FindParmByCode(1)->GetValue(), 0.0f);
    // The hip's bone runs from its origin down its first rotation axis (x here), 0.2 long without
    // a mesh (its default bounds): lifting its tip by 0.1 turns it about z the other way.
    QEActor3D* hip = s.FreeActor("hip", {0, 1, 0}, {0, 1.5f, 0});
    s.scene.ApplySceneParms();
    hip->RotateByDisplacedEndPoint(0.0f, 0.1f, 0.0f, 0.0f);
    EXPECT_NEAR(hip->FindParmByCode(3)->GetValue(), -std::atan2(0.1f, 0.2f) / 2.0f * 57.29578f, 0.02f);
    EXPECT_EQ(hip->FindParmByCode(2)->GetValue(), 0.0f);
}
