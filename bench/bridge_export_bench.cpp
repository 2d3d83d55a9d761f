// A 100,000-polygon prop under a point light exported through the render bridge and rendered at
// 256 x 256, beside povray rendering the same mesh2, alternated three times in one run: the export
// (frame set-up with the actor's polygons) and the render (frame end) timed apart, then povray's
// wall and processor time, and both less povray's empty scene of the same options. povray's scene
// comes from one recorded export (tests/QEngine/tools/to_povray.py, quads as two triangles; the
// recording's surfaces carry the test Lambert shader, the timed exports the bridge's own). Then the
// same for a light's shadow frame: a point light's traced shadow of a sphere over a plane. Its own
// main; the figures are printed.
//   taskset -c 4-7 build/bin/bridge_export_bench
#include "MEngine/source/MEMaterial.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEHidLineResolver.h"
#include "QEngine/QELight.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEScene.h"
#include "bench/povray_run.h"
#include "tests/MEngine/MeshFixtures.h"
#include "tests/QEngine/BridgePovray.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSide = 317;  // 316 x 316 = 99,856 quads
constexpr int kImage = 256;

GEOM* MakeGrid()
{
    std::vector<VERTEX> v;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            v.push_back(VERTEX{0.002f * x - 0.3f, 0.002f * y - 0.3f, 0.01f * ((x * 5 + y * 3) % 7) / 7.0f});
    std::vector<std::vector<int32_t>> quads;
    for (int y = 0; y + 1 < kSide; ++y)
        for (int x = 0; x + 1 < kSide; ++x) {
            const int32_t i = y * kSide + x;
            quads.push_back({i, i + 1, i + kSide + 1, i + kSide});
        }
    return MakeMeshFromLists(v, quads);
}

