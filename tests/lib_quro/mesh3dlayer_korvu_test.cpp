// Figure layers: a 3D layer on a figure scene of the shipped test figure, opened through the
// figure engine.
#include "lib_quro/mesh3dlayer.h"

#include "Base/BGeom.h"
#include "Plugin/KorvuSdk/KvrParm.h"
#include "Plugin/KorvuSdk/KvrScene.h"
#include "lib_quro/animval.h"
#include "lib_quro/korvuactorgroup.h"
#include "lib_quro/korvugeometryenumerator.h"
#include "lib_quro/qurodoc.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_filestream.h"
#include "rv_base/rv_memstream.h"
#include "rv_platform/rv_app.h"
#include "rv_platform/rv_backend_headless.h"
#include "rv_scripting/rv_lua.h"
#include "tests/common/document_section.h"
#include "tests/common/failing_calls.h"
#include "tests/common/run_tool.h"
#include "tests/common/saved_environment.h"
#include "tests/common/temp_folder.h"
#include "tests/common/test_seed.h"
#include "tests/common/tree_paths.h"
#include "tests/common/working_folder.h"
#include "tests/lib_quro/layer_text_util.h"
#include "tests/lib_quro/mesh3d_layer_util.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <numeric>
#include <poll.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ShippedScene()
{
    return std::string(static_cast<const char*>(RV_App::AppDir())) + "/3d/Runtime/scenes/TestFigure.ws3";
}

struct Bounds {
    RV_Vector3 lo, hi;
};

Bounds BoundsOf(const M_Mesh3D& mesh)
{
    Bounds b{mesh.Point(0), mesh.Point(0)};
    for (int i = 1; i < mesh.CountPoints(); ++i) {
        const RV_Vector3 p = mesh.Point(i);
        b.lo = RV_Vector3(std::min(b.lo.x, p.x), std::min(b.lo.y, p.y), std::min(b.lo.z, p.z));
        b.hi = RV_Vector3(std::max(b.hi.x, p.x), std::max(b.hi.y, p.y), std::max(b.hi.z, p.z));
    }
    return b;
}

std::vector<RV_Vector3> PointsOf(const M_Mesh3D& mesh)
{
    std::vector<RV_Vector3> out;
    for (int i = 0; i < mesh.CountPoints(); ++i)
        out.push_back(mesh.Point(i));
    return out;
}

// The points in scene units: each layer scales by the bounds of its import's pose.
std::vector<RV_Vector3> ScenePointsOf(const Mesh3DLayer& layer)
{
    std::vector<RV_Vector3> out;
    const RV_Vector3 o = layer.NormOffset();
    const float s = layer.NormScale();
    for (const RV_Vector3& p : PointsOf(*const_cast<Mesh3DLayer&>(layer).Mesh()))
        out.emplace_back(p.x / s - o.x, p.y / s - o.y, p.z / s - o.z);
    return out;
}

float LargestMove(const std::vector<RV_Vector3>& a, const std::vector<RV_Vector3>& b)
{
    float most = 0.0f;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        most = std::max(
            {most, std::fabs(a[i].x - b[i].x), std::fabs(a[i].y - b[i].y), std::fabs(a[i].z - b[i].z)});
    return most;
}

int GroupIndex(Mesh3DLayer& layer, const char* internal)
{
    for (int g = 0; g < layer.CountKorvuActorGroups(); ++g) {
        if (layer.GetKorvuActorGroup(g)->fInternalName == internal)
            return g;
    }
    return -1;
}

int ParameterIndex(KorvuActorGroup* group, const char* name)
{
    for (int i = 0; i < group->CountParameters(); ++i) {
        if (std::string(group->ParameterName(i)) == name)
            return i;
    }
    return -1;
}

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

RVi_HeadlessBackend* Headless()
{
    return dynamic_cast<RVi_HeadlessBackend*>(RVi_GetBackend());
}

// Every test works on its own copy of the scene (a disk save writes the overrides into it) with
// the application folder left to its default and private engine preferences. The scene belongs to
// the document figure.vlmr beside it, which the tests that save write.
struct FigureLayerTest : ::testing::Test {
    FigureLayerTest() : env({"XDG_CONFIG_HOME"})
    {
        setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        QuroGlobals::KorvuAppDir = "";
        QuroGlobals::KorvuUnsupportedEditions[0] = "";
        QuroGlobals::KorvuUnsupportedEditions[1] = "";
        QuroGlobals::KorvuBigBangWarning = false;
        scene = folder.File("TestFigure.ws3");
        fs::copy_file(ShippedScene(), scene);
    }
    ~FigureLayerTest() override
    {
        QuroGlobals::KorvuAppDir = "";
        QuroGlobals::KorvuUnsupportedEditions[0] = "";
        QuroGlobals::KorvuBigBangWarning = false;
        RV_Lua::ClearConsoleLog();
    }
    // A layer of a new document at the frame rate, showing the scene.
    Mesh3DLayer* OpenLayer(float fps = 30.0f)
    {
        auto* layer = new Mesh3DLayer();
        doc = mesh3dlayertest::DocumentWith(layer, 240, 180);
        doc->SetFps(fps);
        layer->SetSourceMesh(scene.c_str());
        layer->SetSceneOwner(folder.File("figure.vlmr").c_str());
        return layer;
    }

    SavedEnvironment env;
    TempFolder config;
    TempFolder folder;
    std::string scene;
    std::unique_ptr<QuroDoc> doc;
};

TEST_F(FigureLayerTest, TheDefaultApplicationFolderIsOurOwnSharedData)
{
    EXPECT_EQ(std::string(static_cast<const char*>(QuroGlobals::KorvuAppFolder())),
              std::string(static_cast<const char*>(RV_App::AppDir())) + "/3d");
    EXPECT_TRUE(fs::exists(std::string(static_cast<const char*>(QuroGlobals::KorvuAppFolder())) +
                           "/StringTables.xml"));
    QuroGlobals::KorvuAppDir = "/some/other/folder";
    EXPECT_STREQ(QuroGlobals::KorvuAppFolder(), "/some/other/folder");
}

// After import the mesh fits a cube of edge 1 about the origin, its longest side exactly 1, and
// the box mesh is placed by the same offset and scale.
TEST_F(FigureLayerTest, ImportScalesBothMeshesIntoOneUnitCube)
{
    Mesh3DLayer* layer = OpenLayer();
    ASSERT_TRUE(layer->IsKorvuLayer());
    const M_Mesh3D& mesh = *layer->Mesh();
    // Two boxes of six sides, triangulated.
    EXPECT_EQ(mesh.CountFaces(), 24);
    ASSERT_GT(mesh.CountPoints(), 0);
    const Bounds b = BoundsOf(mesh);
    const float extent = std::max({b.hi.x - b.lo.x, b.hi.y - b.lo.y, b.hi.z - b.lo.z});
    EXPECT_NEAR(extent, 1.0f, 1e-6f);
    for (float centre : {b.lo.x + b.hi.x, b.lo.y + b.hi.y, b.lo.z + b.hi.z})
        EXPECT_NEAR(centre, 0.0f, 1e-6f);
    // The figure stands 0.35 units tall and 0.2 wide in the scene.
    EXPECT_NEAR(layer->NormScale(), 1.0f / 0.35f, 1e-4f);
    EXPECT_NEAR(b.hi.x - b.lo.x, 0.2f / 0.35f, 1e-4f);

    ASSERT_NE(layer->BoxMesh(), nullptr);
    ASSERT_GT(layer->BoxMesh()->CountPoints(), 0);
    // The box-mode geometry is placed by the same offset and scale: centred like the figure
    // (which is symmetric in x and z) and inside the unit cube.
    const Bounds box = BoundsOf(*layer->BoxMesh());
    EXPECT_NEAR(box.lo.x + box.hi.x, 0.0f, 1e-5f);
    EXPECT_NEAR(box.lo.z + box.hi.z, 0.0f, 1e-5f);
    for (float v : {box.lo.x, box.lo.y, box.lo.z})
        EXPECT_GE(v, -0.5f - 1e-5f);
    for (float v : {box.hi.x, box.hi.y, box.hi.z})
        EXPECT_LE(v, 0.5f + 1e-5f);
    EXPECT_GT(box.hi.y - box.lo.y, 0.5f);

    EXPECT_FALSE(layer->f3DOptions.fMaterialEdges);
    EXPECT_FLOAT_EQ(layer->f3DOptions.fCreaseAngle, 1.0471976f);
    EXPECT_EQ(layer->LayerDuration(), 30);
    // Every face names its actor's group; the engine material comes after the mesh's own.
    const int hip = GroupIndex(*layer, "hip:1");
    const int chest = GroupIndex(*layer, "chest:1");
    ASSERT_GE(hip, 0);
    ASSERT_GE(chest, 0);
    int hipFaces = 0, chestFaces = 0;
    for (int f = 0; f < mesh.CountFaces(); ++f) {
        hipFaces += mesh.Face(f)->groupTag == hip;
        chestFaces += mesh.Face(f)->groupTag == chest;
        EXPECT_GE(mesh.Face(f)->matID, 1);
    }
    EXPECT_EQ(hipFaces, 12);
    EXPECT_EQ(chestFaces, 12);
    const M_Material3D* skin = layer->Mesh()->Material(mesh.Face(0)->matID);
    EXPECT_EQ(skin->color.r, 230);  // 0.9 of the scene's diffuse colour
    EXPECT_EQ(skin->color.g, 184);
    EXPECT_EQ(skin->color.b, 153);
    EXPECT_EQ(skin->color.a, 255);
    EXPECT_FLOAT_EQ(skin->edgeWidth, 1.0f / 180.0f);
}

