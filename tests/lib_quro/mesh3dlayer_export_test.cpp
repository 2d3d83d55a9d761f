#include "lib_quro/mesh3dlayer.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_filestream.h"
#include "rv_base/rv_memstream.h"
#include "rv_imageio/rv_imageio.h"
#include "rv_platform/rv_message.h"
#include "tests/common/failing_calls.h"
#include "tests/common/run_tool.h"
#include "tests/common/small_disk.h"
#include "tests/common/temp_folder.h"
#include "tests/common/umask_watch.h"
#include "tests/lib_quro/frame_driver.h"
#include "tests/lib_quro/mesh3d_layer_util.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <locale.h>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using mesh3dlayertest::AddQuad;

// A 3D layer placed without the camera (so points are written as stored) with one quad in its own
// material of that name and colour, and two texture points used by nothing.
Mesh3DLayer* QuadLayer(const char* layerName, const char* materialName, rgb_color colour, float x)
{
    auto* layer = new Mesh3DLayer();
    layer->SetName(layerName);
    layer->SetImmuneToCamera(true);
    M_Mesh3D* mesh = layer->Mesh();
    M_Material3D* material = mesh->CreateNewMaterial(materialName);
    material->color = colour;
    AddQuad(mesh, x, 0, x + 1, 1, 0, mesh->CountMaterials() - 1);
    mesh->RebuildNormals(true);
    return layer;
}

std::string MemText(RV_MemStream& s)
{
    return std::string(s.RawData() ? s.RawData() : "", static_cast<size_t>(s.FileSize()));
}

std::vector<std::string> ExportLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Writes the document's OBJ export into folder/scene.obj, as the export command does, and returns
// the file's path.
std::string ExportObjFile(QuroDoc& doc, const TempFolder& folder)
{
    const std::string path = folder.File("scene.obj");
    EXPECT_EQ(doc.ExportFile(path.c_str(), QURO_EXPORT_OBJ), 0);
    return path;
}

