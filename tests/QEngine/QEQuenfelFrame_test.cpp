// The render bridge's frame: the renderer requests of a frame set-up, recorded through a table
// that logs each request and then hands it to the renderer; the render, the XML job, cancel,
// shadow-map reuse and the camera transform against numpy.
#include "Base/BKorvuPath.h"
#include "Base/BMemory.h"
#include "MEngine/source/MEMaterial.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHairGrowthGroup.h"
#include "QEngine/QEHairProp.h"
#include "QEngine/QEHidLineResolver.h"
#include "QEngine/QELight.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QERenderOptions.h"
#include "QEngine/QEScene.h"
#include "QEngine/QETextureHandler.h"
#include "QEngine/QEUniverse.h"
#include "QFImage/QFImage.h"
#include "QFImage/QFImageWorld.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiBegin.h"
#include "raytrace/QR_RiCamera.h"
#include "raytrace/QR_RiFrame.h"
#include "raytrace/QR_SFMT.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_World.h"
#include "tests/KorvuSdk/AssertCounter.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/SceneFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/temp_folder.h"
#include "tests/raytrace/qr_random_scenes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// ---- the recording table ----------------------------------------------------------------------

std::vector<std::string> gCalls;
// Polygon positions as given, and texture coordinates; geometry and surfaces reach the renderer
// only while gForward is set (the actor tests export outside a frame).
std::vector<std::vector<float>> gPolygonP, gPolygonSt;
// Curves calls: strand counts, root and tip widths, stref pairs and the first point of each call.
struct CurvesCall {
    // Sizes follow the request: counts, root and tip hold one value per strand, stref two, pref
    // three, and firstPoint just the x, y, z of the first strand's first point. A vector stays
    // empty when the call did not pass its token.
    std::vector<int> counts;
    std::vector<float> root, tip, stref, pref, firstPoint;
};
std::vector<CurvesCall> gCurves;
// The polygon entries, RiCurvesV and RiSurfaceV look at this; the other entries do not. Outside a
// frame there is no world block to take geometry, so the actor and hair fixtures clear it and
// their TearDown sets it again for the next test.
bool gForward = true;
float gTransform[4][4] = {};  // the last camera transform given
// Works together with gChecks, which advances only while this is 0 or more. With 4 the first three
// queries get the renderer's own answer and the fourth says stop; with 0 the very first query
// already does, since the count is then 1. The count has to be zeroed before a run, or queries of
// an earlier export are counted too.
int gStopAtCheck = -1;        // the stop query answers yes from this call on; -1 never
int gChecks = 0;

