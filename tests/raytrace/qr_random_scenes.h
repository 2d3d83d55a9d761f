// Scenes that draw on every random source a render has (the area-shadow and jitter tables, the
// random table through motion-blur times, noise, the guide curves' reseeding of their world's
// generator), each rendered on a world of its own into the pixels it returns, so that several may
// render at once on different threads.
#pragma once

#include "raytrace/QR_Noise.h"
#include "raytrace/QR_RiCamera.h"
#include "raytrace/QR_RiCurves.h"
#include "raytrace/QR_RiPolygons.h"
#include "raytrace/QR_RiTransforms.h"
#include "raytrace/QR_Sampling.h"
#include "raytrace/QR_Utils.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_polygon_frame.h"
#include "tests/raytrace/qr_sphere_shadow_scene.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace qrrandom {

using Pixels = std::vector<uint32_t>;

// A colour from every table a shader can reach: classic and improved noise, the jitter table and
// the renderer's table of random floats.
inline QR_rgbColor Tabled(QR_World* world, SMP_node*, int32_t)
{
    QR_ShadingGlobals& g = world->privateGlobals.globals;
    const QR_point3 p = {g.P.x * 3, g.P.y * 3, g.P.z};
    const float classic = 0.5f + 0.5f * QR_noise_noise3(p);
    const float improved = 0.5f + 0.25f * QR_noise_fBm_improved(p, 0.5f, 2, 4);
    const float jitter = QR_noise_jitter1D(static_cast<int>(g.P.x * 40), static_cast<int>(g.P.y * 40));
    const float table = QR_random(static_cast<int>(g.P.x * 97) * 31 + static_cast<int>(g.P.y * 89));
    g.Ci = {classic, improved * jitter, table};
    g.Oi = {1, 1, 1};
    return g.Ci;
}

inline char kP[] = "P", kN[] = "N", kWidth[] = "width", kCubic[] = "cubic", kNonPeriodic[] = "nonperiodic";

// Soft traced shadows of a sphere on a floor: the area-shadow jitter.
inline Pixels SoftShadows(int threads)
{
    Pixels pixels;
    EXPECT_TRUE(qrsphere::RenderFrame(0.5f, 16, threads, &pixels, 96, 72));
    return pixels;
}

// Two quads moving across an open shutter, coloured from the tables: the motion-blur times come
// from the random table, the colours from noise and jitter.
inline Pixels MovingQuads(int threads)
{
    const auto options = [](QR_World* w) {
        QR_RiShutter(w, 0, 1);
        QR_RiPixelSamples(w, 3, 3);  // the moving samples' path
    };
    const qrtest::Frame f = qrtest::Render(
        80, 64, threads,
        [](QR_World* w) {
            QR_RiTranslate(w, 0, 0, 5);
            std::vector<float> N = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
            for (float x : {-2.5f, 0.5f}) {
                std::vector<float> open = {x, -1, 0, x + 2, -1.5f, 0, x + 2, 1, 0, x, 1.5f, 0};
                std::vector<float> close = open;
                for (size_t k = 0; k < close.size(); k += 3) {
                    close[k] += 1.25f;
                    close[k + 1] -= 0.75f;
                }
                QR_RiMotionBegin(w, 2, 0.0, 1.0);
                QR_RiPolygon(w, 4, kP, open.data(), kN, N.data(), static_cast<char*>(nullptr));
                QR_RiPolygon(w, 4, kP, close.data(), kN, N.data(), static_cast<char*>(nullptr));
                QR_RiMotionEnd(w);
            }
        },
        Tabled, options);
    return f.pixels;
}

// A group of curves blended from three guides (the request reseeds its world's generator and
// reads the jitter table), coloured from the tables.
inline Pixels GuideCurves(int threads)
{
    const qrtest::Frame f = qrtest::Render(
        72, 72, threads,
        [](QR_World* w) {
            QR_RiTranslate(w, 0, 0, 10);
            std::vector<float> P;
            for (int g = 0; g < 3; ++g) {
                for (int v = 0; v < 4; ++v) {
                    P.insert(P.end(), {-3.0f + 1.6f * v, -2.5f + 2.5f * g + 0.3f * v, 0.2f * g});
                }
            }
            std::vector<float> widths = {2, 3, 4};
            int guides[] = {0, 1, 2};
            int perGroup[] = {9};
            char* tokens[] = {kP, kWidth};
            void* values[] = {P.data(), widths.data()};
            QR_RiGuideCurvesV(w, kCubic, 0, 4, 1, 3, guides, perGroup, kNonPeriodic, 2, tokens, values);
        },
        Tabled);
    return f.pixels;
}

struct SceneRow {
    const char* name;
    Pixels (*render)(int threads);
};

inline const SceneRow kScenes[] = {
    {"soft shadows", SoftShadows},
    {"moving quads", MovingQuads},
    {"guide curves", GuideCurves},
};

// Every scene alone on two render threads: the frames other renders must meet.
inline const std::vector<Pixels>& Alone()
{
    static const std::vector<Pixels> alone = [] {
        std::vector<Pixels> frames;
        for (const SceneRow& row : kScenes) {
            frames.push_back(row.render(2));
        }
        return frames;
    }();
    return alone;
}

}  // namespace qrrandom
