// Posed geometry handed to the host: the export enumerator's copies, tessellation, texture
// coordinates, hair (populated, as pyramids), unified meshes per figure and their failures, the
// actors left out, the engine's own meshes with flags 0, OBJ files read back by assimp, and the
// figure wrapper's unified mesh.
#include "Base/BGeom.h"
#include "Base/BMemory.h"
#include "MEngine/source/MEMaterial.h"
#include "Plugin/KorvuSdk/KvrActor.h"
#include "Plugin/KorvuSdk/KvrFigure.h"
#include "Plugin/KorvuSdk/QEGeometryExportEnumerator.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEHairGrowthGroup.h"
#include "QEngine/QEHairProp.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelShaderNode.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QEScene.h"
#include "tests/KorvuSdk/AssertCounter.h"
#include "tests/KorvuSdk/SceneFixtures.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// What one Geometry call received.
struct Call {
    // A null parent or figure name is stored as the text "(null)", which keeps it apart from an
    // empty string. A null internalName or name becomes an empty string instead.
    std::string internalName, name, parentInternal, parentName, figure;
    GEOM* mesh = nullptr;                          // valid only during the call
    GeomPtr kept;                                  // a copy made by the test
    int32_t lines = 0, triangles = 0, larger = 0;  // live polygons by corner count
    int32_t tverts = -1;
    T_VERTEX firstTVert{-1, -1};
    bool exported = false;  // the mesh's export bit
};

// Records each mesh it is handed, in order of arrival. Counts and flags are taken inside the call
// because the mesh may be gone afterwards. With keep set it also stores a copy, with writeTo set
// it also writes an OBJ file, and answer is what the enumerator gets back.
struct Host : KvrGeometryEnumerator {
    long Geometry(const char* internalName, const char* name, const char* parentInternalName,
                  const char* parentName, const char* figureInternalName, GEOM* mesh, VERTEX* vertexNormals,
                  VERTEX* polygonNormals) override
    {
        Call c;
        c.internalName = internalName ? internalName : "";
        c.name = name ? name : "";
        c.parentInternal = parentInternalName ? parentInternalName : "(null)";
        c.parentName = parentName ? parentName : "(null)";
        c.figure = figureInternalName ? figureInternalName : "(null)";
        c.mesh = mesh;
        c.exported = (mesh->flags & kGeomIncluded) != 0;
        for (int32_t p = 0; p < mesh->numbElems; ++p) {
            const ELEMENT* e = mesh->Elem(p);
            // Deleted polygons stay in the element array, so numbElems alone can exceed the live
            // count. The three counters together give the live polygons.
            if (e->flags & kElemDeleted)
                continue;
            if (e->type == kElemLine)
                ++c.lines;
            else if (e->numCorners == 3)
                ++c.triangles;
            else
                ++c.larger;
        }
        // Without a texture block tverts stays at -1, so a missing block and an empty one, which
        // gives 0, can be told apart.
        if (mesh->tex) {
            c.tverts = mesh->tex->numbTVerts;
            if (c.tverts > 0)
                c.firstTVert = mesh->tex->tverts[0];
        }
        // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile
        // in a function that returns long.
        EXPECT_NE(vertexNormals, nullptr) << c.internalName;
        EXPECT_NE(polygonNormals, nullptr) << c.internalName;
        // The copy belongs to kept and lives as long as the recorded call, so tests that compare
        // vertices must read kept and not mesh.
        if (keep)
            c.kept.reset(GEOM_Copy(mesh, 3));
        if (writeTo)
            GEOM_WriteWavefrontObjFile((*writeTo + "/" + std::to_string(calls.size()) + ".obj").c_str(),
                                       mesh);
        // Pushed after the file is written, because the file name uses the size before the push:
        // the first mesh goes to 0.obj and is calls[0]. The assimp test relies on that match.
        calls.push_back(std::move(c));
        return answer;
    }
    // Gives the first call with that name, or null. The pointer leads into the calls vector, so
    // another enumeration into the same host can leave it dangling.
    const Call* Find(const std::string& internalName) const
    {
        for (const Call& c : calls) {
            if (c.internalName == internalName)
                return &c;
        }
        return nullptr;
    }
    std::vector<Call> calls;
    long answer = 0;
    bool keep = false;
    const std::string* writeTo = nullptr;
};

