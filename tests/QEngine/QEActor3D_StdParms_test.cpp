// An actor's standard channels: the three sets and their order, names and settings, the channel
// order rule, resets by code and the static switch.
#include "QEngine/QEActor3D.h"

#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEStandardParms.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/SceneFixtures.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Every test gets a scene of its own and the shipped string file as the global string table. The
// destruction order matters: s goes first, then table, then shipped, so the global pointer is
// dealt with while the strings it points to still exist.
struct StdParmsTest : testing::Test {
    StdParmsTest() : shipped(XMLStringRes::DefaultFilePath().c_str(), false), table(gXMLStringRes)
    {
        // The pointer is set before the strings are read, so the names the tests compare come from
        // the shipped file.
        gXMLStringRes = &shipped;
        ReadGlobalStrings();
    }
    // Walks the channel list by position, which counts from 1, so the loop runs up to and
    // including Count. An actor without channels gives an empty vector.
    std::vector<int> Codes(QEActor3D* actor)
    {
        std::vector<int> codes;
        for (int32_t i = 1; i <= actor->mParmList->Count(); ++i)
            codes.push_back(static_cast<QEParm*>(actor->mParmList->NthItem(i))->GetChannelCode());
        return codes;
    }
    // The cast is unchecked, so n must lie between 1 and the channel count and the item must be a
    // channel.
    QEParm* Nth(QEActor3D* actor, int32_t n) { return static_cast<QEParm*>(actor->mParmList->NthItem(n)); }

    XMLStringRes shipped;
    Restore<XMLStringRes*> table;
    LayerScene s;
};

TEST_F(StdParmsTest, TheOrdinarySet)
{
    // A null order gives the rotations as x, y, z (codes 1, 2, 3). Then come the scales with 10
    // ahead of 7, 8 and 9, and the translations 4, 5 and 6 last.
    s.actor->AddStandardParms(nullptr);
    EXPECT_EQ(Codes(s.actor), (std::vector<int>{1, 2, 3, 10, 7, 8, 9, 4, 5, 6}));
    // Names from table 1028 of the string tables.
    const int entries[] = {9, 10, 11, 5, 6, 7, 8, 12, 13, 14};
    // The index i counts from 0 and the list from 1. Index 3, for example, is position 4, code 10,
    // named by table entry 5.
    for (int i = 0; i < 10; ++i) {
        QEParm* p = Nth(s.actor, i + 1);
        BString text;
        ASSERT_TRUE(shipped.GetStringRes(1028, entries[i], text, false, false));
        const char* name = text.c_str();
        EXPECT_STREQ(p->GetInternalName(), name);
        EXPECT_STREQ(p->GetName(), name);
        // Indices 3 to 6 are the scales, codes 10, 7, 8 and 9. They rest at 1, where the other
        // channels rest at 0.
        const bool scale = i >= 3 && i < 7;
        EXPECT_EQ(p->GetValue(), scale ? 1.0f : 0.0f) << name;
        EXPECT_EQ(p->GetInitValue(), scale ? 1.0f : 0.0f) << name;
        float tracking = 0.0f, initTracking = 0.0f;
        p->GetTrackingScale(&tracking);
        p->GetInitTrackingScale(&initTracking);
        // Rotations track at 1, scales at 0.004 and translations at 0.002. Index 8, for instance,
        // is code 5 and expects 0.002.
        const float expected = i < 3 ? 1.0f : (scale ? 0.004f : 0.002f);
        EXPECT_FLOAT_EQ(tracking, expected) << name;
        EXPECT_FLOAT_EQ(initTracking, expected) << name;
        if (scale) {
            EXPECT_FLOAT_EQ(p->GetMinValue(), 0.001f) << name;
        }
    }
    // The codes alone do not prove the class, so one rotation, one scale and one translation are
    // checked by type.
    EXPECT_NE(dynamic_cast<QEYRotParm*>(Nth(s.actor, 2)), nullptr);
    EXPECT_NE(dynamic_cast<QEScaleParm*>(Nth(s.actor, 4)), nullptr);
    EXPECT_NE(dynamic_cast<QEZTranParm*>(Nth(s.actor, 10)), nullptr);

    // Limits in force keep a scale at or above its minimum.
    Restore<uint8_t> limits(gUseLimits);
    // Position 5 is code 7, a scale whose minimum is 0.001, so a value of 0.0001 is raised to
    // 0.001 while limits are on.
    gUseLimits = 1;
    Nth(s.actor, 5)->SetValue(0.0001f);
    EXPECT_FLOAT_EQ(Nth(s.actor, 5)->GetValue(), 0.001f);
}

