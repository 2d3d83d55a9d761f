// Test support for the samplers and rasterisers: a world whose A-buffer covers one bucket of
// pixels at a given sampling rate, and objects whose grids are given in raster space.
#pragma once

#include "raytrace/QR_ABuffer.h"
#include "raytrace/QR_HierarchicalZBuffer.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_Sampling.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_test_support.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace qrtest {

struct SampleWorld {
    OwnedWorld world;

    // A bucket of `across` x `down` pixels from (x0, y0), sx x sy samples a pixel.
    SampleWorld(float x0, float y0, int across, int down, float sx, float sy)
        : world(Owned(OrthographicWorld()))
    {
        QR_World* w = world.get();
        w->samplingRate = {sx, sy};
        w->samplingRateStep = {1 / sx, 1 / sy};
        w->aBuffer.owner = w;
        w->aBuffer.bucketRect = {0, 0, std::ceil(across * sx), std::ceil(down * sy)};
        EXPECT_EQ(aB_initABuffer(&w->aBuffer), 0);
        w->aBuffer.bucketRect = {x0, y0, x0 + across, y0 + down};
        w->rasterBounds = {0, 0, 640, 480};
        w->sides = 2;
        w->privateGlobals.renderStarted = true;
        QR_noise_CreateNet(w);
        QR_noise_createMotionNumbers(w);
    }
    ~SampleWorld()
    {
        QR_noise_DestroyNet(world.get());
        QR_noise_destroyMotionNumbers(world.get());
    }

    QR_World* operator->() const { return world.get(); }
    QR_World* get() const { return world.get(); }

    // An occlusion buffer over the A-buffer's cells.
    QR_HierarchicalZBuffer* AddOcclusion()
    {
        world->hzBuffer = new QR_HierarchicalZBuffer;
        EXPECT_EQ(world->hzBuffer->Init(world->aBuffer.width, world->aBuffer.height), 0);
        return world->hzBuffer;
    }

    // The object's attribute: occlusion written unless the attribute asks otherwise.
    void Opaque(bool opaque)
    {
        uint8_t& flags = world->attributes->array.At(0)->flags;
        flags = opaque ? flags & ~QR_ATTRIBUTE_CAN_BE_TRANSPARENT : flags | QR_ATTRIBUTE_CAN_BE_TRANSPARENT;
    }

    // An object of `samples` nu x nv grids; place(cv, i, j, sample) sets raster (and P, N).
    QR_Object* Grid(int samples, int nu, int nv, const std::function<void(QR_CV&, int, int, int)>& place)
    {
        QR_Object* object = GridObject(world.get(), samples, nu, nv, [&](QR_CV& cv, int i, int j, int k) {
            cv.N[2] = -1;
            place(cv, i, j, k);
        });
        object->screenRect = {-1e6f, -1e6f, 1e6f, 1e6f};
        return object;
    }

    // The records of cell (cx, cy), front to back.
    std::vector<const aB_pixel*> Records(int cx, int cy) const
    {
        std::vector<const aB_pixel*> out;
        for (const aB_pixel* p = world->aBuffer.cells[cy * world->aBuffer.width + cx]; p != nullptr;
             p = p->next) {
            out.push_back(p);
        }
        return out;
    }

    int Total() const
    {
        int total = 0;
        for (int cy = 0; cy < world->aBuffer.height; ++cy) {
            for (int cx = 0; cx < world->aBuffer.width; ++cx) {
                total += static_cast<int>(Records(cx, cy).size());
            }
        }
        return total;
    }

    void Empty() { aB_disposeABufferPixels(&world->aBuffer); }
};

// Four corners in micropolygon order at raster (x, y) with depth z.
inline void Corners(QR_CV corners[4], const float xy[4][2], const float z[4])
{
    for (int k = 0; k < 4; ++k) {
        corners[k] = {};
        corners[k].raster[0] = xy[k][0];
        corners[k].raster[1] = xy[k][1];
        corners[k].raster[2] = z[k];
        corners[k].N[2] = -1;
    }
}

}  // namespace qrtest