// Builds the free props and hair that the tests add to the figure scene. The helpers hand new
// props and hair groups to the engine scene's lists and keep plain pointers to them.
struct GeometryTest : FigureSceneTest {
    // A free prop of that name with a 2 x 2 quad skin at height y (no texture coordinates), its
    // polygons in the group "Scalp".
    QEActor3D* AddProp(const char* name, float y)
    {
        // Nine vertices in rows of three, so the vertex at column x and row z has index z * 3 + x.
        // The first quad is {0, 3, 4, 1} and the last, at x = 1 and z = 1, is {4, 7, 8, 5}.
        std::vector<VERTEX> v;
        std::vector<std::vector<int32_t>> polys;
        for (int z = 0; z <= 2; ++z)
            for (int x = 0; x <= 2; ++x)
                v.push_back({0.1f * x, y, 0.1f * z});
        for (int z = 0; z < 2; ++z)
            for (int x = 0; x < 2; ++x)
                polys.push_back({z * 3 + x, (z + 1) * 3 + x, (z + 1) * 3 + x + 1, z * 3 + x + 1});
        GEOM* skin = MakeMeshFromLists(v, polys);
        // AddHair gives its growth group this same name, which ties the hair to these polygons.
        // Change one and the other has to follow.
        for (int p = 0; p < skin->numbElems; ++p)
            GEOM_GroupAddElem(skin, "Scalp", p, nullptr);
        QEScene* engine = scene.EngineScene();
        QEActor3D* prop = new QEActor3D(QESceneObject::kPropID, engine, nullptr);
        prop->SetInternalName(name);
        prop->SetName(name);
        engine->AddActorToEnd(prop, false, false);
        EXPECT_EQ(prop->SetGeom(skin, nullptr, false), 0);
        // Marks the mesh as the prop's own; the helper keeps no other owner for it.
        prop->mOwnsGeom = true;
        prop->ApplyParms();
        // The stale bit is set before the call so that the world-space vertices are worked out
        // from the mesh and parameters just set.
        prop->mFlags |= kActorWorldVertsStale;
        prop->ComputeWorldSpaceVerts(false);
        return prop;
    }
    // A free prop "head" and the hair growing on it.
    QEHairProp* AddHair()
    {
        // The group needs its name, its base actor and its hair settings before GrowGuides runs,
        // and mHairProp is read after it. The inventory then takes in the prop and its hair before
        // a test enumerates the scene.
        head = AddProp("head", 0.5f);
        QEScene* engine = scene.EngineScene();
        group = new QEHairGrowthGroup();
        engine->mHairGroups.push_back(group);
        std::strcpy(group->mName, "Scalp");
        group->SetBaseActor(head);
        group->mVertsPerHair = 4;
        group->mPopulationDensity = 50.0f;
        EXPECT_EQ(group->GrowGuides(), 0);
        EXPECT_EQ(scene.DoInventory(), 0);
        return group->mHairProp;
    }
    // Hair grown from every polygon of the figure's chest, three vertices a hair; null when the
    // guides cannot grow.
    QEHairGrowthGroup* GrowChestHair(QEActor3D* chest)
    {
        // Puts the whole chest in the group, so no polygon is left without hair. The helper does
        // not run the inventory: callers follow it with DoInventory or QuerySceneHierarchy.
        for (int p = 0; p < chest->mGeom->numbElems; ++p)
            GEOM_GroupAddElem(chest->mGeom, "ChestHair", p, nullptr);
        auto* chestGroup = new QEHairGrowthGroup();
        scene.EngineScene()->mHairGroups.push_back(chestGroup);
        std::strcpy(chestGroup->mName, "ChestHair");
        chestGroup->SetBaseActor(chest);
        chestGroup->mVertsPerHair = 3;
        // On failure the group still stays in the scene's list; the null only tells the test that
        // it has no hair to look at.
        return chestGroup->GrowGuides() == 0 ? chestGroup : nullptr;
    }
    // Gathers the mesh pointers of the scene's own actor list and of each figure's list, so a test
    // can tell by address whether a host was given an engine mesh or a copy.
    std::set<GEOM*> EngineMeshes()
    {
        std::set<GEOM*> out;
        QEScene* engine = scene.EngineScene();
        // These lists count from 1, so the loop runs up to and including Count().
        for (int32_t i = 1; i <= engine->mActorList.Count(); ++i)
            out.insert(engine->mActorList.NthItem(i)->mGeom);
        for (int32_t f = 1; f <= engine->mFigureList.Count(); ++f) {
            QEFigure* figure = engine->mFigureList.NthItem(f);
            for (int32_t i = 1; i <= figure->mActorList.Count(); ++i)
                out.insert(figure->mActorList.NthItem(i)->mGeom);
        }
        return out;
    }
    // Returns the chest of Figure 1. The names sit in local arrays because the lookup takes
    // non-const char pointers. It is asked for "chest", while the enumeration reports the same
    // actor as "chest:1".
    QEActor3D* Engine()
    {
        char figure[] = "Figure 1";
        char part[] = "chest";
        return scene.FindActorByInternalName(figure, part);
    }
    // Both are null until AddHair runs.
    QEActor3D* head = nullptr;
    QEHairGrowthGroup* group = nullptr;
};

// The flags 25 are 1 + 8 + 16. Hair is the one kind of mesh that stays as lines here; the others
// must come out as triangles.
TEST_F(GeometryTest, TheApplicationsFlagsGiveTriangulatedCopiesWithTextureCoordinatesAndPopulatedHair)
{
    QEHairProp* hair = AddHair();
    ASSERT_NE(hair, nullptr);
    // Taken before the enumeration, so that a larger line count in the exported strands can be put
    // down to the populated hairs.
    const int32_t guides = hair->mGeom->numbElems;
    Host host;
    ASSERT_EQ(scene.EnumerateGeometries(&host, 25, 3), 0);
    EXPECT_EQ(host.mOptions, 25u);
    const std::set<GEOM*> engine = EngineMeshes();
    ASSERT_NE(host.Find("chest:1"), nullptr);
    ASSERT_NE(host.Find("head"), nullptr);
    const Call* strands = host.Find(hair->GetInternalName());
    ASSERT_NE(strands, nullptr);
    for (const Call& c : host.calls) {
        SCOPED_TRACE(c.internalName);
        // Compares addresses and does not read through them, since the recorded mesh pointers are
        // no longer valid here.
        EXPECT_EQ(engine.count(c.mesh), 0u) << "a copy";
        EXPECT_GE(c.tverts, 1);
        if (&c == strands)
            continue;
        EXPECT_EQ(c.larger, 0) << "triangulated";
        EXPECT_GT(c.triangles, 0);
    }
    EXPECT_GT(strands->lines, guides) << "the guides and populated hairs";
    EXPECT_EQ(strands->triangles + strands->larger, 0);
    const Call* skin = host.Find("head");
    // AddProp builds its mesh without texture coordinates. The exported copy still carries one
    // entry, at (0, 0), so a host can count on at least one.
    EXPECT_EQ(skin->tverts, 1) << "the skin had no texture coordinates";
    EXPECT_EQ(skin->firstTVert.u, 0.0f);
    EXPECT_EQ(skin->firstTVert.v, 0.0f);
    EXPECT_GT(host.Find("chest:1")->tverts, 1) << "the figure's own";
    EXPECT_EQ(host.Find("chest:1")->figure, "Figure 1");
    EXPECT_EQ(host.Find("chest:1")->parentInternal, "hip:1");
}

