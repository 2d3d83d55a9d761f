// The joint deformers of an actor: joint, twist, smooth-scale and curve pairs with their
// other-side copies, the finders and mirroring; the rotation order with its restructuring of both
// sides, the guessed order, joint alignment along the bone, the space point and the orientation
// frame.
#include "QEngine/QEActor3D.h"

#include "Base/BMatrix.h"
#include "QEngine/QEDeformerParm.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEJointParm.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESmoothScaleParm.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Limb {
    Limb()
    {
        upper = s.NewActor("lUpArm");
        fore = s.NewActor("lForeArm");
        Parent(upper, s.actor);
        Parent(fore, upper);
        for (QEActor3D* a : {s.actor, upper, fore})
            a->AddStandardParms(nullptr);
    }
    static void Parent(QEActor3D* child, QEActor3D* parent)
    {
        child->DetachFromParent();
        child->mParent = parent;
        parent->mChildList->Append(child);
    }
    // The internal names of the actor's deformer channels in list order.
    static std::vector<std::string> Deformers(const QEActor3D* a)
    {
        std::vector<std::string> names;
        QEForEachChannel(a, [&](QEParm* p) {
            if (QEIsDeformerParm(p))
                names.push_back(p->GetInternalName());
        });
        return names;
    }
    static std::vector<int> RotationOrder(const QEActor3D* a)
    {
        long order[3];
        a->GetGimbal(order, nullptr, nullptr, nullptr);
        return {static_cast<int>(order[0]), static_cast<int>(order[1]), static_cast<int>(order[2])};
    }
    static std::vector<float> Angles(QEParm* p)
    {
        auto* j = dynamic_cast<QEJointParm*>(p);
        if (j == nullptr)
            return {};
        float a[4];
        j->GetJointAngles(&a[0], &a[1], &a[2], &a[3]);
        return {a[0], a[1], a[2], a[3]};
    }

    LayerScene s;  // s.actor ("chest") is the limb's top
    QEActor3D* upper;
    QEActor3D* fore;
};

TEST(QEActor3DJoints, PairsHaveTheirCopyOnTheParent)
{
    Limb l;
    QEParm* twist = l.fore->CreateTwist(1);
    ASSERT_NE(twist, nullptr);
    EXPECT_STREQ(twist->GetInternalName(), "twisty");
    EXPECT_EQ(twist->GetChannelCode(), 34);
    EXPECT_EQ(twist->mFlags, kParmHidden);
    EXPECT_EQ(l.fore->mParmList->LastItem(), twist);
    auto* copy = dynamic_cast<QEDeformerParm*>(static_cast<QEParm*>(l.upper->mParmList->LastItem()));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetInternalName(), "lForeArm_twisty");
    EXPECT_EQ(copy->GetChannelCode(), 34);
    EXPECT_EQ(copy->mFlags, 0x101u);
    EXPECT_EQ(copy->GetOtherActor(), l.fore);
    EXPECT_EQ(FindOtherJoint(l.upper, static_cast<QEDeformerParm*>(twist)), copy);

    QEParm* joint = l.fore->CreateJoint(2);
    ASSERT_NE(joint, nullptr);
    EXPECT_STREQ(static_cast<QEParm*>(l.upper->mParmList->FirstItem())->GetInternalName(), "lForeArm_jointz");
    EXPECT_EQ(Limb::Angles(joint), (std::vector<float>{270, 180, 90, 0}));

    // The finder takes only the own channel of exactly that name.
    l.fore->CreateJoint(1);
    l.upper->mOrigin = {0, 1, 0};
    EXPECT_EQ(l.upper->FindItsJointTwistByCode(31), nullptr);  // only "lForeArm_jointy" there
    EXPECT_STREQ(l.fore->FindItsJointTwistByCode(31)->GetInternalName(), "jointy");
    EXPECT_EQ(l.fore->FindItsJointTwistByCode(29), nullptr);
    EXPECT_EQ(l.fore->FindItsJointTwistByCode(36), nullptr);

    // Excluded parents and axes make nothing.
    QEActor3D* hip = l.s.NewActor("hip");
    QEActor3D* body = l.s.NewActor("BODY:1");
    Limb::Parent(hip, body);
    const int32_t before = hip->mParmList->Count() + body->mParmList->Count();
    EXPECT_EQ(hip->CreateJoint(0), nullptr);
    EXPECT_EQ(hip->CreateCurve(), nullptr);
    EXPECT_EQ(l.fore->CreateTwist(3), nullptr);
    EXPECT_EQ(hip->mParmList->Count() + body->mParmList->Count(), before);
    QEParm* curve = l.fore->CreateCurve();
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->GetChannelCode(), 45);
    EXPECT_FLOAT_EQ(curve->GetValue(), 1.0f);
}

