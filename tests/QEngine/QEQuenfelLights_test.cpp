// The light export: each light's renderer light source as recorded through a table that logs the
// request and then hands it to the renderer; shadow techniques, the light graph's tree, the
// shadow-map files and their clearing, and the link of light channels with a light node.
#include "Base/BKorvuPath.h"
#include "MEngine/source/MEMaterial.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHidLineResolver.h"
#include "QEngine/QELight.h"
#include "QEngine/QELightParms.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelShaderNode.h"
#include "QEngine/QEQuenfelShaderNodeParm.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QEQuenfelStdShaderNodes.h"
#include "QEngine/QEScene.h"
#include "QEngine/QEUniverse.h"
#include "raytrace/QR_Lights.h"
#include "raytrace/QR_World.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/temp_folder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace qequenfellights_test {

namespace {

// One recorded light request: its shader, its tokens in order and each value as text.
struct LightCall {
    // Values are kept as text so that floats, integers, strings and addresses share one map and
    // compare with EXPECT_EQ. The tokens vector keeps the order of the request, which the map
    // loses; a token sent twice would appear twice there but keep only its last value here.
    std::string shader;
    std::vector<std::string> tokens;
    std::map<std::string, std::string> values;
    bool Has(const std::string& token) const { return values.count(token) != 0; }
    // A missing token gives NAN, and NAN fails any EXPECT_NEAR, so an absent parameter shows up as
    // a failed check. values.at() would throw instead. For a vector such as "150 150 150", stof
    // stops at the first space and gives the first component only.
    float F(const std::string& token) const { return Has(token) ? std::stof(values.at(token)) : NAN; }
};
// The lists are global because the recording functions are plain function pointers and can carry
// no state. SetUp and Export clear gLights; gOptions and gFilters are cleared only by the preview
// test, just before it reads them.
std::vector<LightCall> gLights;
std::vector<std::string> gOptions;  // "name token" and the first float of numbered options
std::vector<std::string> gFilters;

std::string Exact(float v)
{
    // Nine significant digits tell any two different floats apart, so equal text means an equal
    // value, and whole numbers print without a point: 2064.0f gives "2064". A negative zero prints
    // as "-0" and would not match "0".
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

bool Among(const std::string& token, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (token == name)
            return true;
    return false;
}

// Values read as the light request defines them for each token.
LightCall Read(const char* shader, int n, char** tokens, void** values)
{
    // Everything is copied into strings here, because the token and value arrays belong to the
    // caller and need not outlive the request.
    LightCall call;
    call.shader = shader;
    for (int i = 0; i < n; ++i) {
        const std::string token = tokens[i];
        call.tokens.push_back(token);
        std::string text;
        // The type behind each void pointer depends on the token alone. Whatever is not listed
        // falls through to the last branch and is read as one float, so a new string, integer or
        // vector token must be added here first. ao_samples does arrive as a float, unlike
        // shadowsamples, which is an int32_t.
        if (Among(token, {"lighttype", "shadowmap", "ao"})) {
            text = static_cast<const char*>(values[i]);
        } else if (Among(token, {"shadowsamples", "attentype"})) {
            text = std::to_string(*static_cast<const int32_t*>(values[i]));
        } else if (token == "hostdata") {
            // The value points at a pointer, hence the extra dereference; only the address is
            // recorded, and what it points at is not touched.
            char p[32];
            std::snprintf(p, sizeof p, "%p", *static_cast<void* const*>(values[i]));
            text = p;
        } else if (Among(token, {"lightcolor", "from", "to"}) ||
                   (token.size() == 3 && token.compare(0, 2, "co") == 0)) {
            // Three floats in a row: colours, positions and the image light's co0 to co8. The
            // length test keeps the last rule to "co" plus one character, so "coneangle" stays a
            // single float.
            const auto* v = static_cast<const float*>(values[i]);
            text = Exact(v[0]) + " " + Exact(v[1]) + " " + Exact(v[2]);
        } else {
            text = Exact(*static_cast<const float*>(values[i]));
        }
        call.values[token] = text;
    }
    return call;
}

const QEQuenfelRi& Recorder()
{
    // Built once, on first use. It starts as a copy of the renderer's own table, so every entry
    // not replaced below goes straight to the renderer, and the static storage keeps the address
    // given to SetRiTable valid for the whole run.
    static const QEQuenfelRi table = [] {
        QEQuenfelRi r = QEQuenfelRendererRi();
        r.RiLightSourceV = [](QR_World* w, const char* name, int n, char** t, void** v) {
            gLights.push_back(Read(name, n, t, v));
            // The renderer's result is handed back unchanged, so the exporter goes on with the
            // real light and the tests can look it up in the render world afterwards.
            return QEQuenfelRendererRi().RiLightSourceV(w, name, n, t, v);
        };
        r.RiOptionV = [](QR_World* w, const char* name, int n, char** t, void** v) {
            // Only the first token is noted, and a request without tokens leaves just the name and
            // a space. The value is read as a float for "irradiance" alone, since other options
            // may carry other types: 200 samples become "irradiance nSamples 200".
            std::string text = std::string(name) + " " + (n > 0 ? t[0] : "");
            if (n > 0 && v[0] != nullptr && std::string(name) == "irradiance")
                text += " " + Exact(*static_cast<const float*>(v[0]));
            gOptions.push_back(text);
            QEQuenfelRendererRi().RiOptionV(w, name, n, t, v);
        };
        r.RiPixelFilter = [](QR_World* w, int id, float x, float y) {
            gFilters.push_back(std::to_string(id) + " " + Exact(x) + " " + Exact(y));
            QEQuenfelRendererRi().RiPixelFilter(w, id, x, y);
        };
        return r;
    }();
    return table;
}

// Gives each test a scene of its own with a live render bridge whose requests pass through
// Recorder(). The usual path is NewLight, then Channel or direct field changes, then Export, which
// returns what the renderer was asked for.
struct LightExport : ::testing::Test {
    void SetUp() override
    {
        QEngineRegisterAll();
        QEQuenfelInterface::AddStdShaderNodes();
        // Thirty frames cover the frames the tests select, such as 3 and 4.
        scene.mMovie->SetNumbFrames(30, kFrameCountQuiet);
        QEScene::msCurrentScene = &scene;
        // The bridge exists only after this call, so it has to come before mQuenfelInterface is
        // read. A failed ASSERT here makes googletest skip the test body, which would otherwise
        // use a null bridge.
        ASSERT_EQ(scene.InitQuenfelInterface(), 0);
        bridge = scene.mQuenfelInterface;
        ASSERT_NE(bridge, nullptr);
        bridge->SetRiTable(&Recorder());
        options = bridge->QuenfelOptionsPtr();
        options->autoMode = 1;  // the set's own values
        options->doShadows = true;
        // Shadow maps are looked up and written in this folder. Pointing it at the test's own
        // folder lets a test decide which maps exist simply by creating files.
        QEUniverse::SetKorvuTempPath(BPath(temp.Path().c_str()));
        // The base name of this path, "My Scene", becomes the prefix of the shadow-map files. The
        // directory need not exist, as only the name is used for them.
        std::snprintf(gCurrentScenePath, sizeof gCurrentScenePath, "%s", "/somewhere/My Scene.ws3");
        gLights.clear();
    }
    void TearDown() override
    {
        // Both this path and the temporary folder are process-wide, so they are put back before
        // the next test runs.
        gCurrentScenePath[0] = '\0';
        QEUniverse::SetKorvuTempPath(savedTemp);
    }
    QELight* NewLight(int type, const char* name = "LIGHT1")
    {
        auto* light = static_cast<QELight*>(QEScene::CreateObject(QESceneObject::kLightID, &scene, nullptr));
        // The name matters beyond identity: the shadow-map file name is made from it, with the
        // space dropped, so "Spot Light 1" looks for "SpotLight1" files.
        light->SetInternalName(name);
        light->mLightType = type;
        scene.AddActorToEnd(light, false, false);
        return light;
    }
    QEParm* Channel(QELight* light, QESceneObject::ID id, const char* name, int code, float value)
    {
        QEParm* parm = static_cast<QEParm*>(QEScene::CreateObject(id, &scene, nullptr));
        // The parameter is initialised with its light before it is added, and gets its value last.
        // It is returned so that a test can change the value between two exports.
        parm->IParm(name, 1, code, light, 0);
        light->AddParm(parm, false);
        parm->SetValue(value);
        return parm;
    }
    const LightCall& Export(QELight* light, bool cameraSpace = false)
    {
        // Clearing first makes the count below mean exactly one request for this one light. It
        // also ends the life of the reference returned by the previous call, so tests that need a
        // record beyond the next export copy it.
        gLights.clear();
        bridge->AddKorvuLight(light, false, cameraSpace);
        EXPECT_EQ(gLights.size(), 1u);
        // Returned when nothing was recorded, so the caller has a valid object after the failed
        // expectation; back() on an empty vector would be undefined.
        static const LightCall none;
        return gLights.empty() ? none : gLights.back();
    }

    TempFolder temp;
    // Initialised when the fixture is constructed, before SetUp replaces the path, so it holds the
    // value TearDown has to put back.
    BPath savedTemp = QEUniverse::KorvuTempPath();
    QEScene scene{nullptr, nullptr};
    QEQuenfelInterface* bridge = nullptr;
    QEQuenfelOptions* options = nullptr;
    // These are constructed before SetUp changes msCurrentScene and before a test sets the render
    // flags. Members are destroyed in reverse order, so they go before the scene does.
    Restore<QEScene*> current{QEScene::msCurrentScene};
    Restore<bool> depth{gDoingDepthRender};
    Restore<uint8_t> rayRenderer{gHidLineResolver.rayRenderer};
    Restore<uint8_t> castShadows{gHidLineResolver.castShadows};
};

TEST_F(LightExport, EachTypeGetsItsShaderAndParametersInOrder)
{
    struct Case {
        int type;
        const char* shader;
        std::vector<std::string> tokens;
    };
    // These five tokens close the list of each type, except that spot and point lights add
    // "attentype" after them.
    const std::vector<std::string> ao = {"ao", "ao_strength", "ao_bias", "ao_max_dist", "ao_samples"};
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<std::string> image = {"intensity", "lightcolor", "from", "to", "hostdata", "atmosphere"};
    for (int i = 0; i < 9; ++i)
        image.push_back("co" + std::to_string(i));
    const Case cases[] = {
        {0, "uberlight",
         join({"intensity", "lightcolor", "from", "to", "coneangle", "penumbrablur", "hostdata", "lighttype",
               "parallelrays", "atmosphere"},
              ao)},
        {1, "uberlight",
         join(join({"coneangle", "penumbrablur", "beamdistribution", "lightcolor", "intensity", "from", "to",
                    "hostdata", "lighttype", "parallelrays", "atmosphere"},
                   ao),
              {"attentype"})},
        {2, "uberlight",
         join(join({"lightcolor", "intensity", "from", "hostdata", "lighttype", "atmosphere"}, ao),
              {"attentype"})},
        {3, "imagelight", join(image, ao)},
    };
    for (const Case& c : cases) {
        QELight* light = NewLight(c.type, ("L" + std::to_string(c.type)).c_str());
        // Without this the shadow tokens would join the list, and the comparison below is exact in
        // content and order.
        light->mDoShadow = 0;
        const LightCall& call = Export(light);
        EXPECT_EQ(call.shader, c.shader) << c.type;
        EXPECT_EQ(call.tokens, c.tokens) << c.type;
    }
}

TEST_F(LightExport, DistantSpotAndPointValues)
{
    QELight* distant = NewLight(0, "D");
    distant->mDoShadow = 0;
    // Copied rather than bound by reference, since the later exports in this test clear the list.
    const LightCall d = Export(distant);
    EXPECT_EQ(d.values.at("coneangle"), Exact(1.5707964f));
    EXPECT_NEAR(d.F("penumbrablur"), 0.05555555f, 1e-8f);
    EXPECT_EQ(d.values.at("parallelrays"), "0");
    EXPECT_EQ(d.values.at("lighttype"), "spot");
    // Identity matrix: the light's +z at 1000 scene units, "to" one unit nearer the origin.
    EXPECT_EQ(d.values.at("from"), "0 0 1032000");
    EXPECT_EQ(d.values.at("to"), "0 0 1031999");

    QELight* spot = NewLight(1, "S");
    spot->mDoShadow = 0;
    Channel(spot, QELightFalloffStartParm::kID, "liteFalloffStart", 59, 60.0f);
    Channel(spot, QELightFalloffEndParm::kID, "liteFalloffEnd", 60, 80.0f);
    const LightCall s = Export(spot);
    // The channels hold full angles in degrees and the renderer gets half the outer one in
    // radians: 80 gives 40 degrees, or 0.6981317. The blur is the share of that cone taken by the
    // soft edge: (40 - 30) / 40 = 0.25.
    EXPECT_NEAR(s.F("coneangle"), 0.6981317f, 1e-6f);
    EXPECT_NEAR(s.F("penumbrablur"), (0.6981317f - 0.5235988f) / 0.6981317f, 1e-6f);
    EXPECT_EQ(s.values.at("beamdistribution"), "3");
    EXPECT_EQ(s.values.at("from"), "0 0 0");
    // One scene unit is 1032 renderer units, so the target lies one scene unit down the spot's -z
    // axis. The distant light's target above is a single renderer unit away from its position.
    EXPECT_EQ(s.values.at("to"), "0 0 -1032");
    EXPECT_FALSE(s.Has("falloffstart"));
    EXPECT_FALSE(s.Has("falloffend"));

    // Attenuation: only with an end distance that is not 0, in renderer units.
    QELight* point = NewLight(2, "P");
    point->mDoShadow = 0;
    QEParm* end = Channel(point, QELightAttenEndParm::kID, "liteAttenEnd", 62, 0.0f);
    Channel(point, QELightAttenStartParm::kID, "liteAttenStart", 61, 0.5f);
    // A start distance of 0.5 is already set, yet an end of 0 keeps the falloff out. Once the end
    // is 2, both are sent: 2 * 1032 = 2064 and 0.5 * 1032 = 516.
    EXPECT_FALSE(Export(point).Has("falloffend"));
    end->SetValue(2.0f);
    const LightCall p = Export(point);
    EXPECT_EQ(p.values.at("falloffend"), Exact(2064.0f));
    EXPECT_EQ(p.values.at("falloffstart"), Exact(516.0f));
    EXPECT_EQ(p.values.at("lighttype"), "point");

    // Colour clamped to 0..1; a light that is off is not exported.
    point->mRed = 2.0f;
    point->mGreen = -1.0f;
    // Red 2 comes down to 1, green -1 comes up to 0, and blue, left at its default, is 1.
    EXPECT_EQ(Export(point).values.at("lightcolor"), "1 0 1");
    point->SetOnOff(false, false);
    // AddKorvuLight is called directly here because Export expects one request, and a light that
    // is off must make none.
    gLights.clear();
    bridge->AddKorvuLight(point, false, false);
    EXPECT_TRUE(gLights.empty());
}

TEST_F(LightExport, ShadowTechniques)
{
    struct Case {
        const char* what;
        int type;
        // rayTraced and depthMap are the light's own switches, setDoShadows is the render set's.
        // host means that the ray renderer is off while shadows are still cast.
        bool depthMap, rayTraced, cameraSpace, host, setDoShadows;
        const char* shadowmap;  // null: no shadow parameters
    };
    // The depth map is read from its file: the first light's is there, the second's is not, and
    // that light traces its shadows instead.
    const std::string map = temp.Path() + "/My Scene_SpotLight1_0001.shm";
    std::ofstream(map) << "map";
    // Read together, the rows give the precedence. Camera space drops shadows whatever the
    // switches say. Host rendering ignores the set's switch and gives "hostshadow", or tracing for
    // a point light. Otherwise the set's switch must be on; then the depth map wins over tracing
    // if its file exists. A point light is traced even with its depth-map switch on.
    const Case cases[] = {
        {"spot, both on: the depth map", 1, true, true, false, false, true, map.c_str()},
        {"spot, no map file yet: traced", 1, true, false, false, false, true, "raytraced"},
        {"distant, no map file yet: traced", 0, true, false, false, false, true, "raytraced"},
        {"spot, ray-traced", 1, false, true, false, false, true, "raytraced"},
        {"spot, camera space", 1, true, true, true, false, true, nullptr},
        {"spot, set without shadows", 1, true, false, false, false, false, nullptr},
        {"spot, host shadows", 1, true, false, false, true, false, "hostshadow"},
        {"distant, host shadows", 0, false, true, false, true, true, "hostshadow"},
        {"point, set without shadows", 2, false, false, false, false, false, nullptr},
        {"point: always traced", 2, true, false, false, false, true, "raytraced"},
        {"point, host", 2, false, false, false, true, false, "raytraced"},
    };
    for (const Case& c : cases) {
        // The label is more than text: "no map file" in it selects the light name for which no
        // file was created, so rewording a row can change what it tests.
        const bool missing = std::strstr(c.what, "no map file") != nullptr;
        QELight* light = NewLight(c.type, missing ? "Spot Light 2" : "Spot Light 1");
        light->mRenderAttrs->depthMapShadows = c.depthMap ? 1 : 0;
        light->mRayTraceShadows = c.rayTraced ? 1 : 0;
        // All switches are set again for each row, so nothing carries over from the row before.
        options->doShadows = c.setDoShadows;
        gHidLineResolver.rayRenderer = c.host ? 0 : 1;
        gHidLineResolver.castShadows = 1;
        const LightCall call = Export(light, c.cameraSpace);
        if (c.shadowmap == nullptr) {
            EXPECT_FALSE(call.Has("shadowmap")) << c.what;
            EXPECT_FALSE(call.Has("shadowsoftness")) << c.what;
        } else {
            ASSERT_TRUE(call.Has("shadowmap")) << c.what;
            EXPECT_EQ(call.values.at("shadowmap"), c.shadowmap) << c.what;
            EXPECT_TRUE(call.Has("shadowstrength") && call.Has("shadowbias")) << c.what;
        }
        if (c.cameraSpace) {
            // A spot sent in camera space gets the same cone angle as a distant light, half of pi,
            // in place of its own cone.
            EXPECT_EQ(call.values.at("coneangle"), Exact(1.5707964f)) << c.what;
        }
    }
}

TEST_F(LightExport, ShadowValues)
{
    QELight* light = NewLight(0);
    light->mRayTraceShadows = 1;
    light->mRenderAttrs->depthMapShadows = 0;
    // Expected as 5000: a traced softness is multiplied by 10, and for a distant light by a
    // further 1000, so 0.5 * 10 * 1000. The bias is only multiplied by 10: 0.8 becomes 8.
    light->mRenderAttrs->shadowRaytraceSoftness = 0.5f;
    light->mRenderAttrs->shadowBiasMin = 0.8f;
    light->mRenderAttrs->shadowSamples = 19;
    // Despite its name this strength also applies to traced shadows: it comes out below as
    // shadowstrength, unscaled.
    light->mDepthMapStrength = 0.75f;
    light->mDoAmbientOc = 1;
    light->mAmbientOcStrength = 0.7f;
    light->mAttenType = 2;
    // Ambient occlusion distances are scene lengths and take the 1032 factor: 0.5 becomes 516 and
    // the bias of 0.001 becomes 1.032. The sample count passes through as it is.
    scene.mAODist = 0.5f;
    scene.mAOBias = 0.001f;
    scene.mAOSamples = 7;
    const LightCall call = Export(light);
    EXPECT_EQ(call.values.at("shadowmap"), "raytraced");
    EXPECT_EQ(call.values.at("shadowsoftness"), "5000");
    EXPECT_EQ(call.values.at("shadowbias"), "8");
    EXPECT_EQ(call.values.at("shadowsamples"), "19");
    EXPECT_EQ(call.values.at("shadowstrength"), "0.75");
    EXPECT_EQ(call.values.at("ao"), "on");
    EXPECT_EQ(call.values.at("ao_max_dist"), "516");
    EXPECT_NEAR(call.F("ao_bias"), 1.032f, 1e-5f);
    EXPECT_EQ(call.values.at("ao_samples"), "7");
    // A light whose depth map is not there traces with its map's blur radius as the traced
    // softness, scaled as that is (a distant light's a thousand times more); its ray-trace
    // softness, meant for the traced technique chosen on purpose, is not what it asked for.
    for (int type : {0, 1}) {
        QELight* missing = NewLight(type, type == 0 ? "Far" : "Near");
        missing->mRenderAttrs->depthMapShadows = 1;
        missing->mRenderAttrs->shadowBlurRadius = 3;
        // Kept different from the blur radius so the result shows which one was used. The radius
        // gives 3 * 10 = 30 for the spot and 30000 for the distant light; this field would have
        // given 2.5 and 2500.
        missing->mRenderAttrs->shadowRaytraceSoftness = 0.25f;
        const LightCall traced = Export(missing);
        EXPECT_EQ(traced.values.at("shadowmap"), "raytraced");
        EXPECT_EQ(traced.values.at("shadowsoftness"), type == 0 ? "30000" : "30") << type;
    }
    // A negative blur radius gives no softness; the spot carries the attenuation kind.
    QELight* spot = NewLight(1, "S");
    spot->mRenderAttrs->shadowBlurRadius = -3;
    spot->mAttenType = 2;
    const LightCall s = Export(spot);
    EXPECT_EQ(s.values.at("shadowsoftness"), "0");
    EXPECT_EQ(s.values.at("attentype"), "2");
}

TEST_F(LightExport, ALightGraphShadesTheRecordAndSuppliesTheColour)
{
    QELight* light = NewLight(2);
    // After ILight the light has the "Preview" material whose graph is exported below; the second
    // light in this test skips the call and so has none.
    light->ILight();
    light->mRed = 0.2f;
    light->mIntensity = 3.0f;
    MEMaterial* preview = light->FindMaterialByInternalName("Preview");
    ASSERT_NE(preview, nullptr);
    const LightCall call = Export(light);
    // The light's own red of 0.2 and intensity of 3 do not reach the request: with a graph it is
    // sent as white at intensity 1, and the graph supplies the rest.
    EXPECT_EQ(call.values.at("lightcolor"), "1 1 1");
    EXPECT_EQ(call.values.at("intensity"), "1");
    auto* graph = static_cast<QEQuenfelShaderTree*>(preview->mShaderTree);
    ASSERT_NE(graph, nullptr);
    ASSERT_NE(graph->mRendererTree, nullptr);
    QR_World* w = bridge->mRenderWorld;
    // The newest light sits at the end of the world's list; without this check an empty list would
    // be indexed at -1.
    ASSERT_GT(w->lightCount, 0);
    const QR_shaderTree& tree = w->lights[w->lightCount - 1].shader;
    // The same node pointer on both sides shows that the light refers to the material's nodes
    // instead of copying them, so the material must outlive this use of the light.
    EXPECT_EQ(tree.nodes, graph->mRendererTree->nodes);
    EXPECT_EQ(tree.numNodes, graph->mRendererTree->numNodes);
    EXPECT_EQ(tree.ownsNodes, 0);  // the material keeps its nodes

    // Without any material: the channel colour, no tree.
    QELight* bare = NewLight(2, "bare");
    bare->mRed = 0.25f;
    const LightCall b = Export(bare);
    EXPECT_EQ(b.values.at("lightcolor"), "0.25 1 1");
    EXPECT_EQ(w->lights[w->lightCount - 1].shader.numNodes, 0);
}

TEST_F(LightExport, ShadowMapNamesStayInTheTemporaryFolder)
{
    // Movie frames count from 0 and file numbers from 1, so frame 4 looks for a file ending in
    // 0005.
    scene.mMovie->SetCurrentFrame(4.0f, kFrameUnchanged, kFrameNoInterpolation, kFrameUpdateMaterials);
    QELight* light = NewLight(1, "Spot Light 1");
    light->mRenderAttrs->depthMapShadows = 1;
    std::ofstream(temp.Path() + "/My Scene_SpotLight1_0005.shm") << "map";  // a map made before
    const LightCall call = Export(light);
    EXPECT_EQ(call.values.at("shadowmap"), temp.Path() + "/My Scene_SpotLight1_0005.shm");

    // A long name outside ASCII: cut, letters and digits only, inside the folder.
    std::string name(2000, 'a');
    // The tail holds a two-byte UTF-8 letter and a path that climbs out of a folder; none of its
    // bytes but the "x" may appear in a file name.
    name += "\xc3\xa9/../x";
    char out[kShadowMapPathSize];
    BKorvuPath scenePath(gCurrentScenePath);
    QELight other(QESceneObject::kLightID, &scene, nullptr);
    other.SetInternalName(name.c_str());
    // Here the number is used as given, so 1 yields 0001; adding one to the movie's frame is left
    // to the caller.
    QECreateShadowMapFileName(&scenePath, &other, 1, out);
    const std::string path = out;
    // An ASSERT because the substr below would throw on a path shorter than the folder's.
    ASSERT_EQ(path.compare(0, temp.Path().size() + 1, temp.Path() + "/"), 0) << path;
    const std::string file = path.substr(temp.Path().size() + 1);
    // The actor keeps a cut internal name; the file name keeps its letters, at most 511.
    std::string kept;
    for (const char* c = other.GetInternalName(); *c != '\0'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)) && static_cast<unsigned char>(*c) < 128)
            kept += *c;
    EXPECT_LE(kept.size(), 511u);
    EXPECT_EQ(file, "My Scene_" + kept + "_0001.shm");
    EXPECT_EQ(file.find('/'), std::string::npos);
    // Strictly less, which leaves room for the terminating null in the buffer.
    EXPECT_LT(path.size(), static_cast<size_t>(kShadowMapPathSize));
}

