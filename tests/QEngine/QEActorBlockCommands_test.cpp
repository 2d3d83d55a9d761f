// The actor and prop blocks of the scene text: which object a block reads into under each mode
// word (shared by name, found, created, mirrored onto the other hand, skipped), the display-style
// words, the ground's fix-up, parents by name, prop kinds and the block's simple keywords.
#include "QEngine/QEActorBlockCommands.h"

#include "Base/BGeom.h"
#include "Base/BVertGroupProperty.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QELight.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEProp.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESphereZoneProp.h"
#include "QEngine/QEValueOperation.h"
#include "QEngine/QEWaveDeformerProp.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/QEngine/TopLevelReader.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each test reads scene text through the top-level table and then looks at the objects the file's
// names stand for. The reading mode sits in global flag words, which the tests change freely
// because the fixture saves them on entry.
struct ActorBlockTest : ::testing::Test {
    ActorBlockTest()
    {
        // The Restore members are initialised before this body runs, so they have seen the old
        // values by the time these lines overwrite them.
        gIOFlags = kIOStandard;  // a plain read: every new name makes an object
        gIOFlags2 = 0;
        // The alert log is shared between tests; cleared here, it holds only this test's warnings.
        AlertLog::Installed().Clear();
    }
    // Parses "{ text }" with the scene's top-level table; the named items stay until Close.
    void Read(const std::string& text) { ASSERT_TRUE(reader.Read(text)); }
    void Close() { reader.Close(); }
    QEActor3D* Item(const char* keyword, const char* name) { return reader.Item(keyword, name); }
    // Each comparison adds 0 or 1. The actor list counts from 1, and names are compared exactly.
    int CountNamed(const char* name)
    {
        int n = 0;
        for (int32_t i = 1; i <= s.scene.mActorList.Count(); ++i)
            n += std::string(s.scene.mActorList.NthItem(i)->GetInternalName()) == name;
        return n;
    }

    Restore<uint32_t> flags{gIOFlags};
    Restore<uint32_t> flags2{gIOFlags2};
    Restore<QEActor3D*> selected{gSelectedActor};
    FigureScene s;
    TopLevelReader reader{s.scene};  // after the scene: it goes first
};

}  // namespace

TEST_F(ActorBlockTest, BlocksOfOneNameShareTheirObjectAndOnlyUniverseAndGroundAreFound)
{
    // Both actors are in the scene before the file is read, yet only GROUND is found again. The
    // file's "hip" makes a second actor.
    QEActor3D* ground = s.FreeActor("GROUND");
    QEActor3D* oldHip = s.FreeActor("hip");
    // The two ball blocks set different things, a name and the hidden flag, so both must show on
    // the one prop.
    Read(
        "prop ball\n{\nname Ball\n}\nprop ball\n{\nhidden 1\n}\n"
        "actor GROUND\n{\non\n}\nactor hip\n{\nname second\n}\n");
    QEActor3D* ball = Item("prop", "ball");
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(CountNamed("ball"), 1) << "the second block updates the first one's prop";
    EXPECT_STREQ(ball->GetName(), "Ball");
    EXPECT_TRUE(ball->mFlags & kActorHidden);
    EXPECT_NE(dynamic_cast<QEProp*>(ball), nullptr);
    EXPECT_EQ(Item("actor", "GROUND"), ground);
    QEActor3D* newHip = Item("actor", "hip");
    ASSERT_NE(newHip, nullptr);
    EXPECT_NE(newHip, oldHip);
    EXPECT_STREQ(newHip->GetName(), "second");
    // The old actor keeps its name, so the block's lines went to the new one only.
    EXPECT_STREQ(oldHip->GetName(), "hip");
}

TEST_F(ActorBlockTest, PropKindsGetTheirClassesAndAZonePlaceholderIsAPlainActor)
{
    // The wave block comes twice because addZone refers to an object by name. The second block
    // stands behind the zone's, when that name is known.
    Read(
        "waveDeformerProp wave\n{\nwaveType 2\ntransformPerVertex 1\n}\n"
        "sphereZoneProp zone\n{\nzoneGroups\n}\n"
        "spheres2ZoneProp old\n{\n}\n"
        "waveDeformerProp wave\n{\naddZone zone\n}\n");
    // The dynamic casts check the class that each keyword makes, not only that some object was
    // made.
    auto* wave = dynamic_cast<QEWaveDeformerProp*>(Item("waveDeformerProp", "wave"));
    auto* zone = dynamic_cast<QESphereZoneProp*>(Item("sphereZoneProp", "zone"));
    ASSERT_NE(wave, nullptr);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(wave->mWaveType, 2);
    EXPECT_EQ(wave->mTransformPerVertex, 1);
    EXPECT_TRUE(zone->mUsingGroups) << "an empty group line still uses groups";
    EXPECT_EQ(zone->ZoneGroupCount(), 0);
    ASSERT_EQ(wave->mZones.Count(), 1);
    EXPECT_EQ(wave->mZones.NthItem(1), zone);
    QEActor3D* old = Item("spheres2ZoneProp", "old");
    ASSERT_NE(old, nullptr);
    // The keyword spheres2ZoneProp is read without error, but the result has a body part's type
    // and not a prop's.
    EXPECT_EQ(old->GetType(), QESceneObject::kBodyPartID);
    EXPECT_STREQ(old->GetInternalName(), "old");
}

