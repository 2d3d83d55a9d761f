// KorvuMoveSceneFiles: a written scene's named files copied beside a gathered document, and the
// scene replaced whole through the replacing file, its failure told with the call and the reason.
#include "lib_quro/korvu_scenegather.h"

#include "lib_quro/qurodoc.h"
#include "tests/common/failing_calls.h"
#include "tests/common/temp_folder.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace korvu_scenegather_test {

namespace fs = std::filesystem;

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A failure of the scene's write-back keeps the scene as written, tells the failed call and its
// errno, and a whole write names each copy relatively: the image in Images, the geometry and its
// camera (named by the rest of their lines) in Geometry.
TEST(KorvuMoveSceneFiles, TheSceneIsReplacedWholeOrKeptWithTheFailedCall)
{
    // The whole write comes first: the scene's own sync and rename are the last file sync and the
    // last rename it counts (the copies come before them, the folder's sync after).
    const struct {
        const char* name;
        testtools::FailingCall call;
        int error;
        const char* told;  // the failed call; "" for a whole write
        int fromLast;      // the failing call, counted back from the whole write's last
    } rows[] = {{"whole", testtools::FailingCall::kFsync, 0, "", 0},
                {"fsync", testtools::FailingCall::kFsync, EIO, "fsync", 1},
                {"rename", testtools::FailingCall::kRename, ENOSPC, "rename", 0}};
    int fsyncs = 0, renames = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        const std::string media = folder.File("media");
        fs::create_directories(media);
        std::ofstream(media + "/skin.png", std::ios::binary) << "png";
        std::ofstream(media + "/Body.obj", std::ios::binary) << "v 0 0 0\n";
        std::ofstream(media + "/Camera.obj", std::ios::binary) << "v 1 1 1\n";
        const std::string gathered = folder.File("gathered");
        fs::create_directories(gathered);
        const std::string scene = gathered + "/g.ws3";
        const std::string text = "figureResFile " + media + "/Body.obj\n\tobjFileGeom 0 0 " + media +
                                 "/Camera.obj\n\t\ttextureMap \"" + media + "/skin.png\"\n" +
                                 "figureResFile :Runtime:geometries:Humanoid:Humanoid.obj\n";
        std::ofstream(scene, std::ios::binary) << text;
        QuroDoc doc;
        RV_WriteError error;
        const int last = row.call == testtools::FailingCall::kFsync ? fsyncs : renames;
        testtools::ArmFailingCall(row.call, row.error != 0 ? last - row.fromLast : 0, row.error);
        const KorvuSceneMove move{media.c_str(), gathered.c_str(), gathered.c_str()};
        const bool ok = KorvuMoveSceneFiles(&doc, scene.c_str(), move, nullptr, &error);
        if (row.error == 0) {
            fsyncs = testtools::CountedCalls(testtools::FailingCall::kFsync);
            renames = testtools::CountedCalls(testtools::FailingCall::kRename);
        }
        testtools::DisarmFailingCalls();
        if (row.error != 0) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error.call, row.told);
            EXPECT_EQ(error.error, row.error);
            EXPECT_EQ(Bytes(scene), text) << "a failed write changed the scene";
            continue;
        }
        EXPECT_TRUE(ok) << error.Reason();
        EXPECT_EQ(Bytes(scene),
                  "figureResFile Geometry/Body.obj\n\tobjFileGeom 0 0 Geometry/Camera.obj\n"
                  "\t\ttextureMap \"Images/skin.png\"\n"
                  "figureResFile :Runtime:geometries:Humanoid:Humanoid.obj\n");
        EXPECT_EQ(Bytes(gathered + "/Geometry/Body.obj"), "v 0 0 0\n");
        EXPECT_EQ(Bytes(gathered + "/Geometry/Camera.obj"), "v 1 1 1\n");
        EXPECT_EQ(Bytes(gathered + "/Images/skin.png"), "png");
    }
}

// A scene that cannot be read is told with the call and the reason.
TEST(KorvuMoveSceneFiles, AMissingSceneIsToldWithTheCall)
{
    TempFolder folder;
    QuroDoc doc;
    RV_WriteError error;
    const KorvuSceneMove move{folder.Path().c_str(), folder.Path().c_str(), folder.Path().c_str()};
    EXPECT_FALSE(KorvuMoveSceneFiles(&doc, folder.File("none.ws3").c_str(), move, nullptr, &error));
    EXPECT_EQ(error.call, "open");
    EXPECT_EQ(error.error, ENOENT);
}

}  // namespace korvu_scenegather_test
