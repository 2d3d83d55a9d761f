// The geometry cache: figure files split by group under one figure id, whole files, use counts and
// the shared flag, the placeholder of an unreadable file, purging, and the shipped test figure read
// back by assimp.
#include "QEngine/QEGeomHandler.h"

#include "CXML_Tree/XMLStringRes.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QESceneParse.h"
#include "QEngine/QEUniverse.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

const long kObjType = 0x4f424a20;  // a resource type code

// A box of quads between y0 and y1 under the group name.
std::string GeomHandlerBox(const std::string& group, float y0, float y1, int first)
{
    // OBJ vertex numbers are 1-based and run through the whole file, not per group, so first must
    // be one more than the number of vertices already written; a wrong value would tie these faces
    // to another box's corners.
    std::string s = "g " + group + "\n";
    char line[96];
    for (float z : {-0.1f, 0.1f})
        for (float y : {y0, y1})
            for (float x : {-0.1f, 0.1f}) {
                std::snprintf(line, sizeof line, "v %g %g %g\n", x, y, z);
                s += line;
            }
    // The loops above write x fastest, then y, then z, so corner x + 2y + 4z has that offset from
    // first. The face {0, 1, 3, 2} is therefore the z = -0.1 side, listed around its edge; 0, 1,
    // 2, 3 would cross over itself.
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                             {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& f : faces) {
        std::snprintf(line, sizeof line, "f %d %d %d %d\n", first + f[0], first + f[1], first + f[2],
                      first + f[3]);
        s += line;
    }
    return s;
}

// What `assimp info -r` reports: its whole output, the face total and the bounds.
struct Assimp {
    // Stays false unless the tool exits with 0 and the face total and both bounds are parsed, so
    // callers check it before they trust the numbers.
    bool ok = false;
    std::string out;
    long faces = 0;
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
};

Assimp GeomHandlerAssimpInfo(const std::string& path)
{
    Assimp a;
    const testtools::ToolResult r = testtools::RunTool({"assimp", "info", path, "-r"}, 30);
    a.out = r.out;
    const size_t faces = r.out.find("Faces:");
    const size_t lo = r.out.find("Minimum point");
    const size_t hi = r.out.find("Maximum point");
    // The npos tests come before the sscanf calls because && stops at the first failure; otherwise
    // a missing label would be added to the text pointer as a huge offset.
    a.ok = r.status == 0 && faces != std::string::npos && lo != std::string::npos &&
           hi != std::string::npos && std::sscanf(r.out.c_str() + faces, "Faces: %ld", &a.faces) == 1 &&
           std::sscanf(r.out.c_str() + lo, "Minimum point (%f %f %f)", &a.lo[0], &a.lo[1], &a.lo[2]) == 3 &&
           std::sscanf(r.out.c_str() + hi, "Maximum point (%f %f %f)", &a.hi[0], &a.hi[1], &a.hi[2]) == 3;
    return a;
}

// Three boxes stacked along y that meet at 0.5 and 0.7. Each has 8 vertices, so their numbering
// starts at 1, 9 and 17.
std::string ThreePartFigure(const TempFolder& folder, const std::string& name)
{
    return folder.Write(name, GeomHandlerBox("hip", 0.4f, 0.5f, 1) + GeomHandlerBox("chest", 0.5f, 0.7f, 9) +
                                  GeomHandlerBox("head", 0.7f, 0.8f, 17));
}

// Puts a fresh cache behind the global pointer for each test, so engine code that goes through
// gGeomHandler and the test's direct calls see the same items. TearDown restores the pointer
// before the cache member is destroyed, so the global doesn't dangle.
struct CacheTest : testing::Test {
    void SetUp() override
    {
        saved = gGeomHandler;
        gGeomHandler = &cache;
    }
    void TearDown() override { gGeomHandler = saved; }

    // Items are numbered from 1 to Count(). The first item of that name wins, so with two loaded
    // figures that share group names this finds the one listed earlier.
    QEGeomItem* Item(const char* name)
    {
        for (int32_t i = 1; i <= cache.Count(); ++i)
            if (std::strcmp(cache.NthItem(i)->mName, name) == 0)
                return cache.NthItem(i);
        return nullptr;
    }

    QEGeomHandler cache;
    QEGeomHandler* saved = nullptr;
    TempFolder folder;
};

