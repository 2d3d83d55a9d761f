// Test support for the ray renderer: captures what the renderer prints while in scope; compares
// frames of 0xAARRGGBB pixels.
#pragma once

#include "raytrace/QR_Matrix.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_PatchMesh.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiOptions.h"
#include "raytrace/QR_RiPolygons.h"
#include "raytrace/QR_RiTransforms.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qrtest {

class PrintCapture {
public:
    PrintCapture()
    {
        Text().clear();
        QR_platform_setPrintSink(&Sink);
    }
    ~PrintCapture() { QR_platform_setPrintSink(nullptr); }
    PrintCapture(const PrintCapture&) = delete;
    PrintCapture& operator=(const PrintCapture&) = delete;

    std::string text() const
    {
        std::lock_guard<std::mutex> hold(Lock());
        return Text();
    }

private:
    static std::string& Text()
    {
        static std::string text;
        return text;
    }
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    static void Sink(const char* text)
    {
        std::lock_guard<std::mutex> hold(Lock());
        Text() += text;
    }
};

// Objects a test gives grids by hand: no frame releases them, so their world does when it goes.
inline std::vector<std::pair<QR_World*, QR_Object*>>& HandMadeObjects()
{
    static std::vector<std::pair<QR_World*, QR_Object*>> made;
    return made;
}

inline void RememberHandMade(QR_World* world, QR_Object* object)
{
    HandMadeObjects().emplace_back(world, object);
}

struct ReleasingWorldDelete {
    void operator()(QR_World* world) const
    {
        auto& made = HandMadeObjects();
        for (auto it = made.begin(); it != made.end();) {
            if (it->first == world) {
                QR_patchMesh_free(world, it->second);  // nothing when a release took the grids
                it = made.erase(it);
            } else {
                ++it;
            }
        }
        // Objects the renderer made itself (pieces, halves) go the same way.
        if (world != nullptr && world->objects != nullptr && world->objects->array.Valid()) {
            for (int32_t i = 0; i < world->objects->count; ++i) {
                QR_patchMesh_free(world, world->objects->array.At(static_cast<unsigned long>(i)));
            }
        }
        delete world;
    }
};
using OwnedWorld = std::unique_ptr<QR_World, ReleasingWorldDelete>;

inline OwnedWorld Owned(std::unique_ptr<QR_World> world)
{
    return OwnedWorld(world.release());
}

// Removes every object of the world when it goes, freeing what each holds, so the world's own
// release finds nothing left.
struct ObjectsReleased {
    explicit ObjectsReleased(QR_World* w) : world(w) {}
    ~ObjectsReleased()
    {
        for (int32_t i = 0; i < world->objects->count; ++i) {
            QR_objects_remove(world, world->objects->array.At(static_cast<unsigned long>(i)));
        }
    }
    ObjectsReleased(const ObjectsReleased&) = delete;
    ObjectsReleased& operator=(const ObjectsReleased&) = delete;
    QR_World* world;
};

inline std::unique_ptr<QR_World> NewWorld()
{
    return std::make_unique<QR_World>();
}

// A new object of the world's list with `samples` grids of nu x nv zeroed vertices, vertex (i, j)
// of sample k set by place(cv, i, j, k). The world releases it (OwnedWorld).
inline QR_Object* GridObject(QR_World* world, int samples, int nu, int nv,
                             const std::function<void(QR_CV&, int, int, int)>& place)
{
    QR_Object* object = nullptr;
    if (QR_objects_add(world, &object) != 0) {
        return nullptr;
    }
    object->motionSamples = samples;
    object->grids = static_cast<QR_Grid*>(QR_platform_calloc(world, samples, sizeof(QR_Grid)));
    for (int k = 0; k < samples; ++k) {
        QR_Grid& g = object->grids[k];
        g = {nu, nv, static_cast<QR_CV*>(QR_platform_calloc(world, nu * nv, sizeof(QR_CV)))};
        for (int j = 0; j < nv; ++j) {
            for (int i = 0; i < nu; ++i) {
                place(g.cv[j * nu + i], i, j, k);
            }
        }
    }
    return object;
}

// A world after the option and attribute resets with an identity camera and an orthographic
// identity screen of raster scale 1 and no offsets, so an object point (x, y, z) of the root
// record lands at raster (-x, y + 0.5) with depth z; no depth of field; a 256 x 128 image.
inline std::unique_ptr<QR_World> OrthographicWorld()
{
    auto world = NewWorld();
    QR_World* w = world.get();
    QR_RiInitOptions(w, 0);
    QR_RiInitAttributes(w);
    for (QR_Transform* t : {&w->worldToCamera, &w->cameraToWorld, &w->cameraToScreen, &w->screenToCamera}) {
        t->samples = 2;
        QR_matrix_build4x4IdentityMatrix(t->matrices[0]);
        QR_matrix_build4x4IdentityMatrix(t->matrices[1]);
    }
    w->projection = 2;
    w->rasterScale = 1;
    w->xOffset = w->yOffset = 0;
    w->fStop = 100000;
    w->rasterBounds = {0, 0, 256, 128};
    return world;
}

// The root-mean-square difference of two frames' colour channels, each channel 0 to 1.
// A four-corner polygon (corners in perimeter order) with one normal for every corner and the
// texture pairs of a unit square; inside a begun world.
inline void Quad(QR_World* w, const float (&corners)[12], const float (&normal)[3])
{
    float P[12], N[12];
    for (int i = 0; i < 12; ++i) {
        P[i] = corners[i];
        N[i] = normal[i % 3];
    }
    float st[] = {0, 0, 1, 0, 1, 1, 0, 1};
    char p[] = "P", n[] = "N", s[] = "st";
    char* tokens[] = {p, n, s};
    void* values[] = {P, N, st};
    w->attributePending = true;
    QR_RiPolygonV(w, 4, 3, tokens, values);
}

// The red unit square of tests/raytrace/data/red_square.rib, 5 units in front of the eye, facing
// it; inside a begun world.
inline void RedSquare(QR_World* w)
{
    const float red[3] = {1, 0, 0};
    QR_RiColor(w, red);
    QR_RiTranslate(w, 0, 0, 5);
    Quad(w, {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0}, {0, 0, -1});
}

inline double FrameRmse(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        for (int shift : {0, 8, 16}) {
            const double d =
                (static_cast<int>((a[i] >> shift) & 0xff) - static_cast<int>((b[i] >> shift) & 0xff)) / 255.0;
            sum += d * d;
        }
    }
    return a.empty() ? 0 : std::sqrt(sum / (3.0 * static_cast<double>(a.size())));
}

// The brightest pixel's channel sum: a highlight is near white (765).
inline int FrameBrightest(const std::vector<uint32_t>& pixels)
{
    int most = 0;
    for (uint32_t px : pixels) {
        most = std::max(most, static_cast<int>((px >> 16) & 0xff) + static_cast<int>((px >> 8) & 0xff) +
                                  static_cast<int>(px & 0xff));
    }
    return most;
}

}  // namespace qrtest