// The layer follows the timeline: the chest leans between the first and the last frame while
// the hip stays; a frame beyond the scene's end keeps the last pose.
TEST_F(FigureLayerTest, TheSceneFollowsTheLayersFrame)
{
    Mesh3DLayer* layer = OpenLayer();
    ASSERT_TRUE(layer->IsKorvuLayer());
    const std::vector<RV_Vector3> first = PointsOf(*layer->Mesh());
    const std::vector<RV_Vector3> firstBox = PointsOf(*layer->BoxMesh());
    layer->SetCurFrame(29);
    EXPECT_EQ(layer->SceneFrame(), 29);
    const std::vector<RV_Vector3> last = PointsOf(*layer->Mesh());
    ASSERT_EQ(first.size(), last.size());
    EXPECT_GT(LargestMove(first, last), 0.05f);
    EXPECT_GT(LargestMove(firstBox, PointsOf(*layer->BoxMesh())), 0.05f);
    const int hip = GroupIndex(*layer, "hip:1");
    for (int f = 0; f < layer->Mesh()->CountFaces(); ++f) {
        const M_Face3D* face = layer->Mesh()->Face(f);
        if (face->groupTag != hip)
            continue;
        for (int p : {face->p1, face->p2, face->p3})
            EXPECT_LT(LargestMove({first[static_cast<size_t>(p)]}, {last[static_cast<size_t>(p)]}), 1e-5f);
    }
    layer->SetCurFrame(200);
    EXPECT_EQ(layer->SceneFrame(), 29);
    EXPECT_EQ(LargestMove(last, PointsOf(*layer->Mesh())), 0.0f);
    layer->SetCurFrame(0);
    EXPECT_LT(LargestMove(first, PointsOf(*layer->Mesh())), 1e-5f);
}

TEST_F(FigureLayerTest, SceneFramesFollowTheFrameRates)
{
    Mesh3DLayer* layer = OpenLayer(24.0f);
    ASSERT_TRUE(layer->IsKorvuLayer());
    // 30 scene frames at 30 fps last 24 frames of 24.
    EXPECT_EQ(layer->LayerDuration(), 24);
    const struct {
        int frame, offset, scene;
    } rows[] = {{0, 0, 0}, {12, 0, 15}, {1, 0, 1}, {2, 0, 3}, {10, 2, 15}, {24, 0, 30}};
    for (const auto& row : rows) {
        layer->SetTimingOffset(row.offset);
        EXPECT_EQ(layer->KorvuFrame(row.frame), row.scene) << row.frame << " + " << row.offset;
    }
    layer->SetTimingOffset(0);
}

TEST_F(FigureLayerTest, TheDocumentsLastFrameShowsTheScenesLastFrame)
{
    // At 24 fps document frame 24 maps to scene frame 30, one past the scene's last (29): it shows
    // frame 29, as document frame 23 (28.75, rounded) does and as a layer opened there does, not
    // the pose shown before.
    const auto pointsAt = [this](std::initializer_list<int> frames) {
        Mesh3DLayer* layer = OpenLayer(24.0f);
        EXPECT_TRUE(layer->IsKorvuLayer());
        for (int frame : frames)
            layer->SetCurFrame(frame);
        EXPECT_EQ(layer->SceneFrame(), 29);
        return ScenePointsOf(*layer);
    };
    const std::vector<RV_Vector3> wandered = pointsAt({6, 30, 24});
    const std::vector<RV_Vector3> fresh = pointsAt({24});
    const std::vector<RV_Vector3> before = pointsAt({23});
    ASSERT_EQ(wandered.size(), fresh.size());
    EXPECT_LT(LargestMove(wandered, fresh), 1e-5f);
    EXPECT_LT(LargestMove(before, fresh), 1e-5f);

    Mesh3DLayer* six = OpenLayer(24.0f);
    six->SetCurFrame(6);
    EXPECT_GT(LargestMove(ScenePointsOf(*six), fresh), 0.05f) << "frame 6's pose is not kept";
}

// Channels made from the scene: keys converted to document frames with their interpolation, a
// parameter without keys as one key at frame 0 of its frame-0 value.
TEST_F(FigureLayerTest, ParameterChannelsStartFromTheScenesKeys)
{
    Mesh3DLayer* layer = OpenLayer(24.0f);
    ASSERT_TRUE(layer->IsKorvuLayer());
    KorvuActorGroup* chest = layer->GetKorvuActorGroup(GroupIndex(*layer, "chest:1"));
    ASSERT_NE(chest, nullptr);
    ASSERT_TRUE(chest->HasActor());
    const int side = ParameterIndex(chest, "Side-Side");
    const int twist = ParameterIndex(chest, "Twist");
    const int bend = ParameterIndex(chest, "Bend");
    ASSERT_GE(side, 0);
    ASSERT_GE(twist, 0);
    ASSERT_GE(bend, 0);
    EXPECT_EQ(chest->PrimaryParameterID(), bend);

    std::vector<_Kvrkey> keys{{0, 2, 1.0f}, {15, 4, 5.0f}, {30, 1, -3.0f}};
    chest->KorvuParm(twist)->SetKeys(keys);
    AnimVal* channel = chest->Parameter(twist, true);
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(channel->CountKeys(), 3);
    const struct {
        int frame;
        float value;
        int mode;
    } expected[] = {{0, 1.0f, 0}, {12, 5.0f, 3}, {24, -3.0f, 1}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(channel->GetKeyWhen(k), expected[k].frame);
        EXPECT_FLOAT_EQ(channel->GetValue(expected[k].frame), expected[k].value);
        EXPECT_EQ(channel->GetKeyInterpMode(expected[k].frame), expected[k].mode);
    }
    EXPECT_EQ(chest->Parameter(twist, false), channel);

    std::vector<_Kvrkey> none;
    KvrParm* bendParm = chest->KorvuParm(bend);
    bendParm->SetKeys(none);
    float atZero = -999.0f;
    bendParm->GetFrameValue(0.0f, atZero);
    AnimVal* unkeyed = chest->Parameter(bend, true);
    ASSERT_NE(unkeyed, nullptr);
    EXPECT_EQ(unkeyed->CountKeys(), 1);
    EXPECT_EQ(unkeyed->GetKeyWhen(0), 0);
    EXPECT_FLOAT_EQ(unkeyed->GetValue(0), atZero);
    EXPECT_EQ(layer->CountOverrideKorvuParms(), 2);
}

// Out-of-range indices answer the console's errors with their fixed results.
TEST_F(FigureLayerTest, OutOfRangeParametersReportToTheConsole)
{
    Mesh3DLayer* layer = OpenLayer();
    ASSERT_TRUE(layer->IsKorvuLayer());
    KorvuActorGroup* chest = layer->GetKorvuActorGroup(GroupIndex(*layer, "chest:1"));
    ASSERT_NE(chest, nullptr);
    const int n = chest->CountParameters();
    ASSERT_GT(n, 0);
    const struct {
        const char* message;
        bool (*call)(KorvuActorGroup*, int);
    } rows[] = {
        {"KorvuActorGroup::KorvuParm - out of range",
         [](KorvuActorGroup* g, int i) { return !g->KorvuParm(i); }},
        {"KorvuActorGroup::ParameterName - out of range",
         [](KorvuActorGroup* g, int i) { return *g->ParameterName(i) == '\0'; }},
        {"KorvuActorGroup::ParameterMinVal - out of range",
         [](KorvuActorGroup* g, int i) { return g->ParameterMinVal(i) == -1.0f; }},
        {"KorvuActorGroup::ParameterMaxVal - out of range",
         [](KorvuActorGroup* g, int i) { return g->ParameterMaxVal(i) == 1.0f; }},
        {"KorvuActorGroup::Parameter - out of range",
         [](KorvuActorGroup* g, int i) { return !g->Parameter(i, true); }},
    };
    for (const auto& row : rows) {
        for (int index : {-1, n}) {
            RV_Lua::ClearConsoleLog();
            EXPECT_TRUE(row.call(chest, index)) << row.message << " " << index;
            EXPECT_NE(std::string(RV_Lua::ConsoleLog()).find(row.message), std::string::npos) << index;
        }
    }
    EXPECT_EQ(layer->GetOverrideKorvuParm(0), nullptr);
    ASSERT_NE(chest->Parameter(0, true), nullptr);
    EXPECT_EQ(layer->GetOverrideKorvuParm(0), chest->Parameter(0, false));
    EXPECT_EQ(layer->GetOverrideKorvuParm(1), nullptr);
}

