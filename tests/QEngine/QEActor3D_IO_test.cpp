// An actor's legacy channel records, its block in the scene text with the save filter, and its
// small switches.
#include "QEngine/QEActor3D.h"

#include "Base/BFile.h"
#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QEBaseProp.h"
#include "QEngine/QEChannelsBlockCommands.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEProp.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

struct IOTest : testing::Test {
    IOTest()
        : shipped(XMLStringRes::DefaultFilePath().c_str(), false), table(gXMLStringRes), version(gFileVersion)
    {
        gXMLStringRes = &shipped;
        ReadGlobalStrings();
        s.actor->AddStandardParms(nullptr);
    }
    // count values a frame-record: frames values, then min, max (and init above 1.1).
    std::string Values(int count, float first)
    {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += std::to_string(first + i) + " ";
        return out + "\n";
    }
    int Read(const std::string& text)
    {
        const std::string path = folder.Write("legacy.txt", text);
        BFile file(path.c_str(), "r");
        return s.actor->DoRead(&file);
    }

    XMLStringRes shipped;
    Restore<XMLStringRes*> table;
    Restore<float> version;
    LayerScene s{4};  // four frames
    TempFolder folder;
};

TEST_F(IOTest, RecordsOfMissingChannelsArePassedOver)
{
    const char* yName = s.actor->FindParmByCode(2)->GetInternalName();
    struct Case {
        float version;
        int skipped;  // floats of a record for a channel the actor lacks
    };
    for (const Case& c : {Case{1.0f, 4 + 2}, Case{1.1f, 4 + 2}, Case{2.0f, 4 + 3}}) {
        gFileVersion = c.version;
        const int own = 4 + 2 + (c.version > 1.1f ? 1 : 0);
        const std::string text = "3\nPARM notThere\n" + Values(c.skipped, 100.0f) + "SHAPE whatever\nPARM " +
                                 std::string(yName) + "\n" + Values(own, 1.0f);
        ASSERT_EQ(Read(text), 0) << c.version;
        QEParm* y = s.actor->FindParmByCode(2);
        // The y rotation read its own record: limits after the four frame values.
        EXPECT_FLOAT_EQ(y->GetMinValue(), 5.0f) << c.version;
        EXPECT_FLOAT_EQ(y->GetMaxValue(), 6.0f) << c.version;
    }
    EXPECT_EQ(Read("2\nPARM"), -1);  // a header cut short
}

TEST_F(IOTest, LegacyNamesFindTheStandardChannels)
{
    gFileVersion = 1.0f;
    // Translations saved under their universal names find the channels by code.
    const std::string text = "1\nPARM ytran\n" + Values(6, 1.0f);
    ASSERT_EQ(Read(text), 0);
    EXPECT_FLOAT_EQ(s.actor->FindParmByCode(5)->GetMaxValue(), 6.0f);
}

TEST_F(IOTest, Switches)
{
    QEActor3D* a = s.actor;
    a->SetChanged(false);
    a->SetOnOff(true, true);  // already on: nothing marked
    EXPECT_FALSE(a->Changed());
    a->SetOnOff(false, false);
    EXPECT_FALSE(a->GetOnOff());
    EXPECT_FALSE(a->Changed());
    a->SetOnOff(true, true);
    EXPECT_TRUE(a->GetOnOff());
    EXPECT_TRUE(a->Changed());

    a->IncludeInSelection(true);
    EXPECT_TRUE(a->mFlags & kActorInSelection);
    a->IncludeInSelection(false);
    EXPECT_FALSE(a->mFlags & kActorInSelection);
    a->IncludeInDepthCalc(false);
    EXPECT_EQ(a->mIncludeInDepthCue, 0);
    a->SetColor(RGBColor{1, 2, 3});
    EXPECT_TRUE(a->mHasColor);
    EXPECT_EQ(a->mColor.blue, 3);

    a->SelectParm(nullptr);
    a->Select();
    EXPECT_EQ(a->mSelected, 1);
    EXPECT_EQ(a->GetSelectedParm(), a->FindParmByCode(1));
    Restore<QEActor3D*> selected(gSelectedActor);
    gSelectedActor = a;
    EXPECT_TRUE(a->IsSelected());
    gSelectedActor = nullptr;
    EXPECT_FALSE(a->IsSelected());

    a->mFlags |= kActorCustomMaterial;
    a->SetStorageInfo(5, 7, "a name longer than thirty-one characters", "/some/path.obj");
    EXPECT_TRUE(a->mFlags & kActorCustomMaterial);  // kind 5 keeps it
    EXPECT_STREQ(a->mStorageName, "a name longer than thirty-one c");
    a->SetStorageInfo(1, 7, nullptr, nullptr);
    EXPECT_FALSE(a->mFlags & kActorCustomMaterial);
    EXPECT_STREQ(a->mStorageName, "");
    EXPECT_EQ(a->mStoragePath, "");
}

