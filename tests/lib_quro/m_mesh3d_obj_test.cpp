/*
 * Checks M_Mesh3D's OBJ import and export and the texture loading of M_Material3D. Each test
 * writes small model, library or image files into a temporary folder, imports them and compares
 * faces, edges, normals and materials with expected lists, in which file indices counted from 1
 * have become indices from 0. A central rule is that an index kept by a face must address an
 * existing entry or be -1, even for damaged input. The last tests run the importer over an
 * installed set of models and are skipped when it is absent.
 */
#include "lib_quro/m_mesh3d.h"

#include "anim_test_util.h"
#include "mesh3d_test_util.h"
#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_colorops.h"
#include "rv_base/rv_memstream.h"
#include "rv_base/rv_path.h"
#include "rv_base/rv_result.h"
#include "rv_imageio/rv_imageio.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives each test its own folder and helpers to write a file and import it. The fatal assertion in
// SetUp stops the test body from running when the folder could not be made.
class ObjTest : public animtest::ChannelTest {
protected:
    void SetUp() override
    {
        ChannelTest::SetUp();
        ASSERT_TRUE(fTemp.Made());
    }

    // Binary mode keeps line ends exactly as given, which the carriage return cases depend on. The
    // stream is a temporary, so it is flushed and closed at the end of the statement, before any
    // reader opens the path.
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = fDir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Each call overwrites the same model.obj, so a test can import many variants in a loop. A
    // library named by the text has to be written to the folder first.
    int Import(M_Mesh3D& mesh, const std::string& text)
    {
        return mesh.ImportOBJ(Write("model.obj", text).c_str());
    }

    // Flattens a face to its corner count and four point indices for comparison in one step. A
    // missing face gives an empty vector, which matches no expected face, so a wrong index shows
    // as a failed comparison and not as a null access.
    static std::vector<int> Face(const M_Mesh3D& mesh, int i)
    {
        const M_Face3D* f = mesh.Face(i);
        return f ? std::vector<int>{f->numP, f->p1, f->p2, f->p3, f->p4} : std::vector<int>{};
    }

    static bool SameColor(rgb_color a, rgb_color b)
    {
        return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
    }

    // The declaration order matters: fDir refers to the path held by fTemp, so fTemp must be
    // constructed first.
    TempFolder fTemp{"velmora-obj"};
    const std::string& fDir = fTemp.Path();
};

const char* kSquarePoints = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

TEST_F(ObjTest, QuadrilateralWithEdgesAndNormals)
{
    M_Mesh3D mesh;
    ASSERT_EQ(Import(mesh, std::string("# square\n") + kSquarePoints + "f 1 2 3 4\n"), RV_OK);
    ASSERT_EQ(mesh.CountFaces(), 1);
    EXPECT_EQ(Face(mesh, 0), (std::vector<int>{4, 0, 1, 2, 3}));
    EXPECT_EQ(mesh.Face(0)->matID, -1);
    // The file has no normals, so the import makes one per point. The square is flat, so all four
    // agree, and only the size of z is checked, leaving open which side the normal faces.
    ASSERT_EQ(mesh.CountNormals(), 4);
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(mesh.Normal(i).x, mesh.Normal(0).x);
        EXPECT_FLOAT_EQ(std::fabs(mesh.Normal(i).z), 1.0f);
    }
    ASSERT_EQ(mesh.CountEdges(), 4);
    std::vector<std::pair<int, int>> edges;
    for (int i = 0; i < 4; i++)
        edges.emplace_back(mesh.Edge(i)->lowPoint, mesh.Edge(i)->highPoint);
    // Edges store the lower point index first, so the closing edge from 3 to 0 reads {0, 3}.
    // Sorting removes any dependence on the order in which they were found.
    std::sort(edges.begin(), edges.end());
    EXPECT_EQ(edges, (std::vector<std::pair<int, int>>{{0, 1}, {0, 3}, {1, 2}, {2, 3}}));
    EXPECT_EQ(mesh.CountMaterials(), 1);
}

