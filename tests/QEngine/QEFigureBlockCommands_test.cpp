// Figure files read whole: the shipped test figure and default scene, the figure block's
// keywords (new or updated figure, names, colours, roots, children, startup scripts), its IK
// chain blocks read and written back, and cut or altered copies of the figure file.
#include "QEngine/QEFigureBlockCommands.h"

#include "Base/BFile.h"
#include "Base/BGeom.h"
#include "Base/BKorvuPath.h"
#include "CXML_Tree/XMLStringRes.h"
#include "Plugin/KorvuSdk/KvrGeometryEnumerator.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEActorBlockCommands.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGeomHandler.h"
#include "QEngine/QEGlobalNames.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInkyChain.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneParse.h"
#include "QEngine/QEStandardParms.h"
#include "tests/Base/GeomObjSupport.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace qefigureblockcommands_test {

namespace {

// The relative path uses slashes here, while ReadScript below is given the same files in colon
// form.
std::string ContentFile(const std::string& relative)
{
    return std::filesystem::path(XMLStringRes::DefaultFilePath()).parent_path().string() + "/" + relative;
}

// Binary mode keeps the line ends as they are in the file. A file that cannot be opened gives an
// empty string, so callers that need content must check for it.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets its own scene and its own mesh cache, installed as the global handler while the
// test runs. The texts are parsed from memory or through ReadScript, and the results are looked up
// in the scene or, by keyword and name, in the parser.
struct FigureFileTest : ::testing::Test {
    // The members are built before this body runs, so handler and the two Restore objects hold the
    // globals' old values by the time these are overwritten.
    FigureFileTest() : handler(gGeomHandler)
    {
        gIOFlags = kIOStandard;  // a plain read: every figure block builds a figure
        gIOFlags2 = 0;
        gGeomHandler = &cache;
        // Drops alerts left by earlier tests, so that a check on warnings speaks of this test's
        // read alone.
        AlertLog::Installed().Clear();
    }
    // The order matters: the parser is closed while its scene exists, the scene is deleted while
    // the cache is still the global handler, and only then does the earlier handler return.
    ~FigureFileTest() override
    {
        Close();
        delete s;
        gGeomHandler = handler;
    }
    // Parses text with the scene's top-level table; the named items stay until Close.
    void Read(const std::string& text)
    {
        // A second Read ends the first one, so Item finds only what the latest text named, while
        // figures of earlier reads stay in the scene's list.
        Close();
        s->scene.InitParser();
        MemoryFile file(text);
        s->scene.mParser->ParseAsciiStream(&file);
    }
    // Ends the read as the scene does; actors no figure or list took are freed.
    void Close()
    {
        // Lets Close run when no read is open, as it does at the start of the first Read.
        if (s->scene.mParser == nullptr)
            return;
        // This has to come before CloseParser, because the unattached actors are found through the
        // parser.
        FreeUnattachedActors(s->scene.mParser);
        s->scene.CloseParser();
    }
    // Works only between Read and Close, since the parser holds the names. The cast is unchecked,
    // so the keyword must be one whose items are actors.
    QEActor3D* Item(const char* keyword, const char* name)
    {
        return static_cast<QEActor3D*>(s->scene.mParser->GetNamedItem(keyword, name));
    }
    // Figures count from 1 in the order they were built.
    QEFigure* Figure(int n) { return s->scene.mFigureList.NthItem(n); }

