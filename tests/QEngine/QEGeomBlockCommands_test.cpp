// Where an actor's mesh comes from in the scene text: content-relative colon paths, OBJ sources
// found, missing and skipped, the geometry lines written for each kind, alternate meshes, and the
// inline mesh block read, written and read back, with damaged lines.
#include "QEngine/QEGeomBlockCommands.h"

#include "Base/BFileSearch.h"
#include "Base/BGeom.h"
#include "Base/BKorvuPath.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEGeomHandler.h"
#include "QEngine/QEMorphWriter.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEScene.h"
#include "tests/QEngine/LayerFixtures.h"
#include "tests/QEngine/ParserFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/temp_folder.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

struct GeomBlockTest : ::testing::Test {
    // The globals are copied in the initialiser list, before the body changes them. The members
    // with default initialisers, log among them, are also ready by then, so the body may use them.
    GeomBlockTest() : flags(gIOFlags), handler(gGeomHandler), prompt(BFileSearch::smPromptForMissingFiles)
    {
        gIOFlags = kIOIdle;
        // Gives each test an empty geometry handler of its own, so meshes loaded elsewhere cannot
        // answer a request made here.
        gGeomHandler = &cache;
        log.Clear();
        // Remembered because a test may point the application folder at its temporary folder,
        // which does not outlast the test.
        appFolder = BKorvuPath::KorvuRootPathStr().c_str();
    }
    // The body runs before the members are destroyed, so the global handler pointer moves off
    // cache while cache still exists.
    ~GeomBlockTest() override
    {
        BKorvuPath::SetAppFolder(appFolder.c_str());
        gGeomHandler = handler;
        BFileSearch::smPromptForMissingFiles = prompt;
    }
    // Reads "{ body }" with the actor keywords under test; the actor is the parser's data.
    void Read(const std::string& body)
    {
        MemoryFile file("{\n" + body + "}\n");
        QEParser parser;
        parser.SetScene(&s.scene);
        // The block commands find the actor they act on through the parser's data, so it has to be
        // set before parsing.
        parser.SetData(actor);
        parser.AddCommand("objFileGeom", actorBlockCmd_objFileGeom, 0);
        parser.AddCommand("geomResource", actorBlockCmd_geomResource, 0);
        parser.AddCommand("geomHandlerGeom", actorBlockCmd_ghGeom, 0);
        parser.AddCommand("geomGroupFromFile", actorBlockCmd_gGroupFileGeom, 0);
        parser.AddCommand("morphWvdFile", actorBlockCmd_morphWvdFile, 0);
        parser.AddCommand("alternateGeom", actorBlockCmd_alternateGeomBlock, 1);
        parser.AddCommand("geomCustom", actorBlockCmd_geomBlock, 0);
        // A failed ASSERT returns from this helper only; the calling test carries on with whatever
        // was read.
        ASSERT_EQ(parser.ParseAsciiStream(&file), 0);
    }
    // The inline mesh of "{ body }".
    GEOM* Mesh(const std::string& body)
    {
        MemoryFile file("{\n" + body + "}\n");
        // The caller owns the mesh and releases it with GEOM_Free.
        return ParseGeom(&file, &s.scene);
    }
    std::string Written(const std::function<void(BFile*)>& write)
    {
        const std::string path = folder / "written.txt";
        {
            // The block around the file closes it, so the whole text is on disk when FileText
            // reads it.
            BFile file(path.c_str(), "w");
            write(&file);
        }
        return FileText(path);
    }

    Restore<uint32_t> flags;
    QEGeomHandler* handler;
    bool prompt;
    std::string appFolder;
    // Declared ahead of s and so destroyed after it: the handler outlives the scene and its actor.
    QEGeomHandler cache;
    LayerScene s{4};
    // Taken from s, so it must stay declared after it. The scene fixture supplies the actor; tests
    // do not delete it.
    QEActor3D* actor = s.actor;
    TempFolder folder{"qegeom-test"};
    AlertLog& log = AlertLog::Installed();
};