// An override keyed in the document poses the scene, survives a save and a load, and a save to
// a disk file writes it into the scene file as keys.
TEST_F(FigureLayerTest, OverridesPoseTheSceneAndRoundTrip)
{
    Mesh3DLayer* layer = OpenLayer();
    ASSERT_TRUE(layer->IsKorvuLayer());
    const int chestIndex = GroupIndex(*layer, "chest:1");
    KorvuActorGroup* chest = layer->GetKorvuActorGroup(chestIndex);
    const int side = ParameterIndex(chest, "Side-Side");
    ASSERT_GE(side, 0);
    const std::vector<RV_Vector3> before = PointsOf(*layer->Mesh());
    AnimVal* channel = chest->Parameter(side, true);
    ASSERT_NE(channel, nullptr);
    channel->SetValue(0, -35.0f);
    channel->SetValue(20, 10.0f);
    layer->SetCurFrame(0);
    EXPECT_GT(LargestMove(before, PointsOf(*layer->Mesh())), 0.05f) << "the override leans the chest";
    const std::vector<RV_Vector3> posed = ScenePointsOf(*layer);

    const std::string saved = folder.File("figure.vlmr");
    {
        RV_FileStream out;
        ASSERT_EQ(out.Open(saved.c_str(), false), 0);
        layer->Save(&out);
        out.Close();
    }
    std::stringstream text;
    text << std::ifstream(saved).rdbuf();
    EXPECT_NE(text.str().find("num_override_parms 1"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("\"Figure 1\" \"chest:1\" \"Chest\" " + std::to_string(side)),
              std::string::npos)
        << text.str();
    EXPECT_EQ(text.str().find("\nmesh"), std::string::npos) << "a figure layer writes no mesh";

    // The scene file now holds the override's keys at scene frames 0 and 20.
    std::stringstream sceneText;
    sceneText << std::ifstream(scene).rdbuf();
    EXPECT_NE(sceneText.str().find("k  20  10"), std::string::npos);
    EXPECT_NE(sceneText.str().find("k  0  -35"), std::string::npos);

    auto* again = new Mesh3DLayer();
    std::unique_ptr<QuroDoc> doc2 = mesh3dlayertest::DocumentWith(again, 240, 180);
    doc2->SetFps(30.0f);
    {
        RV_FileStream in;
        ASSERT_EQ(in.Open(saved.c_str(), true), 0);
        in.SetVersion(gProjFileVersion);
        ASSERT_TRUE(again->Load(&in)) << in.ErrorMessage();
    }
    ASSERT_TRUE(again->IsKorvuLayer());
    ASSERT_EQ(again->CountOverrideKorvuParms(), 1);
    AnimVal* loaded = again->GetOverrideKorvuParm(0);
    ASSERT_NE(loaded, nullptr);
    // The scene's own key at frame 29 and the two set here.
    ASSERT_EQ(loaded->CountKeys(), channel->CountKeys());
    for (int k = 0; k < channel->CountKeys(); ++k) {
        EXPECT_EQ(loaded->GetKeyWhen(k), channel->GetKeyWhen(k));
        EXPECT_FLOAT_EQ(loaded->GetValue(loaded->GetKeyWhen(k)), channel->GetValue(channel->GetKeyWhen(k)));
    }
    EXPECT_FLOAT_EQ(loaded->GetValue(0), -35.0f);
    EXPECT_FLOAT_EQ(loaded->GetValue(20), 10.0f);
    again->SetCurFrame(0);
    EXPECT_LT(LargestMove(posed, ScenePointsOf(*again)), 1e-5f);
}

TEST_F(FigureLayerTest, AChangedSceneFileIsOpenedAgain)
{
    Mesh3DLayer* layer = OpenLayer();
    ASSERT_TRUE(layer->IsKorvuLayer());
    KorvuActorGroup* chest = layer->GetKorvuActorGroup(GroupIndex(*layer, "chest:1"));
    ASSERT_NE(chest->Parameter(0, true), nullptr);
    ASSERT_EQ(layer->CountOverrideKorvuParms(), 1);
    layer->UpdateExternalDependencies();
    EXPECT_EQ(layer->CountOverrideKorvuParms(), 1) << "an unchanged file stays open";
    fs::last_write_time(scene, fs::last_write_time(scene) + std::chrono::seconds(5));
    layer->UpdateExternalDependencies();
    ASSERT_TRUE(layer->IsKorvuLayer());
    EXPECT_EQ(layer->CountOverrideKorvuParms(), 0) << "the layer's own overrides went with the old scene";
    EXPECT_GE(GroupIndex(*layer, "chest:1"), 0);
    EXPECT_EQ(layer->Mesh()->CountFaces(), 24);
}

// Undo goes back past the drag that made an override: the channel goes, the parameter has the
// scene's keys again, the figure stands as before and the parameter is no longer marked; redo
// brings the override, its pose and its mark back.
TEST_F(FigureLayerTest, UndoTakesBackANewOverrideAndItsPose)
{
    Mesh3DLayer* layer = OpenLayer();
    ASSERT_TRUE(layer->IsKorvuLayer());
    KorvuActorGroup* chest = layer->GetKorvuActorGroup(GroupIndex(*layer, "chest:1"));
    const int side = ParameterIndex(chest, "Side-Side");
    ASSERT_GE(side, 0);
    std::vector<_Kvrkey> sceneKeys;
    chest->KorvuParm(side)->GetKeys(sceneKeys);
    const std::vector<RV_Vector3> standing = PointsOf(*layer->Mesh());

    doc->PrepUndo(layer);
    AnimVal* channel = chest->Parameter(side, true);
    ASSERT_NE(channel, nullptr);
    // The figure panel marks the parameter its drag keys.
    chest->fSelectedParameter = side;
    channel->SetValue(0, -45.0f);
    layer->UpdateKorvuParameters(false);
    const std::vector<RV_Vector3> leaning = PointsOf(*layer->Mesh());
    ASSERT_GT(LargestMove(standing, leaning), 0.05f);

    doc->Undo();
    EXPECT_EQ(layer->CountOverrideKorvuParms(), 0);
    EXPECT_LT(LargestMove(standing, PointsOf(*layer->Mesh())), 1e-5f);
    chest = layer->GetKorvuActorGroup(GroupIndex(*layer, "chest:1"));
    EXPECT_EQ(chest->fSelectedParameter, -1) << "the mark goes back with the step";
    std::vector<_Kvrkey> restored;
    chest->KorvuParm(side)->GetKeys(restored);
    ASSERT_EQ(restored.size(), sceneKeys.size());
    for (size_t k = 0; k < restored.size(); ++k) {
        EXPECT_EQ(restored[k].frame, sceneKeys[k].frame);
        EXPECT_FLOAT_EQ(restored[k].value, sceneKeys[k].value);
    }

    doc->Redo();
    ASSERT_EQ(layer->CountOverrideKorvuParms(), 1);
    EXPECT_FLOAT_EQ(layer->GetOverrideKorvuParm(0)->GetValue(0), -45.0f);
    EXPECT_EQ(chest->fSelectedParameter, side);
    EXPECT_LT(LargestMove(leaning, PointsOf(*layer->Mesh())), 1e-5f);
}

// A disk save writes the overrides into the scene file; that newer file is the layer's own work, so
// the next check for changed files (the window's activation) keeps the scene and its overrides.
TEST_F(FigureLayerTest, TheLayersOwnSaveIsNoChangedSceneFile)
{
    fs::last_write_time(scene, fs::file_time_type::clock::now() - std::chrono::seconds(30));
    Mesh3DLayer* layer = OpenLayer();
    ASSERT_TRUE(layer->IsKorvuLayer());
    KorvuActorGroup* chest = layer->GetKorvuActorGroup(GroupIndex(*layer, "chest:1"));
    ASSERT_NE(chest->Parameter(0, true), nullptr);
    const auto before = fs::last_write_time(scene);
    {
        RV_FileStream out;
        ASSERT_EQ(out.Open(folder.File("figure.vlmr").c_str(), false), 0);
        layer->Save(&out);
        out.Close();
    }
    ASSERT_GT(fs::last_write_time(scene), before) << "the save wrote the scene";
    layer->UpdateExternalDependencies();
    ASSERT_TRUE(layer->IsKorvuLayer());
    EXPECT_EQ(layer->CountOverrideKorvuParms(), 1);
}

// The alert about an engine that cannot start is shown once per run; an unsupported edition is
// named every time; a missing or damaged scene leaves the layer closed.
TEST_F(FigureLayerTest, FailuresLeaveTheLayerClosed)
{
    RVi_HeadlessBackend* backend = Headless();
    ASSERT_NE(backend, nullptr);
    const size_t alerts = backend->Alerts().size();
    QuroGlobals::KorvuAppDir = folder.File("no such folder").c_str();
    for (int i = 0; i < 2; ++i) {
        Mesh3DLayer layer;
        layer.SetSourceMesh(scene.c_str());
        EXPECT_FALSE(layer.IsKorvuLayer());
        EXPECT_EQ(backend->Alerts().size(), alerts + 1) << "attempt " << i;
    }
    EXPECT_TRUE(QuroGlobals::KorvuBigBangWarning);
    EXPECT_NE(std::string(backend->Alerts().back().lines[0]).find("Error importing Korvu object."),
              std::string::npos);

    QuroGlobals::KorvuAppDir = "";
    QuroGlobals::KorvuUnsupportedEditions[1] = "velmora";
    for (int i = 0; i < 2; ++i) {
        Mesh3DLayer layer;
        layer.SetSourceMesh(scene.c_str());
        EXPECT_FALSE(layer.IsKorvuLayer());
        EXPECT_EQ(backend->Alerts().size(), alerts + 2 + static_cast<size_t>(i));
        EXPECT_NE(std::string(backend->Alerts().back().lines[0]).find("not supported"), std::string::npos);
    }
    QuroGlobals::KorvuUnsupportedEditions[1] = "";

    const std::string damaged = mesh3dlayertest::WriteFile(folder.File("damaged.wsz"), "not a scene");
    for (const std::string& path : {damaged, folder.File("missing.ws3")}) {
        SCOPED_TRACE(path);
        Mesh3DLayer layer;
        layer.SetSourceMesh(path.c_str());
        EXPECT_FALSE(layer.IsKorvuLayer());
        EXPECT_EQ(layer.CountOverrideKorvuParms(), 0);
        EXPECT_EQ(layer.LayerDuration(), -1);
    }
}

// A document moved away from its scene: the reader names the file it looked for, the layer stays
// closed, and saving writes the layer's reference and overrides as they were. Once the file is
// there again the scene opens with the overrides, in the open document and in the saved one.
TEST_F(FigureLayerTest, AMissingSceneIsNamedAndTheSaveKeepsTheLayer)
{
    Mesh3DLayer* layer = OpenLayer();
    ASSERT_TRUE(layer->IsKorvuLayer());
    KorvuActorGroup* chest = layer->GetKorvuActorGroup(GroupIndex(*layer, "chest:1"));
    const int side = ParameterIndex(chest, "Side-Side");
    ASSERT_GE(side, 0);
    AnimVal* channel = chest->Parameter(side, true);
    channel->SetValue(0, -35.0f);
    channel->SetValue(20, 10.0f);
    // Saved beside its scene, the document names it by its name alone.
    const std::string made = folder.File("figure.vlmr");
    doc->SetPath(made.c_str());
    ASSERT_EQ(doc->Save(nullptr), 0);
    doc.reset();
    const std::string original = testdoc::SectionWords(made, "### mesh3d layer values");
    ASSERT_NE(original.find("external_model\n\"TestFigure.ws3\""), std::string::npos) << original;
    ASSERT_NE(original.find("num_override_parms\n1\n"), std::string::npos) << original;

    // In a folder of its own the name is looked for there, where there is no such file.
    fs::create_directories(folder.File("away"));
    const std::string moved = folder.File("away/figure.vlmr");
    fs::copy_file(made, moved);
    const std::string missing = (fs::path(folder.Path()) / "away" / "TestFigure.ws3").string();
    std::unique_ptr<QuroDoc> opened;
    {
        RV_FileStream in;
        ASSERT_EQ(in.Open(moved.c_str(), true), 0);
        opened.reset(new QuroDoc(&in));
        ASSERT_FALSE(opened->IsCorrupt()) << in.ErrorMessage();
        ASSERT_EQ(in.Notices().size(), 1u);
        EXPECT_EQ(std::string(in.Notices()[0]),
                  "The scene file of a 3D layer could not be found: " + missing +
                      ". Put the scene file there, or beside the document, and open the document again; "
                      "until then the layer shows no figure.");
    }
    opened->SetPath(moved.c_str());
    ASSERT_EQ(opened->CountLayers(), 1);
    auto* closed = static_cast<Mesh3DLayer*>(opened->Layer(0));
    ASSERT_EQ(closed->LayerType(), QuroLayer::LT_3D);
    EXPECT_FALSE(closed->IsKorvuLayer());
    EXPECT_EQ(closed->CountKeptOverrides(), 1);
    // An undo step of the closed layer keeps them too.
    opened->PrepUndo(closed);
    opened->Undo();
    EXPECT_EQ(closed->CountKeptOverrides(), 1);

    ASSERT_EQ(opened->Save(nullptr), 0);
    EXPECT_EQ(testdoc::SectionWords(moved, "### mesh3d layer values"), original)
        << "the save changed the layer";

    // The scene where the reference points: the window's next check opens it with the override.
    fs::copy_file(scene, missing);
    opened->UpdateExternalDependencies();
    ASSERT_TRUE(closed->IsKorvuLayer());
    EXPECT_EQ(closed->CountKeptOverrides(), 0);
    ASSERT_EQ(closed->CountOverrideKorvuParms(), 1);
    EXPECT_FLOAT_EQ(closed->GetOverrideKorvuParm(0)->GetValue(0), -35.0f);
    EXPECT_FLOAT_EQ(closed->GetOverrideKorvuParm(0)->GetValue(20), 10.0f);
    EXPECT_EQ(closed->Mesh()->CountFaces(), 24);

    RV_FileStream in;
    ASSERT_EQ(in.Open(moved.c_str(), true), 0);
    QuroDoc reopened(&in);
    ASSERT_FALSE(reopened.IsCorrupt()) << in.ErrorMessage();
    EXPECT_TRUE(in.Notices().empty());
    auto* back = static_cast<Mesh3DLayer*>(reopened.Layer(0));
    ASSERT_TRUE(back->IsKorvuLayer());
    ASSERT_EQ(back->CountOverrideKorvuParms(), 1);
    EXPECT_FLOAT_EQ(back->GetOverrideKorvuParm(0)->GetValue(20), 10.0f);
    EXPECT_EQ(back->Mesh()->CountFaces(), 24);
}

// A scene file that cannot take the keys fails the document's save, naming the scene and why:
// the document and the scene stay as they were and no new file is left; the next save that reaches
// the scene writes both.
TEST_F(FigureLayerTest, ASceneThatCannotBeWrittenFailsTheSaveAndChangesNothing)
{
    Mesh3DLayer* layer = OpenLayer();
    ASSERT_TRUE(layer->IsKorvuLayer());
    KorvuActorGroup* chest = layer->GetKorvuActorGroup(GroupIndex(*layer, "chest:1"));
    const int side = ParameterIndex(chest, "Side-Side");
    ASSERT_GE(side, 0);
    const std::string made = folder.File("figure.vlmr");
    doc->SetPath(made.c_str());
    ASSERT_EQ(doc->Save(nullptr), 0);
    const std::string savedDocument = FileBytes(made);
    chest->Parameter(side, true)->SetValue(20, 10.0f);
    // Where the scene was there is a folder now: no file can be written there, whoever runs the test.
    fs::rename(scene, scene + ".kept");
    fs::create_directory(scene);
    EXPECT_EQ(doc->Save(nullptr), -7);
    EXPECT_EQ(std::string(doc->SaveError()), "The scene file of a 3D layer could not be written: " + scene +
                                                 " (Is a directory); it failed at open of " + scene);
    EXPECT_EQ(FileBytes(made), savedDocument) << "the document changed";
    EXPECT_TRUE(fs::is_directory(scene));
    for (const auto& entry : fs::directory_iterator(folder.Path()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();

    fs::remove(scene);
    fs::rename(scene + ".kept", scene);
    ASSERT_EQ(doc->Save(nullptr), 0);
    EXPECT_TRUE(doc->SaveError().IsEmpty());
    EXPECT_TRUE(doc->SaveNotices().empty());
    std::stringstream sceneText;
    sceneText << std::ifstream(scene).rdbuf();
    EXPECT_NE(sceneText.str().find("k  20  10"), std::string::npos);
    EXPECT_NE(FileBytes(made), savedDocument);
}

// A figure read with its document has outlines one pixel of that document wide, on every material
// of both meshes, as after the scene is opened again (the layer opens its scene before it
// belongs to the document).
TEST_F(FigureLayerTest, AFigureReadWithItsDocumentHasOutlinesOfItsHeight)
{
    OpenLayer();
    const std::string made = folder.File("figure.vlmr");
    doc->SetPath(made.c_str());
    ASSERT_EQ(doc->Save(nullptr), 0);
    doc.reset();

    RV_FileStream in;
    ASSERT_EQ(in.Open(made.c_str(), true), 0);
    QuroDoc opened(&in);
    ASSERT_FALSE(opened.IsCorrupt()) << in.ErrorMessage();
    auto* layer = static_cast<Mesh3DLayer*>(opened.Layer(0));
    ASSERT_TRUE(layer->IsKorvuLayer());
    const auto widths = [&] {
        std::vector<float> out;
        for (const M_Mesh3D* mesh : {layer->Mesh(), layer->BoxMesh()}) {
            for (int i = 0; i < mesh->CountMaterials(); ++i)
                out.push_back(mesh->Material(i)->edgeWidth);
        }
        return out;
    };
    const std::vector<float> read = widths();
    ASSERT_GT(read.size(), 2u);
    for (float w : read)
        EXPECT_FLOAT_EQ(w, 1.0f / 180.0f);

    fs::last_write_time(scene, fs::last_write_time(scene) + std::chrono::seconds(5));
    opened.UpdateExternalDependencies();
    ASSERT_TRUE(layer->IsKorvuLayer());
    EXPECT_EQ(widths(), read);
}

// A figure layer's mesh comes from its scene: a mesh block written beside the reference (as a save
// without the scene once wrote it) does not empty the opened figure.
TEST_F(FigureLayerTest, AMeshBesideTheSceneReferenceLeavesTheFigure)
{
    const std::string section =
        "{\nexternal_model \"" + scene + "\"\nmesh\n[\npoints 3\n0 0 0\n1 0 0\n0 1 0\n]\n}\n";
    Mesh3DLayer layer;
    std::string error;
    ASSERT_TRUE(layertext::LoadLayer(layer, section, &error)) << error;
    ASSERT_TRUE(layer.IsKorvuLayer());
    EXPECT_EQ(layer.Mesh()->CountFaces(), 24);
    EXPECT_GT(layer.Mesh()->CountPoints(), 3);
}

// The OBJ export of a figure layer at frame 1 holds the faces the engine handed over, as an
// independent reader counts them (every face a triangle, each point a vertex of its own).
TEST_F(FigureLayerTest, TheObjExportHoldsTheEnumeratedFaces)
{
    if (!testtools::HaveTool("assimp"))
        GTEST_SKIP() << "assimp-utils is not installed (tools/install-deps)";
    Mesh3DLayer* layer = OpenLayer();
    ASSERT_TRUE(layer->IsKorvuLayer());
    doc->SetCurFrame(1);
    EXPECT_EQ(layer->SceneFrame(), 1);
    const std::string path = folder.File("figure.obj");
    {
        RV_FileStream file;
        ASSERT_EQ(file.Open(path.c_str(), false), 0);
        doc->Export(&file, QURO_EXPORT_OBJ);
        file.Close();
    }
    const testtools::ToolResult r = testtools::RunTool({"assimp", "info", path, "-r"}, 60);
    ASSERT_EQ(r.status, 0) << r.out;
    const size_t at = r.out.find("\nFaces:");
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_EQ(std::stoi(r.out.substr(at + 7)), layer->Mesh()->CountFaces()) << r.out;
    EXPECT_EQ(layer->Mesh()->CountFaces(), 24);
}

// A compressed scene ("wsz") opens the same, and a disk save writes the overrides back into it,
// compressed: the layer opens it again with the new keys.
TEST_F(FigureLayerTest, ACompressedSceneOpensAndTakesTheOverridesBack)
{
    if (!testtools::HaveTool("gzip"))
        GTEST_SKIP() << "gzip is not installed";
    const std::string packed = folder.File("packed.wsz");
    {
        const testtools::ToolResult r = testtools::RunTool({"gzip", "-k", "-S", ".gz", scene}, 20);
        ASSERT_EQ(r.status, 0) << r.out;
        fs::rename(scene + ".gz", packed);
    }
    scene = packed;
    Mesh3DLayer* layer = OpenLayer();
    ASSERT_TRUE(layer->IsKorvuLayer());
    EXPECT_EQ(layer->Mesh()->CountFaces(), 24);
    KorvuActorGroup* chest = layer->GetKorvuActorGroup(GroupIndex(*layer, "chest:1"));
    const int twist = ParameterIndex(chest, "Twist");
    AnimVal* channel = chest->Parameter(twist, true);
    ASSERT_NE(channel, nullptr);
    channel->SetValue(10, 33.0f);
    {
        RV_FileStream out;
        ASSERT_EQ(out.Open(folder.File("figure.vlmr").c_str(), false), 0);
        layer->Save(&out);
        out.Close();
    }
    std::ifstream written(packed, std::ios::binary);
    EXPECT_EQ(written.get(), 0x1f) << "still compressed";
    EXPECT_FALSE(fs::exists(folder.File("packed.ws3")));

    auto* again = new Mesh3DLayer();
    std::unique_ptr<QuroDoc> doc2 = mesh3dlayertest::DocumentWith(again, 240, 180);
    doc2->SetFps(30.0f);
    again->SetSourceMesh(packed.c_str());
    ASSERT_TRUE(again->IsKorvuLayer());
    KorvuActorGroup* reopened = again->GetKorvuActorGroup(GroupIndex(*again, "chest:1"));
    std::vector<_Kvrkey> keys;
    reopened->KorvuParm(twist)->GetKeys(keys);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1].frame, 10);
    EXPECT_FLOAT_EQ(keys[1].value, 33.0f);
}

// The enumerator on hand-made geometry: actors of the same three names share a group, a line
// polygon a, b, c becomes the faces (a, b) and (b, c), hidden and point polygons are skipped.
TEST(KorvuGeometryEnumerator, PolygonsBecomeFacesOfTheirActorsGroup)
{
    Mesh3DLayer layer;
    M_Mesh3D mesh;
    mesh.Empty();
    GEOM* geom = GEOM_Alloc();
    ASSERT_NE(geom, nullptr);
    const VERTEX corners[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    GEOM_AddCoords(geom, corners, nullptr, 4, kElemFace, nullptr);
    const int32_t line[] = {0, 1, 2};
    ASSERT_EQ(GEOM_AddElemAsSets(geom, line, 3, nullptr, 0, kElemLine, nullptr, 0, nullptr, 0), 1);
    const int32_t points[] = {0, 1, 2};
    ASSERT_EQ(GEOM_AddElemAsSets(geom, points, 3, nullptr, 0, kElemPoints, nullptr, 0, nullptr, 0), 1);
    const int32_t hidden[] = {1, 2, 3};
    ASSERT_EQ(GEOM_AddElemAsSets(geom, hidden, 3, nullptr, 0, kElemFace, nullptr, 0, nullptr, 0), 1);
    geom->Elem(geom->numbElems - 1)->flags |= kElemDeleted;
    const int32_t pair[] = {2, 3};
    ASSERT_EQ(GEOM_AddElemAsSets(geom, pair, 2, nullptr, 0, kElemFace, nullptr, 0, nullptr, 0), 1);

    KorvuGeometryEnumerator enumerator(nullptr, &layer, nullptr, &mesh, false);
    EXPECT_EQ(enumerator.Geometry("arm", "Arm", nullptr, nullptr, "Fig", geom, nullptr, nullptr), 0);
    EXPECT_EQ(enumerator.Geometry("arm", "Arm", nullptr, nullptr, "Fig", geom, nullptr, nullptr), 0);
    EXPECT_EQ(enumerator.Geometry("leg", "Leg", nullptr, nullptr, "Fig", geom, nullptr, nullptr), 0);
    EXPECT_EQ(layer.CountKorvuActorGroups(), 2);
    ASSERT_EQ(mesh.CountPoints(), 12);
    // Per call: the quad, then the line's two segments.
    ASSERT_EQ(mesh.CountFaces(), 9);
    const struct {
        int numP, p1, p2, group;
    } rows[] = {{4, 0, 1, 0}, {2, 0, 1, 0}, {2, 1, 2, 0}, {4, 4, 5, 0}, {2, 4, 5, 0},
                {2, 5, 6, 0}, {4, 8, 9, 1}, {2, 8, 9, 1}, {2, 9, 10, 1}};
    for (int f = 0; f < 9; ++f) {
        SCOPED_TRACE(f);
        const M_Face3D* face = mesh.Face(f);
        EXPECT_EQ(face->numP, rows[f].numP);
        EXPECT_EQ(face->p1, rows[f].p1);
        EXPECT_EQ(face->p2, rows[f].p2);
        EXPECT_EQ(face->groupTag, rows[f].group);
    }

    // Update mode moves the points in the same order and adds nothing.
    for (int i = 0; i < geom->numbVerts; ++i)
        geom->verts[i].z = 2.0f;
    KorvuGeometryEnumerator update(nullptr, &layer, nullptr, &mesh, true);
    for (const char* actor : {"arm", "arm", "leg"})
        update.Geometry(actor, actor[0] == 'a' ? "Arm" : "Leg", nullptr, nullptr, "Fig", geom, nullptr,
                        nullptr);
    EXPECT_EQ(mesh.CountFaces(), 9);
    for (int i = 0; i < mesh.CountPoints(); ++i)
        EXPECT_FLOAT_EQ(mesh.Point(i).z, 2.0f);
    GEOM_Free(geom);
}

// ---- A figure document saved as one unit -------------------------------------------------------

// examples/walk.vlmr with its walk scene beside it, as its first save leaves them, naming the scene
// by its name alone and recording the document as the scene's owner. within: folders between the private folder and examples/ (beside which lies an
// empty share/).
struct WalkCopy {
    explicit WalkCopy(const std::string& within = "")
    {
        const std::string examples = root.Path() + within + "/examples";
        fs::create_directories(examples);
        fs::create_directories(root.Path() + within + "/share");
        document = examples + "/walk.vlmr";
        scene = examples + "/HumanoidWalk.ws3";
        morphs = examples + "/HumanoidWalk.wvd";
        std::string text = FileBytes(treepaths::InSource("examples/walk.vlmr"));
        const std::string shipped = "\":Runtime:scenes:HumanoidWalk.ws3\"";
        const size_t at = text.find(shipped);
        if (at != std::string::npos)
            text.replace(at, shipped.size(), "\"HumanoidWalk.ws3\"\n\t\tscene_owner \"walk.vlmr\"");
        std::ofstream(document, std::ios::binary) << text;
        fs::copy_file(
            std::string(static_cast<const char*>(RV_App::AppDir())) + "/3d/Runtime/scenes/HumanoidWalk.ws3",
            scene);
    }
    // The three files' bytes; a missing file reads as empty.
    std::vector<std::string> Files() const
    {
        return {FileBytes(document), FileBytes(scene), FileBytes(morphs)};
    }
    // Names starting with "." in the folder of the document and its scene: what a save left behind.
    std::vector<std::string> Temporaries() const
    {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(fs::path(document).parent_path()))
            if (entry.path().filename().string()[0] == '.')
                left.push_back(entry.path().string());
        return left;
    }
    TempFolder root;
    std::string document, scene, morphs;
};

// The document at path opened (and named by that path), its walker's first parameter keyed to value
// at frame 20; null when it does not open as a figure document.
std::unique_ptr<QuroDoc> OpenWalkAt(const std::string& path, float value,
                                    std::vector<RV_String>* notices = nullptr)
{
    RV_FileStream in;
    if (in.Open(path.c_str(), true) != 0)
        return nullptr;
    auto doc = std::make_unique<QuroDoc>(&in);
    in.Close();
    if (notices)
        *notices = in.Notices();
    Mesh3DLayer* walker = nullptr;
    for (int i = 0; i < doc->CountLayers() && walker == nullptr; ++i)
        if (doc->Layer(i)->LayerType() == QuroLayer::LT_3D)
            walker = static_cast<Mesh3DLayer*>(doc->Layer(i));
    if (doc->IsCorrupt() || walker == nullptr || !walker->IsKorvuLayer() ||
        walker->CountKorvuActorGroups() == 0)
        return nullptr;
    doc->SetPath(path.c_str());
    walker->GetKorvuActorGroup(0)->Parameter(0, true)->SetValue(20, value);
    return doc;
}

std::unique_ptr<QuroDoc> OpenWalk(const WalkCopy& copy, float value,
                                  std::vector<RV_String>* notices = nullptr)
{
    return OpenWalkAt(copy.document, value, notices);
}

// The child's side: opens the copy (OpenWalk), writes a byte to ready, arms a failing call when
// asked and saves; then writes the save's code and error to report.
[[noreturn]] void SaveWalkInChild(const WalkCopy& copy, float value, int ready, int report,
                                  const std::function<void()>& arm)
{
    const std::unique_ptr<QuroDoc> doc = OpenWalk(copy, value);
    if (!doc)
        _exit(3);
    if (write(ready, "r", 1) != 1)
        _exit(4);
    if (arm)
        arm();
    const int code = doc->Save(nullptr);
    const std::string text = std::to_string(code) + " " + static_cast<const char*>(doc->SaveError());
    if (write(report, text.data(), text.size()) < 0)
        _exit(5);
    _exit(0);
}

struct ChildSave {
    int status = -1;
    std::string report;                 // the save's code and error; empty when the child died first
    std::chrono::microseconds took{0};  // from the start of the save to its report
};

// A child process saves the copy (see SaveWalkInChild) under a file-size limit (0: none) and is
// killed killAfter after it starts its save (negative: never); the hang guard kills it after 120 s.
ChildSave SaveWalk(const WalkCopy& copy, float value, std::chrono::microseconds killAfter,
                   rlim_t sizeLimit = 0, const std::function<void()>& arm = nullptr)
{
    int ready[2], report[2];
    if (pipe(ready) != 0)
        return {};
    if (pipe(report) != 0) {
        close(ready[0]);
        close(ready[1]);
        return {};
    }
    const pid_t child = fork();
    // No child: nothing to wait for, and nothing to signal.
    if (child < 0) {
        for (int fd : {ready[0], ready[1], report[0], report[1]})
            close(fd);
        return {};
    }
    if (child == 0) {
        close(ready[0]);
        close(report[0]);
        if (sizeLimit != 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{sizeLimit, sizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        SaveWalkInChild(copy, value, ready[1], report[1], arm);
    }
    close(ready[1]);
    close(report[1]);
    ChildSave result;
    pollfd waiting{ready[0], POLLIN, 0};
    char byte = 0;
    const bool started = poll(&waiting, 1, 120000) == 1 && read(ready[0], &byte, 1) == 1;
    const auto start = std::chrono::steady_clock::now();
    if (started && killAfter.count() >= 0) {
        std::this_thread::sleep_for(killAfter);
        kill(child, SIGKILL);
    }
    pollfd done{report[0], POLLIN, 0};
    if (poll(&done, 1, 120000) != 1)
        kill(child, SIGKILL);
    result.took =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    char text[512];
    ssize_t n = 0;
    while ((n = read(report[0], text, sizeof text)) > 0)
        result.report.append(text, static_cast<size_t>(n));
    waitpid(child, &result.status, 0);
    close(ready[0]);
    close(report[0]);
    return result;
}

// Killed at any moment of its save, the document, its scene and the scene's morph file are each
// the old file or the new one, never a part of one; the next save leaves no temporary behind.
TEST_F(FigureLayerTest, AFigureDocumentKilledWhileSavingKeepsEachFileWhole)
{
    WalkCopy copy;
    const unsigned seed = testtools::TestSeed("VELMORA_SAVE_KILL_SEED", 3950357252u);
    std::mt19937 random(seed);
    // The kills fall within the time a whole save takes here.
    const ChildSave first = SaveWalk(copy, 4.0f, std::chrono::microseconds(-1));
    ASSERT_EQ(first.report, "0 ");
    const auto saveTime = std::max<int64_t>(first.took.count(), 1000);
    int cut = 0, replaced = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + " of seed " + std::to_string(seed));
        const std::vector<std::string> before = copy.Files();
        const float value = 5.0f + static_cast<float>(round);
        const auto killAfter = std::chrono::microseconds(static_cast<int64_t>(random() % saveTime));
        const ChildSave killed = SaveWalk(copy, value, killAfter);
        ASSERT_TRUE(WIFSIGNALED(killed.status) ||
                    (WIFEXITED(killed.status) && WEXITSTATUS(killed.status) == 0))
            << killed.status;
        const std::vector<std::string> afterKill = copy.Files();
        const ChildSave finished = SaveWalk(copy, value, std::chrono::microseconds(-1));
        ASSERT_EQ(finished.report, "0 ");
        const std::vector<std::string> after = copy.Files();
        for (size_t f = 0; f < after.size(); ++f) {
            const bool whole = afterKill[f] == before[f] || afterKill[f] == after[f];
            EXPECT_TRUE(whole) << "file " << f << " is " << afterKill[f].size() << " bytes, old "
                               << before[f].size() << ", new " << after[f].size();
            cut += whole ? 0 : 1;
            replaced += afterKill[f] != before[f] ? 1 : 0;
        }
        EXPECT_NE(after[1], before[1]) << "the scene did not take the key";
        EXPECT_EQ(copy.Temporaries(), std::vector<std::string>{});
    }
    std::printf("kills within %lld us: %d files cut, %d replaced before the kill; morph file %zu bytes\n",
                static_cast<long long>(saveTime), cut, replaced, FileBytes(copy.morphs).size());
}

// A scene the disk cannot take (a file-size limit below the scene's size): the save fails with the
// scene's name and the cause, and the document, the scene and its morph file are as they were.
TEST_F(FigureLayerTest, AFigureDocumentWhoseSceneDoesNotFitChangesNoFile)
{
    WalkCopy copy;
    const std::vector<std::string> before = copy.Files();
    ASSERT_GT(before[1].size(), 100000u);
    const ChildSave limited = SaveWalk(copy, 12.0f, std::chrono::microseconds(-1), 100 * 1024);
    ASSERT_TRUE(WIFEXITED(limited.status) && WEXITSTATUS(limited.status) == 0) << limited.status;
    EXPECT_EQ(limited.report.substr(0, 3), "-7 ");
    EXPECT_NE(limited.report.find("could not be written: " + copy.scene), std::string::npos)
        << limited.report;
    EXPECT_NE(limited.report.find("(File too large)"), std::string::npos) << limited.report;
    EXPECT_TRUE(copy.Files() == before) << "a file changed";
    EXPECT_EQ(copy.Temporaries(), std::vector<std::string>{});
}

// Which of a save's calls of one kind are made to fail, each in a save of its own.
enum class FailingAt {
    kEvery,
    kBeforeTheLast,  // the first, a middle one and the last but one: a buffer's flush within the stream
    kTheLast,        // the close's flush
    kSecond,         // a close: the stream's (the first closes the descriptor the temporary was made with)
};

// A call of a save made to fail: every rename or sync, or the writes to one file.
struct SaveFailure {
    const char* what;
    testtools::FailingCall which;
    const char* within;  // for writes: a text of the written file's path
    FailingAt at;
    // A write's failure is kept only in the stream's error flag, the print that made it told all
    // went: only the checks of that flag see it.
    bool quiet = false;
    // The n-th such call fails with error (0: a kill there); n of 0 only counts them.
    void Arm(int n, int error) const
    {
        if (within && which == testtools::FailingCall::kClose)
            testtools::ArmFailingClose(within, n, error);
        else if (within && quiet)
            testtools::ArmQuietlyFailingWrite(within, n, error);
        else if (within)
            testtools::ArmFailingWrite(within, n, error);
        else
            testtools::ArmFailingCall(which, n, error);
    }
};

// The calls of failure's kind a whole save of a fresh copy makes, counted in this process.
int CallsOfAWalkSave(const SaveFailure& failure)
{
    WalkCopy copy;
    const std::unique_ptr<QuroDoc> doc = OpenWalk(copy, 7.0f);
    EXPECT_TRUE(doc != nullptr);
    if (!doc)
        return 0;
    failure.Arm(0, 0);
    EXPECT_EQ(doc->Save(nullptr), 0) << doc->SaveError();
    const int calls = testtools::CountedCalls(failure.which);
    testtools::DisarmFailingCalls();
    return calls;
}

int CallsOfAWalkSave(testtools::FailingCall which)
{
    return CallsOfAWalkSave(SaveFailure{"", which, nullptr, FailingAt::kEvery});
}

// A failure at any rename of the save (the scene's, then the document's), at any sync (of a new
// file or of a folder) or at any write of the scene's new file fails it with -7 and the cause, and
// the document, its scene and the morph file are each byte for byte the old one, with nothing
// left beside them. A flush of the scene's buffer that fails within the stream leaves only the
// stream's error flag: the writer's later prints still count their characters and the close
// succeeds, so such a save had returned 0 with the scene cut where the flush failed.
TEST_F(FigureLayerTest, AFailureAtAnyRenameSyncOrWriteOfAFigureSaveKeepsEveryOldFile)
{
    const SaveFailure failures[] = {
        {"a rename", testtools::FailingCall::kRename, nullptr, FailingAt::kEvery},
        {"a sync", testtools::FailingCall::kFsync, nullptr, FailingAt::kEvery},
        // The scene's buffer flushes are alike but for the last, the close's.
        {"an I/O error at a flush of the scene's buffer within its stream", testtools::FailingCall::kWrite,
         ".HumanoidWalk.ws3.velmora-tmp-", FailingAt::kBeforeTheLast},
        {"an I/O error at the close's flush of the scene's buffer", testtools::FailingCall::kWrite,
         ".HumanoidWalk.ws3.velmora-tmp-", FailingAt::kTheLast},
        {"a flush of the scene's buffer within its stream, failed with the print told it went",
         testtools::FailingCall::kWrite, ".HumanoidWalk.ws3.velmora-tmp-", FailingAt::kBeforeTheLast, true},
        {"the close's flush of the scene's buffer, failed with the stream told it went",
         testtools::FailingCall::kWrite, ".HumanoidWalk.ws3.velmora-tmp-", FailingAt::kTheLast, true},
        {"the close of the scene's new file", testtools::FailingCall::kClose,
         ".HumanoidWalk.ws3.velmora-tmp-", FailingAt::kSecond},
    };
    for (const SaveFailure& failure : failures) {
        const int calls = CallsOfAWalkSave(failure);
        ASSERT_GE(calls, failure.at == FailingAt::kBeforeTheLast ? 3 : 2) << failure.what;
        std::printf("%s: %d calls in a save\n", failure.what, calls);
        std::vector<int> failing = {failure.at == FailingAt::kSecond ? 2 : calls};
        if (failure.at == FailingAt::kBeforeTheLast) {
            failing = {1, calls / 2, calls - 1};
        } else if (failure.at == FailingAt::kEvery) {
            failing.resize(static_cast<size_t>(calls));
            std::iota(failing.begin(), failing.end(), 1);
        }
        for (const int n : failing) {
            SCOPED_TRACE(testing::Message() << failure.what << ", " << n << " of " << calls);
            WalkCopy copy;
            ASSERT_EQ(SaveWalk(copy, 4.0f, std::chrono::microseconds(-1)).report, "0 ");
            const std::vector<std::string> before = copy.Files();
            const std::unique_ptr<QuroDoc> doc = OpenWalk(copy, 9.0f);
            ASSERT_TRUE(doc != nullptr);
            failure.Arm(n, EIO);
            const int code = doc->Save(nullptr);
            const int made = testtools::CountedCalls(failure.which);
            testtools::DisarmFailingCalls();
            EXPECT_EQ(code, -7);
            // The writer stops at the print that failed: only the close's flush follows it.
            if (failure.quiet) {
                EXPECT_LE(made, n + 1) << "the scene was written on after its flush failed";
            }
            const std::string error = static_cast<const char*>(doc->SaveError());
            if (failure.which == testtools::FailingCall::kClose) {
                EXPECT_NE(error.find("it failed at close of "), std::string::npos) << error;
            }
            EXPECT_NE(error.find("(Input/output error)"), std::string::npos) << error;
            // The user's file is named; a journal or folder that failed only as the cause.
            const std::string named = error.substr(0, error.find(" (Input/output error)"));
            const auto endsWith = [&named](const std::string& path) {
                return named.size() > path.size() &&
                       named.compare(named.size() - path.size() - 2, path.size() + 2, ": " + path) == 0;
            };
            EXPECT_TRUE(endsWith(copy.document) || endsWith(copy.scene)) << error;
            EXPECT_TRUE(copy.Files() == before) << "a file changed";
            EXPECT_EQ(copy.Temporaries(), std::vector<std::string>{});
        }
    }
}

// The copy saved once (its files then in *before), then a save of it killed at the document's own
// rename.
void KillASaveAtTheDocumentsRename(const WalkCopy& copy, std::vector<std::string>* before)
{
    const int renames = CallsOfAWalkSave(testtools::FailingCall::kRename);
    ASSERT_EQ(SaveWalk(copy, 4.0f, std::chrono::microseconds(-1)).report, "0 ");
    *before = copy.Files();
    const ChildSave killed = SaveWalk(copy, 11.0f, std::chrono::microseconds(-1), 0, [renames] {
        testtools::ArmFailingCall(testtools::FailingCall::kRename, renames, 0);
    });
    ASSERT_TRUE(WIFEXITED(killed.status) && WEXITSTATUS(killed.status) == testtools::kKilledStatus)
        << killed.status << " " << killed.report;
}

// A save killed at the document's own rename leaves the scene new beside the old document; the next open of the document puts the old ones back and says so, file by file.
TEST_F(FigureLayerTest, ASaveKilledBeforeTheDocumentsRenameIsTakenBackAtTheNextOpen)
{
    WalkCopy copy;
    std::vector<std::string> before;
    ASSERT_NO_FATAL_FAILURE(KillASaveAtTheDocumentsRename(copy, &before));
    const std::vector<std::string> afterKill = copy.Files();
    EXPECT_TRUE(afterKill[0] == before[0]) << "the document changed";
    EXPECT_FALSE(afterKill[1] == before[1]) << "the scene was not yet replaced";

    std::vector<RV_String> notices;
    const std::unique_ptr<QuroDoc> doc = OpenWalk(copy, 12.0f, &notices);
    ASSERT_TRUE(doc != nullptr);
    EXPECT_TRUE(copy.Files() == before) << "the old files are not back";
    EXPECT_EQ(copy.Temporaries(), std::vector<std::string>{});
    const std::string says =
        "A save that was cut short has been taken back; this file is as it was before it: ";
    std::vector<std::string> told;
    for (const RV_String& notice : notices)
        told.push_back(static_cast<const char*>(notice));
    // The walk has no morphs: its scene is the one file that went ahead.
    EXPECT_EQ(told, std::vector<std::string>{says + copy.scene});
    // The document opened on its own scene's keys, and saves again.
    EXPECT_EQ(doc->Save(nullptr), 0) << doc->SaveError();
    EXPECT_TRUE(doc->SaveNotices().empty());
    EXPECT_EQ(copy.Temporaries(), std::vector<std::string>{});
}

// The first parameter of the walker of the document at path at frame 20; NaN when the document
// does not open as a figure document.
float WalkersValueAt20(const std::string& path)
{
    RV_FileStream in;
    if (in.Open(path.c_str(), true) != 0)
        return std::nanf("");
    QuroDoc doc(&in);
    for (int i = 0; i < doc.CountLayers() && !doc.IsCorrupt(); ++i) {
        if (doc.Layer(i)->LayerType() != QuroLayer::LT_3D)
            continue;
        auto* layer = static_cast<Mesh3DLayer*>(doc.Layer(i));
        if (layer->IsKorvuLayer() && layer->CountKorvuActorGroups() > 0)
            return layer->GetKorvuActorGroup(0)->Parameter(0, true)->GetValue(20);
    }
    return std::nanf("");
}

// A figure document and its scene each reached through a link: the links stay links, and the
// files they lead to are the new document and scene, with nothing left beside either.
TEST_F(FigureLayerTest, AFigureDocumentAndItsSceneSavedThroughLinksStayLinks)
{
    WalkCopy copy;
    fs::create_directory(copy.root.File("real"));
    const std::string realDocument = copy.root.File("real/walk.vlmr");
    const std::string realScene = copy.root.File("real/HumanoidWalk.ws3");
    fs::rename(copy.document, realDocument);
    fs::rename(copy.scene, realScene);
    fs::create_symlink("../real/walk.vlmr", copy.document);
    fs::create_symlink(realScene, copy.scene);
    const std::vector<std::string> before = copy.Files();
    const std::unique_ptr<QuroDoc> doc = OpenWalk(copy, 13.0f);
    ASSERT_TRUE(doc != nullptr);
    ASSERT_EQ(doc->Save(nullptr), 0) << doc->SaveError();
    EXPECT_TRUE(fs::is_symlink(copy.document));
    EXPECT_TRUE(fs::is_symlink(copy.scene));
    EXPECT_EQ(fs::read_symlink(copy.document).string(), "../real/walk.vlmr");
    EXPECT_EQ(fs::read_symlink(copy.scene).string(), realScene);
    EXPECT_NE(FileBytes(realDocument), before[0]);
    EXPECT_NE(FileBytes(realScene).find("k  20  13"), std::string::npos)
        << "the real scene is not the new one";
    EXPECT_EQ(copy.Temporaries(), std::vector<std::string>{});
    for (const auto& entry : fs::directory_iterator(copy.root.File("real")))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    EXPECT_FLOAT_EQ(WalkersValueAt20(copy.document), 13.0f);
}

// A 2D document saved through a link (relative, then a link to a link): the links stay, the file
// they lead to is the new document.
TEST(QuroDocSave, ADocumentSavedThroughALinkReplacesTheFileItLeadsTo)
{
    TempFolder folder("velmora-linksave");
    fs::create_directory(folder.File("real"));
    fs::create_directory(folder.File("links"));
    fs::create_symlink("../real/drawing.vlmr", folder.File("links/drawing.vlmr"));
    fs::create_symlink("drawing.vlmr", folder.File("links/again.vlmr"));
    for (const char* name : {"links/drawing.vlmr", "links/again.vlmr"}) {
        SCOPED_TRACE(name);
        QuroDoc doc;
        doc.SetShape(320 + static_cast<int>(std::strlen(name)), 240);
        doc.SetPath(folder.File(name).c_str());
        ASSERT_EQ(doc.Save(nullptr), 0) << doc.SaveError();
        EXPECT_TRUE(fs::is_symlink(folder.File(name)));
        const std::string text = FileBytes(folder.File("real/drawing.vlmr"));
        EXPECT_NE(text.find("dimensions " + std::to_string(320 + std::strlen(name)) + " 240"),
                  std::string::npos)
            << text;
    }
    EXPECT_EQ(fs::read_symlink(folder.File("links/drawing.vlmr")).string(), "../real/drawing.vlmr");
    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(folder.File("real")))
        entries += entry.path().filename() == "drawing.vlmr" ? 1 : 100;
    EXPECT_EQ(entries, 1u);
}