    Restore<uint32_t> flags{gIOFlags};
    Restore<uint32_t> flags2{gIOFlags2};
    QEGeomHandler* handler;
    QEGeomHandler cache;  // outlives the scene, whose actors give their meshes back to it
    // Kept on the heap so that the destructor can delete it before the cache goes, and so that a
    // test can replace it with a fresh scene.
    FigureScene* s = new FigureScene();
};

// Notes the name and figure of each mesh it is handed and writes the mesh as an OBJ file. The
// three lists grow together, so one index describes the same mesh in all of them.
class SavingEnumerator : public KvrGeometryEnumerator {
public:
    explicit SavingEnumerator(const TempFolder& folder) : mFolder(folder) {}
    long Geometry(const char* internalName, const char*, const char*, const char*, const char* figure,
                  GEOM* mesh, VERTEX*, VERTEX*) override
    {
        std::string name = internalName;
        // Cuts the figure's suffix, so "hip:1" becomes "hip", the group's name in the OBJ file. A
        // name without a colon stays whole, because find then returns npos.
        name = name.substr(0, name.find(':'));
        names.push_back(name);
        figures.push_back(figure != nullptr ? figure : "");
        const std::string path = mFolder / (name + ".obj");
        // A failed write adds an empty path, which keeps the lists in step and lets the test
        // notice it.
        written.push_back(GEOM_WriteWavefrontObjFile(path.c_str(), mesh) == 1 ? path : "");
        return 0;
    }
    std::vector<std::string> names, figures, written;

private:
    // Only a reference, so the folder must outlive the enumerator.
    const TempFolder& mFolder;
};

// The shipped OBJ with only the faces of one group: assimp's view of that group.
std::string GroupOnly(const std::string& obj, const std::string& group)
{
    // Vertex lines of all groups are kept, since OBJ faces refer to vertices by their position in
    // the file; dropping some would shift the numbers in the faces that remain.
    std::istringstream in(obj);
    std::string line, out, current;
    while (std::getline(in, line)) {
        // The rest of the line must equal the group's name exactly. The group lines themselves are
        // left out, so the result has no groups.
        if (line.rfind("g ", 0) == 0) {
            current = line.substr(2);
            continue;
        }
        if (line.rfind("f ", 0) == 0 && current != group)
            continue;
        out += line + "\n";
    }
    return out;
}

}  // namespace