// A new OBJ and its MTL take the mode the user's mask gives, read without the process's mask ever
// being set: a frame or file another thread made meanwhile would take that mask.
TEST(Mesh3DLayerExport, NewFilesTakeTheUsersMaskAndTheProcessKeepsIt)
{
    TempFolder folder;
    QuroDoc doc;
    doc.AddLayer(QuadLayer("My Box", "Red Metal", rgb_color{255, 0, 0, 255}, 0));
    testtools::UmaskWatch watch(027);
    ExportObjFile(doc, folder);
    EXPECT_EQ(watch.Changes(), 0) << "the process's mask was set";
    for (const char* name : {"scene.obj", "scene.mtl"}) {
        struct stat info;
        ASSERT_EQ(stat(folder.File(name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 0777, 0640u) << name;
    }
}

TEST(Mesh3DLayerExport, TwoLayersShareTheMtlFileAndContinueTheIndices)
{
    TempFolder folder;
    QuroDoc doc;
    doc.AddLayer(QuadLayer("My Box", "Red Metal", rgb_color{255, 0, 0, 255}, 0));
    doc.AddLayer(QuadLayer("Lid", "Blue", rgb_color{0, 0, 255, 255}, 2));
    const std::string obj = TempFolder::Read(ExportObjFile(doc, folder));
    const std::string mtl = TempFolder::Read(folder.File("scene.mtl"));

    const std::vector<std::string> lines = ExportLines(obj);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "mtllib scene.mtl");
    EXPECT_EQ(obj.find("mtllib", 1), std::string::npos) << "only the first layer names the library";
    EXPECT_NE(obj.find("g My Box\n"), std::string::npos) << obj;
    EXPECT_NE(obj.find("usemtl MyBox_RedMetal\n"), std::string::npos) << obj;
    // The first quad counts from 1, the second from after the first layer's 4 points and normals.
    EXPECT_NE(obj.find("\nf 1//1 2//2 3//3 4//4\n"), std::string::npos) << obj;
    EXPECT_NE(obj.find("\nf 5//5 6//6 7//7 8//8\n"), std::string::npos) << obj;
    EXPECT_NE(obj.find("v 2 0 0\n"), std::string::npos) << obj;

    // Both layers' materials, the second appended after the first.
    const size_t first = mtl.find("newmtl MyBox_RedMetal\n");
    const size_t second = mtl.find("newmtl Lid_Blue\n");
    ASSERT_NE(first, std::string::npos) << mtl;
    ASSERT_NE(second, std::string::npos) << mtl;
    EXPECT_LT(first, second);
    EXPECT_NE(mtl.find("newmtl MyBox_RedMetal\nNs 100\nKa 0 0 0\nKs 1 1 1\nKd 1.000000 0.000000 0.000000\n"),
              std::string::npos)
        << mtl;
}

// An export onto a full disk fails and keeps the older OBJ and MTL files (or POV-Ray scene) byte
// for byte, with nothing beside them; with room it replaces them, the MTL file named by the OBJ.
TEST(Mesh3DLayerExport, AnExportOnAFullDiskKeepsTheOlderFiles)
{
    TempFolder folder;
    struct Case {
        const char* name;
        QuroExportType type;
        std::vector<std::string> files;  // the older files, the export's own first
        bool full;
    };
    const Case cases[] = {
        {"obj, full", QURO_EXPORT_OBJ, {"scene.obj", "scene.mtl"}, true},
        {"pov, full", QURO_EXPORT_POVRAY, {"scene.pov"}, true},
        {"obj, room", QURO_EXPORT_OBJ, {"scene.obj", "scene.mtl"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string disk = folder.File(std::string(c.name).substr(0, 3) + (c.full ? "-full" : "-room"));
        testtools::SmallDisk small(disk, 64);
        if (!small.Mounted())
            GTEST_SKIP() << small.Why();
        // An older OBJ names its MTL, as an earlier export's does.
        const auto olderText = [](const std::string& name) {
            return (name == "scene.obj" ? "mtllib scene.mtl\n" : "") + std::string("older ") + name + "\n";
        };
        for (const std::string& name : c.files)
            std::ofstream(disk + "/" + name, std::ios::binary) << olderText(name);
        if (c.full)
            testtools::FillDisk(disk + "/filler");
        QuroDoc doc;
        doc.AddLayer(QuadLayer("My Box", "Red Metal", rgb_color{255, 0, 0, 255}, 0));
        errno = 0;
        const int code = doc.ExportFile((disk + "/" + c.files[0]).c_str(), c.type);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(disk))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = c.files;
        if (c.full)
            expected.push_back("filler");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
        if (c.full) {
            EXPECT_EQ(code, -7);
            EXPECT_EQ(errno, ENOSPC);
            for (const std::string& name : c.files)
                EXPECT_EQ(TempFolder::Read(disk + "/" + name), olderText(name)) << name;
        } else {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(ExportLines(TempFolder::Read(disk + "/scene.obj"))[0], "mtllib scene.mtl");
            EXPECT_NE(TempFolder::Read(disk + "/scene.mtl").find("newmtl MyBox_RedMetal\n"),
                      std::string::npos);
        }
    }
}

// The OBJ's "mtllib" line names its MTL file as one word: a name with a space was read as two
// files and one with a line break broke the line, so the MTL file takes '_' for them.
TEST(Mesh3DLayerExport, AssimpReadsTheObjWithItsMaterials)
{
    if (!testtools::HaveTool("assimp"))
        GTEST_SKIP() << "assimp-utils is not installed (tools/install-deps)";
    const struct {
        const char* obj;
        const char* mtl;
    } cases[] = {
        {"scene.obj", "scene.mtl"},
        {"my scene.obj", "my_scene.mtl"},
        {"two\nlines.obj", "two_lines.mtl"},
        {"tab\tand  .v2.obj", "tab_and__.v2.mtl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.obj);
        TempFolder folder;
        QuroDoc doc;
        doc.AddLayer(QuadLayer("My Box", "Red Metal", rgb_color{255, 0, 0, 255}, 0));
        doc.AddLayer(QuadLayer("Lid", "Blue", rgb_color{0, 0, 255, 255}, 2));
        const std::string path = folder.File(c.obj);
        ASSERT_EQ(doc.ExportFile(path.c_str(), QURO_EXPORT_OBJ), 0);
        EXPECT_EQ(ExportLines(TempFolder::Read(path))[0], std::string("mtllib ") + c.mtl);
        std::vector<std::string> names = {c.mtl, c.obj};
        std::sort(names.begin(), names.end());
        EXPECT_EQ(folder.Entries(), names);
        const testtools::ToolResult r = testtools::RunTool({"assimp", "info", path}, 60);
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("Vertices:           8"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("'MyBox_RedMetal'"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("'Lid_Blue'"), std::string::npos) << r.out;
    }
}

// Exported through a link in the folder of the file it leads to, that file takes the OBJ and its
// MTL file goes beside it, where the OBJ's "mtllib" finds it from either name; the link stays a
// link. Through a link from another folder a reader of the link's name would look for the MTL in
// the link's folder: such an export is refused, saying why, and nothing changes.
TEST(Mesh3DLayerExport, TheMtlFileLiesBesideTheFileTheObjsLinkLeadsTo)
{
    TempFolder folder;
    folder.Mkdir("links");
    folder.Write("real/model.obj", "older obj\n");
    const struct {
        const char* name;
        std::string link;
        std::string target;
        bool exported;
    } cases[] = {
        {"beside, relative", "real/alias.obj", "model.obj", true},
        {"beside, absolute", "real/absolute.obj", folder.File("real/model.obj"), true},
        {"another folder, absolute", "links/absolute.obj", folder.File("real/model.obj"), false},
        {"another folder, relative", "links/relative.obj", "../real/model.obj", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string link = folder.File(c.link);
        std::filesystem::create_symlink(c.target, link);
        const std::string before = TempFolder::Read(folder.File("real/model.obj"));
        QuroDoc doc;
        doc.AddLayer(QuadLayer("My Box", "Red Metal", rgb_color{255, 0, 0, 255}, 0));
        const int code = doc.ExportFile(link.c_str(), QURO_EXPORT_OBJ);
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        if (c.exported) {
            ASSERT_EQ(code, 0) << doc.ExportError();
            EXPECT_EQ(ExportLines(TempFolder::Read(folder.File("real/model.obj")))[0], "mtllib model.mtl");
            EXPECT_NE(TempFolder::Read(folder.File("real/model.mtl")).find("newmtl MyBox_RedMetal\n"),
                      std::string::npos);
        } else {
            EXPECT_EQ(code, -7);
            EXPECT_EQ(std::string(doc.ExportError()),
                      "The OBJ was not exported: " + link + " is a link into another folder (" +
                          folder.File("real/") +
                          "), where its materials file would lie out of its readers' sight; export to " +
                          folder.File("real/model.obj") + " instead");
            EXPECT_EQ(TempFolder::Read(folder.File("real/model.obj")), before);
        }
        EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"links", "real"}));
        std::filesystem::remove(link);
    }
    EXPECT_EQ(TempFolder::Read(folder.File("real/model.mtl")).empty(), false);
}

// An MTL file is never another OBJ's nor the OBJ itself: where the name the OBJ maps to is taken
// by a file the older OBJ of that name does not name, the MTL takes the first free "_2", "_3", ...;
// an older OBJ that names its MTL keeps it. Every other file stays byte for byte.
TEST(Mesh3DLayerExport, AnMtlNameIsNeverSharedWithAnotherObj)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> older;  // name, bytes
        const char* obj;
        const char* mtl;  // the one the export writes and names
    };
    const Case cases[] = {
        {"another OBJ's MTL",
         {{"my_scene.obj", "mtllib my_scene.mtl\n"}, {"my_scene.mtl", "newmtl theirs\n"}},
         "my scene.obj",
         "my_scene_2.mtl"},
        {"again, over its own",
         {{"my_scene.obj", "mtllib my_scene.mtl\n"},
          {"my_scene.mtl", "newmtl theirs\n"},
          {"my scene.obj", "mtllib my_scene_2.mtl\n"},
          {"my_scene_2.mtl", "newmtl mine\n"}},
         "my scene.obj",
         "my_scene_2.mtl"},
        {"the OBJ named .mtl", {}, "x.mtl", "x_2.mtl"},
        {"its own older pair", {{"a.obj", "mtllib a.mtl\n"}, {"a.mtl", "newmtl old\n"}}, "a.obj", "a.mtl"},
        {"a user's file of the name",
         {{"b.mtl", "the user's own\n"}, {"b_2.mtl", "and another\n"}},
         "b.obj",
         "b_3.mtl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        for (const auto& [name, bytes] : c.older)
            folder.Write(name, bytes);
        QuroDoc doc;
        doc.AddLayer(QuadLayer("My Box", "Red Metal", rgb_color{255, 0, 0, 255}, 0));
        ASSERT_EQ(doc.ExportFile(folder.File(c.obj).c_str(), QURO_EXPORT_OBJ), 0) << doc.ExportError();
        EXPECT_EQ(ExportLines(TempFolder::Read(folder.File(c.obj)))[0], std::string("mtllib ") + c.mtl);
        EXPECT_NE(TempFolder::Read(folder.File(c.mtl)).find("newmtl MyBox_RedMetal\n"), std::string::npos);
        for (const auto& [name, bytes] : c.older) {
            if (name != c.obj && name != c.mtl) {
                EXPECT_EQ(TempFolder::Read(folder.File(name)), bytes) << name;
            }
        }
    }
}

// Each failed call of an OBJ export is told with its own reason and call, naming the file, and
// both older files stay; the window shows that text.
TEST(Mesh3DLayerExport, EachFailedCallOfAnObjExportIsToldWithItsOwnReason)
{
    struct Case {
        const char* name;
        std::function<void(const TempFolder&)> arm;
        int error;
        const char* says;   // after the OBJ's name
        const char* holds;  // what the path the call was made on holds, "" where any
    };
    const Case cases[] = {
        {"the OBJ's first write",
         [](const TempFolder&) { testtools::ArmFailingWrite(".scene.obj.velmora-tmp-", 1, EIO); }, EIO,
         " (Input/output error); it failed at write of ", "/.scene.obj.velmora-tmp-"},
        {"the OBJ's close",
         [](const TempFolder&) { testtools::ArmFailingClose(".scene.obj.velmora-tmp-", 1, EIO); }, EIO,
         " (Input/output error); it failed at close of ", "/.scene.obj.velmora-tmp-"},
        {"the MTL's write",
         [](const TempFolder&) { testtools::ArmFailingWrite(".scene.mtl.velmora-tmp-", 1, ENOSPC); }, ENOSPC,
         " (No space left on device); it failed at write of ", "/.scene.mtl.velmora-tmp-"},
        {"the MTL's close",
         [](const TempFolder&) { testtools::ArmFailingClose(".scene.mtl.velmora-tmp-", 1, EIO); }, EIO,
         " (Input/output error); it failed at close of ", "/.scene.mtl.velmora-tmp-"},
        {"the first sync",
         [](const TempFolder&) { testtools::ArmFailingCall(testtools::FailingCall::kFsync, 1, EIO); }, EIO,
         " (Input/output error); it failed at fsync of ", ""},
        {"the last rename",
         [](const TempFolder&) { testtools::ArmFailingCall(testtools::FailingCall::kRename, 2, EROFS); },
         EROFS, " (Read-only file system); it failed at rename", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.Write("scene.obj", "mtllib scene.mtl\nolder obj\n");
        folder.Write("scene.mtl", "older mtl\n");
        QuroDoc doc;
        doc.AddLayer(QuadLayer("My Box", "Red Metal", rgb_color{255, 0, 0, 255}, 0));
        const std::string obj = folder.File("scene.obj");
        c.arm(folder);
        const int code = doc.ExportFile(obj.c_str(), QURO_EXPORT_OBJ);
        const int error = errno;
        testtools::DisarmFailingCalls();
        EXPECT_EQ(code, -7);
        EXPECT_EQ(error, c.error);
        const std::string said = static_cast<const char*>(doc.ExportError());
        EXPECT_EQ(said.rfind("Output could not be written: " + obj + c.says, 0), 0u) << said;
        EXPECT_NE(said.find(c.holds, said.find("; it failed at ")), std::string::npos) << said;
        EXPECT_EQ(TempFolder::Read(obj), "mtllib scene.mtl\nolder obj\n");
        EXPECT_EQ(TempFolder::Read(folder.File("scene.mtl")), "older mtl\n");
        EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"scene.mtl", "scene.obj"}));
    }
}

