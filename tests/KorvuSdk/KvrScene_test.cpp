// Scene wrappers: the default scene with the test figure, frames and poses, saving compressed and
// opening again, the texture access, the switches, the look-ups, the locale and the missing-file
// callback.
#include "Plugin/KorvuSdk/KvrScene.h"

#include "Base/BGeom.h"
#include "Base/BPixMap.h"
#include "MEngine/source/MEMaterial.h"
#include "Plugin/KorvuSdk/KvrActor.h"
#include "Plugin/KorvuSdk/KvrGlobalContext.h"
#include "Plugin/KorvuSdk/KvrParm.h"
#include "Plugin/KorvuSdk/KvrUniverse.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEDeformerProp.h"
#include "QEngine/QEDeformerPropParm.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEMagnetDeformerProp.h"
#include "QEngine/QEMapInfo.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESphereZoneProp.h"
#include "QEngine/QETargetParm.h"
#include "QEngine/QETextureHandler.h"
#include "QEngine/QEWaveDeformerProp.h"
#include "tests/KorvuSdk/UniverseFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <locale.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Returned by value, so a caller that takes c_str() has to use it within the same full expression,
// as OpenFigure does.
std::string FigureFile()
{
    return ShippedContent() + "/Runtime/libraries/character/TestFigure.wf2";
}

// A started universe on the shipped content and a scene made in it.
struct SceneTest : UniverseTest {
    // Both members are already constructed when this body runs, so the scene is bound to the
    // universe before BigBang starts it. The result is kept in started because ASSERT macros
    // return from the function and cannot be used in a constructor; the tests check it before they
    // open anything.
    SceneTest()
    {
        started = universe.BigBang();
        // The callback is a static of KvrScene, so a value set by one test would reach the next.
        // It is cleared here and again in the destructor.
        KvrScene::mLocateMissingFileProc = nullptr;
    }
    ~SceneTest() override { KvrScene::mLocateMissingFileProc = nullptr; }
    // The default scene with the test figure.
    void OpenFigure()
    {
        // A failing ASSERT leaves only this helper, not the test that called it, so the test body
        // goes on with whatever state was reached.
        ASSERT_EQ(started, 0);
        ASSERT_EQ(scene.OpenDefaultScene(), 0);
        ASSERT_EQ(scene.ReadFigureFile(FigureFile().c_str()), 0);
        // The inventory is taken after the figure is read, so that mFigureCount, mPartCount and
        // the other counts the tests read include it.
        ASSERT_EQ(scene.DoInventory(), 0);
    }
    // The test figure's chest turned 40 degrees about y at frame 2.
    void KeyChest(KvrScene& on)
    {
        KvrActor chest;
        // The wrapper look-ups take char*, to which a string literal does not convert in C++,
        // hence the local arrays. The short name "chest" is enough, although the part's full
        // internal name is "chest:1".
        char figure[] = "Figure 1";
        char part[] = "chest";
        char channel[] = "yrot";
        ASSERT_EQ(on.GetActorByInternalName(figure, part, &chest), 0);
        KvrParm yrot;
        ASSERT_EQ(on.GetParmByInternalName(&chest, channel, &yrot), 0);
        // The first field is the frame and the last the value in degrees: 0 at frame 0 and 40 at
        // frame 2. SetFrame(0) therefore gives the unturned chest and SetFrame(2) lands exactly on
        // the second key, with no interpolation in the result.
        std::vector<_Kvrkey> keys{{0, 1, 0.0f}, {2, 1, 40.0f}};
        yrot.SetKeys(keys);
    }
    // Gives the engine's own actor instead of a wrapper, so that tests can read its matrix, mesh
    // and flags. It answers for the scene passed in, which matters where an original and a
    // reopened scene are open together, and callers check it for null.
    QEActor3D* Chest(KvrScene& on)
    {
        char figure[] = "Figure 1";
        char part[] = "chest";
        return on.FindActorByInternalName(figure, part);
    }
    // Declared before scene, which takes its address: members are built in this order and
    // destroyed in reverse, so the universe outlives the scene.
    KvrUniverse universe{BPath(ShippedContent().c_str()), kInstancedByApplication};
    long started = -1;
    KvrScene scene{&universe};
};

TEST_F(SceneTest, TheDefaultSceneWithTheTestFigureOpensAndCountsItsContents)
{
    OpenFigure();
    EXPECT_EQ(scene.NumFrames(), 30);
    EXPECT_EQ(scene.FramesPerSecond(), 30);
    // The file holds one figure of two body parts (hip and chest, 12 polygons in its OBJ); the
    // figure carries the engine's two centre-of-mass markers (8 polygons each), props of the
    // figure; the scene holds one camera and one light.
    EXPECT_EQ(scene.mFigureCount, 1);
    // Two body parts and two markers make 4 parts, and 12 + 2 x 8 makes the 28 polygons below. The
    // markers count as parts and not as free props because they belong to the figure.
    EXPECT_EQ(scene.mPartCount, 4);
    EXPECT_EQ(scene.mFreePropCount, 0);
    EXPECT_EQ(scene.mHairCount, 0);
    EXPECT_EQ(scene.mCameraCount, 1);
    EXPECT_EQ(scene.mLightCount, 1);
    EXPECT_EQ(scene.mPolygonCount, 28);
    // An open scene is also published through globals: the current scene, its movie and the
    // texture handler's scene. Deactivate must clear the current scene and Activate must put the
    // same one back.
    EXPECT_EQ(QEScene::msCurrentScene, scene.EngineScene());
    EXPECT_EQ(gMovie, scene.EngineScene()->mMovie);
    EXPECT_EQ(gTextureHandler->Scene(), scene.EngineScene());
    EXPECT_EQ(scene.Deactivate(), 0);
    EXPECT_EQ(QEScene::msCurrentScene, nullptr);
    EXPECT_EQ(scene.Activate(), 0);
    EXPECT_EQ(QEScene::msCurrentScene, scene.EngineScene());
    EXPECT_EQ(scene.MEScenePtr(), scene.EngineScene()->mMEScene);
}