// Reads "actor <name> { channels ... }" blocks into the actor of that name in the parser's scene.
long ReadActorBlock(BFile* file, QEParser* parser, char*, char* name, void*)
{
    QEActor3D* actor = parser->GetScene()->GetActorByInternalName(name);
    if (actor == nullptr) {
        parser->IgnoreNextBlock(file);
        return 0;
    }
    QEParser sub;
    sub.SetScene(parser->GetScene());
    sub.SetData(actor);
    sub.AddCommand("channels", actorBlockCmd_channelsBlock, 0);
    sub.ParseAsciiStream(file);
    return 0;
}

struct SaveTest : IOTest {
    SaveTest() : flags(gIOFlags), flags2(gIOFlags2), pose(gWritingPoseForFigureChange) { gIOFlags = kIOIdle; }
    std::string Saved(QEActor3D* actor)
    {
        return scratch.Written([&](BFile* f) { EXPECT_TRUE(actor->DoSave(f)); });
    }
    std::string Filtered(QEActor3D* actor)
    {
        return scratch.Written([&](BFile* f) { actorDoWrite(actor, f); });
    }
    Restore<uint32_t> flags, flags2;
    Restore<uint8_t> pose;
    ScratchFile scratch;
};

TEST_F(SaveTest, TheBlockIsReadBackIntoTheActorOfItsName)
{
    QEParm* y = s.actor->FindParmByCode(2);
    QEParm* scale = s.actor->FindParmByCode(10);
    s.Frame(0);
    y->SetValue(30.0f);
    scale->SetValue(1.5f);
    s.Frame(3);
    y->SetValue(-45.5f);
    s.actor->AddKey(true);
    const std::string text = Saved(s.actor);
    const float frames[] = {0.0f, 1.0f, 3.0f};
    std::vector<std::pair<float, float>> expected;  // y rotation and scale at each frame
    for (float frame : frames)
        expected.emplace_back(s.ValueAt(y, frame), s.ValueAt(scale, frame));
    EXPECT_EQ(text.rfind("\nactor chest\n\t{\n\tname    chest\n", 0), 0u) << text;
    EXPECT_NE(text.find("\tcreaseAngle 80\n\tchannels\n\t\t{\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 18), "\tsmoothPolys 1\n\t}\n");

    // Another scene (the current one from now on) with an actor of that name and the same
    // channels, read through the channel reader, holds the same keys.
    LayerScene other{4};
    other.actor->AddStandardParms(nullptr);
    const std::unique_ptr<BFile> in = scratch.Reading("{\n" + text + "}\n");
    QEParser parser;
    parser.SetScene(&other.scene);
    parser.AddCommand("actor", ReadActorBlock, 1);
    ASSERT_EQ(parser.ParseAsciiStream(in.get()), 0);
    QEParm* readY = other.actor->FindParmByCode(2);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FLOAT_EQ(other.ValueAt(readY, frames[i]), expected[i].first) << frames[i];
        EXPECT_FLOAT_EQ(other.ValueAt(other.actor->FindParmByCode(10), frames[i]), expected[i].second)
            << frames[i];
    }
    EXPECT_EQ(readY->GetInterp()->GetNumbKeys(), y->GetInterp()->GetNumbKeys());

    // Refactor mode names the block so.
    gIOFlags2 = kIO2Refactor;
    EXPECT_EQ(Saved(s.actor).rfind("\nrefactor chest\n\t{\n", 0), 0u);
}