TEST_F(ObjTest, PolygonsBecomeFansOfQuadrilaterals)
{
    // The fan keeps corner 0 and takes two more corners for each quadrilateral, reusing the last
    // one: six corners give 0 1 2 3 and 0 3 4 5. An odd corner left at the end makes a triangle,
    // whose fourth index is -1. Fewer than three corners make no face, and that is not an error.
    struct Case {
        const char* corners;
        std::vector<std::vector<int>> faces;
    } cases[] = {
        {"1 2 3 4 5 6", {{4, 0, 1, 2, 3}, {4, 0, 3, 4, 5}}},
        {"1 2 3 4 5", {{4, 0, 1, 2, 3}, {3, 0, 3, 4, -1}}},
        {"1 2 3 4 5 6 7", {{4, 0, 1, 2, 3}, {4, 0, 3, 4, 5}, {3, 0, 5, 6, -1}}},
        {"1 2", {}},
        {"1 2 3 # a comment ends the corners", {{3, 0, 1, 2, -1}}},
        {"\t1\t2\t3", {{3, 0, 1, 2, -1}}},
        {"-7 -6 -5 -4", {{4, 0, 1, 2, 3}}},  // relative: counted back from the last point
    };
    for (const Case& c : cases) {
        M_Mesh3D mesh;
        std::string text;
        for (int i = 0; i < 7; i++)
            text += "v " + std::to_string(i) + " " + std::to_string(i % 2) + " 0\n";
        EXPECT_EQ(Import(mesh, text + "f " + c.corners + "\n"), RV_OK) << c.corners;
        ASSERT_EQ(mesh.CountFaces(), static_cast<int>(c.faces.size())) << c.corners;
        for (size_t i = 0; i < c.faces.size(); i++)
            EXPECT_EQ(Face(mesh, static_cast<int>(i)), c.faces[i]) << c.corners << " face " << i;
    }
}

TEST_F(ObjTest, TextureAndNormalIndices)
{
    const std::string points =
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 2\nvn 0 1 0\n"
        "vt 0 0\nvt 1 0\nvt 0 1\nvt 0.25 0.75\nvt 1 1\nvt 0.5 0.5\n";
    // Every number in a corner counts within its own list. With six texture points and two
    // normals, -6 means 6 - 6 = 0 and -2 means 2 - 2 = 0, while a part left out becomes -1. Mixing
    // up the list lengths would show in the last row.
    struct Case {
        const char* face;
        std::vector<int> textures;
        std::vector<int> normals;
    } cases[] = {
        {"f 1/4/2 2/5/2 3/6/2", {3, 4, 5}, {1, 1, 1}},
        {"f 1//2 2//2 3//2", {-1, -1, -1}, {1, 1, 1}},
        {"f 1/1 2/2 3/3", {0, 1, 2}, {-1, -1, -1}},
        {"f -3/-6/-2 -2/-5/-1 -1/-4/-1", {0, 1, 2}, {0, 1, 1}},
    };
    for (const Case& c : cases) {
        M_Mesh3D mesh;
        ASSERT_EQ(Import(mesh, points + c.face + "\n"), RV_OK) << c.face;
        ASSERT_EQ(mesh.CountFaces(), 1) << c.face;
        const M_Face3D* f = mesh.Face(0);
        EXPECT_EQ((std::vector<int>{f->t1, f->t2, f->t3}), c.textures) << c.face;
        EXPECT_EQ((std::vector<int>{f->n1, f->n2, f->n3}), c.normals) << c.face;
    }
    M_Mesh3D mesh;
    ASSERT_EQ(Import(mesh, points), RV_OK);
    EXPECT_FLOAT_EQ(mesh.TexturePoint(3).x, 0.25f);
    EXPECT_FLOAT_EQ(mesh.TexturePoint(3).y, 0.25f);  // v flipped
    EXPECT_EQ(mesh.CountNormals(), 2);               // from the file, not rebuilt
    EXPECT_FLOAT_EQ(mesh.Normal(0).z, 1.0f);         // stored normalised
}