// Six significant digits, which the expected texts rely on: 64 / 48 is written 1.33333 and 1032000
// is written 1.032e+06. Float noise past the sixth digit does not show in a comparison.
std::string Num(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// A float that reads back as the same float.
std::string Exact(float v)
{
    // Nine significant digits are what an IEEE single needs to survive the way through text. Num's
    // six would hand numpy slightly different matrices than the bridge worked with.
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// Token and value pairs as text: each value read as the request defines it for that token.
std::string Pairs(int n, char** tokens, void** values)
{
    // The values arrive as untyped pointers, so these tables decide by token name how many bytes
    // are read and as what. A token in none of them is read as one float; a new integer token has
    // to be entered here, or its bits are printed as a float.
    static const char* const kShorts[] = {"visibleinshadows", "visibleinreflections", "canbetransparent",
                                          "evalcolorbeforeopacity"};
    static const char* const kTriples[] = {"color",      "Diffuse",   "Specular",       "Ambient",
                                           "Root_Color", "Tip_Color", "Specular_Color", "lightcolor",
                                           "from",       "to"};
    static const char* const kInts[] = {
        "bucketsize",       "maxraydepth",      "superSampleRays", "allowDisplacement",
        "addOutlines",      "shadowOnlyRender", "giOnlyRender",    "allowAutoSizeBucket",
        "occlusionCulling", "numThreads",       "prepass",         "type"};
    std::string out;
    for (int i = 0; i < n; ++i) {
        // Token and value are written with a leading blank, so the result can be put straight
        // after a request's name.
        const std::string token = tokens[i];
        out += " " + token;
        // With a null value only the token is written, as in "Option rayaccelerator kdtree", which
        // has no number after it.
        if (values[i] == nullptr)
            continue;
        bool isInt = false, isShort = false, isTriple = false;
        for (const char* name : kInts)
            isInt = isInt || token == name;
        for (const char* name : kShorts)
            isShort = isShort || token == name;
        for (const char* name : kTriples)
            isTriple = isTriple || token == name;
        // The path is masked, so an expected text does not depend on where the cache file would
        // lie.
        if (token == "cachefile") {
            out += " <file>";
        } else if (token == "bucketsize") {
            // Two integers, width and height. This branch has to come before the general integer
            // one, because bucketsize is also in that table and would lose its second number
            // there.
            const auto* v = static_cast<const int32_t*>(values[i]);
            out += " " + std::to_string(v[0]) + " " + std::to_string(v[1]);
        } else if (isInt) {
            out += " " + std::to_string(*static_cast<const int32_t*>(values[i]));
        } else if (isShort) {
            // These flags are 16 bits wide; read as 32-bit integers they would take in two bytes
            // past the value.
            out += " " + std::to_string(*static_cast<const int16_t*>(values[i]));
        } else if (token == "P" || token == "N" || token == "st" || token == "PRef") {
            // Arrays: recorded apart.
        } else if (isTriple) {
            const auto* v = static_cast<const float*>(values[i]);
            out += " " + Num(v[0]) + " " + Num(v[1]) + " " + Num(v[2]);
        } else {
            // What is left counts as a single float, such as fov, gain or coneangle.
            out += " " + Num(*static_cast<const float*>(values[i]));
        }
    }
    return out;
}

// The renderer's own table. The recording entries call through it, so a recorded request still
// does its work in the world.
const QEQuenfelRi& Real()
{
    return QEQuenfelRendererRi();
}

// Starts as a copy of the renderer's table and replaces entries one by one, so a request without a
// replacement still reaches the renderer and merely leaves no trace in gCalls. The entries capture
// nothing and therefore keep what they record in the globals above; a test has to clear those
// itself. The table is built on the first call and shared by the tests.
const QEQuenfelRi& Recorder()
{
    static const QEQuenfelRi table = [] {
        QEQuenfelRi r = Real();
        r.RiDeclare = [](QR_World* w, const char* name, const char* type) {
            gCalls.push_back(std::string("Declare ") + name + " " + type);
            return Real().RiDeclare(w, name, type);
        };
        r.RiFormat = [](QR_World* w, int x, int y, float a) {
            gCalls.push_back("Format " + std::to_string(x) + " " + std::to_string(y) + " " + Num(a));
            Real().RiFormat(w, x, y, a);
        };
        r.RiFrameAspectRatio = [](QR_World* w, float a) {
            gCalls.push_back("FrameAspectRatio " + Num(a));
            Real().RiFrameAspectRatio(w, a);
        };
        r.RiClipping = [](QR_World* w, float n, float f) {
            gCalls.push_back("Clipping " + Num(n) + " " + Num(f));
            Real().RiClipping(w, n, f);
        };
        r.RiScreenWindow = [](QR_World* w, float l, float rr, float b, float t) {
            gCalls.push_back("ScreenWindow " + Num(l) + " " + Num(rr) + " " + Num(b) + " " + Num(t));
            Real().RiScreenWindow(w, l, rr, b, t);
        };
        r.RiCropWindow = [](QR_World* w, float a, float b, float c, float d) {
            gCalls.push_back("CropWindow " + Num(a) + " " + Num(b) + " " + Num(c) + " " + Num(d));
            Real().RiCropWindow(w, a, b, c, d);
        };
        r.RiProjectionV = [](QR_World* w, const char* name, int n, char** t, void** v) {
            gCalls.push_back(std::string("Projection ") + name + Pairs(n, t, v));
            Real().RiProjectionV(w, name, n, t, v);
        };
        r.RiDepthOfField = [](QR_World* w, float s, float l, float d) {
            gCalls.push_back("DepthOfField " + Num(s) + " " + Num(l) + " " + Num(d));
            Real().RiDepthOfField(w, s, l, d);
        };
        r.RiShutter = [](QR_World* w, float a, float b) {
            gCalls.push_back("Shutter " + Num(a) + " " + Num(b));
            Real().RiShutter(w, a, b);
        };
        r.RiPixelSamples = [](QR_World* w, float x, float y) {
            gCalls.push_back("PixelSamples " + Num(x) + " " + Num(y));
            Real().RiPixelSamples(w, x, y);
        };
        r.RiPixelFilter = [](QR_World* w, int id, float x, float y) {
            gCalls.push_back("PixelFilter " + std::to_string(id) + " " + Num(x) + " " + Num(y));
            Real().RiPixelFilter(w, id, x, y);
        };
        r.RiExposure = [](QR_World* w, float g, float gamma) {
            gCalls.push_back("Exposure " + Num(g) + " " + Num(gamma));
            Real().RiExposure(w, g, gamma);
        };
        r.RiQuantize = [](QR_World* w, const char* type, int one, int min, int max, float d) {
            gCalls.push_back(std::string("Quantize ") + type + " " + std::to_string(one) + " " +
                             std::to_string(min) + " " + std::to_string(max) + " " + Num(d));
            Real().RiQuantize(w, type, one, min, max, d);
        };
        r.RiDisplayV = [](QR_World* w, const char* name, const char* type, const char* mode, int n, char** t,
                          void** v) {
            // The parameter list is handed on but not logged: a test sees the name, the type and
            // the mode of a display, not its tokens.
            gCalls.push_back(std::string("Display ") + name + " " + type + " " + mode);
            Real().RiDisplayV(w, name, type, mode, n, t, v);
        };
        r.RiOptionV = [](QR_World* w, const char* name, int n, char** t, void** v) {
            gCalls.push_back(std::string("Option ") + name + Pairs(n, t, v));
            Real().RiOptionV(w, name, n, t, v);
        };
        r.RiFrameBegin = [](QR_World* w, int f) {
            gCalls.push_back("FrameBegin " + std::to_string(f));
            Real().RiFrameBegin(w, f);
        };
        r.RiFrameEnd = [](QR_World* w) {
            gCalls.push_back("FrameEnd");
            // The renderer's result goes back to the bridge, which thus reacts to a failed frame
            // as it would with the renderer's own table.
            return Real().RiFrameEnd(w);
        };
        r.RiWorldBegin = [](QR_World* w) {
            gCalls.push_back("WorldBegin");
            Real().RiWorldBegin(w);
        };
        r.RiWorldEnd = [](QR_World* w) {
            gCalls.push_back("WorldEnd");
            return Real().RiWorldEnd(w);
        };
        r.RiTransform = [](QR_World* w, float m[4][4]) {
            gCalls.push_back("Transform");
            // The size is taken from the global and not from m, because an array parameter is a
            // pointer and its size would copy just the first few bytes. A later transform
            // overwrites an earlier one.
            std::memcpy(gTransform, m, sizeof gTransform);
            Real().RiTransform(w, m);
        };
        r.RiMotionBeginV = [](QR_World* w, int n, float* times) {
            gCalls.push_back("MotionBegin " + std::to_string(n));
            Real().RiMotionBeginV(w, n, times);
        };
        r.RiMotionEnd = [](QR_World* w) {
            gCalls.push_back("MotionEnd");
            Real().RiMotionEnd(w);
        };
        r.RiOrientation = [](QR_World* w, const char* o) {
            gCalls.push_back(std::string("Orientation ") + o);
            Real().RiOrientation(w, o);
        };
        r.RiSides = [](QR_World* w, int s) {
            gCalls.push_back("Sides " + std::to_string(s));
            Real().RiSides(w, s);
        };
        r.RiShadingInterpolation = [](QR_World* w, const char* t) {
            gCalls.push_back(std::string("ShadingInterpolation ") + t);
            Real().RiShadingInterpolation(w, t);
        };
        r.RiLightSourceV = [](QR_World* w, const char* name, int n, char** t, void** v) {
            gCalls.push_back(std::string("LightSource ") + name + Pairs(n, t, v));
            return Real().RiLightSourceV(w, name, n, t, v);
        };
        r.RiBackgroundShader = [](QR_World* w, QR_shaderTree* tree) {
            gCalls.push_back("BackgroundShader");
            Real().RiBackgroundShader(w, tree);
        };
        r.RiAtmosphereShader = [](QR_World* w, QR_shaderTree* tree) {
            gCalls.push_back("AtmosphereShader");
            Real().RiAtmosphereShader(w, tree);
        };
        r.RiCantContinue = [](QR_World* w) {
            // This query leaves no line in gCalls, so tests that compare the whole list do not
            // depend on how often the bridge asks. The first condition keeps the counter still
            // while no stop is wanted, and before the chosen call the renderer's own answer is
            // given.
            if (gStopAtCheck >= 0 && ++gChecks >= gStopAtCheck)
                return 1;
            return Real().RiCantContinue(w);
        };
        r.RiObjectBegin = [](QR_World* w) {
            gCalls.push_back("ObjectBegin");
            Real().RiObjectBegin(w);
        };
        r.RiObjectEnd = [](QR_World* w) {
            gCalls.push_back("ObjectEnd");
            Real().RiObjectEnd(w);
        };
        r.RiAttributeBegin = [](QR_World* w) {
            gCalls.push_back("AttributeBegin");
            Real().RiAttributeBegin(w);
        };
        r.RiAttributeEnd = [](QR_World* w) {
            gCalls.push_back("AttributeEnd");
            Real().RiAttributeEnd(w);
        };
        r.RiAttributeV = [](QR_World* w, const char* name, int n, char** t, void** v) {
            gCalls.push_back(std::string("Attribute ") + name + Pairs(n, t, v));
            Real().RiAttributeV(w, name, n, t, v);
        };
        r.RiShadingRate = [](QR_World* w, float rate) {
            gCalls.push_back("ShadingRate " + Num(rate));
            Real().RiShadingRate(w, rate);
        };
        r.RiSurfaceV = [](QR_World* w, const char* name, int n, char** t, void** v) {
            gCalls.push_back(std::string("Surface ") + name + Pairs(n, t, v));
            // With gForward off the request is logged with its colours and goes no further, so the
            // renderer does not look for a shader file.
            if (gForward)
                Real().RiSurfaceV(w, name, n, t, v);
        };
        r.RiSurfaceShader = [](QR_World* w, QR_shaderTree* tree) {
            // A null tree is logged apart, so that taking a shader off cannot be mistaken for
            // setting one. The renderer gets the request in both cases, whatever gForward says.
            gCalls.push_back(tree != nullptr ? "SurfaceShader" : "SurfaceShader none");
            Real().RiSurfaceShader(w, tree);
        };
        // Shared by the two polygon entries, which differ in the logged name and in the renderer
        // call chosen by the last argument. It copies the arrays, since the caller's buffers need
        // not outlive the request.
        auto polygon = [](const char* kind, QR_World* w, int nverts, int n, char** t, void** v, bool smooth) {
            gCalls.push_back(std::string(kind) + " " + std::to_string(nverts));
            for (int i = 0; i < n; ++i) {
                const std::string token = t[i];
                const auto* values = static_cast<const float*>(v[i]);
                // Three floats for a corner here and two for st below. The n-th entries of
                // gPolygonP and gPolygonSt belong to the same polygon as long as the caller passes
                // both tokens each time, which the fan test relies on.
                if (token == "P")
                    gPolygonP.emplace_back(values, values + 3 * nverts);
                if (token == "st")
                    gPolygonSt.emplace_back(values, values + 2 * nverts);
            }
            if (gForward) {
                if (smooth)
                    Real().RiSmoothPolygonV(w, nverts, n, t, v);
                else
                    Real().RiPolygonV(w, nverts, n, t, v);
            }
        };
        // Static, because a lambda without captures may name a static local but not an automatic
        // one, and the two entries below must stay free of captures to go into the table.
        static decltype(polygon) sPolygon = polygon;
        r.RiCurvesV = [](QR_World* w, char* type, int ncurves, int* nverts, char* wrap, int n, char** t,
                         void** v) {
            gCalls.push_back(std::string("Curves ") + type + " " + std::to_string(ncurves) + " " + wrap);
            CurvesCall call;
            // One entry for each strand: its number of points. The sum of these is the number of
            // points behind P.
            call.counts.assign(nverts, nverts + ncurves);
            for (int i = 0; i < n; ++i) {
                const std::string token = t[i];
                const auto* values = static_cast<const float*>(v[i]);
                if (token == "rootwidth")
                    call.root.assign(values, values + ncurves);
                if (token == "tipwidth")
                    call.tip.assign(values, values + ncurves);
                if (token == "stref")
                    call.stref.assign(values, values + 2 * ncurves);
                if (token == "PRef")
                    call.pref.assign(values, values + 3 * ncurves);
                // The first point is enough to tell the two samples of a motion block apart, so
                // the rest of the positions are not kept.
                if (token == "P")
                    call.firstPoint.assign(values, values + 3);
            }
            gCurves.push_back(call);
            // Without forwarding the bridge is told 0, and the export goes on as usual.
            return gForward ? Real().RiCurvesV(w, type, ncurves, nverts, wrap, n, t, v) : 0;
        };
        r.RiPolygonV = [](QR_World* w, int nverts, int n, char** t, void** v) {
            sPolygon("Polygon", w, nverts, n, t, v, false);
        };
        r.RiSmoothPolygonV = [](QR_World* w, int nverts, int n, char** t, void** v) {
            sPolygon("SmoothPolygon", w, nverts, n, t, v, true);
        };
        r.XmlInitTree = [](QR_World* w, const char* name) {
            gCalls.push_back(std::string("XmlInitTree ") + name);
            Real().XmlInitTree(w, name);
        };
        r.XmlFreeTree = [](QR_World* w) {
            gCalls.push_back("XmlFreeTree");
            Real().XmlFreeTree(w);
        };
        return r;
    }();
    return table;
}

bool Has(const std::string& call)
{
    // Compares whole lines, numbers included: "FrameBegin 1" does not match "FrameBegin 10". Use
    // Starting where the values may vary or the number of requests matters.
    for (const std::string& c : gCalls)
        if (c == call)
            return true;
    return false;
}

// The recorded calls that start with the prefix.
std::vector<std::string> Starting(const std::string& prefix)
{
    // Keeps the order and the repeats, so the size of the result is a count. The match begins at
    // the first character: "Polygon" finds "Polygon 3" but not "SmoothPolygon 3", and the two
    // kinds can be counted apart.
    std::vector<std::string> out;
    for (const std::string& c : gCalls)
        if (c.compare(0, prefix.size(), prefix) == 0)
            out.push_back(c);
    return out;
}

// An actor that notes the timeline's frame whenever the scene brings its display up to date.
class FrameSpy : public QEActor3D {
public:
    FrameSpy(QEScene* scene, std::vector<int>* frames) : QEActor3D(kPropID, scene, nullptr), mFrames(frames)
    {
        SetInternalName("spy");
        SetName("spy");
    }
    // Takes the place of the base actor's work and draws nothing. The scene's calls thus leave a
    // list of the frames at which it was evaluated, in order.
    int UpdateDlist(float (*)[4]) override
    {
        mFrames->push_back(static_cast<int>(mScene->mMovie->GetCurrentFrame()));
        return 0;
    }
    // Not owned: the list belongs to the test that made the spy, which clears it between frames.
    std::vector<int>* mFrames;
};

// Cancels the bridge's render from its first finished bucket.
QEQuenfelInterface* gCancelling = nullptr;
// Set to 0 by the test before its render. Compared with the number of buckets in the picture, it
// shows whether the render stopped early.
int gBuckets = 0;
// Counts before it cancels, so the count is at least 1 once a bucket has been finished. Buckets
// that finish after the cancel are counted too and ask for the cancel again. With gCancelling null
// it just counts.
int CancelAtFirstBucket(void*)
{
    ++gBuckets;
    if (gCancelling != nullptr)
        gCancelling->CancelRendering();
    return 0;
}

// A scene of 30 frames with a camera and a bridge whose requests go through the recording table.
// Tests change options, preferences and globals, call Begin, which issues the requests of the
// frame, and then look at gCalls; RenderScene follows where a picture is wanted. ActorScene and
// HairScene build on it and call its SetUp first and its TearDown last.
struct FrameScene : ::testing::Test {
    void SetUp() override
    {
        // Registration comes first, as CreateObject below is given no more than an id to make the
        // camera from.
        QEngineRegisterAll();
        QEQuenfelInterface::AddStdShaderNodes();
        // Thirty frames counted from 0, so 29 is the last one; the motion blur test depends on
        // that.
        scene.mMovie->SetNumbFrames(30, kFrameCountQuiet);
        QEScene::msCurrentScene = &scene;
        camera = static_cast<QECamera*>(QEScene::CreateObject(QESceneObject::kCameraID, &scene, nullptr));
        camera->SetInternalName("MAIN_CAMERA");
        camera->SetName("Main Camera");
        camera->ICamera(QECamera::kChannelOrderCurrent, QECamera::kChannelSenseCurrent);
        scene.AddActorToEnd(camera, false, false);
        scene.mCurrentCamera = camera;
        ASSERT_EQ(scene.InitQuenfelInterface(), 0);
        bridge = scene.mQuenfelInterface;
        ASSERT_NE(bridge, nullptr);
        ASSERT_NE(bridge->mRenderWorld, nullptr);
        // Put in after the interface was initialised, so the requests of that step went to the
        // renderer unrecorded. The clearing below then removes what an earlier test left behind.
        bridge->SetRiTable(&Recorder());
        options = bridge->QuenfelOptionsPtr();
        options->autoMode = 1;  // the set's own values
        gCalls.clear();
    }
    void TearDown() override
    {
        // The cancel flag outlives a render, and BeginRenderScene refuses to start while it is
        // set. The method only assigns, so a test may also call it between two cases.
        CancledRender = false;
        gCancelling = nullptr;
    }
    // 50 gives a perspective projection; 0 makes the bridge ask for an orthographic one with a
    // screen window instead.
    void Focal(float millimetres) { camera->FindParmByCode(12)->SetValueAllKeys(millimetres); }
    int Begin(int w = 64, int h = 48) { return bridge->BeginRenderScene(&scene, w, h); }

    // These members take their copies when the fixture is built, before SetUp changes anything.
    // They stand ahead of the scene because members are destroyed in reverse order: the scene goes
    // first, while the globals still have the test's values, and then the old values return.
    Restore<QEScene*> current{QEScene::msCurrentScene};
    Restore<bool> cancel{CancledRender};
    Restore<bool> depth{gDoingDepthRender};
    Restore<bool> area{gAreaRenderOn};
    Restore<uint8_t> newWindow{gHidLineResolver.renderToNewWindow};
    Restore<QEKorvuPrefs> prefs{gKorvuPrefs};
    QEScene scene{nullptr, nullptr};
    QECamera* camera = nullptr;
    QEQuenfelInterface* bridge = nullptr;
    QEQuenfelOptions* options = nullptr;
};

// ---- the requests of one frame ------------------------------------------------------------------

TEST_F(FrameScene, AFrameIssuesItsRequestsInOrder)
{
    // The settings that shape the requests are given here rather than left to their defaults. The
    // few values that are not set, such as the field of view and the displacement switch, are read
    // back from the camera or the options when the expected list is built.
    Focal(50);
    options->passZDepth = true;
    options->passNormal = true;
    options->bucketSize = 32;
    options->pixelSamples = 2;
    // The option's number is not the renderer's: 1 here is expected as filter 4 in the PixelFilter
    // request, with the size 2 used both across and down.
    options->filterType = 1;
    options->filterSize = 2;
    options->allowRayTracing = true;
    options->rayAccelerator = 0;
    options->maxRayDepth = 3;
    options->maxError = 0.25f;
    options->useGamma = true;
    options->gamma = 2.2f;
    options->hdriOutput = false;
    options->backfaceCull = false;
    options->useDOF = false;
    // The whole picture. The options go x minimum, x maximum, y minimum, y maximum, the same order
    // as the CropWindow request.
    options->cropXMin = 0, options->cropXMax = 1, options->cropYMin = 0, options->cropYMax = 1;
    gKorvuPrefs.renderThreads = 3;
    gKorvuPrefs.minFreeMemory = 1000;
    gKorvuPrefs.bucketResizePct = 0.5f;
    const float fov = camera->GetFieldOfView();
    float focal = 0;
    camera->GetFocalLength(&focal);

    // Lengths reach the renderer multiplied by 1032: the clipping distances 5.16 and 1032000 are
    // 0.005 and 1000 scene units, and the focus distance is scaled the same way below. The aspect
    // ratio is 64 / 48. FrameBegin carries 1 because the timeline stands at 0 and the renderer's
    // frames count from 1.
    ASSERT_EQ(Begin(64, 48), 0);
    // Step by step as the frame set-up defines it; the scene has no light and no object.
    const std::vector<std::string> expected = {
        "Declare shadowfile uniform string",
        "Declare Tip_Color color",
        "Declare Root_Color color",
        "Declare Specular_Color color",
        "Format 64 48 1",
        "Clipping 5.16 1.032e+06",
        "FrameAspectRatio 1.33333",
        "FrameBegin 1",
        "BackgroundShader",
        "AtmosphereShader",
        "Format 64 48 1",
        "FrameAspectRatio 1.33333",
        "Clipping 5.16 1.032e+06",
        "Clipping 5.16 1.032e+06",
        "Projection perspective fov " + Num(fov),
        "Option limits bucketsize 32 32",
        "CropWindow 0 1 0 1",
        "Option settings superSampleRays 1",
        "Option rayaccelerator kdtree",
        "Option irradiance maxAOError 0.25",
        "Sides 2",
        "PixelSamples 2 2",
        "ShadingInterpolation smooth",
        "Option limits maxraydepth 3",
        "DepthOfField 100000 " + Num(focal) + " " + Num(camera->mFocusDistance * 1032),
        "PixelFilter 4 2 2",
        "Display frame.1.exr OpenEXR rgba",
        "Display +Z OpenEXR z",
        "Display +N OpenEXR rgb",
        "Quantize rgba 255 0 255 0",
        "Exposure 1 2.2",
        "Transform",
        "WorldBegin",
        "Orientation rh",
        "Option settings allowDisplacement " + std::to_string(int(options->allowDisplacement)),
        "Option settings addOutlines 0",
        "Option settings shadowOnlyRender 0",
        "Option settings giOnlyRender 0",
        "Option settings allowAutoSizeBucket 0",
        "Option settings memAvailMinimum 1000",
        "Option settings bucketSizePct 0.5",
        "Option settings occlusionCulling " + std::to_string(int(options->occlusionCulling)),
        "Option settings numThreads 3",
        "WorldEnd",
    };
    // Compares the complete lists, so a request that is missing, added, repeated or moved makes
    // the test fail. A deliberate change to the frame set-up therefore has to be entered in the
    // list above at its exact place.
    EXPECT_EQ(gCalls, expected);
    // The world holds what was given.
    EXPECT_EQ(bridge->mRenderWorld->numThreads, 3);
    // The option 0 went out as the name kdtree, and the world keeps its own number for it, 3. The
    // two numberings must not be mixed up.
    EXPECT_EQ(bridge->mRenderWorld->rayAccelerator, 3);
}

TEST_F(FrameScene, SettingsBecomeTheirRequests)
{
    // The setters are plain function pointers, hence the fixture passed as an argument. The lines
    // in present must occur somewhere among the requests; others may occur as well.
    struct Case {
        const char* what;
        void (*set)(FrameScene&);
        std::vector<std::string> present;
    };
    // In the first case the window runs from -516 to 516, which is 1032 renderer units or one
    // scene unit across.
    const Case cases[] = {
        {"focal length 0",
         [](FrameScene& f) { f.Focal(0); },
         {"Projection orthographic", "ScreenWindow -516 516 -516 516"}},
        {"manual samples 3 with depth of field",
         [](FrameScene& f) {
             // A sample count set by hand is kept as it is, with depth of field or without it.
             f.options->pixelSamples = 3;
             f.options->useDOF = true;
         },
         {"PixelSamples 3 3"}},
        {"automatic row 3 with depth of field",
         [](FrameScene& f) {
             // autoMode 0 takes the values from the row that autoValue picks instead of the single
             // options. With depth of field row 3 comes out at 6 samples.
             f.options->autoMode = 0;
             f.options->autoValue = 3;
             f.options->useDOF = true;
         },
         {"PixelSamples 6 6"}},
        {"bucket 64 with 9 samples",
         [](FrameScene& f) {
             // A bucket of 64 pixels at 9 samples would be 576 samples across. The expected 56 is
             // 512 / 9 in whole numbers, which keeps it at 504.
             f.options->bucketSize = 64;
             f.options->pixelSamples = 9;
         },
         {"Option limits bucketsize 56 56"}},
        {"bucket 64 with 9 samples in a new window",
         [](FrameScene& f) {
             // The same numbers, but for a new window the bucket is halved instead of trimmed: 32
             // pixels at 9 samples are 288 across.
             f.options->bucketSize = 64;
             f.options->pixelSamples = 9;
             gHidLineResolver.renderToNewWindow = 1;
         },
         {"Option limits bucketsize 32 32"}},
        {"a depth-map render",
         [](FrameScene& f) {
             f.options->bucketSize = 64;
             f.options->pixelSamples = 9;
             // A depth map takes one sample per pixel whatever the options say. The bucket still
             // comes out as 32, half of the 64 asked for.
             gDoingDepthRender = true;
         },
         {"Option limits bucketsize 32 32", "PixelSamples 1 1"}},
        {"toon outline style 12",
         [](FrameScene& f) {
             f.options->drawToonOutline = true;
             f.options->toonOutlineStyle = 12;
         },
         {"Option outlines minsize 3 maxsize 6 variancescale 8 jitter 0.5 color 0 0 0"}},
        {"toon outline style 8",
         [](FrameScene& f) {
             f.options->drawToonOutline = true;
             f.options->toonOutlineStyle = 8;
         },
         {"Option outlines minsize 5 maxsize 12 variancescale 8 jitter 0.3 color 0 0 0"}},
        {"no ray tracing",
         [](FrameScene& f) { f.options->allowRayTracing = false; },
         {"Option rayaccelerator none"}},
        {"the bounding-volume hierarchy",
         [](FrameScene& f) { f.options->rayAccelerator = 1; },
         {"Option rayaccelerator hbvo"}},
        {"tone mapping",
         [](FrameScene& f) {
             f.options->toneMapper = 2;
             f.options->toneGain = 1.5f;
             f.options->toneExposure = 0.5f;
         },
         {"Option tonemapper type 2 gain 1.5 exposure 0.5"}},
        {"gamma off, HDRI output on",
         [](FrameScene& f) {
             // With useGamma off the gamma value is passed over and the exposure is 1 and 1. The
             // four zeros of Quantize are the way the Ri interface asks for floating-point values
             // that are not rounded to steps.
             f.options->useGamma = false;
             f.options->gamma = 2.2f;
             f.options->hdriOutput = true;
         },
         {"Exposure 1 1", "Quantize rgba 0 0 0 0"}},
        {"an area render",
         [](FrameScene& f) {
             // The rectangle is held as left, top or bottom, right and the opposite edge: 0.1,
             // 0.2, 0.7, 0.9. CropWindow wants the two x values first, so the middle numbers
             // change places. The crop in the options is not used.
             gAreaRenderOn = true;
             gAreaRenderRect[0] = 0.1f, gAreaRenderRect[1] = 0.2f, gAreaRenderRect[2] = 0.7f,
             gAreaRenderRect[3] = 0.9f;
             // An area render is quantized to 255 even though HDRI output is asked for; compare
             // the case before this one.
             f.options->hdriOutput = true;
         },
         {"CropWindow 0.1 0.7 0.2 0.9", "Quantize rgba 255 0 255 0"}},
        {"global illumination",
         [](FrameScene& f) {
             f.options->useGI = true;
             f.options->giNumSamples = 16;
             f.options->giBounces = 2;
             // This case expects a cache file among the requests, so the scene needs a path; the
             // other cases run with an empty one.
             std::snprintf(gCurrentScenePath, sizeof gCurrentScenePath, "%s", "/nowhere/Scene One.vsc");
         },
         {"Option irradiance nSamples 16", "Option irradiance depth 2", "LightSource indirect",
          "Option irradiance prepass 0", "Option irradiance cachefile <file>"}},
    };
    for (const Case& c : cases) {
        // Each round has to start from the same state. The cancel flag is cleared, the three
        // Restore objects undo at the end of the round what a setter does to those globals, and
        // the focal length, options and scene path are set anew before the setter runs.
        FrameScene::TearDown();
        Restore<bool> saveDepth(gDoingDepthRender);
        Restore<bool> saveArea(gAreaRenderOn);
        Restore<uint8_t> saveWindow(gHidLineResolver.renderToNewWindow);
        Focal(50);
        *options = QEQuenfelOptions();
        options->autoMode = 1;
        options->allowRayTracing = true;
        gCurrentScenePath[0] = '\0';
        c.set(*this);
        gCalls.clear();
        ASSERT_EQ(Begin(), 0) << c.what;
        for (const std::string& call : c.present)
            EXPECT_TRUE(Has(call)) << c.what << ": " << call;
    }
    // The scene path is not among the globals the fixture restores, so it is emptied by hand for
    // the tests that follow.
    gCurrentScenePath[0] = '\0';
}

TEST_F(FrameScene, MotionBlurTakesItsSampleFromTheNeighbouringFrame)
{
    // Declared ahead of the spy, which holds a pointer to it and writes into it at each update of
    // the scene.
    std::vector<int> frames;
    auto* spy = new FrameSpy(&scene, &frames);
    scene.AddActorToEnd(spy, false, false);
    options->motionBlur = true;
    camera->mShutterOpen = 0;
    camera->mShutterClose = 0.5f;
    // One frame from inside the timeline and the last one. Frame 5 has a following frame to
    // sample; after 29 there is none, so the frame before it is taken.
    for (const int f : {5, 29}) {
        scene.mMovie->SetCurrentFrame(static_cast<float>(f), kFrameUnchanged, kFrameNoInterpolation,
                                      kFrameKeepMaterials);
        // Moving the timeline may already have brought the spy up to date, so the list is emptied
        // after the move and before the set-up.
        frames.clear();
        gCalls.clear();
        ASSERT_EQ(Begin(), 0);
        const int sample = f == 29 ? 28 : 6;
        // The neighbouring frame is evaluated first and the frame itself last. The scene therefore
        // ends at the frame being rendered, and the two lines below check that the timeline and
        // the second-sample flag show no trace of the detour.
        EXPECT_EQ(frames, (std::vector<int>{sample, f})) << "frame " << f;
        EXPECT_EQ(static_cast<int>(scene.mMovie->GetCurrentFrame()), f);
        EXPECT_EQ((scene.mFlags & kSceneSecondSample), 0u);
        EXPECT_TRUE(Has("Shutter 0 0.5"));
        // A frame without motion blur asks for one transform; the blurred camera brings it to
        // three.
        EXPECT_EQ(Starting("Transform").size(), 3u);
        EXPECT_TRUE(Has("MotionBegin 2"));
        EXPECT_TRUE(Has("MotionEnd"));
        // The renderer's frame is one above the timeline's: 5 begins frame 6.
        EXPECT_TRUE(Has("FrameBegin " + std::to_string(f + 1)));
    }
    // Equal shutter times blur nothing.
    camera->mShutterClose = 0;
    // The timeline still stands at 29. With the shutter opening and closing at 0 there is no visit
    // to a second frame, so 29 is the only entry expected.
    frames.clear();
    gCalls.clear();
    ASSERT_EQ(Begin(), 0);
    EXPECT_EQ(frames, (std::vector<int>{29}));
    EXPECT_FALSE(Has("MotionBegin 2"));
}

TEST_F(FrameScene, BadScenesIssueNothing)
{
    // Each refusal returns -1 before the first request. The check for an empty gCalls further down
    // covers these calls together, as nothing clears the list between them.
    EXPECT_EQ(bridge->BeginRenderScene(nullptr, 64, 48), -1);
    scene.mCurrentCamera = nullptr;
    EXPECT_EQ(Begin(), -1);
    scene.mCurrentCamera = camera;
    CancledRender = true;
    EXPECT_EQ(Begin(), -1);
    CancledRender = false;
    // Takes the bridge's world away. Setting up and rendering must both notice this for
    // themselves, since a caller may go on to RenderScene after a Begin that failed.
    bridge->ClearWorld();
    EXPECT_EQ(bridge->mRenderWorld, nullptr);
    EXPECT_EQ(Begin(), -1);
    EXPECT_EQ(bridge->RenderScene(&scene, 64, 48), -1);
    EXPECT_TRUE(gCalls.empty());
    // The timeline has not moved either: a refused frame leaves the scene where it was.
    EXPECT_EQ(static_cast<int>(scene.mMovie->GetCurrentFrame()), 0);
    EXPECT_EQ(bridge->PercentComplete(), 0.0f);
    bridge->CancelRendering();  // without a world nothing
    EXPECT_FALSE(CancledRender);
}

TEST_F(FrameScene, AReusableShadowMapSkipsTheRender)
{
    TempFolder temp;
    BPath savedTemp = QEUniverse::KorvuTempPath();
    QEUniverse::SetKorvuTempPath(BPath(temp.Path().c_str()));
    std::snprintf(gCurrentScenePath, sizeof gCurrentScenePath, "%s", "/somewhere/My Scene.vsc");
    QELight light(QESceneObject::kLightID, &scene, nullptr);
    light.SetInternalName("Spot Light 1");
    // The function is given no size, so the buffer must have the full kShadowMapPathSize
    // characters.
    char name[kShadowMapPathSize];
    BKorvuPath scenePath(gCurrentScenePath);
    QECreateShadowMapFileName(&scenePath, &light, 5, name);
    // The name is made of the scene file's name, the light's and the frame in four digits. The
    // blanks go out of the light's name, while the one in the scene's name stays.
    EXPECT_EQ(std::string(name), temp.Path() + "/My Scene_SpotLight1_0005.shm");

    // From here Begin sets up the light's map: 128 by 128 with an aspect ratio of 1, whatever
    // width and height it is called with.
    bridge->SetShadowRender(true, &light, 128);
    scene.mRenderOptions->mReuseShadowMaps = true;
    // Without the file the map renders: the file display of the frame's map.
    ASSERT_EQ(Begin(), 0);
    // The timeline stands at 0, so the map carries 0001, the same count from one as the frame
    // files.
    EXPECT_TRUE(Has("Display " + temp.Path() + "/My Scene_SpotLight1_0001.shm file z"));
    EXPECT_TRUE(Has("Format 128 128 1"));
    EXPECT_TRUE(Has("PixelFilter 1 1 1"));
    EXPECT_FALSE(Has("Display frame.1.exr OpenEXR rgba"));

    // Three letters are not a shadow map, so it is the presence of the file that decides on the
    // reuse and not what it holds.
    std::ofstream(temp.Path() + "/My Scene_SpotLight1_0001.shm") << "map";
    gCalls.clear();
    ASSERT_EQ(Begin(), 0);
    // A skipped map is a success: Begin returns 0 and leaves this flag, and RenderScene below sees
    // that there is nothing to do and returns 0 without a request. A caller cannot tell the skip
    // from the return value.
    EXPECT_TRUE(skipShadowRender);
    EXPECT_EQ(gCalls.back(), "FrameAspectRatio 1");  // stopped after the format step
    EXPECT_FALSE(Has("FrameBegin 1"));
    gCalls.clear();
    EXPECT_EQ(bridge->RenderScene(&scene, 128, 128), 0);
    EXPECT_TRUE(gCalls.empty());

    // A null buffer is left alone; a null light or path gives an empty name.
    QECreateShadowMapFileName(&scenePath, nullptr, 1, name);
    EXPECT_STREQ(name, "");
    QECreateShadowMapFileName(&scenePath, &light, 1, nullptr);
    // The light is a local of this test while the bridge lives on in the fixture's scene, so the
    // bridge has to let go of it here.
    bridge->SetShadowRender(false, nullptr, 0);
    gCurrentScenePath[0] = '\0';
    QEUniverse::SetKorvuTempPath(savedTemp);
}

TEST_F(FrameScene, XMLJobsStayInTheirFolderAndAreNotRendered)
{
    if (!testtools::HaveTool("xmllint"))
        GTEST_SKIP() << "xmllint is missing";
    TempFolder jobs;
    BPath folder(jobs.Path().c_str());
    bridge->SetWantXMLFilesOnly(&folder);
    TempFolder work;
    char saved[4096];
    // The frame's file has a relative name and lands in the working folder. The test moves into an
    // empty one so that a picture rendered by mistake would be found there, and moves back at its
    // end.
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(work.Path().c_str()), 0);
    struct Case {
        const char* camera;
        const char* job;
    };
    // Colons, slashes and backslashes of the camera's name become underscores, so the name cannot
    // lead out of the job folder: "../../up\x" turns into ".._.._up_x". Dots are kept; ".." gives
    // "...xml", which is an ordinary file name once the ending is on.
    const Case cases[] = {{"Cam:1/a", "Cam_1_a.xml"}, {"../../up\\x", ".._.._up_x.xml"}, {"..", "...xml"}};
    for (const Case& c : cases) {
        camera->SetName(c.camera);
        gCalls.clear();
        ASSERT_EQ(Begin(32, 32), 0);
        EXPECT_EQ(bridge->RenderScene(&scene, 32, 32), 0) << c.camera;
        const std::string job = jobs.Path() + "/" + c.job;
        EXPECT_TRUE(Has("XmlInitTree " + job)) << c.camera;
        EXPECT_TRUE(Has("XmlFreeTree"));
        // The job must be complete on disk when RenderScene returns; xmllint then reads it and
        // answers 0 only for well-formed XML.
        std::ifstream in(job);
        EXPECT_TRUE(in.good()) << job;
        const testtools::ToolResult lint = testtools::RunTool({"xmllint", "--noout", job});
        EXPECT_EQ(lint.status, 0) << lint.out;
    }
    EXPECT_FALSE(std::ifstream(work.Path() + "/frame.1.exr").good());  // nothing rendered
    // A null folder switches back to rendering.
    bridge->SetWantXMLFilesOnly(nullptr);
    EXPECT_EQ(bridge->XMLFolder(), nullptr);
    ASSERT_EQ(chdir(saved), 0);
}

TEST_F(FrameScene, AFrameRendersToOpenEXRWithItsPasses)
{
    TempFolder work;
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(work.Path().c_str()), 0);
    Focal(50);
    options->passZDepth = true;
    options->passNormal = true;
    options->bucketSize = 16;
    scene.mMovie->SetCurrentFrame(3, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
    ASSERT_EQ(Begin(32, 24), 0);
    // Emptied after the set-up, so only what RenderScene asks for is left. Begin has already
    // closed the world with WorldEnd; what remains is the FrameEnd, and after it the picture is on
    // disk.
    gCalls.clear();
    EXPECT_EQ(bridge->RenderScene(&scene, 32, 24), 0);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"FrameEnd"}));
    EXPECT_EQ(static_cast<int>(scene.mMovie->GetCurrentFrame()), 3);
    // Frame 3 of the timeline is file 4.
    const std::string file = work.Path() + "/frame.4.exr";
    EXPECT_TRUE(std::ifstream(file).good());
    if (testtools::HaveTool("exrheader")) {
        const testtools::ToolResult header = testtools::RunTool({"exrheader", file});
        ASSERT_EQ(header.status, 0) << header.out;
        for (const char* channel : {"R,", "G,", "B,", "A,", "Z", "N"})
            EXPECT_NE(header.out.find(std::string(channel)), std::string::npos) << channel << "\n"
                                                                                << header.out;
        // The window in the header names the first and the last pixel, both included: 32 by 24
        // pixels run from (0 0) to (31 23).
        EXPECT_NE(header.out.find("(0 0) - (31 23)"), std::string::npos) << header.out;
    } else {
        std::printf("exrheader is missing: the file is not read back\n");
    }
    ASSERT_EQ(chdir(saved), 0);
}

