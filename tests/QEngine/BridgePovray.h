// BridgePovray: a render-bridge frame beside povray. A renderer table records the requests the
// frame needs (camera, lights, surfaces, polygons) as JSON lines while it hands them on to the
// renderer, and puts a test shader in place of every surface; tests/QEngine/tools/to_povray.py
// makes a povray scene of the recording, and the two images meet in ImageMagick's RMSE.
// The recording's state is one global (the table's entries are plain functions); it owns the
// test shaders it installed and borrows the world it reads texture names from. The scene parts
// (a transform channel, a plain prop, a sphere) are shared by the tests and the export benchmark.
#pragma once

#include "MEngine/source/MEMaterial.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEQuenfelOptions.h"
#include "QEngine/QEQuenfelRi.h"
#include "QEngine/QEScene.h"
#include "raytrace/QR_LightLoop.h"
#include "raytrace/QR_ShaderTree.h"
#include "raytrace/QR_Vec3.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"
#include "raytrace/SMP_ImageNode.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/common/run_tool.h"
#include "tests/common/tree_paths.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace bridgepov {

// How the test shader lights a point: the sum over lights of Cl, its shadow visibility and
// |N.L| times the surface's image map (white without one), or N faced towards the eye and
// max(0, N.L) with a white surface.
enum class Shading { kAbsLambertTimesTexture, kFacingLambert };

// ---- the test shader -----------------------------------------------------------------------------

inline QR_rgbColor LightSum(QR_World* world, bool facing)
{
    QR_PrivateGlobals& pg = world->privateGlobals;
    QR_ShadingGlobals& g = pg.globals;
    QR_point3 n = QR_v3Normalised(g.N);
    if (facing && QR_v3Dot(n, g.I) > 0)
        n = QR_v3Scale(n, -1);
    QR_rgbColor sum{0, 0, 0};
    while (illuminance(world, g.P)) {
        const float d = QR_v3Dot(n, QR_v3Normalised(pg.L));
        const float k = facing ? std::max(0.0f, d) : std::fabs(d);
        sum.r += pg.Cl.r * pg.ClVis.r * k;
        sum.g += pg.Cl.g * pg.ClVis.g * k;
        sum.b += pg.Cl.b * pg.ClVis.b * k;
    }
    return sum;
}

inline QR_rgbColor AbsLambertTimesTexture(QR_World* world, SMP_node* node, int32_t)
{
    const QR_rgbColor texture = SMP_colorInput(world, node, 0);
    const QR_rgbColor light = LightSum(world, false);
    return {light.r * texture.r, light.g * texture.g, light.b * texture.b};
}

inline QR_rgbColor FacingLambert(QR_World* world, SMP_node*, int32_t)
{
    return LightSum(world, true);
}

// A material root "object" whose "Color" is the lighting node's, whose one input is the copied
// image node of the bridge's tree (its links cut) or white.
struct TestSurface {
    char names[4][16] = {"Color", "Opacity", "Bump", "Displacement"};
    SMP_input rootInputs[4] = {};
    SMP_input lightInput[1] = {};
    std::vector<SMP_input> imageInputs;
    SMP_node nodes[3] = {};

