// The actor's channel list: order by channel kind, finders (a localised internal name too),
// values by internal name, selection, change marks and the animation test.
#include "QEngine/QEActor3D.h"

#include "QEngine/QEInterp.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/NameFixtures.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The type given to a new channel decides where AddParm files it, so the order test needs one of
// each kind.
const QESceneObject::ID kPlainParm = 0x80001;
const QESceneObject::ID kMorphTarget = 0x8001d;
const QESceneObject::ID kDeformerProp = 0x8003f;

// Gives each test a body part in a scene of its own. The channels are made by Add and then stay in
// the actor's list until DeleteParm takes them out.
struct ActorParmsTest : ::testing::Test {
    void SetUp() override
    {
        savedMovie = gMovie;
        // The tests set keys as late as frame 20, so the movie is made long enough to hold them.
        scene.mMovie->SetNumbFrames(30, kFrameCountQuiet);
        actor = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
        actor->SetInternalName("lForeArm");
        scene.AddActorToEnd(actor, false, false);
    }
    // A test also calls this by hand to empty the list midway. It deletes item 1 until the count
    // is 0, so a further call finds nothing left to delete, and the actor itself stays in the
    // scene for new channels.
    void TearDown() override
    {
        while (actor->GetParmList()->Count() > 0)
            actor->DeleteParm(static_cast<QEParm*>(actor->GetParmList()->NthItem(1)));
        gMovie = savedMovie;
    }
    // The channel is set up with a null actor; AddParm fills in the owner. With keepOrder set the
    // channel goes to the end whatever its type.
    QEParm* Add(const char* name, QESceneObject::ID type = kPlainParm, int code = 1, bool keepOrder = false)
    {
        QEParm* parm = new QEParm(type, &scene, nullptr);
        parm->IParm(name, 0, code, nullptr, 0);
        actor->AddParm(parm, keepOrder);
        return parm;
    }
    // Joins the channel names with blanks in list order, so that a whole order can be compared as
    // one string. List items count from 1.
    std::string Order() const
    {
        std::string names;
        for (int32_t i = 1; i <= actor->GetParmList()->Count(); ++i)
            names += std::string(i > 1 ? " " : "") +
                     static_cast<QEParm*>(actor->GetParmList()->NthItem(i))->GetName();
        return names;
    }

    QEScene scene{nullptr, nullptr};
    QEActor3D* actor = nullptr;
    QEMovie* savedMovie = nullptr;
};

TEST_F(ActorParmsTest, MorphTargetsFollowTheLastDeformerPropChannel)
{
    Add("a");
    // A deformer channel goes to the front, so the later one comes first: a, then d1 a, then d1 a
    // b, then d2 d1 a b.
    Add("d1", kDeformerProp);
    Add("b");
    Add("d2", kDeformerProp);
    EXPECT_EQ(Order(), "d2 d1 a b");
    Add("m", kMorphTarget, 42);
    EXPECT_EQ(Order(), "d2 d1 m a b");
    Add("kept", kMorphTarget, 42, true);
    EXPECT_EQ(Order(), "d2 d1 m a b kept");
    EXPECT_TRUE(actor->HasTargetParm());

    // Empties the list to show the other case: with no deformer channel to follow, a morph target
    // goes to the very front.
    ActorParmsTest::TearDown();
    Add("a");
    Add("m", kMorphTarget, 42);
    EXPECT_EQ(Order(), "m a");
    EXPECT_EQ(static_cast<QEParm*>(actor->GetParmList()->NthItem(1))->GetActor(), actor);
    EXPECT_TRUE(scene.mFlags & kSceneParmsChanged);
}

TEST_F(ActorParmsTest, InternalNamesAreFoundInTheirLocalForm)
{
    InstalledStringTable table(ShippedStringTables(), "English");
    ASSERT_TRUE(table.Ready());
    QEParm* xrot = Add("xrot", kPlainParm, 1);
    QEParm* bend = Add("bend", kPlainParm, 4);
    // The channel is stored as "xrot" and shown as "xRotate". Either form finds it and case does
    // not matter, while a name without a channel, or a null one, gives null.
    EXPECT_EQ(actor->FindParmByInternalName("xrot"), xrot);
    EXPECT_EQ(actor->FindParmByInternalName("XROT"), xrot);
    EXPECT_EQ(actor->FindParmByInternalName("xRotate"), xrot);  // the shipped English text
    EXPECT_EQ(actor->FindParmByInternalName("Bend"), bend);
    EXPECT_EQ(actor->FindParmByInternalName("yRotate"), nullptr);
    EXPECT_EQ(actor->FindParmByInternalName(nullptr), nullptr);
    EXPECT_EQ(actor->FindParmByName("BEND"), bend);
    EXPECT_EQ(actor->FindParmByName(""), nullptr);
    EXPECT_EQ(actor->FindParmByCode(4), bend);

    // Written under the shown name and read back under the stored one: both must reach the same
    // channel.
    actor->SetParmValue("xRotate", 12.5f);
    float value = 0.0f;
    EXPECT_EQ(actor->GetParmValue("xrot", &value), 0);
    EXPECT_FLOAT_EQ(value, 12.5f);
    // A value the lookup could not have produced: a failed search returns -1 and must leave the
    // caller's variable alone.
    value = -1.0f;
    EXPECT_EQ(actor->GetParmValue("nothing", &value), -1);
    EXPECT_FLOAT_EQ(value, -1.0f);
    actor->SetParmMinValue("bend", -5.0f, true);
    actor->SetParmMaxValue("bend", 5.0f, false);
    EXPECT_FLOAT_EQ(bend->GetMinValue(), -5.0f);
    EXPECT_FLOAT_EQ(bend->GetMaxValue(), 5.0f);
}