TEST_F(SceneTest, SetFramePosesTheScene)
{
    OpenFigure();
    KeyChest(scene);
    QEActor3D* chest = Chest(scene);
    ASSERT_NE(chest, nullptr);
    ASSERT_EQ(scene.SetFrame(2.0f), 0);
    EXPECT_EQ(scene.CurrentFrame(), 2.0f);
    // The chest turns 40 degrees about y (rows are the images of the axes). The engine's sine is a
    // table truncated to 2 pi / 36,864, so the matrix may sit one step (1.1e-4) short.
    const double a = 40.0 * 3.14159265358979 / 180.0;
    // With cos 40 = 0.766 and sin 40 = 0.643 the first row is (0.766, 0, -0.643, 0) and the third
    // (0.643, 0, 0.766, 0). The last row expects no translation.
    const double rotY[4][4] = {
        {std::cos(a), 0, -std::sin(a), 0}, {0, 1, 0, 0}, {std::sin(a), 0, std::cos(a), 0}, {0, 0, 0, 1}};
    // One table step is 1.7e-4 radians. At 40 degrees that shifts the sine by about 0.766 x 1.7e-4
    // = 1.3e-4 and the cosine by about 1.1e-4, so 2e-4 lets one step through but not two.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(chest->mWorldMatrix[r][c], rotY[r][c], 2e-4) << "row " << r << ", column " << c;
    // Going back to frame 0 must undo the turn on the same actor. The angle there is 0, so the
    // identity is expected to float precision, without the allowance for the sine table.
    ASSERT_EQ(scene.SetFrame(0.0f), 0);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(chest->mWorldMatrix[r][c], r == c ? 1.0f : 0.0f)
                << "row " << r << ", column " << c;
}

TEST_F(SceneTest, SavingCompressedWritesTheSceneAndItsMorphFileAndReopensPosedTheSame)
{
    OpenFigure();
    KeyChest(scene);
    // A morph of the chest goes to the binary morph file.
    QEActor3D* chestActor = Chest(scene);
    ASSERT_NE(chestActor, nullptr);
    // Only vertex 0 of the copy moves, by 0.1 along x, so the morph should come down to a single
    // delta with index 0. The copy is freed as soon as the target is added, so the morph has to
    // hold its own data by then.
    GEOM* bulge = GEOM_Clone(chestActor->mGeom);
    ASSERT_NE(bulge, nullptr);
    bulge->verts[0].x += 0.1f;
    EXPECT_NE(chestActor->AddMorphTargetGeom(bulge, "Bulge", false, false), nullptr);
    GEOM_Free(bulge);
    ASSERT_EQ(scene.SetFrame(2.0f), 0);
    float posed[4][4];
    // The matrix is copied out before the save, which fixes the reference pose whatever happens
    // later to the scene it came from.
    std::memcpy(posed, Chest(scene)->mWorldMatrix, sizeof posed);
    TempFolder folder;
    const std::string base = folder.Path() + "/x";
    // The name is given with .ws3, but the compressed save puts .wsz in its place and leaves no
    // .ws3 behind. The morph goes into a .wvd file beside it with the same base name.
    ASSERT_EQ(scene.SaveSceneFile((base + ".ws3").c_str(), true), 0);
    EXPECT_FALSE(fs::exists(base + ".ws3"));
    ASSERT_TRUE(fs::exists(base + ".wsz"));
    EXPECT_TRUE(fs::exists(base + ".wvd"));
    // The check that the file is a valid gzip stream depends on an installed tool. Without gzip it
    // is passed over, and the reopening below still proves that the file can be read.
    if (testtools::HaveTool("gzip")) {
        EXPECT_EQ(testtools::RunTool({"gzip", "-t", base + ".wsz"}).status, 0);
    }

    // The second scene shares the universe with the first, which stays open. From here on the
    // checks must go through reopened, or they would only confirm what is still in memory.
    KvrScene reopened(&universe);
    ASSERT_EQ(reopened.OpenFile(BPath((base + ".wsz").c_str()), nullptr, false), 0);
    EXPECT_EQ(reopened.mFigureCount, 1);
    EXPECT_EQ(reopened.mPartCount, 4);
    // Opening a file sets the global scene folder to the folder that holds it, without a trailing
    // slash.
    EXPECT_STREQ(gSceneFolder, folder.Path().c_str());
    ASSERT_EQ(reopened.SetFrame(2.0f), 0);
    QEActor3D* chest = Chest(reopened);
    ASSERT_NE(chest, nullptr);
    // The morph came back with its delta.
    auto* morph = dynamic_cast<QETargetParm*>(chest->FindParmByInternalName("Bulge"));
    ASSERT_NE(morph, nullptr);
    ASSERT_EQ(morph->DeltaCount(), 1);
    EXPECT_EQ(morph->Indices()[0], 0);
    EXPECT_NEAR(morph->Deltas()[0].x, 0.1f, 1e-6f);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(chest->mWorldMatrix[r][c], posed[r][c], 1e-4f) << r << "," << c;
        }
    }
}