// The calls of which a whole OBJ export over an older pair makes, counted in this process.
int CallsOfAnObjExport(testtools::FailingCall which)
{
    TempFolder folder;
    folder.Write("scene.obj", "mtllib scene.mtl\nolder obj\n");
    folder.Write("scene.mtl", "older mtl\n");
    QuroDoc doc;
    doc.AddLayer(QuadLayer("My Box", "Red Metal", rgb_color{255, 0, 0, 255}, 0));
    testtools::ArmFailingCall(which, 0, 0);
    EXPECT_EQ(doc.ExportFile(folder.File("scene.obj").c_str(), QURO_EXPORT_OBJ), 0);
    const int calls = testtools::CountedCalls(which);
    testtools::DisarmFailingCalls();
    return calls;
}

// The OBJ and its MTL file are one pair: an export over an older pair that fails at any rename
// or sync keeps both older files, and one killed at any rename (the OBJ's leaves the new MTL file
// beside the old OBJ) is put back by the next export, which here fails in turn.
TEST(Mesh3DLayerExport, TheObjAndItsMtlAreReplacedTogetherOrNotAtAll)
{
    const std::vector<std::string> pair = {"scene.mtl", "scene.obj"};
    const auto older = [](const TempFolder& folder) {
        folder.Write("scene.obj", "mtllib scene.mtl\nolder obj\n");
        folder.Write("scene.mtl", "older mtl\n");
    };
    const auto expectOlder = [&pair](const TempFolder& folder) {
        EXPECT_EQ(TempFolder::Read(folder.File("scene.obj")), "mtllib scene.mtl\nolder obj\n");
        EXPECT_EQ(TempFolder::Read(folder.File("scene.mtl")), "older mtl\n");
        EXPECT_EQ(folder.Entries(), pair);
    };
    const auto exportFailingAt = [](const TempFolder& folder, testtools::FailingCall which, int n) {
        QuroDoc doc;
        doc.AddLayer(QuadLayer("My Box", "Red Metal", rgb_color{255, 0, 0, 255}, 0));
        testtools::ArmFailingCall(which, n, EIO);
        errno = 0;
        const int code = doc.ExportFile(folder.File("scene.obj").c_str(), QURO_EXPORT_OBJ);
        const int error = errno;
        testtools::DisarmFailingCalls();
        EXPECT_EQ(code, -7);
        EXPECT_EQ(error, EIO);
    };
    for (const testtools::FailingCall which :
         {testtools::FailingCall::kRename, testtools::FailingCall::kFsync}) {
        const char* kind = which == testtools::FailingCall::kRename ? "rename" : "fsync";
        const int calls = CallsOfAnObjExport(which);
        ASSERT_GE(calls, 2) << kind;
        for (int n = 1; n <= calls; ++n) {
            SCOPED_TRACE(testing::Message() << kind << " " << n << " of " << calls);
            TempFolder folder;
            older(folder);
            exportFailingAt(folder, which, n);
            expectOlder(folder);
        }
    }
    const int renames = CallsOfAnObjExport(testtools::FailingCall::kRename);
    for (int n = 1; n <= renames; ++n) {
        SCOPED_TRACE(testing::Message() << "killed at rename " << n << " of " << renames);
        TempFolder folder;
        older(folder);
        const pid_t child = fork();
        ASSERT_GE(child, 0) << std::strerror(errno);
        if (child == 0) {
            QuroDoc doc;
            doc.AddLayer(QuadLayer("My Box", "Red Metal", rgb_color{255, 0, 0, 255}, 0));
            testtools::ArmFailingCall(testtools::FailingCall::kRename, n, 0);
            doc.ExportFile(folder.File("scene.obj").c_str(), QURO_EXPORT_OBJ);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == testtools::kKilledStatus) << status;
        // The next export puts back each of the n - 1 files the kill let through, one rename each,
        // then fails at its own first.
        exportFailingAt(folder, testtools::FailingCall::kRename, n);
        expectOlder(folder);
    }
}