TEST_F(FrameScene, ACancelStopsTheRenderAndTheNextFrame)
{
    TempFolder work;
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(work.Path().c_str()), 0);
    // Small buckets give the cancel room to act: 64 by 64 pixels in buckets of 8 make 64 of them,
    // and the test wants fewer than that finished.
    options->bucketSize = 8;
    scene.mMovie->SetCurrentFrame(7, kFrameUnchanged, kFrameNoInterpolation, kFrameKeepMaterials);
    gKorvuPrefs.renderThreads = 2;
    // The callback has to be in place, and gCancelling set, before the render begins; it is called
    // from inside RenderScene.
    bridge->SetBucketDrawCallback(&CancelAtFirstBucket, nullptr);
    gCancelling = bridge;
    gBuckets = 0;
    ASSERT_EQ(Begin(64, 64), 0);
    EXPECT_EQ(bridge->RenderScene(&scene, 64, 64), -1);
    EXPECT_TRUE(CancledRender);
    EXPECT_GT(gBuckets, 0);
    EXPECT_LT(gBuckets, 64);  // 64 buckets of 8 x 8: the render stopped early
    EXPECT_EQ(static_cast<int>(scene.mMovie->GetCurrentFrame()), 7);  // scene restored
    gCalls.clear();
    // RenderScene leaves the cancel flag set, and the next Begin gives up on it before its first
    // request. Whoever wants to render again has to clear the flag, as is done below.
    EXPECT_EQ(Begin(64, 64), -1);
    EXPECT_TRUE(gCalls.empty());
    CancledRender = false;
    gCancelling = nullptr;
    // Puts the callback that does nothing back in place of the cancelling one.
    bridge->SetBucketDrawCallback(&KorvuQuenfelDontDrawProc, nullptr);
    ASSERT_EQ(chdir(saved), 0);
}