TEST_F(StdParmsTest, RotationOrders)
{
    struct Case {
        const char* order;
        std::vector<int> rotations;
    };
    // The letters x, y and z stand for codes 1, 2 and 3 in the order written. A letter outside
    // these is passed over: "xqz" gives 1 and 3, and the actor ends up with nine channels instead
    // of ten.
    const Case cases[] = {{"zxy", {3, 1, 2}}, {"yzx", {2, 3, 1}}, {"xqz", {1, 3}}, {"xyz", {1, 2, 3}}};
    for (const Case& c : cases) {
        QEActor3D* actor = s.NewActor("a");
        actor->AddStandardParms(c.order);
        std::vector<int> expected = c.rotations;
        // The rotation order moves only the rotations; the seven channels behind them keep their
        // places.
        for (int code : {10, 7, 8, 9, 4, 5, 6})
            expected.push_back(code);
        EXPECT_EQ(Codes(actor), expected) << c.order;
    }
    QEActor3D* prop = s.NewActor("prop");
    // The propagating set puts the scales ahead of the rotations, and its order for null is y, x,
    // z, not the x, y, z of the ordinary set.
    prop->AddStandardPropagatingParms(nullptr);
    EXPECT_EQ(Codes(prop), (std::vector<int>{10, 7, 8, 9, 2, 1, 3, 4, 5, 6}));
    EXPECT_NE(dynamic_cast<QEPropagatingScaleParm*>(Nth(prop, 1)), nullptr);
    EXPECT_NE(dynamic_cast<QEZPropagatingScaleParm*>(Nth(prop, 4)), nullptr);
    QEActor3D* other = s.NewActor("other");
    other->AddStandardPropagatingParms("zyx");
    EXPECT_EQ(Codes(other), (std::vector<int>{10, 7, 8, 9, 3, 2, 1, 4, 5, 6}));
}

TEST_F(StdParmsTest, TheReducedSet)
{
    // A light takes only the rotations from the reduced set, so the scale name passed here ends up
    // on no channel.
    QEActor3D* light = new QEActor3D(QESceneObject::kLightID, &s.scene, nullptr);
    s.scene.AddLightActor(light, 0);
    light->AddStandardParms4("xyz", "Scale", "Pan", "Tilt", "Roll");
    EXPECT_EQ(Codes(light), (std::vector<int>{1, 2, 3}));
    EXPECT_STREQ(Nth(light, 1)->GetInternalName(), "xrot");
    EXPECT_STREQ(Nth(light, 3)->GetName(), "Roll");

    QEActor3D* spot = s.NewActor("spot");
    // Names belong to positions in the order string: z takes "A", q uses up "B" and x takes "C".
    // Any other actor than the light above also gets the four scales, but no translations.
    spot->AddStandardParms4("zqx", "Size", "A", "B", "C");
    EXPECT_EQ(Codes(spot), (std::vector<int>{3, 1, 10, 7, 8, 9}));
    EXPECT_STREQ(Nth(spot, 2)->GetName(), "C");  // the skipped letter's name is not used
    EXPECT_STREQ(Nth(spot, 3)->GetInternalName(), "scale");
    EXPECT_STREQ(Nth(spot, 3)->GetName(), "Size");
    EXPECT_STREQ(Nth(spot, 4)->GetInternalName(), "xScale");
}

TEST_F(StdParmsTest, FrontChannelsGoBeforeTheOthers)
{
    s.actor->AddStandardParms(nullptr);
    // Everything but the id and the code is the same for each added channel, so a difference in
    // position comes from those two.
    auto add = [&](QESceneObject::ID id, int code) {
        QEParm* p = new QEParm(id, &s.scene, nullptr);
        p->IParm("special", 1, code, s.actor, 0);
        s.actor->AddParm(p);
        return p;
    };
    QEParm* falloff = add(0x8004a, 60);
    QEParm* cloth = add(0x80078, 91);
    // Both go ahead of the ten standard channels, in the order they were added, which pushes code
    // 1 from position 1 to 3.
    EXPECT_EQ(Nth(s.actor, 1), falloff);
    EXPECT_EQ(Nth(s.actor, 2), cloth);
    EXPECT_EQ(Nth(s.actor, 3)->GetChannelCode(), 1);
    // This one is appended: ten standard channels and two front ones make it the thirteenth.
    QEParm* plain = add(0x80001, 99);
    EXPECT_EQ(Nth(s.actor, 13), plain);
    QEParm* kept = new QEParm(0x8005c, &s.scene, nullptr);
    kept->IParm("kept", 1, 61, s.actor, 0);
    s.actor->AddParm(kept, true);  // asks to keep the order
    EXPECT_EQ(Nth(s.actor, 14), kept);
}

