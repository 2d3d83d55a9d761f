/*
 * Checks GEOM_WriteWavefrontObjFile by comparing exact text, by reading the result back with
 * GEOM_ReadWavefront and by setting both against the assimp command-line tool. Sample builds the
 * mesh that several tests write: groups, materials, smoothing, texture corners and normals
 * together, so one round trip covers them all. Output compression is a setting shared through
 * BFile, which CompressionScope changes and puts back. Tests that need assimp or its model folders
 * skip themselves when these are absent.
 */
#include "Base/BFile.h"
#include "Base/BGeom.h"
#include "Base/BMemory.h"
#include "tests/Base/GeomFixtures.h"
#include "tests/Base/GeomObjSupport.h"
#include "tests/common/temp_folder.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

const char kModels[] = "/usr/share/assimp/models/OBJ";
const char kInvalid[] = "/usr/share/assimp/models/invalid";

// Turns compressed writing on for one test.
class CompressionScope {
public:
    explicit CompressionScope(bool on) : mWas(BFile::CompressOutputFiles())
    {
        BFile::SetCompressOutputFiles(on);
    }
    // Runs on the early return of a failed ASSERT too, so the setting does not leak into later
    // tests.
    ~CompressionScope() { BFile::SetCompressOutputFiles(mWas); }

private:
    bool mWas;
};

void ExpectBoxNear(const BOUNDING_BOX& a, const BOUNDING_BOX& b, const std::string& what)
{
    // Walks the six bounds as one float array, which relies on BOUNDING_BOX holding them
    // consecutively with minX first.
    const float* x = &a.minX;
    const float* y = &b.minX;
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(x[i], y[i], 1e-4f) << what << " bound " << i;
}

// A textured, normalled mesh in two groups with two materials and smoothing.
GEOM* Sample()
{
    // Polygon 1 has mask 0x3 and so belongs to both groups; the others are in one.
    GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 1}},
                       {{{0, 1, 2, 3}, kElemFace, 0x1, 0},
                        {{0, 1, 4}, kElemFace, 0x3, 1},
                        {{1, 2, 4}, kElemFace, 0x2, 1},
                        {{2, 3}, kElemLine, 0x2, 1}});
    g->AddMaterialName("skin");
    g->AddMaterialName("cloth");
    g->SetGroupName(0, "body");
    g->SetGroupName(1, "head");
    g->Elem(1)->smoothing = 8;
    g->Elem(2)->smoothing = 8;
    AddTexture(g, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    SetTexCorners(g, 0, {0, 1, 2, 3});
    SetTexCorners(g, 1, {0, 1, 2});
    const VERTEX ns[2] = {{0, 0, -1}, {0.6f, 0, 0.8f}};
    g->normals = static_cast<VERTEX*>(MEM_Append(g->normals, ns, 2, nullptr));
    // Entry 0 is the default normal already in the table, so two appended normals make 3. The
    // corners alternate between entries 1 and 2 and leave the default unused.
    g->numbVNormals = 3;
    for (int c = 0; c < g->numbSets; ++c)
        g->normSets[c] = 1 + c % 2;
    return g;
}

}  // namespace

TEST(BGeomObjWrite, ATriangleWritesTheHeaderMaterialAndFaceLine)
{
    TempFolder tmp;
    GEOM* g = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}}});
    g->AddMaterialName("Preview");
    g->TexAlloc();  // empty: dropped by the writer
    const std::string path = tmp / "t.obj";
    ASSERT_EQ(GEOM_WriteWavefrontObjFile(path.c_str(), g), 1);
    // Writing changes the mesh: the empty texture record is gone afterwards, so a caller must not
    // keep a pointer to it.
    EXPECT_EQ(g->tex, nullptr);
    EXPECT_EQ(TempFolder::Read(path),
              "#\t\tnumbVerts    3\n"
              "#\t\tnumbTVerts    0\n"
              "#\t\tnumbTSets     0\n"
              "#\t\tnumbElems   1\n"
              "#\t\tnumbSets    3\n"
              "v 0.000000 0.000000 0.000000\n"
              "v 1.000000 0.000000 0.000000\n"
              "v 0.000000 1.000000 0.000000\n"
              "usemtl Preview\n"
              "f 1 2 3\n");
    // A null mesh and a path that cannot be opened both give 0.
    EXPECT_EQ(GEOM_WriteWavefrontObjFile(path.c_str(), nullptr), 0);
    EXPECT_EQ(GEOM_WriteWavefrontObjFile((tmp / "no/such/folder/t.obj").c_str(), g), 0);
    GEOM_Free(g);
}