TEST_F(ActorBlockTest, DisplayModeWords)
{
    const struct {
        const char* word;
        int style;
    } cases[] = {{"SMOOTHSHADE", 5},    {"SHADED", 5},     {"BACKFACE", 1},
                 {"WIREFRAME", 1},      {"FLATLINED", 15}, {"USEPARENT", 9},
                 {"CARTOONNOLINE", 16}, {"shaded", 1},     {"NOSUCH", 1}};
    // Words are matched with their case: "SHADED" gives 5, while "shaded" falls to 1 like any
    // unknown word.
    for (const auto& c : cases) {
        Read(std::string("prop p\n{\ndisplayMode ") + c.word + "\n}\n");
        ASSERT_NE(Item("prop", "p"), nullptr);
        EXPECT_EQ(Item("prop", "p")->mDisplayStyle, c.style) << c.word;
    }
    // A null word is accepted and gives the same 1 as an unknown one.
    EXPECT_EQ(QEDisplayStyleOfWord(nullptr), 1);
}

TEST_F(ActorBlockTest, TheGroundLiesFlatAndItsHeightIsFixed)
{
    QEActor3D* ground = s.FreeActor("GROUND");
    // The vertices come in at heights 1, 2 and 3, so zeros afterwards mean that the reader
    // flattened them.
    Read("actor GROUND\n{\ngeomCustom\n{\nv 0 1 0\nv 1 2 0\nv 0 3 1\nf 1 2 3\n}\n}\n");
    ASSERT_NE(ground->mGeom, nullptr);
    ASSERT_EQ(ground->mGeom->numbVerts, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ground->mGeom->verts[i].y, 0.0f) << i;
    // Code 5 is the y translation, and it is the last channel in the list. Its minimum and maximum
    // are the same value, which leaves it no room to move, and its keys hold that value too.
    QEParm* y = ground->FindParmByCode(5);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(static_cast<QEParm*>(ground->mParmList->LastItem()), y);
    EXPECT_FLOAT_EQ(y->GetMinValue(), -0.001f);
    EXPECT_FLOAT_EQ(y->GetMaxValue(), -0.001f);
    EXPECT_TRUE(y->IsValueAllKeys(-0.001f));
}

TEST_F(ActorBlockTest, PosesUpdateOnlyWhatExistsAndHandsMirror)
{
    QEFigure* current = s.NewFigure("Current", 1);
    QEFigure* other = s.NewFigure("Other", 2);
    s.scene.mCurrentFigure = current;
    QEActor3D* hip = s.Root(current, "hip", {0, 0, 0}, {0, 1, 0});
    // With both flags set a block may only update something that exists. No actor called lHand
    // exists yet, so its block is passed over and the actor count stays the same.
    gIOFlags = kIOUpdateExisting | kIOPoseData;
    const int before = s.scene.mActorList.Count();
    Read("actor lHand\n{\nname made\n}\nactor hip\n{\nname posed\n}\n");
    EXPECT_EQ(Item("actor", "lHand"), nullptr) << "skipped: nothing to update";
    EXPECT_EQ(s.scene.mActorList.Count(), before);
    EXPECT_EQ(Item("actor", "hip"), hip);
    EXPECT_STREQ(hip->GetName(), "posed") << "the block after the skipped one is read";

    // Both hands exist from here on, so the next read has a mirror target as well as an actor of
    // the written name.
    QEActor3D* lHand = s.Part("lHand", hip, {0.2f, 1, 0}, {0.3f, 1, 0});
    QEActor3D* rHand = s.Part("rHand", hip, {-0.2f, 1, 0}, {-0.3f, 1, 0});
    gIOFlags |= kIOMirrorRotations;
    // The block for "rHand:2" is applied to lHand: the part from the colon on is dropped and the
    // leading r becomes l. The file's own spelling still leads to the object, which is how later
    // blocks refer to it.
    Read("actor rHand:2\n{\nname mirrored\n}\n");
    EXPECT_EQ(Item("actor", "rHand:2"), lHand);
    EXPECT_STREQ(lHand->GetName(), "mirrored");
    EXPECT_STREQ(rHand->GetName(), "rHand");

    // The left hand of another figure is left alone.
    s.scene.mCurrentFigure = other;
    // The hand is looked for in the current figure, and Other has none, so the block finds no
    // object.
    Read("actor rHand:2\n{\nname again\n}\n");
    EXPECT_EQ(Item("actor", "rHand:2"), nullptr);
    EXPECT_STREQ(lHand->GetName(), "mirrored");

    char out[256] = "unchanged";
    // From "rThumb2:1" the suffix ":1" goes and the digit in front of the colon stays.
    EXPECT_TRUE(MakeLeftHandName("rThumb2:1", out));
    EXPECT_STREQ(out, "lThumb2");
    // A name without a side returns false and leaves the buffer alone, so the result of the
    // previous call is still there.
    EXPECT_FALSE(MakeLeftHandName("hip", out));
    EXPECT_STREQ(out, "lThumb2");
    EXPECT_TRUE(MakeRightHandName("lEar", out));
    EXPECT_STREQ(out, "rEar");
}