TEST(Mesh3DLayerExport, MaterialColoursUseThePointWhateverTheLocale)
{
    locale_t comma = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", nullptr);
    if (!comma)
        GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
    TempFolder folder;
    QuroDoc doc;
    doc.AddLayer(QuadLayer("A", "Half", rgb_color{51, 102, 255, 255}, 0));
    locale_t old = uselocale(comma);
    ExportObjFile(doc, folder);
    RV_MemStream pov;
    pov.OpenWrite();
    doc.Export(&pov, QURO_EXPORT_POVRAY);
    uselocale(old);
    freelocale(comma);
    EXPECT_NE(TempFolder::Read(folder.File("scene.mtl")).find("Kd 0.200000 0.400000 1.000000\n"),
              std::string::npos);
    EXPECT_NE(MemText(pov).find("pigment { color rgb <0.200000, 0.400000, 1.000000> }"), std::string::npos)
        << MemText(pov);
}

// Faces in OBJ and POV-Ray: a quad stays one "f" line in OBJ and becomes (1, 2, 3), (1, 3, 4) in
// POV-Ray; corners without texture points leave them out of OBJ and write <0 0 0> as uv indices.
TEST(Mesh3DLayerExport, FacesByFormat)
{
    Mesh3DLayer layer;
    M_Mesh3D* mesh = layer.Mesh();
    AddQuad(mesh, 0, 0, 1, 1, 0, 0);
    mesh->RebuildNormals(true);
    for (int i = 0; i < 4; ++i)
        mesh->AddTexturePoint(RV_Vector2(i * 0.25f, 0.25f));
    M_Face3D* textured = new M_Face3D;
    textured->numP = 3;
    textured->p1 = 0, textured->p2 = 1, textured->p3 = 2;
    textured->n1 = 0, textured->n2 = 1, textured->n3 = 2;
    textured->t1 = 3, textured->t2 = 2, textured->t3 = 1;
    textured->matID = 0;
    mesh->AddFace(textured);

    RV_MemStream obj;
    obj.OpenWrite();
    RV_Message objMessage;
    layer.ExportOBJ(&obj, objMessage);
    const std::string objText = MemText(obj);
    EXPECT_NE(objText.find("\nf 1//1 2//2 3//3 4//4\n"), std::string::npos) << objText;
    EXPECT_NE(objText.find("\nf 1/4/1 2/3/2 3/2/3\n"), std::string::npos) << objText;
    EXPECT_NE(objText.find("\nvt 0.75 0.75\n"), std::string::npos) << "stored v is flipped back\n" << objText;
    EXPECT_EQ(objText.find("mtllib"), std::string::npos) << "a memory stream has no MTL file";

    RV_MemStream pov;
    pov.OpenWrite();
    RV_Message povMessage;
    layer.ExportPOV(&pov, povMessage);
    const std::string povText = MemText(pov);
    EXPECT_NE(
        povText.find("\tface_indices {\n\t\t3,\n\t\t<0 1 2>, 0,\n\t\t<0 2 3>, 0,\n\t\t<0 1 2>, 0\n\t}\n"),
        std::string::npos)
        << povText;
    EXPECT_NE(povText.find("\tnormal_indices {\n\t\t3,\n\t\t<0 1 2>,\n\t\t<0 2 3>,\n\t\t<0 1 2>\n\t}\n"),
              std::string::npos)
        << povText;
    EXPECT_NE(povText.find(
                  "\tuv_indices {\n\t\t3,\n\t\t<0 0 0>,\n\t\t<0 0 0>,\n\t\t<3 2 1>\n\t}\n\tuv_mapping\n}\n"),
              std::string::npos)
        << povText;
    EXPECT_NE(povText.find("\tuv_vectors {\n\t\t4,\n\t\t<0.000000, 0.750000>,"), std::string::npos)
        << povText;
    EXPECT_EQ(povText.rfind("mesh2 {\n", 0), 0u) << povText;
}

