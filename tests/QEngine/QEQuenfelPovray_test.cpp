// The render bridge's frames beside povray: the shipped test figure posed with an image map, and a
// point light over a plane and a sphere with each kind of shadow, rendered through the bridge with a
// Lambert test shader while the requests are recorded; tests/QEngine/tools/to_povray.py turns the
// recording into povray's scene and ImageMagick's RMSE compares the two images.
#include "CXML_Tree/XMLStringRes.h"
#include "MEngine/source/MEMaterial.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGeomHandler.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHidLineResolver.h"
#include "QEngine/QELight.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEParser.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETextureHandler.h"
#include "QEngine/QEUniverse.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/BridgePovray.h"
#include "tests/QEngine/FigureFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace qequenfelpovray_test {

namespace {

constexpr int kSize = 128;

bool HaveTools(std::string* missing)
{
    for (const char* tool : {"povray", "compare", "convert", "python3"})
        if (!testtools::HaveTool(tool)) {
            *missing = tool;
            return false;
        }
    return true;
}

// A smooth 64 x 64 map, red across, green down from the top, blue a slow wave: a flipped or
// shifted lookup shows at once, filtering hardly.
bool WriteTexture(const std::string& png, const std::string& scratch)
{
    const std::string ppm = scratch + "/map.ppm";
    FILE* f = std::fopen(ppm.c_str(), "wb");
    if (f == nullptr)
        return false;
    constexpr int kMap = 64;
    std::fprintf(f, "P6 %d %d 255\n", kMap, kMap);
    for (int y = 0; y < kMap; ++y)
        for (int x = 0; x < kMap; ++x) {
            const double u = (x + 0.5) / kMap, v = (y + 0.5) / kMap;
            const unsigned char rgb[3] = {static_cast<unsigned char>(std::lround(40 + 200 * u)),
                                          static_cast<unsigned char>(std::lround(40 + 200 * v)),
                                          static_cast<unsigned char>(std::lround(
                                              140 + 100 * std::sin(2 * M_PI * u) * std::cos(M_PI * v)))};
            std::fwrite(rgb, 1, 3, f);
        }
    if (std::fclose(f) != 0)
        return false;
    return testtools::RunTool({"convert", ppm, png}).status == 0;
}

// Turned by yaw then pitch (degrees) and moved to `at`.
void Place(QEActor3D* actor, float yaw, float pitch, VERTEX at)
{
    bridgepov::AddChannel(actor, 0x80025, 2, "yrot", yaw);
    bridgepov::AddChannel(actor, 0x80024, 1, "xrot", pitch);
    bridgepov::AddChannel(actor, 0x8002a, 4, "xtran", at.x);
    bridgepov::AddChannel(actor, 0x8002b, 5, "ytran", at.y);
    bridgepov::AddChannel(actor, 0x8002c, 6, "ztran", at.z);
}

// A scene with a camera on the bridge's recording table: frames of kSize x kSize, 3 x 3 samples
// through a box filter of one pixel, no gamma, traced shadows, a black background. Flat polygons
// with their normals: the renderer makes smooth ones curved patches, which povray's triangles
// are not.
struct PovrayScene {
    explicit PovrayScene(FigureScene& s) : scene(s.scene)
    {
        QEngineRegisterAll();
        QEQuenfelInterface::AddStdShaderNodes();
        camera = static_cast<QECamera*>(QEScene::CreateObject(QESceneObject::kCameraID, &scene, nullptr));
        camera->SetInternalName("MAIN_CAMERA");
        camera->SetName("Main Camera");
        camera->ICamera(QECamera::kChannelOrderCurrent, QECamera::kChannelSenseCurrent);
        scene.AddActorToEnd(camera, false, false);
        scene.mCurrentCamera = camera;
        QE_SetBackgroundColor(&scene, 0, 0, 0);
        gHidLineResolver.rayRenderer = 1;
        gCustomRendered = 0;
    }
    bool Init()
    {
        if (scene.InitQuenfelInterface() != 0 || scene.mQuenfelInterface == nullptr)
            return false;
        bridge = scene.mQuenfelInterface;
        bridge->SetRiTable(&bridgepov::RecordingTable());
        QEQuenfelOptions* o = bridge->QuenfelOptionsPtr();
        bridgepov::ComparableOptions(o);
        o->allowRayTracing = true;
        o->doShadows = true;
        o->motionBlur = false;
        o->useDOF = false;
        o->useGI = false;
        o->drawToonOutline = false;
        return true;
    }
    QELight* PointLight(VERTEX at)
    {
        auto* light = static_cast<QELight*>(QEScene::CreateObject(QESceneObject::kLightID, &scene, nullptr));
        light->SetInternalName("LIGHT1");
        light->SetName("Light 1");
        light->mLightType = QELight::kPoint;
        Place(light, 0, 0, at);
        scene.AddActorToEnd(light, false, false);
        return light;
    }
    // A prop of the given mesh with a plain material: the test shader replaces its surface.
    QEActor3D* Prop(const char* name, GEOM* geom) { return bridgepov::AddPlainProp(scene, name, geom, name); }

