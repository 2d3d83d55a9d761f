// The actor's export: what the host's enumerator receives (and what it does not), box display of
// dynamic actors, counting for mesh export and RenderMan text.
#include "QEngine/QEActor3D.h"

#include "Base/BMatrix.h"
#include "Plugin/KorvuSdk/KvrGeometryEnumerator.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One handover, copied at the moment of the call. The vertices are copied by value because the
// mesh holds the posed ones only while Geometry runs; reading them through the mesh pointer
// afterwards would give the local ones.
struct Received {
    std::string internalName, parent, figure;
    GEOM* mesh = nullptr;
    std::vector<VERTEX> verts;
    bool visible = false;
    VERTEX* vertexNormals = nullptr;
};

class RecordingEnumerator : public KvrGeometryEnumerator {
public:
    long Geometry(const char* internalName, const char*, const char* parentInternalName, const char*,
                  const char* figureInternalName, GEOM* mesh, VERTEX* vertexNormals, VERTEX*) override
    {
        Received r;
        r.internalName = internalName;
        // Parent and figure names may arrive as null, which a std::string cannot be built from, so
        // they are stored as empty. A check for "" therefore accepts both.
        r.parent = parentInternalName ? parentInternalName : "";
        r.figure = figureInternalName ? figureInternalName : "";
        r.mesh = mesh;
        r.verts.assign(mesh->verts, mesh->verts + mesh->numbVerts);
        // Read now, since the tests care about the flag as it stands during the call and not about
        // what is left on the mesh.
        r.visible = (mesh->flags & kGeomIncluded) != 0;
        r.vertexNormals = vertexNormals;
        got.push_back(r);
        // Runs before returning, so the hook sees the mesh with the vertices that were handed
        // over.
        if (onGeometry)
            onGeometry(mesh);
        return answer;
    }
    std::vector<Received> got;
    long answer = 0;
    std::function<void(GEOM*)> onGeometry;
};

// Members are destroyed in reverse order, so the scene goes before the cube and box that its
// actors point to.
struct ExportTest : ::testing::Test {
    // A posed actor of the cube, moved up by 5.
    QEActor3D* Add(const char* name, QESceneObject::ID id = QESceneObject::kBodyPartID)
    {
        QEActor3D* actor = new QEActor3D(id, &scene, nullptr);
        actor->SetInternalName(name);
        actor->SetName(name);
        scene.AddActorToEnd(actor, false, false);
        // Set directly and not through SetGeom, so no mesh cache takes part and several actors can
        // share the one cube.
        actor->mGeom = cube.get();
        EXPECT_TRUE(actor->InitDList());
        // The matrix must be in place before the world vertices are computed, or they would miss
        // the move.
        MAT_Translate(0.0f, 5.0f, 0.0f, actor->mFullWorldMatrix);
        actor->SetChanged(true);
        EXPECT_EQ(actor->ComputeWorldSpaceVerts(false), 0);
        return actor;
    }

    GeomPtr cube{MakeCube()};
    GeomPtr box{MakeCube()};
    QEScene scene{nullptr, nullptr};
    RecordingEnumerator enumerator;
};