TEST_F(ObjTest, IndicesOutsideTheListsAreReportedNotFollowed)
{
    // A bad point index costs the whole face, since a corner without a position is useless. A bad
    // texture or normal index only turns into -1 and the face stays. Zero is outside the lists
    // because counting starts at 1, and -4 with three points would reach 3 - 4 = -1.
    struct Case {
        const char* face;
        int faces;
        int texture;  // of the first corner of the kept face
        int normal;
    } cases[] = {
        {"f 1 2 9", 0, -1, -1},     {"f 0 1 2", 0, -1, -1},
        {"f -4 -3 -2", 0, -1, -1},  {"f 99999999999999 1 2", 0, -1, -1},
        {"f 1/7 2 3", 1, -1, -1},   {"f 1//3 2 3", 1, -1, -1},
        {"f 1/0/0 2 3", 1, -1, -1},
    };
    for (const Case& c : cases) {
        M_Mesh3D mesh;
        // A valid face follows each bad one, to show that reading goes on after the fault. The
        // result still reports an unreadable file, so callers may get a usable mesh together with
        // an error. Both faces span the same three points, hence the edge count of 3 in every
        // case.
        EXPECT_EQ(Import(mesh, std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\n") + c.face +
                                   "\nf 1 2 3\n"),
                  RV_ERR_UNREADABLE_FILE)
            << c.face;
        ASSERT_EQ(mesh.CountFaces(), c.faces + 1) << c.face;
        EXPECT_EQ(mesh.Face(0)->t1, c.texture) << c.face;
        EXPECT_EQ(mesh.Face(0)->n1, c.normal) << c.face;
        EXPECT_EQ(mesh.CountEdges(), 3) << c.face;
    }
}

// Cut and altered files: whatever is read, every index a face keeps addresses its list.
TEST_F(ObjTest, CutAndAlteredFilesKeepEveryIndexInItsList)
{
    Write("lib.mtl", "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n");
    // The undamaged text touches every kind of line the damage should reach: library, points,
    // texture points, normals, material changes, absolute and relative corners, and a polygon with
    // more corners than one face can hold.
    const std::string good =
        "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 0.5 1\nvt 0 0\nvt 1 0\nvt 1 1\n"
        "vn 0 0 1\nvn 0 1 0\nusemtl red\nf 1/1/1 2/2/1 3/3/1 4/1/1\nusemtl blue\nf -5//2 -4//2 -1//2\n"
        "f 1 2 3 4 5 1 2\n";
    std::vector<std::string> damaged;
    for (size_t cut = 0; cut < good.size(); cut += 5)
        damaged.push_back(good.substr(0, cut));
    // Each character in turn is replaced by a minus sign, a zero, a slash and a number too large
    // for a 32-bit int. These flip indices to relative, hit the invalid zero, shift the parts of a
    // corner, and test overflow.
    for (size_t at = 0; at < good.size(); at++) {
        for (const char* to : {"-", "0", "/", "99999999999"}) {
            std::string text = good;
            text.replace(at, 1, to);
            damaged.push_back(text);
        }
    }
    for (const std::string& text : damaged) {
        M_Mesh3D mesh;
        const int result = Import(mesh, text);
        ASSERT_TRUE(result == RV_OK || result == RV_ERR_UNREADABLE_FILE) << text;
        // The helper's fatal assertions only return from the helper itself. This wrapper is needed
        // to end the test here, before the edges of a broken mesh are examined.
        ASSERT_NO_FATAL_FAILURE(mesh3dtest::AssertFacesIndexTheMesh(mesh, text));
        for (int i = 0; i < mesh.CountEdges(); i++)
            ASSERT_LT(mesh.Edge(i)->highPoint, mesh.CountPoints()) << text;
    }
}