// Three vertices without a face, for tests that append their own. kTriangle adds the one face.
const char kVerts[] = "v 0 0 0\nv 1 0 0\nv 0 2 0\n";
const char kTriangle[] = "v 0 0 0\nv 1 0 0\nv 0 2 0\nf 1 2 3\n";

}  // namespace

TEST(QEGeomPaths, TheRightmostRuntimeFolderStartsTheColonPath)
{
    // The folder name is matched without regard to case but written as found. Of the two matches
    // here the later one counts, so the result starts at ":runtime:" and drops everything before
    // it.
    EXPECT_STREQ(
        KorvuMakeRuntimeRelativeHFSFileName(BString("/data/Runtime/old/runtime/geometries/box.obj")).c_str(),
        ":runtime:geometries:box.obj");
    EXPECT_STREQ(KorvuMakeRuntimeRelativeHFSFileName(BString("/data/Runtime/props/ball.obj")).c_str(),
                 ":Runtime:props:ball.obj");
    // Without such a folder the path comes back unchanged, slashes included.
    EXPECT_STREQ(KorvuMakeRuntimeRelativeHFSFileName(BString("/data/meshes/ball.obj")).c_str(),
                 "/data/meshes/ball.obj");
    EXPECT_STREQ(KorvuMakeRuntimeRelativeHFSFileName(BString("")).c_str(), "");
    EXPECT_STREQ(KorvuMakeFileNameForWrite(BString("/x/RUNTIME/a.obj")).c_str(), ":RUNTIME:a.obj");
}

TEST_F(GeomBlockTest, ObjFilesAreFoundMissingOrSkipped)
{
    std::filesystem::create_directories(folder.File("Runtime/geometries"));
    folder.Write("Runtime/geometries/tri.obj", kTriangle);
    // Makes the temporary folder the root against which ":Runtime:geometries:tri.obj" is resolved.
    // The colon path itself, not the resolved one, is what the actor keeps.
    BKorvuPath::SetAppFolder(folder.Path().c_str());
    Read("objFileGeom 0 0 :Runtime:geometries:tri.obj\n");
    ASSERT_NE(actor->mGeom, nullptr);
    EXPECT_EQ(actor->mGeom->numbVerts, 3);
    EXPECT_EQ(actor->mStorageKind, 6);
    EXPECT_EQ(actor->mStoragePath, ":Runtime:geometries:tri.obj");
    EXPECT_TRUE(log.warnings.empty());

    // Missing: one warning naming it, no mesh, still an OBJ source with the given path.
    BFileSearch::smPromptForMissingFiles = true;
    Read("objFileGeom 0 0 :Runtime:geometries:gone.obj\n");
    // The triangle from the first read must be gone. Keeping it would pair the old mesh with the
    // new path.
    EXPECT_EQ(actor->mGeom, nullptr);
    EXPECT_EQ(actor->mStorageKind, 6);
    EXPECT_EQ(actor->mStoragePath, ":Runtime:geometries:gone.obj");
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_NE(log.warnings[0].find("gone.obj"), std::string::npos) << log.warnings[0];

    gIOFlags = kIOIdle | kIOSkipGeometry;
    for (const char* line : {"objFileGeom 0 0 :Runtime:geometries:tri.obj\n", "geomResource 4\n",
                             "geomHandlerGeom 1 hip\n", "geomGroupFromFile 0 0 figure.obj\nchest\n"}) {
        // Each round starts from kind 6, so the 1 expected afterwards must come from the skipped
        // line and cannot be left over from the round before.
        actor->SetStorageInfo(6, 0, nullptr, "before");
        Read(line);
        EXPECT_EQ(actor->mStorageKind, 1) << line;
    }
}

