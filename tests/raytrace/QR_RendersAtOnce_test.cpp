// Renders side by side: a render draws only from its own world's generator and from tables made
// once for the process, so a frame renders the same alone, beside other renders on other threads
// (their requests and table builds interleaving, their frame ends taking turns in the renderer),
// and after anyone else seeded or drew from the C library's random().

#include "tests/raytrace/qr_random_scenes.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace rendersatonce_test {

using qrrandom::Alone;
using qrrandom::kScenes;
using qrrandom::Pixels;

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
    for (const qrrandom::SceneRow& row : kScenes) {
        during.push_back(row.render(2));
    }
    done = true;
    meddler.join();
    for (size_t s = 0; s < alone.size(); ++s) {
        EXPECT_TRUE(during[s] == alone[s]) << kScenes[s].name << ": while another thread reseeds";
    }
}

}  // namespace rendersatonce_test