TEST_F(ObjTest, MaterialsFromTheLibrary)
{
    // The second material has extra blanks around its name and before its path, and colour values
    // outside 0 to 1. The nameless entry at the end must neither add a material nor let its Kd
    // line change the colour of the one before it.
    Write("looks.mtl",
          "# library\nnewmtl skin\nKa 1 1 1\nKd 1 0.5 0\nmap_Kd skin.png\n\n"
          "newmtl  bright \nKd 2 -1 0.5\nmap_D \tmask.png\n"
          "newmtl\nKd 0.5\n");
    Write("skin.png", "not really an image");
    M_Mesh3D mesh;
    ASSERT_EQ(Import(mesh, std::string(kSquarePoints) +
                               "f 1 2 3\nmtllib looks.mtl\nusemtl bright\nf 1 2 3\nusemtl skin\nf 1 3 4\n"
                               "usemtl nobody\nf 2 3 4\n"),
              RV_OK);
    ASSERT_EQ(mesh.CountMaterials(), 3);  // "newmtl" alone is no keyword
    const M_Material3D* skin = mesh.Material(1);
    EXPECT_STREQ(skin->name, "skin");
    // Colours scale to bytes with rounding, so 0.5 * 255 = 127.5 becomes 128. In the next material
    // 2 is limited to 255 and -1 to 0.
    EXPECT_TRUE(SameColor(skin->color, RV_ColorOps::RgbColor(255, 128, 0, 255)));
    EXPECT_STREQ(skin->texturePath, (fDir + "/skin.png").c_str());  // beside the library
    EXPECT_TRUE(skin->drawEdges);
    const M_Material3D* bright = mesh.Material(2);
    EXPECT_STREQ(bright->name, "bright");
    EXPECT_TRUE(SameColor(bright->color, RV_ColorOps::RgbColor(255, 0, 128, 255)));  // clamped
    EXPECT_STREQ(bright->opacityPath, (fDir + "/mask.png").c_str());
    // Index 0 is the default material, so the library starts at 1. The first face comes before any
    // usemtl and has -1; the unknown name at the end sets -1 again, and does not keep the material
    // that was active.
    const int expected[] = {-1, 2, 1, -1};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(mesh.Face(i)->matID, expected[i]) << i;
}

TEST_F(ObjTest, MaterialLibraryMustBeARegularFile)
{
    // A pipe nobody writes to would block the reader for ever, as /dev/stdin does.
    const std::string pipe = fDir + "/looks.mtl";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // A named pipe, a device and a directory all have to be passed over. The import still succeeds
    // and keeps its face, because a library that cannot be used costs only the materials.
    for (const char* library : {"looks.mtl", "/dev/stdin", "."}) {
        M_Mesh3D mesh;
        EXPECT_EQ(Import(mesh, std::string(kSquarePoints) + "mtllib " + library + "\nf 1 2 3\n"), RV_OK)
            << library;
        EXPECT_EQ(mesh.CountMaterials(), 1) << library;  // the default material alone
        EXPECT_EQ(mesh.CountFaces(), 1) << library;
    }
}

// Lines of any length are read whole: a 64-corner face on a line of about 700 bytes, a long comment,
// and the faces after them. assimp triangulates the same file into as many triangles.
TEST_F(ObjTest, LongLinesAreReadWhole)
{
    std::string text;
    for (int i = 0; i < 64; i++) {
        const double angle = 2 * M_PI * i / 64;
        text +=
            "v " + std::to_string(10 * std::cos(angle)) + " " + std::to_string(10 * std::sin(angle)) + " 0\n";
        text += "vt " + std::to_string(i / 64.0) + " 0.5\n";
    }
    text += "vn 0 0 1\n";
    // Relative indices run from -64 to -1 and so cover points 0 to 63. The point added at the end
    // of the file must not shift them: they are resolved when the face is read, not after the
    // whole file.
    std::string face = "f";
    for (int i = 0; i < 64; i++)
        face += " " + std::to_string(i - 64) + "/" + std::to_string(i - 64) + "/-1";
    ASSERT_GT(face.size(), 600u);
    text += face + "\n# " + std::string(998, 'x') + "\nf 1 2 3\nf 4 5 6 7\nv 5 5 5\n";
    const std::string path = Write("long.obj", text);
    M_Mesh3D mesh;
    ASSERT_EQ(mesh.ImportOBJ(path.c_str()), RV_OK);
    EXPECT_EQ(mesh.CountPoints(), 65);
    // The 64-gon as a fan of 31 quadrilaterals, then the triangle and the quadrilateral.
    ASSERT_EQ(mesh.CountFaces(), 33);
    int triangles = 0;
    // A face with n corners stands for n - 2 triangles. The 31 quadrilaterals of the fan give 62,
    // the triangle 1 and the last quadrilateral 2, together 65, the number to compare with assimp.
    for (int i = 0; i < mesh.CountFaces(); i++)
        triangles += mesh.Face(i)->numP - 2;
    EXPECT_EQ(triangles, 62 + 1 + 2);

    // The skip comes after the importer's own checks, so these run even on a machine without the
    // tool. Only the comparison with the second reader is lost.
    if (!testtools::HaveTool("assimp"))
        GTEST_SKIP() << "assimp is not installed (tools/install-deps adds it)";
    // Raw mode leaves polygons whole, so assimp counts the three face lines; the second call
    // counts the triangles. The search texts include the padding of its report and must match it
    // exactly.
    const testtools::ToolResult raw = testtools::RunTool({"assimp", "info", path, "-r"});
    EXPECT_NE(raw.out.find("Faces:              3\n"), std::string::npos) << raw.out;
    const testtools::ToolResult info = testtools::RunTool({"assimp", "info", path});
    EXPECT_NE(info.out.find("Faces:              " + std::to_string(triangles) + "\n"), std::string::npos)
        << info.out;
}