TEST_F(SaveTest, TheModeWordsChooseWhatIsWrittenAndUnderWhichName)
{
    QEActor3D* body = s.NewActor("BODY:2");
    QEActor3D* lHand = s.NewActor("lHand:1");
    struct Case {
        uint32_t flags;
        QEActor3D* actor;
        const char* header;  // null: nothing written
    };
    const Case cases[] = {
        {kIOIdle, s.actor, "\nactor chest\n"},
        {kIOIdle | kIOSelectedOnly, s.actor, nullptr},  // not in the selection
        {kIOIdle, body, "\nactor BODY:2\n"},
        {kIOIdle | kIOSkipBodyActor, body, nullptr},  // ":2" ignored
        {kIOIdle | kIOSkipBodyActor, s.actor, "\nactor chest\n"},
        {kIOIdle | kIOMirrorRotations, lHand, "\nactor rHand\n"},
        {kIOIdle | kIOMirrorRotations, s.actor, nullptr},  // no right-hand name
    };
    for (const Case& c : cases) {
        gIOFlags = c.flags;
        const std::string text = Saved(c.actor);
        if (c.header == nullptr)
            EXPECT_EQ(text, "") << c.flags << " " << c.actor->GetInternalName();
        else
            EXPECT_EQ(text.rfind(c.header, 0), 0u) << text;
    }
    gIOFlags = kIOIdle | kIOSelectedOnly;
    s.actor->IncludeInSelection(true);
    EXPECT_EQ(Saved(s.actor).rfind("\nactor chest\n", 0), 0u);
}

TEST_F(SaveTest, TheSaveFilterPassesOverWhatTheWriteLeavesOut)
{
    QEActor3D* prop = new QEActor3D(QESceneObject::kPropID, &s.scene, nullptr);
    prop->SetInternalName("box");
    s.scene.AddActorToEnd(prop, false, false);
    QEBaseProp* baseProp = new QEBaseProp(QEBaseProp::kID, &s.scene, nullptr);
    baseProp->SetInternalName("base_1");
    s.scene.AddActorToEnd(baseProp, false, false);
    QEFigure figure(QESceneObject::kFigureID, &s.scene, nullptr);

    auto Written = [&](QEActor3D* a) { return !Filtered(a).empty(); };
    EXPECT_TRUE(Written(s.actor));
    EXPECT_TRUE(Written(baseProp));
    actorDoWrite(nullptr, nullptr);  // nothing to write: no effect

    // Never written.
    s.actor->mFlags |= kActorNeverWritten;
    EXPECT_FALSE(Written(s.actor));
    s.actor->mFlags &= ~kActorNeverWritten;

    // Deformer, zone and base props skipped.
    gIOFlags = kIOIdle | kIOSkipDeformerProps;
    EXPECT_FALSE(Written(baseProp));
    EXPECT_TRUE(Written(prop));

    // A pose for a figure change: props only when asked, deformer props only the figure's.
    gWritingPoseForFigureChange = 1;
    gIOFlags = kIOIdle;
    EXPECT_FALSE(Written(prop));
    EXPECT_FALSE(Written(baseProp));
    EXPECT_TRUE(Written(s.actor));  // not a prop
    gIOFlags = kIOIdle | kIOPoseDeformerProps;
    EXPECT_FALSE(Written(baseProp));  // belongs to no figure
    baseProp->mFigure = &figure;
    EXPECT_TRUE(Written(baseProp));
    EXPECT_FALSE(Written(prop));
    gIOFlags = kIOIdle | kIOPoseFigureProps;
    EXPECT_TRUE(Written(prop));
    baseProp->mFigure = nullptr;
    gWritingPoseForFigureChange = 0;

    // Only actors of switched-on chains: links of a chain that is on, goals of one that is on.
    gIOFlags = kIOIdle | 0x400000;
    EXPECT_FALSE(Written(s.actor));  // in no chain
    QEInkyChain leg, arm;
    leg.NewLink();  // a chain without links is never on
    arm.NewLink();
    leg.SetOnOff(1);
    s.actor->mInkyChain = &leg;
    EXPECT_TRUE(Written(s.actor));
    s.actor->mGoalInkyChain = &arm;  // also the goal of a chain that is off
    EXPECT_FALSE(Written(s.actor));
    arm.SetOnOff(1);
    EXPECT_TRUE(Written(s.actor));
    s.actor->mInkyChain = nullptr;  // no link, the goal of a chain that is on
    EXPECT_TRUE(Written(s.actor));
    arm.SetOnOff(0);
    EXPECT_FALSE(Written(s.actor));
    leg.SetOnOff(0);
    s.actor->mInkyChain = &leg;
    s.actor->mGoalInkyChain = nullptr;
    EXPECT_FALSE(Written(s.actor));
    s.actor->mInkyChain = nullptr;
}