TEST_F(GeomBlockTest, GeometryLinesOfEachSource)
{
    actor->SetStorageInfo(2, 1, "hip", "figure.obj");
    // A source of kind 2 writes its number and name, 1 and hip; the file name passed along does
    // not appear in the line.
    EXPECT_EQ(Written([&](BFile* f) { actor->WriteGeomInfoBlock(f); }),
              "\tstorageOffset 0 0 0\n\tgeomHandlerGeom 1 hip  ");
    actor->SetStorageInfo(6, 0, nullptr, "/content/Runtime/props/ball.obj");
    actor->mStorageOffset = {0.5f, 0.0f, -1.0f};
    // Entries with this prefix stay with the actor and are written with a runtime-relative colon
    // path, like the OBJ path below.
    actor->mAttributes.push_back("cmdMorphWvdFile:/content/Runtime/morphs/face.wvd");
    EXPECT_EQ(Written([&](BFile* f) { actor->WriteGeomInfoBlock(f); }),
              "\tmorphWvdFile :Runtime:morphs:face.wvd\n\tstorageOffset 0.5 0 -1\n"
              "\tobjFileGeom 0 0 :Runtime:props:ball.obj");
    // Morphs forced into the text: no morph file line.
    QEMorphWriter::msForceAllMorphsText = true;
    EXPECT_EQ(Written([&](BFile* f) { actor->WriteGeomInfoBlock(f); }).find("morphWvdFile"),
              std::string::npos);
    // The flag is static and so shared by later writes and tests; it has to be reset here by hand.
    QEMorphWriter::msForceAllMorphsText = false;
    // The prop writer's entry is used once and goes.
    actor->mAttributes.push_back("_morphWvdFile/tmp/once.wvd");
    EXPECT_NE(Written([&](BFile* f) { actor->WriteGeomInfoBlock(f); }).find("morphWvdFile /tmp/once.wvd"),
              std::string::npos);
    // The one-time entry was dropped by the write, leaving the permanent one of the two.
    EXPECT_EQ(actor->mAttributes.size(), 1u);
    Read("morphWvdFile /tmp/other.wvd\n");
    // Reading a morph file line replaces the existing entry. Were it appended, there would be two
    // entries here.
    ASSERT_EQ(actor->mAttributes.size(), 1u);
    EXPECT_EQ(actor->mAttributes[0], "cmdMorphWvdFile:/tmp/other.wvd");
}

TEST_F(GeomBlockTest, AlternateMeshesReadAndWriteBack)
{
    // The first block gives a name and an OBJ source; the second gives neither, and only its
    // heading "plain" identifies it.
    Read(
        "alternateGeom left\n{\nname Left Hand\nobjFile 2 :Runtime:hands:left.obj\n}\n"
        "alternateGeom plain\n{\nactrResIndex 5\n}\n");
    ASSERT_EQ(actor->mAltGeoms.size(), 2u);
    EXPECT_STREQ(actor->mAltGeoms[0]->name, "Left Hand");
    EXPECT_EQ(actor->mAltGeoms[0]->resIndex, 2);
    EXPECT_STREQ(actor->mAltGeoms[0]->objFile, ":Runtime:hands:left.obj");
    EXPECT_STREQ(actor->mAltGeoms[1]->objFile, "");
    ASSERT_EQ(log.warnings.size(), 1u);
    // The resource index 5 is not kept, only reported, which is why the block written below has
    // actrResIndex 0. Its missing name is filled from the heading.
    EXPECT_EQ(log.warnings[0], "actorResIndex not supported any more\n");
    // A default name makes the writer add the closing defaultGeomName line after the blocks.
    std::strcpy(actor->mDefaultGeomName, "left");
    EXPECT_EQ(
        Written([&](BFile* f) { actor->WriteAlternateGeomBlock(f); }),
        "\talternateGeom    left\n\t\t{\n\t\tname Left Hand\n\t\tobjFile 2 :Runtime:hands:left.obj\n\t\t}\n"
        "\talternateGeom    plain\n\t\t{\n\t\tname plain\n\t\tactrResIndex 0\n\t\t}\n"
        "defaultGeomName  left\n\n");
}