TEST_F(GeometryTest, FlagsChooseWhichActorsArrive)
{
    QEHairProp* hair = AddHair();
    // Enumerates with a fresh host for each flag word and returns the internal names that arrived.
    // A set is enough, as these checks are about presence and not order.
    auto names = [&](long flags) {
        Host host;
        EXPECT_EQ(scene.EnumerateGeometries(&host, flags, 3), 0);
        std::set<std::string> out;
        for (const Call& c : host.calls)
            out.insert(c.internalName);
        return out;
    };
    const std::set<std::string> plain = names(1);
    EXPECT_EQ(plain.count(hair->GetInternalName()), 0u) << "hair only with flag 8";
    EXPECT_EQ(plain.count("GROUND"), 0u);
    EXPECT_EQ(plain.count("chest:1"), 1u);
    EXPECT_EQ(names(1 | 8).count(hair->GetInternalName()), 1u);
    // This prop differs from the one called "head" in name and height, yet it is held back without
    // flag 128. The pairs below check that for separate meshes (1) and for unified ones (4).
    AddProp("GROUND", 0.0f);
    ASSERT_EQ(scene.DoInventory(), 0);
    EXPECT_EQ(names(1 | 8).count("GROUND"), 0u) << "the ground only with flag 128";
    EXPECT_EQ(names(4 | 8).count("GROUND"), 0u);
    EXPECT_EQ(names(1 | 128).count("GROUND"), 1u);
    EXPECT_EQ(names(4 | 128).count("GROUND"), 1u);
    // The bit is set on the engine's actor itself, so it stays in force for each enumeration until
    // it is cleared at the end of the test.
    Engine()->mFlags |= kActorOff;
    EXPECT_EQ(names(1 | 8 | 128).count("chest:1"), 0u) << "switched off";
    EXPECT_EQ(names(4 | 8 | 128).count("chest:1"), 0u);
    Engine()->mFlags &= ~kActorOff;
}

// With no flags the host gets the engine's pointers, so a host that changed such a mesh would
// change the scene. No export enumerator may stay registered on the scene afterwards.
TEST_F(GeometryTest, FlagsZeroHandOverTheEnginesOwnMeshes)
{
    Host host;
    ASSERT_EQ(scene.EnumerateGeometries(&host, 0, 3), 0);
    ASSERT_FALSE(host.calls.empty());
    const std::set<GEOM*> engine = EngineMeshes();
    for (const Call& c : host.calls)
        EXPECT_EQ(engine.count(c.mesh), 1u) << c.internalName;
    EXPECT_EQ(scene.EngineScene()->mExportEnumerator, nullptr);
}

TEST_F(GeometryTest, UnifiedMeshesArriveOncePerFigureUnderTheRootsNames)
{
    AddHair();
    // The first pass takes the pieces one by one to get the expected numbers: the sum of the
    // figure's polygons, and the count of meshes that belong to no figure.
    Host pieces;
    ASSERT_EQ(scene.EnumerateGeometries(&pieces, 8, 3), 0);
    int32_t figurePolygons = 0;
    size_t freeCalls = 0;
    for (const Call& c : pieces.calls) {
        // The mesh pointer is tested for null but not followed; the counts were taken during the
        // call.
        if (c.figure == "Figure 1")
            figurePolygons += c.mesh ? c.lines + c.triangles + c.larger : 0;
        else
            ++freeCalls;
    }
    Host unified;
    // Flag 4 joins the figure's pieces. If two parts had 6 and 4 polygons, one mesh with 10 would
    // have to arrive. The hair here grows on a free prop, so it counts among the free meshes in
    // both passes.
    ASSERT_EQ(scene.EnumerateGeometries(&unified, 4 | 8, 3), 0);
    size_t figureCalls = 0;
    for (const Call& c : unified.calls) {
        if (c.figure != "Figure 1")
            continue;
        ++figureCalls;
        EXPECT_EQ(c.internalName, "BODY:1");
        // The joined mesh goes by the figure's root actor, in both its internal name and its
        // display name.
        EXPECT_EQ(c.name, scene.EngineScene()->GetFigureByInternalName("Figure 1")->mRootActor->GetName());
        EXPECT_EQ(c.lines + c.triangles + c.larger, figurePolygons);
    }
    EXPECT_EQ(figureCalls, 1u);
    EXPECT_EQ(unified.calls.size() - figureCalls, freeCalls) << "actors of no figure one by one";
}

// Pieces fed straight to an export enumerator.
struct PieceHost : KvrGeometryEnumerator {
    long Geometry(const char*, const char*, const char*, const char*, const char* figure, GEOM* mesh, VERTEX*,
                  VERTEX*) override
    {
        // A null figure is stored as an empty string here, unlike in Host, and the last checks of
        // the test below look for that.
        figures.push_back(figure ? figure : "");
        polygons.push_back(mesh->numbElems);
        return answer;
    }
    std::vector<std::string> figures;
    std::vector<int32_t> polygons;
    long answer = 0;
};