TEST(Mesh3DLayerExport, MessageBasesAdvanceByTheMeshCounts)
{
    struct Row {
        const char* name;
        QuroExportType type;
        int ptBase, normBase, texBase;
    };
    const Row rows[] = {
        {"OBJ counts from 1", QURO_EXPORT_OBJ, 1 + 4, 1 + 4, 1 + 2},
        {"POV-Ray counts from 0", QURO_EXPORT_POVRAY, 0 + 4, 0 + 4, 0 + 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Mesh3DLayer layer;
        AddQuad(layer.Mesh(), 0, 0, 1, 1, 0, 0);
        layer.Mesh()->RebuildNormals(true);
        layer.Mesh()->AddTexturePoint(RV_Vector2(0, 0));
        layer.Mesh()->AddTexturePoint(RV_Vector2(1, 0));
        RV_MemStream out;
        out.OpenWrite();
        RV_Message message;
        layer.Export(&out, row.type, message);
        int pt = -1, norm = -1, tex = -1;
        EXPECT_TRUE(message.Get("ptBase", &pt));
        EXPECT_TRUE(message.Get("normBase", &norm));
        EXPECT_TRUE(message.Get("texBase", &tex));
        EXPECT_EQ(pt, row.ptBase);
        EXPECT_EQ(norm, row.normBase);
        EXPECT_EQ(tex, row.texBase);
    }
}

// Under a bone layer away from the rest frame the points follow the skeleton and no normals are
// written in either format; OBJ faces then name points alone.
TEST(Mesh3DLayerExport, BoneWarpWritesNoNormals)
{
    QuroDoc doc;
    auto* bones = new BoneLayer();
    doc.AddLayer(bones);
    auto* layer = new Mesh3DLayer();
    layer->SetName("Warped");
    AddQuad(layer->Mesh(), 0, 0, 1, 1, 0, 0);
    layer->Mesh()->RebuildNormals(true);
    bones->AddLayer(layer, false);
    doc.SetCurFrame(3);

    RV_MemStream obj;
    obj.OpenWrite();
    RV_Message objMessage;
    layer->ExportOBJ(&obj, objMessage);
    const std::string objText = MemText(obj);
    EXPECT_EQ(objText.find("vn "), std::string::npos) << objText;
    EXPECT_NE(objText.find("\nf 1 2 3 4\n"), std::string::npos) << objText;
    int normBase = 0;
    ASSERT_TRUE(objMessage.Get("normBase", &normBase));
    EXPECT_EQ(normBase, 5) << "the base still advances";

    RV_MemStream pov;
    pov.OpenWrite();
    RV_Message povMessage;
    layer->ExportPOV(&pov, povMessage);
    const std::string povText = MemText(pov);
    EXPECT_EQ(povText.find("normal_"), std::string::npos) << povText;
    EXPECT_NE(povText.find("face_indices"), std::string::npos) << povText;

    // At the rest frame without a bone tool the skeleton is left out: normals again.
    doc.SetCurFrame(0);
    RV_MemStream rest;
    rest.OpenWrite();
    RV_Message restMessage;
    layer->ExportOBJ(&rest, restMessage);
    EXPECT_NE(MemText(rest).find("vn "), std::string::npos) << MemText(rest);
}

// The face list's comma follows the face index: a last face of two points leaves the one before it
// with its comma (POV-Ray accepts it).
TEST(Mesh3DLayerExport, LastShortFaceKeepsTheCommaBeforeIt)
{
    Mesh3DLayer layer;
    AddQuad(layer.Mesh(), 0, 0, 1, 1, 0, 0);
    M_Face3D* line = new M_Face3D;
    line->numP = 2;
    line->p1 = 0, line->p2 = 1;
    layer.Mesh()->AddFace(line);
    RV_MemStream pov;
    pov.OpenWrite();
    RV_Message message;
    layer.ExportPOV(&pov, message);
    const std::string povText = MemText(pov);
    EXPECT_NE(povText.find("\tface_indices {\n\t\t2,\n\t\t<0 1 2>, 0,\n\t\t<0 2 3>, 0,\n\t}\n"),
              std::string::npos)
        << povText;
}

TEST(Mesh3DLayerExport, PovRayRendersTheExportedScene)
{
    if (!testtools::HaveTool("povray"))
        GTEST_SKIP() << "povray is not installed (tools/install-deps)";
    TempFolder folder;
    QuroDoc doc;
    doc.SetShape(64, 48);
    doc.AddLayer(QuadLayer("My Box", "Red Metal", rgb_color{255, 0, 0, 255}, -0.5f));
    Mesh3DLayer* textured = QuadLayer("Lid", "Blue", rgb_color{0, 0, 255, 255}, 0.5f);
    textured->Mesh()->AddTexturePoint(RV_Vector2(0, 0));
    doc.AddLayer(textured);
    const std::string scene = folder.File("scene.pov");
    {
        RV_FileStream file;
        ASSERT_EQ(file.Open(scene.c_str(), false), 0);
        doc.Export(&file, QURO_EXPORT_POVRAY);
    }
    const std::string image = folder.File("scene.png");
    const testtools::ToolResult r =
        testtools::RunTool({"povray", "+I" + scene, "+O" + image, "+W64", "+H48", "-D", "-V"}, 120);
    EXPECT_EQ(r.status, 0) << r.out << "\n" << TempFolder::Read(scene);
    EXPECT_TRUE(TempFolder::Exists(image)) << r.out;
}

// Pixels that are not the white background.
std::vector<bool> Covered(const RV_BaseImage& image)
{
    std::vector<bool> covered;
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            const uint8_t* p = image.PixelPtr(x, y);
            covered.push_back(p[1] < 200 || p[2] < 200 || p[3] < 200);
        }
    }
    return covered;
}