TEST_F(FigureFileTest, TheTestFigureReadsIntoOneFigureWithItsCachedMeshes)
{
    const std::string path = ContentFile("Runtime/libraries/character/TestFigure.wf2");
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no shipped content at " << path;
    ASSERT_EQ(s->scene.ReadScript(":Runtime:libraries:character:TestFigure.wf2", 1, nullptr, 1, 0, 1), 0);
    // The streamed message is evaluated only when the check fails, so warnings[0] exists whenever
    // it is read.
    EXPECT_TRUE(AlertLog::Installed().warnings.empty())
        << "the geometry file is found under the content root: " << AlertLog::Installed().warnings[0];
    ASSERT_EQ(s->scene.mFigureList.Count(), 1);
    QEFigure* figure = Figure(1);
    EXPECT_STREQ(figure->GetName(), "TestFigure");
    EXPECT_EQ(s->scene.mCurrentFigure, figure);
    // Asserted before the fixed positions 3 to 5 are used below; the list counts from 1.
    ASSERT_EQ(figure->mActorList.Count(), 5) << "the two centre-of-mass markers go first";
    EXPECT_EQ(figure->mActorList.NthItem(1), figure->mGoalCenterOfMassActor);
    EXPECT_EQ(figure->mActorList.NthItem(2), figure->mCenterOfMassActor);
    QEActor3D* body = figure->mActorList.NthItem(3);
    QEActor3D* hip = figure->mActorList.NthItem(4);
    QEActor3D* chest = figure->mActorList.NthItem(5);
    EXPECT_STREQ(body->GetInternalName(), "BODY:1");
    EXPECT_STREQ(hip->GetInternalName(), "hip:1");
    EXPECT_STREQ(chest->GetInternalName(), "chest:1");
    // The root body part carries the figure without a mesh of its own; the hip hangs below it.
    EXPECT_EQ(figure->mRootActor, body);
    EXPECT_EQ(body->mParent, s->universe);
    EXPECT_EQ(body->mGeom, nullptr);
    EXPECT_EQ(body->mFigure, figure);
    EXPECT_EQ(hip->mParent, body);
    EXPECT_EQ(chest->mParent, hip);
    EXPECT_EQ(hip->mFigure, figure);
    EXPECT_EQ(chest->mFigure, figure);
    EXPECT_TRUE(figure->mFlags & kFigureAllowsBending);
    EXPECT_EQ(figure->mOrigFigureType, 1078);
    EXPECT_FLOAT_EQ(hip->mFileOrigin.y, 0.475f);
    EXPECT_FLOAT_EQ(chest->mFileEndPoint.y, 0.75f);

    // Channels with their names and keys.
    QEParm* twist = hip->FindParmByInternalName("yrot");
    ASSERT_NE(twist, nullptr);
    // (Its display name goes through the name tables, which other tests may have filled.)
    EXPECT_TRUE(twist->HasKeyAtFrame(0.0f));
    ASSERT_NE(hip->FindParmByInternalName("ytran"), nullptr);
    // The hip has this channel and the chest does not, so each actor got its own channels and not
    // a common set.
    EXPECT_EQ(chest->FindParmByInternalName("ytran"), nullptr);
    QEParm* scale = chest->FindParmByInternalName("scale");
    ASSERT_NE(scale, nullptr);
    EXPECT_FLOAT_EQ(scale->GetValue(), 1.0f);

    // One figure load in the cache: each group held by its actor and by the figure; then the
    // markers' mesh.
    ASSERT_EQ(cache.Count(), 3);
    ASSERT_NE(hip->mGeom, nullptr);
    ASSERT_NE(chest->mGeom, nullptr);
    // An equal figure ID shows that both groups came from one load of the geometry file.
    EXPECT_EQ(cache.NthItem(1)->mFigureID, cache.NthItem(2)->mFigureID);
    for (int32_t i = 1; i <= 2; ++i) {
        QEGeomItem* item = cache.NthItem(i);
        EXPECT_EQ(item->mUseCount, 2) << item->mName;
        // Either order of the two groups in the cache is accepted.
        EXPECT_TRUE(item->mGeom == hip->mGeom || item->mGeom == chest->mGeom) << item->mName;
    }
    EXPECT_EQ(hip->mStorageKind, 2);

    // Enumerated, the two meshes written as OBJ give what assimp gives for the shipped groups.
    if (!testtools::HaveTool("assimp"))
        GTEST_SKIP() << "assimp-utils is not installed (tools/install-deps)";
    // The checks above have run by now even where assimp is missing; only the comparison from here
    // on needs it.
    TempFolder folder("qefig");
    SavingEnumerator enumerator(folder);
    // EnumerateGeometry takes no argument; the enumerator reaches it through the scene. It is a
    // local here, so the pointer is cleared again after the loop.
    s->scene.mExportEnumerator = &enumerator;
    for (QEActor3D* a : {hip, chest}) {
        // Each actor is prepared first, its display list and then its world-space vertices, before
        // its mesh is handed over.
        ASSERT_TRUE(a->InitDList());
        ASSERT_EQ(a->ComputeWorldSpaceVerts(false), 0);
        EXPECT_EQ(a->EnumerateGeometry(), 0);
    }
    s->scene.mExportEnumerator = nullptr;
    ASSERT_EQ(enumerator.names, (std::vector<std::string>{"hip", "chest"}));
    const std::string obj = FileText(ContentFile("Runtime/geometries/TestFigure/TestFigure.obj"));
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(enumerator.figures[i], figure->GetInternalName());
        ASSERT_FALSE(enumerator.written[i].empty());
        const std::string reference =
            folder.Write("ref-" + enumerator.names[i] + ".obj", GroupOnly(obj, enumerator.names[i]));
        const AssimpInfo want = ReadAssimpInfo(reference);
        const AssimpInfo got = ReadAssimpInfo(enumerator.written[i]);
        ASSERT_TRUE(want.ok && got.ok) << enumerator.names[i];
        // Without this, a group name that matches no face would give zero faces on both sides if
        // the mesh were empty too, and the comparison would prove nothing.
        EXPECT_GT(want.faces, 0);
        EXPECT_EQ(got.faces, want.faces) << enumerator.names[i];
        // The coordinates have been through floats and decimal text again, so the boxes are
        // compared with a small tolerance.
        EXPECT_NEAR(got.box.minX, want.box.minX, 1e-5f);
        EXPECT_NEAR(got.box.minY, want.box.minY, 1e-5f);
        EXPECT_NEAR(got.box.minZ, want.box.minZ, 1e-5f);
        EXPECT_NEAR(got.box.maxX, want.box.maxX, 1e-5f);
        EXPECT_NEAR(got.box.maxY, want.box.maxY, 1e-5f);
        EXPECT_NEAR(got.box.maxZ, want.box.maxZ, 1e-5f);
    }
}

