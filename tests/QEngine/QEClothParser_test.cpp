// The clothSimulator scene block: reading blocks into uniquely named simulators, the group,
// transition, engine and addFigure lines, missing objects warned about, the written block read
// back, the block alone in a file of its own, and whole scenes that carry simulators (compressed,
// read by gzip) and play a cloth cache saved beside them after opening.
#include "QEngine/QEClothParser.h"

#include "Base/BPath.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEClothDynamicsParm.h"
#include "QEngine/QEClothSimulator.h"
#include "QEngine/QEClothSimulatorManager.h"
#include "QEngine/QEDynamicParent.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneParse.h"
#include "QEngine/QESceneWrite.h"
#include "QEngine/QEStitchEngine.h"
#include "QEngine/QEUniverse.h"
#include "QEngine/QEVertCache.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qeclothparser_test {

namespace {

// Copies the list into standard strings so that whole lists can be compared in one expectation and
// printed when they differ. The order is kept, so those comparisons check the sequence of the
// names as well as their presence.
std::vector<std::string> Names(const BArrayString& a)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < a.Count(); ++i)
        out.push_back(a[i].c_str());
    return out;
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // The search goes on one character after the start of the last hit, not after its end, so
    // overlapping hits count too: "aa" is found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Each test gets its own 40-frame scene and temporary folder. The alert log is shared, so the
// constructor empties it; members are built before that body runs, so alerts raised while the
// scene is set up are dropped as well and the warning lists hold just what the test caused.
struct ClothBlockTest : ::testing::Test {
    ClothBlockTest() { alerts.Clear(); }
    // Gives the scene a prop with one square of four vertices. Its geometry is a plain pointer
    // into meshes, which keeps the ownership. The cache test counts on the four vertices.
    QEActor3D* Prop(FigureScene& scene, const char* name)
    {
        QEActor3D* a = scene.FreeActor(name, {0, 0, 0}, {0, 0, 0}, QESceneObject::kPropID);
        meshes.emplace_back(MakeMeshFromLists({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 2, 3}}));
        // An ASSERT macro returns without a value and so cannot stand in a function that returns a
        // pointer; a failure here is recorded and the test runs on.
        EXPECT_EQ(a->SetGeom(meshes.back().get(), nullptr, false), 0);
        a->mStorageKind = 5;  // saved scenes hold the mesh
        return a;
    }
    // Reads the blocks of text (without the enclosing braces) into the scene.
    static void Read(QEScene& scene, const std::string& blocks)
    {
        // InitParser sets up the scene's parser, and this helper deletes it and clears the pointer
        // after use, so that the scene is not left with a dangling parser and a test may read
        // again. A result of 0 means that the text was parsed.
        scene.InitParser();
        MemoryFile in("{\n" + blocks + "}\n");
        EXPECT_EQ(scene.mParser->ParseAsciiStream(&in), 0);
        delete scene.mParser;
        scene.mParser = nullptr;
    }
    // Writes into memory rather than to disk, so that the layout can be compared character by
    // character, tabs included.
    static std::string Block(const QEClothSimulator& sim)
    {
        MemoryOutFile out;
        sim.WriteBlock(&out);
        return out.text;
    }
    // This is the manager's own list, not a copy: tests that push a simulator onto it make it part
    // of the scene.
    static std::vector<QEClothSimulator*>& Sims(QEScene& scene)
    {
        return scene.ClothSimulatorManager()->simulators;
    }

    // Members are destroyed in reverse order, so declaring the meshes ahead of the scene keeps the
    // geometry alive until the actors that point at it are gone.
    std::vector<GeomPtr> meshes;  // outlive the scenes' actors
    AlertLog& alerts = AlertLog::Installed();
    // With 40 frames the movie's last frame is 39, which is past the cap of 29 on a new
    // simulator's end frame; the expected default of 29 below rests on this.
    FigureScene s{40};
    TempFolder folder;
};

