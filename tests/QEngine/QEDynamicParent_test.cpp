// Dynamic parenting: the six channels an actor gets and keeps, the chains of dynamic-parent
// actors, the solved flag around a frame's computation, the dynamic-parent channel's stored
// translations and how it applies them, and the channel blocks in saved scenes.
#include "QEngine/QEDynamicParent.h"

#include "QEngine/QEActor3D.h"
#include "QEngine/QEDynamicParentParm.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEOtherParms.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneWrite.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qedynamicparent_test {

namespace {

// Tests share a 30-frame scene and reach its dynamic-parent manager through short helpers. The 30
// returns below as the size of the translation array and as the number of frames a recalculation
// visits.
struct DynamicParentTest : ::testing::Test {
    QEDynamicParentsManager& Manager() { return *s.scene.mDynamicParentsManager; }
    // Null when the actor has no channel of this code or when the channel found is of another
    // class, so a test asserts on it before use.
    QEDynamicParentParm* Channel(QEActor3D* a)
    {
        return dynamic_cast<QEDynamicParentParm*>(a->FindParmByCode(QEDynamicParentParm::kChannelCode));
    }
    // Keeps list order, because the order in which the channels are put in is itself tested. The
    // parameter list counts from 1, unlike the chains below, which count from 0.
    std::vector<std::string> ChannelNames(QEActor3D* a)
    {
        std::vector<std::string> names;
        for (int32_t i = 1; i <= a->mParmList->Count(); ++i)
            names.push_back(a->mParmList->NthItem(i)->GetName());
        return names;
    }
    // Copies the actor pointers out, so a result can be compared as plain vectors, with the leaf
    // first in each chain.
    std::vector<std::vector<QEActor3D*>> Chains()
    {
        std::vector<std::vector<QEActor3D*>> out;
        for (int32_t c = 0; c < Manager().NumChains(); ++c) {
            out.emplace_back();
            for (int32_t i = 0; i < Manager().Chain(c)->actors.Count(); ++i)
                out.back().push_back(Manager().Chain(c)->actors[i]);
        }
        return out;
    }
    // Without a parent the actor hangs directly under the universe, which the chains treat as
    // having no parent.
    QEActor3D* Prop(const char* name, QEActor3D* parent = nullptr)
    {
        QEActor3D* a = s.FreeActor(name, {0, 0, 0}, {0, 0, 0}, QESceneObject::kPropID);
        if (parent != nullptr)
            a->SetParentByActor(parent, false, false, true, nullptr, false, false, true, -1);
        return a;
    }
    // The value of every key of the channel.
    static std::vector<float> Keys(QEParm* p)
    {
        // Keys count from 0 here. All of them are returned, so a comparison also notices a key
        // added or lost.
        std::vector<float> out;
        for (int32_t k = 0; k < p->GetInterp()->GetNumbKeys(); ++k)
            out.push_back(p->GetInterp()->GetKey(k)->value);
        return out;
    }

    // Declared before the scene, so the strings are in place when it is built and outlive it.
    ShippedStrings strings;
    FigureScene s{30};
};

}  // namespace