TEST(QEActor3DJoints, SmoothScaleZonesLieBetweenTheMidpoints)
{
    struct Case {
        float own, parent;  // x midpoints
        float zones[4], copyZones[4];
    };
    const Case cases[] = {
        {1.0f, 0.4f, {0.5998f, 0.8002f, 99, 100}, {-100, -99, 0.5998f, 0.8002f}},
        {0.5f, 0.5f, {-100, -99, 0.5f, 0.5f}, {0.5f, 0.5f, 99, 100}},
        {0.2f, 0.8f, {-100, -99, 0.3998f, 0.6002f}, {0.3998f, 0.6002f, 99, 100}},
    };
    for (const Case& c : cases) {
        Limb l;
        l.fore->mOrigin = {c.own - 0.1f, 0, 0};
        l.fore->mEndPoint = {c.own + 0.1f, 0, 0};
        l.upper->mOrigin = l.upper->mEndPoint = {c.parent, 0, 0};
        auto* own = dynamic_cast<QESmoothScaleParm*>(l.fore->CreateSmoothScale(0));
        ASSERT_NE(own, nullptr);
        auto* copy = dynamic_cast<QESmoothScaleParm*>(static_cast<QEParm*>(l.upper->mParmList->LastItem()));
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(own->GetInternalName(), "lUpArm_smooX");
        EXPECT_STREQ(copy->GetInternalName(), "lForeArm_smooX");
        EXPECT_EQ(copy->mFlags, 0x101u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(own->mZones4[i], c.zones[i], 1e-5f) << c.own << " " << i;
            EXPECT_NEAR(copy->mZones4[i], c.copyZones[i], 1e-5f) << c.own << " " << i;
        }
        // Mirroring the own channel onto the copy gives the copy's zones again.
        copy->SetZones(0, 0, 0, 0);
        actorCopyFlippedScaleInfo(l.upper, own);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(copy->mZones4[i], c.copyZones[i], 1e-5f) << c.own << " " << i;
    }
}

TEST(QEActor3DJoints, RecenteringReachesBothSidesInAFigure)
{
    Limb l;
    auto* joint = static_cast<QEDeformerParm*>(l.fore->CreateJoint(0));
    auto* copy = FindOtherJoint(l.upper, joint);
    ASSERT_NE(copy, nullptr);
    const VERTEX centre = {1, 2, 3};
    l.fore->RecenterJoints(&centre);  // no figure: nothing
    EXPECT_EQ(joint->mCenter[0], 0.0f);
    QEFigure figure(QESceneObject::kFigureID, &l.s.scene, nullptr);
    for (QEActor3D* a : {l.s.actor, l.upper, l.fore})
        figure.mActorList.Append(a);
    l.fore->mFigure = &figure;
    l.fore->RecenterJoints(&centre);
    EXPECT_EQ(joint->mCenter[1], 2.0f);
    EXPECT_EQ(copy->mCenter[2], 3.0f);
    const VERTEX other = {5, 5, 5};
    setDeformCenter(copy, const_cast<VERTEX*>(&other));  // a copy keeps its centre
    EXPECT_EQ(copy->mCenter[0], 1.0f);
    setDeformCenter(joint, const_cast<VERTEX*>(&other));
    EXPECT_EQ(joint->mCenter[0], 5.0f);
    l.fore->mFigure = nullptr;
}