namespace {

// The largest distance along y that a posed vertex of the chest lies from where rest has it.
double LargestYMove(KvrScene& on, QEActor3D* chest, const std::vector<VERTEX>& rest)
{
    // The frame is set first so that the vertices read next are posed with the scene's present
    // deformers. EXPECT is used because ASSERT cannot return from a function with a result.
    EXPECT_EQ(on.SetFrame(0.0f), 0);
    const VERTEX* posed = chest->WorldSpaceVerts();
    // A missing mesh or a vertex count that differs from rest gives -1. A real distance cannot be
    // negative, so the callers' greater-than checks fail on it instead of passing by accident.
    if (posed == nullptr || chest->mGeom == nullptr || size_t(chest->mGeom->numbVerts) != rest.size())
        return -1.0;
    double largest = 0.0;
    for (size_t i = 0; i < rest.size(); ++i)
        largest = std::max(largest, std::fabs(double(posed[i].y) - double(rest[i].y)));
    return largest;
}

// Copies the posed vertices at frame 0, because the pointer from WorldSpaceVerts belongs to the
// actor and the result is compared after later SetFrame calls. An empty vector means there was
// nothing to read, and callers assert against it.
std::vector<VERTEX> PosedVerts(KvrScene& on, QEActor3D* chest)
{
    EXPECT_EQ(on.SetFrame(0.0f), 0);
    const VERTEX* posed = chest->WorldSpaceVerts();
    if (posed == nullptr || chest->mGeom == nullptr)
        return {};
    return std::vector<VERTEX>(posed, posed + chest->mGeom->numbVerts);
}

}  // namespace

// A wave or magnet without a zone deforms every vertex of the chest at weight 1: made without a
// zone, or its zone deleted afterwards, while the scene that made it is open and once it is saved
// and opened again.
TEST_F(SceneTest, AZoneLessWaveOrMagnetDeformsAndKeepsItsMoveAfterASaveAndReopen)
{
    // Two kinds of deformer, each by two ways of ending up without a zone. With zoneDeleted the
    // deformer starts with a sphere zone that is then removed; otherwise it never gets one.
    const struct {
        const char* name;
        QESceneObject::ID kind;
        bool zoneDeleted;
    } cases[] = {{"Wave", QEWaveDeformerProp::kID, true},
                 {"Wave", QEWaveDeformerProp::kID, false},
                 {"Magnet", QEMagnetDeformerProp::kID, true},
                 {"Magnet", QEMagnetDeformerProp::kID, false}};
    // Each case builds a scene of its own, so that one deformer's move cannot add to the next
    // one's.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.zoneDeleted ? ", its zone deleted" : ", made without a zone"));
        KvrScene made(&universe);
        ASSERT_EQ(started, 0);
        ASSERT_EQ(made.OpenDefaultScene(), 0);
        ASSERT_EQ(made.ReadFigureFile(FigureFile().c_str()), 0);
        QEActor3D* chest = Chest(made);
        ASSERT_NE(chest, nullptr);
        // Taken before the deformer exists, so it is the undeformed shape. Both later
        // measurements, in this scene and in the reopened one, are made against it.
        const std::vector<VERTEX> rest = PosedVerts(made, chest);
        ASSERT_FALSE(rest.empty());
        QEScene* engine = made.EngineScene();
        // The last argument is the kind of zone to make along with the deformer; 0 asks for none.
        QEDeformerProp* deformer =
            engine->AddDeformer(chest, c.name, c.kind, c.zoneDeleted ? QESphereZoneProp::kID : 0);
        ASSERT_NE(deformer, nullptr);
        // The magnet is given a y translation of 0.05 on all its keys so that there is a move to
        // measure. The wave is measured with the values it was made with.
        if (c.kind == QEMagnetDeformerProp::kID)
            deformer->FindParmByCode(5)->SetValueAllKeys(0.05f);  // y translation
        if (c.zoneDeleted) {
            ASSERT_EQ(deformer->mZones.Count(), 1);
            // NthItem counts from 1. DeleteProp is not handed the zone; it works on
            // gSelectedActor, which therefore has to be set first, and it answers 1 when the prop
            // was deleted. The counts around it show that the deformer let go of its only zone.
            gSelectedActor = deformer->mZones.NthItem(1);
            ASSERT_EQ(engine->DeleteProp(0, false), 1);
            ASSERT_EQ(deformer->mZones.Count(), 0);
        }
        const double moved = LargestYMove(made, chest, rest);
        EXPECT_GT(moved, 0.005) << "the deformer made";

        TempFolder folder;
        const std::string path = folder.Path() + "/zoneless.ws3";
        ASSERT_EQ(made.SaveSceneFile(path.c_str(), false), 0);
        KvrScene reopened(&universe);
        ASSERT_EQ(reopened.OpenFile(BPath(path.c_str()), nullptr, false), 0);
        QEActor3D* again = Chest(reopened);
        ASSERT_NE(again, nullptr);
        // The comparison is with the move measured before the save, not just with zero, so a
        // deformer that came back with another strength or lost its link to the chest would fail.
        EXPECT_NEAR(LargestYMove(reopened, again, rest), moved, 1e-4) << "reopened";
    }
}