TEST_F(LightExport, ClearShadowMapsRemovesTheFrameFilesOfEveryLight)
{
    QELight* a = NewLight(1, "A");
    QELight* b = NewLight(0, "B");
    const float depth[4] = {1, 1, 1, 1};
    // The size is the side of a square map, so 2 goes with four depths.
    ASSERT_TRUE(a->SetDepthMap(depth, 2));
    const std::string fileA = temp.Path() + "/My Scene_A_0004.shm",
                      fileB = temp.Path() + "/My Scene_B_0004.shm",
                      other = temp.Path() + "/My Scene_A_0005.shm";
    for (const std::string& f : {fileA, fileB, other})
        std::ofstream(f) << "map";
    struct stat info;
    QECloseShadowMapFile(const_cast<char*>(fileA.c_str()));
    EXPECT_EQ(stat(fileA.c_str(), &info), 0) << "closing keeps the file";
    const std::string missing = temp.Path() + "/none.shm";
    QECloseShadowMapFile(const_cast<char*>(missing.c_str()));
    EXPECT_NE(stat(missing.c_str(), &info), 0) << "nothing made";
    QECloseShadowMapFile(nullptr);

    // The frame counts from 0, so 3 removes the files ending in 0004 for both lights, and the map
    // held in memory by the first light goes too. The file of the next frame has to survive.
    bridge->ClearShadowMaps(&scene, 3);
    EXPECT_TRUE(a->mDepthMap.empty());
    EXPECT_NE(stat(fileA.c_str(), &info), 0);
    EXPECT_NE(stat(fileB.c_str(), &info), 0);
    EXPECT_EQ(stat(other.c_str(), &info), 0);
    // A null scene must simply return.
    bridge->ClearShadowMaps(nullptr, 3);
    (void)b;
    EXPECT_EQ(bridge->RenderLightShadowMap(&scene, a, 1), 0);
}