TEST(QEActor3DGimbal, ChangingTheOrderRestructuresBothSides)
{
    Limb l;
    EXPECT_EQ(Limb::RotationOrder(l.fore), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(l.fore->SetGimbal(0, 1, 2, false, false), 2);  // nothing to do

    l.fore->mOrigin = {0, 0, 0};
    l.fore->mEndPoint = {0, 0.3f, 0};
    EXPECT_EQ(l.fore->SetGimbal(1, 0, 2, true, false), 1);
    EXPECT_EQ(Limb::RotationOrder(l.fore), (std::vector<int>{1, 0, 2}));
    // In memory the axis channels stand in rotation order, the smooth scale before them.
    EXPECT_EQ(Limb::Deformers(l.fore),
              (std::vector<std::string>{"lUpArm_smooY", "twisty", "jointx", "jointz"}));
    EXPECT_EQ(l.fore->FindItsJointTwistByCode(34)->GetChannelCode(), 34);
    const std::vector<std::string> copies = Limb::Deformers(l.upper);
    for (const char* name : {"lForeArm_twisty", "lForeArm_jointx", "lForeArm_jointz", "lForeArm_smooY"})
        EXPECT_NE(std::find(copies.begin(), copies.end(), name), copies.end()) << name;
    auto* active = dynamic_cast<QESmoothScaleParm*>(l.fore->FindParmByInternalName("lUpArm_smooY"));
    ASSERT_NE(active, nullptr);
    EXPECT_TRUE(active->mPreScale);
    EXPECT_EQ(active->mAxis, 1);
    // The bone runs along +y: the joints of x and z get reference 315.
    EXPECT_EQ(Limb::Angles(l.fore->FindItsJointTwistByCode(30)), (std::vector<float>{225, 135, 45, 315}));

    // Files hold the axis channels in reverse order; memory in rotation order again.
    ReverseJointsFromGimbals(l.fore);
    EXPECT_EQ(Limb::Deformers(l.fore),
              (std::vector<std::string>{"lUpArm_smooY", "jointz", "jointx", "twisty"}));
    MatchJointsToGimbals(l.fore);
    EXPECT_EQ(Limb::Deformers(l.fore),
              (std::vector<std::string>{"lUpArm_smooY", "twisty", "jointx", "jointz"}));

    // The same order again with create re-initialises and answers 0; missing rotations answer 3.
    EXPECT_EQ(l.fore->SetGimbal(1, 0, 2, true, false), 0);
    l.fore->DeleteParm(l.fore->FindParmByCode(3));
    EXPECT_EQ(l.fore->SetGimbal(2, 0, 1, true, false), 3);
}

TEST(QEActor3DGimbal, TheGuessedOrderFollowsTheLargestComponent)
{
    struct Case {
        VERTEX end;
        std::vector<int> order;
    };
    const Case cases[] = {
        {{0, 0.2f, 0.01f}, {1, 2, 0}},
        {{0.1f, 0.1f, 0}, {1, 2, 0}},  // a tie puts y first
        {{-0.3f, 0.1f, 0}, {0, 1, 2}},
        {{0, 0.1f, 0.3f}, {2, 1, 0}},
    };
    for (const Case& c : cases) {
        Limb l;
        l.fore->mOrigin = {0, 0, 0};
        l.fore->mEndPoint = c.end;
        l.fore->GuessProperGimbal();
        EXPECT_EQ(Limb::RotationOrder(l.fore), c.order) << c.end.x << " " << c.end.y;
        EXPECT_EQ(l.fore->mInitOriginalEndPoint.x, c.end.x);
    }
}

TEST(QEActor3DGimbal, JointsAlignAlongTheBone)
{
    struct Case {
        long order[3];
        VERTEX end;
        std::vector<float> angles;  // of both joints
    };
    const Case cases[] = {
        {{0, 1, 2}, {-0.3f, 0, 0}, {315, 225, 135, 45}},
        {{1, 0, 2}, {0, 0.3f, 0}, {225, 135, 45, 315}},
        {{2, 0, 1}, {0, 0, -0.3f}, {135, 45, 315, 225}},  // x: 225, y: 135; checked below
    };
    for (const Case& c : cases) {
        Limb l;
        l.fore->mOrigin = {0.5f, 0.5f, 0.5f};
        l.fore->mEndPoint = {0.5f + c.end.x, 0.5f + c.end.y, 0.5f + c.end.z};
        l.fore->SetGimbal(c.order[0], c.order[1], c.order[2], true, false);
        l.fore->AutoAlignJoints(false);
        auto* twist =
            dynamic_cast<QEJointParm*>(l.fore->FindItsJointTwistByCode(33 + static_cast<int>(c.order[0])));
        ASSERT_NE(twist, nullptr);
        const float o = 0.5f;  // the origin along the twist axis
        EXPECT_FLOAT_EQ(twist->mTwistStart, o);
        EXPECT_FLOAT_EQ(twist->mTwistEnd, o + c.end.x + c.end.y + c.end.z);
        EXPECT_FLOAT_EQ(twist->mCenter[1], 0.5f);
        QEParm* first = l.fore->FindItsJointTwistByCode(30 + static_cast<int>(c.order[1]));
        QEParm* second = l.fore->FindItsJointTwistByCode(30 + static_cast<int>(c.order[2]));
        if (c.order[0] == 2) {
            EXPECT_EQ(Limb::Angles(first), (std::vector<float>{135, 45, 315, 225}));   // x, -z: 225
            EXPECT_EQ(Limb::Angles(second), (std::vector<float>{45, 315, 225, 135}));  // y, -z: 135
        } else {
            EXPECT_EQ(Limb::Angles(first), c.angles);
            EXPECT_EQ(Limb::Angles(second), c.angles);
        }
    }
}

TEST(QEActor3DGimbal, TheSpacePointLiesBesideTheBone)
{
    struct Case {
        VERTEX end;
        VERTEX expected;
    };
    const Case cases[] = {
        {{0, 1, 0}, {0.15f, 0.5f, 0}},   // least along z: (uy, -ux, 0)
        {{1, 0, 0}, {0.5f, -0.15f, 0}},  // a tie between y and z: z
        {{0, 0, 2}, {-0.15f, 0, 1}},     // y ties x: y, (-uz, 0, ux)
    };
    for (const Case& c : cases) {
        QEActor3D a(QESceneObject::kBodyPartID, nullptr, nullptr);
        a.mOrigin = {0, 0, 0};
        a.mEndPoint = c.end;
        a.MakeSpacePoint();
        EXPECT_NEAR(a.mSpacePoint.x, c.expected.x, 1e-6f) << c.end.z;
        EXPECT_NEAR(a.mSpacePoint.y, c.expected.y, 1e-6f) << c.end.z;
        EXPECT_NEAR(a.mSpacePoint.z, c.expected.z, 1e-6f) << c.end.z;
    }
}

TEST(QEActor3DGimbal, TheOrientationFrameTurnsAboutTheOrigin)
{
    Limb l;
    QEActor3D* a = l.fore;
    a->mOrigin = {1, 0, 0};
    EXPECT_TRUE(a->SetOrientation(0, 0, 90, false));
    EXPECT_TRUE(a->mFlags & kActorOwnOrientation);
    // The frame and its inverse undo each other and keep the origin in place.
    float both[4][4];
    MAT_Concat4x3(a->mOrientationMatrix, a->mInvOrientationMatrix, both);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(both[r][c], r == c ? 1.0f : 0.0f, 1e-6f);
    VERTEX o = a->mOrigin, moved;
    MAT_VertTransform(&o, &moved, 1, a->mOrientationMatrix);
    EXPECT_NEAR(moved.x, 1.0f, 1e-6f);
    EXPECT_NEAR(moved.y, 0.0f, 1e-6f);
    float rotation[4][4];
    a->GetOrientationRotationMatrix(rotation);
    EXPECT_NEAR(rotation[3][0], 0.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(rotation[0][1]), 1.0f, 1e-6f);  // x turned onto y

    EXPECT_TRUE(a->SetOrientation(0, 0, 0, false));
    EXPECT_FALSE(a->mFlags & kActorOwnOrientation);
    EXPECT_EQ(a->mOrientationMatrix[3][0], 0.0f);
    a->GetOrientationRotationMatrix(rotation);
    EXPECT_EQ(rotation[0][0], 1.0f);

    // A bone along -x with order x, y, z is already aligned (the axis turned to match).
    a->mOrigin = {0, 0, 0};
    a->mEndPoint = {-1, 0, 0};
    EXPECT_TRUE(a->AlignOrientationToChild());
    EXPECT_NEAR(a->mOrientation[0], 0.0f, 1e-4f);
    EXPECT_NEAR(a->mOrientation[1], 0.0f, 1e-4f);
    EXPECT_NEAR(a->mOrientation[2], 0.0f, 1e-4f);
    EXPECT_FALSE(a->mFlags & kActorOwnOrientation);
    // Along +y the x axis turns a quarter about z.
    a->mEndPoint = {0, 2, 0};
    a->AlignOrientationToChild();
    EXPECT_NEAR(std::fabs(a->mOrientation[2]), 90.0f, 0.02f);  // the engine's angle extraction
}

TEST(QEActor3DJoints, ABodyPartBentByItsJointIsWrittenPosed)
{
    Limb l;
    Restore<uint8_t> bend(gBendParts);
    gBendParts = 1;
    QEFigure figure(QESceneObject::kFigureID, &l.s.scene, nullptr);
    l.fore->mFigure = &figure;
    // Two strips along y in the plane x = 0: above the joint (angle 90 about z, full weight) and
    // below it (angle 270, no weight).
    std::vector<VERTEX> v;
    for (float y : {0.25f, 0.5f, 0.75f, 1.0f, -0.25f, -0.5f, -0.75f, -1.0f})
        for (float z : {-0.1f, 0.1f})
            v.push_back({0, y, z});
    std::vector<std::vector<int32_t>> quads;
    for (int strip = 0; strip < 2; ++strip)
        for (int k = 0; k < 3; ++k) {
            const int a = strip * 8 + k * 2;
            quads.push_back({a, a + 1, a + 3, a + 2});
        }
    GeomPtr mesh(MakeMeshFromLists(v, quads));
    l.fore->mGeom = mesh.get();
    ASSERT_TRUE(l.fore->InitDList());
    auto* joint = dynamic_cast<QEJointParm*>(l.fore->CreateJoint(2));
    ASSERT_NE(joint, nullptr);
    joint->RecalcZones();
    l.fore->FindParmByCode(3)->SetValue(90.0f);
    l.upper->ApplyParms();
    l.fore->SetChanged(true);
    ASSERT_EQ(l.fore->ComputeWorldSpaceVerts(false), 0);
    const VERTEX* world = l.fore->mEdgeList->workVerts;
    // The upper strip turned a quarter about z through the origin, the lower one stayed.
    for (size_t i = 0; i < v.size(); ++i) {
        const bool upper = v[i].y > 0.0f;
        EXPECT_NEAR(world[i].x, upper ? -v[i].y : 0.0f, 1e-3f) << i;
        EXPECT_NEAR(world[i].y, upper ? 0.0f : v[i].y, 1e-3f) << i;
        EXPECT_NEAR(world[i].z, v[i].z, 1e-5f) << i;
    }

    if (!testtools::HaveTool("assimp"))
        GTEST_SKIP() << "assimp-utils is not installed (tools/install-deps)";
    TempFolder folder;
    const std::string path = folder / "bent.obj";
    VERTEX* own = mesh->verts;
    mesh->verts = l.fore->mEdgeList->workVerts;
    const int written = GEOM_WriteWavefrontObjFile(path.c_str(), mesh.get());
    mesh->verts = own;
    ASSERT_EQ(written, 1);
    const testtools::ToolResult r = testtools::RunTool({"assimp", "info", path, "-r"}, 60);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Faces:              6"), std::string::npos) << r.out;
    // Highest x and y: the lower strip's x = 0 and the turned strip's y = 0; z up to 0.1.
    const size_t at = r.out.find("Maximum point");
    ASSERT_NE(at, std::string::npos) << r.out;
    float mx = 0, my = 0, mz = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, "Maximum point (%f %f %f)", &mx, &my, &mz), 3) << r.out;
    EXPECT_NEAR(mx, 0.0f, 1e-3f) << r.out;
    EXPECT_NEAR(my, 0.0f, 1e-3f) << r.out;
    EXPECT_NEAR(mz, 0.1f, 1e-5f) << r.out;
    l.fore->mFigure = nullptr;
    l.fore->FreeDList();
    l.fore->mGeom = nullptr;
}

