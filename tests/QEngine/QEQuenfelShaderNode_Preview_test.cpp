// The node preview: swatch, sphere and background geometry handed to the evaluator, the pixel and
// float outputs, the output exponent and the failures before anything is drawn.
#include "MEngine/source/MEMaterial.h"
#include "PlatformBasics/PB_Core/PB_Offscreen.h"
#include "QEngine/QELight.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEPluginShaderNode.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QEScene.h"
#include "raytrace/QR_Lights.h"
#include "raytrace/QR_World.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

// What the evaluator saw at each pixel, keyed by (s, t).
struct Seen {
    // Copied out of the world's globals by Record, so a test can still read them after the render
    // has returned and its world is gone.
    QR_point3 P, N, Ng, dPdu, dPdv, I;
};
// Shared by all tests and emptied by each new Preview, so a test must read its records before it
// builds another one. The keys are exact floats: a lookup has to compute s as x / width and t as 1
// - y / height, as the first pixel's (0, 1) shows.
std::map<std::pair<float, float>, Seen> gSeen;
// Two channels lie outside 0..1 on purpose: they tell the clamped pixel output from the raw float
// output. A test that changes this puts it back, because later tests compare pixels with the
// default.
QR_rgbColor gAnswer{2, -1, 0.5f};

// Shade function of the probes. It ignores the node and the integer, notes the current shading
// point and answers with gAnswer, so the drawn colour does not depend on the geometry.
QR_rgbColor Record(QR_World* world, SMP_node*, int)
{
    const QR_ShadingGlobals& g = world->privateGlobals.globals;
    // A second evaluation at the same (s, t) overwrites the first, so the map's size counts
    // distinct sample points rather than calls.
    gSeen[{g.s, g.t}] = Seen{g.P, g.N, g.Ng, g.dPdu, g.dPdv, g.I};
    return gAnswer;
}

// A node with no shading of its own. The component name passed as `kind` decides which geometry
// the preview picks, for example the far plane for "background" and the sphere for "diffuse".
class ProbeNode : public QEQuenfelShaderNode {
public:
    explicit ProbeNode(const char* kind)
    {
        SetComponentName(kind);
        SetInternalName("Probe");
        mShadeFunction = &Record;
    }
    // Cloning yields null, so a probe cannot be used where a real copy of the node is needed.
    QEQuenfelShaderNode* Clone() override { return nullptr; }
};

// While it lives, a registered node kind evaluates through `shade`: the preview's world binds the
// evaluators of the registered kinds, so a probe of a registered kind needs the swap.
class ShadeSwap {
public:
    // Compares `kind` with each descriptor's internal plugin name, passing over empty table slots
    // and entries without a descriptor. A kind that matches nothing leaves mSwapped empty, and the
    // destructor then has nothing to put back.
    ShadeSwap(const char* kind, QEShadeFunction shade)
    {
        const QEQuenfelNodeCreationTable& table = QEQuenfelInterface::msNodeCreationTable;
        for (int i = 0; i < table.Count(); ++i) {
            QEPluginShaderNode* d = table.Item(i) != nullptr ? table.Item(i)->mDescriptor : nullptr;
            if (d != nullptr && std::strcmp(d->InternalPluginName(), kind) == 0) {
                // The old function has to be saved before the next line overwrites it.
                mSwapped.emplace_back(d, d->mShade);
                d->mShade = shade;
            }
        }
    }
    // The descriptors belong to a table that outlives the test, so without this later tests would
    // still evaluate through the probe's function.
    ~ShadeSwap()
    {
        for (auto& [descriptor, shade] : mSwapped)
            descriptor->mShade = shade;
    }

private:
    std::vector<std::pair<QEPluginShaderNode*, QEShadeFunction>> mSwapped;
};

// A material whose graph holds one probe node of the kind.
struct Preview {
    // Members are built in declaration order, which matters here: the graph is given the
    // material's address, so the material is declared before it. The swap comes first and is
    // therefore undone last, after the graph and material are gone.
    explicit Preview(const char* kind) : swap(kind, &Record), material(0, nullptr), graph(&material)
    {
        material.mShaderTree = &graph;
        node = new ProbeNode(kind);
        // The node is handed to the graph, and Preview does not delete it itself.
        graph.AddNode(node);
        gSeen.clear();
    }
    // This body runs before the members are destroyed. The graph goes before the material, so the
    // link is cut first and the material never holds a pointer to a dead graph.
    ~Preview() { material.mShaderTree = nullptr; }
    ShadeSwap swap;
    MEMaterial material;
    QEQuenfelShaderTree graph;
    ProbeNode* node;
};