TEST_F(ObjTest, OddLinesAndFiles)
{
    M_Mesh3D mesh;
    mesh.AddPoint(RV_Vector3(1, 2, 3));
    // A file that cannot be opened must leave the mesh as it was, so the point added above
    // survives. An import that does open its file replaces the contents: the point is gone in the
    // counts further down.
    EXPECT_EQ(mesh.ImportOBJ((fDir + "/missing.obj").c_str()), RV_ERR_FILE_NOT_OPENED);
    EXPECT_EQ(mesh.CountPoints(), 1);  // unchanged
    EXPECT_EQ(mesh.ImportOBJ(nullptr), RV_ERR_FILE_NOT_OPENED);

    // Carriage returns, a missing last line end, unreadable numbers, keywords alone and case.
    ASSERT_EQ(Import(mesh, "v 0 0 0\r\nv 1 0 0\r\nv x y z\r\nV 3 3 3\r\nv\r\nvt 0.5\r\nv 0 1 0\r\nf 1 2 3"),
              RV_OK);
    EXPECT_EQ(mesh.CountPoints(), 3);
    EXPECT_EQ(mesh.CountTexturePoints(), 0);
    EXPECT_EQ(mesh.CountFaces(), 1);
    EXPECT_EQ(Import(mesh, ""), RV_OK);
    EXPECT_EQ(mesh.CountPoints(), 0);
    EXPECT_EQ(mesh.CountMaterials(), 1);
}

TEST_F(ObjTest, WrittenFilesReadBackEqual)
{
    M_Mesh3D mesh;
    // The coordinates are sums of powers of two, so they are exact both in a float and in the
    // short decimal text. That allows exact comparison after the round trip, without a tolerance.
    mesh.AddPoint(RV_Vector3(0.5f, -1.25f, 2.0f));
    mesh.AddPoint(RV_Vector3(1.0f, 0.0f, -0.125f));
    mesh.AddPoint(RV_Vector3(0.0f, 3.0f, 0.0f));
    mesh.AddPoint(RV_Vector3(-2.0f, 1.0f, 1.5f));
    mesh.AddFace(0, 1, 2);
    mesh.AddFace(0, 1, 2, 3);
    const std::string path = fDir + "/out.obj";
    mesh.ExportOBJ(path.c_str());

    std::ifstream in(path);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "v 0.5 -1.25 2\nv 1 0 -0.125\nv 0 3 0\nv -2 1 1.5\n\nf 1 2 3 \nf 1 2 3 4 \n");

    M_Mesh3D back;
    ASSERT_EQ(back.ImportOBJ(path.c_str()), RV_OK);
    ASSERT_EQ(back.CountPoints(), mesh.CountPoints());
    for (int i = 0; i < mesh.CountPoints(); i++) {
        EXPECT_EQ(back.Point(i).x, mesh.Point(i).x) << i;
        EXPECT_EQ(back.Point(i).y, mesh.Point(i).y) << i;
        EXPECT_EQ(back.Point(i).z, mesh.Point(i).z) << i;
    }
    ASSERT_EQ(back.CountFaces(), 2);
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(Face(back, i), Face(mesh, i)) << i;

    // A face that lost a point cannot be written.
    mesh.RemovePoint(3);
    mesh.ExportOBJ(path.c_str());
    ASSERT_EQ(back.ImportOBJ(path.c_str()), RV_OK);
    EXPECT_EQ(back.CountFaces(), 1);
}