TEST_F(FigureFileTest, TheDefaultSceneReadsWithItsCameraAndLight)
{
    if (!std::filesystem::exists(ContentFile("Runtime/scenes/Default.ws3")))
        GTEST_SKIP() << "no shipped content";
    ASSERT_EQ(s->scene.ReadScript(":Runtime:scenes:Default.ws3", 1, nullptr, 1, 0, 1), 0);
    QEActor3D* camera = s->scene.GetActorByInternalName("MAIN_CAMERA");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetType(), QESceneObject::kCameraID);
    EXPECT_EQ(s->scene.GetActorByInternalName("UNIVERSE"), s->universe);
    EXPECT_EQ(s->scene.mFigureList.Count(), 0);
    // Asserted because the light is then fetched by number, and lights count from 1.
    ASSERT_EQ(s->scene.NumLights(), 1);
    QEActor3D* light = s->scene.GetLight(1);
    EXPECT_STREQ(light->GetInternalName(), "LIGHT1");
    EXPECT_EQ(light->GetType(), QESceneObject::kLightID);
    EXPECT_EQ(light->mParent, s->universe);
    QEParm* red = light->FindParmByInternalName("kdRed");
    ASSERT_NE(red, nullptr) << "its channels are read";
    // The channel is found by its internal name, kdRed, but shows its display name.
    EXPECT_STREQ(red->GetName(), "Red");
    EXPECT_FLOAT_EQ(red->GetValue(), 1.0f);
}

// With the standard flags each figure block adds a figure and makes it current. With
// kIOUpdateExisting the block changes the current figure instead, so the count stays at 3.
TEST_F(FigureFileTest, EveryBlockBuildsAFigureUnlessItUpdatesTheCurrentOne)
{
    char saved[kQENameSlotSize];
    // The name table is global, so the whole slot is saved here and copied back at the end for the
    // tests that follow.
    std::memcpy(saved, gStrArray[61], sizeof saved);
    // The misspelt word shows where a name went through the table: "Figure 2" becomes "Figur 2",
    // while "Figures 3" stays because its first word is not exactly "Figure".
    std::snprintf(gStrArray[61], kQENameSlotSize, "%s", "Figur");
    Read(
        "{\nfigure\n{\nname Figure 2\nKdColor 0.5 0.25 0.125 0.3\nKsColor 1 1 1\n}\n"
        "figure\n{\nname Figures 3\ndisplayMode SMOOTHSHADE\nleftHandType 7\nconformScale 1\nlocked "
        "1\n}\n}\n");
    ASSERT_EQ(s->scene.mFigureList.Count(), 2);
    EXPECT_STREQ(Figure(1)->GetName(), "Figur 2");
    EXPECT_FLOAT_EQ(Figure(1)->mKdColor[0], 0.5f);
    EXPECT_FLOAT_EQ(Figure(1)->mKdColor[2], 0.125f);
    EXPECT_FLOAT_EQ(Figure(1)->mKdColor[3], 1.0f) << "alpha is always 1";
    EXPECT_FLOAT_EQ(Figure(1)->mKsColor[0], 1.0f);
    EXPECT_FLOAT_EQ(Figure(1)->mKsColor[3], 1.0f);
    EXPECT_STREQ(Figure(2)->GetName(), "Figures 3");
    EXPECT_EQ(Figure(2)->mDisplayStyle, 5);
    EXPECT_EQ(Figure(2)->mLeftHandType, 1236);
    EXPECT_TRUE(Figure(2)->mFlags & kFigureConformScale);
    EXPECT_TRUE(Figure(2)->mFlags & kFigureLocked);
    EXPECT_EQ(s->scene.mCurrentFigure, Figure(2));

    // A colour that ends after three numbers changes nothing.
    Read("{\nfigure\n{\nKdColor 0.1 0.2 0.3\n}\n}\n");
    // The block still built a third figure, but its colour has the initial 1.0 and not the 0.1
    // from the line.
    EXPECT_FLOAT_EQ(Figure(3)->mKdColor[0], 1.0f);

    gIOFlags = kIOUpdateExisting;
    Read("{\nfigure\n{\nname Renamed\ndisplayMode NOSUCH\nfigureType 12\n}\n}\n");
    EXPECT_EQ(s->scene.mFigureList.Count(), 3);
    EXPECT_STREQ(Figure(3)->GetName(), "Figur 3") << "an update never renames";
    // An unknown mode leaves the style as it was, and the line after it is still read.
    EXPECT_EQ(Figure(3)->mDisplayStyle, 1);
    EXPECT_EQ(Figure(3)->mFigureType, 12);
    std::memcpy(gStrArray[61], saved, sizeof saved);
}