TEST_F(FrameScene, CallbacksReachTheWorld)
{
    // Captures nothing, so it converts to the plain function pointer the host table holds; the
    // cast below picks that same pointer for the comparison.
    auto illuminance = [](void*) { return true; };
    int data = 0;
    bridge->SetIlluminanceCallback(illuminance, &data);
    bridge->SetBucketDrawCallback(&CancelAtFirstBucket, &data);
    QR_World* w = bridge->mRenderWorld;
    EXPECT_EQ(w->host.illuminance, static_cast<bool (*)(void*)>(illuminance));
    EXPECT_EQ(w->host.illuminanceData, &data);
    EXPECT_EQ(w->host.bucketDraw, &CancelAtFirstBucket);
    bridge->SetBucketDrawCallback(&KorvuQuenfelDontDrawProc, nullptr);
    bridge->SetIlluminanceCallback(nullptr, nullptr);
    // The world's shader components came from the bridge's catalogue through the host table.
    EXPECT_EQ(w->host.syncShadersData, bridge);
    ASSERT_GT(w->componentCount, 60);
    SMP_shaderComponent* first = w->componentTable[0];
    // Filling the table again must be harmless: the count is the same and the first component is
    // still the same object, so pointers taken from the table stay good.
    EXPECT_EQ(bridge->SyncLoadedShaders(w), w->componentCount);  // filled: the count, nothing changed
    EXPECT_EQ(w->componentTable[0], first);
    EXPECT_EQ(first->id, 0);
    EXPECT_EQ(first->inputTypes, nullptr);
    EXPECT_EQ(first->inputCount, 0);
    // The errors can be told apart: -1 for no world at all, -2 for a world that no bridge has put
    // its data into.
    EXPECT_EQ(SyncLoadedShadersProc(nullptr), -1);
    QR_World bare;
    EXPECT_EQ(SyncLoadedShadersProc(&bare), -2);
}

TEST_F(FrameScene, TheCameraViewRendersADepthPassThroughTheBridge)
{
    TempFolder work;
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(work.Path().c_str()), 0);
    Restore<int> rendered(gCustomRendered);
    Restore<unsigned char> failed(gMemAllocFailed);
    // The view's size becomes the frame's: 32 by 24 in the Format request below.
    scene.mViewRect = {0, 0, 32, 24};
    Focal(50);
    // Only a host render of a depth map goes through the bridge.
    gCustomRendered = 0;
    gDoingDepthRender = true;
    camera->DrawCameraView(false);
    EXPECT_FALSE(Has("FrameBegin 1"));
    gCustomRendered = 1;
    gCalls.clear();
    camera->DrawCameraView(false);
    EXPECT_TRUE(Has("FrameBegin 1"));
    EXPECT_TRUE(Has("FrameEnd"));
    EXPECT_TRUE(Has("Format 32 24 1"));
    EXPECT_FALSE(gMemAllocFailed);
    // A render that fails marks the memory failure and the cancel.
    CancledRender = true;
    gCalls.clear();
    camera->DrawCameraView(false);
    EXPECT_TRUE(gCalls.empty());
    EXPECT_TRUE(gMemAllocFailed);
    EXPECT_TRUE(CancledRender);
    gMemAllocFailed = 0;
    ASSERT_EQ(chdir(saved), 0);
}

TEST_F(FrameScene, EndingTheWorldLeavesTheMapsTheirTextures)
{
    // A pixmap the bridge entered for a map belongs to the map, which may have freed it already:
    // the end only forgets it. One the renderer read itself is the world's and goes with it (the
    // sanitizer build sees a leak or a free of the map's).
    QR_World* world = bridge->mRenderWorld;
    // Static storage, so the pixmap outlives the world, and a wrong attempt to free it would be an
    // attempt to free memory that never came from the allocator.
    static QR_pixMap owned{};
    world->texturePixMaps[0] = &owned;
    // The slot is filled by hand, so the count must be raised as well; the next texture read then
    // gets index 1.
    world->textureCount = 1;
    // Tells the bridge that slot 0 is not the world's to free. Slot 1 below is left without such a
    // note, so ClearWorld has to release it.
    bridge->NoteMapTextureSlot(world, 0);
    int index = -1;
    // The file does not exist, yet the read reports 0 and enters a pixmap. That entry was made by
    // the renderer and serves as the one the world owns.
    ASSERT_EQ(QR_pixMap_readTexture(world, "/nonexistent/light_0001.shm", &index), 0);
    EXPECT_EQ(index, 1);
    ASSERT_NE(world->texturePixMaps[1], nullptr);
    // Another world's slots are not noted.
    QEQuenfelInterface other(nullptr);
    // This bridge has no world of its own and must ignore the call. Were slot 1 noted as a map's,
    // its pixmap would not be released with the world.
    other.NoteMapTextureSlot(world, 1);
    bridge->ClearWorld();
    EXPECT_EQ(bridge->mRenderWorld, nullptr);
    ASSERT_TRUE(bridge->InitWorld());
    // The new world starts without textures, and the host callbacks are put in again, as the next
    // line checks for one of them.
    EXPECT_EQ(bridge->mRenderWorld->textureCount, 0);
    EXPECT_EQ(bridge->mRenderWorld->host.mipCacheFile, &sMipCacheFileProc);
    EXPECT_EQ(bridge->mRenderWorld->renderAtFrameEnd, 0);
    // The default bucket callback draws nothing.
    EXPECT_EQ(KorvuQuenfelDontDrawProc(nullptr), 0);
    BPath out("/tmp/out.exr");
    bridge->SetOutputFile(&out);
    ASSERT_NE(bridge->OutputFile(), nullptr);
    EXPECT_STREQ(bridge->OutputFile()->GetFullPath().c_str(), "/tmp/out.exr");
    bridge->SetOutputFile(nullptr);
    EXPECT_EQ(bridge->OutputFile(), nullptr);
}

// ---- preview scenes ----------------------------------------------------------------------------