TEST_F(LightExport, ShadowMapsFollowASceneSavedUnderANewName)
{
    QELight* shadowed = NewLight(1, "Key");
    QELight* plain = NewLight(1, "Fill");
    shadowed->mRenderAttrs->depthMapShadows = 1;
    plain->mDoShadow = 0;
    // Both lights get a file, so that a missing copy for "Fill" can only come from its shadows
    // being off.
    for (const char* f : {"/My Scene_Key_0002.shm", "/My Scene_Fill_0002.shm"})
        std::ofstream(temp.Path() + f) << "depths";
    char source[] = "/somewhere/My Scene.ws3";
    EXPECT_EQ(QECopyShadowMapCacheFiles(&scene, source, "/elsewhere/Copy.ws3"), 0);
    // The copy takes the new base name but stays in the temporary folder; "/elsewhere" plays no
    // part. Its content is read back, as a file that merely exists could be empty.
    std::ifstream copied(temp.Path() + "/Copy_Key_0002.shm");
    std::string text;
    copied >> text;
    EXPECT_EQ(text, "depths");
    struct stat info;
    EXPECT_NE(stat((temp.Path() + "/Copy_Fill_0002.shm").c_str(), &info), 0) << "no shadow, no copy";
    // Frame 1 had no map to begin with, so none may appear under the new name.
    EXPECT_NE(stat((temp.Path() + "/Copy_Key_0001.shm").c_str(), &info), 0);
    EXPECT_EQ(QECopyShadowMapCacheFiles(nullptr, source, "/x.ws3"), -1);
}

