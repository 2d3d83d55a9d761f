// An actor's origin, end point and offsets: the six offset channels, setting the offset with and
// without the original, the hip's end point and moving a body part's bone.
#include "QEngine/QEActor3D.h"

#include "Base/BMatrix.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/SceneFixtures.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Channel codes in list order, so that a test can compare the whole sequence at once.
std::vector<int> Codes(const QEActor3D* actor)
{
    std::vector<int> codes;
    for (int32_t i = 1; i <= actor->mParmList->Count(); ++i)
        codes.push_back(static_cast<QEParm*>(actor->mParmList->NthItem(i))->GetChannelCode());
    return codes;
}

TEST(QEActor3DPoints, OffsetChannelsCarryTheOrigin)
{
    LayerScene s;
    s.actor->AddStandardParms(nullptr);
    const VERTEX p = {1, 2, 3};
    // The origin is split over six channels around the standard ones: 17, 19, 21 at the front hold
    // it as given and 18, 20, 22 at the end hold it negated. With the channels between them at
    // rest the two triples cancel, 1 - 1 = 0 along x.
    s.actor->AddOffset(&p);
    EXPECT_EQ(Codes(s.actor), (std::vector<int>{17, 19, 21, 1, 2, 3, 10, 7, 8, 9, 4, 5, 6, 18, 20, 22}));
    const float values[] = {1, 2, 3, -1, -2, -3};
    const int codes[] = {17, 19, 21, 18, 20, 22};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(s.actor->FindParmByCode(codes[i])->GetValue(), values[i]) << codes[i];
        EXPECT_EQ(s.actor->FindParmByCode(codes[i])->GetInitValue(), values[i]) << codes[i];
    }
    EXPECT_FLOAT_EQ(s.actor->mOriginalOrigin.z, 3.0f);
    EXPECT_FLOAT_EQ(s.actor->mInitOriginalOrigin.y, 2.0f);
    // The origin turns the rotations about it: (1, 2, 3) stays put.
    s.actor->CalcLocalMat();
    VERTEX moved;
    MAT_VertTransform(&p, &moved, 1, s.actor->mLocalMatrix);
    EXPECT_FLOAT_EQ(moved.x, 1.0f);

    VERTEX origin, offset;
    s.actor->GetOrigin(&origin);
    s.actor->GetOffset(&offset);
    EXPECT_EQ(origin.y, offset.y);
    const VERTEX q = {4, 5, 6};
    // Sets the origin without touching the offset channels or the original: channel 17 still reads
    // 1.
    s.actor->SetOrigin(&q);
    EXPECT_EQ(s.actor->FindParmByCode(17)->GetValue(), 1.0f);
    EXPECT_FLOAT_EQ(s.actor->mOriginalOrigin.x, 1.0f);
    // This call does write the channels, 4 at the front and -6 for z at the end. The false keeps
    // the original origin, which is what lets the reset below return to 1.
    s.actor->SetOffset(&q, false);
    EXPECT_EQ(s.actor->FindParmByCode(17)->GetValue(), 4.0f);
    EXPECT_EQ(s.actor->FindParmByCode(22)->GetValue(), -6.0f);
    EXPECT_FLOAT_EQ(s.actor->mOrigin.y, 5.0f);
    EXPECT_FLOAT_EQ(s.actor->mOriginalOrigin.x, 1.0f);  // not as original
    s.actor->ResetOriginToOriginal();
    EXPECT_FLOAT_EQ(s.actor->mOrigin.x, 1.0f);
    EXPECT_EQ(s.actor->FindParmByCode(17)->GetValue(), 1.0f);
}