// Sets the included bit because the exporter passes over a mesh without it. The caller owns the
// result.
GEOM* Quad(float y)
{
    GEOM* g = MakeMeshFromLists({{0, y, 0}, {1, y, 0}, {1, y, 1}, {0, y, 1}}, {{0, 1, 2, 3}});
    g->flags |= kGeomIncluded;
    return g;
}

// Follows the exporter's state by hand. Pieces of one figure pile up until a piece of another
// figure arrives or DoUniMesh is called, and they are dropped once the host has accepted the
// joined mesh.
TEST(QEGeometryExportEnumerator, AHostRefusingTheUnifiedMeshKeepsThePiecesAndBlocksTheNextFigure)
{
    PieceHost host;
    host.answer = -1;
    QEGeometryExportEnumerator exporter(nullptr, nullptr, &host, 4, 3);
    EXPECT_EQ(exporter.DoUniMesh(), 0) << "nothing pending";
    GeomPtr a(Quad(0)), b(Quad(1)), c(Quad(2)), skipped(Quad(3));
    // With the bit cleared, this piece is answered with 0 but not stored, which is why the count
    // below is 2 after three calls.
    skipped->flags &= ~kGeomIncluded;
    VERTEX normals[4] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    EXPECT_EQ(exporter.Geometry("a", "a", nullptr, nullptr, "F", a.get(), normals, normals), 0);
    EXPECT_EQ(exporter.Geometry("s", "s", nullptr, nullptr, "F", skipped.get(), normals, normals), 0);
    EXPECT_EQ(exporter.Geometry("b", "b", nullptr, nullptr, "F", b.get(), normals, normals), 0);
    EXPECT_EQ(exporter.PieceCount(), 2);
    EXPECT_TRUE(host.figures.empty()) << "pieces wait for the figure's end";
    // A piece of G ends figure F, so the exporter first offers F's two quads as one mesh. The host
    // answers -1, that answer comes back, and the piece of G is not taken.
    EXPECT_EQ(exporter.Geometry("c", "c", nullptr, nullptr, "G", c.get(), normals, normals), -1);
    ASSERT_EQ(host.polygons.size(), 1u);
    EXPECT_EQ(host.polygons[0], 2);
    EXPECT_EQ(host.figures[0], "F");
    // The host still refuses, so a direct call fails too, this time with the exporter's own code
    // -3. The pieces stay, so the hand-over can be tried again.
    EXPECT_EQ(exporter.DoUniMesh(), -3);
    EXPECT_EQ(exporter.PieceCount(), 2) << "kept, freed with the enumerator";

    host.answer = 0;
    // Once the host accepts, the same two pieces go out and the list is empty, which clears the
    // way for figure G.
    EXPECT_EQ(exporter.DoUniMesh(), 0);
    EXPECT_EQ(exporter.PieceCount(), 0);
    EXPECT_EQ(exporter.Geometry("c", "c", nullptr, nullptr, "G", c.get(), normals, normals), 0);
    // A piece without a figure goes straight to the host even though G's piece is still waiting,
    // and it does not push G out.
    EXPECT_EQ(exporter.Geometry("a", "a", nullptr, nullptr, nullptr, a.get(), normals, normals), 0);
    EXPECT_EQ(host.figures.back(), "") << "an actor of no figure at once";
    EXPECT_EQ(exporter.DoUniMesh(), 0);
    EXPECT_EQ(host.figures.back(), "G");
}

// The root width is the upper range value times the maximum scale, 1.0 * 0.004 = 0.004. The tip
// width is the lower value times the minimum scale, 0.5 * 0.002 = 0.001. Without a group the
// defaults 0.005 and 0.002 apply.
TEST_F(GeometryTest, HairTurnsIntoPyramidsOfTheGroupsWidthsOrTheDefaults)
{
    QEHairProp* hair = AddHair();
    group->mWidthRange[0] = 0.5f;
    group->mWidthRange[1] = 1.0f;
    group->SetHairWidthMinScale(0.002f);
    group->SetHairWidthMaxScale(0.004f);
    struct Case {
        const char* name;
        bool withGroup;
        float root, tip;
    };
    for (const Case& c : {Case{"group", true, 0.004f, 0.001f}, Case{"no group", false, 0.005f, 0.002f}}) {
        SCOPED_TRACE(c.name);
        // Taking the group off the prop selects the default widths. It is put back after the loop.
        hair->mGrowthGroup = c.withGroup ? group : nullptr;
        Host strands;
        strands.keep = true;
        ASSERT_EQ(scene.EnumerateGeometries(&strands, 8, 3), 0);
        const Call* plain = strands.Find(hair->GetInternalName());
        ASSERT_NE(plain, nullptr);
        GEOM* expected = nullptr;
        // The expected mesh is extruded from the plain strands of the first pass, so both sides
        // start from the same lines and the widths are what the comparison tests.
        ASSERT_EQ(GEOM_ExtrudePyramidal(plain->kept.get(), c.root, c.tip, 3, true, true, &expected), 0);
        GeomPtr owned(expected);
        Host pyramids;
        pyramids.keep = true;
        ASSERT_EQ(scene.EnumerateGeometries(&pyramids, 8 | 32, 3), 0);
        const Call* got = pyramids.Find(hair->GetInternalName());
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->lines, 0);
        ASSERT_EQ(got->kept->numbVerts, expected->numbVerts);
        ASSERT_EQ(got->kept->numbElems, expected->numbElems);
        for (int32_t i = 0; i < expected->numbVerts; ++i) {
            EXPECT_NEAR(got->kept->verts[i].x, expected->verts[i].x, 1e-6f) << i;
            EXPECT_NEAR(got->kept->verts[i].z, expected->verts[i].z, 1e-6f) << i;
        }
    }
    hair->mGrowthGroup = group;
}