TEST_F(ActorBlockTest, UpdatesFindTheSelectedActorAndCreateWithoutPoseData)
{
    QEActor3D* chosen = s.FreeActor("chosen");
    // The name $CURRENT stands for the actor in this global, so it must be set before the read.
    gSelectedActor = chosen;
    // Pose data is left out of the flags. That alone decides that the missing prop is made here,
    // where a pose read would skip it.
    gIOFlags = kIOUpdateExisting;
    Read("actor $CURRENT\n{\nname picked\n}\nprop fresh\n{\n}\n");
    EXPECT_STREQ(chosen->GetName(), "picked");
    ASSERT_NE(Item("prop", "fresh"), nullptr) << "without pose data a missing object is made";
    EXPECT_EQ(CountNamed("fresh"), 1);
}

TEST_F(ActorBlockTest, ParentsCustomMaterialAndSimpleKeywords)
{
    // The table's block comes before the cup's, so the parent line can find it. The dial is asked
    // for twice, to show that a value channel of one name is made once.
    Read(
        "prop table\n{\n}\n"
        "prop cup\n{\nparent table\ncustomMaterial 0\norigin 1 2 3\nendPoint 1 3 3\n"
        "defaultGeomName a_very_long_geometry_name_beyond_the_field\nattribute colour red\n"
        "createValueParm dial\ncreateValueParm dial\nuseZBuffer 0\ndynamicsLock 257\nbackfaceCull 1\n"
        "shadingRate 0.5\ncollisionDetection 3\ndynamicParent 256\ncolor 1 2 3\nKdColor 1 2\n}\n"
        "prop lid\n{\nparent nowhere\ndynamicParent 1\n}\nprop knob\n{\nparent UNIVERSE\n}\n");
    QEActor3D* table = Item("prop", "table");
    QEActor3D* cup = Item("prop", "cup");
    ASSERT_NE(cup, nullptr);
    EXPECT_EQ(cup->mParent, table);
    // The flag is set by hand so that the second read of the cup, further down, has something to
    // clear or keep.
    cup->mFlags |= kActorCustomMaterial;
    EXPECT_FLOAT_EQ(cup->mFileOrigin.y, 2.0f);
    EXPECT_FLOAT_EQ(cup->mFileEndPoint.y, 3.0f);
    // The name is cut to 31 characters, which with the closing zero fills 32 bytes.
    EXPECT_STREQ(cup->mDefaultGeomName, "a_very_long_geometry_name_beyon");
    ASSERT_EQ(cup->mAttributes.size(), 1u);
    EXPECT_EQ(cup->mAttributes[0], "colour red");
    // Counts the channels called "dial" over the whole list; a second one would mean that the
    // repeated line made another channel.
    int dials = 0;
    for (int32_t i = 1; i <= cup->mParmList->Count(); ++i)
        dials += std::string(static_cast<QEParm*>(cup->mParmList->NthItem(i))->GetInternalName()) == "dial";
    EXPECT_EQ(dials, 1);
    EXPECT_EQ(cup->mUseZBuffer, 0);
    EXPECT_EQ(cup->mDynamicsLock, 1) << "the low byte";
    EXPECT_EQ(cup->mRenderAttrs->backfaceCull, 1);
    EXPECT_FLOAT_EQ(cup->mRenderAttrs->shadingRate, 0.5f);
    // The 3 is stored as 1, and so is the 256 of dynamicParent. The low byte of 256 is 0, so that
    // keyword does not cut its value the way dynamicsLock does.
    EXPECT_EQ(cup->mCollisionDetection, 1);
    EXPECT_EQ(cup->mDynamicParent, 1) << "any value but 0";
    EXPECT_EQ(Item("prop", "lid")->mDynamicParent, 1);
    // The knob's block has no dynamicParent line, so this is the value a prop starts with.
    EXPECT_EQ(Item("prop", "knob")->mDynamicParent, 0);
    EXPECT_EQ(Item("prop", "lid")->mParent, s.universe) << "an unknown parent changes nothing";
    EXPECT_EQ(Item("prop", "knob")->mParent, s.universe);

    // customMaterial 0 keeps a prop's flag and clears an actor's.
    Read("prop cup\n{\ncustomMaterial 0\n}\n");
    EXPECT_TRUE(cup->mFlags & kActorCustomMaterial);
    // The first torso block sets the flag and the second clears it on the same object, since
    // blocks of one name share it.
    Read("actor torso\n{\ncustomMaterial 1\n}\nactor torso\n{\ncustomMaterial 0\n}\n");
    ASSERT_NE(Item("actor", "torso"), nullptr);
    EXPECT_FALSE(Item("actor", "torso")->mFlags & kActorCustomMaterial);
}