TEST(BGeomObjWrite, WrittenFilesReadBackTheSame)
{
    TempFolder tmp;
    GEOM* g = Sample();
    // The deleted polygon is the last one, so polygons 0 to 2 keep their numbers when read back.
    g->Elem(3)->flags |= kElemDeleted;  // writes its usemtl and s lines, no polygon
    const std::string path = tmp / "s.obj";
    ASSERT_EQ(GEOM_WriteWavefrontObjFile(path.c_str(), g), 1);
    const std::string text = TempFolder::Read(path);
    // Indices go out counted from 1. Normal entries 1 and 2 become 2 and 3, as the default normal
    // is written first as number 1.
    EXPECT_NE(text.find("f 1/1/2 2/2/3 3/3/2 4/4/3\n"), std::string::npos) << text;
    // Smoothing mask 8 is group 3, as "s 3" reads back; the deleted line's 0 is "s off".
    EXPECT_NE(text.find("s 3\ng body head\n"), std::string::npos) << text;
    EXPECT_NE(text.find("s off\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\nl "), std::string::npos) << text;

    GEOM* back = GEOM_ReadWavefront(path.c_str(), nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->numbVerts, g->numbVerts);
    ASSERT_EQ(back->numbElems, 3);
    // The written table holds the default normal too; the reader adds its own in front.
    EXPECT_EQ(back->numbVNormals, g->numbVNormals + 1);
    EXPECT_EQ(back->tex->numbTVerts, 4);
    for (int32_t v = 0; v < g->numbVerts; ++v) {
        // Exact comparison works because the sample coordinates 0, 0.5 and 1 survive six decimals
        // unchanged.
        EXPECT_EQ(back->verts[v].x, g->verts[v].x);
        EXPECT_EQ(back->verts[v].z, g->verts[v].z);
    }
    ASSERT_EQ(back->NumMaterials(), 2);
    EXPECT_STREQ(back->Material(1)->name.c_str(), "cloth");
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(CornerList(back, i), CornerList(g, i)) << i;
        // Normal indices differ by one between the meshes, since the reader adds another default
        // entry: entry 1 comes back as 2. The normals are therefore compared by value, after the
        // sizes are known to match.
        const std::vector<int32_t> nb = NormalList(back, i), ng = NormalList(g, i);
        ASSERT_EQ(nb.size(), ng.size());
        for (size_t k = 0; k < nb.size(); ++k) {
            EXPECT_EQ(back->normals[nb[k]].x, g->normals[ng[k]].x) << i << " " << k;
            EXPECT_EQ(back->normals[nb[k]].z, g->normals[ng[k]].z) << i << " " << k;
        }
        EXPECT_EQ(TextureList(back, i), TextureList(g, i)) << i;
        EXPECT_EQ(back->Elem(i)->material, g->Elem(i)->material) << i;
        EXPECT_EQ(back->Elem(i)->smoothing, g->Elem(i)->smoothing) << i;
        // Membership is compared by name, which does not depend on the slot a name gets.
        for (const char* name : {"body", "head"})
            EXPECT_EQ(GEOM_GroupIncludesElem(back, name, i), GEOM_GroupIncludesElem(g, name, i)) << name << i;
    }
    GEOM_Free(back);
    GEOM_Free(g);
}

TEST(BGeomObjWrite, CompressedOutputReplacesThePlainTwin)
{
    TempFolder tmp;
    GEOM* g = Sample();
    const std::string plain = tmp.Write("m.obj", "old");
    const std::string packed = tmp / "m.obz";
    {
        // The block ends the scope before the checks, so the read below runs with the earlier
        // setting.
        CompressionScope on(true);
        ASSERT_EQ(GEOM_WriteWavefrontObjFile(packed.c_str(), g), 1);
    }
    // Removing the old m.obj matters: a read of m.obj would otherwise find the stale text instead
    // of the new m.obz.
    EXPECT_FALSE(TempFolder::Exists(plain));
    const std::string bytes = TempFolder::Read(packed);
    ASSERT_GE(bytes.size(), 2u);
    // 0x1F 0x8B is the gzip signature.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x1F);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x8B);
    GEOM* back = GEOM_ReadWavefront(plain.c_str(), nullptr);  // found through the obz retry
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->numbElems, g->numbElems);
    GEOM_Free(back);
    GEOM_Free(g);
}