// Both blocks carry the same name on purpose. The first repeats group b over two lines and pin
// within one. The second puts a prop that does not exist in the middle, with valid lines after it,
// so that a reader that stopped or lost its place at the missing prop would be noticed.
const char kTwoSims[] =
    "clothSimulator Sim_1\n\t{\n\tframeRange 3 20\n\tkorvuStep 0.5\n"
    "\tclothProp cape\n\t\t{\n\t\tdynamicGroups a b\n\t\tdynamicGroups b c\n"
    "\t\tfixOnBodyGroups pin pin\n\t\ttransition 4\n\t\tDensity 0.3\n\t\t}\n\t}\n"
    "clothSimulator Sim_1\n\t{\n\tframeRange 7\n"
    "\tclothProp x\n\t\t{\n\t\tdynamicGroups lost\n\t\t}\n"
    "\tkorvuStep 2\n\tclothProp skirt\n\t\t{\n\t\ttransition 2\n\t\t}\n"
    "\tstitchEngineSetting\n\t\t{\n\t\tuserMaxStepSize 0.5\n\t\tuseDefaultProperties 1\n"
    "\t\tclothCollision 1\n\t\t}\n\t}\n";

}  // namespace

TEST_F(ClothBlockTest, BlocksReadIntoUniquelyNamedSimulatorsWithTheirGroupsAndFrames)
{
    QEActor3D* cape = Prop(s, "cape");
    QEActor3D* skirt = Prop(s, "skirt");
    // The props have to be in the scene before this call, because a clothProp line is matched to
    // an actor by name while it is read.
    Read(s.scene, kTwoSims);
    ASSERT_EQ(Sims(s.scene).size(), 2u);
    QEClothSimulator* first = Sims(s.scene)[0];
    QEClothSimulator* second = Sims(s.scene)[1];
    EXPECT_STREQ(first->name, "Sim_1");
    // The new name keeps the text before the last underscore and takes the next free number: "Sim"
    // is kept, 1 is taken, so 2 is used.
    EXPECT_STREQ(second->name, "Sim_2") << "a taken name is made unique";
    EXPECT_EQ(s.scene.ClothSimulatorManager()->curSimulator, second) << "the last read stays current";
    EXPECT_TRUE(first->initialized && second->initialized);
    EXPECT_EQ(first->scene, &s.scene);

    EXPECT_EQ(first->startFrame, 3);
    EXPECT_EQ(first->endFrame, 20);
    EXPECT_FLOAT_EQ(first->frameStep, 0.5f);
    ASSERT_EQ(first->clothActors.size(), 1u);
    QESimObject* o = first->clothActors[0];
    EXPECT_EQ(o->sceneObject, cape);
    // Several dynamicGroups lines add up instead of replacing each other, and a name already
    // listed is not added again: "a b" and "b c" give a, b, c. The reserved name follows them.
    EXPECT_EQ(Names(o->dynamicGroups), (std::vector<std::string>{"a", "b", "c", "_default_"}));
    EXPECT_EQ(Names(o->fixOnBodyGroups), (std::vector<std::string>{"_constrained_", "pin"}));
    EXPECT_EQ(o->transitionFrames, 4);
    // The transition line stands inside the clothProp block, yet its value is expected on the
    // cloth object and on the simulator as well.
    EXPECT_EQ(first->transitionFrames, 4u);
    EXPECT_EQ(first->curClothObject, cape);

    // The one-number range changed nothing; the missing prop was warned about and the rest read.
    EXPECT_EQ(second->startFrame, 0);
    EXPECT_EQ(second->endFrame, 29);
    // This value comes from a line after the missing prop's block, so it shows that the reader
    // skipped that whole block, closing brace included, and carried on at the right level.
    EXPECT_FLOAT_EQ(second->frameStep, 2.0f);
    ASSERT_EQ(second->clothActors.size(), 1u);
    EXPECT_EQ(second->clothActors[0]->sceneObject, skirt);
    EXPECT_EQ(second->clothActors[0]->transitionFrames, 2);
    EXPECT_TRUE(second->useDefaultProperties);
    // The comparison covers the whole list: the group line inside the missing prop's block raises
    // no second warning, and neither does the clashing simulator name.
    EXPECT_EQ(alerts.warnings, std::vector<std::string>{"Cannot find cloth prop [ x ]"});

    // Written, a dynamic group is a line of its own: a, b and c make three lines (with the
    // "_default_" that Init lists, four).
    std::string text = Block(*first);
    // The leading tabs and the closing line break belong to the searched text, so that the short
    // name "a" cannot be found inside another word.
    for (const char* g : {"a", "b", "c", "_default_"})
        EXPECT_EQ(Occurrences(text, std::string("\t\tdynamicGroups\t\t") + g + "\n"), 1u) << g;
    // The total closes the gap left by the loop: four known lines and four in all means that no
    // further dynamicGroups line was written.
    EXPECT_EQ(Occurrences(text, "dynamicGroups"), 4u);
    o->dynamicGroups.Remove("_default_");
    text = Block(*first);
    EXPECT_EQ(Occurrences(text, "dynamicGroups"), 3u);
    EXPECT_NE(text.find("\t\tdynamicGroups\t\ta\n\t\tdynamicGroups\t\tb\n\t\tdynamicGroups\t\tc\n"),
              std::string::npos)
        << text;
}