// The user's own hidden files beside a figure document and its scene, named as a save's temporary
// files were once named, are byte for byte the same after a save and after an open.
TEST_F(FigureLayerTest, TheUsersOwnHiddenFilesBesideADocumentSurviveItsSave)
{
    WalkCopy copy;
    const std::string examples = fs::path(copy.document).parent_path().string();
    const std::string scenes = fs::path(copy.scene).parent_path().string();
    const std::vector<std::pair<std::string, std::string>> users = {
        {examples + "/.walk.vlmr.backup", "the user's backup\n"},
        {examples + "/.walk.vlmr.saving.backup", "the user's too\n"},
        {examples + "/.walk.vlmr.Ab12Cd", "and this\n"},
        {scenes + "/.HumanoidWalk.ws3.oldest", "the oldest scene\n"},
        {scenes + "/.HumanoidWalk.ws3.kept.oldest", "kept by the user\n"},
    };
    for (const auto& [path, bytes] : users)
        std::ofstream(path, std::ios::binary) << bytes;
    for (int round = 0; round < 2; ++round) {
        const std::unique_ptr<QuroDoc> doc = OpenWalk(copy, 6.0f + static_cast<float>(round));
        ASSERT_TRUE(doc != nullptr);
        ASSERT_EQ(doc->Save(nullptr), 0) << doc->SaveError();
    }
    for (const auto& [path, bytes] : users)
        EXPECT_EQ(FileBytes(path), bytes) << path;
}