// ---------------------------------------------------------------------------------------------------
// Textures
// ---------------------------------------------------------------------------------------------------

class TextureTest : public ObjTest {
protected:
    void SetUp() override
    {
        ObjTest::SetUp();
        RV_ImageIo::InitImageLoader();
    }

    // Writes a 32-bit PNG with opaque alpha, red growing with x and green with y. The factor 40
    // fits a byte up to coordinate 6, enough for the small sizes used here. A failure is recorded
    // with EXPECT because ASSERT cannot be used in a function that returns a value.
    std::string SavePng(const std::string& name, int width, int height)
    {
        RV_BaseImage image;
        EXPECT_EQ(image.Initialize(width, height, 32), RV_OK);
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                uint8_t* p = image.PixelPtr(x, y);
                p[0] = 255;
                p[1] = static_cast<uint8_t>(40 * x);
                p[2] = static_cast<uint8_t>(40 * y);
                p[3] = 90;
            }
        }
        const std::string path = fDir + "/" + name;
        EXPECT_EQ(RV_ImageIo::SaveImage(path.c_str(), &image, RV_ImageIo::Format_PNG, 0), RV_OK);
        return path;
    }
};

TEST_F(TextureTest, StillTexturesPerDepth)
{
    const std::string path = SavePng("wood.png", 5, 3);
    M_Material3D a;
    M_Material3D b;
    a.texturePath = path.c_str();
    b.texturePath = path.c_str();
    a.UpdateTextures(0, 32);
    b.UpdateTextures(7, 32);
    ASSERT_TRUE(a.textureImage.IsValid());
    EXPECT_EQ(a.textureImage.Width(), 5);
    EXPECT_EQ(a.textureImage.Height(), 3);
    EXPECT_EQ(a.textureImage.PixelBits(), 32);
    // Two materials with the same path and depth share one pixel buffer, even though they asked
    // for different frames, because a still image is the same at each frame. Writing to the pixels
    // of one material would therefore change the other.
    EXPECT_EQ(a.textureImage.Bits(), b.textureImage.Bits());  // one cached image
    const uint8_t* bits = a.textureImage.Bits();
    a.UpdateTextures(3, 32);
    EXPECT_EQ(a.textureImage.Bits(), bits);  // not reloaded

    for (int depth : {16, 15, 8}) {
        // Asking for another depth must replace the 32-bit image already held, so the depth is
        // part of deciding whether an image is still current. The size stays that of the file.
        a.UpdateTextures(0, depth);
        ASSERT_TRUE(a.textureImage.IsValid()) << depth;
        EXPECT_EQ(a.textureImage.PixelBits(), depth);
        EXPECT_EQ(a.textureImage.Width(), 5);
    }
    EXPECT_FALSE(a.opacityImage.IsValid());

    M_Material3D broken;
    broken.texturePath = (fDir + "/missing.png").c_str();
    broken.UpdateTextures(0, 32);
    EXPECT_FALSE(broken.textureImage.IsValid());
    // A second request at another depth must not turn the failed load into a valid image.
    broken.UpdateTextures(0, 16);
    EXPECT_FALSE(broken.textureImage.IsValid());
}