TEST_F(ActorBlockTest, ANamelessBlockWarnsAndNamesItsObject)
{
    // The command is called directly here, with an empty name and only the block's body in the
    // file.
    MemoryFile file("{\n}\n");
    QEParser top;
    top.SetScene(&s.scene);
    // The command takes its words as writable text, so arrays are passed and not string literals.
    char keyword[] = "prop";
    char empty[] = "";
    const long made = tovelDocCmd_actorBlock(&file, &top, keyword, empty, nullptr);
    // The command returns the object as a number, and 0 would mean no object. It is checked before
    // it is turned back into a pointer.
    ASSERT_NE(made, 0);
    EXPECT_STREQ(reinterpret_cast<QEActor3D*>(made)->GetInternalName(), "actorWithNoName");
    ASSERT_FALSE(AlertLog::Installed().warnings.empty());
    EXPECT_EQ(AlertLog::Installed().warnings[0], "Warning; creating an actor with no name!");
}

TEST_F(ActorBlockTest, NamedPointsSmartParentsAndIkAppendReads)
{
    // The vertex is declared first, because setOffsetVertex looks it up by name. The last two box
    // blocks try to hang the box under the lamp, which already hangs under the box, once with each
    // parent keyword.
    Read(
        "vertex spot\n{\nxyz 1 2 3\n}\nprop box\n{\nsetOffsetVertex spot\nendPointVertex nowhere\n}\n"
        "prop lamp\n{\nsmartparent box\n}\nprop hat\n{\nsmartparent nobody\n}\n"
        "prop box\n{\nparent lamp\n}\nprop box\n{\nsmartparent lamp\n}\n");
    QEActor3D* box = Item("prop", "box");
    ASSERT_NE(box, nullptr);
    // The point (1,2,3) reaches both the origin as read from the file and the live origin; one
    // coordinate of each is checked.
    EXPECT_FLOAT_EQ(box->mFileOrigin.z, 3.0f);
    EXPECT_FLOAT_EQ(box->mOrigin.y, 2.0f);
    EXPECT_EQ(Item("prop", "lamp")->mParent, box);
    EXPECT_EQ(Item("prop", "hat")->mParent, s.universe) << "an unknown smart parent is the universe";
    EXPECT_EQ(box->mParent, s.universe) << "a parent below the box itself would close a loop";

    // An IK append read passes over actors of no chain, and of a chain that is off.
    QEActor3D* free = s.FreeActor("free");
    QEActor3D* link = s.FreeActor("link");
    // The chain lives on the stack while the link actor belongs to the scene. The actor's pointer
    // to it is therefore cleared before the test ends.
    QEInkyChain chain;
    // The link holds pointers to the actor's own points, so the actor must stay alive as long as
    // the chain is used.
    chain.AddLink(1.0f, &link->mOrigin, &link->mEndPoint, nullptr, 0);
    chain.SetLinkData(0, link);
    link->mInkyChain = &chain;
    gIOFlags = kIOUpdateExisting | kIOAppendIkBlock;
    Read("actor free\n{\nname changed\n}\nactor link\n{\nname changed\n}\n");
    EXPECT_STREQ(free->GetName(), "free");
    EXPECT_STREQ(link->GetName(), "link") << "its chain is off";
    // Only the switch changes between the two reads, so the different result for the link comes
    // from the chain being on.
    chain.SetOnOff(1);
    Read("actor free\n{\nname changed\n}\nactor link\n{\nname changed\n}\n");
    EXPECT_STREQ(free->GetName(), "free");
    EXPECT_STREQ(link->GetName(), "changed");
    // The repose flag lifts the restriction: an actor that belongs to no chain is read as well.
    gIOFlags2 = kIO2Repose;
    Read("actor free\n{\nname reposed\n}\n");
    EXPECT_STREQ(free->GetName(), "reposed");
    link->mInkyChain = nullptr;
}