TEST_F(GeometryTest, EveryExportedMeshReadsBackInAssimpAsItsTriangles)
{
    // The check needs an outside program, so it is skipped and not failed where that program is
    // absent.
    if (!testtools::HaveTool("assimp"))
        GTEST_SKIP() << "assimp is not installed";
    AddHair();
    TempFolder folder;
    const std::string path = folder.Path();
    Host host;
    // The host keeps a pointer to path, so path has to outlive the enumeration.
    host.writeTo = &path;
    ASSERT_EQ(scene.EnumerateGeometries(&host, 25, 3), 0);
    const std::regex faces(R"(Faces:\s*(\d+))");
    const std::regex types(R"(Primitive Types:\s*([a-z ]+))");
    // The index doubles as the file name. Skipped strands still use up their number, so the later
    // files stay matched to their calls.
    for (size_t i = 0; i < host.calls.size(); ++i) {
        const Call& c = host.calls[i];
        if (c.lines > 0)
            continue;  // strands are lines, not meshes
        SCOPED_TRACE(c.internalName);
        // The -r switch asks for a raw import without post-processing, so the face count is that
        // of the file as written.
        const testtools::ToolResult info =
            testtools::RunTool({"assimp", "info", path + "/" + std::to_string(i) + ".obj", "-r"});
        ASSERT_EQ(info.status, 0) << info.out;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(info.out, m, faces)) << info.out;
        EXPECT_EQ(std::stoi(m[1]), c.triangles);
        ASSERT_TRUE(std::regex_search(info.out, m, types)) << info.out;
        // The pattern takes in letters and spaces, so it may catch more than the one word. The
        // first nine characters are exactly "triangles".
        EXPECT_EQ(std::string(m[1]).substr(0, 9), "triangles") << info.out;
    }
}

TEST_F(GeometryTest, TheFiguresOwnUnifiedMeshJoinsItsBodyParts)
{
    // Has to come first: it builds the wrapper tree from which Figures() is read.
    scene.QuerySceneHierarchy();
    KvrFigure* figure = scene.Figures()[0];
    QEActor3D* hip = scene.FindActorByInternalName(const_cast<char*>("Figure 1"), const_cast<char*>("hip"));
    QEActor3D* chest =
        scene.FindActorByInternalName(const_cast<char*>("Figure 1"), const_cast<char*>("chest"));
    GEOM* mesh = figure->CreateUnimesh(true);
    ASSERT_NE(mesh, nullptr);
    GEOM* h = hip->mGeom;
    GEOM* c = chest->mGeom;
    // The parts are joined end to end, hip first and chest second, so the hip's counts are the
    // offsets of the chest's data in the checks that follow.
    EXPECT_EQ(mesh->numbVerts, h->numbVerts + c->numbVerts);
    EXPECT_EQ(mesh->numbElems, h->numbElems + c->numbElems);
    ASSERT_EQ(mesh->numbSets, h->numbSets + c->numbSets);
    // Corner entries are vertex indices, so the chest's are shifted by the hip's vertex count.
    // With 100 hip vertices, a chest corner that pointed at vertex 5 would now point at 105.
    for (int32_t s = 0; s < c->numbSets; ++s)
        EXPECT_EQ(mesh->sets[h->numbSets + s], c->sets[s] + h->numbVerts);
    // firstCorner is an index into the corner array, so it is shifted by the hip's number of
    // corners and not by its vertices.
    EXPECT_EQ(mesh->Elem(h->numbElems)->firstCorner, c->Elem(0)->firstCorner + h->numbSets);
    // Compares bytes: the vertices must be exact copies of the chest's posed, world-space ones.
    EXPECT_EQ(
        std::memcmp(mesh->verts + h->numbVerts, chest->WorldSpaceVerts(), sizeof(VERTEX) * c->numbVerts), 0);
    for (int32_t p = 0; p < mesh->numbElems; ++p) {
        // A polygon's first corner decides its owner. Below the hip's vertex count it is the hip,
        // from there on the chest.
        const int32_t first = mesh->sets[mesh->Elem(p)->firstCorner];
        EXPECT_STREQ(figure->QueryActorInternalNameFromPolyId(mesh, p),
                     first < h->numbVerts ? hip->GetInternalName() : chest->GetInternalName())
            << p;
    }
    // Polygon numbers run from 0 to numbElems - 1, so numbElems is the first one out of range.
    EXPECT_EQ(figure->QueryActorInternalNameFromPolyId(mesh, mesh->numbElems), nullptr);
    EXPECT_EQ(figure->QueryActorInternalNameFromPolyId(nullptr, 0), nullptr);
    EXPECT_EQ(figure->UpdateUnimesh(), 0);
    // The counter is read here and compared by difference, so failures counted earlier do not
    // matter.
    const unsigned long before = FailedInternalChecks();
    // The call answers with the mesh that already exists and records one failed check, even though
    // the argument asks for the other kind of mesh.
    EXPECT_EQ(figure->CreateUnimesh(false), mesh) << "a second mesh is refused";
    EXPECT_EQ(FailedInternalChecks(), before + 1);
    const int32_t first = mesh->sets[0];
    // numbVerts is the smallest index that is out of range. The query has to give null and record
    // a failed check. The corner is put back before the mesh is used again.
    mesh->sets[0] = mesh->numbVerts;  // a corner beyond the vertices
    EXPECT_EQ(figure->QueryActorInternalNameFromPolyId(mesh, 0), nullptr);
    EXPECT_EQ(FailedInternalChecks(), before + 2);
    mesh->sets[0] = first;
    figure->FreeUnimesh();

    // Possible only after FreeUnimesh, since an existing mesh would be returned instead. With
    // false the result is the figure's own mesh and not a separate one.
    GEOM* engine = figure->CreateUnimesh(false);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine, figure->Figure()->mUniMeshGeom);
    // Any other mesh is read with the engine's offsets: a polygon starting at the chest's first
    // vertex names the chest, one starting just before it does not.
    const int32_t chestFirst = chest->mUniMeshVertexOffset;
    ASSERT_GT(chestFirst, 0);
    // Three vertices from chestFirst on are just enough for the first polygon. With chestFirst =
    // 100 there are 103 vertices, and the two polygons use 100 to 102 and 99 to 101.
    std::vector<VERTEX> probeVerts(static_cast<size_t>(chestFirst) + 3, VERTEX{0, 0, 0});
    GeomPtr probe(MakeMeshFromLists(probeVerts, {{chestFirst, chestFirst + 1, chestFirst + 2},
                                                 {chestFirst - 1, chestFirst, chestFirst + 1}}));
    EXPECT_STREQ(figure->QueryActorInternalNameFromPolyId(probe.get(), 0), chest->GetInternalName());
    EXPECT_STRNE(figure->QueryActorInternalNameFromPolyId(probe.get(), 1), chest->GetInternalName());
    EXPECT_EQ(figure->UpdateUnimesh(), 0);
    figure->FreeUnimesh();
    EXPECT_EQ(figure->Figure()->mUniMeshGeom, nullptr);
    // A wrapper made without a figure gives null.
    EXPECT_EQ(KvrFigure().CreateUnimesh(true), nullptr);
}

}  // namespace