// A save killed between its scene's rename and its document's, where the old scene cannot be put
// back at the next open (the folder refuses renames, as a read-only one does): the open says once
// which file is from the save and which from before it, and leaves both; an open where renames
// work takes the save back.
TEST_F(FigureLayerTest, AHalfSaveThatCannotBeTakenBackIsToldOnceAtOpen)
{
    WalkCopy copy;
    std::vector<std::string> before;
    ASSERT_NO_FATAL_FAILURE(KillASaveAtTheDocumentsRename(copy, &before));
    const std::vector<std::string> afterKill = copy.Files();
    ASSERT_FALSE(afterKill[1] == before[1]);

    std::vector<RV_String> notices;
    testtools::ArmFailingCall(testtools::FailingCall::kRename, 1, EROFS);
    const std::unique_ptr<QuroDoc> doc = OpenWalk(copy, 12.0f, &notices);
    testtools::DisarmFailingCalls();
    ASSERT_TRUE(doc != nullptr);
    EXPECT_TRUE(copy.Files() == afterKill) << "a file changed";
    ASSERT_EQ(notices.size(), 1u);
    const std::string told = static_cast<const char*>(notices[0]);
    EXPECT_NE(
        told.find("out of step. From that save: " + copy.scene + "; as before it: " + copy.document + "."),
        std::string::npos)
        << told;
    EXPECT_EQ(std::string(static_cast<const char*>(doc->UnfinishedSave())), told);

    notices.clear();
    const std::unique_ptr<QuroDoc> again = OpenWalk(copy, 12.0f, &notices);
    ASSERT_TRUE(again != nullptr);
    EXPECT_TRUE(copy.Files() == before) << "the old files are not back";
    EXPECT_TRUE(again->UnfinishedSave().IsEmpty());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(std::string(static_cast<const char*>(notices[0])).find("taken back"), std::string::npos);
    EXPECT_EQ(copy.Temporaries(), std::vector<std::string>{});
}