// A zone-less wave written into a scene by hand (amplitude 0.1, wavelength 0.25, a sine wave)
// deforms the chest when the scene is opened: named as its target after the chest, or linked from
// a channel block of the chest's that names it.
TEST_F(SceneTest, AZoneLessWaveWrittenByHandDeforms)
{
    OpenFigure();
    QEActor3D* chest = Chest(scene);
    ASSERT_NE(chest, nullptr);
    const std::vector<VERTEX> rest = PosedVerts(scene, chest);
    ASSERT_FALSE(rest.empty());
    TempFolder folder;
    const std::string plain = folder.Path() + "/plain.ws3";
    ASSERT_EQ(scene.SaveSceneFile(plain.c_str(), false), 0);
    // The saved text serves as a template for both variants below. The inner block closes the
    // input stream once the file is read.
    std::string saved;
    {
        std::ifstream in(plain, std::ios::binary);
        saved.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Builds one channel block with a single key at frame 0. For "waveAmplitude" and "0.1" it
    // writes the line "waveAmplitude waveAmplitude" and, inside the nested keys block, "k 0 0.1".
    const auto channel = [](const char* keyword, const char* value) {
        return std::string("\t\t") + keyword + " " + keyword + "\n\t\t\t{\n\t\t\tkeys\n\t\t\t\t{\n" +
               "\t\t\t\tstatic 0\n\t\t\t\tk 0 " + value + "\n\t\t\t\t}\n\t\t\t}\n";
    };
    // The target argument is either a whole deformTarget line or empty. It goes after the channels
    // and inside the prop's braces, so an empty one leaves a wave that names nothing to deform.
    const auto wave = [&](const char* target) {
        return "\nwaveDeformerProp Wave\n\t{\n\tname Wave\n\ton\n\tchannels\n\t\t{\n" +
               channel("waveAmplitude", "0.1") + channel("waveLength", "0.25") +
               channel("waveSinusoidal", "1") + "\t\t}\n" + target + "\t}\n";
    };
    for (const bool fromChannel : {false, true}) {
        SCOPED_TRACE(fromChannel ? "linked from the chest's channel" : "the chest named as its target");
        std::string text = saved;
        if (fromChannel) {
            // The chest's channels (its second block) take the channel; the prop comes before the
            // figure's actors, so that the channel's link finds it.
            const size_t second = text.find("\nactor chest:1", text.find("\nactor chest:1") + 1);
            const size_t channels = text.find("\tchannels\n\t\t{\n", second);
            ASSERT_NE(channels, std::string::npos) << text;
            // The searched text is 14 characters long (one tab, "channels", a newline, two tabs, a
            // brace, a newline), so the new channel goes in right after the opening brace, as the
            // first of the chest's channels.
            text.insert(channels + 14,
                        "\t\tdeformerPropChan Wave\n\t\t\t{\n\t\t\tdeformerProp Wave\n\t\t\t}\n");
            // The position is searched for after the first insertion, so no offset from before it
            // is reused. The wave carries no target here, which leaves the chest's channel as the
            // only link between them.
            text.insert(text.find("\nfigureResFile"), wave(""));
        } else {
            // After the actors, before the figure's own block.
            const size_t figure = text.find("\nfigure ");
            ASSERT_NE(figure, std::string::npos) << text;
            text.insert(figure, wave("\tdeformTarget chest:1\n"));
        }
        const std::string path = folder.Path() + "/by-hand.ws3";
        // The stream is a temporary that is destroyed at the end of this statement, so the text is
        // flushed and the file closed before OpenFile reads it. Truncation matters because both
        // variants use the same path.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        KvrScene opened(&universe);
        ASSERT_EQ(opened.OpenFile(BPath(path.c_str()), nullptr, false), 0);
        QEActor3D* again = Chest(opened);
        ASSERT_NE(again, nullptr);
        // Both ways of linking have to give the same result: a prop of the wave type, attached to
        // this scene's chest and without a zone. Only then does the measured move say that the
        // wave itself caused it.
        auto* made = dynamic_cast<QEWaveDeformerProp*>(opened.EngineScene()->GetActorByInternalName("Wave"));
        ASSERT_NE(made, nullptr);
        ASSERT_NE(made->ParmForAttachedToActor(again), nullptr);
        EXPECT_EQ(made->mZones.Count(), 0);
        EXPECT_GT(LargestYMove(opened, again, rest), 0.01);
    }
}

// An image the scene names but no folder holds is kept once however many maps name it; a save
// that names images by full paths (a scene written elsewhere) names a found one by the path it was
// found at and a missing one as it was given.
TEST_F(SceneTest, MissingImagesAreKeptOnceAndAFullPathSaveNamesFoundOnesByTheirPath)
{
    ASSERT_EQ(started, 0);
    TempFolder folder;
    fs::create_directories(folder.File("shot/maps"));
    // The length is spelled out because the pixel contains zero bytes, at which a plain string
    // constructor would stop. The header "P6 1 1 255" with its newline is 11 bytes and the one red
    // pixel 3, which makes 14.
    std::ofstream(folder.File("shot/maps/shine.ppm"), std::ios::binary)
        << std::string("P6 1 1 255\n\xff\x00\x00", 14);
    std::ifstream in(ShippedContent() + "/Runtime/scenes/TestFigure.ws3", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Two maps name the same image that does not exist and the third names one that does, relative
    // to the scene's own folder. Each entry replaces the first NO_MAP line of its kind.
    for (const auto& [none, named] :
         {std::pair<std::string, std::string>{"textureMap NO_MAP\n", "textureMap \"gone/skin.ppm\""},
          {"transparencyMap NO_MAP\n", "transparencyMap \"gone/skin.ppm\""},
          {"reflectionMap NO_MAP\n", "reflectionMap \"maps/shine.ppm\""}}) {
        const size_t at = text.find(none);
        ASSERT_NE(at, std::string::npos) << none;
        text.replace(at, none.size(), named + "\n \t\t\t\t0 0 \n");
    }
    const std::string path = folder.File("shot/s.ws3");
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(scene.OpenFile(BPath(path.c_str()), nullptr, false), 0);
    // Two maps asked for skin.ppm, yet it is listed once. The absence of shine.ppm shows that
    // "maps/..." was looked up from the folder of the scene file.
    EXPECT_EQ(scene.MissingImages(), std::vector<std::string>{"gone/skin.ppm"});

    KvrSceneFiles files;
    files.fullImagePaths = true;
    fs::create_directories(folder.File("elsewhere"));
    // This kind of save has two steps: WriteSceneFiles writes what the options in files ask for,
    // and CommitSceneFiles finishes it. The target is read back only after the commit. The options
    // must come through the first step unchanged.
    ASSERT_EQ(scene.WriteSceneFiles(folder.File("elsewhere/s.ws3").c_str(), false, &files), 0);
    EXPECT_TRUE(files.fullImagePaths);
    ASSERT_EQ(KvrScene::CommitSceneFiles(&files), 0);
    std::ifstream written(folder.File("elsewhere/s.ws3"), std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    // The found image is written with its absolute path, since "maps/shine.ppm" would lead nowhere
    // from the folder "elsewhere". The missing one has no such path and keeps the name the scene
    // gave it.
    EXPECT_NE(saved.find("reflectionMap \"" + folder.File("shot/maps/shine.ppm") + "\""), std::string::npos);
    EXPECT_NE(saved.find("textureMap \"gone/skin.ppm\""), std::string::npos);
    // The switch is static, so if it stayed on, later saves that did not ask for full paths would
    // write them as well.
    EXPECT_FALSE(QEMapInfo::smForceFullPaths) << "the switch outlived the save";
}

TEST_F(SceneTest, OpeningWithResetPutsTheBasicEnvironmentWithoutItsLightUnderTheFile)
{
    OpenFigure();
    QEScene* engine = scene.EngineScene();
    // The file's light is renamed to L2 so that it can be told from the basic environment's
    // LIGHT1. The qualified calls run the QESceneObject versions of the setters directly, past any
    // override in a derived class.
    ASSERT_EQ(engine->mLightList.Count(), 1);
    QEActor3D* light = engine->GetLight(1);
    light->QESceneObject::SetInternalName("L2");
    light->QESceneObject::SetName("L2");
    // The file has no camera of its own: only the basic environment brings one.
    QEActor3D* camera = engine->GetActorByExtactInternalName("MAIN_CAMERA");
    ASSERT_NE(camera, nullptr);
    // As with other props, the camera is deleted by selecting it first.
    gSelectedActor = camera;
    ASSERT_EQ(engine->DeleteProp(0, false), 1);
    TempFolder folder;
    const std::string path = folder.Path() + "/lit.ws3";
    ASSERT_EQ(scene.SaveSceneFile(path.c_str(), false), 0);
    // With reset the basic environment is set up under the file: it contributes MAIN_CAMERA but
    // not LIGHT1, so L2 stays the only light. Without reset nothing supplies a camera. UNIVERSE is
    // there either way.
    for (const bool reset : {true, false}) {
        SCOPED_TRACE(reset ? "reset" : "no reset");
        KvrScene reopened(&universe);
        ASSERT_EQ(reopened.OpenFile(BPath(path.c_str()), nullptr, reset), 0);
        QEScene* e = reopened.EngineScene();
        std::vector<std::string> lights;
        for (int32_t i = 1; i <= e->mLightList.Count(); ++i)
            lights.push_back(e->mLightList.NthItem(i)->GetInternalName());
        EXPECT_EQ(lights, std::vector<std::string>{"L2"});
        EXPECT_EQ(e->GetActorByExtactInternalName("LIGHT1"), nullptr);
        EXPECT_NE(e->GetActorByExtactInternalName("UNIVERSE"), nullptr);
        EXPECT_EQ(e->GetActorByExtactInternalName("MAIN_CAMERA") != nullptr, reset);
        EXPECT_EQ(reopened.mCameraCount, reset ? 1 : 0);
        EXPECT_EQ(reopened.mFigureCount, 1);
        EXPECT_EQ(reopened.mLightCount, 1);
        // The I/O state is global and must be idle again after either kind of opening.
        EXPECT_EQ(gIOFlags, kIOIdle);
    }
}

TEST_F(SceneTest, TextureMapsAnswerByIndexAndHandOutPackedRgbRows)
{
    OpenFigure();
    BKorvuPath path;
    // Index 1 is the entry for no map, for which the call still fills in the path "NO_MAP" but
    // answers 1 instead of 0. An index outside the list, such as 0, and an unknown map type answer
    // -1.
    EXPECT_EQ(scene.TextureMapFile(1, &path), 1);
    EXPECT_STREQ(path.GetPath().c_str(), "NO_MAP");
    EXPECT_EQ(scene.BumpMapFile(1, &path), 1);
    EXPECT_EQ(scene.TextureMapFile(0, &path), -1);
    EXPECT_EQ(scene.TextureMapFile(2, nullptr), -1);
    EXPECT_EQ(scene.ImageMapFile(static_cast<E_MAPTYPE>(7), 1, &path), -1);
    EXPECT_EQ(scene.ImageMapFile(kMapTexture2, 1, &path), 1);

    // One map with 3 x 2 pixels of its own, one without pixels.
    QETextureHandler* handler = gTextureHandler;
    // Neither path has to exist on disk, because the test supplies the pixels itself. The new
    // entries come after the NO_MAP entry, so their indices are above 1.
    const int withPixels = handler->AddTextureMap("/textures/painted.png", nullptr, false);
    const int withoutPixels = handler->AddTextureMap("/textures/missing.png", nullptr, false);
    ASSERT_GT(withPixels, 1);
    ASSERT_GT(withoutPixels, withPixels);
    BPixMap* pixels = new BPixMap();
    ASSERT_EQ(pixels->IPixMap(3, 2, false, 32), 0);
    CPB_PixelBucket* bucket = pixels->BeginReading();
    for (int y = 0; y < 2; ++y) {
        // Each pixel is a 32-bit value with alpha in the top byte, then red, green and blue. Red
        // is x * 10 + y, green is x and blue is 200, so every pixel differs: the one at (2, 1)
        // holds 21, 2, 200. Swapped axes or channels would show at once.
        uint32_t* row = reinterpret_cast<uint32_t*>(bucket->RowAddress(y));
        for (int x = 0; x < 3; ++x)
            row[x] =
                0xFF000000u | static_cast<uint32_t>(x * 10 + y) << 16 | static_cast<uint32_t>(x) << 8 | 200u;
    }
    pixels->EndReading();
    // The map takes over the pointer; the test neither uses nor frees the pixels afterwards.
    handler->GetTextureByIndex(withPixels)->mPreviewPixMap = pixels;
    // The inventory is taken again because maps were added since the last one, before the scene is
    // asked for the new indices.
    ASSERT_EQ(scene.DoInventory(), 0);
    EXPECT_EQ(scene.TextureMapFile(withPixels, &path), 0);
    EXPECT_STREQ(path.GetFullPath().c_str(), "/textures/painted.png");

    char name[256];
    EXPECT_EQ(scene.GetCurrentTextureName(name), -1);
    int w = 0, h = 0;
    // Choosing a texture sets what the name and pixel calls work on, and reports its size through
    // w and h. Until then there is no current texture, which is why the call above answers -1.
    ASSERT_EQ(scene.SetCurrentTextureFile(withPixels, w, h), 0);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(scene.GetCurrentTextureName(name), 0);
    EXPECT_STREQ(name, "painted.png");
    std::vector<unsigned char> rgb(3 * 3 * 2, 0);
    ASSERT_EQ(scene.GetTextureRGBData(0, 0, 3, 2, rgb.data()), 0);
    // The alpha byte is dropped and rows follow each other without padding, the row y = 0 first: 3
    // x 2 pixels at 3 bytes each make 18 bytes.
    const std::vector<unsigned char> expected{0, 0, 200, 10, 1, 200, 20, 2, 200,
                                              1, 0, 200, 11, 1, 200, 21, 2, 200};
    EXPECT_EQ(rgb, expected);
    // The arguments are x, y, width and height. Two pixels from (1, 1) are 11, 1, 200 and 21, 2,
    // 200, which fill only the first 6 bytes of the reused buffer.
    ASSERT_EQ(scene.GetTextureRGBData(1, 1, 2, 1, rgb.data()), 0);
    EXPECT_EQ(std::vector<unsigned char>(rgb.begin(), rgb.begin() + 6),
              (std::vector<unsigned char>{11, 1, 200, 21, 2, 200}));
    // A region that does not lie wholly inside the image is refused, not clipped: here 1 + 3 = 4
    // exceeds the width of 3, next 3 rows exceed the height of 2, and last x is negative.
    EXPECT_EQ(scene.GetTextureRGBData(1, 1, 3, 1, rgb.data()), -1);
    EXPECT_EQ(scene.GetTextureRGBData(0, 0, 3, 3, rgb.data()), -1);
    EXPECT_EQ(scene.GetTextureRGBData(-1, 0, 1, 1, rgb.data()), -1);

    // A map without pixels can still be chosen and behaves as a single white pixel, so callers get
    // a usable size and colour.
    ASSERT_EQ(scene.SetCurrentTextureFile(withoutPixels, w, h), 0);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    unsigned char white[3] = {0, 0, 0};
    ASSERT_EQ(scene.GetTextureRGBData(0, 0, 1, 1, white), 0);
    EXPECT_EQ(std::vector<unsigned char>(white, white + 3), (std::vector<unsigned char>{255, 255, 255}));
    // The buffer has room for one pixel while this asks for two, so the refusal has to come before
    // anything is written.
    EXPECT_EQ(scene.GetTextureRGBData(0, 0, 2, 1, white), -1);
    // A failed choice also drops the previous one: afterwards there is no current texture, and the
    // name call answers -1 again.
    EXPECT_EQ(scene.SetCurrentTextureFile(99, w, h), -1);
    EXPECT_EQ(scene.GetCurrentTextureName(name), -1);
}

TEST_F(SceneTest, BoxModeReadsTrueOnlyForOneAndQuaternionsSwitchOnce)
{
    OpenFigure();
    EXPECT_EQ(scene.SetBoxMode(true), 0);
    EXPECT_TRUE(scene.BoxMode());
    // The global can hold values other than 0 and 1. BoxMode compares with 1, so 2 reads as false
    // even though it is not zero.
    gBoxesAlways = 2;
    EXPECT_FALSE(scene.BoxMode());
    EXPECT_EQ(scene.SetBoxMode(false), 0);
    EXPECT_FALSE(scene.BoxMode());

    KeyChest(scene);  // two keys: rotations of the chest can interpolate as quaternions
    QEActor3D* chest = Chest(scene);
    ASSERT_NE(chest, nullptr);
    // Starting from 0 makes the first call a real change, which is when the figure's actors are
    // marked. The chest's flag is then cleared by hand: if the repeated call went through the
    // figure again, the flag would come back.
    gQuaternionOn = 0;
    scene.SetQuaternionInterpolation(true);
    EXPECT_EQ(gQuaternionOn, 1);
    EXPECT_TRUE(chest->mFlags & kActorQuaternion);
    chest->mFlags &= ~kActorQuaternion;  // a second call must leave the figure alone
    scene.SetQuaternionInterpolation(true);
    EXPECT_FALSE(chest->mFlags & kActorQuaternion);
    scene.SetQuaternionInterpolation(false);
    EXPECT_EQ(gQuaternionOn, 0);
}

TEST_F(SceneTest, LookUpsAnswerTheirCodes)
{
    KvrActor actor;
    KvrParm parm;
    char figure[] = "Figure 1";
    char nobody[] = "nobody";
    char chest[] = "chest";
    char yrot[] = "yrot";
    char none[] = "none";
    // Before a scene is open the look-ups answer -2, even though the other arguments are usable.
    // The same calls give other codes once OpenFigure has run.
    EXPECT_EQ(scene.GetActorByInternalName(figure, chest, &actor), -2);
    EXPECT_EQ(scene.GetParmByInternalName(&actor, yrot, &parm), -2);
    EXPECT_EQ(scene.SetParmDirty(0), -1);
    OpenFigure();
    struct Row {
        const char* name;
        char* figureName;
        char* actorName;
        KvrActor* out;
        long expected;
    };
    // With no figure name the actor is sought in the scene itself and a miss gives -3; with one,
    // an unknown figure gives -4 and an unknown part -5. The row that succeeds stands last, so
    // that actor is bound to the chest for the checks that follow.
    const Row rows[] = {
        {"no actor name", figure, nullptr, &actor, -1},       {"no wrapper", figure, chest, nullptr, -1},
        {"no such scene actor", nullptr, nobody, &actor, -3}, {"no such figure", nobody, chest, &actor, -4},
        {"no such part", figure, nobody, &actor, -5},         {"a figure's part", figure, chest, &actor, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(scene.GetActorByInternalName(row.figureName, row.actorName, row.out), row.expected);
    }
    EXPECT_STREQ(actor.InternalName(), "chest:1");
    EXPECT_EQ(actor.Type(), kSOBodyPart);

    KvrActor unbound;
    // Missing arguments give -1, a wrapper bound to no actor -3 and an unknown channel -4. None of
    // these failures may leave anything in parm, which the null check afterwards confirms.
    EXPECT_EQ(scene.GetParmByInternalName(nullptr, yrot, &parm), -1);
    EXPECT_EQ(scene.GetParmByInternalName(&actor, nullptr, &parm), -1);
    EXPECT_EQ(scene.GetParmByInternalName(&actor, yrot, nullptr), -1);
    EXPECT_EQ(scene.GetParmByInternalName(&unbound, yrot, &parm), -3);
    EXPECT_EQ(scene.GetParmByInternalName(&actor, none, &parm), -4);
    EXPECT_EQ(parm.Parm(), nullptr);
    ASSERT_EQ(scene.GetParmByInternalName(&actor, yrot, &parm), 0);
    EXPECT_STREQ(parm.InternalName(), "yrot");
    EXPECT_EQ(parm.Type(), kSOParm);

    QEActor3D* engineChest = actor.Actor();
    // Both flags are cleared first, so that a set flag can only come from SetParmDirty. The
    // channel belongs to the chest, but it is the parent, the hip, that is expected to be marked;
    // reapplying then clears the mark again.
    engineChest->mFlags &= ~kActorNeedsApply;
    QEActor3D* hip = engineChest->mParent;
    ASSERT_NE(hip, nullptr);
    hip->mFlags &= ~kActorNeedsApply;
    // The engine parameter travels as an integer, which needs a long as wide as a pointer.
    EXPECT_EQ(scene.SetParmDirty(reinterpret_cast<long>(parm.Parm())), 0);
    EXPECT_TRUE(hip->mFlags & kActorNeedsApply);
    EXPECT_EQ(scene.ReapplyParmsAsNecessary(), 0);
    EXPECT_FALSE(hip->mFlags & kActorNeedsApply);
}

// What the missing-file callback saw, and where it sends the search.
struct Located {
    std::vector<std::string> names;
    bool cLocale = false;
    locale_t callerLocale = static_cast<locale_t>(nullptr);
};
// The callback is a plain function with no argument for user data, so it reaches its record
// through this pointer. It must be set before a search can call back, since the callback uses it
// without a check.
Located* gLocated = nullptr;

long LocateDefaultScene(const char* name, BKorvuPath& found)
{
    gLocated->names.push_back(name);
    // uselocale with a null argument only asks for the thread's locale and changes nothing.
    const locale_t inside = uselocale(static_cast<locale_t>(nullptr));
    // C.UTF-8 also has "." as its decimal point, so the point alone would prove nothing. The
    // handle has to differ from the caller's too, which shows that another locale was put in force
    // for the call.
    gLocated->cLocale =
        inside != gLocated->callerLocale && std::strcmp(localeconv()->decimal_point, ".") == 0;
    // Pointing the search at the default scene makes the opening succeed with recognisable
    // contents: the one camera the test counts afterwards.
    found = BKorvuPath((ShippedContent() + "/Runtime/scenes/Default.ws3").c_str());
    return 0;
}

TEST_F(SceneTest, AMissingFileAsksTheHostUnderACLocaleAndTheCallersLocaleComesBack)
{
    ASSERT_EQ(started, 0);
    Located located;
    gLocated = &located;
    const locale_t caller = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (caller == static_cast<locale_t>(nullptr))
        GTEST_SKIP() << "no C.UTF-8 locale";
    // The previous locale is remembered so that the test can restore it. That must happen before
    // freelocale, as a locale must not be freed while it is in use.
    const locale_t before = uselocale(caller);
    located.callerLocale = caller;
    KvrScene::mLocateMissingFileProc = LocateDefaultScene;
    TempFolder folder;
    const long result = scene.OpenFile(BPath((folder.Path() + "/gone.ws3").c_str()), nullptr, false);
    // Asked before the test restores anything itself; otherwise it would not show that OpenFile
    // had put the caller's locale back.
    EXPECT_EQ(uselocale(static_cast<locale_t>(nullptr)), caller);
    uselocale(before);
    freelocale(caller);
    gLocated = nullptr;
    EXPECT_EQ(result, 0);
    ASSERT_FALSE(located.names.empty());
    // The callback may be asked more than once, so only the first name is checked.
    EXPECT_NE(located.names.front().find("gone.ws3"), std::string::npos);
    EXPECT_TRUE(located.cLocale);
    EXPECT_EQ(scene.mCameraCount, 1);
    // The hook in the file search is static as well and must not stay installed after the opening.
    EXPECT_EQ(BFileSearch::smSearchProc, nullptr);

    // Without a callback the file stays missing.
    KvrScene::mLocateMissingFileProc = nullptr;
    KvrScene again(&universe);
    EXPECT_NE(again.OpenFile(BPath((folder.Path() + "/lost.ws3").c_str()), nullptr, false), 0);
    BKorvuPath found;
    EXPECT_EQ(KvrScene::CallLocateMissingFileProc("x", found), -1);
}

TEST_F(SceneTest, ASceneCallOfTheInactiveUniverseActivatesItOnce)
{
    OpenFigure();
    KvrUniverse other(BPath(ShippedContent().c_str()), kInstancedByApplication);
    // Starting the second universe makes it the active one, so the globals now carry its values
    // and the first universe's scene belongs to the inactive one.
    ASSERT_EQ(other.BigBang(), 0);
    ASSERT_EQ(KvrUniverse::msActiveUniverse, &other);
    gCurMode = 5;  // the other universe's own value
    // A plain query on the first scene is enough to switch. The 5 is stored in the other
    // universe's context, and the globals take the first universe's values back: mode 14 and its
    // movie.
    EXPECT_EQ(scene.NumFrames(), 30);
    EXPECT_EQ(KvrUniverse::msActiveUniverse, &universe);
    EXPECT_EQ(other.Context()->mCurMode, 5);
    EXPECT_EQ(gCurMode, 14);
    EXPECT_EQ(gMovie, scene.EngineScene()->mMovie);
    // The first universe is active by now. Had the second call switched again, the 6 would have
    // been replaced by a stored value or have ended up in a context.
    gCurMode = 6;
    EXPECT_EQ(scene.CurrentFrame(), 0.0f);
    EXPECT_EQ(gCurMode, 6);
    EXPECT_EQ(other.Context()->mCurMode, 5);
}

TEST_F(SceneTest, NodeGraphRootsWriteTheirLinkedImageMapsBackIntoTheSimpleMaterials)
{
    OpenFigure();
    QEActor3D* prop = new QEActor3D(QESceneObject::kPropID, scene.EngineScene(), nullptr);
    prop->SetInternalName("box");
    scene.EngineScene()->AddActorToEnd(prop, false, false);
    // The material hangs on a prop added to the scene, so that the scene's update reaches it. The
    // test deletes neither the prop nor the material nor the graph.
    MEMaterial* material = new MEMaterial(1, nullptr);
    prop->mMaterials = material;
    auto* tree = new QEQuenfelShaderTree(material);
    material->mShaderTree = tree;
    ASSERT_NE(MEMaterial::msShaderTreeDeleter, nullptr);  // the material frees its graph
    QEQuenfelShaderNode* root = QEQuenfelInterface::CreateShaderNode("korvu");
    QEQuenfelShaderNode* image = QEQuenfelInterface::CreateShaderNode("image_map");
    ASSERT_NE(root, nullptr);
    ASSERT_NE(image, nullptr);
    tree->AddNode(root);
    tree->AddNode(image);
    // The map must exist to be registered.
    TempFolder maps("velmora-kvr-maps");
    const std::string woodPath = maps.Path() + "/wood.png";
    std::ofstream(woodPath) << "not read";
    image->ImageSourceInput()->mText = woodPath.c_str();
    tree->AttachTreeNodes(root, "Diffuse_Color", image);
    // Both start at a value other than 0, so that the zeros after the update show that an input
    // without a link clears its map.
    material->mBumpMap = 1;
    material->mReflectionMap = 1;

    EXPECT_EQ(scene.UpdateK4MaterialsFromK5Trees(), 0);
    // The update itself registers the file with the texture handler. Index 1 is the NO_MAP entry,
    // so a real map gets 2 or more.
    const int wood = gTextureHandler->FindTextureIndex(woodPath.c_str());
    EXPECT_GE(wood, 2);
    EXPECT_EQ(material->mTextureMap, wood);
    EXPECT_EQ(material->mBumpMap, 0);  // nothing linked: cleared
    EXPECT_EQ(material->mReflectionMap, 0);

    // The same image node now feeds a second input. The update must find the file already
    // registered and use the same index again.
    tree->AttachTreeNodes(root, "Bump", image);
    EXPECT_EQ(scene.UpdateK4MaterialsFromK5Trees(), 0);
    EXPECT_EQ(material->mBumpMap, wood);
}

TEST_F(UniverseTest, TheNinthInstancingKindOpensScenesWithTheGammaSwitchOn)
{
    // This needs a universe made with another instancing kind, hence the plain UniverseTest
    // fixture. The switch is set to 0 before the opening so that the 1 can only come from it, and
    // set back afterwards because it is global.
    KvrUniverse universe(BPath(ShippedContent().c_str()), static_cast<EInstancedBy>(9));
    ASSERT_EQ(universe.BigBang(), 0);
    KvrScene scene(&universe);
    gAdjustGammaForVue = 0;
    ASSERT_EQ(
        scene.OpenFile(BPath((ShippedContent() + "/Runtime/scenes/Default.ws3").c_str()), nullptr, false), 0);
    EXPECT_EQ(gAdjustGammaForVue, 1);
    gAdjustGammaForVue = 0;
}

TEST_F(SceneTest, AWrappedSceneIsCountedAndNotOwned)
{
    OpenFigure();
    {
        // Wrapping an existing engine scene counts its contents in the constructor, with no call
        // to DoInventory. Such a wrapper cannot open anything: both calls answer -1. The inner
        // block ends its life, and the scene must still answer afterwards.
        KvrScene wrapped(scene.EngineScene());
        EXPECT_EQ(wrapped.mFigureCount, 1);
        EXPECT_EQ(wrapped.OpenDefaultScene(), -1);
        EXPECT_EQ(wrapped.OpenFile(BPath("/nowhere.ws3"), nullptr, false), -1);
    }
    EXPECT_EQ(scene.NumFrames(), 30);
}

}  // namespace