    TestSurface(Shading shading, const SMP_node* image)
    {
        const int count = image != nullptr ? 3 : 2;
        for (SMP_node& n : nodes) {
            n.numNodes = count;
            n.nodes = nodes;
        }
        nodes[0].evaluator = SMP_shadernode_object;
        for (int i = 0; i < 4; ++i)
            rootInputs[i] = {names[i],        i < 2 ? SMP_INPUT_COLOR : SMP_INPUT_FLOAT,
                             i == 0 ? 1 : -1, 0,
                             i < 2 ? -1 : 0,  {1, 1, 1},
                             nullptr};
        nodes[0].inputSize = 4;
        nodes[0].inputs = rootInputs;
        nodes[1].evaluator = shading == Shading::kFacingLambert ? FacingLambert : AbsLambertTimesTexture;
        lightInput[0] = {names[0], SMP_INPUT_COLOR, image != nullptr ? 2 : -1, 0, -1, {1, 1, 1}, nullptr};
        nodes[1].inputSize = 1;
        nodes[1].inputs = lightInput;
        if (image != nullptr) {
            imageInputs.assign(image->inputs, image->inputs + image->inputSize);
            for (SMP_input& in : imageInputs)
                in.nodeIndex = -1;
            nodes[2].evaluator = SMP_shadernode_image;
            std::snprintf(nodes[2].componentName, sizeof nodes[2].componentName, "%s", "image_map");
            nodes[2].inputSize = image->inputSize;
            nodes[2].inputs = imageInputs.data();
        }
    }
    TestSurface(const TestSurface&) = delete;
    TestSurface& operator=(const TestSurface&) = delete;
    QR_shaderTree Tree() { return {nodes[2].evaluator != nullptr ? 3 : 2, 0, nodes}; }
};

// ---- the scene's parts -----------------------------------------------------------------------------

// Adds a transform channel of the given kind, code and name with its value at frame 0.
inline void AddChannel(QEActor3D* actor, QESceneObject::ID id, int code, const char* name, float value)
{
    auto* parm = static_cast<QEParm*>(QEScene::CreateObject(id, actor->mScene, nullptr));
    parm->IParm(name, 1, code, actor, 0);
    parm->SetInternalName(name);
    actor->AddParm(parm, false);
    parm->SetValueAllKeys(value);
    parm->SetInitValue(value);
}

// The frame settings a comparison with povray needs, ray tracing left as it is: the set's own
// values, 3 x 3 samples through a box filter of one pixel, buckets of 32, no gamma, high dynamic
// range or tone mapping, and flat polygons (the renderer makes smooth ones curved patches, which
// povray's triangles are not) without displacement.
inline void ComparableOptions(QEQuenfelOptions* o)
{
    o->autoMode = 1;
    o->pixelSamples = 3;
    o->filterType = 0;
    o->filterSize = 1;
    o->bucketSize = 32;
    o->useGamma = false;
    o->hdriOutput = false;
    o->toneMapper = 0;
    o->smoothPolys = false;
    o->allowDisplacement = false;
}

// A shadow-casting prop of the given mesh (taken over) with one plain material, added to the
// scene; `shownName`, when given, is its name for the user. Null when its display list fails.
inline QEActor3D* AddPlainProp(QEScene& scene, const char* name, GEOM* geom, const char* shownName = nullptr)
{
    auto* actor = new QEActor3D(QESceneObject::kPropID, &scene, nullptr);
    actor->SetInternalName(name);
    if (shownName != nullptr)
        actor->SetName(shownName);
    actor->mGeom = geom;
    actor->mOwnsGeom = true;
    actor->mTrackingGeom = geom;
    geom->AddMaterialName("Plain");
    auto* material = new MEMaterial(0, nullptr);
    material->SetInternalName("Plain");
    actor->mMaterials = material;
    actor->mFlags |= kActorCastsShadow;
    if (!actor->InitDList())
        return nullptr;
    scene.AddActorToEnd(actor, false, false);
    return actor;
}

// A sphere of the given radius and centre, 48 around and 24 down, its seam and poles shared.
inline GEOM* Sphere(float radius, VERTEX centre)
{
    constexpr int kAround = 48, kDown = 24;
    std::vector<VERTEX> v = {{centre.x, centre.y + radius, centre.z}};
    for (int j = 1; j < kDown; ++j)
        for (int i = 0; i < kAround; ++i) {
            const double theta = M_PI * j / kDown, phi = 2 * M_PI * i / kAround;
            v.push_back({static_cast<float>(centre.x + radius * std::sin(theta) * std::cos(phi)),
                         static_cast<float>(centre.y + radius * std::cos(theta)),
                         static_cast<float>(centre.z - radius * std::sin(theta) * std::sin(phi))});
        }
    v.push_back({centre.x, centre.y - radius, centre.z});
    const int32_t bottom = static_cast<int32_t>(v.size()) - 1;
    const auto ring = [](int j, int i) { return static_cast<int32_t>(1 + (j - 1) * kAround + i % kAround); };
    std::vector<std::vector<int32_t>> polys;
    for (int i = 0; i < kAround; ++i) {
        polys.push_back({0, ring(1, i), ring(1, i + 1)});
        for (int j = 1; j + 1 < kDown; ++j)
            polys.push_back({ring(j, i), ring(j + 1, i), ring(j + 1, i + 1), ring(j, i + 1)});
        polys.push_back({ring(kDown - 1, i + 1), ring(kDown - 1, i), bottom});
    }
    return MakeMeshFromLists(v, polys);
}