namespace {

// Walks GetRootColor through its failures in order. Each step supplies the one thing the last call
// lacked, so the code moves from -1 for no prop down to -7 for an input of the wrong type, and
// then to 0.
TEST_F(GeometryTest, HairPropWrappersReadTheirGroupAndTheHairNodesColours)
{
    QEHairProp* hair = AddHair();
    ASSERT_NE(hair, nullptr);
    KvrHairProp wrapper(hair);
    EXPECT_EQ(wrapper.Type(), kSOHairProp);
    group->mWidthRange[0] = 0.25f;
    group->mWidthRange[1] = 0.75f;
    EXPECT_EQ(wrapper.SetRootWidthScale(0.004f), 0);
    EXPECT_EQ(wrapper.SetTipWidthScale(0.002f), 0);
    // The widths are the raw range values, upper for the root and lower for the tip. They are not
    // multiplied by the scale, which would give 0.75 * 0.004 = 0.003.
    EXPECT_EQ(wrapper.RootWidth(), 0.75f);
    EXPECT_EQ(wrapper.TipWidth(), 0.25f);
    EXPECT_EQ(wrapper.RootWidthScale(), 0.004f);
    EXPECT_EQ(wrapper.TipWidthScale(), 0.002f);
    EXPECT_EQ(wrapper.NumbPopHairs(), group->NumbPopHairs(true));

    COLOR4 c{9, 9, 9, 9};
    KvrHairProp none;
    EXPECT_EQ(none.GetRootColor(c), -1);
    EXPECT_EQ(none.SetRootWidthScale(1), -1);
    EXPECT_EQ(none.RootWidth(), 0.0f);
    // The wrapper looks the group up through the prop on each call, so removing it shows at once:
    // setters and colours give -2, widths give 0.
    hair->mGrowthGroup = nullptr;
    EXPECT_EQ(wrapper.GetRootColor(c), -2);
    EXPECT_EQ(wrapper.SetTipWidthScale(1), -2);
    EXPECT_EQ(wrapper.TipWidth(), 0.0f);
    hair->mGrowthGroup = group;

    // The prop's own list is kept because the test's material dies with its unique_ptr at the end
    // of the test. Left in place, the prop would point at a destroyed material.
    MEMaterial* own = hair->mMaterials;  // put back before the prop goes
    hair->mMaterials = nullptr;
    EXPECT_EQ(wrapper.GetRootColor(c), -3);
    std::unique_ptr<MEMaterial> material(new MEMaterial(1, nullptr));
    material->SetInternalName("Hair");
    hair->mMaterials = material.get();
    EXPECT_EQ(wrapper.GetRootColor(c), -4);
    auto* tree = new QEQuenfelShaderTree(material.get());
    material->mShaderTree = tree;
    QEQuenfelShaderNode* node = QEQuenfelInterface::CreateShaderNode("image_map");
    ASSERT_NE(node, nullptr);
    node->SetInternalName("Other");
    tree->AddNode(node);
    // A node exists, but it is found by its internal name, and "Other" does not match. Renaming it
    // to "Hair" moves the failure on to the missing input.
    EXPECT_EQ(wrapper.GetRootColor(c), -5);
    node->SetInternalName("Hair");
    EXPECT_EQ(wrapper.GetRootColor(c), -6);
    QEQuenfelInput* root = node->CreateInput("Root_Color", static_cast<SMP_InputType>(4), 0, 0, 0, "Root");
    EXPECT_EQ(wrapper.GetRootColor(c), -7) << "a texture input, not a colour";
    // Changing the type on the same input turns the refusal into a result. The three values become
    // r, g and b, and alpha is set to 1 over the 9 that c held.
    root->mType = 1;
    root->mValues[0] = 0.2f;
    root->mValues[1] = 0.3f;
    root->mValues[2] = 0.4f;
    ASSERT_EQ(wrapper.GetRootColor(c), 0);
    EXPECT_EQ(c.r, 0.2f);
    EXPECT_EQ(c.g, 0.3f);
    EXPECT_EQ(c.b, 0.4f);
    EXPECT_EQ(c.a, 1.0f);
    // The tip has an input of its own, so a working root colour does not help: the code is back to
    // -6 until Tip_Color is created.
    EXPECT_EQ(wrapper.GetTipColor(c), -6);
    node->CreateInput("Tip_Color", static_cast<SMP_InputType>(2), 1, 0.5f, 0, "Tip");
    ASSERT_EQ(wrapper.GetTipColor(c), 0);
    EXPECT_EQ(c.g, 0.5f);
    hair->mMaterials = own;
}

}  // namespace