    // Renders the frame through the bridge while recording it, makes povray's image of the
    // recording and compares: the RMSE, or a negative value after a failed expectation.
    double Compare(const TempFolder& scratch, const char* name, bridgepov::Shading shading)
    {
        bridgepov::Recording recording;
        recording.shading = shading;
        bridgepov::gRecording = &recording;
        bridgepov::Pixels ours;
        ours.width = ours.height = kSize;
        ours.argb.assign(kSize * kSize, 0);
        bridge->SetBucketDrawCallback(&bridgepov::ReceiveBucket, &ours);
        char saved[4096];
        if (getcwd(saved, sizeof saved) == nullptr || chdir(scratch.Path().c_str()) != 0) {
            ADD_FAILURE() << "no working folder";
            return -1;
        }
        const int begun = bridge->BeginRenderScene(&scene, kSize, kSize);
        const int rendered = begun == 0 ? bridge->RenderScene(&scene, kSize, kSize) : -1;
        EXPECT_EQ(chdir(saved), 0);
        bridge->SetBucketDrawCallback(&KorvuQuenfelDontDrawProc, nullptr);
        bridgepov::gRecording = nullptr;
        EXPECT_EQ(begun, 0) << name;
        EXPECT_EQ(rendered, 0) << name;
        const std::string base = scratch.Path() + "/" + name;
        std::ofstream(base + ".jsonl") << recording.lines;
        EXPECT_TRUE(bridgepov::WritePpm(base + "-ours.ppm", ours));
        const std::string tool = bridgepov::ToPovray(base + ".jsonl", base + ".pov");
        EXPECT_EQ(tool, "") << name;
        const testtools::ToolResult peer =
            testtools::RunTool(bridgepov::PovrayArgs(base + ".pov", base + "-povray.ppm", kSize, kSize), 120);
        EXPECT_EQ(peer.status, 0) << peer.out;
        if (!tool.empty() || peer.status != 0 || begun != 0 || rendered != 0)
            return -1;
        textures = recording.textures;
        std::string text;
        const double rmse = bridgepov::Rmse(base + "-ours.ppm", base + "-povray.ppm", &text);
        std::printf("%s beside povray: RMSE %s\n", name, text.c_str());
        return rmse;
    }

    QEScene& scene;
    QECamera* camera = nullptr;
    QEQuenfelInterface* bridge = nullptr;
    std::vector<std::string> textures;  // of the last recording's surfaces
    Restore<uint8_t> rayRenderer{gHidLineResolver.rayRenderer};
    Restore<int> customRendered{gCustomRendered};
    Restore<bool> depth{gDoingDepthRender};
    Restore<bool> cancel{CancledRender};
    Restore<QEKorvuPrefs> prefs{gKorvuPrefs};
};

}  // namespace