// A save killed before its journal (at its document's own sync) leaves the document's and the
// scene's new files under their temporary names; the next open clears them and changes nothing else.
TEST_F(FigureLayerTest, TheTemporariesOfASaveKilledBeforeItsJournalGoAtTheNextOpen)
{
    WalkCopy copy;
    ASSERT_EQ(SaveWalk(copy, 4.0f, std::chrono::microseconds(-1)).report, "0 ");
    const std::vector<std::string> before = copy.Files();
    const ChildSave killed = SaveWalk(copy, 11.0f, std::chrono::microseconds(-1), 0, [] {
        testtools::ArmFailingCall(testtools::FailingCall::kFsync, 2, 0);
    });
    ASSERT_TRUE(WIFEXITED(killed.status) && WEXITSTATUS(killed.status) == testtools::kKilledStatus)
        << killed.status << " " << killed.report;
    ASSERT_EQ(copy.Temporaries().size(), 2u);
    std::vector<RV_String> notices;
    const std::unique_ptr<QuroDoc> doc = OpenWalk(copy, 12.0f, &notices);
    ASSERT_TRUE(doc != nullptr);
    EXPECT_EQ(copy.Temporaries(), std::vector<std::string>{});
    EXPECT_TRUE(copy.Files() == before) << "a file changed";
    EXPECT_TRUE(notices.empty());
}