TEST_F(LightExport, ADepthMapRenderNeedsTheRayRendererAndADepthCamera)
{
    QELight* light = NewLight(1, "Key");
    gHidLineResolver.rayRenderer = 0;
    // The two refusals are tested one at a time: first with the ray renderer off, then with it on
    // and only the camera lacking.
    EXPECT_EQ(light->RenderDepthMap(), -1);
    gHidLineResolver.rayRenderer = 1;
    EXPECT_EQ(light->RenderDepthMap(), -1) << "no depth camera";
    // Nothing is left switched on.
    EXPECT_FALSE(bridge->mShadowRender);
    EXPECT_FALSE(gDoingDepthRender);
}

TEST_F(LightExport, HookupLinksTheLightChannelsBothWays)
{
    QELight* light = NewLight(2);
    light->ILight();
    QEParm* intensity = Channel(light, QEKdIntensityParm::kID, "INTENSITY", 29, 2.5f);
    QEParm* red = Channel(light, QEKdRedParm::kID, "RED", 23, 0.5f);
    MEMaterial* preview = light->FindMaterialByInternalName("Preview");
    ASSERT_NE(preview, nullptr);
    // Has to run before the graph is read, as the node that the channels link to is taken from the
    // material's shader tree.
    bridge->UpdateMaterial(preview, true, light);
    auto* graph = static_cast<QEQuenfelShaderTree*>(preview->mShaderTree);
    ASSERT_NE(graph, nullptr);
    auto* node = dynamic_cast<QEQuenfelShaderNode_Light*>(graph->Node(0));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(HookupLightParms(light, node), 0);
    QEQuenfelInput* in = node->InputByInternalName("Intensity");
    ASSERT_NE(in->mChannels[0].parm, nullptr);
    // The light's value has been carried over to the node's input, and the two links checked next
    // keep either side able to find the other.
    EXPECT_FLOAT_EQ(in->mChannels[0].parm->GetValue(), 2.5f);
    EXPECT_EQ(intensity->GetLinkedParm(), static_cast<QEParm*>(in->mChannels[0].parm));
    EXPECT_EQ(in->mChannels[0].parm->GetLinkedParm(), intensity);
    QEQuenfelInput* colour = node->InputByInternalName("Color");
    EXPECT_EQ(red->GetLinkedParm(), static_cast<QEParm*>(colour->mChannels[0].parm));

    // Either argument may be null; the call then reports -1.
    EXPECT_EQ(HookupLightParms(nullptr, node), -1);
    EXPECT_EQ(HookupLightParms(light, nullptr), -1);
}