TEST_F(ClothBlockTest, AWrittenBlockHasItsLayoutAndReadsBackTheSame)
{
    QEActor3D* cape = Prop(s, "cape");
    QEActor3D* skirt = Prop(s, "skirt");
    auto* sim = new QEClothSimulator("Drape");
    sim->scene = &s.scene;
    // The simulator is put together by hand, so the test sets its scene and lists it with the
    // manager itself, and nothing passes through the parser before the block is written.
    Sims(s.scene).push_back(sim);
    sim->startFrame = 2;
    sim->endFrame = 17;
    sim->frameStep = 0.25f;
    QESimObject* a = sim->AddClothActor(cape);
    QESimObject* b = sim->AddClothActor(skirt);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    // Added before Init, so that the tests can tell the user's names from the reserved ones that
    // Init appends: the expected text has hem ahead of "_default_" and collar ahead of
    // "_choreographed_".
    a->dynamicGroups.Add(BString("hem"));
    a->choreGraphedGroups.Add(BString("collar"));
    b->transitionFrames = 6;
    sim->Init();
    // A prop collision actor writes an empty bodyProp block, a body part none; collision figures
    // by display name with their excluded parts.
    QEActor3D* table = Prop(s, "table");
    QEActor3D* arm = s.FreeActor("arm");
    QEFigure* f = s.NewFigure("Andy", 1);
    f->SetInternalName("Figure 1");
    // The entries are filled by hand with just their scene object. The conditional below picks one
    // of two lists by reference, so the figure goes to the collision figures and the two actors to
    // the collision actors.
    for (QESceneObject* object : std::vector<QESceneObject*>{table, arm, f}) {
        auto* e = new QESimObject();
        e->sceneObject = object;
        (object == f ? sim->collisionFigures : sim->collisionActors).push_back(e);
    }
    // The names go in as rHand, then head, while the expected text has head first, so the written
    // order does not follow the order of adding.
    sim->collisionFigures[0]->excludedNames.Add(BString("rHand"));
    sim->collisionFigures[0]->excludedNames.Add(BString("head"));

    const std::string text = Block(*sim);
    // Spacing is part of the expectation. Fixed-on-body and choreographed groups share one line
    // per kind, dynamic groups take a line each. The transformGroups line names "_choreographed_"
    // although the test puts nothing there, and a transition of 0 is still written.
    const std::string head =
        "\nclothSimulator Drape\n\t{\n\tframeRange    2    17\n\tkorvuStep     0.250000\n"
        "\tstitchEngineSetting \n\t\t{\n\t\tuserMaxStepSize     0.000000\n\t\tclothCollision     0\n"
        "\t\tcloth_cloth_method     0\n\t\tsolid_vertex_cloth_face_collision     0\n"
        "\t\tsolid_edge_cloth_edge_collision     0\n\t\tuseDefaultProperties     0\n\t\t}\n"
        "\n\tclothProp cape\n\t\t{\n\t\tfixOnBodyGroups\t\t _constrained_\n"
        "\t\tchoreGraphedGroups\t\t collar _choreographed_\n\t\ttransformGroups\t\t _choreographed_\n"
        "\t\tdynamicGroups\t\them\n\t\tdynamicGroups\t\t_default_\n\t\ttransition\t\t0\n\t\t}\n";
    // Searching backwards from position 0 can match at the very start and nowhere else, so this is
    // a test for a prefix, without the cost of scanning the rest.
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    const std::string tail =
        "\n\tbodyProp table\n\t\t{\n\t\t}\n"
        "\n\taddFigure Andy\n\t\t{\n\t\tignorebodyparts\t\t head rHand\n\t\t}\n\t}\n";
    // Compares the last characters of the block, so that the addFigure part and the simulator's
    // closing brace must end the text with nothing after them.
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    EXPECT_EQ(text.find("bodyProp arm"), std::string::npos);

    // Read into a scene with the same props: the same range, step, actors, transitions, groups.
    FigureScene other(40);
    // The second scene has its own actors of the same names. Comparing against these pointers
    // below shows that the reader links by name within the scene it reads into. The meshes go into
    // the fixture's list, which outlives this local scene.
    QEActor3D* cape2 = Prop(other, "cape");
    QEActor3D* skirt2 = Prop(other, "skirt");
    Prop(other, "table");
    // The figure has to exist so that the addFigure line finds it; otherwise the last check, that
    // no warning came up, would fail.
    QEFigure* andy = other.NewFigure("Andy", 1);
    (void)andy;
    Read(other.scene, text);
    ASSERT_EQ(Sims(other.scene).size(), 1u);
    const QEClothSimulator* back = Sims(other.scene)[0];
    EXPECT_STREQ(back->name, "Drape");
    EXPECT_EQ(back->startFrame, 2);
    EXPECT_EQ(back->endFrame, 17);
    EXPECT_FLOAT_EQ(back->frameStep, 0.25f);
    ASSERT_EQ(back->clothActors.size(), 2u);
    EXPECT_EQ(back->clothActors[0]->sceneObject, cape2);
    EXPECT_EQ(back->clothActors[1]->sceneObject, skirt2);
    for (size_t i = 0; i < 2; ++i) {
        const QESimObject& x = *sim->clothActors[i];
        const QESimObject& y = *back->clothActors[i];
        EXPECT_EQ(y.transitionFrames, x.transitionFrames) << i;
        EXPECT_EQ(Names(y.dynamicGroups), Names(x.dynamicGroups)) << i;
        EXPECT_EQ(Names(y.choreGraphedGroups), Names(x.choreGraphedGroups)) << i;
        EXPECT_EQ(Names(y.fixOnBodyGroups), Names(x.fixOnBodyGroups)) << i;
        EXPECT_EQ(Names(y.transformGroups), Names(x.transformGroups)) << i;
    }
    // The cut is measured in the first text and used for both, since the block written back has no
    // bodyProp line to search for. Up to that point the two must agree character for character.
    EXPECT_EQ(Block(*back).substr(0, text.find("\n\tbodyProp")), text.substr(0, text.find("\n\tbodyProp")))
        << "collision objects need the solver and are not added";
    EXPECT_TRUE(back->collisionActors.empty() && back->collisionFigures.empty());
    // The message after the check is evaluated just when the check fails, so the first element is
    // not touched while the list is empty.
    EXPECT_TRUE(alerts.warnings.empty()) << alerts.warnings[0];
}

