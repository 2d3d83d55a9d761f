// Renders side by side: a render draws only from its own world's generator and from tables made
// once for the process, so a frame renders the same alone, beside other renders on other threads
// (their requests and table builds interleaving, their frame ends taking turns in the renderer),
// and after anyone else seeded or drew from the C library's random().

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

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace rendersatonce_test {

using Pixels = std::vector<uint32_t>;

// A colour from every table a shader can reach: classic and improved noise, the jitter table and
// the renderer's table of random floats.
QR_rgbColor Tabled(QR_World* world, SMP_node*, int32_t)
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

char kP[] = "P", kN[] = "N", kWidth[] = "width", kCubic[] = "cubic", kNonPeriodic[] = "nonperiodic";

// Soft traced shadows of a sphere on a floor: the area-shadow jitter.
Pixels SoftShadows(int threads)
{
    Pixels pixels;
    EXPECT_TRUE(qrsphere::RenderFrame(0.5f, 16, threads, &pixels, 96, 72));
    return pixels;
}

// Two quads moving across an open shutter, coloured from the tables: the motion-blur times come
// from the random table, the colours from noise and jitter.
Pixels MovingQuads(int threads)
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
Pixels GuideCurves(int threads)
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

const SceneRow kScenes[] = {
    {"soft shadows", SoftShadows},
    {"moving quads", MovingQuads},
    {"guide curves", GuideCurves},
};

// Every scene alone on two render threads, the reference the other renders must meet.
const std::vector<Pixels>& Alone()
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

// Every scene twice, all at once, each render on its own thread with two render threads of its
// own, three times over; each frame equals its scene rendered alone, byte for byte.
TEST(QR_RendersAtOnceThreads, EveryFrameRenderedBesideOthersEqualsItsFrameAlone)
{
    const std::vector<Pixels>& alone = Alone();
    constexpr int kCopies = 2, kRounds = 3;
    constexpr size_t kRenders = kCopies * (sizeof kScenes / sizeof *kScenes);
    for (size_t s = 0; s < alone.size(); ++s) {
        EXPECT_NE(alone[s], Pixels(alone[s].size(), alone[s][0])) << kScenes[s].name << ": a blank frame";
    }
    std::vector<std::vector<Pixels>> together(kRenders);
    std::atomic<size_t> ready{0};
    std::vector<std::thread> threads;
    for (size_t k = 0; k < kRenders; ++k) {
        threads.emplace_back([&, k] {
            ++ready;
            while (ready.load() < kRenders) {
                std::this_thread::yield();  // start together, so that the renders overlap
            }
            for (int round = 0; round < kRounds; ++round) {
                together[k].push_back(kScenes[k % alone.size()].render(2));
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (size_t k = 0; k < kRenders; ++k) {
        const size_t s = k % alone.size();
        for (size_t round = 0; round < together[k].size(); ++round) {
            EXPECT_TRUE(together[k][round] == alone[s])
                << kScenes[s].name << ", copy " << k / alone.size() << ", round " << round;
        }
    }
}

// Seeding and drawing from the C library's generator, before and during a render, changes no
// frame, and no render seeds it or draws from it.
TEST(QR_RendersAtOnceThreads, TheCLibrarysGeneratorNeitherChangesAFrameNorIsTouchedByOne)
{
    const std::vector<Pixels>& alone = Alone();
    for (size_t s = 0; s < alone.size(); ++s) {
        SCOPED_TRACE(kScenes[s].name);
        srandom(static_cast<unsigned>(97 + s));
        for (int k = 0; k < 1000; ++k) {
            random();
        }
        srandom(4242);
        const long expected = random();
        srandom(4242);
        EXPECT_TRUE(kScenes[s].render(2) == alone[s]) << "after srandom and random";
        EXPECT_EQ(random(), expected) << "a render moved the C library's generator";
    }
    // Another thread reseeds and draws all through the renders.
    std::atomic<bool> done{false};
    std::thread meddler([&done] {
        for (unsigned seed = 1; !done.load(); ++seed) {
            srandom(seed);
            random();
        }
    });
    std::vector<Pixels> during;
    for (const SceneRow& row : kScenes) {
        during.push_back(row.render(2));
    }
    done = true;
    meddler.join();
    for (size_t s = 0; s < alone.size(); ++s) {
        EXPECT_TRUE(during[s] == alone[s]) << kScenes[s].name << ": while another thread reseeds";
    }
}

}  // namespace rendersatonce_test