TEST_F(CacheTest, AFigureFileIsSplitByGroup)
{
    char path[256];
    std::snprintf(path, sizeof path, "%s", ThreePartFigure(folder, "body.obj").c_str());
    // The id counter is a global that outlives the fixture's cache, so ids are checked relative to
    // its value here rather than against fixed numbers.
    const int32_t firstId = gCurGeomHandlerFigureID;
    ASSERT_EQ(cache.LoadFigureGeomsFromObjFile(path, 0), 1);
    ASSERT_EQ(cache.Count(), 3);
    const char* names[] = {"hip", "chest", "head"};
    for (int i = 0; i < 3; ++i) {
        QEGeomItem* item = cache.NthItem(i + 1);
        EXPECT_STREQ(item->mName, names[i]);
        EXPECT_EQ(item->mFigureID, firstId);
        EXPECT_STREQ(item->mFileName, path);
        EXPECT_EQ(item->mUseCount, 0);  // keep 0: waiting for a holder
        ASSERT_NE(item->mGeom, nullptr);
        EXPECT_EQ(item->mGeom->numbElems, 6) << names[i];
    }
    EXPECT_EQ(gCurGeomHandlerFigureID, firstId + 1);
    // The repeat still reports 1, but adds no items and takes no new figure id.
    EXPECT_EQ(cache.LoadFigureGeomsFromObjFile(path, 0), 1);  // read once
    EXPECT_EQ(cache.Count(), 3);
    EXPECT_EQ(gCurGeomHandlerFigureID, firstId + 1);

    char other[256];
    std::snprintf(other, sizeof other, "%s", ThreePartFigure(folder, "other.obj").c_str());
    // With 1 as the second argument the new items start with a use count of 1, where the first
    // file's started at 0.
    ASSERT_EQ(cache.LoadFigureGeomsFromObjFile(other, 1), 1);
    // Items 1 to 3 belong to the first figure, so number 4 is the first group of this one and
    // carries the next id.
    EXPECT_EQ(cache.NthItem(4)->mFigureID, firstId + 1);
    EXPECT_EQ(cache.NthItem(4)->mUseCount, 1);  // kept
    // A look-up through another spelling of the same file finds the same mesh.
    const std::string dotted = folder.Path() + "/./body.obj";
    EXPECT_EQ(cache.FindGeomByNameAndType("chest", 0, 0, 0, 0, dotted.c_str(), 0, 0), Item("chest")->mGeom);
    EXPECT_EQ(cache.FindGeomByNameAndType("chest", 0, 0, 0, 0, path, 0, 7), nullptr);  // another location
    EXPECT_EQ(cache.FindGeomByNameAndType("neck", 0, 0, 0, 0, path, 0, 0), nullptr);
    EXPECT_TRUE(cache.FileLoaded(0, 0, path));
    EXPECT_FALSE(cache.FileLoaded(0, 0, nullptr));

    QEFigure figure(QESceneObject::kFigureID, nullptr, nullptr);
    EXPECT_EQ(cache.FindFigureID(nullptr), -1);
    EXPECT_EQ(cache.FindFigureID(&figure), -1);
    // A figure is matched by its resource file: the same object gave -1 while it named no file,
    // and gives the id of the second load once it names that file.
    std::snprintf(figure.mFigureResFile, sizeof figure.mFigureResFile, "%s", other);
    EXPECT_EQ(cache.FindFigureID(&figure), firstId + 1);
}

TEST_F(CacheTest, UseCountsAndTheSharedFlag)
{
    char path[256];
    std::snprintf(path, sizeof path, "%s", ThreePartFigure(folder, "body.obj").c_str());
    ASSERT_EQ(cache.LoadFigureGeomsFromObjFile(path, 0), 1);
    QEGeomItem* hip = Item("hip");
    // The fifth argument decides whether the look-up takes a use. With 1 the count goes from 0 to
    // 1; the look-ups that pass 0 leave it alone.
    GEOM* mesh = cache.FindGeomByNameAndType("hip", 0, 0, 0, 1, path, 0, 0);
    ASSERT_EQ(mesh, hip->mGeom);
    EXPECT_EQ(hip->mUseCount, 1);
    EXPECT_FALSE(GEOM_IsShared(mesh));
    cache.FindGeomByNameAndType("hip", 0, 0, 0, 1, path, 0, 0);
    EXPECT_EQ(hip->mUseCount, 2);
    EXPECT_TRUE(GEOM_IsShared(mesh));
    // The result says that the mesh was found, not how many uses remain: this call leaves one
    // holder and the next leaves none, yet both return 1.
    EXPECT_EQ(cache.DecrementUseOfGeom(mesh), 1);
    EXPECT_FALSE(GEOM_IsShared(mesh));
    EXPECT_EQ(cache.Count(), 3);
    EXPECT_EQ(cache.DecrementUseOfGeom(mesh), 1);  // the last holder: item and mesh go
    EXPECT_EQ(cache.Count(), 2);
    // hip points to an item that has been removed by now, so the name is looked up again instead
    // of reading through the old pointer.
    EXPECT_EQ(Item("hip"), nullptr);

    // This mesh was never added to the cache, so both count calls find nothing and return 0.
    GEOM* loose = GEOM_MakeOriginGeom(0.1f);
    EXPECT_EQ(cache.DecrementUseOfGeom(loose), 0);
    EXPECT_EQ(cache.IncrementUseOfGeom(loose), 0);
    // A second mesh under a cached file and name stays its caller's.
    EXPECT_EQ(cache.AddFileGeom(loose, "chest", 0, 0, path, 5), 1);
    // The existing chest item gains the use, from 0 to 1, while the loose mesh isn't listed. That
    // is why the count stays at 2 and the test still has to delete the mesh itself.
    EXPECT_EQ(Item("chest")->mUseCount, 1);
    EXPECT_EQ(cache.Count(), 2);
    cache.DeleteGeom(loose);

    // Figure-wide counts move every group of the figure; -1 moves nothing.
    const long id = Item("chest")->mFigureID;
    // One call raises both remaining groups: chest goes from 1 to 2 and head from 0 to 1.
    cache.IncrementUseOfFigure(id);
    EXPECT_EQ(Item("chest")->mUseCount, 2);
    EXPECT_EQ(Item("head")->mUseCount, 1);
    cache.IncrementUseOfFigure(-1);
    EXPECT_EQ(Item("head")->mUseCount, 1);
    // Over the three calls chest goes 2, 1, 0, 0 and head 1, 0, 0, 0. Unlike DecrementUseOfGeom,
    // reaching 0 here doesn't remove the item.
    cache.DecrementUseOfFigure(id);
    cache.DecrementUseOfFigure(id);
    cache.DecrementUseOfFigure(id);
    EXPECT_EQ(Item("head")->mUseCount, 0);  // never below 0, and still listed
    EXPECT_EQ(cache.Count(), 2);
}