TEST_F(ExportTest, TheEnumeratorGetsThePosedMeshAndTheMeshKeepsItsVertices)
{
    QEActor3D* hip = Add("hip");
    EXPECT_EQ(hip->EnumerateGeometry(), 0);  // no enumerator installed
    scene.mExportEnumerator = &enumerator;
    QEActor3D parent(QESceneObject::kBodyPartID, nullptr, nullptr);
    parent.SetInternalName("BODY");
    hip->mParent = &parent;
    // The address is kept, not the contents, so the later checks prove that the mesh has its very
    // own vertex array back.
    VERTEX* local = cube->verts;
    EXPECT_EQ(hip->EnumerateGeometry(), 0);
    // The parent is a local that dies before the scene does, so the link is cut before any ASSERT
    // can leave the test.
    hip->mParent = nullptr;
    ASSERT_EQ(enumerator.got.size(), 1u);
    const Received& r = enumerator.got[0];
    EXPECT_EQ(r.internalName, "hip");
    EXPECT_EQ(r.parent, "BODY");
    EXPECT_EQ(r.figure, "");
    EXPECT_EQ(r.mesh, cube.get());
    EXPECT_TRUE(r.visible);
    // Compared by address: the normals passed on are the edge list's own array.
    EXPECT_EQ(r.vertexNormals, hip->mEdgeList->vertNormals);
    ASSERT_EQ(r.verts.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(r.verts[i].y, local[i].y + 5.0f) << i;
    EXPECT_EQ(cube->verts, local);

    // The local vertices when asked.
    enumerator.mLocalVerts = 1;
    // Drawing also leads to the enumerator once one is installed, which is why the count goes from
    // 1 to 2 without a call to EnumerateGeometry.
    hip->DrawDList();
    ASSERT_EQ(enumerator.got.size(), 2u);
    EXPECT_FLOAT_EQ(enumerator.got[1].verts[0].y, local[0].y);
    EXPECT_EQ(cube->verts, local);

    // A non-zero answer is an error; the vertices still come back.
    enumerator.answer = 7;
    // The host's 7 is not passed through; the caller gets -1.
    EXPECT_EQ(hip->EnumerateGeometry(), -1);
    EXPECT_EQ(cube->verts, local);
}

TEST_F(ExportTest, SomeActorsAreNotHandedOver)
{
    scene.mExportEnumerator = &enumerator;
    QEActor3D* off = Add("off");
    off->mFlags |= kActorOff;
    const QESceneObject::ID kinds[] = {QESceneObject::kCameraID, 0x2c003b, 0x4c0040, 0x8c0041, 0x20c007a};
    std::vector<QEActor3D*> skipped = {off};
    for (QESceneObject::ID id : kinds)
        skipped.push_back(Add("helper", id));
    // A skipped actor returns 0 just as a delivered one does, so only the empty list below proves
    // that nothing was handed over.
    for (QEActor3D* actor : skipped)
        EXPECT_EQ(actor->EnumerateGeometry(), 0) << std::hex << actor->GetType();
    EXPECT_TRUE(enumerator.got.empty());

    // The ground is handed over both times. The option decides only whether the mesh is flagged as
    // included during the call.
    QEActor3D* ground = Add("GROUND", QESceneObject::kPropID);
    ground->EnumerateGeometry();
    enumerator.mOptions = kEnumGround;
    ground->EnumerateGeometry();
    ASSERT_EQ(enumerator.got.size(), 2u);
    EXPECT_FALSE(enumerator.got[0].visible);
    EXPECT_TRUE(enumerator.got[1].visible);
}

TEST_F(ExportTest, ADynamicActorInBoxDisplayArrivesAsTheBoxOfItsBounds)
{
    scene.mExportEnumerator = &enumerator;
    QEActor3D* cloth = Add("cloth");
    QEParm* dynamics = new QEParm(0x80001, &scene, nullptr);
    dynamics->IParm("cloth", 0, 91, cloth, 0);
    cloth->AddParm(dynamics);
    // A mesh other than the cube, so the pointer received tells which of the two was sent.
    cloth->mTrackingGeom = box.get();
    // Add ran this before the tracking mesh was set, so the display data and the world vertices
    // are made again.
    ASSERT_TRUE(cloth->InitDList());
    cloth->SetChanged(true);
    ASSERT_EQ(cloth->ComputeWorldSpaceVerts(false), 0);

    Restore<int32_t> boxes(gBoxesAlways);
    gBoxesAlways = 1;
    EXPECT_EQ(cloth->EnumerateGeometry(), 0);
    ASSERT_EQ(enumerator.got.size(), 1u);
    const Received& r = enumerator.got[0];
    EXPECT_EQ(r.mesh, box.get());
    // World bounds of the cube moved up by 5, corners in the box order.
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (int i = 0; i < cube->numbVerts; ++i) {
        const float p[3] = {cube->verts[i].x, cube->verts[i].y + 5.0f, cube->verts[i].z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    }
    ASSERT_EQ(r.verts.size(), 8u);
    // Each row picks the low (0) or high (1) bound per axis. Row 1, {1, 0, 1}, means high x, low
    // y, high z. The first four corners lie at high z, the last four at low z.
    const int corners[8][3] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},
                               {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int v = 0; v < 8; ++v) {
        EXPECT_FLOAT_EQ(r.verts[v].x, corners[v][0] ? hi[0] : lo[0]) << v;
        EXPECT_FLOAT_EQ(r.verts[v].y, corners[v][1] ? hi[1] : lo[1]) << v;
        EXPECT_FLOAT_EQ(r.verts[v].z, corners[v][2] ? hi[2] : lo[2]) << v;
    }
}

TEST_F(ExportTest, AnOutsideReaderSeesTheReceivedGeometry)
{
    if (!testtools::HaveTool("assimp"))
        GTEST_SKIP() << "assimp-utils is not installed (tools/install-deps)";
    TempFolder folder;
    const std::string path = folder / "hip.obj";
    scene.mExportEnumerator = &enumerator;
    // Written from inside the call. Writing after EnumerateGeometry returned would store the local
    // vertices, and both y bounds would be 5 too low.
    enumerator.onGeometry = [&](GEOM* mesh) { GEOM_WriteWavefrontObjFile(path.c_str(), mesh); };
    QEActor3D* hip = Add("hip");
    ASSERT_EQ(hip->EnumerateGeometry(), 0);
    // With -r assimp imports without post-processing, so the six quads stay six faces and are not
    // split into twelve triangles.
    const testtools::ToolResult r = testtools::RunTool({"assimp", "info", path, "-r"}, 60);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Faces:              6"), std::string::npos) << r.out;
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (int i = 0; i < cube->numbVerts; ++i) {
        const float p[3] = {cube->verts[i].x, cube->verts[i].y + 5.0f, cube->verts[i].z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    }
    char expected[160];
    // The spacing and the six decimals of %f have to match assimp's printed line exactly, as the
    // text is searched for literally.
    std::snprintf(expected, sizeof expected, "Minimum point      (%f %f %f)", lo[0], lo[1], lo[2]);
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
    std::snprintf(expected, sizeof expected, "Maximum point      (%f %f %f)", hi[0], hi[1], hi[2]);
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
}

TEST_F(ExportTest, CountingForExport)
{
    QEActor3D* hip = Add("hip");
    // Three of the counters start at 1 to show that counts are added to what is there and not
    // written over it.
    long triangles = 1, polygons = 1, vertices = 1, textureVertices = 0, maxSize = 0;
    EXPECT_EQ(hip->PrepareForExport(&triangles, &polygons, &vertices, &textureVertices, &maxSize), 3);
    EXPECT_EQ(triangles, 1);
    hip->mFlags |= kActorInSelection;
    EXPECT_EQ(hip->PrepareForExport(&triangles, &polygons, &vertices, &textureVertices, &maxSize), 0);
    // A polygon of n corners gives n - 2 triangles: 6 quads make 6 * 2 = 12.
    EXPECT_EQ(triangles, 1 + 12);
    EXPECT_EQ(polygons, 1 + 6);
    EXPECT_EQ(vertices, 1 + 8);
    EXPECT_EQ(maxSize, 4);

    GeomPtr pieces(MakeMeshFromLists({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}, {0, 1}}));
    QEActor3D flat(QESceneObject::kBodyPartID, nullptr, nullptr);
    // This actor is not selected either, yet the answers are 1 without a mesh and 2 before
    // InitDList, so both conditions are tested ahead of the selection, whose answer is 3.
    EXPECT_EQ(flat.PrepareForExport(&triangles, &polygons, &vertices, &textureVertices, &maxSize), 1);
    flat.mGeom = pieces.get();
    EXPECT_EQ(flat.PrepareForExport(&triangles, &polygons, &vertices, &textureVertices, &maxSize), 2);
    ASSERT_TRUE(flat.InitDList());
    flat.mFlags |= kActorInSelection;
    triangles = polygons = 0;
    EXPECT_EQ(flat.PrepareForExport(&triangles, &polygons, &vertices, &textureVertices, &maxSize), 0);
    EXPECT_EQ(triangles, 1);  // the two-corner polygon is not counted
    EXPECT_EQ(polygons, 1);
}

TEST(QEActor3DRib, AQuadIsWrittenAsTwoTrianglesOfItsOwnCorners)
{
    GeomPtr quad(MakeMeshFromLists({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}));
    QEActor3D actor(QESceneObject::kBodyPartID, nullptr, nullptr);
    actor.SetName("Plate");
    actor.mGeom = quad.get();
    ASSERT_TRUE(actor.InitDList());
    MAT_Translate(10.0f, 0.0f, 0.0f, actor.mFullWorldMatrix);
    char* text = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&text, &size);
    ASSERT_NE(file, nullptr);
    actor.WriteRIB(file);
    // The buffer and size of open_memstream are valid only after a flush or close, and the buffer
    // is then the caller's to free.
    std::fclose(file);
    const std::string rib(text, size);
    std::free(text);
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // check.
    EXPECT_EQ(rib.rfind("AttributeBegin\nAttribute \"identifier\" \"shadinggroup\" [\"Plate\"]\n", 0), 0u)
        << rib;
    // The quad is split as a fan from its first corner, into 0, 1, 2 and 0, 2, 3. The points are
    // in world space: x = 0 and 1 come out as 10 and 11.
    EXPECT_NE(rib.find("Polygon \"P\" [\n10.000000 0.000000 0.000000  11.000000 0.000000 0.000000  "
                       "11.000000 1.000000 0.000000] \"N\" [\n"),
              std::string::npos)
        << rib;
    EXPECT_NE(rib.find("Polygon \"P\" [\n10.000000 0.000000 0.000000  11.000000 1.000000 0.000000  "
                       "10.000000 1.000000 0.000000] \"N\" [\n"),
              std::string::npos)
        << rib;
    size_t polygons = 0;
    for (size_t at = rib.find("Polygon "); at != std::string::npos; at = rib.find("Polygon ", at + 1))
        ++polygons;
    EXPECT_EQ(polygons, 2u);
    // 13 is the length of "AttributeEnd" plus its newline, so nothing may follow the closing line.
    EXPECT_EQ(rib.substr(rib.size() - 13), "AttributeEnd\n");
}

}  // namespace