TEST_F(ActorParmsTest, AnimatesOnlyWhenKeysHoldDifferentValues)
{
    QEParm* p = Add("xrot");
    EXPECT_FALSE(actor->Animates());
    // Three keys, one value: having keys is not enough to count as animated.
    p->SetValueFrame(2.0f, 0);
    p->SetValueFrame(2.0f, 10);
    p->SetValueFrame(2.0f, 20);
    ASSERT_EQ(p->GetInterp()->GetNumbKeys(), 3);
    EXPECT_FALSE(actor->Animates());
    // Replaces the key at frame 20, so the values are now 2, 2, 3 and the channel really moves.
    p->SetValueFrame(3.0f, 20);
    EXPECT_TRUE(actor->Animates());
    // A static channel stops the whole actor from animating.
    QEParm* still = Add("yrot");
    // xrot still holds differing keys, so the answer turns false because of this one channel.
    still->GetInterp()->SetStatic(1);
    EXPECT_FALSE(actor->Animates());
}

TEST_F(ActorParmsTest, SelectionMovesOffADeletedChannel)
{
    QEParm* hidden = Add("hidden");
    // The hidden channel is first in the list, so the default selection must step over it to reach
    // a.
    hidden->SetHidden(1);
    QEParm* a = Add("a");
    QEParm* b = Add("b");
    EXPECT_TRUE(actor->CheckParmChanged());
    EXPECT_EQ(actor->GetSelectedParm(), a);
    // Clears the marks, so that the one checked below can come from SelectParm alone.
    actor->SetClean();
    actor->SelectParm(b);
    EXPECT_EQ(actor->GetSelectedParm(), b);
    EXPECT_TRUE(actor->mFlags & kActorSelectedParmChanged);

    QEActor3D other(QESceneObject::kBodyPartID, &scene, nullptr);
    QEParm foreign(kPlainParm, &scene, nullptr);
    // This channel belongs to another actor. Selecting it is refused and b stays selected.
    foreign.IParm("foreign", 0, 1, &other, 0);
    actor->SelectParm(&foreign);
    EXPECT_EQ(actor->GetSelectedParm(), b);

    // Two references to b are set up, the selection and the point-at channel. Deleting b must drop
    // both, or they would point at a channel that is gone.
    actor->SetPointAtParm(b);
    actor->DeleteParm(b);
    EXPECT_EQ(actor->GetSelectedParm(), a);
    EXPECT_EQ(actor->GetPointAtParm(), nullptr);
    // Now the hidden channel is the last one left. It does not qualify, so the selection becomes
    // null.
    actor->DeleteParm(a);
    EXPECT_EQ(actor->GetSelectedParm(), nullptr);
    actor->SelectParm(nullptr);
    EXPECT_EQ(actor->GetSelectedParm(), nullptr);
}

TEST_F(ActorParmsTest, ChangeMarks)
{
    actor->SetClean();
    actor->ValuesChanged();
    // Changed values and changed keys are separate marks; setting the first leaves the second
    // unset.
    EXPECT_TRUE(actor->CheckValuesChanged());
    EXPECT_FALSE(actor->CheckKeysChanged());
    QEParm* p = Add("xrot");
    p->SetValueFrame(1.0f, 5);
    actor->KeysChanged();
    EXPECT_TRUE(actor->CheckKeysChanged());
    EXPECT_TRUE(actor->mFlags & kActorKeysChanged);  // the mark stays
    // The actor's merged curve covers its channels. With one channel it must have that channel's
    // key count.
    EXPECT_EQ(actor->mMergedInterp->GetNumbKeys(), p->GetInterp()->GetNumbKeys());
    actor->SetClean();
    EXPECT_FALSE(actor->CheckValuesChanged());
    EXPECT_FALSE(actor->mFlags & (kActorKeysChanged | kActorSelectedParmChanged));

    // Changed from construction; an actor becoming changed marks its attachments once.
    QEActor3D attached(QESceneObject::kBodyPartID, &scene, nullptr);
    EXPECT_TRUE(actor->Changed());
    actor->mAttachments->Add(&attached);
    attached.SetChanged(false);
    // The actor counted as changed already, so nothing turns over and the attachment is not told.
    actor->SetChanged(true);
    EXPECT_FALSE(attached.Changed());  // it was changed already
    actor->SetChanged(false);
    // Cleared by hand, so that the check below proves the step from unchanged to changed sets it
    // again.
    actor->mFlags &= ~kActorWorldVertsStale;
    actor->SetChanged(true);
    EXPECT_TRUE(attached.Changed());
    EXPECT_TRUE(actor->mFlags & kActorWorldVertsStale);
    // The attached actor is a local of this test while the other one outlives the body, so the
    // link has to go before the local does.
    actor->mAttachments->Remove(&attached);
}

}  // namespace