void ExpectPoint(QR_point3 got, float x, float y, float z, float tolerance = 1e-3f)
{
    EXPECT_NEAR(got.x, x, tolerance);
    EXPECT_NEAR(got.y, y, tolerance);
    EXPECT_NEAR(got.z, z, tolerance);
}

// Reads one pixel as a 32-bit word, so the image must be 32 bits deep and x and y must lie inside
// it.
uint32_t PixelAt(CPB_Offscreen& image, int x, int y)
{
    return reinterpret_cast<uint32_t*>(image.mBucket.RowAddress(y))[x];
}

TEST(QENodePreview, FlatSwatchGeometryAndPixels)
{
    for (bool mirror : {false, true}) {
        SCOPED_TRACE(mirror);
        Preview p("probe");
        CPB_Offscreen image(2, 2, 32, 0, 0);
        // Three floats for each of the 2 x 2 pixels.
        float floats[12] = {};
        ASSERT_EQ(p.node->RenderPreviewOffscreen(&image, 0, mirror, true, floats), 0);
        const Seen& first = gSeen.at({0.0f, 1.0f});
        ExpectPoint(first.P, -50, -50, -100);
        ExpectPoint(first.N, 0, 0, 1);
        ExpectPoint(first.dPdu, 100, 0, 100);
        if (mirror) {
            ExpectPoint(first.dPdv, 0, 100, 0);
            ExpectPoint(first.Ng, 0, 0, 1);
        } else {
            ExpectPoint(first.dPdv, 0, -100, 0);
            // The unit vector along dPdv x dPdu: (0, -100, 0) x (100, 0, 100) = (-10000, 0,
            // 10000), which normalizes to (-0.70711, 0, 0.70711). N stays (0, 0, 1), so the two
            // normals differ when not mirrored.
            ExpectPoint(first.Ng, -0.70711f, 0, 0.70711f);
        }
        // The view direction fits an eye at (0, 0, 250): from there to P (-50, -50, -100) is (-50,
        // -50, -350), and len makes it a unit vector.
        const float len = std::sqrt(50.0f * 50 + 50 * 50 + 350 * 350);
        ExpectPoint(first.I, -50 / len, -50 / len, -350 / len);
        // Opaque alpha, then 2 clamped to FF, -1 clamped to 00, and 0.5 x 255 = 127.5 cut down to
        // 127, which is 7F. The floats below keep the unclamped values.
        EXPECT_EQ(PixelAt(image, 0, 0), 0xFFFF007Fu);
        EXPECT_EQ(floats[0], 2.0f);
        EXPECT_EQ(floats[1], -1.0f);
        EXPECT_EQ(floats[2], 0.5f);
    }
}

TEST(QENodePreview, BackgroundPlaneAndSphereCentre)
{
    {
        Preview p("background");
        CPB_Offscreen image(4, 4, 32, 0, 0);
        ASSERT_EQ(p.node->RenderPreviewOffscreen(&image, 0, false, true, nullptr), 0);
        // One distinct sample for each of the 4 x 4 pixels.
        ASSERT_EQ(gSeen.size(), 16u);
        for (const auto& [st, seen] : gSeen) {
            EXPECT_FLOAT_EQ(seen.P.z, -300);
            EXPECT_NEAR(seen.P.y, 100 * st.second - 50, 1e-3f);  // y grows with t
        }
    }
    {
        Preview p("diffuse");  // a lighting kind: the sphere
        CPB_Offscreen image(64, 64, 32, 0, 0);
        ASSERT_EQ(p.node->RenderPreviewOffscreen(&image, 0, false, false, nullptr), 0);
        // Pixel (32, 32) has s = t = 0.5, the middle of the image. There the sphere faces the
        // viewer, and P at z = 50 gives its radius.
        const Seen& centre = gSeen.at({32 / 64.0f, 1 - 32 / 64.0f});
        ExpectPoint(centre.N, 0, 0, 1, 1e-3f);
        ExpectPoint(centre.P, 0, 0, 50, 0.05f);
    }
}