// Whether a program of that name is on PATH.
bool OnPath(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string file = folders.substr(start, end - start) + "/" + name;
        if (end > start && access(file.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Pitched by `pitch` degrees and moved to `at`.
void Place(QEActor3D* actor, float pitch, VERTEX at)
{
    bridgepov::AddChannel(actor, 0x80024, 1, "xrot", pitch);
    bridgepov::AddChannel(actor, 0x8002a, 4, "xtran", at.x);
    bridgepov::AddChannel(actor, 0x8002b, 5, "ytran", at.y);
    bridgepov::AddChannel(actor, 0x8002c, 6, "ztran", at.z);
}

// One scene with its camera, a point light and the bridge at 3 x 3 samples, box filter, gamma 1.
struct Frame {
    QEScene scene{nullptr, nullptr};
    QEQuenfelInterface* bridge = nullptr;
    QELight* light = nullptr;

    bool Init(float pitch, float focal, VERTEX lightAt, bool shadow)
    {
        QEScene::msCurrentScene = &scene;
        auto* camera =
            static_cast<QECamera*>(QEScene::CreateObject(QESceneObject::kCameraID, &scene, nullptr));
        camera->ICamera(QECamera::kChannelOrderCurrent, QECamera::kChannelSenseCurrent);
        camera->FindParmByCode(12)->SetValueAllKeys(focal);
        Place(camera, pitch, {0, 0, 0});
        scene.AddActorToEnd(camera, false, false);
        scene.mCurrentCamera = camera;
        QE_SetBackgroundColor(&scene, 0, 0, 0);
        light = static_cast<QELight*>(QEScene::CreateObject(QESceneObject::kLightID, &scene, nullptr));
        light->SetInternalName("LIGHT1");
        light->mLightType = QELight::kPoint;
        light->mDoShadow = shadow ? 1 : 0;
        light->mRayTraceShadows = 1;
        light->mRenderAttrs->shadowBiasMin = 0.01f;
        Place(light, 0, lightAt);
        scene.AddActorToEnd(light, false, false);
        return true;
    }
    bool Bridge()
    {
        if (scene.InitQuenfelInterface() != 0)
            return false;
        bridge = scene.mQuenfelInterface;
        QEQuenfelOptions* o = bridge->QuenfelOptionsPtr();
        bridgepov::ComparableOptions(o);
        o->allowRayTracing = true;
        o->doShadows = true;
        return true;
    }
};

struct Paths {
    std::string folder, tool;
};

// The frame recorded once through the recording table (not timed) and made povray's scene.
bool RecordForPovray(Frame& f, const Paths& paths, const std::string& name, int quadSteps)
{
    bridgepov::Recording recording;
    recording.shading = bridgepov::Shading::kFacingLambert;
    bridgepov::gRecording = &recording;
    f.bridge->SetRiTable(&bridgepov::RecordingTable());
    bridgepov::Pixels pixels;
    pixels.width = pixels.height = kImage;
    pixels.argb.assign(static_cast<size_t>(kImage * kImage), 0);
    f.bridge->SetBucketDrawCallback(&bridgepov::ReceiveBucket, &pixels);
    const bool ok = f.bridge->BeginRenderScene(&f.scene, kImage, kImage) == 0 &&
                    f.bridge->RenderScene(&f.scene, kImage, kImage) == 0;
    f.bridge->SetBucketDrawCallback(&KorvuQuenfelDontDrawProc, nullptr);
    f.bridge->SetRiTable(&QEQuenfelRendererRi());
    bridgepov::gRecording = nullptr;
    if (!ok || !bridgepov::WritePpm(paths.folder + "/" + name + "-ours.ppm", pixels))
        return false;
    const std::string jsonl = paths.folder + "/" + name + ".jsonl";
    std::ofstream(jsonl) << recording.lines;
    RV_ProcessOptions options;
    options.searchPath = true;
    options.output.kind = RV_ProcessOutput::kCapture;
    options.errors.kind = RV_ProcessOutput::kAsOutput;
    const RV_ProcessResult run =
        RV_Process::Run({"python3", paths.tool, "--quad-steps", std::to_string(quadSteps), jsonl,
                         paths.folder + "/" + name + ".pov"},
                        600, options);
    if (!run.Succeeded())
        std::fprintf(stderr, "%s %s\n", run.Describe("to_povray.py").c_str(), run.output.c_str());
    std::remove(jsonl.c_str());
    return run.Succeeded();
}

std::vector<std::string> Povray(const std::string& scene)
{
    return bridgepov::PovrayArgs(scene, scene + ".ppm", kImage, kImage);
}

// Three alternations of our export and render and povray's frame.
void Alternate(Frame& f, const Paths& paths, const std::string& name, bool havePovray)
{
    const std::string scene = paths.folder + "/" + name + ".pov";
    const bench::PeerTime empty =
        havePovray ? bench::EmptyProgramTime(Povray(paths.folder + "/empty.pov")) : bench::PeerTime{};
    for (int run = 1; run <= 3; ++run) {
        const auto a = std::chrono::steady_clock::now();
        const int begun = f.bridge->BeginRenderScene(&f.scene, kImage, kImage);
        const auto b = std::chrono::steady_clock::now();
        const int rendered = f.bridge->RenderScene(&f.scene, kImage, kImage);
        const auto c = std::chrono::steady_clock::now();
        std::printf("  run %d: export %.3f s, render %.3f s (results %d, %d)", run, Seconds(b - a),
                    Seconds(c - b), begun, rendered);
        if (havePovray) {
            const bench::PeerTime t = bench::TimeProgram(Povray(scene));
            if (t.wall < 0) {
                std::printf("; povray failed");
            } else {
                std::printf("; povray %.3f s wall, %.3f s CPU", t.wall, t.cpu);
                if (empty.wall >= 0)
                    std::printf(" (less an empty scene's: %.3f s, %.3f s)", t.wall - empty.wall,
                                t.cpu - empty.cpu);
            }
        }
        std::printf("\n");
    }
    if (havePovray) {
        // The recorded frame (the test shader's) beside povray's last image of it.
        RV_ProcessOptions options;
        options.searchPath = true;
        options.output.kind = RV_ProcessOutput::kCapture;
        options.errors.kind = RV_ProcessOutput::kAsOutput;
        const RV_ProcessResult metric = RV_Process::Run(
            {"compare", "-metric", "RMSE", paths.folder + "/" + name + "-ours.ppm", scene + ".ppm", "null:"},
            120, options);
        const size_t open = metric.output.find('(');
        if (open != std::string::npos)
            std::printf("  the recorded frame beside povray's: RMSE %s\n",
                        metric.output.substr(open).c_str());
    }
}

}  // namespace

int main()
{
    char folder[] = "/tmp/velmora-bridge-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0)
        return 1;
    Paths paths{folder, std::string(VELMORA_SOURCE_DIR) + "/tests/QEngine/tools/to_povray.py"};
    QEngineRegisterAll();
    QEQuenfelInterface::AddStdShaderNodes();
    gHidLineResolver.rayRenderer = 1;
    // The processors this run may use (taskset), not the machine's.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const unsigned cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                               ? static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)))
                               : std::max(1u, std::thread::hardware_concurrency());
    gKorvuPrefs.renderThreads = static_cast<int32_t>(cores);
    const bool tools =
        OnPath("povray") && OnPath("python3") && bench::WriteEmptyPovray(paths.folder + "/empty.pov");
    std::printf("image %d x %d, 3 x 3 samples, %u render threads (povray its own)%s\n", kImage, kImage, cores,
                tools ? "" : "; povray or python3 missing: ours only");

    {
        Frame f;
        f.Init(0, 50, {0.2f, 0.25f, 0.9f}, false);
        QEActor3D* grid = bridgepov::AddPlainProp(f.scene, "grid", MakeGrid());
        if (grid == nullptr || !f.Bridge())
            return 1;
        std::printf("the grid: %d polygons, a point light\n", grid->mGeom->numbElems);
        const bool povray = tools && RecordForPovray(f, paths, "grid", 1);
        Alternate(f, paths, "grid", povray);
    }
    QEScene::msCurrentScene = nullptr;
    {
        Frame f;
        f.Init(-35, 40, {0.25f, 0.5f, 0.2f}, true);
        if (bridgepov::AddPlainProp(
                f.scene, "floor",
                MakeMeshFromLists(
                    {{-0.6f, -0.2f, 0.6f}, {0.6f, -0.2f, 0.6f}, {0.6f, -0.2f, -0.6f}, {-0.6f, -0.2f, -0.6f}},
                    {{0, 1, 2, 3}})) == nullptr ||
            bridgepov::AddPlainProp(f.scene, "ball", bridgepov::Sphere(0.15f, {0, -0.02f, 0})) == nullptr ||
            !f.Bridge())
            return 1;
        std::printf("a point light's traced shadow of a sphere (1,152 polygons) over a plane\n");
        const bool povray = tools && RecordForPovray(f, paths, "shadow", 8);
        Alternate(f, paths, "shadow", povray);
    }
    QEScene::msCurrentScene = nullptr;
    std::filesystem::remove_all(folder);
    return 0;
}