struct PreviewWorld : ::testing::Test {
    // A bridge without a scene, with options chosen so that the expected requests can be written
    // out. The settings test also calls this between its cases, so a setting that a case changes
    // should be given its value here.
    void SetUp() override
    {
        bridge.SetRiTable(&Recorder());
        o = bridge.QuenfelOptionsPtr();
        o->autoMode = 1;  // the set's own values
        o->bucketSize = 32;
        o->pixelSamples = 2;
        // Asked for as 2 and expected as the renderer's filter 1. The settings test shows that a
        // preview gives the same filter when 1 is asked for.
        o->filterType = 2;
        o->filterSize = 3;
        // For a preview 2 is expected as hbvo, 0 as kdtree and the unknown 7 as none.
        o->rayAccelerator = 2;
        o->maxError = 0.25f;
        o->maxICSampleSize = 10;
        o->maxRayDepth = 3;
        o->useGI = false;
        o->useGamma = true;
        o->gamma = 2.2f;
        o->hdriOutput = false;
        o->cropXMin = 0, o->cropXMax = 0.5f, o->cropYMin = 0.25f, o->cropYMax = 1;
        gDoingDepthRender = false;
        gAreaRenderOn = false;
        gHidLineResolver.renderToNewWindow = 0;
        gCalls.clear();
    }
    // A preview takes two steps: InitMinimalScene makes the world and declares its parameters,
    // BeginMinimalScene issues the frame. The list is emptied between them, so a test sees the
    // frame's requests alone; a failure of the first step comes back as -1. Without an argument
    // there are no lights.
    int Begin(QEScene* scene = nullptr, bool noLights = true)
    {
        if (bridge.InitMinimalScene(40, 30, scene, true) != 0)
            return -1;
        gCalls.clear();
        return bridge.BeginMinimalScene(40, 30, scene, true, noLights);
    }
    Restore<QEScene*> current{QEScene::msCurrentScene};
    Restore<bool> depth{gDoingDepthRender};
    Restore<bool> area{gAreaRenderOn};
    Restore<uint8_t> newWindow{gHidLineResolver.renderToNewWindow};
    QEQuenfelInterface bridge{nullptr};
    // Points into the bridge, which keeps the options; SetUp fills it in.
    QEQuenfelOptions* o = nullptr;
};

TEST_F(PreviewWorld, APreviewIssuesItsRequestsInOrder)
{
    ASSERT_EQ(bridge.InitMinimalScene(40, 30, nullptr, true), 0);
    const std::vector<std::string> world = {
        "Declare shadowfile uniform string",
        "Declare Tip_Color color",
        "Declare Root_Color color",
        "Declare Specular_Color color",
        "Declare falloffstart uniform float",
        "Declare falloffend uniform float",
        "Format 40 30 1",
        "FrameAspectRatio 1.33333",
    };
    // The first step ends with the format and the aspect ratio, and no frame has begun yet.
    EXPECT_EQ(gCalls, world);
    ASSERT_NE(bridge.mRenderWorld, nullptr);
    EXPECT_EQ(bridge.mRenderWorld->host.bucketDraw, &KorvuQuenfelDontDrawProc);
    EXPECT_EQ(bridge.mRenderWorld->host.movieFPS, &KorvuQuenfelGetCurrentMovieFPSProc);
    EXPECT_EQ(bridge.mRenderWorld->host.mipCacheFile, &sMipCacheFileProc);
    // The world knows the registered node kinds, as a frame's world does.
    EXPECT_EQ(bridge.mRenderWorld->host.syncShaders, &SyncLoadedShadersProc);

    gCalls.clear();
    // The last argument is false here, so the preview's own light is part of the list; the other
    // tests ask for none.
    ASSERT_EQ(bridge.BeginMinimalScene(40, 30, nullptr, true, false), 0);
    // There is no scene and so no timeline, hence frame 0. The cone angle 1.22173 is 70 degrees in
    // radians. The light stands at 150, 150, 150 and aims one unit towards the origin: 150 - 1 /
    // sqrt(3) = 149.423 on each axis. The crop is the one from SetUp, half the width and the last
    // three quarters of the height.
    const std::vector<std::string> frame = {
        "FrameBegin 0",
        "Option settings superSampleRays 0",
        "Format 40 30 1",
        "FrameAspectRatio 1.33333",
        "Projection perspective fov 45",
        "Option limits bucketsize 32 32",
        "CropWindow 0 0.5 0.25 1",
        "Option rayaccelerator hbvo",
        "Option irradiance maxAOError 0.25",
        "Option irradiance maxSize 10",
        "Sides 2",
        "PixelSamples 2 2",
        "ShadingInterpolation smooth",
        "ShadingRate 1",
        "Option limits maxraydepth 3",
        "PixelFilter 1 3 3",
        "Exposure 1 2.2",
        "Display frame.0 framebuffer rgba",
        "Quantize rgba 255 0 255 0",
        "LightSource uberlight coneangle 1.22173 penumbrablur 1 beamdistribution 3 lightcolor 1 1 1 "
        "intensity 1 from 150 150 150 to 149.423 149.423 149.423",
        "Transform",
        "WorldBegin",
        "Orientation rh",
    };
    EXPECT_EQ(gCalls, frame);
    // The world is left unable to continue: no object export enters the preview.
    EXPECT_EQ(QR_RiCantContinue(bridge.mRenderWorld), 1);

    gCalls.clear();
    // Unlike a frame of a scene, whose set-up already closes the world, a preview leaves its world
    // open for the caller until this call closes world and frame.
    EXPECT_EQ(bridge.EndMinimalScene(), 0);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"WorldEnd", "FrameEnd"}));
}

TEST_F(PreviewWorld, TheCameraStandsOneUnitBeforeTheOrigin)
{
    ASSERT_EQ(Begin(), 0);
    // A camera at (0, 0, -1) scene units: at -1032 renderer units, inverted to +1032, then z
    // flipped, so the origin lies 1032 units along the renderer's z axis, negated.
    const float expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, -1032, 1}};
    // Near 1032 neighbouring floats are about 0.00012 apart, so 0.001 allows a few rounding steps
    // and no more.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(gTransform[r][c], expected[r][c], 1e-3f) << r << ", " << c;
}

TEST_F(PreviewWorld, SettingsAndHostStateBecomeTheirRequests)
{
    TempFolder folder;
    // The setters also get the temporary folder, because a function pointer cannot capture it.
    struct Case {
        const char* what;
        void (*set)(PreviewWorld&, const std::string& folder);
        std::vector<std::string> present;
    };
    const Case cases[] = {
        {"defaults of the fixture",
         [](PreviewWorld&, const std::string&) {},
         {"Option limits bucketsize 32 32", "PixelSamples 2 2", "Quantize rgba 255 0 255 0"}},
        {"an output file",
         [](PreviewWorld& f, const std::string& where) {
             BPath out((where + "/preview.exr").c_str());
             f.bridge.SetOutputFile(&out);
         },
         {"Display " + folder.Path() + "/preview.exr OpenEXR rgba"}},
        {"HDRI output",
         [](PreviewWorld& f, const std::string&) { f.o->hdriOutput = true; },
         {"Quantize rgba 0 0 0 0"}},
        {"HDRI output of an area render",
         [](PreviewWorld& f, const std::string&) {
             // As with a frame, the area render wins over the HDRI output and its rectangle over
             // the crop in the options: 0.1, 0.2, 0.6, 0.9 becomes 0.1 0.6 0.2 0.9.
             f.o->hdriOutput = true;
             gAreaRenderOn = true;
             gAreaRenderRect[0] = 0.1f, gAreaRenderRect[1] = 0.2f, gAreaRenderRect[2] = 0.6f,
             gAreaRenderRect[3] = 0.9f;
         },
         {"Quantize rgba 255 0 255 0", "CropWindow 0.1 0.6 0.2 0.9"}},
        {"a depth-map render",
         [](PreviewWorld&, const std::string&) { gDoingDepthRender = true; },
         {"Option limits bucketsize 32 32", "PixelSamples 1 1", "CropWindow 0 0.5 0.25 1"}},
        {"buckets above 512 samples across",
         [](PreviewWorld& f, const std::string&) {
             // 400 pixels at 3 samples are 1200 across. 512 / 3 in whole numbers is 170, which
             // makes 510.
             f.o->bucketSize = 400;
             f.o->pixelSamples = 3;
         },
         {"Option limits bucketsize 170 170", "PixelSamples 3 3"}},
        {"halved in a new window",
         [](PreviewWorld& f, const std::string&) {
             // 100 is 400 halved twice: at 200 pixels the bucket would still be 600 samples
             // across, at 100 it is 300.
             f.o->bucketSize = 400;
             f.o->pixelSamples = 3;
             gHidLineResolver.renderToNewWindow = 1;
         },
         {"Option limits bucketsize 100 100"}},
        {"no gamma", [](PreviewWorld& f, const std::string&) { f.o->useGamma = false; }, {"Exposure 1 1"}},
        {"gaussian filter asked",
         [](PreviewWorld& f, const std::string&) { f.o->filterType = 1; },
         {"PixelFilter 1 3 3"}},
        {"kd-tree",
         [](PreviewWorld& f, const std::string&) { f.o->rayAccelerator = 0; },
         {"Option rayaccelerator kdtree"}},
        {"an unknown accelerator",
         [](PreviewWorld& f, const std::string&) { f.o->rayAccelerator = 7; },
         {"Option rayaccelerator none"}},
        {"global illumination",
         [](PreviewWorld& f, const std::string&) {
             f.o->useGI = true;
             f.o->giNumSamples = 200;
             f.o->giBounces = 2;
         },
         {"Option irradiance nSamples 200", "Option irradiance depth 2"}},
    };
    for (const Case& c : cases) {
        // Resets the options and the host state that the previous case may have changed. The
        // output file is not part of SetUp and is taken away on its own.
        SetUp();
        bridge.SetOutputFile(nullptr);
        c.set(*this, folder.Path());
        ASSERT_EQ(Begin(), 0) << c.what;
        for (const std::string& call : c.present)
            EXPECT_TRUE(Has(call)) << c.what << ": " << call;
        EXPECT_TRUE(Starting("LightSource").empty()) << c.what;
        // Each preview has to be ended before the next round starts a new one in the same bridge.
        EXPECT_EQ(bridge.EndMinimalScene(), 0);
        // Read after the preview, this shows that it has switched ray tracing off in the options
        // themselves and not just in its requests.
        EXPECT_FALSE(o->allowRayTracing) << c.what;
    }
    bridge.SetOutputFile(nullptr);
}

TEST_F(PreviewWorld, TheFrameNumberFollowsTheTimeline)
{
    QEngineRegisterAll();
    QEScene scene{nullptr, nullptr};
    QEScene::msCurrentScene = &scene;
    scene.mMovie->SetNumbFrames(30, kFrameCountQuiet);
    // The timeline's frame 4 is the renderer's frame 5. The number is checked in the request, in
    // the display's name and in the world.
    scene.mMovie->SetCurrentFrame(4, kFrameUnchanged, kFrameNoInterpolation, kFrameUpdateMaterials);
    ASSERT_EQ(Begin(&scene), 0);
    EXPECT_TRUE(Has("FrameBegin 5"));
    EXPECT_TRUE(Has("Display frame.5 framebuffer rgba"));
    EXPECT_EQ(bridge.mRenderWorld->frameNumber, 5);
    EXPECT_EQ(bridge.EndMinimalScene(), 0);
}

TEST_F(PreviewWorld, EndingWithoutAWorldOnlyReportsIt)
{
    // The counter runs on through the whole test program, so it is the difference that counts, not
    // the value.
    const unsigned long checks = FailedInternalChecks();
    // Ending without a world is reported as an internal check but still returns 0, and no request
    // goes out.
    EXPECT_EQ(bridge.EndMinimalScene(), 0);
    EXPECT_EQ(FailedInternalChecks(), checks + 1);
    EXPECT_TRUE(gCalls.empty());
    // A second preview in the same bridge begins a fresh world.
    ASSERT_EQ(Begin(), 0);
    EXPECT_EQ(bridge.EndMinimalScene(), 0);
    ASSERT_EQ(Begin(), 0);
    EXPECT_TRUE(Has("FrameBegin 0"));
    EXPECT_EQ(bridge.EndMinimalScene(), 0);
}

// ---- the camera transform against numpy ------------------------------------------------------------

