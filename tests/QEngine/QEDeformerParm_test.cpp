// The deformer channel base: the current zone and its clamping, sphere factors and null zones,
// default zone matrices, the opposite channel, mirroring from the other side and undo.
#include "QEngine/QEDeformerParm.h"

#include "Base/BMatrix.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEDeformerZone.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/LayerFixtures.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Gives the two overrides empty bodies, so the tests exercise the base class's own handling of
// zones, matrices and undo, with no weights computed.
class TestDeformer : public QEDeformerParm {
public:
    TestDeformer(QEScene* scene, ID id = 0x58002f) : QEDeformerParm(id, scene, nullptr) {}
    void RecalcZones() override {}
    void SetWeights() override {}
};

struct DeformerTest : testing::Test {
    // Makes a channel on owner whose partner is other, and adds it to owner's channel list, where
    // the partner's channel can look it up. Channels made with the defaults share code and id.
    TestDeformer* Make(QEActor3D* owner, QEActor3D* other, int code = 31, QESceneObject::ID id = 0x58002f)
    {
        auto* d = new TestDeformer(&s.scene, id);
        d->IDeformerParm(other, "joint", 1, code, owner, 0);
        owner->AddParm(d);
        return d;
    }
    LayerScene s;
};

TEST_F(DeformerTest, TheCurrentZoneIsClamped)
{
    TestDeformer* d = Make(s.actor, nullptr);
    // Without zones the index is -1, and a failed selection leaves it there.
    EXPECT_EQ(d->CurrentZoneIndex(), -1);
    EXPECT_EQ(d->CurrentZone(), nullptr);
    EXPECT_EQ(d->SetCurrentZoneByIndex(5), nullptr);
    EXPECT_EQ(d->CurrentZoneIndex(), -1);

    QEDeformerZone* first = new QESphereZone();
    d->AddZone(first);
    d->AddZone(new QENullZone());
    EXPECT_EQ(d->mCurrentZone, -1);  // AddZone leaves the index
    // Index 7 is out of range with two zones. Reading the current zone falls back to the first and
    // also writes 0 into the field, so a getter changes state here.
    d->mCurrentZone = 7;
    EXPECT_EQ(d->CurrentZone(), first);
    EXPECT_EQ(d->mCurrentZone, 0);
    // Selecting is stricter than reading: a bad index is refused with null and the old selection
    // stays.
    EXPECT_EQ(d->SetCurrentZoneByIndex(9), nullptr);
    EXPECT_EQ(d->mCurrentZone, 0);

    d->AddZone(new QECapsuleZone());
    // The zones are now sphere, null, capsule at 0, 1, 2. Deleting the last one moves the
    // selection down to index 1.
    QEDeformerZone* second = d->GetZoneByIndex(1);
    d->SetCurrentZoneByIndex(2);
    d->DeleteCurrentZone();
    EXPECT_EQ(d->CurrentZone(), second);
    d->DeleteZones();
    d->AddZone(new QENullZone());
    d->DeleteCurrentZone();
    EXPECT_EQ(d->CurrentZoneIndex(), -1);

    // Unlike AddZone, these two return the new zone's index and select it. The capsule at 0 is
    // therefore not reported as current once the sphere at 1 exists.
    EXPECT_EQ(d->AddCapsuleZone(), 0);
    EXPECT_EQ(d->AddSphereZone(), 1);
    EXPECT_EQ(d->CurrentSphereZone(), d->GetZoneByIndex(1));
    EXPECT_TRUE(d->SphereActive());
    EXPECT_EQ(d->CurrentCapsuleZone(), nullptr);
}

TEST_F(DeformerTest, SphereFactorsAndNullZones)
{
    TestDeformer* d = Make(s.actor, nullptr);
    float inner[4][4], outer[4][4];
    MAT_Scale(2, 2, 2, inner);
    MAT_Scale(3, 3, 3, outer);
    // On a channel without zones the null zone is added and becomes current.
    d->SetNullZoneSphere(inner, true);
    ASSERT_EQ(d->NumZones(), 1);
    auto* null = static_cast<QENullZone*>(d->CurrentNullZone());
    ASSERT_NE(null, nullptr);
    EXPECT_EQ(null->mMatrix[0][0], 2.0f);
    d->SetSphereFactors(outer, outer, false);  // a null zone: the flag only
    EXPECT_FALSE(null->mActive);
    EXPECT_EQ(null->mMatrix[0][0], 2.0f);

    TestDeformer* e = Make(s.actor, nullptr);
    e->SetZoneActive(true);  // no zone yet: a sphere zone with the default matrices
    ASSERT_EQ(e->NumZones(), 1);
    e->SetSphereFactors(inner, outer, true);
    auto* sphere = static_cast<QESphereZone*>(e->CurrentSphereZone());
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->mOuter[1][1], 3.0f);
    // The zone keeps the inverse in step with the matrix: a scale of 2 gives 1/2.
    EXPECT_EQ(sphere->mInverseInner[0][0], 0.5f);
    e->SetNullZoneSphere(inner, true);  // appended; the sphere stays current
    EXPECT_EQ(e->NumZones(), 2);
    EXPECT_EQ(e->CurrentZone(), sphere);
    e->SetZoneActive(false);
    EXPECT_FALSE(e->ZoneActive());
}

