// The channel kinds of the scene format: the table's order and codes, the code look-up, and how
// a channel of a kind is made (class id, code, hidden flag, first key, point-at dependency).
#include "QEngine/QEParmKinds.h"

#include "ParserFixtures.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "SceneFixtures.h"

#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>

namespace {

TEST(ParmKinds, TableHoldsTheKindsInRegistrationOrder)
{
    int count = 0;
    const QEParmKind* kinds = QEParmKinds(&count);
    // An assertion rather than an expectation, because the checks below index the table with count
    // - 1 and loop up to count.
    ASSERT_EQ(count, 105);
    EXPECT_STREQ(kinds[0].keyword, "rotateX");
    EXPECT_STREQ(kinds[count - 1].keyword, "massParm");
    std::set<std::string> keywords;
    for (int i = 0; i < count; ++i) {
        // insert reports false in second for a keyword already seen. Keywords must be unique
        // although codes need not be: scale and propagatingScale share 10. The keyword is streamed
        // so that a failure names the entry.
        EXPECT_TRUE(keywords.insert(kinds[i].keyword).second) << kinds[i].keyword;
        EXPECT_TRUE(QESceneObject::IsIdOfKind(kinds[i].typeId, QESceneObject::kParmKind)) << kinds[i].keyword;
    }
}

// A code of -1 means that the look-up has no code for the keyword.
struct CodeCase {
    const char* keyword;
    int code;
};

class ParmCodeTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(ParmCodeTest, KeywordsGiveTheirCodes)
{
    EXPECT_EQ(QEParmStringToCode(GetParam().keyword), GetParam().code);
}

// The look-up is case-sensitive, so RotateX and rotatex both give -1 while rotateX gives 1.
// Several keywords can lead to one code, as liteAttenuation and liteAttenStart do with 61, so a
// code cannot be turned back into a single keyword.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParmCodeTest,
    ::testing::Values(CodeCase{"rotateX", 1}, CodeCase{"RotateX", -1}, CodeCase{"rotatex", -1},
                      CodeCase{"", -1}, CodeCase{"liteAttenuation", 61}, CodeCase{"liteAttenStart", 61},
                      CodeCase{"scale", 10}, CodeCase{"propagatingScale", 10}, CodeCase{"scaleX", 7},
                      CodeCase{"propagatingScaleX", 7}, CodeCase{"smoothScaleZ", 36},
                      CodeCase{"faceModuleParm", 98}, CodeCase{"simpleFloat", -1},
                      CodeCase{"forceAmplitude", -1}, CodeCase{"shaderNodeParm", -1},
                      CodeCase{"massParm", 101}, CodeCase{"visibility", 109}, CodeCase{"fStop", 106},
                      CodeCase{"mtlTExpo", 89}, CodeCase{"targetGeom", 42}, CodeCase{"geomChan", 43},
                      CodeCase{"jointZ", 32}),
    [](const ::testing::TestParamInfo<CodeCase>& info) {
        // GoogleTest does not accept an empty parameter name, so the case with the empty keyword
        // gets a name of its own.
        return info.param.keyword[0] != '\0' ? std::string(info.param.keyword) : std::string("Empty");
    });

TEST(ParmKinds, SharedCodesNameTheSameKind)
{
    const QEParmKind* a = QEParmKindOf("liteAttenuation");
    const QEParmKind* b = QEParmKindOf("liteAttenStart");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->typeId, b->typeId);
    EXPECT_STREQ(a->className, b->className);
    EXPECT_EQ(QEParmKindOf("xOffsetA")->typeId, QEParmKindOf("xOffsetB")->typeId);
    // Sharing a class id does not mean sharing a code: the cases below make twistY and jointZ with
    // the same id but with codes 34 and 32.
    EXPECT_EQ(QEParmKindOf("twistX")->typeId, QEParmKindOf("jointY")->typeId);
    EXPECT_EQ(QEParmKindOf("nothing"), nullptr);
}

// firstKey is the value of the key at frame 0, and constant says whether bit 4 is set in that
// key's flags.
struct MadeCase {
    const char* keyword;
    QESceneObject::ID type;
    int code;
    bool hidden;
    float firstKey;
    bool constant;
};

class ParmMadeTest : public ::testing::TestWithParam<MadeCase> {
protected:
    // GoogleTest builds a new fixture for each case, so a channel made for one kind cannot
    // influence the next.
    void SetUp() override
    {
        actor = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
        actor->SetInternalName("hip");
        scene.AddActorToEnd(actor, 0, 0);
    }
    QEScene scene{nullptr, nullptr};
    QEActor3D* actor = nullptr;
};