TEST_F(ActorBlockTest, AHairLibrarySmartParentsOnlyItsHairAndHairJoinsTheFigureOfASceneActor)
{
    QEFigure* figure = s.NewFigure("Figure 1", 1);
    QEActor3D* hip = s.Root(figure, "hip", {0, 1, 0}, {0, 1.2f, 0});
    QEActor3D* head = s.Part("head", hip, {0, 1.5f, 0}, {0, 1.7f, 0});
    s.scene.mCurrentFigure = figure;
    // The flags mark the file as a hair library, where smartparent lines count for hair but not
    // for other props.
    gIOFlags = kIOPropLibrary | kIOHairLibrary | kIOStandard;
    // The file tries hair on a body part, a plain prop on the same body part, and hair on a prop
    // from the file itself.
    Read(
        "hairProp figureHair\n{\nsmartparent head\n}\nprop bow\n{\nsmartparent head\n}\n"
        "prop clip\n{\n}\nhairProp braid\n{\nsmartparent clip\n}\n");
    QEActor3D* hair = Item("hairProp", "figureHair");
    QEActor3D* braid = Item("hairProp", "braid");
    ASSERT_NE(hair, nullptr);
    ASSERT_NE(braid, nullptr);
    EXPECT_EQ(hair->mParent, head);
    EXPECT_EQ(hair->mFigure, figure) << "hair on a body part the scene holds joins its figure";
    // The figure also gives this hair as its replaceable one, so joining it is more than setting a
    // pointer on the hair.
    EXPECT_EQ(figure->FindReplaceableHairActor(), hair);
    EXPECT_NE(Item("prop", "bow")->mParent, head) << "a hair library attaches only hair";
    EXPECT_EQ(braid->mParent, Item("prop", "clip"));
    EXPECT_EQ(braid->mFigure, nullptr) << "hair on an actor of its own file keeps out of figures";
    // The names of the first read are let go before the flags change, so the next read starts with
    // none of them.
    Close();

    // The same bow line as before, read without the library flags, now attaches the prop. The
    // flags made the difference, not the line.
    gIOFlags = kIOStandard;
    Read("prop bow\n{\nsmartparent head\n}\n");
    EXPECT_EQ(Item("prop", "bow")->mParent, head) << "outside a hair library every prop follows the line";
}

namespace {

// Vertex groups read into an actor with an eight-corner mesh, written back by the group itself.
struct VertsGroupTest : ActorBlockTest {
    // The mesh belongs to the fixture and is only lent to the part. Group lines need it, because
    // their vertex numbers are checked against it.
    VertsGroupTest()
    {
        mesh = GEOM_MakeOriginGeom(0.5f);
        part = s.FreeActor("part");
        part->mGeom = mesh;
    }
    // The file's names are closed first. The part's mesh pointer is then cleared before the mesh
    // is freed, because the scene and its actors are destroyed only after this body has run.
    ~VertsGroupTest() override
    {
        Close();
        part->mGeom = nullptr;
        GEOM_Free(mesh);
    }
    // Reads the lines as the body of the part's actor block (the part named earlier in the file).
    void ReadPart(const std::string& body)
    {
        // A new parser knows no names, so the part is entered by hand; otherwise a plain read
        // would make another actor called "part". Groups stay on the part from one call to the
        // next.
        Close();
        s.scene.InitParser();
        s.scene.mParser->AddNamedItem(s.scene.mParser->FindCommand("actor"), "part", part);
        MemoryFile file("{\nactor part\n{\n" + body + "}\n}\n");
        ASSERT_EQ(s.scene.mParser->ParseAsciiStream(&file), 0);
    }
    // Returns the group's own text form. A group that does not exist gives "no group", which no
    // comparison can mistake for an empty group.
    std::string Written(const char* name)
    {
        BVertGroupProperty* group = part->FindVertsGroupByName(name);
        if (group == nullptr)
            return "no group";
        const std::string path = folder / "group.txt";
        {
            // The inner block closes the file before it is read back, so the whole text is on disk
            // by then.
            BFile file(path.c_str(), "w");
            group->Write(&file, nullptr);
        }
        return TempFolder::Read(path);
    }

    GEOM* mesh = nullptr;
    QEActor3D* part = nullptr;
    TempFolder folder{"qevertsgroup-test"};
};

// The lines a group's cloth record writes, one per parameter.
std::vector<std::string> StitchLines(const std::string& text)
{
    // Collects what stands between the braces of the cloth record. Text without such a record
    // gives an empty list.
    std::vector<std::string> lines;
    bool inside = false;
    size_t at = text.find("stitchVertsGroupProperties");
    // Each pass takes one line, and the loop ends when no further line break is found, so a last
    // line without one is not looked at.
    for (size_t end; at != std::string::npos && (end = text.find('\n', at)) != std::string::npos;
         at = end + 1) {
        // The closing brace is tested before the line is stored and the opening brace after it, so
        // neither ends up in the result.
        const std::string line = text.substr(at, end - at);
        if (line == "\t\t\t}")
            break;
        if (inside)
            lines.push_back(line);
        inside = inside || line == "\t\t\t{";
    }
    return lines;
}

}  // namespace