TEST(BGeomObjWrite, AssimpReadsWhatWeWriteAndWeReadWhatItWrites)
{
    SKIP_WITHOUT_TOOL("assimp");
    TempFolder tmp;
    GEOM* g = Sample();
    const std::string ours = tmp / "ours.obj";
    ASSERT_EQ(GEOM_WriteWavefrontObjFile(ours.c_str(), g), 1);
    // assimp judges the file independently: a mistake made alike by the writer and the reader here
    // would pass a round trip.
    const AssimpInfo info = ReadAssimpInfo(ours);
    ASSERT_TRUE(info.ok);
    EXPECT_EQ(info.faces, AssimpStyleFaces(g));
    ExpectBoxNear(info.box, UsedBounds(g), "ours.obj");
    GEOM_Free(g);

    const std::string source = std::string(kModels) + "/box.obj";
    // Checked only at this point, so the first half still runs when assimp is present without its
    // models; its mesh is already freed.
    if (!std::filesystem::exists(source))
        GTEST_SKIP() << "assimp-testmodels is not installed (tools/install-deps)";
    const std::string theirs = tmp / "theirs.obj";
    mediatest::ToolResult r = mediatest::RunTool({"assimp", "export", source, theirs}, 30);
    ASSERT_EQ(r.status, 0) << r.out;
    GEOM* fromAssimp = GEOM_ReadWavefront(theirs.c_str(), nullptr);
    ASSERT_NE(fromAssimp, nullptr);
    const AssimpInfo exported = ReadAssimpInfo(theirs);
    ASSERT_TRUE(exported.ok);
    EXPECT_EQ(AssimpStyleFaces(fromAssimp), exported.faces);
    ExpectBoxNear(UsedBounds(fromAssimp), exported.box, "theirs.obj");
    GEOM_Free(fromAssimp);
}

TEST(BGeomObjWrite, TheAssimpTestModelsReadAsAssimpReadsThem)
{
    SKIP_WITHOUT_TOOL("assimp");
    if (!std::filesystem::exists(kModels))
        GTEST_SKIP() << "assimp-testmodels is not installed (tools/install-deps)";
    // The four named counts, then a mixed file and a large model against assimp alone (one
    // assimp run takes about a sixth of a second).
    const struct {
        const char* file;
        int64_t faces;  // -1: as assimp says
    } models[] = {{"box.obj", 6},        {"box_without_lineending.obj", 6},
                  {"testline.obj", 18},  {"testpoints.obj", 24},
                  {"testmixed.obj", -1}, {"spider.obj", -1}};
    for (const auto& m : models) {
        const std::string path = std::string(kModels) + "/" + m.file;
        GEOM* g = GEOM_ReadWavefront(path.c_str(), nullptr);
        ASSERT_NE(g, nullptr) << m.file;
        if (m.faces >= 0) {
            EXPECT_EQ(AssimpStyleFaces(g), m.faces) << m.file;
        }
        // The file comes straight from the model folder, so the writer plays no part and a
        // mismatch lies in the reading.
        const AssimpInfo info = ReadAssimpInfo(path);
        ASSERT_TRUE(info.ok) << m.file;
        EXPECT_EQ(AssimpStyleFaces(g), info.faces) << m.file;
        ExpectBoxNear(UsedBounds(g), info.box, m.file);
        GEOM_Free(g);
    }
}

TEST(BGeomObjWrite, DamagedFilesGiveNullOrARepairedMesh)
{
    if (!std::filesystem::exists(kInvalid))
        GTEST_SKIP() << "assimp-testmodels is not installed (tools/install-deps)";
    // Every file of the folder, OBJ or not: out-of-range corners are repaired to vertex 0.
    for (const auto& entry : std::filesystem::directory_iterator(kInvalid)) {
        const std::string path = entry.path().string();
        GEOM* g = GEOM_ReadWavefront(path.c_str(), nullptr);
        // Null is an accepted answer for a damaged file, and there is nothing to free.
        if (!g)
            continue;
        // With no vertices the limit is 1, so 0, the value repairs use, is the one corner value
        // allowed.
        for (int32_t c = 0; c < g->numbSets; ++c)
            ASSERT_TRUE(g->sets[c] >= 0 && g->sets[c] < (g->numbVerts > 0 ? g->numbVerts : 1)) << path;
        if (entry.path().filename() == "empty.obj") {
            EXPECT_EQ(g->numbElems, 0);
        }
        GEOM_Free(g);
    }
}