// Folders of up to 200 bytes each making within, so that within has the length asked.
std::string FoldersOfLength(size_t length)
{
    std::string within;
    for (char letter = 'a'; within.size() < length; ++letter) {
        const size_t part = std::min<size_t>(200, length - within.size() - 1);
        within += "/" + std::string(std::max<size_t>(part, 1), letter);
    }
    return within;
}

// A scene whose path is 1,100 bytes long is written where it is and read again from there.
TEST_F(FigureLayerTest, ASceneWithALongPathIsSavedWhereItIsAndOpensAgain)
{
    const std::string layout = "/examples/HumanoidWalk.ws3";
    TempFolder probe;
    const size_t rootLength = probe.Path().size();
    WalkCopy copy(FoldersOfLength(1100 - rootLength - layout.size()));
    ASSERT_EQ(copy.scene.size(), 1100u);
    const std::string before = FileBytes(copy.scene);
    const std::unique_ptr<QuroDoc> doc = OpenWalk(copy, 14.0f);
    ASSERT_TRUE(doc != nullptr);
    ASSERT_EQ(doc->Save(nullptr), 0) << doc->SaveError();
    const std::string after = FileBytes(copy.scene);
    EXPECT_NE(after.find("k  20  14"), std::string::npos) << "the scene at the long path is not the new one";
    EXPECT_EQ(copy.Temporaries(), std::vector<std::string>{});
    // Nothing was written anywhere else in the copy.
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(copy.root.Path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2u);
    EXPECT_FLOAT_EQ(WalkersValueAt20(copy.document), 14.0f);
}