TEST(QENodePreview, OutputExponentFollowsTheSceneGamma)
{
    QEScene scene(nullptr, nullptr);
    QEScene* before = QEScene::msCurrentScene;
    QEScene::msCurrentScene = &scene;
    QEQuenfelInterface* bridge = QEQuenfelInterface::CreateForScene(&scene);
    ASSERT_NE(bridge, nullptr);
    // The exponent is read from the options of the current scene's bridge, so both the gamma and
    // its switch are set before the preview is drawn.
    bridge->QuenfelOptionsPtr()->gamma = 2.2f;
    bridge->QuenfelOptionsPtr()->useGamma = true;
    Preview p("probe");
    gAnswer = {0.5f, 0.5f, 0.5f};
    CPB_Offscreen image(1, 1, 32, 0, 0);
    EXPECT_EQ(p.node->RenderPreviewOffscreen(&image, 0, false, true, nullptr), 0);
    // Restored before the pixel is checked; the image already holds the result.
    gAnswer = {2, -1, 0.5f};
    // 0.5 raised to 1 / 2.2 is about 0.7297, and times 255 that is 186.08, stored as 186. Without
    // the exponent the low byte would be 127.
    EXPECT_EQ(PixelAt(image, 0, 0) & 0xFF, 186u);
    QEScene::msCurrentScene = before;
    delete bridge;
}

bool Declared(const QR_World* world, const char* name)
{
    for (int32_t i = 0; i < world->declarationCount; ++i)
        if (std::strcmp(world->declarations[i].name, name) == 0)
            return true;
    return false;
}

TEST(QENodePreview, MinimalSceneCameraAndDefaultLight)
{
    for (const bool flatSwatch : {false, true}) {
        SCOPED_TRACE(flatSwatch ? "flat swatch" : "lit");
        // A fresh bridge for each pass, so the world and light count of one pass cannot leak into
        // the other.
        QEQuenfelInterface bridge(nullptr);
        ASSERT_EQ(bridge.InitMinimalScene(40, 30, nullptr, true), 0);
        QR_World* world = bridge.mRenderWorld;
        ASSERT_NE(world, nullptr);
        for (const char* name : {"shadowfile", "Tip_Color", "Root_Color", "Specular_Color", "falloffstart"})
            EXPECT_TRUE(Declared(world, name)) << name;
        ASSERT_EQ(bridge.BeginMinimalScene(40, 30, nullptr, true, flatSwatch), 0);
        EXPECT_EQ(world->frameNumber, 0);  // no scene
        EXPECT_EQ(world->rasterResolution.x, 40);
        EXPECT_EQ(world->rasterResolution.y, 30);
        EXPECT_EQ(world->projection, 1);
        EXPECT_FLOAT_EQ(world->fov, 45);
        if (flatSwatch) {
            EXPECT_EQ(world->lightCount, 0);
        } else {
            // Without a scene: one spot light above and to the right, aimed at the origin.
            ASSERT_EQ(world->lightCount, 1);
            const QR_Light& light = world->lights[0];
            EXPECT_EQ(light.params_i[0], QR_LIGHT_UBER);
            ExpectPoint(light.from, 150, 150, 150);
            // `to` is a point, not a direction, so the aim is its difference from `from`. It lies
            // one unit along the way to the origin, each component being about -0.577.
            const QR_point3 aim{light.to.x - light.from.x, light.to.y - light.from.y,
                                light.to.z - light.from.z};
            const float length = std::sqrt(aim.x * aim.x + aim.y * aim.y + aim.z * aim.z);
            EXPECT_NEAR(length, 1, 1e-4f);
            EXPECT_LT(aim.x, 0);
            EXPECT_NEAR(aim.x, aim.z, 1e-5f);
            EXPECT_FLOAT_EQ(light.originalIntensity, 1);
            EXPECT_FLOAT_EQ(light.params_f[0], 1.2217305f);  // 70 degrees
        }
        // The preview's frame closes; its world stays for the next preview, until the bridge ends.
        EXPECT_EQ(bridge.EndMinimalScene(), 0);
        EXPECT_EQ(bridge.mRenderWorld, world);
        EXPECT_EQ(bridge.EndMinimalScene(), 0);  // nothing more to close
    }
}