namespace {

// Hair grown on a figure's chest carries the figure's name to the host just when flag 32 turns it
// into pyramids. As plain strands it arrives with a null figure, even though the engine's prop
// knows its figure.
TEST_F(GeometryTest, AFiguresHairNamesItsFigureOnlyAsPyramids)
{
    QEActor3D* chest = Engine();
    QEHairGrowthGroup* chestGroup = GrowChestHair(chest);
    ASSERT_NE(chestGroup, nullptr);
    QEHairProp* hair = chestGroup->mHairProp;
    ASSERT_NE(hair, nullptr);
    ASSERT_EQ(hair->mFigure, chest->mFigure);
    ASSERT_EQ(scene.DoInventory(), 0);
    struct Case {
        long flags;
        const char* figure;
        bool separate;
    };
    // In the last case the pyramids belong to the figure and unified meshes are asked for, so they
    // go into the figure's mesh and no call bears the hair's name. The empty figure text there is
    // not compared.
    for (const Case& c : {Case{25, "(null)", true}, Case{25 | 32, "Figure 1", true},
                          Case{4 | 8, "(null)", true}, Case{4 | 8 | 32, "", false}}) {
        SCOPED_TRACE(c.flags);
        Host host;
        ASSERT_EQ(scene.EnumerateGeometries(&host, c.flags, 3), 0);
        const Call* got = host.Find(hair->GetInternalName());
        EXPECT_EQ(got != nullptr, c.separate);
        if (got) {
            EXPECT_EQ(got->figure, c.figure);
        }
    }
}

// Checks that the hair bit alone decides whether strands arrive, whichever other bits stand beside
// it, and that populating them is a separate choice.
TEST_F(GeometryTest, AFiguresHairIsHiddenOrShownByItsBitAlone)
{
    QEActor3D* chest = Engine();
    QEHairGrowthGroup* chestGroup = GrowChestHair(chest);
    ASSERT_NE(chestGroup, nullptr);
    QEHairProp* hair = chestGroup->mHairProp;
    ASSERT_NE(hair, nullptr);
    ASSERT_EQ(scene.DoInventory(), 0);
    // The yardstick for populated: a line count above the number of guides means that hairs were
    // added between them.
    const int32_t guides = hair->mGeom->numbElems;
    struct Case {
        const char* name;
        long flags;
        bool shown;
        bool populated;
    };
    const Case cases[] = {
        {"tessellated, hair left out", kEnumTessellate, false, false},
        {"unified, hair left out", kEnumUnified, false, false},
        {"hair alone", kEnumHair, true, false},
        {"the figure layer's word", kEnumTessellate | kEnumHair | kEnumPopulateHair, true, true},
        {"unified with hair", kEnumUnified | kEnumHair, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host host;
        ASSERT_EQ(scene.EnumerateGeometries(&host, c.flags, 3), 0);
        EXPECT_EQ(host.mOptions, static_cast<uint32_t>(c.flags));
        const Call* strands = host.Find(hair->GetInternalName());
        // Fatal on purpose, because the checks below read through strands when hair is expected.
        ASSERT_EQ(strands != nullptr, c.shown);
        if (strands != nullptr) {
            EXPECT_EQ(strands->figure, "(null)") << "a figure's hair names it only as pyramids";
            EXPECT_EQ(strands->triangles + strands->larger, 0);
            EXPECT_EQ(strands->lines > guides, c.populated);
        }
        // The hair's turn leaves the other meshes tessellated as asked.
        for (const Call& other : host.calls) {
            // Comparing addresses leaves out the strands. When they are hidden, strands is null
            // and each recorded mesh is checked.
            if ((c.flags & kEnumTessellate) != 0 && &other != strands) {
                EXPECT_EQ(other.larger, 0) << other.internalName;
            }
        }
    }
    // The engine's own meshes: the host sees the hair's export bit clear, and skips it.
    Host engine;
    // With flags 0 the hair does arrive, though no hair bit is set. The host has to read the
    // mesh's export bit, which is clear for the hair and set for the chest.
    ASSERT_EQ(scene.EnumerateGeometries(&engine, 0, 3), 0);
    const Call* own = engine.Find(hair->GetInternalName());
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->exported);
    ASSERT_NE(engine.Find("chest:1"), nullptr);
    EXPECT_TRUE(engine.Find("chest:1")->exported);
}

}  // namespace