// ---- the recording ---------------------------------------------------------------------------------

struct Recording {
    Shading shading = Shading::kAbsLambertTimesTexture;
    std::string lines;  // JSON, one request a line
    std::vector<std::unique_ptr<TestSurface>> surfaces;
    std::vector<std::string> textures;  // the texture file of each surface request, "" for none
};
inline Recording* gRecording = nullptr;

inline std::string Json(double v)
{
    if (!std::isfinite(v))
        return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

inline std::string Json(const char* s)
{
    if (s == nullptr)
        return "null";
    std::string out = "\"";
    for (const unsigned char c : std::string(s)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", c);
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

inline std::string Json(const float* v, int count)
{
    std::string out = "[";
    for (int i = 0; i < count; ++i)
        out += (i > 0 ? ", " : "") + Json(v[i]);
    return out + "]";
}

inline void Line(const std::string& call, const std::string& rest = "")
{
    if (gRecording != nullptr)
        gRecording->lines += "{\"call\": \"" + call + "\"" + (rest.empty() ? "" : ", " + rest) + "}\n";
}

// A light's token values as the light request reads them.
inline std::string LightParams(int n, char** tokens, void** values)
{
    static const char* const kStrings[] = {"lighttype", "shadowmap", "ao"};
    static const char* const kInts[] = {"shadowsamples", "attentype"};
    static const char* const kTriples[] = {"lightcolor", "from", "to"};
    std::string out = "{";
    for (int i = 0; i < n; ++i) {
        const std::string token = tokens[i];
        const auto among = [&](const char* const* names, size_t count) {
            return std::find_if(names, names + count, [&](const char* name) { return token == name; }) !=
                   names + count;
        };
        std::string value;
        if (values[i] == nullptr || token == "hostdata")
            continue;
        if (among(kStrings, 3))
            value = Json(static_cast<const char*>(values[i]));
        else if (among(kInts, 2))
            value = Json(*static_cast<const int32_t*>(values[i]));
        else if (among(kTriples, 3) || (token.size() == 3 && token.compare(0, 2, "co") == 0))
            value = Json(static_cast<const float*>(values[i]), 3);
        else
            value = Json(*static_cast<const float*>(values[i]));
        out += (out.size() > 1 ? ", " : "") + Json(token.c_str()) + ": " + value;
    }
    return out + "}";
}

inline void InstallTestSurface(QR_World* world, const SMP_node* image, const char* texture)
{
    if (gRecording == nullptr)
        return;
    gRecording->surfaces.push_back(std::make_unique<TestSurface>(gRecording->shading, image));
    gRecording->textures.push_back(texture != nullptr ? texture : "");
    Line("Surface", "\"texture\": " + Json(texture));
    QR_shaderTree tree = gRecording->surfaces.back()->Tree();
    QEQuenfelRendererRi().RiSurfaceShader(world, &tree);
}

inline void RecordPolygon(const char* kind, int nverts, int n, char** tokens, void** values)
{
    std::string rest = "\"n\": " + std::to_string(nverts);
    for (int i = 0; i < n; ++i) {
        const std::string token = tokens[i];
        const auto* v = static_cast<const float*>(values[i]);
        if (token == "P" || token == "N")
            rest += ", " + Json(token.c_str()) + ": " + Json(v, 3 * nverts);
        else if (token == "st")
            rest += ", \"st\": " + Json(v, 2 * nverts);
    }
    Line(kind, rest);
}

// The renderer's table with the recorded requests logged first and every surface replaced.
inline const QEQuenfelRi& RecordingTable()
{
    static const QEQuenfelRi table = [] {
        QEQuenfelRi r = QEQuenfelRendererRi();
        r.RiFormat = [](QR_World* w, int x, int y, float a) {
            Line("Format", "\"width\": " + std::to_string(x) + ", \"height\": " + std::to_string(y) +
                               ", \"aspect\": " + Json(a));
            QEQuenfelRendererRi().RiFormat(w, x, y, a);
        };
        r.RiScreenWindow = [](QR_World* w, float l, float rr, float b, float t) {
            Line("ScreenWindow", "\"left\": " + Json(l) + ", \"right\": " + Json(rr) +
                                     ", \"bottom\": " + Json(b) + ", \"top\": " + Json(t));
            QEQuenfelRendererRi().RiScreenWindow(w, l, rr, b, t);
        };
        r.RiPixelSamples = [](QR_World* w, float x, float y) {
            Line("PixelSamples", "\"x\": " + Json(x) + ", \"y\": " + Json(y));
            QEQuenfelRendererRi().RiPixelSamples(w, x, y);
        };
        r.RiProjectionV = [](QR_World* w, const char* name, int n, char** t, void** v) {
            std::string rest = "\"name\": " + Json(name);
            if (n > 0 && v[0] != nullptr)
                rest += ", \"fov\": " + Json(*static_cast<const float*>(v[0]));
            Line("Projection", rest);
            QEQuenfelRendererRi().RiProjectionV(w, name, n, t, v);
        };
        r.RiTransform = [](QR_World* w, float m[4][4]) {
            Line("Transform", "\"m\": " + Json(&m[0][0], 16));
            QEQuenfelRendererRi().RiTransform(w, m);
        };
        r.RiMotionBeginV = [](QR_World* w, int n, float* times) {
            Line("MotionBegin");
            QEQuenfelRendererRi().RiMotionBeginV(w, n, times);
        };
        r.RiMotionEnd = [](QR_World* w) {
            Line("MotionEnd");
            QEQuenfelRendererRi().RiMotionEnd(w);
        };
        r.RiWorldBegin = [](QR_World* w) {
            Line("WorldBegin");
            QEQuenfelRendererRi().RiWorldBegin(w);
        };
        r.RiWorldEnd = [](QR_World* w) {
            Line("WorldEnd");
            return QEQuenfelRendererRi().RiWorldEnd(w);
        };
        r.RiAttributeBegin = [](QR_World* w) {
            Line("AttributeBegin");
            QEQuenfelRendererRi().RiAttributeBegin(w);
        };
        r.RiAttributeEnd = [](QR_World* w) {
            Line("AttributeEnd");
            QEQuenfelRendererRi().RiAttributeEnd(w);
        };
        r.RiLightSourceV = [](QR_World* w, const char* name, int n, char** t, void** v) {
            Line("LightSource", "\"name\": " + Json(name) + ", \"params\": " + LightParams(n, t, v));
            return QEQuenfelRendererRi().RiLightSourceV(w, name, n, t, v);
        };
        r.RiSurfaceV = [](QR_World* w, const char*, int, char**, void**) {
            InstallTestSurface(w, nullptr, nullptr);
        };
        r.RiSurfaceShader = [](QR_World* w, QR_shaderTree* tree) {
            if (tree == nullptr || tree->nodes == nullptr)
                return;
            // The tree's first image node (the renderer binds evaluators by name later) and the
            // file of its texture slot.
            const SMP_node* image = nullptr;
            for (int i = 0; i < tree->numNodes && image == nullptr; ++i)
                if (std::strcmp(tree->nodes[i].componentName, "image_map") == 0)
                    image = &tree->nodes[i];
            const char* texture = nullptr;
            if (image != nullptr && image->inputSize > 0) {
                const float slot = image->inputs[0].theColor.r;
                if (slot >= 0 && slot < static_cast<float>(w->textureCount))
                    texture = w->textureNames[static_cast<int>(slot)];
            }
            InstallTestSurface(w, image, texture);
        };
        r.RiPolygonV = [](QR_World* w, int nverts, int n, char** t, void** v) {
            RecordPolygon("Polygon", nverts, n, t, v);
            QEQuenfelRendererRi().RiPolygonV(w, nverts, n, t, v);
        };
        r.RiSmoothPolygonV = [](QR_World* w, int nverts, int n, char** t, void** v) {
            RecordPolygon("SmoothPolygon", nverts, n, t, v);
            QEQuenfelRendererRi().RiSmoothPolygonV(w, nverts, n, t, v);
        };
        return r;
    }();
    return table;
}

// ---- the frame's pixels ----------------------------------------------------------------------------

// The finished buckets of a frame, 0xAARRGGBB, rows from the top.
struct Pixels {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;
};

inline int ReceiveBucket(void* data)
{
    auto* world = static_cast<QR_World*>(data);
    auto* out = static_cast<Pixels*>(world->host.bucketDrawData);
    const QR_pixMap& fb = world->frameBuffer;
    if (out == nullptr || fb.pixelData == nullptr || fb.chunkSize != 4)
        return 0;
    for (int y = world->bucketOrigin[1]; y < world->bucketOrigin[1] + world->bucketSize.y && y < out->height;
         ++y)
        for (int x = world->bucketOrigin[0];
             x < world->bucketOrigin[0] + world->bucketSize.x && x < out->width; ++x)
            std::memcpy(&out->argb[static_cast<size_t>(y * out->width + x)],
                        static_cast<const uint8_t*>(fb.pixelData) + y * fb.rowBytes + x * fb.chunkSize, 4);
    return 0;
}

inline bool WritePpm(const std::string& path, const Pixels& p)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    std::fprintf(f, "P6 %d %d 255\n", p.width, p.height);
    for (const uint32_t px : p.argb) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(px >> 16),
                                      static_cast<unsigned char>(px >> 8), static_cast<unsigned char>(px)};
        std::fwrite(rgb, 1, 3, f);
    }
    return std::fclose(f) == 0;
}