TEST(QENodePreview, EmptyImagesAndNodesOutsideAGraph)
{
    Preview p("probe");
    // An image of zero width counts as success: the call returns 0 and evaluates nothing.
    CPB_Offscreen empty(0, 3, 32, 0, 0);
    EXPECT_EQ(p.node->RenderPreviewOffscreen(&empty, 0, false, true, nullptr), 0);
    EXPECT_TRUE(gSeen.empty());
    ProbeNode loose("probe");
    CPB_Offscreen image(2, 2, 32, 0, 0);
    // The failure codes tell the cases apart: -1 for a node in no graph, and below -2 for a node
    // whose graph has no material.
    EXPECT_EQ(loose.RenderPreviewOffscreen(&image, 0, false, true, nullptr), -1);
    EXPECT_TRUE(gSeen.empty());

    QEQuenfelShaderTree bare(nullptr);
    auto* orphan = new ProbeNode("probe");
    bare.AddNode(orphan);
    EXPECT_EQ(orphan->RenderPreviewOffscreen(&image, 0, false, true, nullptr), -2);
}

// What the evaluator finds of the preview's bridge and world while it runs.
QEQuenfelInterface* gBridgeAtWork = nullptr;
float gWorldFPS = -1;
// Runs in the middle of a preview, the one moment when the private bridge can be observed. A frame
// rate of -1 means that the host offers no callback, which differs from the 0 reported without a
// scene.
QR_rgbColor RecordBridge(QR_World* world, SMP_node*, int)
{
    gBridgeAtWork = sQuenfelInterface;
    gWorldFPS = world->host.movieFPS != nullptr ? world->host.movieFPS() : -1;
    return {0, 0, 0};
}
// Raises the same exception as a failed allocation, to drive the preview's out-of-memory path.
QR_rgbColor Throw(QR_World*, SMP_node*, int)
{
    throw std::bad_alloc();
}

TEST(QENodePreview, APrivateBridgeWorksForTheCallAndIsGoneAfterIt)
{
    QEScene scene(nullptr, nullptr);
    ASSERT_NE(scene.mMovie, nullptr);
    scene.mMovie->SetFramesPerSecond(24);
    QEScene* before = QEScene::msCurrentScene;
    QEQuenfelInterface* previous = sQuenfelInterface;
    QEQuenfelInterface sceneBridge(&scene);
    CPB_Offscreen image(2, 2, 32, 0, 0);

    // Outside a graph no bridge is made: the bridge at work stays.
    sQuenfelInterface = &sceneBridge;
    ProbeNode loose("probe");
    EXPECT_EQ(loose.RenderPreviewOffscreen(&image, 0, false, true, nullptr), -1);
    EXPECT_EQ(sQuenfelInterface, &sceneBridge);

    struct Case {
        const char* what;
        QEScene* current;
        float fps;  // the world's movie frame rate as the evaluator sees it
    } cases[] = {{"current scene at 24 fps", &scene, 24}, {"no current scene", nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QEScene::msCurrentScene = c.current;
        // Set again for each case, because the preview before it leaves the global null.
        sQuenfelInterface = &sceneBridge;
        gBridgeAtWork = nullptr;
        gWorldFPS = -1;
        Preview p("probe");
        // The probe's own function is what runs for this kind, so replacing it on the node is
        // enough.
        p.node->mShadeFunction = &RecordBridge;
        EXPECT_EQ(p.node->RenderPreviewOffscreen(&image, 0, false, true, nullptr), 0);
        EXPECT_NE(gBridgeAtWork, nullptr);
        EXPECT_NE(gBridgeAtWork, &sceneBridge);
        EXPECT_EQ(gWorldFPS, c.fps);
        EXPECT_EQ(sQuenfelInterface, nullptr);  // destroyed with the call
    }
    // The last case left no current scene, hence 0. Setting the scene again brings back its 24.
    EXPECT_EQ(KorvuQuenfelGetCurrentMovieFPSProc(), 0.0f);
    QEScene::msCurrentScene = &scene;
    EXPECT_EQ(KorvuQuenfelGetCurrentMovieFPSProc(), 24.0f);

    // An evaluator out of memory: -6, and the private bridge is gone too.
    QEScene::msCurrentScene = nullptr;
    Preview failing("probe");
    failing.node->mShadeFunction = &Throw;
    // A marker in the first pixel: if it survives, the failed preview wrote nothing there.
    const uint32_t untouched = 0x12345678u;
    reinterpret_cast<uint32_t*>(image.mBucket.RowAddress(0))[0] = untouched;
    EXPECT_EQ(failing.node->RenderPreviewOffscreen(&image, 0, false, true, nullptr), -6);
    EXPECT_EQ(sQuenfelInterface, nullptr);
    EXPECT_EQ(PixelAt(image, 0, 0), untouched);
    // The next preview works again.
    Preview after("probe");
    EXPECT_EQ(after.node->RenderPreviewOffscreen(&image, 0, false, true, nullptr), 0);
    EXPECT_EQ(PixelAt(image, 0, 0), 0xFFFF007Fu);

    QEScene::msCurrentScene = before;
    sQuenfelInterface = previous;
}

}  // namespace