TEST_F(CacheTest, AnUnreadableFigureFileLeavesAPlaceholder)
{
    char path[256];
    std::snprintf(path, sizeof path, "%s", (folder / "missing.obj").c_str());
    const int32_t id = gCurGeomHandlerFigureID;
    // The load reports 1 although there is no such file, because the placeholder now stands for
    // it.
    ASSERT_EQ(cache.LoadFigureGeomsFromObjFile(path, 0), 1);
    ASSERT_EQ(cache.Count(), 1);
    QEGeomItem* star = cache.NthItem(1);
    EXPECT_STREQ(star->mName, "*");
    EXPECT_EQ(star->mFigureID, -1);
    EXPECT_EQ(gCurGeomHandlerFigureID, id);  // no figure id used
    for (const char* group : {"hip", "lHand", "anything"})
        EXPECT_EQ(cache.FindGeomByNameAndType(group, 0, 0, 0, 0, path, 0, 0), star->mGeom) << group;

    // Whole files: an unreadable one caches nothing, a readable one is named by its path.
    EXPECT_EQ(cache.LoadOneGeomFromObjFile((folder / "gone.obj").c_str(), 0), 0);
    const std::string prop = folder.Write("ball.obj", GeomHandlerBox("ball", 0, 1, 1));
    ASSERT_EQ(cache.LoadOneGeomFromObjFile(prop.c_str(), 0), 1);
    QEGeomItem* whole = Item(prop.c_str());
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->mFigureID, -1);
    EXPECT_GT(whole->mGeom->NumMaterials(), 0);  // the default material
    EXPECT_EQ(cache.LoadOneGeomFromObjFile(prop.c_str(), 0), 1);
    // The two items are the placeholder and the ball; the second load of the ball added nothing.
    EXPECT_EQ(cache.Count(), 2);

    // Idle items go, placeholders included; a held one stays.
    char body[256];
    std::snprintf(body, sizeof body, "%s", ThreePartFigure(folder, "body.obj").c_str());
    ASSERT_EQ(cache.LoadFigureGeomsFromObjFile(body, 0), 1);
    // Taking a use on head leaves it the only item with a count above 0, so the purge drops the
    // other four: the placeholder, the ball, hip and chest.
    cache.FindGeomByNameAndType("head", 0, 0, 0, 1, body, 0, 0);
    cache.PurgeUnused();
    ASSERT_EQ(cache.Count(), 1);
    EXPECT_STREQ(cache.NthItem(1)->mName, "head");
}