TEST_F(FigureFileTest, ChildrenScriptsVisemesAndLinkedChannels)
{
    // Longer than the figure's field: of the 300 characters the first 255 are kept, as checked
    // below.
    std::string viseme(300, 'v');
    // An addChild takes two lines, first the child and then its parent. The chest is added twice
    // on purpose, and so is a second centre of mass; neither repeat may add to the actor list.
    Read(
        "{\nactor hip\n{\nchannels\n{\nrotateY yrot\n{\n}\n}\n}\nactor chest\n{\nchannels\n{\nrotateY "
        "yrot\n{\n}\n}\n}\n"
        "actor CenterOfMass\n{\n}\nactor CenterOfMass 2\n{\n}\n"
        "figure\n{\nroot hip\naddChild chest\nhip\naddChild chest\nhip\n"
        "addChild CenterOfMass\nhip\naddChild CenterOfMass 2\nhip\n"
        "linkParms hip\nyrot\nchest\nyrot\n"
        "defaultPick chest\n"
        "pythonStartupScriptEx \"/a b/start.py\" one two\n"
        "visemeMapFile " +
        viseme + "\nattribute first\nattribute second\n}\n}\n");
    ASSERT_EQ(s->scene.mFigureList.Count(), 1);
    QEFigure* figure = Figure(1);
    QEActor3D* hip = Item("actor", "hip");
    QEActor3D* chest = Item("actor", "chest");
    ASSERT_NE(hip, nullptr);
    EXPECT_EQ(figure->mRootActor, hip);
    EXPECT_EQ(chest->mParent, hip);
    EXPECT_EQ(figure->mActorList.Count(), 4) << "hip, chest once, the first centre of mass and a new goal";
    EXPECT_EQ(figure->mCenterOfMassActor, Item("actor", "CenterOfMass"));
    EXPECT_EQ(figure->mDefaultPick, chest);
    QEParm* a = hip->FindParmByInternalName("yrot");
    QEParm* b = chest->FindParmByInternalName("yrot");
    ASSERT_NE(a, nullptr);
    // The link is stored on both channels, so either one leads to the other.
    EXPECT_EQ(a->mLinked, b);
    EXPECT_EQ(b->mLinked, a);
    ASSERT_NE(figure->mStartupScriptPath, nullptr);
    // The quotes hold the path together across its blank; what follows the closing quote becomes
    // the arguments.
    EXPECT_STREQ(figure->mStartupScriptPath->GetPath().c_str(), "/a b/start.py");
    EXPECT_STREQ(figure->mStartupScriptArgs.c_str(), "one two");
    EXPECT_EQ(std::string(figure->mVisemeMapFile), viseme.substr(0, 255));
    EXPECT_EQ(figure->mAttributes, (std::vector<std::string>{"first", "second"}));

    // Two quotes change nothing; a colon path without a blank has no arguments.
    gIOFlags = kIOUpdateExisting;
    Read("{\nfigure\n{\npythonStartupScriptEx \"\"\n}\n}\n");
    EXPECT_STREQ(figure->mStartupScriptArgs.c_str(), "one two");
    Read("{\nfigure\n{\npythonStartupScriptEx :Runtime:python:go.py\n}\n}\n");
    ASSERT_NE(figure->mStartupScriptPath, nullptr);
    // The colon path comes back with slashes and below a root that depends on the machine, so only
    // its tail is compared.
    EXPECT_NE(std::string(figure->mStartupScriptPath->GetPath().c_str()).find("Runtime/python/go.py"),
              std::string::npos)
        << figure->mStartupScriptPath->GetPath().c_str();
    // A new path without arguments clears the old "one two" and does not keep it.
    EXPECT_STREQ(figure->mStartupScriptArgs.c_str(), "");
}