// The shipped test figure at frame 10 of a little animation, its skin an image map, lit by a
// point light beside the camera: |N.L| times the texture through the renderer's image node.
TEST(QEQuenfelPovray, ThePosedTestFigureWithAnImageMapMatchesPovray)
{
    std::string missing;
    if (!HaveTools(&missing))
        GTEST_SKIP() << missing << " is not installed (tools/install-deps)";
    const std::string content =
        std::filesystem::path(XMLStringRes::DefaultFilePath()).parent_path().string() +
        "/Runtime/libraries/character/TestFigure.wf2";
    if (!std::filesystem::exists(content))
        GTEST_SKIP() << "no shipped content at " << content;
    TempFolder scratch("qe-povray");
    ASSERT_TRUE(scratch.Made());
    const std::string map = scratch.Path() + "/skin.png";
    ASSERT_TRUE(WriteTexture(map, scratch.Path()));

    Restore<uint32_t> flags{gIOFlags};
    Restore<uint32_t> flags2{gIOFlags2};
    gIOFlags = kIOStandard;
    gIOFlags2 = 0;
    const BPath savedTemp = QEUniverse::KorvuTempPath();
    QEUniverse::SetKorvuTempPath(BPath(scratch.Path().c_str()));
    {
        // Each handler is put back before it goes.
        QEGeomHandler geoms;
        Restore<QEGeomHandler*> geomHandler{gGeomHandler};
        gGeomHandler = &geoms;
        FigureScene s;
        QETextureHandler maps(&s.scene);
        Restore<QETextureHandler*> textureHandler{gTextureHandler};
        gTextureHandler = &maps;
        ASSERT_EQ(s.scene.ReadScript(":Runtime:libraries:character:TestFigure.wf2", 1, nullptr, 1, 0, 1), 0);
        ASSERT_EQ(s.scene.mFigureList.Count(), 1);
        QEFigure* figure = s.scene.mFigureList.NthItem(1);
        QEActor3D* body = figure->FindBodyPartByInternalName("BODY");
        QEActor3D* hip = figure->FindBodyPartByInternalName("hip");
        QEActor3D* chest = figure->FindBodyPartByInternalName("chest");
        ASSERT_TRUE(body != nullptr && hip != nullptr && chest != nullptr);
        MEMaterial* skin = figure->FindMaterialByInternalName("skin");
        ASSERT_NE(skin, nullptr);

        PovrayScene p(s);
        p.camera->FindParmByCode(12)->SetValueAllKeys(60);
        Place(p.camera, 25, -10, {0, 0, 0});
        // Keys at frame 10: the figure lowered to the view's centre, the hip turned and tilted,
        // the chest bent.
        struct Key {
            QEActor3D* actor;
            const char* channel;
            float value;
        };
        for (const Key& k : {Key{body, "ytran", -0.575f}, Key{hip, "yrot", 35}, Key{hip, "zrot", 12},
                             Key{chest, "xrot", 30}, Key{chest, "yrot", -20}}) {
            QEParm* parm = k.actor->FindParmByInternalName(k.channel);
            ASSERT_NE(parm, nullptr) << k.channel;
            parm->SetValueFrame(k.value, 10);
        }
        s.scene.mMovie->SetCurrentFrame(10, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
        chest->mFlags |= kActorBend;
        QELight* light = p.PointLight({0.25f, 0.3f, 1.3f});
        light->mDoShadow = 0;

        ASSERT_TRUE(p.Init());
        skin->mTextureMap = maps.AddTextureMap(map.c_str(), nullptr, false);
        ASSERT_GT(skin->mTextureMap, 1);
        p.bridge->UpdateMaterial(skin, true, hip);
        ASSERT_NE(skin->mShaderTree, nullptr);

        const double rmse = p.Compare(scratch, "figure", bridgepov::Shading::kAbsLambertTimesTexture);
        EXPECT_GE(rmse, 0);
        EXPECT_LT(rmse, 0.02);
        // The figure's surfaces all took the map.
        ASSERT_FALSE(p.textures.empty());
        for (const std::string& t : p.textures)
            EXPECT_EQ(t, map);
        EXPECT_EQ(static_cast<int>(s.scene.mMovie->GetCurrentFrame()), 10);
    }
    QEUniverse::SetKorvuTempPath(savedTemp);
}

// A point light (attenuation end 0) over a plane and a sphere: without shadows, with a hard traced
// shadow, and with a soft one from a light of radius 0.05 beside povray's circular area light.
TEST(QEQuenfelPovray, APointLightsShadowsOverAPlaneAndASphereMatchPovray)
{
    std::string missing;
    if (!HaveTools(&missing))
        GTEST_SKIP() << missing << " is not installed (tools/install-deps)";
    struct Row {
        const char* name;
        bool shadow;
        float softness;  // "shadowRaytraceSoftness": the light's radius in tenths of scene units
        int samples;
        double tolerance;
    };
    const Row rows[] = {
        {"no shadow", false, 0, 1, 0.02},
        {"hard shadow", true, 0, 1, 0.02},
        {"soft shadow", true, 0.5f, 256, 0.03},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder scratch("qe-povray");
        ASSERT_TRUE(scratch.Made());
        FigureScene s;
        PovrayScene p(s);
        p.camera->FindParmByCode(12)->SetValueAllKeys(40);
        Place(p.camera, 0, -35, {0, 0, 0});
        ASSERT_NE(
            p.Prop(
                "floor",
                MakeMeshFromLists(
                    {{-0.6f, -0.2f, 0.6f}, {0.6f, -0.2f, 0.6f}, {0.6f, -0.2f, -0.6f}, {-0.6f, -0.2f, -0.6f}},
                    {{0, 1, 2, 3}})),
            nullptr);
        ASSERT_NE(p.Prop("ball", bridgepov::Sphere(0.15f, {0, -0.02f, 0})), nullptr);
        QELight* light = p.PointLight({0.25f, 0.5f, 0.2f});
        light->mDoShadow = row.shadow ? 1 : 0;
        light->mRayTraceShadows = 1;
        light->mRenderAttrs->shadowRaytraceSoftness = row.softness;
        light->mRenderAttrs->shadowSamples = row.samples;
        // The bias lifts shadow rays off the surface, which povray does not: a small one.
        light->mRenderAttrs->shadowBiasMin = 0.01f;
        ASSERT_TRUE(p.Init());
        std::string name = row.name;
        for (char& c : name)
            if (c == ' ')
                c = '-';
        const double rmse = p.Compare(scratch, name.c_str(), bridgepov::Shading::kFacingLambert);
        EXPECT_GE(rmse, 0);
        EXPECT_LT(rmse, row.tolerance);
    }
}

// The tool refuses what it cannot write with a message, never a scene.
TEST(QEQuenfelPovray, TheToolRefusesRecordingsItCannotRead)
{
    if (!testtools::HaveTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    TempFolder scratch("qe-povray");
    ASSERT_TRUE(scratch.Made());
    const std::string camera =
        "{\"call\": \"Transform\", \"m\": [1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,5,1]}\n{\"call\": "
        "\"WorldBegin\"}\n";
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"not JSON", "{\"call\": \"Format\", \n", "not JSON"},
        {"no camera", "{\"call\": \"WorldBegin\"}\n", "no camera"},
        {"a singular camera", "{\"call\": \"Transform\", \"m\": [0,0,0,0, 0,0,0,0, 0,0,0,0, 0,0,0,0]}\n",
         "cannot be inverted"},
        {"an orthographic camera", "{\"call\": \"Projection\", \"name\": \"orthographic\"}\n" + camera,
         "perspective"},
        {"a short polygon", camera + "{\"call\": \"Polygon\", \"n\": 3, \"P\": [0, 0, 0]}\n", "needs 9"},
        {"a number that is text",
         camera + "{\"call\": \"Polygon\", \"n\": 3, \"P\": [0,0,0, 1,0,0, \"x\",1,0]}\n", "finite"},
        {"a texture povray cannot read",
         camera + "{\"call\": \"Surface\", \"texture\": \"/tmp/skin.psd\"}\n"
                  "{\"call\": \"Polygon\", \"n\": 3, \"P\": [0,0,0, 1,0,0, 0,1,0]}\n",
         "no image"},
        {"a quote in a texture name",
         camera + "{\"call\": \"Surface\", \"texture\": \"/tmp/a\\\".png\"}\n"
                  "{\"call\": \"Polygon\", \"n\": 3, \"P\": [0,0,0, 1,0,0, 0,1,0]}\n",
         "quote"},
    };
    for (const Case& c : cases) {
        const std::string in = scratch.Path() + "/in.jsonl", out = scratch.Path() + "/out.pov";
        std::ofstream(in) << c.text;
        std::remove(out.c_str());
        const std::string message = bridgepov::ToPovray(in, out);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.what;
    }
    // A light and a triangle: one povray light, one mesh of one face.
    const std::string in = scratch.Path() + "/in.jsonl", out = scratch.Path() + "/out.pov";
    std::ofstream(in)
        << camera
        << "{\"call\": \"LightSource\", \"name\": \"uberlight\", \"params\": {\"from\": [1, 2, 3], "
           "\"intensity\": 2, \"lightcolor\": [1, 0.5, 0.25], \"lighttype\": \"point\"}}\n"
           "{\"call\": \"Polygon\", \"n\": 3, \"P\": [0,0,0, 1,0,0, 0,1,0]}\n";
    ASSERT_EQ(bridgepov::ToPovray(in, out), "");
    std::ifstream scene(out);
    const std::string text((std::istreambuf_iterator<char>(scene)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("light_source { <1, 2, 3> color rgb <2, 1, 0.5> shadowless }"), std::string::npos)
        << text;
    EXPECT_NE(text.find("face_indices { 1,\n    <0, 1, 2>"), std::string::npos) << text;
    EXPECT_NE(text.find("location <0, 0, -5>"), std::string::npos) << text;
}

}  // namespace qequenfelpovray_test