TEST_F(SaveTest, TheBodyWritesItsStaticLinesAroundTheChannels)
{
    QEActor3D* a = s.actor;
    a->mFlags |= kActorHidden;
    a->mCreaseAngle = 80.0f;
    a->mOrigin = VERTEX{0.5f, 0.0f, -0.25f};
    a->mAttributes = {"cmdMorphWvdFile::Runtime:x.wvd", "colour blue"};
    std::string text = Saved(a);
    for (const char* line :
         {"\thidden\t\t1\n\taddToMenu\t0\n", "\tcreaseAngle 80\n\tchannels\n", "\torigin 0.5 0 -0.25\n",
          "\tdisplayMode USEPARENT\n", "\tcustomMaterial\t0\n\tlocked 0\n", "\tattribute\tcolour blue\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    EXPECT_EQ(text.find("cmdMorphWvdFile"), std::string::npos);
    EXPECT_EQ(text.find("dynamicParent"), std::string::npos) << "only a set byte is written";
    a->mDynamicParent = 1;
    EXPECT_NE(Saved(a).find("\tdynamicsLock\t\t0\n\tdynamicParent\t\t1\n"), std::string::npos);
    a->mDynamicParent = 0;

    // Styles without a word write no display line.
    for (int32_t style : {0, 12}) {
        a->mDisplayStyle = style;
        EXPECT_EQ(Saved(a).find("displayMode"), std::string::npos) << style;
    }

    // A pose write keeps the channels alone; custom geometry under the kind-5 scale bit adds
    // the header lines before them.
    gIOFlags = kIOPoseData;
    text = Saved(a);
    EXPECT_EQ(text.rfind("\nactor chest\n\t{\n\tchannels\n", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 7), "\t\t}\n\t}\n");
    gIOFlags = kIOPoseData | kIOWriteKind5Scale;
    a->mStorageKind = 5;
    text = Saved(a);
    EXPECT_EQ(text.rfind("\nactor chest\n\t{\n\tname    chest\n\ton\n\tbend ", 0), 0u) << text;
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 7), "\t\t}\n\t}\n");
}

TEST_F(SaveTest, OnlyAPropWithTheSmartParentByteNamesItsParentAsSmartParent)
{
    auto* lamp = new QEProp(QESceneObject::kPropID, &s.scene, nullptr);
    lamp->IProp();
    lamp->SetInternalName("lamp");
    s.scene.AddActorToEnd(lamp, false, false);
    QEActor3D* hand = s.NewActor("rHand");
    for (QEActor3D* child : {static_cast<QEActor3D*>(lamp), hand})
        child->SetParentByActor(s.actor, false, false, false, nullptr, false, false, true, -1);
    struct Case {
        QEActor3D* object;
        uint8_t smart;
        const char* line;
    };
    const Case cases[] = {
        {lamp, 0, "\tparent chest\n"},
        {lamp, 1, "\tsmartparent chest\n"},
        {hand, 1, "\tparent chest\n"},  // a body part keeps "parent"
    };
    for (const Case& c : cases) {
        c.object->mSmartParent = c.smart;
        const std::string text = Saved(c.object);
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        EXPECT_EQ(text.find("smartparent") != std::string::npos, c.object == lamp && c.smart != 0) << text;
    }
    // A prop without a parent writes neither line.
    lamp->SetParentByActor(nullptr, false, false, false, nullptr, false, false, true, -1);
    EXPECT_EQ(Saved(lamp).find("parent "), std::string::npos);
}

}  // namespace
