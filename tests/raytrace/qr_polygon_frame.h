// A whole small frame rendered through the requests, its buckets copied out as they finish: the
// frame and world blocks around a scene, with a surface colour node the test chooses. Each frame
// reaches its pixels through its world's host data, so frames may render on several threads at once.
#pragma once

#include "raytrace/QR_Object.h"
#include "raytrace/QR_PixMap.h"
#include "raytrace/QR_RiAttributes.h"
#include "raytrace/QR_RiBegin.h"
#include "raytrace/QR_RiCamera.h"
#include "raytrace/QR_RiFrame.h"
#include "raytrace/QR_RiOptions.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_shader_support.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace qrtest {

// Pixels as the frame buffer holds them: bytes A, R, G, B in memory.
struct Frame {
    int width, height;
    std::vector<uint32_t> pixels;
};

inline int CopyBucket(void* data)
{
    auto* world = static_cast<QR_World*>(data);
    Frame& f = *static_cast<Frame*>(world->host.bucketDrawData);
    const QR_pixMap& fb = world->frameBuffer;
    for (int y = world->bucketOrigin[1]; y < world->bucketOrigin[1] + world->bucketSize.y && y < f.height;
         ++y) {
        for (int x = world->bucketOrigin[0]; x < world->bucketOrigin[0] + world->bucketSize.x && x < f.width;
             ++x) {
            std::memcpy(&f.pixels[static_cast<size_t>(y * f.width + x)],
                        static_cast<const uint8_t*>(fb.pixelData) + y * fb.rowBytes + x * fb.chunkSize, 4);
        }
    }
    return 0;
}

inline QR_rgbColor White(QR_World* world, SMP_node*, int32_t)
{
    QR_ShadingGlobals& g = world->privateGlobals.globals;
    g.Ci = {1, 1, 1};
    g.Oi = {1, 1, 1};
    return g.Ci;
}

// A W x H orthographic frame over x, y in -4..4 (y scaled alike) at z = 5, 8 x 8 samples, box filter
// of one pixel, no dither, two-sided surfaces coloured by `colour`; `scene` gives the geometry
// (and lights) after the world begins, `options` (when given) further frame options before it.
inline Frame Render(int W, int H, int threads, const std::function<void(QR_World*)>& scene,
                    SMP_evaluatorFunction colour = White, const std::function<void(QR_World*)>& options = {})
{
    Frame f{W, H, std::vector<uint32_t>(static_cast<size_t>(W * H), 0)};
    QR_World* w = nullptr;
    QR_HostFuncs host{};
    host.bucketDraw = CopyBucket;
    host.bucketDrawData = &f;
    QR_RiBegin(&w, &host);
    QR_RiFrameBegin(w, 1);
    QR_RiFormat(w, W, H, 1);
    QR_RiProjection(w, "orthographic", nullptr);
    QR_RiScreenWindow(w, -4, 4, -4, 4);
    QR_RiPixelSamples(w, 8, 8);
    QR_RiPixelFilter(w, 1, 1, 1);
    QR_RiQuantize(w, "rgba", 255, 0, 255, 0);
    w->numThreads = threads;
    w->bucketSize = {32, 32};
    if (options) {
        options(w);
    }
    QR_RiWorldBegin(w);
    QR_RiSides(w, 2);
    RootedShader shader(colour);
    w->attributes->array.At(0)->surface = shader.tree();
    scene(w);
    QR_RiWorldEnd(w);
    EXPECT_EQ(QR_RiFrameEnd(w), 0);
    QR_RiEnd(w);
    return f;
}

}  // namespace qrtest