TEST_F(StdParmsTest, ResetsFindChannelsByCode)
{
    s.actor->AddStandardParms(nullptr);
    // New names make sure that a lookup by the standard names would fail, so the resets below have
    // to go by code.
    for (int32_t i = 1; i <= s.actor->mParmList->Count(); ++i) {
        QEParm* p = Nth(s.actor, i);
        p->SetInternalName((std::string("renamed") + std::to_string(i)).c_str());
        p->SetValue(3.0f);
    }
    // Code 5 now holds 3 at frame 0 and 7 at frame 4, which shows whether a reset reaches beyond
    // the current frame.
    s.Frame(4.0f);
    s.actor->FindParmByCode(5)->SetValue(7.0f);
    s.actor->ZeroTranslations(0);
    EXPECT_EQ(s.actor->FindParmByCode(5)->GetValue(), 0.0f);
    s.Frame(0.0f);
    EXPECT_EQ(s.actor->FindParmByCode(5)->GetValue(), 3.0f);  // only the current frame
    // With 1 the reset covers both frames, which held different values before. Codes 1 to 6 return
    // to 0 and the scales, 7 to 10, to 1.
    s.actor->ZeroStdParms(1);
    for (int frame : {0, 4}) {
        s.Frame(static_cast<float>(frame));
        for (int code = 1; code <= 10; ++code)
            EXPECT_EQ(s.actor->FindParmByCode(code)->GetValue(), code >= 7 ? 1.0f : 0.0f)
                << code << "@" << frame;
    }
    s.actor->HideTranslates();
    EXPECT_TRUE(s.actor->FindParmByCode(4)->IsHidden());
    EXPECT_FALSE(s.actor->FindParmByCode(1)->IsHidden());
    s.actor->ShowTranslates();
    EXPECT_FALSE(s.actor->FindParmByCode(6)->IsHidden());

    s.actor->SetRotCodes(2, 3);
    // No channel has code 42, so the second answer must be null. At that point b still holds the
    // rotation from the call before, so the null shows that the call writes its result even when
    // it finds nothing.
    s.actor->SetTranCodes(4, 42);
    QEParm *a = nullptr, *b = nullptr;
    s.actor->GimmeTwoRots(&a, &b);
    EXPECT_EQ(a, s.actor->FindParmByCode(2));
    EXPECT_EQ(b, s.actor->FindParmByCode(3));
    s.actor->GimmeTwoTrans(&a, &b);
    EXPECT_EQ(a, s.actor->FindParmByCode(4));
    EXPECT_EQ(b, nullptr);
}

TEST_F(StdParmsTest, StaticCapturesValuesOnce)
{
    s.actor->AddStandardParms(nullptr);
    QEParm* y = s.actor->FindParmByCode(2);
    y->GetInterp()->SetKeyFrame(10, 50.0f);
    s.Frame(5.0f);
    // The value between the keys depends on the interpolation, so it is read here instead of being
    // worked out.
    const float atFive = y->GetValue();
    EXPECT_FALSE(s.actor->GetStaticStatus());
    s.actor->SetStatic(1, true);
    EXPECT_TRUE(s.actor->GetStaticStatus());
    EXPECT_TRUE(s.actor->mMergedInterp->GetStaticStatus());
    // Frame 10 has a key of 50, so the captured value can only show if the static state overrides
    // the keys.
    s.Frame(10.0f);
    EXPECT_FLOAT_EQ(y->GetValue(), atFive);  // every frame holds the captured value
    s.actor->SetStatic(1, true);             // a static channel exists: nothing captured again
    EXPECT_FLOAT_EQ(y->GetValue(), atFive);
    s.actor->SetStatic(0, false);
    EXPECT_FALSE(s.actor->GetStaticStatus());
    // Switching static off brings the keys back unharmed: frame 10 reads 50 again.
    EXPECT_FLOAT_EQ(y->GetValue(), 50.0f);
}

}  // namespace