namespace {

// The contrast curve written out: values from 0.5 up are raised to 1 / c about 0.5, below to c.
double Curve(double v, double c)
{
    return v >= 0.5 ? 0.5 + 0.5 * std::pow(2 * (v - 0.5), 1 / c) : 0.5 * std::pow(2 * v, c);
}

TEST(QEImageLight, ContrastCurveKeepsHueAndScalesTheValue)
{
    struct Case {
        float rgb[3];
        float contrast;
    };
    const Case cases[] = {
        {{0.5f, 0.25f, 0.1f}, 4}, {{0.5f, 0.25f, 0.1f}, 0.3f}, {{0.8f, 0.4f, 0.2f}, 1},
        {{0.25f, 0.125f, 0}, 2},  {{0.2f, 0.9f, 0.45f}, 3},    {{0, 0, 0}, 4},
    };
    for (const Case& c : cases) {
        float pixel[3] = {c.rgb[0], c.rgb[1], c.rgb[2]};
        ApplyContrastToFloatArray(pixel, c.contrast, 1 / 9.0f, 1, 1);
        // Hue and saturation stay, so every channel scales by the value's factor.
        const double v = std::max({c.rgb[0], c.rgb[1], c.rgb[2]});
        // For (0.25, 0.125, 0) at contrast 2 the factor is 0.125 / 9 / 0.25 = 0.0556, giving about
        // (0.0139, 0.0069, 0). Black has no value to divide by, so its factor is set to 0.
        const double factor = v > 0 ? Curve(v, c.contrast) / 9 / v : 0;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(pixel[k], c.rgb[k] * factor, 1e-5) << "contrast " << c.contrast << " channel " << k;
    }
    float untouched[3] = {0.3f, 0.2f, 0.1f};
    // With a zero extent the array must stay as it is, and a null array must be accepted without
    // being read.
    ApplyContrastToFloatArray(untouched, 4, 1, 0, 5);
    ApplyContrastToFloatArray(nullptr, 4, 1, 1, 1);
    EXPECT_EQ(untouched[0], 0.3f);
}

// A light of the scene whose own material holds a probe root with the image inputs.
struct ImageLight {
    // The scene is declared before the light, which takes its address. A new light starts out
    // stale, so the tests need not mark it.
    ImageLight(float resolution, float contrast)
        : scene(nullptr, nullptr), light(QESceneObject::kLightID, &scene, nullptr), preview("probe")
    {
        light.mLightType = QELight::kImageBased;
        light.mFlags |= kActorCustomMaterial;
        light.mMaterials = &preview.material;
        preview.node->CreateInput("ImageResolution", kSMPValue, resolution, 1, 4096, nullptr);
        preview.node->CreateInput("ImageContrast", kSMPValue, contrast, 0.1f, 10, nullptr);
    }
    // The material lives inside `preview`, which is destroyed before the light, so the light must
    // drop its pointer first.
    ~ImageLight() { light.mMaterials = nullptr; }
    QEScene scene;
    QELight light;
    Preview preview;
};

TEST(QEImageLight, AUniformEnvironmentGivesOnlyTheConstantTerm)
{
    ImageLight lit(64.9f, 4);
    gAnswer = {0.5f, 0.25f, 0.5f};  // value 0.5: the curve keeps it whatever the contrast
    ASSERT_EQ(lit.light.mImageCoefficientsStale, 1);
    ComputeIBLCoefficients(&lit.light, false);
    gAnswer = {2, -1, 0.5f};
    EXPECT_EQ(gSeen.size(), 64u * 64u);  // "ImageResolution" 64.9 draws 64 x 64
    EXPECT_EQ(lit.light.mImageCoefficientsStale, 0);
    EXPECT_NE(lit.scene.mQuenfelInterface, nullptr);  // the scene keeps the bridge made for it
    // A constant radiance L over the sphere: L00 = L x 0.282095 x 4 pi, every other term 0.
    const float radiance[3] = {0.5f / 9, 0.25f / 9, 0.5f / 9};
    for (int c = 0; c < 3; ++c) {
        // For the first channel 0.5 / 9 x 0.282095 x 4 pi is about 0.197. The tolerance scales
        // with the radiance and leaves room for summing over a finite grid.
        EXPECT_NEAR(lit.light.mImageCoefficients[0][c], radiance[c] * 0.282095 * 4 * M_PI, 0.02 * radiance[c])
            << "channel " << c;
        for (int k = 1; k < 9; ++k)
            EXPECT_NEAR(lit.light.mImageCoefficients[k][c], 0, 0.01 * radiance[c]) << "term " << k;
    }
}

TEST(QEImageLight, OnlyStaleOrForcedImageLightsThatAreOnAreComputed)
{
    for (const int type : {0, 1, 2}) {
        ImageLight lit(4, 4);
        lit.light.mLightType = type;
        // Forced, and still nothing is drawn: forcing overrides the stale flag but not the light's
        // type, nor the off flag tested next.
        ComputeIBLCoefficients(&lit.light, true);
        EXPECT_TRUE(gSeen.empty()) << "type " << type;
        EXPECT_EQ(lit.light.mImageCoefficientsStale, 1) << "type " << type;
    }
    {
        ImageLight off(4, 4);
        off.light.mFlags |= kActorOff;
        ComputeIBLCoefficients(&off.light, true);
        EXPECT_TRUE(gSeen.empty());
        EXPECT_EQ(off.light.mImageCoefficientsStale, 1);
    }
    {
        ImageLight fresh(4, 4);
        fresh.light.mImageCoefficientsStale = 0;
        ComputeIBLCoefficients(&fresh.light, false);
        EXPECT_TRUE(gSeen.empty());
        ComputeIBLCoefficients(&fresh.light, true);  // forced
        EXPECT_EQ(gSeen.size(), 16u);
    }
    // A null light is accepted and ignored.
    ComputeIBLCoefficients(nullptr, true);
}

TEST(QEImageLight, AMaterialWithoutGraphGetsTheLightsGraphFromTheUpdate)
{
    // The node kinds are registered first, since the update has to build a graph from them.
    QEQuenfelInterface::AddStdShaderNodes();
    ImageLight lit(4, 4);
    lit.preview.material.mShaderTree = nullptr;
    ComputeIBLCoefficients(&lit.light, false);
    EXPECT_EQ(lit.light.mImageCoefficientsStale, 0);
    auto* made = static_cast<QEQuenfelShaderTree*>(lit.preview.material.mShaderTree);
    ASSERT_NE(made, nullptr);
    ASSERT_GT(made->NumNodes(), 0);
    EXPECT_STREQ(made->Node(0)->GetComponentName(), "light");
    // Preview's destructor clears the material's link without freeing anything, so the graph made
    // by the update is deleted here and the probe's graph is hung back.
    delete made;
    lit.preview.material.mShaderTree = &lit.preview.graph;
}

TEST(QEImageLight, ALightingPreviewRefreshesTheScenesImageLights)
{
    Preview probe("probe");
    probe.node->CreateInput("ImageResolution", kSMPValue, 8, 1, 4096, nullptr);
    QEScene scene(nullptr, nullptr);
    auto* light = new QELight(QESceneObject::kLightID, &scene, nullptr);
    light->mLightType = QELight::kImageBased;
    light->mFlags |= kActorCustomMaterial;
    light->mMaterials = &probe.material;
    // Marked up to date, so the coefficients can only change if the preview forces the update. For
    // the same reason the flag proves little at the end, and the coefficient check is the one that
    // counts.
    light->mImageCoefficientsStale = 0;
    scene.AddActorToEnd(light, 0, 0);
    QEScene* before = QEScene::msCurrentScene;
    QEScene::msCurrentScene = &scene;
    gAnswer = {0.5f, 0.5f, 0.5f};
    {
        // This Preview's own material is separate from the light's: the probe above supplies the
        // environment, while this node is the one being drawn.
        Preview lighting("diffuse");
        CPB_Offscreen image(2, 2, 32, 0, 0);
        EXPECT_EQ(lighting.node->RenderPreviewOffscreen(&image, 0, false, true, nullptr), 0);
    }
    gAnswer = {2, -1, 0.5f};
    EXPECT_EQ(light->mImageCoefficientsStale, 0);
    EXPECT_NEAR(light->mImageCoefficients[0][0], 0.5 / 9 * 0.282095 * 4 * M_PI, 0.01);
    QEScene::msCurrentScene = before;
    // The material belongs to `probe`, so the light lets go of it before the scene is destroyed.
    light->mMaterials = nullptr;
}

}  // namespace