// POV-Ray renders the exported scene where our renderer draws it, at 4:3 and at 16:9: two quads
// off the centre at different depths, seen through the document camera moved and zoomed.
TEST(Mesh3DLayerExport, PovRaySeesTheSceneAsOurRenderAtEveryAspect)
{
    if (!testtools::HaveTool("povray"))
        GTEST_SKIP() << "povray is not installed (tools/install-deps)";
    const struct {
        int width, height;
        float zoom;
    } rows[] = {{160, 120, 1.0f}, {192, 108, 1.0f}, {192, 108, 1.6f}, {100, 150, 1.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << "x" << row.height << " zoom " << row.zoom);
        TempFolder folder;
        auto* layer = new Mesh3DLayer();
        M_Mesh3D* mesh = layer->Mesh();
        M_Material3D* material = mesh->CreateNewMaterial("Red");
        material->color = rgb_color{200, 0, 0, 255};
        AddQuad(mesh, -1.2f, -0.7f, -0.3f, 0.6f, 0.0f, mesh->CountMaterials() - 1);
        AddQuad(mesh, 0.5f, -0.4f, 1.5f, 0.3f, -0.5f, mesh->CountMaterials() - 1);
        mesh->RebuildNormals(true);
        std::unique_ptr<QuroDoc> doc = mesh3dlayertest::DocumentWith(layer, row.width, row.height);
        doc->SetAllow3D(true);
        doc->fCameraZoom.SetValue(0, row.zoom);
        doc->fCameraTrack.SetValue(0, RV_Vector3(0.1f, 0.05f, 2.2f));
        doc->SetCurFrame(0);

        RV_BaseImage ours;
        framedriver::Settings settings;
        settings.antialias = false;
        ASSERT_TRUE(framedriver::RenderFrame(doc.get(), 0, settings, &ours));

        const std::string scene = folder.File("scene.pov");
        {
            RV_FileStream file;
            ASSERT_EQ(file.Open(scene.c_str(), false), 0);
            doc->Export(&file, QURO_EXPORT_POVRAY);
        }
        const std::string image = folder.File("scene.png");
        const testtools::ToolResult r =
            testtools::RunTool({"povray", "+I" + scene, "+O" + image, "+W" + std::to_string(row.width),
                                "+H" + std::to_string(row.height), "-A", "-D", "-V"},
                               120);
        ASSERT_EQ(r.status, 0) << r.out;
        RV_BaseImage theirs;
        ASSERT_EQ(RV_ImageIo::LoadImage(image.c_str(), &theirs, 0, false), 0);
        ASSERT_EQ(theirs.Width(), ours.Width());
        ASSERT_EQ(theirs.Height(), ours.Height());
        const std::vector<bool> a = Covered(ours), b = Covered(theirs);
        int both = 0, either = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            both += a[i] && b[i];
            either += a[i] || b[i];
        }
        ASSERT_GT(either, int(a.size() / 20));
        const double overlap = double(both) / either;
        EXPECT_GE(overlap, 0.9) << TempFolder::Read(scene);
        RecordProperty("overlap_" + std::to_string(row.width) + "x" + std::to_string(row.height),
                       std::to_string(overlap));
    }
}

}  // namespace