TEST_F(FrameScene, TheCameraTransformMatchesNumpy)
{
    // The system's interpreter is used if it can be run, else the one found by name. The probe for
    // numpy below runs the same interpreter as the real script.
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    if (testtools::RunTool({python, "-c", "import numpy"}).status != 0)
        GTEST_SKIP() << "python3 with numpy is not installed";
    // A constant seed, so a camera that fails can be found again by its number in the next run.
    std::mt19937 random(40102);
    std::uniform_real_distribution<float> unit(-1, 1);
    std::ostringstream in;
    std::vector<std::array<float, 16>> ours;
    for (int k = 0; k < 50; ++k) {
        // A rotation-like world matrix with a translation, and a scale matrix.
        float m[4][4] = {}, s[4][4] = {};
        // The diagonal lies between 1.5 and 2.5 and the two other entries of a row add up to at
        // most 1, so the diagonal always outweighs them and the matrix can be inverted.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] = (r == c ? 2.0f : 0.0f) + 0.5f * unit(random);
        // The translation stands in the last row, as the matrices act on row vectors. It lies
        // within 10 scene units on each axis.
        for (int c = 0; c < 3; ++c)
            m[3][c] = 10 * unit(random);
        m[3][3] = 1;
        // Scales between 0.5 and 1.5, never 0, so the product with the world matrix can be
        // inverted too.
        for (int i = 0; i < 3; ++i)
            s[i][i] = 1 + 0.5f * unit(random);
        s[3][3] = 1;
        // Written straight into the camera. ComputeQuenfelCameraMat is called before anything
        // could work the matrices out anew from the camera's parameters.
        std::memcpy(camera->mWorldMatrix, m, sizeof m);
        std::memcpy(camera->mScaleMatrix, s, sizeof s);
        float out[4][4];
        bridge->ComputeQuenfelCameraMat(&scene, out);
        std::array<float, 16> flat;
        std::memcpy(flat.data(), out, sizeof out);
        ours.push_back(flat);
        // One line holds 32 numbers, the world matrix and then the scale matrix, row by row. The
        // script cuts the line at 16, so the order matters.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                in << Exact(m[r][c]) << " ";
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                in << Exact(s[r][c]) << " ";
        in << "\n";
    }
    TempFolder temp;
    const std::string input = temp.Path() + "/cameras.txt";
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // Python opens it.
    std::ofstream(input) << in.str();
    // Row vectors: world x camera matrix, the position (origin through it) scaled by 1032, inverse,
    // then z flipped.
    const char* script =
        "import sys, numpy as np\n"
        "for line in open(sys.argv[1]):\n"
        "    v = [float(x) for x in line.split()]\n"
        "    if not v: continue\n"
        "    m = np.array(v[:16], dtype=np.float64).reshape(4, 4) @ np.array(v[16:], "
        "dtype=np.float64).reshape(4, 4)\n"
        "    m[3, :3] *= 1032.0\n"
        "    r = np.linalg.inv(m) @ np.diag([1.0, 1.0, -1.0, 1.0])\n"
        "    print(' '.join('%.9g' % x for x in r.flatten()))\n";
    const testtools::ToolResult run = testtools::RunTool({python, "-c", script, input}, 60);
    ASSERT_EQ(run.status, 0) << run.out;
    std::istringstream lines(run.out);
    for (int k = 0; k < 50; ++k) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << k;
        std::istringstream values(line);
        for (int i = 0; i < 16; ++i) {
            double v = 0;
            values >> v;
            // The margin is relative for elements above 1 in size and an absolute 0.00001 below
            // that. Without the lower limit an element close to 0 would have to match almost
            // exactly.
            EXPECT_NEAR(ours[k][i], v, 1e-5 * std::max(1.0, std::fabs(v)))
                << "camera " << k << " element " << i;
        }
    }
}

TEST(QEQuenfelFileNames, TempFilesSitBesideTheSceneFile)
{
    BKorvuPath scene("/work/scenes/Robot Walk.vsc");
    // The ending of the scene file is replaced and the blank in its name stays.
    EXPECT_STREQ(QECreateTempFileName(&scene, "icache").c_str(), "/work/scenes/Robot Walk.icache");
    EXPECT_TRUE(QECreateTempFileName(nullptr, "icache").IsEmpty());
    BKorvuPath empty("");
    EXPECT_TRUE(QECreateTempFileName(&empty, "icache").IsEmpty());
}

// ---- the export of one actor ------------------------------------------------------------------------

// The next draw of `generator` is the first after seeding with `seed`.
bool AtFirstDrawAfter(QR_SFMT& generator, int seed)
{
    // Draws once from the generator under test and once from a new one with the seed. The check
    // uses up a number, so it holds only for the first call after an export; a second call on the
    // same generator compares its second draw.
    QR_SFMT fresh;
    QR_platform_srandom(fresh, seed);
    return QR_platform_random(generator) == QR_platform_random(fresh);
}

// A prop of a pentagon, a quad and a two-corner polygon in one material, on the frame scene.
struct ActorScene : FrameScene {
    void SetUp() override
    {
        // The base fixture comes first: the actor needs its scene, and the lines after it its
        // bridge and empty lists.
        FrameScene::SetUp();
        actor = new QEActor3D(QESceneObject::kPropID, &scene, nullptr);
        actor->SetInternalName("box");
        actor->SetName("box");
        // Six points, the last of them outside the plane of the others. The third polygon has only
        // two corners and must not be exported; no expected count in these tests includes it.
        actor->mGeom = MakeMeshFromLists({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}, {3, 3, 1}},
                                         {{0, 1, 2, 3, 4}, {0, 1, 5, 4}, {2, 5}});
        actor->mOwnsGeom = true;
        actor->mTrackingGeom = actor->mGeom;
        // The slot and the material are matched by name, so the mesh and the material both have to
        // say Skin.
        actor->mGeom->AddMaterialName("Skin");
        material = new MEMaterial(0, nullptr);
        material->SetInternalName("Skin");
        actor->mMaterials = material;
        actor->mFlags |= kActorCastsShadow;
        ASSERT_TRUE(actor->InitDList());
        scene.AddActorToEnd(actor, false, false);
        // The tests call AddKorvuActor outside a world block, so polygons and surfaces are
        // recorded and kept from the renderer. Tests that render set this back to true.
        gForward = false;
        Clear();
    }
    void TearDown() override
    {
        // Globals of the recording table, not restored by the base fixture; left as they are, they
        // would change the tests that run later.
        gForward = true;
        gStopAtCheck = -1;
        FrameScene::TearDown();
    }
    void Clear()
    {
        gCalls.clear();
        gPolygonP.clear();
        gPolygonSt.clear();
        // The stop count starts again with the next query, so gStopAtCheck counts within one
        // export.
        gChecks = 0;
    }
    // The vertex each recorded corner came from (its position over 1032), -1 when none matches.
    std::vector<int> Corners(size_t polygon) const
    {
        std::vector<int> out;
        const std::vector<float>& p = gPolygonP[polygon];
        for (size_t k = 0; k + 2 < p.size(); k += 3) {
            int found = -1;
            // Goes through all points without stopping at a match; the six positions differ, so
            // there is at most one. Reading the recorded positions back to point numbers lets the
            // tests state the order of the corners instead of coordinates.
            for (int v = 0; v < actor->mGeom->numbVerts; ++v) {
                const VERTEX& g = actor->mGeom->verts[v];
                if (std::fabs(p[k] - g.x * 1032) < 1e-2f && std::fabs(p[k + 1] - g.y * 1032) < 1e-2f &&
                    std::fabs(p[k + 2] - g.z * 1032) < 1e-2f)
                    found = v;
            }
            out.push_back(found);
        }
        return out;
    }
    QEActor3D* actor = nullptr;
    MEMaterial* material = nullptr;
};