TEST_F(DynamicParentTest, AFreshActorGetsTheSixChannelsOnceEachPutFirstInOrder)
{
    QEActor3D* a = Prop("cup");
    // The actor already has channels of its own, so the tests count from this number and not from
    // zero.
    const size_t before = ChannelNames(a).size();
    // Cleared so that the bit checked below can only come from the addition.
    s.scene.mFlags = 0;
    Manager().AddDynamicParentActor(a);
    EXPECT_TRUE(Manager().Includes(a));
    EXPECT_EQ(Manager().FindActorIndex(a), 0);
    EXPECT_EQ(a->mDynamicParent, 1);
    EXPECT_NE(s.scene.mFlags & kSceneParmsChanged, 0u);
    EXPECT_TRUE(Manager().chainsDirty);

    const std::vector<std::string> names = ChannelNames(a);
    ASSERT_EQ(names.size(), before + 6);
    // The reverse of the order in which they are made: Mass goes in first and each later channel
    // is put in front of it, which leaves Parameters at the head.
    const std::vector<std::string> front = {"Parameters", "Parent Force", "Self Force",
                                            "ParentDamp", "SelfDamp",     "Mass"};
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 6), front) << "each prepended";

    // A subType of -1 means the channel has none to check.
    struct Row {
        const char* name;
        QESceneObject::ID id;
        int32_t code;
        int32_t subType;
        float value;
    };
    // SelfDamp and Self Force share both the type 0x80087 and the code 103, so a search by code
    // cannot tell them apart. Only the name and the subtype (4 and 5) do, which is why the rows
    // are looked up by name.
    const Row rows[] = {{"Mass", 0x80085, 101, -1, 1.0f},        {"SelfDamp", 0x80087, 103, 4, 0.97f},
                        {"ParentDamp", 0x80084, 100, -1, 0.97f}, {"Self Force", 0x80087, 103, 5, 0.1f},
                        {"Parent Force", 0x80083, 99, -1, 0.2f}, {"Parameters", 0x80081, 92, -1, 1.0f}};
    for (const Row& r : rows) {
        QEParm* p = a->FindParmByName(r.name);
        ASSERT_NE(p, nullptr) << r.name;
        EXPECT_EQ(p->GetType(), r.id) << r.name;
        EXPECT_EQ(p->GetChannelCode(), r.code) << r.name;
        EXPECT_FALSE(p->IsHidden()) << r.name;
        // The cast holds only for the rows with a subtype, which are the two simple-float
        // channels; the others are of different classes.
        if (r.subType > 0) {
            EXPECT_EQ(static_cast<QESimpleFloatParm*>(p)->mSubType, r.subType) << r.name;
        }
        for (float v : Keys(p))
            EXPECT_FLOAT_EQ(v, r.value) << r.name;
        EXPECT_STREQ(p->DefaultGroupName().c_str(), "Parameters") << r.name;
    }

    // The second addition changes nothing, not even the channels-changed flag.
    s.scene.mFlags = 0;
    // Cleared by hand, since the first addition had set it; a repeat that marked the chains again
    // would show up below.
    Manager().chainsDirty = false;
    Manager().AddDynamicParentActor(a);
    EXPECT_EQ(ChannelNames(a).size(), before + 6);
    EXPECT_EQ(Manager().actors.Count(), 1);
    EXPECT_EQ(s.scene.mFlags & kSceneParmsChanged, 0u);
    EXPECT_FALSE(Manager().chainsDirty);
}

// Removal only hides the channels and takes the actor off the manager's list. Nothing is deleted,
// so the animation is still there when the actor is added again.
TEST_F(DynamicParentTest, RemovingHidesTheChannelsAndAddingAgainShowsThemWithTheirKeys)
{
    QEActor3D* a = Prop("cup");
    Manager().AddDynamicParentActor(a);
    QEParm* mass = a->FindParmByName("Mass");
    s.Frame(5);
    // A value other than the default 1, set at frame 5, so that freshly made keys could not be
    // mistaken for the kept ones.
    mass->SetValue(3.0f);
    const std::vector<float> keys = Keys(mass);
    const size_t count = ChannelNames(a).size();

    Manager().RemoveDynamicParentActor(a);
    EXPECT_FALSE(Manager().Includes(a));
    // The actor's own flag and the manager's list are separate: after a removal the flag still
    // says 1, so Includes is the one to ask whether the actor takes part.
    EXPECT_EQ(a->mDynamicParent, 1) << "the flag stays";
    EXPECT_EQ(ChannelNames(a).size(), count) << "the channels stay on the actor";
    for (const char* name : {"Mass", "SelfDamp", "ParentDamp", "Self Force", "Parent Force", "Parameters"})
        EXPECT_TRUE(a->FindParmByName(name)->IsHidden()) << name;
    Manager().RemoveDynamicParentActor(a);  // not listed: nothing
    Manager().RemoveDynamicParentActor(nullptr);

    Manager().AddDynamicParentActor(a);
    EXPECT_EQ(ChannelNames(a).size(), count);
    EXPECT_FALSE(mass->IsHidden());
    EXPECT_EQ(Keys(mass), keys);

    // An actor that only has a hidden "Mass" gets the five others and keeps its mass keys.
    QEActor3D* b = Prop("saucer");
    // Built by hand with the code 101 and the name that the manager looks for, and hidden like a
    // channel left by an earlier removal.
    QEParm* own = static_cast<QEParm*>(QEScene::CreateObject(0x80085, &s.scene, nullptr));
    own->IParm("Mass", 1, 101, b, kParmHidden);
    own->SetValueAllKeys(7.0f);
    b->AddParm(own);
    // Counted after the hand-made channel went in, so only five of the six remain to be added.
    const size_t bBefore = ChannelNames(b).size();
    Manager().AddDynamicParentActor(b);
    EXPECT_EQ(ChannelNames(b).size(), bBefore + 5);
    EXPECT_EQ(b->FindParmByCode(101), own);
    EXPECT_FALSE(own->IsHidden());
    // The channel is reused and not set to its default, so its keys hold 7 and not 1.
    for (float v : Keys(own))
        EXPECT_FLOAT_EQ(v, 7.0f);
}