TEST_F(GeomBlockTest, InlineMeshLines)
{
    // Corners are vertex/texture/normal. The second face leaves the texture part empty and the
    // third has vertices alone, so just the first face carries texture. Three faces, one outline,
    // one line and two point elements make 7.
    GEOM* m = Mesh(
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0.12345678 0.5\nvt 1 0\nvt 0 1\n"
        "f 1/1/1 2/2/2 3/3/3\nf 1//3 2//1 4//2\nf 2 3 4\nfo 1 2 4\n"
        "s off\nl 1 2\ns 7\np 3\ns word\np 4\n");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->tex, nullptr);
    // Texture coordinates are rounded to six decimals when read: 0.12345678 becomes 0.123457.
    EXPECT_EQ(m->tex->tverts[0].u, 0.123457f);
    EXPECT_EQ(m->tex->tverts[0].v, 0.5f);
    ASSERT_EQ(m->numbElems, 7);
    const int kinds[] = {kElemFace, kElemFace,   kElemFace,  kElemFaceOutline,
                         kElemLine, kElemPoints, kElemPoints};
    const int textured[] = {3, 0, 0, 0, 0, 0, 0};
    for (int e = 0; e < 7; ++e) {
        EXPECT_EQ(m->Elem(e)->type, kinds[e]) << e;
        // The texture keeps one record per element, in step with the mesh, so elements without
        // texture have a record with 0 corners.
        EXPECT_EQ(m->tex->telems[e].numCorners, textured[e]) << e;
    }
    for (int c = 0; c < 3; ++c) {
        // The text counts from 1 and the mesh from 0, so corners 1, 2, 3 are stored as 0, 1, 2.
        EXPECT_EQ(m->sets[c], c);
        EXPECT_EQ(m->tex->tsets[c], c);
    }
    EXPECT_EQ(m->Elem(4)->smoothing, 0u);
    EXPECT_EQ(m->Elem(5)->smoothing, 7u);
    EXPECT_EQ(m->Elem(6)->smoothing, 7u) << "a word that is no number leaves the smoothing";
    EXPECT_TRUE(log.warnings.empty());
    GEOM_Free(m);

    // Groups: "g a b" then "g b".
    m = Mesh(std::string(kVerts) + "g a b\nf 1 2 3\ng b\nf 3 2 1\n");
    ASSERT_EQ(m->numbElems, 2);
    const int32_t a = m->FindGroupByName("a"), b = m->FindGroupByName("b");
    // Both slots must be valid before the lambda below uses them as an index and a shift.
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // Membership is one bit per group in 32-bit words: slot 35, for example, is bit 3 of word 1.
    auto in = [&](int e, int32_t slot) {
        return (m->Elem(e)->groupBits()[slot / 32] & (1u << (slot % 32))) != 0;
    };
    // A g line replaces the current set of groups and does not add to it, so after "g b" the
    // second face is no longer in a.
    EXPECT_TRUE(in(0, a) && in(0, b));
    EXPECT_TRUE(!in(1, a) && in(1, b));
    GEOM_Free(m);
}