TEST_F(TextureTest, OpacityOnlyGetsAFlatColourImage)
{
    const std::string path = SavePng("mask.png", 4, 6);
    // With an opacity image but no texture, a plain image of the same size is made so that the
    // opacity has colour to act on. It is filled with the material's colour; a colour with alpha 0
    // gives opaque black instead.
    struct Case {
        rgb_color color;
        rgb_color fill;
    } cases[] = {
        {RV_ColorOps::RgbColor(10, 20, 30, 200), RV_ColorOps::RgbColor(10, 20, 30, 200)},
        {RV_ColorOps::RgbColor(10, 20, 30, 0), RV_ColorOps::RgbColor(0, 0, 0, 255)},
    };
    for (const Case& c : cases) {
        M_Material3D m;
        m.color = c.color;
        m.opacityPath = path.c_str();
        m.UpdateTextures(0, 32);
        ASSERT_TRUE(m.opacityImage.IsValid());
        ASSERT_TRUE(m.textureImage.IsValid());
        EXPECT_EQ(m.textureImage.Width(), 4);
        EXPECT_EQ(m.textureImage.Height(), 6);
        // The last pixel of the 4 by 6 image is checked, which shows that the fill reaches the far
        // corner.
        const uint8_t* p = m.textureImage.PixelPtr(3, 5);  // bytes alpha, red, green, blue
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}),
                  (std::vector<int>{c.fill.a, c.fill.r, c.fill.g, c.fill.b}));
    }
}

TEST_F(TextureTest, LoadingAMaterialDropsItsTextures)
{
    const std::string path = SavePng("wood.png", 2, 2);
    M_Material3D m;
    m.texturePath = path.c_str();
    m.UpdateTextures(0, 32);
    ASSERT_TRUE(m.textureImage.IsValid());
    RV_MemStream stream;
    const std::string line = "\"m\" false 1 2 3 255 true 0 0 0 255 0.5 \"\" \"\"";
    // The text is one bare material line without a file header, so the version the loader reads by
    // has to be set on the stream by hand.
    stream.OpenRead(line.data(), static_cast<int>(line.size()));
    stream.SetVersion(gProjFileVersion);
    ASSERT_TRUE(m.Load(&stream));
    // The image belonged to the old path, so Load has to drop it and set the frame back to -1.
    // Otherwise the next update could take the old picture for the current one.
    EXPECT_FALSE(m.textureImage.IsValid());
    EXPECT_EQ(m.textureFrame, -1);
    EXPECT_STREQ(m.texturePath, "");
}

// ---------------------------------------------------------------------------------------------------
// The OBJ test models of the assimp-testmodels package
// ---------------------------------------------------------------------------------------------------

const char* const kModelDir = "/usr/share/assimp/models";

TEST_F(ObjTest, TestModelsReadWithoutFault)
{
    if (!fs::is_directory(std::string(kModelDir) + "/OBJ"))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    int files = 0;
    for (const char* folder : {"/OBJ", "/invalid"}) {
        std::error_code ec;
        // The error code form gives an empty range for a folder that does not exist, where the
        // other form would throw. The file count at the end then guards against passing without
        // having read anything.
        for (const auto& entry : fs::directory_iterator(std::string(kModelDir) + folder, ec)) {
            if (entry.path().extension() != ".obj")
                continue;
            files++;
            M_Mesh3D mesh;
            const int result = mesh.ImportOBJ(entry.path().c_str());
            EXPECT_TRUE(result == RV_OK || result == RV_ERR_UNREADABLE_FILE) << entry.path();
            // Everything the faces and edges name exists.
            for (int i = 0; i < mesh.CountFaces(); i++) {
                const M_Face3D* f = mesh.Face(i);
                const int p[4] = {f->p1, f->p2, f->p3, f->p4};
                const int n[4] = {f->n1, f->n2, f->n3, f->n4};
                const int t[4] = {f->t1, f->t2, f->t3, f->t4};
                ASSERT_TRUE(f->numP == 3 || f->numP == 4) << entry.path();
                // Only the corners in use are checked, since a triangle has no fourth one. Points
                // must exist, while normals and texture points may also be -1.
                for (int j = 0; j < f->numP; j++) {
                    ASSERT_TRUE(p[j] >= 0 && p[j] < mesh.CountPoints()) << entry.path() << " face " << i;
                    ASSERT_TRUE(n[j] >= -1 && n[j] < mesh.CountNormals()) << entry.path() << " face " << i;
                    ASSERT_TRUE(t[j] >= -1 && t[j] < mesh.CountTexturePoints())
                        << entry.path() << " face " << i;
                }
                ASSERT_LT(f->matID, mesh.CountMaterials()) << entry.path();
            }
            for (int i = 0; i < mesh.CountEdges(); i++)
                ASSERT_LT(mesh.Edge(i)->highPoint, mesh.CountPoints()) << entry.path();
            // These calls have no expected result. They run the later steps on whatever was read,
            // including damaged models and textures that may not load, to show that they finish.
            mesh.ScaleToRadius(1.0f);
            for (int i = 0; i < mesh.CountMaterials(); i++)
                mesh.Material(i)->UpdateTextures(0, 32);
        }
    }
    EXPECT_GE(files, 20);
}