TEST_F(FigureFileTest, ARootOfAnotherFigureIsCopiedWithItsTransformChannelsOnly)
{
    QEFigure* other = s->NewFigure("Other", 7);
    QEActor3D* thigh = s->Root(other, "thigh", {0, 1, 0}, {0, 0.5f, 0});
    // An extra channel that is not one of the transforms, added so that the copy has something to
    // leave behind.
    QEParm* dial = dynamic_cast<QEParm*>(QEScene::CreateObject(0x80055, &s->scene, nullptr));
    ASSERT_NE(dial, nullptr);
    dial->IParm("dial", 1, 65, thigh, 0);
    thigh->AddParm(dial, true);
    // A value to recognise: finding 30 in the copy shows that the channel's value came along, not
    // just the channel.
    thigh->FindParmByCode(2)->SetValue(30.0f);
    // Counted from the actor itself, every channel but the dial, so the test does not depend on
    // how many transform channels an actor is built with.
    int transforms = 0;
    for (int32_t i = 1; i <= thigh->mParmList->Count(); ++i)
        transforms += static_cast<QEParm*>(thigh->mParmList->NthItem(i)) != dial;
    QEFigure* mine = s->NewFigure("Mine", 8);
    s->scene.mCurrentFigure = mine;
    gIOFlags = kIOUpdateExisting;
    // The thigh already belongs to the other figure, so making it the root here must copy it;
    // taking it over would leave the other figure without its root.
    Read("{\nactor thigh\n{\n}\nfigure\n{\nroot thigh\n}\n}\n");
    ASSERT_NE(mine->mRootActor, nullptr);
    QEActor3D* copy = mine->mRootActor;
    EXPECT_NE(copy, thigh);
    EXPECT_EQ(copy->mFigure, mine);
    EXPECT_EQ(thigh->mFigure, other);
    EXPECT_EQ(copy->mParmList->Count(), transforms);
    EXPECT_EQ(copy->FindParmByInternalName("dial"), nullptr);
    ASSERT_NE(copy->FindParmByCode(2), nullptr);
    EXPECT_FLOAT_EQ(copy->FindParmByCode(2)->GetValue(), 30.0f);
}

TEST_F(FigureFileTest, ChainBlocksReadLinksOnceAndWriteWhatReadsBack)
{
    Read(
        "{\nactor thigh\n{\n}\nactor shin\n{\n}\nactor ankle\n{\n}\nactor foot\n{\n}\n"
        "figure\n{\nroot thigh\naddChild shin\nthigh\naddChild ankle\nshin\naddChild foot\nankle\n"
        "inkyChain\n{\non\naddLink thigh\n}\n"
        "inkyChain leg\n{\noff\nname Left Leg\naddLink thigh\naddLink shin\naddLink shin\naddLink ankle\n"
        "goal foot\nlinkWeight 1 0.25\nlinkWeight 2 -0.5\nlinkWeight 5 9\nlinkWeight 0\n}\n}\n}\n");
    QEFigure* figure = Figure(1);
    ASSERT_EQ(figure->mNumInkyChains, 2);
    EXPECT_NE(figure->GetInkyChainByInternalName("inkyWithNoName"), nullptr);
    QEInkyChain* leg = figure->GetInkyChainByInternalName("leg");
    ASSERT_NE(leg, nullptr);
    EXPECT_STREQ(leg->name, "Left Leg");
    EXPECT_STREQ(leg->internalName, "leg");
    EXPECT_EQ(leg->GetNumberLinks(), 3) << "the same link twice is one link";
    EXPECT_FALSE(leg->GetOnOff());
    QEActor3D* thigh = Item("actor", "thigh");
    QEActor3D* shin = Item("actor", "shin");
    QEActor3D* ankle = Item("actor", "ankle");
    QEActor3D* foot = Item("actor", "foot");
    EXPECT_EQ(leg->GetLinkData(0), thigh);
    EXPECT_EQ(leg->GetLinkData(2), ankle);
    // A link refers to its parent by index: the ankle, link 2, hangs on the shin, link 1.
    EXPECT_EQ(leg->links[2].parent, 1);
    EXPECT_EQ(leg->GetGoalData(), foot);
    EXPECT_EQ(foot->mGoalInkyChain, leg);
    EXPECT_TRUE(foot->mInkyFlags & kInkyGoal);
    EXPECT_EQ(shin->mInkyChain, leg);
    EXPECT_FLOAT_EQ(leg->links[1].weight, 0.25f);
    EXPECT_FLOAT_EQ(leg->links[2].weight, 0.5f) << "stored as its absolute value";
    ASSERT_NE(foot->Dependents(), nullptr);
    // Every link of the chain is a dependent of the goal, and the links below the thigh list the
    // thigh as well.
    for (QEActor3D* a : {thigh, shin, ankle})
        EXPECT_TRUE(foot->Dependents()->Includes(a)) << a->GetInternalName();
    EXPECT_TRUE(ankle->Dependents()->Includes(thigh));
    EXPECT_TRUE(shin->Dependents()->Includes(thigh));

    // Written, then read back into a figure without "shin": fewer links, and the weight of index
    // 1 goes to what is link 1 now.
    TempFolder folder("qeinky");
    const std::string path = folder / "chain.txt";
    {
        // The block ends the BFile's life before the text is read back.
        BFile out(path.c_str(), "w");
        ASSERT_TRUE(leg->WriteInkyBlock(&out));
    }
    const std::string text = FileText(path);
    EXPECT_EQ(
        text,
        "\tinkyChain     leg  \n\t\t{\n\t\toff\n\t\tname Left Leg\n\t\taddLink thigh\n\t\taddLink shin\n"
        "\t\taddLink ankle\n\t\tgoal foot\n\t\tlinkWeight 0 1\n\t\tlinkWeight 1 0.25\n"
        "\t\tlinkWeight 2 0.5\n\t\t}\n");
    // The names of the first read are gone, so "addLink shin" finds no actor. The thigh is link 0
    // and the ankle moves up to link 1, where it receives the shin's 0.25; the weight for index 2
    // then has no link to go to.
    Read(
        "{\nactor thigh\n{\n}\nactor ankle\n{\n}\nactor foot\n{\n}\nfigure\n{\nroot thigh\naddChild "
        "ankle\nthigh\n"
        "addChild foot\nankle\n" +
        text + "}\n}\n");
    // The flags are still the standard ones, so the second read built a second figure.
    QEInkyChain* back = Figure(2)->GetInkyChainByInternalName("leg");
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetNumberLinks(), 2);
    EXPECT_EQ(back->GetLinkData(1), Item("actor", "ankle"));
    EXPECT_FLOAT_EQ(back->links[1].weight, 0.25f);
    EXPECT_EQ(back->GetGoalData(), Item("actor", "foot"));
}