TEST_F(VertsGroupTest, VertexLinesSetBitsInsideTheMesh)
{
    // The lines below use vertex 3, which exists only if the mesh has more than three vertices.
    ASSERT_GT(mesh->numbVerts, 3);
    // The number 3 stands twice and is written once, -1 and 100000 lie outside the mesh and are
    // dropped, and the output runs upwards whatever the order in the file.
    ReadPart("vertsGroup seam\n{\nv 3\nv 3\nv 0\nv -1\nv 100000\n}\n");
    EXPECT_EQ(Written("seam"), "\tvertsGroup seam\n\t\t{\n\t\t\tv\t0\n\t\t\tv\t3\n\n\t\t}\n");
    // A second block of the name adds to the same group.
    ReadPart("vertsGroup seam\n{\nv 1\n}\n");
    // The vertices 0 and 3 from the first block remain, and 1 takes its place between them.
    EXPECT_EQ(Written("seam"), "\tvertsGroup seam\n\t\t{\n\t\t\tv\t0\n\t\t\tv\t1\n\t\t\tv\t3\n\n\t\t}\n");
    EXPECT_EQ(part->mVertGroups.size(), 1u);

    // No name: a warning and the fallback name.
    AlertLog::Installed().Clear();
    ReadPart("vertsGroup\n{\nv 2\n}\n");
    // Asserted first, because the next line reads the first warning.
    ASSERT_FALSE(AlertLog::Installed().warnings.empty());
    EXPECT_EQ(AlertLog::Installed().warnings[0], "Warning; creating a vertex group with no name!");
    EXPECT_EQ(Written("groupWithNoName"), "\tvertsGroup groupWithNoName\n\t\t{\n\t\t\tv\t2\n\n\t\t}\n");
}

TEST_F(VertsGroupTest, ClothValuesStartFromTheDefaults)
{
    // Only Density is given, yet the written record has all 22 parameters. The rest come from the
    // defaults.
    ReadPart("vertsGroup cloth\n{\nstitchVertsGroupProperties\n{\nDensity 0.01\n}\n}\n");
    const std::string text = Written("cloth");
    const std::vector<std::string> lines = StitchLines(text);
    EXPECT_EQ(lines.size(), 22u) << text;
    EXPECT_NE(text.find("\t\t\tDensity    0.010000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\t\t\tSpring_Resistance    5000.000000\n"), std::string::npos) << "a default";
    EXPECT_NE(text.find("\t\t\tDamping_Stretch   0.100000\n"), std::string::npos);

    // Both keywords get 5. One is stored as yes or no and writes 1, the other is a number and
    // writes 5. The flag that is not mentioned stays 0.
    ReadPart(
        "vertsGroup flags\n{\nstitchVertsGroupProperties\n{\nget_friction_from_solid 5\nUse_Edge_Springs "
        "5\n}\n}\n");
    const std::string flags = Written("flags");
    EXPECT_NE(flags.find("\t\t\tget_friction_from_solid   1\n"), std::string::npos) << flags;
    EXPECT_NE(flags.find("\t\t\tUse_Edge_Springs   5\n"), std::string::npos);
    EXPECT_NE(flags.find("\t\t\tanisotropic   0\n"), std::string::npos);

    // Removing a group frees the record the reader made for it.
    EXPECT_TRUE(part->RemoveVertsGroupByName("flags"));
    // The cloth group's record from the first read is the one that remains.
    EXPECT_EQ(part->mVertGroupStitchProps.size(), 1u);
}

TEST_F(VertsGroupTest, EachClothKeywordSetsItsOwnValue)
{
    // The cloth block is there so that a record gets written. Its Density must equal the default,
    // because these lines are compared below with groups that do not mention Density.
    ReadPart("vertsGroup base\n{\nstitchVertsGroupProperties\n{\nDensity 0.005\n}\n}\n");
    const std::vector<std::string> defaults = StitchLines(Written("base"));
    ASSERT_EQ(defaults.size(), 22u);
    // Each keyword gets a group of its own, g0, g1 and so on, so no value from an earlier pass is
    // left in the record.
    for (size_t k = 0; k < defaults.size(); ++k) {
        // The keyword is the line's first word; 3 is a value no parameter has by default.
        const size_t start = defaults[k].find_first_not_of('\t');
        // Takes the text from the first character that is not a tab up to the next space: a line
        // of tabs, "Density", spaces and a number yields "Density".
        const std::string keyword = defaults[k].substr(start, defaults[k].find(' ', start) - start);
        const std::string name = "g" + std::to_string(k);
        ReadPart("vertsGroup " + name + "\n{\nstitchVertsGroupProperties\n{\n" + keyword + " 3\n}\n}\n");
        const std::vector<std::string> lines = StitchLines(Written(name.c_str()));
        ASSERT_EQ(lines.size(), defaults.size()) << keyword;
        // Exactly line k may differ. A keyword that wrote to a neighbour's field would fail twice,
        // at its own line and at the neighbour's.
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i == k)
                EXPECT_NE(lines[i], defaults[i]) << keyword;
            else
                EXPECT_EQ(lines[i], defaults[i]) << keyword << " changed " << defaults[i];
        }
    }
}

