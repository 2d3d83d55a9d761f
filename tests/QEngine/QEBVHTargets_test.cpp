// BVH motion onto a figure: joints find their body parts by the usual capture names, and a take
// becomes keys from the current frame on, lengthening the timeline when it must.
#include "Base/BError.h"
#include "Base/BFile.h"
#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QEBVHData.h"
#include "QEngine/QEGeomHandler.h"
#include "QEngine/QEParser.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/silent_alert.h"
#include "tests/common/temp_folder.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace qebvhtargets_test {

namespace {

using WarningLog = WarningTexts;

// Hips with four "Chest" joints, a "LeftUpLeg" and an "lwrist", each with three rotations.
std::string Take(int frames)
{
    // One ROOT with position and rotation channels; each JOINT added to it opens and closes its
    // own brace, so the six joints are siblings under Hips rather than a chain.
    std::string text =
        "HIERARCHY\nROOT Hips\n{\n\tOFFSET 0 0 0\n\tCHANNELS 6 Xposition Yposition Zposition "
        "Zrotation Xrotation Yrotation\n";
    // The order matters, because the repeated name is told apart only by its turn: the first three
    // "Chest" joints land on chest, lCollar and rCollar, and the fourth finds no body part.
    const char* joints[] = {"Chest", "Chest", "Chest", "Chest", "LeftUpLeg", "lwrist"};
    for (const char* joint : joints)
        text += std::string("\tJOINT ") + joint +
                "\n\t{\n\t\tOFFSET 0 1 0\n\t\tCHANNELS 3 Zrotation Xrotation Yrotation\n"
                "\t\tEnd Site\n\t\t{\n\t\t\tOFFSET 0 1 0\n\t\t}\n\t}\n";
    text += "}\nMOTION\nFrames: " + std::to_string(frames) + "\nFrame Time: 0.033333\n";
    for (int f = 0; f < frames; ++f) {
        // A row must hold one number per declared channel: 6 for Hips plus 6 joints times 3, so
        // 24. Hips sits at (5, 6, 7) in every frame and all rotations are zero.
        text += "5 6 7 0 0 0";
        // The 6 is the length of joints above; a joint added there needs another three numbers
        // here.
        for (int j = 0; j < 6; ++j)
            text += " 0 0 0";
        text += "\n";
    }
    return text;
}

// Goes through a real file, since the reader works on a BFile. The caller owns the returned take
// and uses it after the folder object here is gone.
std::unique_ptr<QEBVHData> ReadTake(const std::string& text, int mode)
{
    TempFolder folder;
    const std::string path = folder.Write("take.bvh", text);
    auto take = std::make_unique<QEBVHData>();
    // Set before the read, so the reader already sees the mode.
    take->mImportMode = mode;
    BFile* file = BFile::OpenFile(path.c_str(), BFile::kBFileRead, false);
    take->ReadBVHFile(file);
    delete file;
    return take;
}

// A small figure: BODY holds hip, hip holds chest and lThigh, and chest holds both collars. The
// left forearm hangs straight from lCollar, with lHand below it. The pointers come from fs and are
// not deleted here.
struct Figure {
    FigureScene fs{120};
    QEFigure* figure = nullptr;
    QEActor3D *body, *hip, *chest, *lCollar, *rCollar, *lThigh, *lForeArm, *lHand;
    Figure()
    {
        figure = fs.NewFigure("Figure 2", 2);
        // Parents are made before their children, because each Part call takes the parent's
        // pointer.
        body = fs.Root(figure, "BODY", {0, 0, 0}, {0, 0, 0});
        hip = fs.Part("hip", body, {0, 1, 0}, {0, 1.1f, 0});
        chest = fs.Part("chest", hip, {0, 1.1f, 0}, {0, 1.5f, 0});
        lCollar = fs.Part("lCollar", chest, {0.1f, 1.5f, 0}, {0.2f, 1.5f, 0});
        rCollar = fs.Part("rCollar", chest, {-0.1f, 1.5f, 0}, {-0.2f, 1.5f, 0});
        lForeArm = fs.Part("lForeArm", lCollar, {0.2f, 1.5f, 0}, {0.4f, 1.5f, 0});
        lHand = fs.Part("lHand", lForeArm, {0.4f, 1.5f, 0}, {0.5f, 1.5f, 0});
        lThigh = fs.Part("lThigh", hip, {0.1f, 1, 0}, {0.1f, 0.5f, 0});
    }
};

TEST(QEBVHTargets, JointNamesFindTheirBodyParts)
{
    Figure f;
    // The internal name carries the figure number given to NewFigure, yet the joint lookup below
    // still has to match the bare part name.
    EXPECT_STREQ(f.lThigh->GetInternalName(), "lThigh:2");
    std::unique_ptr<QEBVHData> take = ReadTake(Take(1), 1);
    WarningLog log;
    take->SetNodeTargets(f.figure, 0);
    std::vector<QEActor3D*> targets;
    // The list runs in file order with the root first, so the seven entries line up with Hips
    // followed by the joints of Take.
    for (BVHNOD* n = take->mFirstNode; n; n = n->next)
        targets.push_back(n->target);
    EXPECT_EQ(targets,
              (std::vector<QEActor3D*>{f.hip, f.chest, f.lCollar, f.rCollar, nullptr, f.lThigh, f.lForeArm}));
    // Exactly one warning, for the fourth "Chest"; the three that found a part are not reported.
    EXPECT_EQ(log.texts,
              std::vector<std::string>{"BVH file: the joint Chest is not known; its channels were skipped."});
    // A fresh log, so the warning from the first call cannot count here. With 1 as the second
    // argument the same unmatched joint passes in silence.
    WarningLog quietLog;
    take->SetNodeTargets(f.figure, 1);
    EXPECT_TRUE(quietLog.texts.empty());
}

TEST(QEBVHTargets, TakeBecomesKeysFromTheCurrentFrame)
{
    Figure f;
    f.fs.Frame(50);
    std::unique_ptr<QEBVHData> take = ReadTake(Take(100), 2);
    WarningLog log;
    f.figure->UseBVHData(take.get(), 0, 1);
    // This take has the same unmatched fourth "Chest", but applying it this way must not raise a
    // warning.
    EXPECT_TRUE(log.texts.empty());
    // 100 frames laid down from frame 50 fill frames 50 to 149, so the timeline must hold 150. The
    // current frame stays where it was.
    EXPECT_EQ(f.fs.scene.mMovie->GetNumbFrames(), 150);
    EXPECT_FLOAT_EQ(f.fs.scene.mMovie->GetCurrentFrame(), 50.0f);
    QEParm* zrot = f.lThigh->FindParmByCode(3);
    ASSERT_NE(zrot, nullptr);
    // Nothing is keyed before the starting frame.
    EXPECT_FALSE(zrot->HasKeyAtFrame(49));
    EXPECT_TRUE(zrot->HasKeyAtFrame(50));
    EXPECT_TRUE(zrot->HasKeyAtFrame(149));
    // A raw take puts the file's translation on the hip as it stands.
    EXPECT_NEAR(f.hip->FindParmByCode(4)->GetValue(), 5.0f, 1e-4f);
    EXPECT_NEAR(f.hip->FindParmByCode(5)->GetValue(), 6.0f, 1e-4f);
    EXPECT_NEAR(f.hip->FindParmByCode(6)->GetValue(), 7.0f, 1e-4f);
}

TEST(QEBVHTargets, SceneExportReadsBackAndImportsOntoTheFigure)
{
    Figure f;
    // One frame on the timeline gives one frame in the file, which mNumFrames confirms below.
    f.fs.scene.mMovie->SetNumbFrames(1, kFrameCountQuiet);
    // Neither the export nor the import call is passed a figure, so the current one is set first.
    f.fs.scene.mCurrentFigure = f.figure;
    f.fs.Frame(0);
    f.lThigh->FindParmByCode(3)->SetValue(20.0f);
    f.lThigh->AddKey(false);
    TempFolder folder;
    const std::string path = folder.Path() + "/figure.bvh";
    ASSERT_TRUE(f.fs.scene.ExportBVHFile(path.c_str(), 1));

    std::unique_ptr<QEBVHData> take = ReadTake(std::string(), 1);
    BFile* file = BFile::OpenFile(path.c_str(), BFile::kBFileRead, false);
    ASSERT_NE(file, nullptr);
    take->ReadBVHFile(file);
    delete file;
    std::vector<std::string> names;
    BVHNOD* thigh = nullptr;
    for (BVHNOD* n = take->mFirstNode; n; n = n->next) {
        names.push_back(n->name);
        if (names.back() == "lThigh")
            thigh = n;
    }
    // The export goes depth first, finishing the left arm before rCollar, although the fixture
    // made rCollar before lForeArm. BODY is absent and hip is the root.
    EXPECT_EQ(names, (std::vector<std::string>{"hip", "chest", "lCollar", "lForeArm", "lHand", "rCollar",
                                               "lThigh"}));
    EXPECT_EQ(take->mNumFrames, 1);
    ASSERT_NE(thigh, nullptr);
    EXPECT_EQ(thigh->parent, take->mFirstNode);
    EXPECT_NEAR(thigh->channels[0].values[0], 20.0f, 0.01f);  // Zrotation comes first

    // Zero is keyed over the 20 degrees, so the value found after the import can only have come
    // from the file.
    f.lThigh->FindParmByCode(3)->SetValue(0.0f);
    f.lThigh->AddKey(false);
    EXPECT_TRUE(f.fs.scene.ImportBVHFile(path.c_str(), new QEBVHData, 1, 1, 1));
    EXPECT_NEAR(f.lThigh->FindParmByCode(3)->GetValue(), 20.0f, 0.01f);
    // Written again after the import, then read, applied and written once more: the file comes
    // back byte for byte and the angle within a ten-thousandth of a degree.
    const std::string again = folder.Path() + "/again.bvh";
    ASSERT_TRUE(f.fs.scene.ExportBVHFile(again.c_str(), 1));
    EXPECT_TRUE(f.fs.scene.ImportBVHFile(again.c_str(), new QEBVHData, 1, 1, 1));
    const std::string third = folder.Path() + "/third.bvh";
    ASSERT_TRUE(f.fs.scene.ExportBVHFile(third.c_str(), 1));
    // Reads in binary, so the comparison sees the exact bytes. A file that cannot be opened gives
    // an empty text.
    auto slurp = [](const std::string& p) {
        std::string text;
        if (FILE* in = std::fopen(p.c_str(), "rb")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
                text.append(buffer, n);
            std::fclose(in);
        }
        return text;
    };
    const std::string thirdText = slurp(third), againText = slurp(again);
    // Without this check two unreadable files would both be empty and compare equal.
    ASSERT_NE(againText.find("MOTION\n"), std::string::npos);
    EXPECT_EQ(thirdText, againText);
    EXPECT_NEAR(f.lThigh->FindParmByCode(3)->GetValue(), 20.0f, 1e-4f);
    // A missing file makes the import return false.
    EXPECT_FALSE(f.fs.scene.ImportBVHFile((folder.Path() + "/missing.bvh").c_str(), new QEBVHData, 1, 1, 1));
}

TEST(QEBVHTargets, TheOptionKeySmoothsTheTake)
{
    // A hip turning through 180 degrees: the file flips from 170 to -170. As it stands the second
    // frame is -170; smoothed (option key down) it stays near the first frame, at 190.
    std::string text = Take(2);
    const std::string flat = "5 6 7 0 0 0";
    text.replace(text.find(flat), flat.size(), "5 6 7 170 0 0");
    // The first replacement no longer contains the flat text, so this search moves on to the
    // second frame's row. The changed number is Zrotation, the first rotation channel.
    text.replace(text.find(flat), flat.size(), "5 6 7 -170 0 0");
    TempFolder folder;
    const std::string path = folder.Write("turn.bvh", text);
    // Each call builds its own figure, so keys from the unsmoothed import cannot affect the
    // smoothed one.
    auto zAtSecondFrame = [&](bool optionDown) {
        Figure f;
        f.fs.scene.mCurrentFigure = f.figure;
        f.fs.Frame(0);
        // Static, because the hook's lambda captures nothing and can still read it. The value is
        // assigned separately, since the initialiser runs only on the first call.
        static bool down = false;
        down = optionDown;
        QEScene::msOptionKeyDown = [] { return down; };
        EXPECT_TRUE(f.fs.scene.ImportBVHFile(path.c_str(), new QEBVHData, 1, 1, 1));
        // Cleared once the import is done, so later tests do not meet this hook.
        QEScene::msOptionKeyDown = nullptr;
        f.fs.Frame(1);
        return f.hip->FindParmByCode(3)->GetValue();
    };
    EXPECT_NEAR(zAtSecondFrame(false), -170.0f, 1e-3f);
    // 190 is -170 plus 360: the same pose, but 20 degrees from the first frame instead of 340.
    EXPECT_NEAR(zAtSecondFrame(true), 190.0f, 0.01f);
}

// The shipped test figure hangs its hip below a root body part: a take's root joint moves the
// hip, and an export writes the hip as its ROOT with the chest below it.
TEST(QEBVHTargets, TheShippedTestFigureTakesAndGivesMotionThroughItsHip)
{
    const std::string content =
        std::filesystem::path(XMLStringRes::DefaultFilePath()).parent_path().string() +
        "/Runtime/libraries/character/TestFigure.wf2";
    // Tested before any global is changed, so a skipped run leaves them alone.
    if (!std::filesystem::exists(content))
        GTEST_SKIP() << "no shipped content at " << content;
    Restore<uint32_t> flags{gIOFlags};
    Restore<uint32_t> flags2{gIOFlags2};
    gIOFlags = kIOStandard;
    gIOFlags2 = 0;
    QEGeomHandler* savedHandler = gGeomHandler;
    {
        QEGeomHandler cache;
        gGeomHandler = &cache;
        {
            // The inner scope ends the scene while gGeomHandler still points at cache, and before
            // cache itself goes.
            FigureScene s(30);
            ASSERT_EQ(s.scene.ReadScript(":Runtime:libraries:character:TestFigure.wf2", 1, nullptr, 1, 0, 1),
                      0);
            ASSERT_EQ(s.scene.mFigureList.Count(), 1);
            QEFigure* figure = s.scene.mFigureList.NthItem(1);
            s.scene.mCurrentFigure = figure;
            QEActor3D* hip = figure->FindBodyPartByInternalName("hip");
            ASSERT_NE(hip, nullptr);
            // The case under test: the hip is a child of the root actor, not the root itself.
            ASSERT_EQ(hip->mParent, figure->mRootActor);

            // A raw take: Hips at no offset, placed at (1, 2, 3) on its first frame.
            const std::string text =
                "HIERARCHY\nROOT Hips\n{\n\tOFFSET 0 0 0\n\tCHANNELS 6 Xposition Yposition Zposition "
                "Zrotation Xrotation Yrotation\n\tEnd Site\n\t{\n\t\tOFFSET 0 1 0\n\t}\n}\n"
                "MOTION\nFrames: 2\nFrame Time: 0.033333\n1 2 3 0 0 0\n4 5 6 0 0 0\n";
            std::unique_ptr<QEBVHData> take = ReadTake(text, 2);
            ASSERT_EQ(take->mNumFrames, 2);
            // Keys start at the current frame, so it is set to 0 before the take is applied.
            s.Frame(0);
            figure->UseBVHData(take.get(), 0, 1);
            s.Frame(0);
            const char* names[] = {"xtran", "ytran", "ztran"};
            for (int k = 0; k < 3; ++k) {
                QEParm* channel = hip->FindParmByInternalName(names[k]);
                ASSERT_NE(channel, nullptr) << names[k];
                EXPECT_TRUE(channel->HasKeyAtFrame(0.0f)) << names[k];
                // The first row is 1 2 3, so xtran, ytran and ztran should read k + 1; the second
                // row's 4 5 6 belongs to frame 1.
                EXPECT_NEAR(channel->GetValue(), float(k + 1), 1e-4f) << names[k];
            }

            TempFolder folder;
            const std::string path = folder.Path() + "/figure.bvh";
            ASSERT_TRUE(s.scene.ExportBVHFile(path.c_str(), 1));
            std::string written;
            if (FILE* in = std::fopen(path.c_str(), "rb")) {
                char buffer[4096];
                size_t n;
                while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
                    written.append(buffer, n);
                std::fclose(in);
            }
            // Searching backwards from position 0 can only match at the very start, so a result of
            // 0 means the file begins with this text.
            EXPECT_EQ(written.rfind("HIERARCHY\nROOT hip\n{\n\tOFFSET\t0.00  0.00  0.00 \n"
                                    "\tCHANNELS 6 Xposition Yposition Zposition ",
                                    0),
                      0u)
                << written;
            EXPECT_NE(written.find("\tJOINT chest\n"), std::string::npos) << written;
            EXPECT_EQ(written.find("BODY"), std::string::npos) << "the root body part is not written";
        }
        gGeomHandler = savedHandler;
    }
}

}  // namespace

}  // namespace qebvhtargets_test