TEST_F(DeformerTest, DefaultMatricesWithoutGeometry)
{
    s.actor->mOrigin = {1, 2, 3};
    // The distance from origin to end point is 3 - 2.5 = 0.5, and the expected centre height is 2
    // + 0.5 = 2.5.
    s.actor->mEndPoint = {1, 2, 2.5f};  // r = 0.5
    TestDeformer* d = Make(s.actor, nullptr);
    float inner[4][4], outer[4][4];
    d->ComputeDefaultSphereMats(inner, outer);
    EXPECT_FLOAT_EQ(inner[3][0], 1.0f);
    EXPECT_FLOAT_EQ(inner[3][1], 2.5f);  // the top of the box
    EXPECT_FLOAT_EQ(inner[3][2], 3.0f);
    // A rotation keeps the length of a row, so this measures the scale alone, whichever way the
    // zone is turned. The expected lengths are 1.25 for inner and 1.25 * 1.3 = 1.625 for outer.
    auto rowLength = [](const float m[4][4], int r) {
        return std::sqrt(m[r][0] * m[r][0] + m[r][1] * m[r][1] + m[r][2] * m[r][2]);
    };
    // No rotation channels: the order starts with z, so the zone turns a quarter about y.
    EXPECT_NEAR(inner[0][2], -1.25f, 1e-5f);
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(rowLength(inner, r), 1.25f * 1.0f, 1e-5f);
        EXPECT_NEAR(rowLength(outer, r), 1.25f * 1.3f, 1e-5f);
    }
}

TEST_F(DeformerTest, TheOtherSideAndTheOppositeChannel)
{
    QEActor3D* forearm = s.NewActor("lForeArm");
    QEActor3D* upper = s.NewActor("lShldr");
    TestDeformer* own = Make(forearm, upper, 31);
    TestDeformer* opposite = Make(upper, forearm, 31);
    // A second channel on the same actor with code 32, which the lookup from own must pass over.
    Make(upper, forearm, 32);
    EXPECT_EQ(own->GetOtherDeformerParm(), opposite);
    EXPECT_TRUE(own->NeedsActor(upper));
    EXPECT_FALSE(own->NeedsActor(forearm));

    QEActor3D* right = s.NewActor("rForeArm");
    TestDeformer* mirror = Make(right, nullptr, 31);
    own->mCenter[0] = 0.4f;
    own->mCenter[1] = 0.5f;
    own->mCenter[2] = 0.6f;
    float m[4][4];
    MAT_Translate(2, 1, 0, m);
    // Own has no zone yet, so this creates a sphere zone. The null zone added next makes two, of
    // which the mirrored channel receives one.
    own->SetSphereFactors(m, m, true);
    own->SetNullZoneSphere(m, true);
    mirror->CopyDataFromOtherSide(own, 0);
    EXPECT_FLOAT_EQ(mirror->mCenter[0], -0.4f);
    EXPECT_FLOAT_EQ(mirror->mCenter[2], 0.6f);
    ASSERT_EQ(mirror->NumZones(), 1);  // the null zone stays behind
    auto* turned = static_cast<QESphereZone*>(mirror->GetZoneByIndex(0));
    // Mirroring negates the x column of the matrix: the translation 2 becomes -2 and the x scale 1
    // becomes -1. The code reading such a zone must cope with a reflection.
    EXPECT_FLOAT_EQ(turned->mInner[3][0], -2.0f);
    EXPECT_FLOAT_EQ(turned->mInner[0][0], -1.0f);

    // This channel differs from the source in both id and code, and the copy leaves its centre
    // alone.
    TestDeformer* smooth = Make(right, nullptr, 36, 0x38002d);
    smooth->mCenter[0] = 9.0f;
    smooth->CopyDataFromOtherSide(own, 1);
    EXPECT_FLOAT_EQ(smooth->mCenter[0], 9.0f);

    // The other actor's deletion is noticed.
    s.actors.erase(std::find(s.actors.begin(), s.actors.end(), upper));
    // Both lists let go of the actor before it is deleted, so neither keeps a dangling pointer.
    // Its channels go first, always item 1, since the list shrinks with each deletion.
    s.scene.mActorList.Remove(upper);
    while (upper->mParmList->Count() > 0)
        upper->DeleteParm(static_cast<QEParm*>(upper->mParmList->NthItem(1)));
    delete upper;
    EXPECT_EQ(own->GetOtherActor(), nullptr);
    EXPECT_EQ(own->GetOtherDeformerParm(), nullptr);
}

TEST_F(DeformerTest, UndoCoversCentreAndZones)
{
    TestDeformer* d = Make(s.actor, nullptr);
    d->AddSphereZone();
    d->mCenter[1] = 1.0f;
    d->RememberForUndo();
    EXPECT_TRUE(d->TempUndoSameAsMainData());
    d->mCenter[1] = 2.0f;
    float m[4][4];
    MAT_Scale(4, 4, 4, m);
    // The matrix is changed in place, so the remembered zones must be copies. If they shared this
    // object, the comparison below would see no difference.
    static_cast<QESphereZone*>(d->CurrentZone())->SetInnerMatrix(m);
    EXPECT_FALSE(d->TempUndoSameAsMainData());
    // Undo swaps the remembered data with the current data, so a second call acts as redo and
    // brings back 2 and the scale of 4.
    d->Undo(1);
    EXPECT_EQ(d->mCenter[1], 1.0f);
    EXPECT_NE(static_cast<QESphereZone*>(d->CurrentZone())->mInner[0][0], 4.0f);
    d->Undo(1);
    EXPECT_EQ(d->mCenter[1], 2.0f);
    EXPECT_EQ(static_cast<QESphereZone*>(d->CurrentZone())->mInner[0][0], 4.0f);
    // NaN is unequal to itself, so the comparison reports a difference even right after the state
    // was remembered.
    d->mCenter[0] = std::numeric_limits<float>::quiet_NaN();
    d->RememberForUndo();
    EXPECT_FALSE(d->TempUndoSameAsMainData());
}

}  // namespace