// Goes without the fixture because it needs its own bridge, separate from any scene, and runs the
// same setup with and without a scene passed in.
TEST(PreviewScene, LightsAndOptionsOfAPreview)
{
    QEngineRegisterAll();
    QEQuenfelInterface::AddStdShaderNodes();
    struct Case {
        const char* what;
        // scene tells whether BeginMinimalScene is given the scene; one is created in every case.
        // Without it the preview supplies a light of its own, and noLights suppresses either kind.
        bool scene, noLights;
        size_t lights;
        const char* shader;
    };
    const Case cases[] = {
        {"no scene", false, false, 1, "uberlight"},
        {"no scene, no lights", false, true, 0, nullptr},
        {"a scene with a spot", true, false, 1, "uberlight"},
        {"a scene, no lights", true, true, 0, nullptr},
    };
    for (const Case& c : cases) {
        QEScene scene{nullptr, nullptr};
        // Declared after the scene and before the bridge, so that at the end of each round the
        // bridge is destroyed first and the scene last.
        Restore<QEScene*> current{QEScene::msCurrentScene};
        QEScene::msCurrentScene = &scene;
        auto* spot = static_cast<QELight*>(QEScene::CreateObject(QESceneObject::kLightID, &scene, nullptr));
        spot->SetInternalName("S");
        spot->mLightType = QELight::kSpot;
        scene.AddActorToEnd(spot, false, false);
        QEQuenfelInterface bridge(nullptr);
        bridge.SetRiTable(&Recorder());
        QEQuenfelOptions* o = bridge.QuenfelOptionsPtr();
        // The options are filled in before InitMinimalScene, so that they are in place for
        // whichever of the two calls sends them to the renderer.
        o->allowRayTracing = true;
        o->rayAccelerator = 2;
        o->filterType = 2;
        o->filterSize = 3;
        o->useGI = true;
        o->giNumSamples = 200;
        gLights.clear();
        gOptions.clear();
        gFilters.clear();
        ASSERT_EQ(bridge.InitMinimalScene(40, 30, nullptr, true), 0) << c.what;
        ASSERT_EQ(bridge.BeginMinimalScene(40, 30, c.scene ? &scene : nullptr, true, c.noLights), 0)
            << c.what;
        // An ASSERT, since gLights[0] is read next.
        ASSERT_EQ(gLights.size(), c.lights) << c.what;
        if (c.lights == 1) {
            EXPECT_EQ(gLights[0].shader, c.shader) << c.what;
            if (!c.scene) {
                EXPECT_EQ(gLights[0].values.at("from"), "150 150 150");
                // The target lies one unit from the light towards the origin: 150 - 1 / sqrt(3) =
                // 149.4226 on each axis, of which F reads the first.
                EXPECT_NEAR(gLights[0].F("to"), 149.4226f, 1e-3f);
                EXPECT_EQ(gLights[0].values.at("coneangle"), Exact(1.2217305f));
            } else {
                // In camera space every light is distant and casts no shadow.
                EXPECT_EQ(gLights[0].values.at("coneangle"), Exact(1.5707964f)) << c.what;
                EXPECT_FALSE(gLights[0].Has("shadowmap")) << c.what;
            }
        }
        EXPECT_NE(std::find(gOptions.begin(), gOptions.end(), "rayaccelerator hbvo"), gOptions.end())
            << c.what;
        EXPECT_NE(std::find(gOptions.begin(), gOptions.end(), "irradiance nSamples 200"), gOptions.end())
            << c.what;
        // Compares the whole list, so the filter must be requested exactly once. Filter type 2 is
        // sent as id 1, and the single size of 3 is used for both width and height.
        EXPECT_EQ(gFilters, std::vector<std::string>{"1 3 3"}) << c.what;
        EXPECT_EQ(bridge.EndMinimalScene(), 0);
        // The test switched this on above; ending the preview leaves it off in the bridge's
        // options.
        EXPECT_FALSE(o->allowRayTracing) << c.what;
    }
}

}  // namespace

}  // namespace qequenfellights_test