TEST_P(ParmMadeTest, NewChannelsStartAsTheirKindSays)
{
    const MadeCase& c = GetParam();
    // The channel is not added to the actor here, so the unique_ptr is its owner and deletes it at
    // the end of the test. Once AddParm has been called, as in the point-at test, the actor's
    // channel list is involved and the clean-up goes through DeleteChannels.
    std::unique_ptr<QEParm> channel(QECreateParmOfKind(c.keyword, "chan", actor));
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->GetType(), c.type);
    EXPECT_EQ(channel->GetChannelCode(), c.code);
    EXPECT_EQ(channel->GetActor(), actor);
    EXPECT_STREQ(channel->GetInternalName(), "chan");
    EXPECT_EQ(channel->IsHidden(), c.hidden);
    ASSERT_NE(channel->GetInterp(), nullptr);
    // Guards the GetKey(0) calls below, which need at least one key.
    ASSERT_GT(channel->GetInterp()->GetNumbKeys(), 0);
    EXPECT_EQ(channel->GetInterp()->GetKey(0)->frame, 0);
    EXPECT_FLOAT_EQ(channel->GetInterp()->GetKey(0)->value, c.firstKey);
    EXPECT_EQ((channel->GetInterp()->GetKeyFlags(0) & 4) != 0, c.constant);
}

// The scale kinds start at 1, so a new channel leaves the size as it is, but smoothScaleX starts
// at 0 like the other kinds listed. Of these cases geomChan alone has the constant flag on its
// first key.
INSTANTIATE_TEST_SUITE_P(Cases, ParmMadeTest,
                         ::testing::Values(MadeCase{"scaleY", 0x80028, 8, false, 1.0f, false},
                                           MadeCase{"propagatingScaleZ", 0x80023, 9, false, 1.0f, false},
                                           MadeCase{"rotateX", 0x80024, 1, false, 0.0f, false},
                                           MadeCase{"mtlKdRed", 0x280061, 69, false, 0.0f, false},
                                           MadeCase{"liteAttenuation", 0x8004c, 61, false, 0.0f, false},
                                           MadeCase{"xOffsetA", 0x8001e, 17, true, 0.0f, false},
                                           MadeCase{"twistY", 0x58002f, 34, true, 0.0f, false},
                                           MadeCase{"jointZ", 0x58002f, 32, true, 0.0f, false},
                                           MadeCase{"smoothScaleX", 0x38002d, 36, true, 0.0f, false},
                                           MadeCase{"geomChan", 0x80011, 43, true, 0.0f, true},
                                           MadeCase{"curve", 0x2180035, 45, false, 0.0f, false},
                                           MadeCase{"targetGeom", 0x8001d, 42, false, 0.0f, false}),
                         [](const ::testing::TestParamInfo<MadeCase>& info) {
                             return std::string(info.param.keyword);
                         });

TEST(ParmKinds, GeometryChannelsAreNotMadeWhenGeometryIsSkipped)
{
    // The I/O flags are global; this puts the old value back when the test ends, even after a
    // failed assertion.
    Restore<uint32_t> flags(gIOFlags);
    QEScene scene(nullptr, nullptr);
    QEActor3D* actor = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
    scene.AddActorToEnd(actor, 0, 0);
    gIOFlags = kIOIdle | kIOSkipGeometry;
    EXPECT_EQ(QECreateParmOfKind("geomChan", "g", actor), nullptr);
    // Made under the same flags as the refused geometry channel, which shows that the flag stops
    // geometry and not channels in general.
    std::unique_ptr<QEParm> other(QECreateParmOfKind("scale", "s", actor));
    EXPECT_NE(other, nullptr);
    // An unknown keyword also gives null, so a caller cannot tell from the result alone whether
    // the kind was skipped or not recognized.
    EXPECT_EQ(QECreateParmOfKind("RotateX", "r", actor), nullptr);
}

TEST(ParmKinds, PointAtChannelHasTheActorAsDependent)
{
    QEScene scene(nullptr, nullptr);
    QEActor3D* actor = new QEActor3D(QESceneObject::kBodyPartID, &scene, nullptr);
    scene.AddActorToEnd(actor, 0, 0);
    QEParm* channel = QECreateParmOfKind("pointAtParm", "pointAt", actor);
    ASSERT_NE(channel, nullptr);
    actor->AddParm(channel);
    ASSERT_NE(channel->Dependents(), nullptr);
    EXPECT_EQ(channel->Dependents()->Count(), 1);
    // NthItem counts from 1, so this is the first and, by the count above, the sole dependent.
    EXPECT_EQ(channel->Dependents()->NthItem(1), actor);
    EXPECT_EQ(actor->GetPointAtParm(), channel);
    // A search by a shared code finds whichever channel comes first.
    QEParm* scale = QECreateParmOfKind("propagatingScale", "propScale", actor);
    // The order of the two AddParm calls decides the answer below: both channels have code 10, and
    // FindParmByCode returns the one added first. Code that needs a particular one of them has to
    // search by name.
    actor->AddParm(scale);
    QEParm* plain = QECreateParmOfKind("scale", "scale", actor);
    actor->AddParm(plain);
    EXPECT_EQ(actor->FindParmByCode(10), scale);
    DeleteChannels(actor);
}

}  // namespace