TEST_F(ActorScene, APentagonBecomesAFanAndAQuadStaysWhole)
{
    // Makes the export use the plain polygon request; the same actor is exported with the smooth
    // one at the end.
    options->smoothPolys = false;
    EXPECT_EQ(bridge->AddKorvuActor(actor), 0);
    EXPECT_EQ(gCalls.front(), "ObjectBegin");
    EXPECT_EQ(gCalls[1], "Orientation rh");
    EXPECT_EQ(Starting("Polygon").size(), 4u);
    ASSERT_EQ(gPolygonP.size(), 4u);
    // The pentagon is cut into triangles that share its first corner: 0 1 2, 0 2 3, 0 3 4. A quad
    // goes out in one piece even though its corners do not lie in a plane, as the last list shows.
    EXPECT_EQ(Corners(0), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Corners(1), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(Corners(2), (std::vector<int>{0, 3, 4}));
    EXPECT_EQ(Corners(3), (std::vector<int>{0, 1, 5, 4}));
    // Without texture polygons "st" is x and y of the renderer positions.
    for (size_t i = 0; i < gPolygonP.size(); ++i)
        for (size_t k = 0; k * 3 < gPolygonP[i].size(); ++k) {
            EXPECT_FLOAT_EQ(gPolygonSt[i][2 * k], gPolygonP[i][3 * k]);
            EXPECT_FLOAT_EQ(gPolygonSt[i][2 * k + 1], gPolygonP[i][3 * k + 1]);
        }
    // One block for the one material: its attributes, the simple surface, closed at the end.
    const std::vector<std::string> block = {"AttributeBegin", "ShadingInterpolation smooth"};
    // The first two calls were checked above; these two open the material's block.
    EXPECT_EQ(std::vector<std::string>(gCalls.begin() + 2, gCalls.begin() + 4), block);
    EXPECT_TRUE(Has("Surface korvuTex.smp Diffuse " + Num(material->mKd.r) + " " + Num(material->mKd.g) +
                    " " + Num(material->mKd.b) + " Specular " + Num(material->mKs.r) + " " +
                    Num(material->mKs.g) + " " + Num(material->mKs.b) + " Ambient " + Num(material->mKa.r) +
                    " " + Num(material->mKa.g) + " " + Num(material->mKa.b)));
    EXPECT_EQ(gCalls[gCalls.size() - 2], "AttributeEnd");
    EXPECT_EQ(gCalls.back(), "ObjectEnd");
    EXPECT_EQ(Starting("AttributeBegin").size(), 1u);

    // Smooth polygons when both the actor and the settings want them.
    Clear();
    options->smoothPolys = true;
    bridge->AddKorvuActor(actor);
    EXPECT_EQ(Starting("SmoothPolygon").size(), 4u);
}

// The export reseeds the generator of the world it exports into with 1, and no other world's.
TEST_F(ActorScene, TheExportReseedsItsOwnWorldsGeneratorWithOne)
{
    QR_World* world = bridge->mRenderWorld;
    // Another seed and one draw put the generator into a state that could not pass for a fresh
    // seed of 1, so the check below proves that the export did the seeding.
    QR_platform_srandom(world->random, 77);
    QR_platform_random(world->random);
    QR_World other;
    QR_platform_srandom(other.random, 5);
    ASSERT_EQ(bridge->AddKorvuActor(actor), 0);
    // The second world was seeded with 5 and never given to the bridge; its next number must still
    // be the first one of that seed.
    EXPECT_TRUE(AtFirstDrawAfter(world->random, 1));
    EXPECT_TRUE(AtFirstDrawAfter(other.random, 5));
}

TEST_F(ActorScene, ActorsThatDoNotRenderAddNothing)
{
    // Each change is undone by its own reset, so the next case starts from an actor that would
    // render.
    struct Case {
        const char* what;
        void (*set)(ActorScene&);
        void (*reset)(ActorScene&);
    };
    const Case cases[] = {
        {"off", [](ActorScene& a) { a.actor->mFlags |= kActorOff; },
         [](ActorScene& a) { a.actor->mFlags &= ~static_cast<uint32_t>(kActorOff); }},
        {"invisible in render", [](ActorScene& a) { a.actor->mRenderAttrs->visibleInRender = 0; },
         [](ActorScene& a) { a.actor->mRenderAttrs->visibleInRender = 1; }},
        {"shadowless in a shadow render",
         [](ActorScene& a) {
             a.actor->mFlags &= ~static_cast<uint32_t>(kActorCastsShadow);
             a.bridge->SetShadowRender(true, nullptr, 64);
         },
         [](ActorScene& a) {
             a.actor->mFlags |= kActorCastsShadow;
             a.bridge->SetShadowRender(false, nullptr, 0);
         }},
        {"a stop already asked", [](ActorScene&) { gStopAtCheck = 0; },
         [](ActorScene&) { gStopAtCheck = -1; }},
    };
    for (const Case& c : cases) {
        // Clearing comes before the change, because the stop case needs the query counter at 0;
        // the reset comes after the checks.
        Clear();
        c.set(*this);
        EXPECT_EQ(bridge->AddKorvuActor(actor), 0) << c.what;
        EXPECT_TRUE(gCalls.empty()) << c.what << ": " << (gCalls.empty() ? "" : gCalls.front());
        c.reset(*this);
    }
    // A body part of a figure whose display is off.
    QEFigure figure(QESceneObject::kFigureID, &scene, nullptr);
    figure.SetDisplay(0);
    // The figure is a local of this test, so the actor has to give it up again before the test
    // ends.
    actor->mFigure = &figure;
    Clear();
    bridge->AddKorvuActor(actor);
    EXPECT_TRUE(gCalls.empty());
    actor->mFigure = nullptr;

    // In a shadow render an actor that casts shadows shades at rate 1.
    bridge->SetShadowRender(true, nullptr, 64);
    // A rate of 7 would show in the request if it were used: the shadow render is expected to
    // override it with 1. Outside a shadow render the 7 stands, being above the minimum of 0.5.
    actor->mRenderAttrs->shadingRate = 7;
    Clear();
    bridge->AddKorvuActor(actor);
    EXPECT_TRUE(Has("ShadingRate 1"));
    bridge->SetShadowRender(false, nullptr, 0);
    Clear();
    options->minShadingRate = 0.5f;
    bridge->AddKorvuActor(actor);
    EXPECT_TRUE(Has("ShadingRate 7"));
}

TEST_F(ActorScene, DisplacementBoundsFollowTheSettingsAndTheGraph)
{
    options->allowDisplacement = false;
    bridge->AddKorvuActor(actor);
    EXPECT_TRUE(Has("Attribute bound displacement 0"));
    // Holds for either default of the option: the request is expected just when ray tracing is
    // off.
    EXPECT_TRUE(Has("Attribute raytracer visibleinreflections 0") == !options->allowRayTracing);

    // A graph whose root displacement is 0.2: bound 2 with a node linked, else the minimum 0.1 x 10.
    QEQuenfelInterface::AddStdShaderNodes();
    auto* tree = new QEQuenfelShaderTree(material, bridge->mRenderWorld);
    QEQuenfelShaderNode* root = QEQuenfelInterface::CreateShaderNode("korvu");
    QEQuenfelShaderNode* noise = QEQuenfelInterface::CreateShaderNode("noise");
    tree->AddNode(root);
    tree->AddNode(noise);
    material->mShaderTree = tree;
    QEQuenfelInput* displacement = root->DisplacementInput();
    ASSERT_NE(displacement, nullptr);
    // The bound is ten times the displacement: 0.2 x 10 = 2 with a node linked. Without a link the
    // value does not count and the minimum gives 0.1 x 10 = 1.
    displacement->mValues[0] = 0.2f;
    options->allowDisplacement = true;
    options->minDisplacementBounds = 0.1f;
    for (const bool linked : {true, false}) {
        displacement->mLinkedNode = linked ? noise : nullptr;
        // The graph was changed from outside, so the bridge is told before the next export.
        bridge->UpdateMaterial(material, false, actor);
        Clear();
        bridge->AddKorvuActor(actor);
        EXPECT_TRUE(Has(std::string("Attribute bound displacement ") + (linked ? "2" : "1"))) << linked;
        EXPECT_TRUE(Has("SurfaceShader"));
        EXPECT_TRUE(Has("Attribute shadows canbetransparent 0"));
    }
    // The frame's pass over the scene's materials.
    displacement->mLinkedNode = noise;
    // Leaves the greatest displacement before the factor of ten is applied: 0.2 and not 2.
    bridge->CalculateAutoDisplacement();
    EXPECT_FLOAT_EQ(bridge->mAutoDisplacementBounds, 0.2f);
}

TEST_F(ActorScene, MotionBlurGivesEachPolygonTwoSamples)
{
    options->motionBlur = true;
    camera->mShutterOpen = 0;
    camera->mShutterClose = 0;
    // The positions of the other sample: the same points, one scene unit further along x. Their
    // number has to fit the mesh.
    actor->mPreviousWorldSpacePts.assign(actor->mGeom->verts, actor->mGeom->verts + actor->mGeom->numbVerts);
    for (VERTEX& v : actor->mPreviousWorldSpacePts)
        v.x += 1;
    bridge->AddKorvuActor(actor);
    EXPECT_TRUE(Starting("MotionBegin").empty());  // equal shutter times
    camera->mShutterClose = 0.5f;
    Clear();
    bridge->AddKorvuActor(actor);
    EXPECT_EQ(Starting("MotionBegin 2").size(), 4u);
    // Both kinds are added up, as this test does not set smoothPolys. The export gives each of the
    // four polygons twice.
    EXPECT_EQ(Starting("SmoothPolygon").size() + Starting("Polygon").size(), 8u);
    EXPECT_EQ(Starting("MotionEnd").size(), 1u);
    ASSERT_EQ(gPolygonP.size(), 8u);
    // The samples alternate: entry 0 is the first triangle at its present place and entry 1 the
    // same triangle 1032 renderer units further on.
    EXPECT_FLOAT_EQ(gPolygonP[1][0], gPolygonP[0][0] + 1032);  // the second sample's positions
    const auto end = std::find(gCalls.begin(), gCalls.end(), "MotionEnd");
    EXPECT_EQ(*(end + 1), "AttributeEnd");

    // Without previous positions no motion block.
    actor->mPreviousWorldSpacePts.clear();
    Clear();
    bridge->AddKorvuActor(actor);
    EXPECT_TRUE(Starting("MotionBegin").empty());
    EXPECT_EQ(gPolygonP.size(), 4u);
    // When they cannot be had (the third array) neither; the renderer's allocator calls the
    // failure fatal, so the export then stops and closes its object.
    actor->mPreviousWorldSpacePts.assign(actor->mGeom->numbVerts, VERTEX{0, 0, 0});
    Clear();
    QR_platform_failAllocationsAfter(3);
    bridge->AddKorvuActor(actor);
    // 0 turns the forced failure off again, before anything else allocates.
    QR_platform_failAllocationsAfter(0);
    EXPECT_TRUE(Starting("MotionBegin").empty());
    EXPECT_EQ(gCalls.back(), "ObjectEnd");
    // The failed allocation leaves the world marked as broken; the marks are taken off so that it
    // can be used and ended normally.
    bridge->mRenderWorld->fatalError = false;
    bridge->mRenderWorld->memoryExhausted = false;
}

TEST_F(ActorScene, AStopClosesTheBlockAndTheObject)
{
    // The stop queries: the early one, the pentagon's, its block's, then the quad's.
    gStopAtCheck = 4;
    bridge->AddKorvuActor(actor);
    EXPECT_EQ(gCalls.back(), "ObjectEnd");
    EXPECT_EQ(gCalls[gCalls.size() - 2], "AttributeEnd");
    EXPECT_EQ(gPolygonP.size(), 3u);  // the pentagon's fan only
}

TEST_F(ActorScene, DamagedIndicesSkipTheirPolygon)
{
    // Gives the quad's third corner the number 999 in a mesh of six points. The polygon is dropped
    // as a whole, and the others go out as before.
    actor->mGeom->sets[actor->mGeom->Elem(1)->firstCorner + 2] = 999;
    const unsigned long before = gPolygonP.size();
    bridge->AddKorvuActor(actor);
    EXPECT_EQ(gPolygonP.size(), before + 3);  // the pentagon's fan; the damaged quad is passed over
}

// The renderer's printed messages about an actor while a test runs (the recording table's own
// replies to its requests are left out).
std::vector<std::string> gPrinted;
// A sink sees each message of the renderer, so the text is filtered here. It is a plain function
// because the renderer takes a function pointer.
void KeepPrinted(const char* text)
{
    if (std::strstr(text, "The actor ") != nullptr)
        gPrinted.push_back(text);
}

TEST_F(ActorScene, FaultsOfTheScenesDataGoToTheRenderersMessagesNotTheChecks)
{
    GEOM* g = actor->mGeom;
    // The first corners of the pentagon and of the quad, kept so that the mesh can be mended after
    // the case.
    const int32_t first = g->Elem(0)->firstCorner, second = g->Elem(1)->firstCorner;
    const int32_t kept[2] = {g->sets[first], g->sets[second]};
    QEFigure figure(QESceneObject::kFigureID, &scene, nullptr);
    struct Case {
        const char* name;
        // These need std::function and not a function pointer, since they capture the locals of
        // the test.
        std::function<void()> damage, mend;
        const char* said;
    };
    const Case cases[] = {
        // A body part takes its materials from its figure, which has none by the slot's name.
        {"a slot without its material",
         [&] {
             // A change of type is enough: the export now looks for the material in the figure
             // instead of in the actor.
             actor->mTypeId = QESceneObject::kBodyPartID;
             actor->mFigure = &figure;
         },
         [&] {
             actor->mTypeId = QESceneObject::kPropID;
             actor->mFigure = nullptr;
         },
         "Warning: The actor \"box\" has a material slot without its material: its polygons keep the "
         "inherited "
         "surface\n"},
        {"corners outside the points",
         [&] {
             // One index too high and one negative, in two different polygons. Both are left out,
             // and a single message covers them.
             g->sets[first] = 999;
             g->sets[second] = -1;
         },
         [&] {
             g->sets[first] = kept[0];
             g->sets[second] = kept[1];
         },
         "Warning: The actor \"box\" has polygons whose corners lie outside its points: they are left out\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        gPrinted.clear();
        // The sink is in place just around the export, so messages from elsewhere do not get into
        // the list.
        QR_platform_setPrintSink(&KeepPrinted);
        const unsigned long checks = FailedInternalChecks();
        bridge->AddKorvuActor(actor);
        QR_platform_setPrintSink(nullptr);
        c.mend();
        EXPECT_EQ(gPrinted, (std::vector<std::string>{c.said})) << "said once for the actor";
        // Damaged scene data is something a user can have and is reported as a message. The
        // counter of internal checks is kept for mistakes in the program and must not move.
        EXPECT_EQ(FailedInternalChecks(), checks);
    }
}

// A material without a node graph asks the renderer for the shader file of the plain surface, which
// nothing ships: the renderer's messages say so, naming the file, and the default surface stands.
TEST_F(ActorScene, AMissingShaderFileIsToldOnTheRenderersMessages)
{
    TempFolder work;  // no shader files here; the frame's file lands here
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(work.Path().c_str()), 0);
    ASSERT_EQ(material->mShaderTree, nullptr);
    gForward = true;
    // Static, so that the sink below can reach it without a capture; a repeat of the test in the
    // same run needs the clearing.
    static std::vector<std::string> sSaid;
    sSaid.clear();
    QR_platform_setPrintSink([](const char* text) { sSaid.push_back(text); });
    // Inside a world block, as a frame exports it.
    QR_World* w = bridge->mRenderWorld;
    // The frame is opened straight on the renderer, without the bridge's set-up, so no other
    // request gets in among the messages.
    QR_RiFrameBegin(w, 1);
    QR_RiFormat(w, 8, 8, 1);
    QR_RiWorldBegin(w);
    bridge->AddKorvuActor(actor);
    QR_RiWorldEnd(w);
    QR_RiFrameEnd(w);
    QR_platform_setPrintSink(nullptr);
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_TRUE(Has("Surface korvuTex.smp Diffuse 0.5 0.5 0.5 Specular 0.15 0.15 0.15 Ambient 0 0 0"));
    const std::string said =
        "Warning: The shader \"korvuTex.smp\" was not found. Default surface will be used "
        "instead.\n";
    // Exactly one message for the one material, though the actor has several polygons.
    EXPECT_EQ(std::count(sSaid.begin(), sSaid.end(), said), 1);
}

// Pixels of a rendered frame as red, green, blue, each counted as the picture's red, the
// background's blue, or neither.
struct Shares {
    int red = 0, blue = 0, other = 0;
};
Shares CountColours(const std::string& file)
{
    Shares shares;
    std::unique_ptr<QFImageSource> source(QFImageWorld::World().SourceFromFile(file.c_str()));
    std::unique_ptr<QFImage> image(source != nullptr ? source->Image(0) : nullptr);
    // An unreadable file fails the test here and returns zero counts, so the caller's comparisons
    // go on without a picture.
    if (image == nullptr) {
        ADD_FAILURE() << "cannot read " << file;
        return shares;
    }
    for (uint32_t y = 0; y < image->Height(); ++y) {
        const float* row = image->ScanLineFloat(y);  // alpha, red, green, blue
        // Four floats for each pixel, alpha first. A row that cannot be read is passed over and
        // counts nowhere.
        for (uint32_t x = 0; row != nullptr && x < image->Width(); ++x) {
            const float r = row[4 * x + 1], g = row[4 * x + 2], b = row[4 * x + 3];
            // The limits leave room for rounding. A pixel at an edge that mixes two colours
            // reaches neither limit and counts as other.
            if (r > 0.9f && g < 0.1f && b < 0.1f)
                ++shares.red;
            else if (b > 0.9f && r < 0.1f && g < 0.1f)
                ++shares.blue;
            else
                ++shares.other;
        }
    }
    return shares;
}

TEST_F(ActorScene, ABackgroundPictureRendersBehindTheActor)
{
    TempFolder work;
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(work.Path().c_str()), 0);
    // The texture handler and the hidden-line settings are globals outside the base fixture's
    // list, so they are saved here.
    Restore<QETextureHandler*> maps{gTextureHandler};
    Restore<QEHidLineResolver> mode{gHidLineResolver};
    QETextureHandler handler{&scene};
    gTextureHandler = &handler;
    gForward = true;
    Focal(50);
    // A red picture (a PPM written here) over a blue background colour, rendered on the picture.
    const std::string sky = work.Path() + "/sky.ppm";
    {
        std::ofstream out(sky, std::ios::binary);
        // The header of a binary PPM: width, height, greatest value. 8 by 8 pixels of three bytes
        // follow. The block around the stream closes the file before the scene loads it.
        out << "P6\n8 8\n255\n";
        for (int i = 0; i < 64; ++i)
            out.put(char(255)).put(char(0)).put(char(0));
    }
    // Blue is the colour that must not be seen while the picture is there and must take its place
    // once it is gone, which is why the picture is plain red.
    QE_SetBackgroundColor(&scene, 0, 0, 1);
    gHidLineResolver.SetRenderOnBGPict();
    ASSERT_EQ(scene.LoadBackgroundImage(sky.c_str(), 0, true, true), 0);
    ASSERT_EQ(Begin(32, 32), 0);
    ASSERT_EQ(bridge->RenderScene(&scene, 32, 32), 0);
    const Shares shown = CountColours(work.Path() + "/frame.1.exr");
    EXPECT_GT(shown.red, 0);
    EXPECT_EQ(shown.blue, 0);
    EXPECT_GT(shown.other, 0);  // the actor stands in front of it

    // Cleared, the background colour takes its place; the actor stays.
    scene.ClearBG(true);
    ASSERT_EQ(Begin(32, 32), 0);
    ASSERT_EQ(bridge->RenderScene(&scene, 32, 32), 0);
    const Shares cleared = CountColours(work.Path() + "/frame.1.exr");
    EXPECT_EQ(cleared.red, 0);
    // The actor covers the same pixels in both frames, so the blue pixels now are just as many as
    // the red ones were.
    EXPECT_EQ(cleared.blue, shown.red);
    EXPECT_EQ(cleared.other, shown.other);
    ASSERT_EQ(chdir(saved), 0);
}