TEST(FigureChildTests, BodyPartsEndTheirBranchWhenOnlyPropsHangFromThem)
{
    FigureScene s;
    QEFigure* figure = s.NewFigure("Figure", 1);
    QEActor3D* hip = s.Root(figure, "hip", {0, 1, 0}, {0, 1.2f, 0});
    QEActor3D* forearm = s.Part("rForeArm", hip, {0.3f, 1.4f, 0}, {0.5f, 1.4f, 0});
    QEActor3D* hand = s.Part("rHand", forearm, {0.5f, 1.4f, 0}, {0.6f, 1.4f, 0});
    QEActor3D* ball = s.FreeActor("ball", {0.6f, 1.4f, 0}, {0.6f, 1.5f, 0}, QESceneObject::kPropID);
    // The prop is hung under the hand, which gives the hand a child that is not a body part.
    ball->SetParentByActor(hand, false, false, false, nullptr, false, false, true, -1);
    EXPECT_TRUE(qeIsFinalFigureChild(hand)) << "a held prop does not continue the branch";
    // The forearm has the hand, a body part, below it, so the branch goes on there.
    EXPECT_FALSE(qeIsFinalFigureChild(forearm));
    EXPECT_TRUE(qeIsFinalFigureChild(ball));
    EXPECT_FALSE(qeIsFinalFigureChild(nullptr));

    QECamera camera(QESceneObject::kCameraID, &s.scene, nullptr);
    QELight light(QESceneObject::kLightID, &s.scene, nullptr);
    // Each object is passed as its base type, so the answer has to come from the object itself. Of
    // the four only the hand, a body part, counts.
    EXPECT_FALSE(qeGetNonProp(static_cast<QESceneObject*>(&camera)));
    EXPECT_FALSE(qeGetNonProp(static_cast<QESceneObject*>(&light)));
    EXPECT_FALSE(qeGetNonProp(static_cast<QESceneObject*>(ball)));
    EXPECT_TRUE(qeGetNonProp(static_cast<QESceneObject*>(hand)));
    EXPECT_FALSE(qeGetNonProp(nullptr));
}

namespace {

// Two body parts of a figure, each with a mesh and no channels of their own yet, named earlier in
// the file (as their declaration blocks would), in a scene of their own.
struct DetailedFigure {
    // The hip comes first because it is the root the chest hangs from.
    DetailedFigure()
    {
        figure = s.NewFigure("Figure", 1);
        hip = Part("hip", nullptr);
        chest = Part("chest", hip);
    }
    ~DetailedFigure()
    {
        // The parser goes before the meshes. Its pointer is cleared so that the scene, which is
        // destroyed after this body, does not find a deleted one.
        delete s.scene.mParser;
        s.scene.mParser = nullptr;
        // The actors outlive the meshes, so they let go of them before they are freed.
        for (QEActor3D* a : {hip, chest})
            a->mGeom = nullptr;
        for (GEOM* m : meshes)
            GEOM_Free(m);
    }
    // A part without a parent becomes the figure's root directly. Any other is added to the scene
    // first and then attached by SetParentByActor, which can change its name, so the name is set
    // again afterwards.
    QEActor3D* Part(const char* name, QEActor3D* parent)
    {
        auto* a = new QEActor3D(QESceneObject::kBodyPartID, &s.scene, nullptr);
        a->SetInternalName(name);
        a->SetName(name);
        a->mGeom = GEOM_MakeOriginGeom(0.5f);
        meshes.push_back(a->mGeom);
        if (parent == nullptr) {
            a->mFigure = figure;
            figure->mRootActor = a;
            figure->AppendActor(a);
        } else {
            s.scene.AddActorToEnd(a, 0, 0);
            a->SetParentByActor(parent, false, false, true, nullptr, false, false, true, -1);
            a->SetInternalName(name);  // the figure's unique name is not what the file says
        }
        return a;
    }
    // Parses "{ text }" with the scene's top-level table, both parts named beforehand.
    void Read(const std::string& text)
    {
        // Each read starts with a new parser and only the two parts as known names, so the actor
        // blocks update them instead of making new actors.
        delete s.scene.mParser;
        s.scene.mParser = nullptr;
        s.scene.InitParser();
        for (QEActor3D* a : {hip, chest})
            s.scene.mParser->AddNamedItem(s.scene.mParser->FindCommand("actor"), a->GetInternalName(), a);
        MemoryFile file("{\n" + text + "}\n");
        ASSERT_EQ(s.scene.mParser->ParseAsciiStream(&file), 0);
    }
    // The actor blocks of both parts, written to path (gzip-compressed with compress).
    bool Write(const std::string& path, bool compress)
    {
        // The file closes when the pointer goes out of scope at the return, after both blocks are
        // written.
        std::unique_ptr<BFile> file(
            BFile::OpenFile(path.c_str(), BFile::kBFileWrite | BFile::kBFileCreate, compress));
        // The chest is written first because the hip's value operation names the chest's channel,
        // which must exist when the text is read again. The first failure stops the writing and
        // returns false.
        return file != nullptr && chest->DoSave(file.get()) && hip->DoSave(file.get());
    }