TEST(QEActor3DJoints, MovingTheBoneCarriesBothSidesOfItsJoints)
{
    Limb l;
    QEFigure figure(QESceneObject::kFigureID, &l.s.scene, nullptr);
    for (QEActor3D* a : {l.s.actor, l.upper, l.fore}) {
        figure.mActorList.Append(a);
        a->mFigure = &figure;
    }
    auto* joint = static_cast<QEDeformerParm*>(l.fore->CreateJoint(0));
    auto* copy = FindOtherJoint(l.upper, joint);
    ASSERT_NE(copy, nullptr);

    // A new original origin centres the own deformers, not the parent-side copies.
    const VERTEX p = {0, 0.5f, 0};
    l.fore->SetOffset(&p, true);
    EXPECT_EQ(joint->mCenter[1], 0.5f);
    EXPECT_EQ(copy->mCenter[1], 0.0f);

    // Moving the bone re-centres both sides at the moved origin.
    float up[4][4];
    MAT_Translate(0, 1, 0, up);
    l.fore->TransformBone(up, true, true);
    EXPECT_FLOAT_EQ(l.fore->mOrigin.y, 1.5f);
    EXPECT_FLOAT_EQ(joint->mCenter[1], 1.5f);
    EXPECT_FLOAT_EQ(copy->mCenter[1], 1.5f);
    EXPECT_FLOAT_EQ(l.upper->mEndPoint.y, 1.5f);  // its only body-part child's origin
    for (QEActor3D* a : {l.s.actor, l.upper, l.fore})
        a->mFigure = nullptr;
}

