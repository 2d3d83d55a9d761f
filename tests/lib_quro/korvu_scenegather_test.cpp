// KorvuMoveSceneFiles: a written scene's named files named from its new folder or copied beside a
// gathered document, and the scene replaced whole through the replacing file, its failure told
// with the call and the reason.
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
#include <vector>
#include <zlib.h>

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

std::string Gzip(const std::string& text)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string packed(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(&packed[0]);
    stream.avail_out = static_cast<uInt>(packed.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return packed;
}

// Through zlib's own file reader, which reads a plain file as it is.
std::string Gunzip(const std::string& path)
{
    gzFile in = gzopen(path.c_str(), "rb");
    std::string text;
    char buffer[4096];
    for (int n; in && (n = gzread(in, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    if (in)
        gzclose(in);
    return text;
}

// A scene written from folder "shot" into another folder names each file the way it still
// resolves from there: below the new folder relatively, else by its full path; a gathering copies
// it beside the gathered scene, whether the name is quoted or not. Content-root names, empty maps
// and files found nowhere keep their names, and each file found nowhere is told once; a compressed
// scene is read and written back compressed.
TEST(KorvuMoveSceneFiles, NamesResolveFromTheNewFolderOrAreGathered)
{
    const std::string text =
        "figureResFile Geometry/Body.obj\n\tobjFileGeom 0 0 Geometry/Camera.obj\n"
        "\t\ttextureMap \"Images/skin.png\"\n\t\tbumpMap NO_MAP\n"
        "figureResFile :Runtime:geometries:Humanoid:Humanoid.obj\n"
        "\tmorphWvdFile Geometry/Gone.wvd\n\t\ttextureMap \"Images/gone.png\"\n"
        "figureResFile Geometry/Body.obj\n\tmorphWvdFile Geometry/Gone.wvd\n"
        "figureResFile \"Geometry/Camera.obj\"\n\t\tbumpMap Images/skin.png\n";
    const std::string kept =
        "\t\tbumpMap NO_MAP\nfigureResFile :Runtime:geometries:Humanoid:Humanoid.obj\n"
        "\tmorphWvdFile Geometry/Gone.wvd\n\t\ttextureMap \"Images/gone.png\"\n";
    const struct {
        const char* name;
        const char* to;  // below the test folder; "shot" is the scene's own
        bool gather;     // into `to`
        bool compressed;
        const char* prefix;  // what the found files are named by, "@" standing for the test folder
    } rows[] = {
        {"save as elsewhere", "elsewhere", false, false, "@/shot/"},
        {"save as into the folder above", ".", false, false, "shot/"},
        {"gathered", "gathered", true, false, ""},
        {"compressed, gathered", "gathered", true, true, ""},
        {"compressed, elsewhere", "elsewhere", false, true, "@/shot/"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder folder;
        const std::string shot = folder.File("shot");
        fs::create_directories(shot + "/Geometry");
        fs::create_directories(shot + "/Images");
        std::ofstream(shot + "/Geometry/Body.obj", std::ios::binary) << "v 0 0 0\n";
        std::ofstream(shot + "/Geometry/Camera.obj", std::ios::binary) << "v 1 1 1\n";
        std::ofstream(shot + "/Images/skin.png", std::ios::binary) << "png";
        const std::string to = (fs::path(folder.Path()) / row.to).lexically_normal().string();
        fs::create_directories(to);
        const std::string scene = to + "/moved.ws3";
        std::ofstream(scene, std::ios::binary) << (row.compressed ? Gzip(text) : text);
        QuroDoc doc;
        RV_WriteError error;
        std::vector<std::string> missing;
        const KorvuSceneMove move{shot.c_str(), to.c_str(), row.gather ? to.c_str() : nullptr};
        ASSERT_TRUE(KorvuMoveSceneFiles(&doc, scene.c_str(), move, &missing, &error)) << error.Reason();
        std::string prefix = row.prefix;
        if (prefix[0] == '@')
            prefix.replace(0, 1, folder.Path());
        EXPECT_EQ(Gunzip(scene), "figureResFile " + prefix + "Geometry/Body.obj\n\tobjFileGeom 0 0 " +
                                     prefix + "Geometry/Camera.obj\n\t\ttextureMap \"" + prefix +
                                     "Images/skin.png\"\n" + kept + "figureResFile " + prefix +
                                     "Geometry/Body.obj\n" + "\tmorphWvdFile Geometry/Gone.wvd\n" +
                                     "figureResFile \"" + prefix + "Geometry/Camera.obj\"\n\t\tbumpMap " +
                                     prefix + "Images/skin.png\n");
        EXPECT_EQ(Bytes(scene).compare(0, 2, "\x1f\x8b") == 0, row.compressed);
        EXPECT_EQ(missing, (std::vector<std::string>{"Geometry/Gone.wvd", "Images/gone.png"}));
        if (row.gather) {
            EXPECT_EQ(Bytes(to + "/Geometry/Body.obj"), "v 0 0 0\n");
            EXPECT_EQ(Bytes(to + "/Images/skin.png"), "png");
        }
    }
}

// A scene written back into its own folder names what it named: nothing changes.
TEST(KorvuMoveSceneFiles, ASceneInItsOwnFolderKeepsItsNames)
{
    TempFolder folder;
    fs::create_directories(folder.File("Geometry"));
    std::ofstream(folder.File("Geometry/Body.obj"), std::ios::binary) << "v 0 0 0\n";
    const std::string text = "figureResFile Geometry/Body.obj\n";
    const std::string scene = folder.File("s.ws3");
    std::ofstream(scene, std::ios::binary) << text;
    RV_WriteError error;
    const KorvuSceneMove move{folder.Path().c_str(), folder.Path().c_str(), nullptr};
    EXPECT_TRUE(KorvuMoveSceneFiles(nullptr, scene.c_str(), move, nullptr, &error));
    EXPECT_EQ(Bytes(scene), text);
}

// A compressed scene that is cut short is told as such and left as it was.
TEST(KorvuMoveSceneFiles, ACutCompressedSceneIsToldAndKept)
{
    TempFolder folder;
    const std::string packed = Gzip("figureResFile /x/Body.obj\n");
    const std::string cut = packed.substr(0, packed.size() / 2);
    const std::string scene = folder.File("s.wsz");
    std::ofstream(scene, std::ios::binary) << cut;
    RV_WriteError error;
    const KorvuSceneMove move{folder.Path().c_str(), folder.Path().c_str(), folder.Path().c_str()};
    EXPECT_FALSE(KorvuMoveSceneFiles(nullptr, scene.c_str(), move, nullptr, &error));
    EXPECT_EQ(error.call, "inflate");
    EXPECT_EQ(Bytes(scene), cut);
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