TEST_F(FigureFileTest, CutAndAlteredCopiesOfTheTestFigureNeverCrash)
{
    const std::string path = ContentFile("Runtime/libraries/character/TestFigure.wf2");
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no shipped content at " << path;
    const std::string text = FileText(path);
    // Guards the loops below: a file that could not be read would otherwise leave almost nothing
    // to test, and the modulo needs a size above 0.
    ASSERT_GT(text.size(), 100u);
    std::vector<std::string> copies;
    // One copy for every 61 bytes of the file, beginning with an empty one.
    for (size_t cut = 0; cut < text.size(); cut += 61)
        copies.push_back(text.substr(0, cut));
    // The seed is fixed and mt19937 is defined by the standard, so every run makes the same copies
    // and a failure can be repeated.
    std::mt19937 random(114);
    const char* noise[] = {"}",     "{",      "\"",   "-1e39", "99999999999", "",
                           "actor", "figure", "root", "nan",   "\n\n"};
    for (int i = 0; i < 120; ++i) {
        std::string altered = text;
        // Three edits per copy, each replacing 0 to 11 bytes: a length of 0 only inserts, and the
        // empty noise string only deletes. At most 33 of more than 100 bytes go, so altered.size()
        // never reaches 0.
        for (int k = 0; k < 3; ++k) {
            const size_t at = random() % altered.size();
            const size_t len = random() % 12;
            altered.replace(at, std::min(len, altered.size() - at),
                            noise[random() % (sizeof noise / sizeof *noise)]);
        }
        copies.push_back(altered);
    }
    for (const std::string& copy : copies) {
        // Figures gather in a scene from read to read, so each copy gets a new one; the parser is
        // closed before its scene is deleted.
        Close();
        delete s;
        s = new FigureScene();
        Read(copy);
        Close();
        // The unaltered file gives one figure, but an inserted "figure" can start another block,
        // so this is an upper bound and not an exact count.
        EXPECT_LE(s->scene.mFigureList.Count(), 3);
    }
}

}  // namespace qefigureblockcommands_test