// The line of a document's text that names its figure layer's scene; empty without one.
std::string SceneLine(const std::string& text)
{
    const size_t at = text.find("external_model ");
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
}

// Every regular file below folder with its size and modification time, in order.
std::vector<std::string> FilesBelow(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        files.push_back(entry.path().string() + " " + std::to_string(entry.file_size()) + " " +
                        std::to_string(entry.last_write_time().time_since_epoch().count()));
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A figure document opened and saved by a path relative to the working folder (as a script or the
// command line names it) writes its scene beside it, where the document names it, not below the
// figure engine's content folder; the document names the scene as it did, and no other file
// appears or changes, in the copy or in the content folder.
TEST_F(FigureLayerTest, AFigureDocumentOpenedByARelativePathSavesItsSceneBesideIt)
{
    struct Case {
        const char* within;  // the working folder, below the copy's root
        const char* path;    // the document, relative to it
        float value;
    };
    const std::string content = static_cast<const char*>(QuroGlobals::KorvuAppFolder());
    const std::vector<std::string> contentBefore = FilesBelow(content);
    ASSERT_FALSE(contentBefore.empty()) << content;
    for (const Case& c : {Case{"", "examples/walk.vlmr", 16.0f}, Case{"/examples", "walk.vlmr", 17.0f},
                          Case{"/share", "../examples/walk.vlmr", 18.0f}}) {
        SCOPED_TRACE(c.path);
        WalkCopy copy;
        const std::string shipped = FileBytes(copy.scene);
        const std::string named = SceneLine(FileBytes(copy.document));
        ASSERT_FALSE(named.empty());
        {
            WorkingFolderScope here(copy.root.Path() + c.within);
            ASSERT_TRUE(here.Entered()) << c.within;
            const std::unique_ptr<QuroDoc> doc = OpenWalkAt(c.path, c.value);
            ASSERT_TRUE(doc != nullptr);
            EXPECT_EQ(doc->Save(nullptr), 0) << doc->SaveError();
        }
        // The walker's parameter is the first of its channels the scene keys at frame 20.
        const std::string key = "k  20  " + std::to_string(static_cast<int>(c.value)) + "\n";
        ASSERT_EQ(shipped.find(key), std::string::npos) << key;
        EXPECT_NE(FileBytes(copy.scene).find(key), std::string::npos)
            << "the scene beside it is not the new one";
        EXPECT_EQ(SceneLine(FileBytes(copy.document)), named);
        EXPECT_EQ(copy.Temporaries(), std::vector<std::string>{});
        size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(copy.root.Path()))
            files += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 2u);
        EXPECT_FLOAT_EQ(WalkersValueAt20(copy.document), c.value);
    }
    EXPECT_EQ(FilesBelow(content), contentBefore);
}

}  // namespace

// The walk scene with its leg chains switched on in the file, as a user switches them, and off: the
// layer's frames show the same walk either way, and a hip lowered at a stance frame bends the knees
// over feet that stay on the ground, where with the chains off the feet go through it.
TEST_F(FigureLayerTest, LegChainsThatAreOnKeepTheFeetOnTheGroundUnderALoweredHip)
{
    const std::string walk =
        std::string(static_cast<const char*>(RV_App::AppDir())) + "/3d/Runtime/scenes/HumanoidWalk.ws3";
    std::stringstream text;
    text << std::ifstream(walk).rdbuf();
    const std::string shipped = text.str();
    auto lowest = [](const Mesh3DLayer& layer) {
        float y = 1e9f;
        for (const RV_Vector3& p : ScenePointsOf(layer))
            y = std::min(y, p.y);
        return y;
    };
    struct Case {
        const char* name;
        bool on;
        float sink;  // how far the lowered hip takes the lowest point down, scene units
    };
    const float lowered = 0.03f;
    std::vector<std::vector<RV_Vector3>> poses[2];
    for (const Case& c : {Case{"off", false, lowered}, Case{"on", true, 0.0f}}) {
        SCOPED_TRACE(c.name);
        std::string s = shipped;
        for (const char* leg : {"inkyChain     lLeg", "inkyChain     rLeg"}) {
            const size_t at = s.find(leg);
            ASSERT_NE(at, std::string::npos) << leg;
            // The switch is the word after the brace, "on" or "off".
            const size_t state = s.find_first_of("o", s.find('{', at));
            const size_t end = s.find_first_of(" \t\n", state);
            s.replace(state, end - state, c.on ? "on" : "off");
        }
        const std::string copy = folder.File(std::string(c.name) + ".ws3");
        std::ofstream(copy) << s;
        auto* layer = new Mesh3DLayer();
        doc = mesh3dlayertest::DocumentWith(layer, 240, 180);
        doc->SetFps(30.0f);
        layer->SetSourceMesh(copy.c_str());
        ASSERT_TRUE(layer->IsKorvuLayer());
        KorvuActorGroup* hip = layer->GetKorvuActorGroup(GroupIndex(*layer, "hip:1"));
        const int y = ParameterIndex(hip, "yTran");
        ASSERT_GE(y, 0);
        AnimVal* height = hip->Parameter(y, true);
        // Stance frames of either foot.
        for (int frame : {4, 8, 12, 20, 24}) {
            SCOPED_TRACE(frame);
            layer->SetCurFrame(frame);
            poses[c.on].push_back(ScenePointsOf(*layer));
            const float standing = lowest(*layer);
            EXPECT_NEAR(standing, 0.0f, 1e-3f) << "a sole on the ground";
            const float was = height->GetValue(frame);
            height->SetValue(frame, was - lowered);
            layer->SetCurFrame(frame);
            EXPECT_NEAR(lowest(*layer), standing - c.sink, 1e-3f);
            height->SetValue(frame, was);
        }
    }
    // Switched on, the chains keep the walk's own pose.
    ASSERT_EQ(poses[0].size(), poses[1].size());
    for (size_t i = 0; i < poses[0].size(); ++i)
        EXPECT_LT(LargestMove(poses[0][i], poses[1][i]), 1e-3f) << i;
}

// The humanoid open in one document, then the test figure opened twice in another: each time a
// key on the chest's side-side parameter poses the new figure.
TEST_F(FigureLayerTest, AFigureOpenedAfterAnotherTakesItsKeys)
{
    const std::string humanoid =
        std::string(static_cast<const char*>(RV_App::AppDir())) + "/3d/Runtime/scenes/Humanoid.ws3";
    auto* first = new Mesh3DLayer();
    std::unique_ptr<QuroDoc> firstDoc = mesh3dlayertest::DocumentWith(first, 240, 180);
    first->SetSourceMesh(humanoid.c_str());
    ASSERT_TRUE(first->IsKorvuLayer());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Mesh3DLayer* layer = OpenLayer();
        ASSERT_TRUE(layer->IsKorvuLayer());
        KorvuActorGroup* chest = layer->GetKorvuActorGroup(GroupIndex(*layer, "chest:1"));
        const int side = ParameterIndex(chest, "Side-Side");
        ASSERT_GE(side, 0);
        const std::vector<RV_Vector3> before = PointsOf(*layer->Mesh());
        AnimVal* channel = chest->Parameter(side, true);
        ASSERT_NE(channel, nullptr);
        channel->SetValue(0, -35.0f);
        layer->SetCurFrame(0);
        EXPECT_GT(LargestMove(before, PointsOf(*layer->Mesh())), 0.05f);
    }
}
