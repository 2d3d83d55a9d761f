// The camera block and camera-set files: model and user words, old files' hither repair and
// channel conversion, reuse of the scene's cameras, and sets written and read back (plain and
// gzip, the current camera only, selected cameras only).
#include "Base/BFile.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/LayerFixtures.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// The exit status of "gzip -t path" (started from an argument vector); -1 when it could not run.
int GzipTest(const std::string& path)
{
    // The argument vector takes pointers to writable characters, so the path is copied into a
    // buffer and closed with a zero by hand.
    std::vector<char> file(path.begin(), path.end());
    file.push_back('\0');
    // Arrays, not pointers to literals, for the same reason: argv wants char*.
    char gzip[] = "gzip", test[] = "-t";
    char* argv[] = {gzip, test, file.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns an error number and not -1, so anything but 0 means that gzip was not
    // started.
    if (posix_spawnp(&pid, "gzip", nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    // A child ended by a signal has no exit status; without WIFEXITED it could pass for a status
    // of 0.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Keeps the numbers of scene events in the order they arrive. Every scene created with it adds to
// the same list, so a test clears the list before the part it wants to look at.
struct CameraEventLog : QESceneObjectHandler {
    long HandleEvent(QEScene*, long event, float (*)[4]) override
    {
        events.push_back(event);
        return 0;
    }
    using QESceneObjectHandler::HandleEvent;
    std::vector<long> events;
};

// A scene that is the engine's current scene with its timeline, and a private folder for files.
struct CameraFileTest : ::testing::Test {
    void SetUp() override
    {
        // The object types have to be registered before CreateObject or a file can make cameras.
        QEngineRegisterAll();
        // The current scene and the timeline are globals, so their values are kept here and put
        // back in TearDown.
        savedScene = QEScene::msCurrentScene;
        savedMovie = gMovie;
        scene = new QEScene(nullptr, &log);
        Use(scene);
    }
    void TearDown() override
    {
        delete scene;
        // The globals still point to the deleted scene at this moment and must not be left that
        // way.
        QEScene::msCurrentScene = savedScene;
        gMovie = savedMovie;
        // Reading and writing change these flags; a test that stops halfway could leave them set
        // for the next one.
        gIOFlags = kIOIdle;
        gIOFlags2 = 0;
        // The switch applies to every BFile, and one test turns it on.
        BFile::SetCompressOutputFiles(false);
    }
    // Both globals change together, because the timeline belongs to the scene: the current scene
    // with another scene's movie would set keys at the wrong frames.
    void Use(QEScene* s)
    {
        QEScene::msCurrentScene = s;
        gMovie = s->mMovie;
    }
    // Makes a camera with the current channel order and sense and appends it to the scene. A
    // camera block finds it by the name given here, so tests use the same word in the file text.
    QECamera* NewCamera(QEScene* s, const char* name)
    {
        QECamera* c = static_cast<QECamera*>(QEScene::CreateObject(QESceneObject::kCameraID, s, nullptr));
        c->ICamera(QECamera::kChannelOrderCurrent, QECamera::kChannelSenseCurrent);
        c->SetInternalName(name);
        c->SetName(name);
        s->AddActorToEnd(c, false, false);
        return c;
    }
    // Reads a file holding a version block and the text.
    void Read(const std::string& version, const std::string& body)
    {
        // The version block comes first because the number decides how the camera blocks after it
        // are treated, such as the hither value and the channel conversion.
        const std::string text = "{\nversion\n\t{\n\tnumber " + version + "\n\t}\n" + body + "}\n";
        scratch.Reading(text);
        ASSERT_EQ(scene->ReadScript(scratch.path.c_str(), 0, nullptr, 1, 0, 0), 0);
    }
    // Finds a camera by internal name, or gives null when there is none or the actor is of another
    // type. The type is compared first because static_cast does not check it.
    QECamera* Camera(QEScene* s, const char* name)
    {
        QEActor3D* a = s->GetActorByInternalName(name);
        return a != nullptr && a->GetType() == QESceneObject::kCameraID ? static_cast<QECamera*>(a) : nullptr;
    }

    CameraEventLog log;
    QEScene* scene = nullptr;
    ScratchFile scratch;
    QEScene* savedScene = nullptr;
    QEMovie* savedMovie = nullptr;
};

TEST_F(CameraFileTest, AModelAndUserBlockUpdatesTheScenesCameraOfThatName)
{
    QECamera* main = NewCamera(scene, "MAIN_CAMERA");
    // Set to the old sense beforehand, so that the current sense found after reading must come
    // from the block.
    main->mVersionChannelSense = QECamera::kChannelSenseOld;
    Read("4.0", "camera MAIN_CAMERA\n\t{\n\tcameraModel real\n\tuserCreated 1\n\tport 0 0.5 0 1\n\t}\n");
    // "real" is model 2, and userCreated 1 adds 0x10, which gives 0x12.
    EXPECT_EQ(main->mCameraModel, 0x12);
    EXPECT_EQ(main->mVersionChannelSense, QECamera::kChannelSenseCurrent);
    EXPECT_EQ(main->mPortRight, 1.0f) << "port values are read and dropped";
    EXPECT_EQ(scene->mActorList.Count(), 1);
}

// The block reads the keywords it shares with actor blocks as an actor block reads them.
TEST_F(CameraFileTest, TheBlockReadsNamesSwitchesPointsStylesAndRenderOptions)
{
    QECamera* side = NewCamera(scene, "SIDE");
    ASSERT_EQ(side->mDisplayStyle, 1) << "a new camera shows as a wireframe";
    // Moves the style away from the wireframe default, so that the 1 expected below can only come
    // from the displayMode line.
    side->mDisplayStyle = 9;
    Read("4.0",
         "camera SIDE\n\t{\n\tname Side View\n\toff\n\torigin 0 1 2\n"
         "\tdisplayMode WIREFRAME\n\tshadingRate 0.5\n\t}\n");
    EXPECT_STREQ(side->GetName(), "Side View");
    // The word "off" stands alone in the block and takes no value.
    EXPECT_FALSE(side->GetOnOff());
    EXPECT_EQ(side->mFileOrigin.x, 0.0f);
    EXPECT_EQ(side->mFileOrigin.y, 1.0f);
    EXPECT_EQ(side->mFileOrigin.z, 2.0f);
    EXPECT_EQ(side->mDisplayStyle, 1);
    ASSERT_NE(side->mRenderAttrs, nullptr);
    EXPECT_EQ(side->mRenderAttrs->shadingRate, 0.5f);
    EXPECT_EQ(scene->mActorList.Count(), 1);
}

TEST_F(CameraFileTest, TheBlockRegistersItsThirtyFourKeywordsInOrder)
{
    struct Recorder : QEParser {
        // Notes each keyword with its handler and then passes the call on, so the registration
        // still takes place and the caller gets the parser's own result.
        int AddCommand(const char* keyword, QEParserHandler handler, unsigned char named) override
        {
            keywords.push_back(keyword);
            handlers.push_back(handler);
            return QEParser::AddCommand(keyword, handler, named);
        }
        // The two lists grow together: the handler at a position belongs to the keyword at that
        // position.
        std::vector<std::string> keywords;
        std::vector<QEParserHandler> handlers;
    } parser;
    QEAddCameraBlockCommands(&parser);
    // The whole list is compared in order, so a keyword added, dropped or moved in
    // QEAddCameraBlockCommands needs the same change here.
    const std::vector<std::string> expected = {"off",
                                               "on",
                                               "name",
                                               "dynamicsLock",
                                               "hidden",
                                               "customMaterial",
                                               "addToMenu",
                                               "origin",
                                               "endPoint",
                                               "channels",
                                               "parent",
                                               "geomResource",
                                               "includeInDepthCue",
                                               "useZBuffer",
                                               "port",
                                               "cameraModel",
                                               "displayOrigin",
                                               "bend",
                                               "storageOffset",
                                               "objFileGeom",
                                               "geomCustom",
                                               "userCreated",
                                               "castsShadow",
                                               "orientation",
                                               "locked",
                                               "displayMode",
                                               "backfaceCull",
                                               "visibleInReflections",
                                               "visibleInRender",
                                               "displacementBounds",
                                               "shadingRate",
                                               "dynamicParent",
                                               "smoothPolys",
                                               "creaseAngle"};
    EXPECT_EQ(parser.keywords, expected);
    ASSERT_EQ(parser.handlers.size(), expected.size());
    // Positions count from 0 in the list above. A keyword put in before one of these shifts them,
    // and the numbers have to follow.
    EXPECT_EQ(parser.handlers[14], cameraBlockCmd_port);
    EXPECT_EQ(parser.handlers[15], cameraBlockCmd_cameraModel);
    EXPECT_EQ(parser.handlers[21], cameraBlockCmd_userCreated);
}

TEST_F(CameraFileTest, ModelAndUserWordsChangeTheModelOnlyWhenExact)
{
    // One row: the model set beforehand, the single line in the block, and the model expected
    // after reading.
    struct Case {
        int32_t before;
        const char* body;
        int32_t after;
    };
    // Models are 1 for korvu, 2 for real and 3 for depth, with 0x10 for user-created. Naming a
    // model replaces the whole number: 0x11 with "real" gives 2. So in a block with both words,
    // userCreated has to follow cameraModel or its bit is lost. Wrong capitals, longer words and a
    // userCreated of 2 change nothing, and a depth camera made user-created ends as 0x12, not
    // 0x13.
    const Case cases[] = {{1, "cameraModel Korvu", 1}, {2, "cameraModel korvu", 1},
                          {1, "cameraModel depth", 3}, {0x11, "cameraModel real", 2},
                          {1, "userCreated 2", 1},     {1, "userCreated 1", 0x11},
                          {3, "userCreated 1", 0x12},  {2, "cameraModel realistic", 2}};
    QECamera* cam = NewCamera(scene, "cam");
    for (const Case& c : cases) {
        // All rows share one camera, so the starting model is set afresh for each.
        cam->SetCameraModel(c.before);
        Read("4.0", std::string("camera cam\n\t{\n\t") + c.body + "\n\t}\n");
        EXPECT_EQ(cam->mCameraModel, c.after) << c.body;
    }
}

TEST_F(CameraFileTest, FilesBefore4009ReplaceTheHitherValue)
{
    struct Case {
        const char* version;
        float hither;
        float expected;
        bool hidden;
    };
    // 4.01 and 8.2 keep the value they find, zero included. In the older files zero becomes 1.1
    // and the 0.5 becomes 0.048. The channel stays hidden only in the two rows where a zero was
    // replaced.
    const Case cases[] = {{"4.01", 0.0f, 0.0f, false},
                          {"8.2", 0.3f, 0.3f, false},
                          {"4.0", 0.0f, 1.1f, true},
                          {"3.9", 0.0f, 1.1f, true},
                          {"3.9", 0.5f, 0.048f, false}};
    QECamera* cam = NewCamera(scene, "cam");
    for (const Case& c : cases) {
        QEParm* hither = cam->FindParmByCode(14);
        // The same channel serves every row, so all its keys are overwritten and nothing is left
        // from the row before.
        hither->SetValueAllKeys(c.hither);
        // Hidden beforehand, so that a false in the table means that reading made the channel
        // visible.
        hither->SetHidden(1);
        // The block is empty: the hither value is treated for any camera named in the file, even
        // if no channel is listed.
        Read(c.version, "camera cam\n\t{\n\t}\n");
        EXPECT_FLOAT_EQ(hither->GetValue(), c.expected) << c.version << " " << c.hither;
        EXPECT_EQ(hither->IsHidden(), c.hidden) << c.version << " " << c.hither;
        // These limits are checked for every row, so they do not depend on the version or on
        // whether the value was replaced.
        EXPECT_NE(hither->mFlags & kParmForceLimits, 0u);
        EXPECT_EQ(hither->GetMaxValue(), 1000000.0f);
        EXPECT_EQ(cam->FindParmByCode(15)->GetMaxValue(), 100000.0f);
    }
}

TEST_F(CameraFileTest, AnOldFileCreatesTheMissingCameraAndConvertsItsChannels)
{
    // The scene has no camera yet, so the block has to create it. It lists three channels, each
    // with one key at frame 0, in the order focal, x translation, y rotation.
    Read("3.5",
         "camera OLD_CAMERA\n\t{\n\tchannels\n\t\t{\n"
         "\t\tfocal focal\n\t\t\t{\n\t\t\tkeys\n\t\t\t\t{\n\t\t\t\tstatic 0\n\t\t\t\tk 0 "
         "35\n\t\t\t\t}\n\t\t\t}\n"
         "\t\ttranslateX xTran\n\t\t\t{\n\t\t\tkeys\n\t\t\t\t{\n\t\t\t\tstatic 0\n\t\t\t\tk 0 "
         "2\n\t\t\t\t}\n\t\t\t}\n"
         "\t\trotateY yRot\n\t\t\t{\n\t\t\tkeys\n\t\t\t\t{\n\t\t\t\tstatic 0\n\t\t\t\tk 0 "
         "30\n\t\t\t\t}\n\t\t\t}\n"
         "\t\t}\n\t}\n");
    QECamera* old = Camera(scene, "OLD_CAMERA");
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->mVersionChannelOrder, QECamera::kChannelOrderCurrent);
    EXPECT_EQ(old->mVersionChannelSense, QECamera::kChannelSenseCurrent);
    EXPECT_FLOAT_EQ(old->FindParmByCode(12)->GetValue(), 35.0f);
    // Going from the old sense to the current one turns the sign, 2 to -2 and 30 to -30, while the
    // focal length keeps its 35.
    EXPECT_FLOAT_EQ(old->FindParmByInternalName("xTran")->GetValue(), -2.0f);
    EXPECT_FLOAT_EQ(old->FindParmByInternalName("yRot")->GetValue(), -30.0f);
    // NthItem counts from 1, so the count itself is the last position. The file names xTran before
    // yRot; after the conversion xTran comes last with yRot just ahead of it.
    const int32_t n = old->GetParmList()->Count();
    EXPECT_STREQ(static_cast<QEParm*>(old->GetParmList()->NthItem(n))->GetInternalName(), "xTran");
    EXPECT_STREQ(static_cast<QEParm*>(old->GetParmList()->NthItem(n - 1))->GetInternalName(), "yRot");
}

TEST_F(CameraFileTest, ACameraSetWrittenAndReadBackGivesTheSameCameras)
{
    // Both passes write from the same scene, so the second adds its cameras to those of the first;
    // the "_Z" names keep the two pairs apart.
    for (bool compressed : {false, true}) {
        QECamera* main = NewCamera(scene, compressed ? "MAIN_Z" : "MAIN");
        QECamera* side = NewCamera(scene, compressed ? "SIDE_Z" : "SIDE");
        // Values that differ from a new camera's, so that finding them in the other scene shows
        // they came through the file. The side camera's focal length is left alone for comparison.
        main->FindParmByCode(12)->SetValue(50.0f);
        side->SetCameraModel(QECamera::kRealModel | QECamera::kUserCreated);
        side->FindParmByCode(15)->SetValue(250.0f);
        // The current camera is the one that the doc block names in its useCamera line.
        scene->SetCurrentCamera(side, false);
        // The switch has to be set before WriteCameraSet opens its file.
        BFile::SetCompressOutputFiles(compressed);
        // Success is 1 here, unlike ReadScript, which gives 0.
        ASSERT_EQ(WriteCameraSet(scene, scratch.path.c_str(), nullptr, 0, 0, 1), 1);
        EXPECT_EQ(gIOFlags, kIOIdle);
        const std::string text = FileText(scratch.path);
        if (compressed) {
            EXPECT_EQ(GzipTest(scratch.path), 0) << "gzip -t";
        } else {
            EXPECT_NE(text.find("\ncamera MAIN\n\t{\n\tchannels\n\t\t{\n\t\tfocal focal\n"),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("\tcameraModel real\n\tuserCreated 1\n\t}\n"), std::string::npos);
            // The doc block stands last, just before the brace that closes the file.
            EXPECT_NE(text.find("\ndoc\n\t{\n\tuseCamera SIDE\n\t}\n}\n"), std::string::npos);
            EXPECT_EQ(text.find("Perspective"), std::string::npos)
                << "channels without keyword are not written";
        }

        // A second, empty scene, so the cameras found in it can only come from the file. It shares
        // the log with the first scene, hence the clear before reading.
        QEScene other(nullptr, &log);
        Use(&other);
        log.events.clear();
        EXPECT_EQ(ReadCameraSet(&other, scratch.path.c_str(), nullptr), 1);
        // Reading a set ends with this event, after any others it causes.
        EXPECT_EQ(log.events.back(), 1072);
        EXPECT_EQ(gIOFlags, kIOIdle);
        EXPECT_EQ(gIOFlags2, 0u);
        QECamera* mainBack = Camera(&other, main->GetInternalName());
        QECamera* sideBack = Camera(&other, side->GetInternalName());
        ASSERT_NE(mainBack, nullptr) << compressed;
        ASSERT_NE(sideBack, nullptr) << compressed;
        EXPECT_FLOAT_EQ(mainBack->FindParmByCode(12)->GetValue(), 50.0f);
        // The main camera's model was never set, so the default has to come through the file
        // unchanged.
        EXPECT_EQ(mainBack->mCameraModel, QECamera::kKorvuModel);
        EXPECT_EQ(sideBack->mCameraModel, QECamera::kRealModel | QECamera::kUserCreated);
        EXPECT_FLOAT_EQ(sideBack->FindParmByCode(15)->GetValue(), 250.0f);
        // The focal length a new camera starts with, which the side camera still had when it was
        // written.
        EXPECT_EQ(sideBack->FindParmByCode(12)->GetValue(), 25.4f);
        // The other scene is destroyed at the end of this pass, so the globals must leave it
        // first.
        Use(scene);
    }
}

TEST_F(CameraFileTest, ReadingASetKeysEveryCameraChannelAtTheCurrentFrameFirst)
{
    // The timeline needs enough frames for the move to frame 10 below.
    scene->mMovie->SetNumbFrames(30, kFrameCountQuiet);
    QECamera* main = NewCamera(scene, "MAIN");
    // The set is written before the focal length changes, so the file holds the earlier value, not
    // the 80.
    ASSERT_EQ(WriteCameraSet(scene, scratch.path.c_str(), nullptr, 0, 0, 1), 1);
    main->FindParmByCode(12)->SetValue(80.0f);
    // The 80 was set at the frame the scene started on; moving on to 10 separates it from where
    // the set is read in.
    scene->mMovie->SetCurrentFrame(10.0f, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
    // The reader puts a key on the channels at frame 10 before the file's values arrive. Without
    // that key the new focal length would also replace the 80 at frame 0.
    ReadCameraSet(scene, scratch.path.c_str(), nullptr);
    EXPECT_TRUE(main->FindParmByCode(12)->HasKeyAtFrame(10.0f));
    EXPECT_FLOAT_EQ(main->FindParmByCode(12)->GetValueFrame(0.0f), 80.0f)
        << "earlier frames keep their values";
}

TEST_F(CameraFileTest, CurrentOnlyAndSelectionOnlyLimitTheCamerasWritten)
{
    QECamera* a = NewCamera(scene, "CAM_A");
    QECamera* b = NewCamera(scene, "CAM_B");
    scene->SetCurrentCamera(a, false);
    // The first of the three switches limits the set to the current camera, the second, used
    // further down, to selected ones.
    ASSERT_EQ(WriteCameraSet(scene, scratch.path.c_str(), nullptr, 1, 0, 0), 1);
    std::string text = FileText(scratch.path);
    EXPECT_NE(text.find("\ncamera CAM_A\n"), std::string::npos);
    EXPECT_EQ(text.find("\ncamera CAM_B\n"), std::string::npos);

    // Only CAM_B is selected while CAM_A stays the current camera, so the two limits cannot be
    // mistaken for each other.
    b->mFlags |= kActorInSelection;
    ASSERT_EQ(WriteCameraSet(scene, scratch.path.c_str(), nullptr, 0, 1, 1), 1);
    text = FileText(scratch.path);
    EXPECT_EQ(text.find("\ncamera CAM_A\n"), std::string::npos);
    EXPECT_NE(text.find("\ncamera CAM_B\n"), std::string::npos);
    // The useCamera line still names the current camera, although the selection keeps its block
    // out of the file.
    EXPECT_NE(text.find("\tuseCamera CAM_A\n"), std::string::npos);
}

}  // namespace