    FigureScene s;
    QEFigure* figure = nullptr;
    QEActor3D* hip = nullptr;
    QEActor3D* chest = nullptr;
    std::vector<GEOM*> meshes;
};

// The chest has the channel the hip's value operation follows; the hip has two morph targets, a
// joint with two zones, a channel tree, the delta-add operation and a vertex group.
const char kDetailedBlocks[] =
    "actor chest\n{\nchannels\n{\nrotateX bend\n{\nkeys\n{\nk 0 12\n}\n}\n}\n}\n"
    "actor hip\n{\nchannels\n{\n"
    "groups\n{\ngroupNode Morphs\n{\ncollapsed 1\nparmNode smile\nparmNode frown\n}\nparmNode jx\n}\n"
    "targetGeom smile\n{\nindexes 2\nnumbDeltas 8\ndeltas\n{\nd 1 0.5 0 0\nd 3 0 0.25 -1\n}\n}\n"
    "targetGeom frown\n{\nindexes 1\nnumbDeltas 8\ndeltas\n{\nd 2 0.125 0.5 0.75\n}\n}\n"
    "jointX jx\n{\nzones\n{\n"
    "spherezone\n{\nmath 1\nsphereMatsRaw 2 0 0 0 0 2 0 0 0 0 2 0 0 1 0 1 3 0 0 0 0 3 0 0 0 0 3 0 0 1 0 "
    "1\n}\n"
    "capsulezone\n{\nmatrices 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\ninLenR "
    "0.4\n}\n"
    "}\n}\n"
    "rotateY follow\n{\nvalueOpDeltaAdd\nFigure\nchest\nbend\ndeltaAddDelta 0.5\n}\n"
    "}\n"
    "vertsGroup seam\n{\nv 1\nv 5\nstitchVertsGroupProperties\n{\nDensity 0.02\n}\n}\n"
    "}\n";

}  // namespace

TEST(DetailedBlocks, AFigureWithMorphsZonesGroupsOperationsAndVertexGroupsWritesBackTheSame)
{
    // Both flag words are saved before they are changed, because this test runs without the
    // fixture that does so elsewhere.
    Restore<uint32_t> flags{gIOFlags};
    Restore<uint32_t> flags2{gIOFlags2};
    gIOFlags = kIOStandard;
    gIOFlags2 = 0;
    TempFolder folder("qedetailed-test");
    DetailedFigure first;
    first.Read(kDetailedBlocks);
    ASSERT_EQ(first.hip->mVertGroups.size(), 1u);
    QEParm* follow = first.hip->FindParmByInternalName("follow");
    // The operation exists and its source is the chest's own channel object, so the names in the
    // text were resolved and not only stored. Operations count from 1.
    ASSERT_TRUE(follow != nullptr && follow->NumValueOperations() == 1);
    ASSERT_EQ(follow->NthValueOperation(1)->mSource, first.chest->FindParmByInternalName("bend"));

    // The first output is compared with the second and not with the text above, since the writer
    // has its own number format: 0.5 comes out as 0.500000.
    ASSERT_TRUE(first.Write(folder / "first.txt", false));
    const std::string text = TempFolder::Read(folder / "first.txt");
    // A sample of lines shows that each kind of content was written at all. Two outputs that
    // lacked the same part would still be equal.
    for (const char* line :
         {"\t\tgroups\n", "\t\ttargetGeom frown\n", "\t\t\tzones\n", "\t\t\t\tcapsulezone\n",
          "\t\t\tdeltaAddDelta 0.500000\n", "\tvertsGroup seam\n", "\t\t\tDensity    0.020000\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;

    // The second figure has a scene of its own, so whatever it writes can only come from the text
    // it read.
    DetailedFigure second;
    second.Read(text);
    ASSERT_TRUE(second.Write(folder / "second.txt", false));
    EXPECT_EQ(TempFolder::Read(folder / "second.txt"), text);

    // Compressed output is a gzip stream of the same text.
    ASSERT_TRUE(second.Write(folder / "second.gz", true));
    // The skip stands after the plain text comparison, so that part is tested even where the tool
    // is not installed.
    if (!testtools::HaveTool("gzip"))
        GTEST_SKIP() << "gzip is not installed";
    // The stream is first checked for integrity, then unpacked to standard output and compared
    // with the uncompressed text.
    EXPECT_EQ(testtools::RunTool({"gzip", "-t", folder / "second.gz"}).status, 0);
    const testtools::ToolResult plain = testtools::RunTool({"gzip", "-dc", folder / "second.gz"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, text);
}