TEST_F(ActorScene, AFrameWithTheActorRenders)
{
    TempFolder work;
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(work.Path().c_str()), 0);
    gForward = true;
    Focal(50);
    ASSERT_EQ(Begin(32, 32), 0);
    EXPECT_TRUE(Has("ObjectBegin"));
    // Either kind of polygon will do, since this test leaves smoothPolys at its default.
    EXPECT_FALSE(Starting("SmoothPolygon").empty() && Starting("Polygon").empty());
    EXPECT_EQ(bridge->RenderScene(&scene, 32, 32), 0);
    EXPECT_TRUE(std::ifstream(work.Path() + "/frame.1.exr").good());
    ASSERT_EQ(chdir(saved), 0);
}

// ---- the export of a hair prop -----------------------------------------------------------------------

struct HairScene : FrameScene {
    void SetUp() override
    {
        FrameScene::SetUp();
        hair = new QEHairProp(QEHairProp::kID, &scene, nullptr);
        hair->SetInternalName("hair");
        // Two strands of three points each, stored one after the other.
        hair->mGeom = MakeMeshFromLists({{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {1, 0, 0}, {1, 1, 0}, {1, 2, 1}},
                                        {{0, 1, 2}, {3, 4, 5}}, kElemLine);
        hair->mOwnsGeom = true;
        hair->mTrackingGeom = hair->mGeom;
        // One entry for each strand. The last three numbers are the reference root; the strand
        // test finds them again, times 1032, in stref and PRef.
        hair->mPerHairData = {{-1, 0, {0, 0, 1}, {0.5f, 0.25f, 0}}, {-1, 3, {0, 0, 1}, {1.5f, 0.75f, 0}}};
        hair->mFlags |= kActorCastsShadow;
        ASSERT_TRUE(hair->InitDList());
        gForward = false;
        gCalls.clear();
        gCurves.clear();
    }
    void TearDown() override
    {
        gForward = true;
        // A growth group is a local of the test that sets it and is gone by now, so the pointer is
        // cleared before the prop is deleted.
        hair->mGrowthGroup = nullptr;
        // The prop is not entered in the scene's list, so it is deleted here. A test that does
        // enter it has to take it out again first, or it would have two owners.
        delete hair;
        FrameScene::TearDown();
    }
    QEHairProp* hair = nullptr;
};

TEST_F(HairScene, StrandsBecomeOneBatchOfCurves)
{
    ASSERT_EQ(bridge->AddKorvuActor(hair), 0);
    const std::vector<std::string> head = {"ObjectBegin", "AttributeBegin", "Orientation rh",
                                           "Attribute shadows canbetransparent 1",
                                           "Attribute shadows evalcolorbeforeopacity 1"};
    // Guards the comparison below, which takes the first five entries.
    ASSERT_GE(gCalls.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(gCalls.begin(), gCalls.begin() + 5), head);
    ASSERT_EQ(gCurves.size(), 1u);
    const CurvesCall& c = gCurves[0];
    EXPECT_EQ(c.counts, (std::vector<int>{3, 3}));
    EXPECT_EQ(c.root, (std::vector<float>{1.0f, 1.0f}));  // no growth group: root 1, tip 0.5
    EXPECT_EQ(c.tip, (std::vector<float>{0.5f, 0.5f}));
    // No texture polygons: "stref" is x and y of the scaled reference root.
    EXPECT_EQ(c.stref, (std::vector<float>{0.5f * 1032, 0.25f * 1032, 1.5f * 1032, 0.75f * 1032}));
    // The fourth number is the x of the second strand: three numbers for each strand.
    EXPECT_FLOAT_EQ(c.pref[3], 1.5f * 1032);
    EXPECT_TRUE(Has("Curves cubic 2 nonperiodic"));
    // No material slots: no surface and no bound.
    EXPECT_TRUE(Starting("Surface").empty());
    EXPECT_TRUE(Starting("Attribute bound").empty());
    EXPECT_EQ(gCalls[gCalls.size() - 2], "AttributeEnd");
    EXPECT_EQ(gCalls.back(), "ObjectEnd");
}

// A hair prop's export reseeds the generator of the world it exports into with 64, and no other
// world's.
TEST_F(HairScene, TheExportReseedsItsOwnWorldsGeneratorWith64)
{
    QR_World* world = bridge->mRenderWorld;
    QR_World other;
    QR_platform_srandom(other.random, 1);
    // Unlike the prop test above, the seed expected here is 64.
    ASSERT_EQ(bridge->AddKorvuActor(hair), 0);
    EXPECT_TRUE(AtFirstDrawAfter(world->random, 64));
    EXPECT_TRUE(AtFirstDrawAfter(other.random, 1));
}

// Exports on this thread reseed only their own world's generator: the scenes rendered on another
// thread meanwhile give the frames they give alone, byte for byte.
TEST_F(HairScene, ExportsBesideRendersOnAnotherThreadLeaveTheirFramesAlone)
{
    // The reference pictures are asked for before the thread starts, so no export runs beside
    // them.
    const std::vector<qrrandom::Pixels>& alone = qrrandom::Alone();
    std::atomic<bool> done{false};
    // Filled by the other thread alone and read here only after the join, so it needs no lock. The
    // flag done is the one thing both threads touch while they run.
    std::vector<qrrandom::Pixels> during;
    std::thread renders([&] {
        for (int round = 0; round < 2; ++round) {
            for (const qrrandom::SceneRow& row : qrrandom::kScenes) {
                during.push_back(row.render(2));
            }
        }
        done = true;
    });
    int exports = 0;
    while (!done.load()) {
        // The lists would otherwise grow for as long as the renders take.
        gCalls.clear();
        gCurves.clear();
        EXPECT_EQ(bridge->AddKorvuActor(hair), 0);
        ++exports;
    }
    renders.join();
    EXPECT_GT(exports, 0);
    // Two rounds over the same scenes, so picture k belongs to scene k modulo their number.
    ASSERT_EQ(during.size(), 2 * alone.size());
    for (size_t k = 0; k < during.size(); ++k) {
        EXPECT_TRUE(during[k] == alone[k % alone.size()]) << qrrandom::kScenes[k % alone.size()].name;
    }
    EXPECT_TRUE(AtFirstDrawAfter(bridge->mRenderWorld->random, 64));
}

// The strands render: a frame through the bridge shows them over the background, culling back
// faces or not, with the hair's material or with none (unlit, they are dark).
TEST_F(HairScene, AFrameShowsTheStrands)
{
    TempFolder work;
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(work.Path().c_str()), 0);
    QEHairGrowthGroup group;
    group.mWidthRange[0] = group.mWidthRange[1] = 60;  // renderer units: 60 / 1032 of a scene unit
    // The group gives the strands their width; without one they would be 1 and 0.5 renderer units
    // wide, far less than a pixel in this view.
    hair->mGrowthGroup = &group;
    // Two upright strands a little apart at the middle of the view.
    const VERTEX at[6] = {{-0.1f, -0.3f, 0}, {-0.1f, 0, 0}, {-0.1f, 0.3f, 0},
                          {0.1f, -0.3f, 0},  {0.1f, 0, 0},  {0.1f, 0.3f, 0}};
    // The points are moved in place, so the display list is built again before the prop goes into
    // the scene.
    std::copy(at, at + 6, hair->mGeom->verts);
    ASSERT_TRUE(hair->InitDList());
    scene.AddActorToEnd(hair, false, false);
    gForward = true;
    Focal(50);
    QE_SetBackgroundColor(&scene, 0, 0, 1);
    options->pixelSamples = 2;
    for (bool material : {false, true}) {
        // The material is added on the way from the first round to the second and stays; the test
        // for an empty slot list keeps it from being added twice.
        if (material && hair->mGeom->NumMaterials() == 0) {
            hair->mGeom->AddMaterialName("Hair");
            auto* m = new MEMaterial(0, nullptr);
            m->SetInternalName("Hair");
            hair->mMaterials = m;
        }
        for (bool cull : {true, false}) {
            SCOPED_TRACE(testing::Message() << (material ? "a hair material" : "no material")
                                            << (cull ? ", back faces culled" : ""));
            options->backfaceCull = cull;
            ASSERT_EQ(Begin(64, 64), 0);
            ASSERT_EQ(bridge->RenderScene(&scene, 64, 64), 0);
            const Shares shares = CountColours(work.Path() + "/frame.1.exr");
            // Two strands across the whole view, each over a pixel wide.
            EXPECT_GT(shares.other, 2 * 64);
            EXPECT_GT(shares.blue, 64 * 64 * 3 / 4);
        }
    }
    scene.mActorList.Remove(hair);  // the fixture deletes it
    ASSERT_EQ(chdir(saved), 0);
}

TEST_F(HairScene, WidthsRatesSurfaceAndMotion)
{
    QEHairGrowthGroup group;
    // The first number of the range is the width at the tip and the second the one at the root, as
    // the checks on the recorded call show.
    group.mWidthRange[0] = 0.25f;
    group.mWidthRange[1] = 2.0f;
    hair->mGrowthGroup = &group;
    hair->mRenderAttrs->shadingRate = 6;
    hair->mGeom->AddMaterialName("Hair");
    auto* material = new MEMaterial(0, nullptr);
    material->SetInternalName("Hair");
    hair->mMaterials = material;
    options->minDisplacementBounds = 0.05f;
    {
        // The depth-map state holds for this one export and ends with the block, so the next
        // export shows the prop's own rate of 6.
        Restore<bool> depth(gDoingDepthRender);
        gDoingDepthRender = true;
        bridge->AddKorvuActor(hair);
    }
    ASSERT_EQ(gCurves.size(), 1u);
    EXPECT_EQ(gCurves[0].tip, (std::vector<float>{0.25f, 0.25f}));
    EXPECT_EQ(gCurves[0].root, (std::vector<float>{2.0f, 2.0f}));
    EXPECT_TRUE(Has("ShadingRate 1"));  // a depth-map render
    EXPECT_TRUE(Has(
        "Surface hair.smp Root_Color 0.16 0.12 0.12 Tip_Color 0.16 0.12 0.12 Specular_Color 0.5 0.5 0.5"));
    // The minimum of 0.05 times ten, the same factor as for an actor with polygons.
    EXPECT_TRUE(Has("Attribute bound displacement 0.5"));

    // Motion blur without previous positions: one call, no block; with them, two in a block.
    options->motionBlur = true;
    camera->mShutterOpen = 0;
    camera->mShutterClose = 0.5f;
    gCalls.clear();
    gCurves.clear();
    bridge->AddKorvuActor(hair);
    EXPECT_TRUE(Has("ShadingRate 6"));
    EXPECT_EQ(gCurves.size(), 1u);
    EXPECT_TRUE(Starting("MotionBegin").empty());
    // One position for each of the six points. They lie far from the present ones, so the second
    // call can be told from the first: 5 x 1032 = 5160.
    hair->mPreviousWorldSpacePts.assign(6, VERTEX{5, 5, 5});
    gCalls.clear();
    gCurves.clear();
    bridge->AddKorvuActor(hair);
    ASSERT_EQ(gCurves.size(), 2u);
    EXPECT_FLOAT_EQ(gCurves[1].firstPoint[0], 5 * 1032);
    EXPECT_TRUE(Has("MotionBegin 2"));
    EXPECT_TRUE(Has("MotionEnd"));

    // Strand counts past the positions: the strands that fit.
    hair->mPreviousWorldSpacePts.clear();
    // The second strand starts at the fourth of six points and now claims nine. It is left out and
    // the first one still goes to the renderer.
    hair->mGeom->Elem(1)->numCorners = 9;
    gCurves.clear();
    bridge->AddKorvuActor(hair);
    ASSERT_EQ(gCurves.size(), 1u);
    EXPECT_EQ(gCurves[0].counts, (std::vector<int>{3}));
    // The true count returns before the fixture takes the prop apart.
    hair->mGeom->Elem(1)->numCorners = 3;
}

}  // namespace