// ---- the outside programs --------------------------------------------------------------------------

// The recording as a povray scene through the tool (tools folder given, or the source tree's): ""
// or the tool's message.
inline std::string ToPovray(const std::string& recording, const std::string& scene,
                            const std::string& tool = treepaths::InSource("tests/QEngine/tools/to_povray.py"))
{
    const testtools::ToolResult run = testtools::RunTool({"python3", tool, recording, scene}, 60);
    return run.status == 0 ? "" : "to_povray.py failed (" + std::to_string(run.status) + "): " + run.out;
}

// povray's command for a linear PPM image: ImageMagick would read a PNG's gamma chunk of 1 and turn
// the values to sRGB before comparing.
inline std::vector<std::string> PovrayArgs(const std::string& scene, const std::string& image, int width,
                                           int height)
{
    return {"povray",
            "+I" + scene,
            "+O" + image,
            "+W" + std::to_string(width),
            "+H" + std::to_string(height),
            "-D",
            "+A0.0",
            "+R2",
            "File_Gamma=1.0",
            "+FP",
            "-GA"};
}

// The normalized RMSE of two images by ImageMagick's compare; negative when it gave none.
inline double Rmse(const std::string& a, const std::string& b, std::string* text = nullptr)
{
    const testtools::ToolResult metric =
        testtools::RunTool({"compare", "-metric", "RMSE", a, b, "null:"}, 60);
    if (text != nullptr)
        *text = metric.out;
    const size_t open = metric.out.find('(');
    return open == std::string::npos ? -1 : std::atof(metric.out.c_str() + open + 1);
}

}  // namespace bridgepov
