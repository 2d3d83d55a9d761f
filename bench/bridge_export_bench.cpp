// A 100,000-polygon prop exported through the render bridge and rendered at 256 x 256, three
// times in one run: the export (frame set-up with the actor's polygons) and the render (frame
// end) timed apart. Its own main; the figures are printed.
#include "QEngine/QEActor3D.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QEScene.h"
#include "tests/MEngine/MeshFixtures.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSide = 317;  // 316 x 316 = 99,856 quads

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

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

}  // namespace

int main()
{
    char folder[] = "/tmp/velmora-bridge-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0)
        return 1;
    QEngineRegisterAll();
    QEQuenfelInterface::AddStdShaderNodes();
    QEScene scene(nullptr, nullptr);
    QEScene::msCurrentScene = &scene;
    auto* camera = static_cast<QECamera*>(QEScene::CreateObject(QESceneObject::kCameraID, &scene, nullptr));
    camera->ICamera(QECamera::kChannelOrderCurrent, QECamera::kChannelSenseCurrent);
    camera->FindParmByCode(12)->SetValueAllKeys(50);
    scene.AddActorToEnd(camera, false, false);
    scene.mCurrentCamera = camera;
    auto* actor = new QEActor3D(QESceneObject::kPropID, &scene, nullptr);
    actor->SetInternalName("grid");
    actor->mGeom = MakeGrid();
    actor->mOwnsGeom = true;
    actor->mTrackingGeom = actor->mGeom;
    actor->mFlags |= kActorCastsShadow;
    if (!actor->InitDList())
        return 1;
    scene.AddActorToEnd(actor, false, false);
    if (scene.InitQuenfelInterface() != 0)
        return 1;
    QEQuenfelInterface* bridge = scene.mQuenfelInterface;
    QEQuenfelOptions* options = bridge->QuenfelOptionsPtr();
    options->autoMode = 1;
    options->pixelSamples = 1;
    options->bucketSize = 32;
    std::printf("polygons %d, image 256 x 256\n", actor->mGeom->numbElems);
    for (int run = 1; run <= 3; ++run) {
        const auto a = std::chrono::steady_clock::now();
        const int begun = bridge->BeginRenderScene(&scene, 256, 256);
        const auto b = std::chrono::steady_clock::now();
        const int rendered = bridge->RenderScene(&scene, 256, 256);
        const auto c = std::chrono::steady_clock::now();
        std::printf("run %d: export %.3f s, render %.3f s (results %d, %d)\n", run, Seconds(b - a),
                    Seconds(c - b), begun, rendered);
    }
    std::string frame = std::string(folder) + "/frame.1.exr";
    std::remove(frame.c_str());
    rmdir(folder);
    return 0;
}