TEST_F(ClothBlockTest, ClothFiguresAndTheAddFigureLinesAreRead)
{
    QEFigure* f = s.NewFigure("Andy", 1);
    // The display name and the internal name are made to differ, because the block uses both: the
    // clothFigure line below says "Figure 1" and the addFigure line says "Andy".
    f->SetInternalName("Figure 1");
    // A figure without a root actor is refused as cloth, so the hip and its mesh are needed before
    // the block is read.
    QEActor3D* hip = s.Root(f, "hip", {0, 0, 0}, {0, 1, 0});
    meshes.emplace_back(MakeMeshFromLists({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
    ASSERT_EQ(hip->SetGeom(meshes.back().get(), nullptr, false), 0);
    Read(s.scene,
         "clothSimulator Gown\n\t{\n\tclothFigure Figure 1\n\t\t{\n\t\tdynamicGroups skirt\n\t\t}\n"
         "\tclothFigure Nobody\n\t\t{\n\t\t}\n"
         "\taddFigure Andy\n\t\t{\n\t\tignorebodyparts head:1\n\t\tcollision_depth 2\n\t\t}\n"
         "\tbodyProp none\n\t\t{\n\t\tcollision_depth 1\n\t\t}\n\t}\n");
    ASSERT_EQ(Sims(s.scene).size(), 1u);
    const QEClothSimulator* sim = Sims(s.scene)[0];
    ASSERT_EQ(sim->clothFigures.size(), 1u) << "found by its internal name";
    EXPECT_EQ(Names(sim->clothFigures[0]->dynamicGroups), std::vector<std::string>{"skirt"})
        << "the group lines fill the figure's entry";
    // The warnings are expected in the order of the lines. The addFigure line is not among them,
    // so "Andy" was found.
    EXPECT_EQ(alerts.warnings,
              (std::vector<std::string>{"Cannot find figure [ Nobody ]", "Cannot find body prop [ none ]"}));
    const std::string written = Block(*sim);
    const size_t entry = written.find("\n\tclothFigure Figure 1\n\t\t{\n");
    // The position is used as the starting point of the searches that follow, which keeps them
    // from matching text ahead of this figure's entry.
    ASSERT_NE(entry, std::string::npos) << written;
    EXPECT_NE(written.find("\t\tdynamicGroups\t\tskirt\n\t\t}\n", entry), std::string::npos) << written;
    EXPECT_EQ(written.find("transition", entry), std::string::npos) << "no transition line for a figure";

    // The addFigure lines fill the block's record: the five plain part names lose their suffix,
    // the collision values count only inside an addFigure block.
    QEClothAddFigureRecord record;
    // A parser set up by hand stands in for the nested block. The handlers reach the record
    // through SetData, and the item name tells them which kind of block they are in, so both have
    // to be set before parsing.
    QEParser sub;
    sub.SetScene(&s.scene);
    sub.SetItemName("addFigure");
    sub.SetData(&record);
    sub.AddCommand("ignorebodyparts", clothCmd_ignorebodyparts, 0);
    // One handler serves all five keywords, so it has to choose the field by the keyword it was
    // called for; five different values in the text below would reveal a mix-up.
    for (const char* k :
         {"collision_depth", "collision_offset", "Dynamic_Friction", "Static_Friction", "fromZeroPose"})
        sub.AddCommand(k, clothCmd_float, 0);
    MemoryFile in(
        "{\n\tignorebodyparts head:1 rHand:1\tskirt:1\n\tcollision_depth 1.5\n\tcollision_offset 0.25\n"
        "\tDynamic_Friction 0.75\n\tStatic_Friction 0.5\n\tfromZeroPose 0\n}\n");
    ASSERT_EQ(sub.ParseAsciiStream(&in), 0);
    // The suffix goes from head:1 and rHand:1 but stays on skirt:1, which is not one of the plain
    // part names. The input mixes a space and a tab between the names, and both separate them.
    EXPECT_EQ(Names(record.excluded), (std::vector<std::string>{"head", "rHand", "skirt:1"}));
    EXPECT_FLOAT_EQ(record.depth, 1.5f);
    EXPECT_FLOAT_EQ(record.offset, 0.25f);
    EXPECT_FLOAT_EQ(record.dynamicFriction, 0.75f);
    EXPECT_FLOAT_EQ(record.staticFriction, 0.5f);
    EXPECT_FALSE(record.fromZeroPose);
    QEClothAddFigureRecord untouched;
    // The same parser and the same commands are used again; just the item name and the record
    // change. With "bodyProp" as the name the depth of 1.5 is read past and the record keeps its
    // 0.
    sub.SetItemName("bodyProp");
    sub.SetData(&untouched);
    MemoryFile body("{\n\tcollision_depth 1.5\n}\n");
    ASSERT_EQ(sub.ParseAsciiStream(&body), 0);
    EXPECT_EQ(untouched.depth, 0.0f);

    struct Match {
        const char *a, *b;
        bool same;
    };
    // A number after a colon is left out of the comparison on either side: "lHand:2" and "lHand"
    // agree. An equal number is not enough, as "x:1" and "y:1" show.
    for (const Match& m :
         {Match{"lHand:2", "lHand", true}, Match{"a:b:3", "a:b:4", true}, Match{"head", "head:1", true},
          Match{"hip", "head", false}, Match{"x:1", "y:1", false}})
        EXPECT_EQ(InternalNameMatch(m.a, m.b), m.same) << m.a << " " << m.b;
}

TEST_F(ClothBlockTest, TheBlockAloneIsWrittenAsAFileThatReadsBack)
{
    Prop(s, "cape");
    auto* sim = new QEClothSimulator("Solo");
    sim->scene = &s.scene;
    Sims(s.scene).push_back(sim);
    ASSERT_NE(sim->AddClothActor(s.scene.GetActorByInternalName("cape")), nullptr);
    const std::string path = folder / "Solo.pz2";
    ASSERT_TRUE(sim->WriteAsPoseFile(path.c_str()));
    const std::string text = FileText(path);
    // Three checks describe the file: it opens with a brace and the version part, holds the block
    // exactly as WriteBlock gives it, and ends with the simulator's brace followed by the file's
    // own.
    EXPECT_EQ(text.rfind("{\n\nversion\n", 0), 0u) << text;
    EXPECT_NE(text.find(Block(*sim)), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 5), "\t}\n}\n");
    // A folder that does not exist makes the file impossible to open, which has to come back as
    // false. The cast on the next line chooses the overload that takes an open file.
    EXPECT_FALSE(sim->WriteAsPoseFile((folder / "missing/Solo.pz2").c_str()));
    EXPECT_FALSE(sim->WriteAsPoseFile(static_cast<BFile*>(nullptr)));

    FigureScene other(40);
    Prop(other, "cape");
    // The flag is global, so it is set for the reading and put back to idle afterwards; left
    // standing it would carry over into whatever runs next.
    gIOFlags = kIOStandard;
    ASSERT_EQ(other.scene.ReadScript(path.c_str(), 0, nullptr, 1, 0, 0), 0);
    gIOFlags = kIOIdle;
    ASSERT_EQ(Sims(other.scene).size(), 1u);
    EXPECT_STREQ(Sims(other.scene)[0]->name, "Solo");
    EXPECT_EQ(Sims(other.scene)[0]->clothActors.size(), 1u);
}

TEST_F(ClothBlockTest, ACompressedSceneCarriesBothSimulatorsAndTheDynamicParentFigure)
{
    QEActor3D* cape = Prop(s, "cape");
    QEFigure* f = s.NewFigure("Andy", 1);
    QEActor3D* hip = s.Root(f, "hip", {0, 0, 0}, {0, 0.1f, 0});
    s.scene.mDynamicParentsManager->AddDynamicParentActor(hip);
    // The second simulator has no cloth at all, which shows that an empty one is saved and read
    // back like the other.
    Read(s.scene,
         "clothSimulator Drape\n\t{\n\tclothProp cape\n\t\t{\n\t\t}\n\t}\n"
         "clothSimulator Veil\n\t{\n\tframeRange 1 9\n\t}\n");
    ASSERT_EQ(Sims(s.scene).size(), 2u);
    ASSERT_EQ(Sims(s.scene)[0]->clothActors.size(), 1u);
    EXPECT_EQ(Sims(s.scene)[0]->clothActors[0]->sceneObject, cape);

    const std::string gz = folder / "Both.wsz";
    gIOFlags = kIOStandard;
    // The return values differ in sense: saving answers 1 on success, while ReadScript further
    // down answers 0.
    ASSERT_EQ(QESaveSceneFile(&s.scene, gz.c_str(), true, &QEScene::DoSaveV2), 1);
    gIOFlags = kIOIdle;
    std::string plain;
    if (testtools::HaveTool("gzip")) {
        // The first run checks the compressed data, the second unpacks it to standard output. The
        // file itself stays as it is, which matters because the scene is read back from it below.
        EXPECT_EQ(testtools::RunTool({"gzip", "-t", gz}).status, 0);
        const auto unpacked = testtools::RunTool({"gzip", "-dc", gz}, 60);
        ASSERT_EQ(unpacked.status, 0);
        plain = unpacked.out;
        const size_t drape = plain.find("\nclothSimulator Drape\n"),
                     veil = plain.find("\nclothSimulator Veil\n");
        EXPECT_NE(drape, std::string::npos);
        EXPECT_NE(veil, std::string::npos);
        EXPECT_LT(drape, veil);
        EXPECT_NE(plain.find("\tframeRange    1    9\n"), std::string::npos);
        EXPECT_NE(plain.find("dynamicParent\t\t1"), std::string::npos);
        // A missing doc line would give npos, which is not less than any position, so this check
        // also fails when the doc block is absent.
        EXPECT_LT(plain.find("\ndoc\n"), drape) << "after the doc block";
    } else {
        GTEST_SKIP() << "gzip is not installed";
    }

    // Read back: two simulators again, the cape cloth, the hip a dynamic-parent actor.
    FigureScene back(40);
    gIOFlags = kIOStandard;
    ASSERT_EQ(back.scene.ReadScript(gz.c_str(), 0, nullptr, 1, 0, 0), 0);
    gIOFlags = kIOIdle;
    ASSERT_EQ(Sims(back.scene).size(), 2u);
    EXPECT_STREQ(Sims(back.scene)[1]->name, "Veil");
    ASSERT_EQ(Sims(back.scene)[0]->clothActors.size(), 1u);
    EXPECT_STREQ(Sims(back.scene)[0]->clothActors[0]->sceneObject->GetInternalName(), "cape");
    QEActor3D* hipBack = back.scene.GetActorByInternalName("hip");
    ASSERT_NE(hipBack, nullptr);
    EXPECT_TRUE(back.scene.mDynamicParentsManager->Includes(hipBack));
    for (QEActor3D* a : {cape, back.scene.GetActorByInternalName("cape")})
        if (a != nullptr)
            a->SetGeom(nullptr, nullptr, false);
}

// The scene may be the content library's, the installed tree's or another document's: opening it
// and playing its cache writes nothing beside it, the working copy lies in the engine's own
// temporary folder.
TEST_F(ClothBlockTest, ASceneWithItsClothCacheBesideItPlaysTheCacheAfterOpening)
{
    Prop(s, "cape");
    Read(s.scene, "clothSimulator Drape\n\t{\n\tframeRange 0 29\n\tclothProp cape\n\t\t{\n\t\t}\n\t}\n");
    const std::string path = folder / "Dance.ws3";
    gIOFlags = kIOStandard;
    ASSERT_EQ(QESaveSceneFile(&s.scene, path.c_str(), false, &QEScene::DoSaveV2), 1);
    gIOFlags = kIOIdle;

    // Three cached frames of the four cape vertices, in the layout the channel keeps.
    const std::string cache = folder / "Dance_Drape_cape.dyn";
    // The file name joins the scene file's stem, the simulator's name and the prop's name: Dance,
    // Drape and cape. A change to one of these names above has to be made here as well.
    FILE* out = std::fopen(cache.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const int32_t header[5] = {0xFABC, 1, 30, 0, 2};
    std::fwrite(header, 4, 5, out);
    for (int frame = 0; frame < 3; ++frame)
        for (int i = 0; i < 4; ++i) {
            // Each position spells out its own frame and vertex: vertex 3 of frame 2 is (2, 3,
            // 23). A wrong frame, a shifted vertex or swapped axes would all give different
            // numbers.
            const float v[3] = {float(frame), float(i), float(frame * 10 + i)};
            std::fwrite(v, 4, 3, out);
        }
    std::fclose(out);
    // Taken after the file is closed, when its buffered bytes have been written out, and before
    // the scene is opened, so the comparison at the end covers the opening and the playing.
    const std::vector<std::string> before = folder.Entries();
    const std::string cacheBytes = TempFolder::Read(cache);

    FigureScene opened(40);
    // The current scene path is a global buffer. Its old text is kept in one of the same size, so
    // nothing is cut off when it is restored on the last line.
    char savedPath[sizeof gCurrentScenePath];
    std::snprintf(savedPath, sizeof savedPath, "%s", gCurrentScenePath);
    std::snprintf(gCurrentScenePath, sizeof gCurrentScenePath, "%s", path.c_str());
    BPath scenePath(path.c_str());
    ASSERT_EQ(opened.scene.SetupDefaultFigure(0, &scenePath), 0);
    ASSERT_EQ(Sims(opened.scene).size(), 1u);
    const QEClothSimulator* sim = Sims(opened.scene)[0];
    ASSERT_EQ(sim->clothActors.size(), 1u);
    QEClothDynamicsParm* channel = sim->clothActors[0]->clothChannel;
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->Simulator(), sim);
    EXPECT_FALSE(sim->turningOnCaches);
    ASSERT_TRUE(channel->CacheOn()) << "turned on by the opening";
    // Playing frame 2 puts the cached positions in place of the posed ones.
    opened.Frame(2);
    // The buffer starts as zeros, so the 2 expected in each x must have been put there by the
    // call.
    std::vector<VERTEX> posed(4, VERTEX{0, 0, 0});
    channel->DoVertMunge(posed.data(), 4, nullptr);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(posed[size_t(i)].x, 2.0f) << i;
        EXPECT_FLOAT_EQ(posed[size_t(i)].y, float(i)) << i;
        EXPECT_FLOAT_EQ(posed[size_t(i)].z, float(20 + i)) << i;
    }
    EXPECT_EQ(folder.Entries(), before) << "nothing is written beside the scene";
    EXPECT_EQ(TempFolder::Read(cache), cacheBytes);
    const std::string temp = QEUniverse::KorvuTempPath().GetFullPath().c_str();
    EXPECT_EQ(std::filesystem::path(channel->WorkingName()).parent_path(), std::filesystem::path(temp));
    // The working copy lies outside the fixture's folder, so the test removes it itself. It is
    // closed first because some platforms refuse to delete a file that is still open.
    channel->CloseVertCacheFile();
    std::remove(channel->WorkingName().c_str());
    std::snprintf(gCurrentScenePath, sizeof gCurrentScenePath, "%s", savedPath);
}

}  // namespace qeclothparser_test