namespace {

// Counts the meshes the export enumerator copies, and copies them as it would.
long gMeshCopies = 0;
// A plain function with a global counter, handed to the exporter in place of its usual copier. The
// result is a real copy, so the export itself runs as before.
GEOM* CountingCopy(GEOM* mesh, int32_t how)
{
    ++gMeshCopies;
    return GEOM_Copy(mesh, how);
}

TEST_F(GeometryTest, EachExportedMeshIsCopiedOncePerEnumeration)
{
    QEHairProp* hair = AddHair();
    QEScene* engine = scene.EngineScene();
    // The enumeration as EnumerateGeometries runs it, with the counting copier.
    auto run = [&](long flags, Host& host) {
        gMeshCopies = 0;
        QEGeometryExportEnumerator exporter(&scene, engine, &host, flags, 3);
        exporter.SetMeshCopier(CountingCopy);
        engine->mExportEnumerator = &exporter;
        engine->ComputeScene(false);
        engine->DrawDList(0);
        engine->mExportEnumerator = nullptr;
        // Hands over the last figure, which has no following piece to push it out. With nothing
        // waiting it simply returns 0.
        EXPECT_EQ(exporter.DoUniMesh(), 0);
        // The exporter's own tally also includes the extruded hair, which never passes through the
        // copier. This scene has a single hair prop, hence the 1 when flag 32 is set.
        EXPECT_EQ(exporter.Copies(), gMeshCopies + ((flags & 32) ? 1 : 0)) << flags;
        return gMeshCopies;
    };
    Host each;
    const long copies = run(25, each);
    // One copy for each mesh handed over; a second copy of any mesh on the way would break the
    // equality.
    EXPECT_EQ(copies, static_cast<long>(each.calls.size()));
    Host pyramids;
    // If the host received 5 meshes, 4 would be copies and the fifth the pyramids, which are a new
    // mesh already.
    const long pyramidCopies = run(8 | 32, pyramids);
    EXPECT_EQ(pyramidCopies, static_cast<long>(pyramids.calls.size()) - 1)
        << "the hair is extruded, not copied";
    EXPECT_NE(pyramids.Find(hair->GetInternalName()), nullptr);
    Host unified;
    // Both flag words let the same actors through, so the number of copies matches the first run.
    // Joining then leaves the host with fewer calls.
    const long pieces = run(4 | 8, unified);
    EXPECT_EQ(pieces, static_cast<long>(each.calls.size())) << "one copy per piece";
    EXPECT_LT(unified.calls.size(), each.calls.size());
}

}  // namespace

namespace {

TEST_F(GeometryTest, ASecondQueryRebuildsTheTreeWithItsHairPropWrappers)
{
    // One hair on a free prop and one on a figure, so the query has to make wrappers for hair in
    // both parts of the tree.
    QEHairProp* freeHair = AddHair();
    ASSERT_NE(freeHair, nullptr);
    QEActor3D* chest = Engine();
    QEHairGrowthGroup* chestGroup = GrowChestHair(chest);
    ASSERT_NE(chestGroup, nullptr);
    QEHairProp* figureHair = chestGroup->mHairProp;
    ASSERT_NE(figureHair, nullptr);

    // Every wrapper of the tree with its kind and parent, as text; and the hair props' wrappers.
    auto tree = [&](std::vector<KvrActor*>& hairWrappers) {
        hairWrappers.clear();
        std::string out;
        auto actor = [&](KvrActor* a) {
            out += std::string(a->InternalName()) + ":" + std::to_string(a->Type()) + "<" +
                   (a->Parent() ? a->Parent()->InternalName() : "-") + "> ";
            // Picks out the hair by its engine actor and not by the wrapper's type, so the type
            // can be checked on its own below.
            if (a->Actor() == freeHair || a->Actor() == figureHair)
                hairWrappers.push_back(a);
        };
        for (KvrFigure* figure : scene.Figures()) {
            out += std::string("[") + figure->InternalName() + "] ";
            for (KvrActor* a : figure->Actors())
                actor(a);
        }
        for (KvrActor* a : scene.FreeActors())
            actor(a);
        return out;
    };
    scene.QuerySceneHierarchy();
    std::vector<KvrActor*> firstHair;
    const std::string first = tree(firstHair);
    ASSERT_EQ(firstHair.size(), 2u) << first;
    std::vector<QEActor3D*> hairActors;
    for (KvrActor* a : firstHair) {
        EXPECT_EQ(a->Type(), kSOHairProp);
        EXPECT_NE(a->Parent(), nullptr) << "the hair hangs from its skin";
        // The engine actors are saved because the wrappers in firstHair do not survive the next
        // query.
        hairActors.push_back(a->Actor());
    }
    // A null figure name is used here to look up an actor that belongs to no figure.
    EXPECT_EQ(scene.QueryActorByInternalName(nullptr, freeHair->GetInternalName())->Actor(), freeHair);
    // The first tree's wrappers are gone (the leak checker sees the rest); the new ones wrap the
    // same actors.
    scene.QuerySceneHierarchy();
    std::vector<KvrActor*> secondHair;
    // The helper empties secondHair before filling it. As both trees read the same, the two hair
    // lists are in the same order and can be compared by index.
    EXPECT_EQ(tree(secondHair), first);
    ASSERT_EQ(secondHair.size(), 2u);
    for (size_t i = 0; i < secondHair.size(); ++i) {
        EXPECT_EQ(secondHair[i]->Actor(), hairActors[i]);
        EXPECT_EQ(secondHair[i]->Type(), kSOHairProp);
    }
}

}  // namespace