TEST_F(GeomBlockTest, DamagedMeshesKeepWhatIsSound)
{
    struct Case {
        const char* name;
        std::string body;
        int elems;
        bool texture;
        size_t warnings;
    };
    // A bad texture index costs the mesh its whole texture but no face, with one warning even if
    // two faces are affected. A face with a vertex outside 1 .. 3 is dropped silently, negative
    // numbers included. The stated counts do not decide the size: the huge ones still give the one
    // triangle that is there.
    const Case cases[] = {
        {"texture index 0", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/0 2/1 3/1\n", 1, false, 1},
        {"texture index past the end", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/9 3/1\nf 1/9 2/1 3/1\n", 2,
         false, 1},
        {"a record without texture vertices", "numbTVerts 5\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", 1, false,
         1},
        {"vertex index outside", std::string(kVerts) + "f 1 2 3\nf 1 2 9\nf 0 1 2\nf -1 2 3\n", 1, false, 0},
        {"a token that is no number", std::string(kVerts) + "f 1 x 3\nf 1 2/a 3\n", 1, false, 0},
        {"huge counts",
         "numbVerts 2000000000\nnumbSets 2000000000\nnumbElems 99999999999\n" + std::string(kTriangle), 1,
         false, 0},
    };
    for (const Case& c : cases) {
        // The log gathers over the whole test, so it is emptied to count the warnings of one case.
        log.Clear();
        GEOM* m = Mesh(c.body);
        ASSERT_NE(m, nullptr) << c.name;
        EXPECT_EQ(m->numbElems, c.elems) << c.name;
        EXPECT_EQ(m->tex != nullptr, c.texture) << c.name;
        EXPECT_EQ(log.warnings.size(), c.warnings) << c.name;
        GEOM_Free(m);
    }
    // Short vertex lines read their missing coordinates as 0.
    GEOM* m = Mesh("v 1 2\nv\n");
    // The line "v 1 2" gives (1, 2, 0), and a bare "v" still counts as a vertex at the origin.
    ASSERT_EQ(m->numbVerts, 2);
    EXPECT_EQ(m->verts[0].y, 2.0f);
    EXPECT_EQ(m->verts[0].z, 0.0f);
    EXPECT_EQ(m->verts[1].x, 0.0f);
    GEOM_Free(m);
}

TEST_F(GeomBlockTest, InlineMeshesWriteAndReadBack)
{
    GEOM* m = Mesh("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\ng top\nf 1/1 2/2 3/3\n");
    const std::string text = Written([&](BFile* f) { WriteCustomGeomBlock(f, m); });
    // The exact text matters because the block is read again: counts first, six decimals, then the
    // state lines before the face they apply to. Here numbTSets is 3, one per textured corner.
    EXPECT_EQ(
        text,
        "\t\tnumbVerts    3\n\t\tnumbTVerts    3\n\t\tnumbTSets     3\n\t\tnumbElems   1\n\t\tnumbSets    3\n"
        "\t\tv 0.000000 0.000000 0.000000\n\t\tv 1.000000 0.000000 0.000000\n\t\tv 0.000000 1.000000 "
        "0.000000\n"
        "\t\tvt 0.000000 0.000000\n\t\tvt 1.000000 0.000000\n\t\tvt 0.000000 1.000000\n"
        "\t\tusemtl Preview\n\t\ts 0\n\t\tg\t\ttop\n\t\tf 1/1 2/2 3/3\n");
    GEOM_Free(m);
    m = Mesh(text);
    // Reading the written text and writing it again must change nothing, so repeated saving does
    // not drift.
    EXPECT_EQ(Written([&](BFile* f) { WriteCustomGeomBlock(f, m); }), text);
    GEOM_Free(m);

    // An outline polygon comes back as a face; two polygons alike need no state lines between them.
    m = Mesh(std::string(kVerts) + "fo 1 2 3\nf 3 2 1\n");
    const std::string plain = Written([&](BFile* f) { WriteCustomGeomBlock(f, m); });
    EXPECT_NE(plain.find("\t\ts 0\n\t\tf 1 2 3\n\t\tf 3 2 1\n"), std::string::npos) << plain;
    // The texture counts are written even when the mesh has no texture, as zeros.
    EXPECT_NE(plain.find("numbTVerts    0\n\t\tnumbTSets     0\n"), std::string::npos);
    GEOM_Free(m);

    // Through the actor: the mesh is its own, source kind 5, and the declaration writes it inline.
    Read("geomCustom\n{\n" + text + "}\n");
    ASSERT_NE(actor->mGeom, nullptr);
    EXPECT_EQ(actor->mStorageKind, 5);
    const std::string block = Written([&](BFile* f) { actor->WriteGeomInfoBlock(f); });
    // The actor's block is the plain mesh text inside geomCustom braces, so the form that was read
    // is also the form written.
    EXPECT_EQ(block, "\tgeomCustom \n\t\t{ \n" + text + "\t\t} \n");
}