TEST_F(ObjTest, TestModelsInTheSupportedSubset)
{
    if (!fs::is_directory(std::string(kModelDir) + "/OBJ"))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    // The counts follow the rules tested above. The material count includes the default one, so 1
    // means no library material was used. Files without normals get one per point, as in the box
    // with 8 and 8. The polygon with 66 corners becomes (66 - 2) / 2 = 32 quadrilaterals.
    struct Case {
        const char* file;
        int points, normals, texturePoints, materials, faces;
    } cases[] = {
        {"OBJ/box.obj", 8, 8, 0, 1, 6},
        {"OBJ/box_without_lineending.obj", 8, 8, 0, 1, 6},
        {"OBJ/testmixed.obj", 8, 8, 0, 1, 6},
        {"OBJ/cube_usemtl.obj", 8, 6, 0, 3, 12},
        {"OBJ/regr_3429812.obj", 4, 4, 0, 2, 3},
        {"OBJ/multiple_spaces.obj", 4, 4, 4, 1, 1},
        {"OBJ/point_cloud.obj", 3, 3, 0, 1, 0},
        {"OBJ/spider.obj", 762, 747, 302, 6, 1368},
        {"OBJ/WusonOBJ.obj", 2117, 2076, 1, 1, 3732},
        {"OBJ/regr01.obj", 2108, 2108, 688, 13, 2710},
        {"OBJ/empty_mat.obj", 130, 98, 0, 1, 256},     // "newmtl" without a name is no keyword
        {"OBJ/concave_polygon.obj", 64, 1, 0, 2, 32},  // one 66-corner face on a long line: 64 triangles
    };
    for (const Case& c : cases) {
        const std::string path = std::string(kModelDir) + "/" + c.file;
        M_Mesh3D mesh;
        ASSERT_EQ(mesh.ImportOBJ(path.c_str()), RV_OK) << c.file;
        EXPECT_EQ(mesh.CountPoints(), c.points) << c.file;
        EXPECT_EQ(mesh.CountNormals(), c.normals) << c.file;
        EXPECT_EQ(mesh.CountTexturePoints(), c.texturePoints) << c.file;
        EXPECT_EQ(mesh.CountMaterials(), c.materials) << c.file;
        EXPECT_EQ(mesh.CountFaces(), c.faces) << c.file;
    }

    // The materials of cube_usemtl: usemtl mtl3 names no material, mtl and mtl2 come from the library.
    M_Mesh3D cube;
    ASSERT_EQ(cube.ImportOBJ((std::string(kModelDir) + "/OBJ/cube_usemtl.obj").c_str()), RV_OK);
    EXPECT_STREQ(cube.Material(1)->name, "mtl");
    EXPECT_STREQ(cube.Material(2)->name, "mtl2");
    const int expected[12] = {-1, -1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1};
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(cube.Face(i)->matID, expected[i]) << i;
    EXPECT_EQ(cube.Face(0)->n1, 1);
    // The cube's sides are split into 12 triangles: 12 outer edges plus one diagonal on each of 6
    // sides make 18. A higher count would mean that neighbouring faces do not share their edges.
    EXPECT_EQ(cube.CountEdges(), 18);
}

}  // namespace