TEST(QEActor3DJoints, TheFrameFollowsTheOrigin)
{
    Limb l;
    QEActor3D* a = l.fore;
    const VERTEX start = {1, 0, 0};
    a->AddOffset(&start);
    a->SetOrientation(0, 0, 90, false);
    const VERTEX moved = {2, 0, 0};
    a->SetOffset(&moved, false);
    VERTEX out;
    MAT_VertTransform(&moved, &out, 1, a->mOrientationMatrix);
    EXPECT_NEAR(out.x, 2.0f, 1e-6f);  // the new origin is the frame's fixed point
    EXPECT_NEAR(out.y, 0.0f, 1e-6f);
}

TEST(QEActor3DGimbal, SmoothScalesEndUpBeforeTheAxisChannels)
{
    Limb l;
    // Rotation channels in list order z, x, y read as that order.
    l.fore->mParmList->MoveToIndex(l.fore->FindParmByCode(3), 1);
    EXPECT_EQ(Limb::RotationOrder(l.fore), (std::vector<int>{2, 0, 1}));
    l.fore->mParmList->MoveToIndex(l.fore->FindParmByCode(3), 3);
    EXPECT_EQ(Limb::RotationOrder(l.fore), (std::vector<int>{0, 1, 2}));

    l.fore->mEndPoint = {0.3f, 0, 0};
    l.fore->SetGimbal(0, 1, 2, true, false);
    // With two more smooth scales at the end of the list, all three come out in reverse before the
    // axis channels (each is sent to the end, then each put at the first axis channel's place).
    QEParm* s1 = l.fore->CreateSmoothScale(1);
    QEParm* s2 = l.fore->CreateSmoothScale(2);
    ASSERT_NE(s1, nullptr);
    ASSERT_NE(s2, nullptr);
    EXPECT_EQ(l.fore->mParmList->LastItem(), s2);
    s1->SetName("S1");
    s2->SetName("S2");
    l.fore->FindParmByInternalName("lUpArm_smooX")->SetName("S0");
    l.fore->SetGimbal(0, 1, 2, true, false);
    std::vector<std::string> order;
    QEForEachChannel(l.fore, [&](QEParm* p) {
        if (QEIsDeformerParm(p))
            order.push_back(p->IsKindOf(0x380000) ? p->GetName() : p->GetInternalName());
    });
    ASSERT_EQ(order.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(order.begin() + 3, order.end()),
              (std::vector<std::string>{"twistx", "jointy", "jointz"}));
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3),
              (std::vector<std::string>{"S2", "S1", "S0"}));
}

}  // namespace