// P has the children Q and S, and Q has the child R. The leaves are R and S, and each gives one
// chain; P ends both, so an actor may belong to more than one chain.
TEST_F(DynamicParentTest, ChainsRunFromEachLeafUpThroughListedAncestors)
{
    QEActor3D* p = Prop("P");
    QEActor3D* q = Prop("Q", p);
    QEActor3D* r = Prop("R", q);
    QEActor3D* t = Prop("S", p);
    for (QEActor3D* a : {p, q, r, t})
        Manager().AddDynamicParentActor(a);
    Manager().ReconstructDynamicChains();
    EXPECT_FALSE(Manager().chainsDirty);
    using Chain = std::vector<QEActor3D*>;
    EXPECT_EQ(Chains(), (std::vector<Chain>{{r, q, p}, {t, p}}));

    // P's parent is the universe: no parent; leaves without geometric children: no child.
    for (int32_t c = 0; c < Manager().NumChains(); ++c) {
        // Q and R are listed themselves, but the parent asked for here is the one above the
        // chain's top, and that is the universe for both chains.
        EXPECT_EQ(Manager().Chain(c)->parent, nullptr);
        EXPECT_EQ(Manager().Chain(c)->child, nullptr);
    }

    // Q taken out: P and R stand alone.
    Manager().RemoveDynamicParentActor(q);
    // Both removals mark the chains as out of date, and SolveDynamics rebuilds them first, so no
    // explicit rebuild is needed here.
    Manager().RemoveDynamicParentActor(t);
    Manager().SolveDynamics(0);
    // R does not join P although P is a listed ancestor: Q lies between them and is no longer
    // listed, which ends the chain at R.
    EXPECT_EQ(Chains(), (std::vector<Chain>{{p}, {r}}));
    // R's chain has Q above it, which has vertices and is not the universe.
    GeomPtr mesh(MakeMeshFromLists({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
    // A chain's parent and child count only when they have geometry, so both Q and the new child
    // get the mesh before the chains are rebuilt.
    ASSERT_EQ(q->SetGeom(mesh.get(), nullptr, false), 0);
    QEActor3D* leafChild = Prop("under R", r);
    ASSERT_EQ(leafChild->SetGeom(mesh.get(), nullptr, false), 0);
    Manager().ReconstructDynamicChains();
    EXPECT_EQ(Manager().Chain(1)->parent, q);
    EXPECT_EQ(Manager().Chain(1)->child, leafChild);
    EXPECT_EQ(Manager().Chain(0)->parent, nullptr) << "P's parent is UNIVERSE";
    // The mesh belongs to the local GeomPtr, which goes away before the fixture's scene does, so
    // both actors let go of it here.
    leafChild->SetGeom(nullptr, nullptr, false);
    q->SetGeom(nullptr, nullptr, false);

    // A deleted actor leaves the list.
    Manager().DeletingProvider(nullptr);  // reported only
    // The actor leaves the scene's list before it is deleted, so the scene does not keep a pointer
    // to it. Its channels go next, and the deletion itself takes it off the manager's list and
    // marks the chains.
    s.scene.mActorList.Remove(r);
    DeleteChannels(r);
    delete r;
    EXPECT_FALSE(Manager().Includes(r));
    EXPECT_TRUE(Manager().chainsDirty);
}

// Walks through each condition on which the translation depends: solved or baked, a stored frame,
// the weight, the channel's value and the owner's orientation flag.
TEST_F(DynamicParentTest, TheChannelAddsItsFrameTranslationOnlyWhileSolvedOrBaked)
{
    QEActor3D* a = Prop("cup");
    QEDynamicParentsManager& m = Manager();
    // With no dynamic-parent actors a solve stays unsolved.
    m.SolveDynamics(0);
    EXPECT_FALSE(m.solved);

    m.AddDynamicParentActor(a);
    QEDynamicParentParm* dp = Channel(a);
    ASSERT_NE(dp, nullptr);
    // SetTranslation stores at the scene's current frame, so 12 is the index checked below.
    s.Frame(12);
    dp->SetTranslation(1.0f, 2.0f, 3.0f);
    ASSERT_EQ(dp->translations.Count(), 30);
    // The first store sizes the array for all 30 frames and leaves the rest at zero, as the
    // neighbour at 11 shows.
    EXPECT_EQ(dp->translations[12].y, 2.0f);
    EXPECT_EQ(dp->translations[11].x, 0.0f);
    // A baked channel is frozen: the 9s are dropped and the 1 stored before stays.
    dp->baked = true;
    dp->SetTranslation(9.0f, 9.0f, 9.0f);
    EXPECT_EQ(dp->translations[12].x, 1.0f) << "baked: nothing stored";
    dp->baked = false;

    // Starts from the identity each time, so the translation row of the matrix holds only what
    // this one call put in and nothing builds up between checks.
    auto translationAfter = [&](float weight) {
        MAT_Identity(a->mLocalMatrix);
        dp->DoFunction(weight);
        return VERTEX{a->mLocalMatrix[3][0], a->mLocalMatrix[3][1], a->mLocalMatrix[3][2]};
    };
    EXPECT_EQ(translationAfter(1.0f).x, 0.0f) << "not solved, not baked: the base step alone";
    // The same call that had no effect with an empty list now sets the flag, because the manager
    // has an actor.
    m.SolveDynamics(12);
    ASSERT_TRUE(m.solved);
    VERTEX t = translationAfter(0.5f);
    // Weight 0.5 halves the stored (1, 2, 3): x becomes 0.5 and z becomes 1.5.
    EXPECT_FLOAT_EQ(t.x, 0.5f);
    EXPECT_FLOAT_EQ(t.z, 1.5f);
    // The flag is still set from frame 12, so a zero here comes from the empty entry for frame 3
    // and not from an unsolved state.
    s.Frame(3);
    EXPECT_EQ(translationAfter(1.0f).y, 0.0f) << "a frame never stored adds nothing";
    s.Frame(12);

    // Value 0, or an oriented owner: nothing.
    dp->SetValueAllKeys(0.0f);
    EXPECT_EQ(translationAfter(1.0f).x, 0.0f);
    dp->SetValueAllKeys(1.0f);
    // Set while the solve flag and the channel's value would both let the translation through, so
    // the owner's flag alone holds it back. It is taken off again before the next check.
    a->mFlags |= kActorOwnOrientation;
    EXPECT_EQ(translationAfter(1.0f).x, 0.0f);
    a->mFlags &= ~kActorOwnOrientation;
    // Cleared by hand, so that baked alone must account for the y of 2.
    m.solved = false;
    dp->baked = true;
    EXPECT_FLOAT_EQ(translationAfter(1.0f).y, 2.0f) << "baked translations apply unsolved";
    dp->baked = false;

    // A frame's computation solves before the actors and clears the flag at its end.
    s.scene.ComputeScene(false);
    // Before the computation both solved and baked were off, so a world z of 3 shows that the
    // scene solved first and then applied the actor's channels. The flag is down again afterwards,
    // and a later DoFunction outside a computation adds nothing.
    EXPECT_FLOAT_EQ(a->mWorldMatrix[3][2], 3.0f);
    EXPECT_FALSE(m.solved);
}

TEST_F(DynamicParentTest, SavedScenesKeepTheChannelBlocksAndTheFlag)
{
    QEActor3D* a = Prop("cup");
    GeomPtr mesh(MakeMeshFromLists({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
    ASSERT_EQ(a->SetGeom(mesh.get(), nullptr, false), 0);
    Manager().AddDynamicParentActor(a);
    s.Frame(4);
    // Keyed at frame 4 with a value other than the default 0.2, so that the reopened scene can be
    // told from one with newly made channels.
    a->FindParmByName("Parent Force")->SetValue(0.6f);

    ScratchFile scratch;
    // Writes the actor's channels one after another under the given flags and returns the text.
    // gIOFlags is global and the writers read it, so the old value goes back before anything else
    // is saved.
    auto channels = [&](uint32_t flags) {
        const uint32_t saved = gIOFlags;
        gIOFlags = flags;
        std::string text = scratch.Written([&](BFile* f) {
            for (int32_t i = 1; i <= a->mParmList->Count(); ++i)
                static_cast<QEParm*>(a->mParmList->NthItem(i))->DoSave(f);
        });
        gIOFlags = saved;
        return text;
    };
    // SelfDamp is written as a plain simpleFloat, while the other types have block names of their
    // own ending in Parm; the search for "Parm " below relies on that.
    const std::string all = channels(kIOStandard);
    for (const char* head : {"\t\tmassParm Mass\n\t\t\t{\n", "\t\tdampingParm ParentDamp\n\t\t\t{\n",
                             "\t\tspringParm Parent Force\n\t\t\t{\n",
                             "\t\tdynamicParentParm Parameters\n\t\t\t{\n", "\t\tsimpleFloat SelfDamp\n"})
        EXPECT_NE(all.find(head), std::string::npos) << head << all;
    // Pose and morph-only saves leave these blocks out.
    for (uint32_t flags : {kIOStandard | kIOPoseData, kIOStandard | kIOMorphsOnly})
        EXPECT_EQ(channels(flags).find("Parm "), std::string::npos) << std::hex << flags;
    // Only Mass is marked, so a selected-only save must write its block and none of the other
    // three kinds.
    a->FindParmByName("Mass")->mFlags |= kParmInSelection;
    const std::string selected = channels(kIOStandard | kIOSelectedOnly);
    EXPECT_NE(selected.find("massParm Mass"), std::string::npos) << selected;
    for (const char* other : {"dampingParm", "springParm", "dynamicParentParm"})
        EXPECT_EQ(selected.find(other), std::string::npos) << other;

    // Saved and read back: the actor is a dynamic-parent actor again, its channels
    // are not made twice and keep their keys.
    TempFolder folder;
    const std::string path = folder / "Parented.ws3";
    gIOFlags = kIOStandard;
    // The two calls report success differently: saving returns 1, while reading returns 0.
    ASSERT_EQ(QESaveSceneFile(&s.scene, path.c_str(), false, &QEScene::DoSaveV2), 1);
    gIOFlags = kIOIdle;
    EXPECT_NE(FileText(path).find("\tdynamicParent\t\t1\n"), std::string::npos);

    FigureScene reopened;
    gIOFlags = kIOStandard;
    ASSERT_EQ(reopened.scene.ReadScript(path.c_str(), 0, nullptr, 1, 0, 0), 0);
    gIOFlags = kIOIdle;
    QEActor3D* back = reopened.scene.GetActorByInternalName("cup");
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(reopened.scene.mDynamicParentsManager->Includes(back));
    // Counts by type: five ids cover six channels, since 0x80087 is used twice. Channels made once
    // by the file and once more by the manager would give more than 6.
    int32_t dynamics = 0;
    for (int32_t i = 1; i <= back->mParmList->Count(); ++i) {
        const QESceneObject::ID id = back->mParmList->NthItem(i)->GetType();
        dynamics += id == 0x80081 || id == 0x80083 || id == 0x80084 || id == 0x80085 || id == 0x80087;
    }
    EXPECT_EQ(dynamics, 6);
    QEParm* force = back->FindParmByName("Parent Force");
    ASSERT_NE(force, nullptr);
    // Asks for frame 4 explicitly, since the reopened scene need not stand at the frame where the
    // key was set.
    EXPECT_FLOAT_EQ(force->GetValueFrame(4), 0.6f);
    a->SetGeom(nullptr, nullptr, false);
    back->SetGeom(nullptr, nullptr, false);
}

namespace {
// Notes the scene's current frame at each 1072 event, so the log shows both how many frames were
// visited and in which order.
struct FrameLog : QESceneObjectHandler {
    long HandleEvent(QEScene* scene, long event, float (*)[4]) override
    {
        if (event == 1072)
            frames.push_back(scene->mMovie->GetCurrentFrame());
        return 0;
    }
    using QESceneObjectHandler::HandleEvent;
    std::vector<float> frames;
};
}  // namespace

// The numbers used throughout: the parent stands at x = 2 and the cup's own translation is 1. A
// world point at 5 is 5 - 2 = 3 in the parent's space, and 3 - 1 = 2 is the part left for the
// dynamic translation.
TEST_F(DynamicParentTest, RecalculationRecordsTheParentsMotionAndCaptureMovesItIntoTheTranslations)
{
    QEActor3D* parent = Prop("arm");
    QEActor3D* cup = Prop("cup", parent);
    Manager().AddDynamicParentActor(cup);
    QEDynamicParentParm* dp = Channel(cup);
    ASSERT_NE(dp, nullptr);
    // The parent at x = 2: a world point at x = 5 lies 3 from it, the cup's own translation is 1.
    parent->FindParmByCode(4)->SetValueAllKeys(2.0f);
    // Every key is set, so the values hold at whichever frame is used later.
    cup->FindParmByCode(4)->SetValueAllKeys(1.0f);
    parent->ApplyParms();
    cup->ApplyParms();
    // Bringing a world point into the parent's space needs the inverse of its placement, so it is
    // computed after the parent's channels have been applied.
    parent->CalcInverse();
    s.Frame(6);

    dp->baked = true;
    cup->StuffDynamicsParentParm(5.0f, 0.0f, 0.0f);
    // The array was never even sized, because the frozen channel turned the store away before
    // that.
    EXPECT_EQ(dp->translations.Count(), 0) << "frozen: nothing recorded";
    // Begin lifts the freeze so that values can be recorded, and End puts it back; the two belong
    // together around the recording.
    cup->BeginDynamicParentRecalculation();
    EXPECT_FALSE(dp->baked);
    EXPECT_EQ(cup->mDynamicParent, 1);
    // Kept because the actor's world placement must be the same after the call as before it.
    const float worldX = cup->mFullWorldMatrix[3][0];
    cup->StuffDynamicsParentParm(5.0f, 0.0f, 0.0f);
    ASSERT_EQ(dp->translations.Count(), 30);
    EXPECT_FLOAT_EQ(dp->translations[6].x, 2.0f);
    EXPECT_EQ(cup->mFullWorldMatrix[3][0], worldX) << "the world placement comes back";
    cup->EndDynamicParentRecalculation();
    EXPECT_TRUE(dp->baked);

    // Capturing adds the motion to the translation channels and records zero, frozen again.
    cup->BeginDynamicParentCapture();
    // The 2 moves into the cup's own channel, 1 + 2 = 3, and the recorded part becomes 0. The cup
    // stays where it was: 2 + 3 + 0 = 5.
    cup->StuffDynamicsParentParm(5.0f, 0.0f, 0.0f);
    cup->EndDynamicParentCapture();
    EXPECT_FLOAT_EQ(cup->FindParmByCode(4)->GetValue(), 3.0f);
    EXPECT_EQ(dp->translations[6].x, 0.0f);
    EXPECT_TRUE(dp->baked);
    Prop("plain")->StuffDynamicsParentParm(1, 2, 3);  // no dynamic-parent channel: nothing

    // The scene runs either over every frame, telling the host, and comes back to its frame.
    FrameLog log;
    s.scene.mHandler = &log;
    // A start away from the first and last frame makes the return visible in the log.
    s.Frame(4);
    s.scene.RecalculateDynamicParentDynamics(cup);
    // Frames 0 to 29 make 30 events, and going back to frame 4 adds the last one.
    ASSERT_EQ(log.frames.size(), 31u);
    EXPECT_EQ(log.frames[29], 29.0f);
    EXPECT_EQ(log.frames.back(), 4.0f);
    EXPECT_TRUE(dp->baked);
    log.frames.clear();
    // The parent was never added to the manager, so the capture ends before it visits a frame.
    s.scene.CaptureDynamicParentDynamics(parent);  // not a dynamic-parent actor
    EXPECT_TRUE(log.frames.empty());
    s.scene.CaptureDynamicParentDynamics(cup);
    EXPECT_EQ(log.frames.size(), 31u);
    // Unlike a recalculation, whose start left the flag at 1, a capture has moved the motion into
    // ordinary channels.
    EXPECT_EQ(cup->mDynamicParent, 0) << "the capture's end clears the flag";
    // The log is local to this test and ends before the fixture's scene.
    s.scene.mHandler = nullptr;
}

}  // namespace qedynamicparent_test