TEST(QEActor3DPoints, TheHipPointsDownItsFirstAxis)
{
    LayerScene s;
    QEActor3D* hip = s.NewActor("hip:1");
    // The order "yzx" makes y the first axis, so the hip's end point lies 0.1 below its origin: 1
    // - 0.1 = 0.9.
    hip->AddStandardParms("yzx");
    hip->mOrigin = {0, 1, 0};
    VERTEX o, e, sp;
    hip->PlaceSpacePoints(&o, &e, &sp);
    EXPECT_FLOAT_EQ(hip->mEndPoint.y, 0.9f);
    EXPECT_FLOAT_EQ(e.y, 0.9f);
    EXPECT_FLOAT_EQ(o.y, 1.0f);
    // Another body part takes its end point from its first body-part child.
    QEActor3D* thigh = s.NewActor("lThigh");
    QEActor3D* shin = s.NewActor("lShin");
    // The link is made by hand in both directions, since the end point is found through the child
    // list.
    shin->mParent = thigh;
    thigh->mChildList->Append(shin);
    shin->mOrigin = {0.1f, 0.5f, 0};
    // The three outputs may be null; the actor's own end point is updated all the same, here to
    // the shin's origin.
    thigh->PlaceSpacePoints(nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(thigh->mEndPoint.y, 0.5f);
    // Wiped so that the value checked next must come from CalcWorldSpaceEndPoints.
    thigh->mEndPoint = {0, 0, 0};
    thigh->CalcWorldSpaceEndPoints();
    EXPECT_FLOAT_EQ(thigh->mEndPoint.x, 0.1f);
}

TEST(QEActor3DPoints, MovingABone)
{
    LayerScene s;
    QEFigure figure(QESceneObject::kFigureID, &s.scene, nullptr);
    QEActor3D* upper = s.NewActor("lShldr");
    QEActor3D* fore = s.NewActor("lForeArm");
    QEActor3D* hand = s.NewActor("lHand");
    fore->mParent = upper;
    upper->mChildList->Append(fore);
    hand->mParent = fore;
    fore->mChildList->Append(hand);
    // Moving a bone works inside a figure, so the three parts are given one directly, without
    // going through its actor list.
    for (QEActor3D* a : {upper, fore, hand})
        a->mFigure = &figure;
    fore->mOrigin = {1, 0, 0};
    fore->mEndPoint = {2, 0, 0};
    hand->mOrigin = {2, 0, 0};
    float m[4][4];
    MAT_Translate(0, 0.5f, 0, m);
    // The bone from (1, 0, 0) to (2, 0, 0) moves up by 0.5. The hand's origin goes to (2, 0.5, 0),
    // and the upper arm, which must still meet the forearm, now ends at (1, 0.5, 0).
    fore->TransformBone(m, true, true);
    EXPECT_FLOAT_EQ(fore->mOrigin.y, 0.5f);
    EXPECT_FLOAT_EQ(fore->mOriginalOrigin.y, 0.5f);
    EXPECT_FLOAT_EQ(fore->mEndPoint.y, 0.5f);
    EXPECT_FLOAT_EQ(fore->mOriginalEndPoint.x, 2.0f);
    EXPECT_FLOAT_EQ(hand->mOrigin.y, 0.5f);     // children move along
    EXPECT_FLOAT_EQ(upper->mEndPoint.y, 0.5f);  // the single child's origin
    EXPECT_FLOAT_EQ(upper->mEndPoint.x, 1.0f);

    QEActor3D* prop = new QEActor3D(QESceneObject::kPropID, &s.scene, nullptr);
    s.scene.AddActorToEnd(prop, 0, 0);
    // The prop is in the figure, so its type alone makes the call do nothing; the next actor is a
    // body part and lacks the figure instead.
    prop->mFigure = &figure;
    prop->mOrigin = {3, 3, 3};
    prop->TransformBone(m, true, true);
    EXPECT_FLOAT_EQ(prop->mOrigin.y, 3.0f);  // not a body part
    QEActor3D* loose = s.NewActor("free");
    loose->TransformBone(m, true, true);
    EXPECT_FLOAT_EQ(loose->mOrigin.y, 0.0f);  // outside a figure
    // The figure is declared after the scene and so is destroyed before it. The pointers are
    // cleared so that no actor still refers to it by then.
    for (QEActor3D* a : {upper, fore, hand, prop})
        a->mFigure = nullptr;
}

}  // namespace