TEST_F(CacheTest, ResourceMeshesAndTheOffset)
{
    GEOM* mesh = GEOM_MakeOriginGeom(0.2f);
    EXPECT_EQ(cache.AddGeom(mesh, "box", kObjType, 128, 3), 1);
    EXPECT_TRUE(cache.ResLoaded(kObjType, 128));
    EXPECT_FALSE(cache.ResLoaded(kObjType, 129));
    EXPECT_EQ(cache.FindGeomByNameAndType("box", kObjType, 128, 1, 0, nullptr, 0, 0), mesh);
    // 12 is only the leading digits of 128, and must not match it.
    EXPECT_EQ(cache.FindGeomByNameAndType("box", kObjType, 12, 1, 0, nullptr, 0, 0), nullptr);
    EXPECT_EQ(cache.NthItem(1)->mVRefNum, 3);
    EXPECT_EQ(cache.NthItem(1)->mFigureID, -1);
    EXPECT_EQ(cache.Load1FigureGeomFromRsrc(nullptr, 0, 0), 0);
    // Disturbs the global offset first, so the values checked below can only come from the
    // constructor of another.
    gGeomHandlerOffset[1] = 5.0f;
    QEGeomHandler another;
    EXPECT_FLOAT_EQ(gGeomHandlerOffset[0], 0.0f);
    EXPECT_FLOAT_EQ(gGeomHandlerOffset[1], 0.3487f);
}

TEST_F(CacheTest, TheTestFigureReadsBackAsAssimpSeesIt)
{
    if (!testtools::HaveTool("assimp"))
        GTEST_SKIP() << "assimp-utils is not installed (tools/install-deps)";
    const std::string shipped =
        std::filesystem::path(XMLStringRes::DefaultFilePath()).parent_path().string() +
        "/Runtime/geometries/TestFigure/TestFigure.obj";
    ASSERT_TRUE(std::filesystem::exists(shipped)) << shipped;
    const Assimp whole = GeomHandlerAssimpInfo(shipped);
    ASSERT_TRUE(whole.ok) << whole.out;

    char path[256];
    std::snprintf(path, sizeof path, "%s", shipped.c_str());
    ASSERT_EQ(cache.LoadFigureGeomsFromObjFile(path, 1), 1);
    long faces = 0;
    // Starting with the bounds inside out lets the first part's values replace them in every axis.
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (int32_t i = 1; i <= cache.Count(); ++i) {
        QEGeomItem* item = cache.NthItem(i);
        // Each cached group goes out to its own OBJ file and is read back by the tool, so the
        // comparison covers both the splitting and the writer.
        const std::string out = folder / (std::string(item->mName) + ".obj");
        ASSERT_EQ(GEOM_WriteWavefrontObjFile(out.c_str(), item->mGeom), 1) << item->mName;
        const Assimp part = GeomHandlerAssimpInfo(out);
        ASSERT_TRUE(part.ok) << item->mName << part.out;
        // The whole file's own mesh of that name has as many faces.
        char mesh[300];
        // The tool's listing has the mesh name in brackets, then vertices / bones / faces.
        // Matching the closing bracket and the colon too keeps a name from matching inside a
        // longer one that merely starts with it.
        std::snprintf(mesh, sizeof mesh, "(%s): [", item->mName);
        const size_t at = whole.out.find(mesh);
        ASSERT_NE(at, std::string::npos) << whole.out;
        long vertices = 0, bones = 0, meshFaces = 0;
        ASSERT_EQ(std::sscanf(whole.out.c_str() + at + std::strlen(mesh), "%ld / %ld / %ld", &vertices,
                              &bones, &meshFaces),
                  3);
        EXPECT_EQ(part.faces, meshFaces) << item->mName;
        faces += part.faces;
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], part.lo[a]);
            hi[a] = std::max(hi[a], part.hi[a]);
        }
    }
    EXPECT_EQ(cache.Count(), 2);
    // With the per-group checks above, equal totals show that no face was lost or put in two
    // groups.
    EXPECT_EQ(faces, whole.faces);
    for (int a = 0; a < 3; ++a) {
        EXPECT_FLOAT_EQ(lo[a], whole.lo[a]) << a;
        EXPECT_FLOAT_EQ(hi[a], whole.hi[a]) << a;
    }
}

TEST(QEGeomHandlerUniverse, TheFirstUniverseMakesTheCache)
{
    // The pointer has to be null for the first universe to make a cache; the guard puts the
    // earlier one back at the end.
    Restore<QEGeomHandler*> saved(gGeomHandler);
    gGeomHandler = nullptr;
    {
        QEUniverse first(BPath(), kInstancedByApplication, nullptr);
        ASSERT_NE(gGeomHandler, nullptr);
        QEGeomHandler* made = gGeomHandler;
        {
            QEUniverse second(BPath(), kInstancedByApplication, nullptr);
            EXPECT_EQ(gGeomHandler, made);
        }
        // The second universe has been destroyed by now, and the cache has to outlive it because
        // the first still uses it.
        EXPECT_EQ(gGeomHandler, made);
        // Items left at the end go with their meshes.
        gGeomHandler->AddGeom(GEOM_MakeOriginGeom(0.1f), "left", 0, 0, 0);
    }
    EXPECT_EQ(gGeomHandler, nullptr);
}

}  // namespace
