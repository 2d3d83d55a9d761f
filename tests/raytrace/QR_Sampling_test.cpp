#include "raytrace/QR_Sampling.h"

#include "raytrace/QR_Platform.h"
#include "raytrace/QR_SFMT.h"
#include "raytrace/QR_World.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

TEST(QR_SamplingThreads, JitterTablesBuiltOnFirstUseFromSeedOne)
{
    // First use from several threads at once builds the tables once, the same for every thread.
    std::vector<float> seen(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&seen, t] { seen[t] = QR_noise_jitter1D(5, 7); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (float v : seen) {
        EXPECT_EQ(v, seen[0]);
    }
    // Entry k in storage order is draw k mod 624 after seeding with 1.
    QR_SFMT generator;
    QR_platform_srandom(generator, 1);
    std::vector<float> draws(624);
    for (float& d : draws) {
        d = QR_platform_random(generator);
    }
    for (int k : {0, 1, 255, 256, 623, 624, 625, 65535}) {
        EXPECT_EQ(QR_noise_jitter1D(k % 256, k / 256), draws[static_cast<size_t>(k % 624)]) << k;
    }
    const QR_point2 pair = QR_noise_jitter2D(1, 3, 0);
    EXPECT_EQ(pair.x, draws[6]);
    EXPECT_EQ(pair.y, draws[7]);
    const QR_point2 deep = QR_noise_jitter3D(1, 0, 0);
    EXPECT_EQ(deep.x, draws[2]);
    QR_init_noise();  // already built: nothing changes
    EXPECT_EQ(QR_noise_jitter1D(5, 7), seen[0]);
}

TEST(QR_Sampling, JitterIndexesWrap)
{
    for (int a : {0, 3, 100, 255}) {
        for (int b : {0, 1, 77}) {
            const float v = QR_noise_jitter1D(a, b);
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
            EXPECT_EQ(QR_noise_jitter1D(a + 256, b), v);
            EXPECT_EQ(QR_noise_jitter1D(-a, b), v);
            EXPECT_EQ(QR_noise_jitter1D(a, b + 256), v);
            EXPECT_EQ(QR_noise_jitter2D(1, a, b).x, QR_noise_jitter2D(1, a + 512, -b).x);
            EXPECT_EQ(QR_noise_jitter3D(a, b, 5).y, QR_noise_jitter3D(a + 64, -b, 69).y);
        }
    }
    EXPECT_EQ(QR_noise_jitter1D(0, 0), QR_noise_jitter1D(112, 2));           // storage position 624
    EXPECT_EQ(QR_noise_jitter2D(1, 0, 0).x, QR_noise_jitter2D(1, 56, 1).x);  // pairs repeat every 312
    EXPECT_EQ(QR_noise_jitter2D(7, 4, 4).x, QR_noise_jitter2D(1, 4, 4).x);   // one table for every mode
    EXPECT_EQ(QR_noise_jitter1D(INT_MIN, 0), QR_noise_jitter1D(0, 0));       // 2^31 mod 256
}

TEST(QR_Sampling, SequencesAndPointSets)
{
    const float larcher[] = {0, 0.5f, 0.75f, 0.25f};
    const float base2[] = {0, 0.5f, 0.25f, 0.75f};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(QR_noise_LarchPil_RI(i), larcher[i]) << i;
        EXPECT_EQ(QR_noise_RI_Base_2(i), base2[i]) << i;
    }
    EXPECT_EQ(QR_noise_LarchPil_bits(1), 0x80000000u);
    EXPECT_EQ(QR_noise_RI_Base_2(0xffffffffu), 1.0f);  // rounded like any single-precision sum
    // Below 2^24 the mirrored bits are exact.
    for (uint32_t i : {5u, 127u, 12345u, 0xabcdefu, 0xffffffu}) {
        double exact = 0, w = 0.5;
        for (uint32_t b = i; b != 0; b >>= 1, w *= 0.5) {
            exact += (b & 1) * w;
        }
        EXPECT_EQ(QR_noise_RI_Base_2(i), static_cast<float>(exact)) << i;
    }
    std::unique_ptr<QR_point2[]> h(QR_noise_Hammersley2(2));
    const QR_point2 expected[] = {{0, 0}, {0.5f, 0.25f}, {0.25f, 0.5f}, {0.75f, 0.75f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(h[i].x, expected[i].x) << i;
        EXPECT_EQ(h[i].y, expected[i].y) << i;
    }
    std::unique_ptr<QR_point2[]> l(QR_noise_latinHyperCube(2));
    const QR_point2 cube[] = {{0, 0}, {0.25f, 0.5f}, {0.5f, 0.25f}, {0.75f, 0.75f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(l[i].x, cube[i].x) << i;
        EXPECT_EQ(l[i].y, cube[i].y) << i;
    }
    // Every point of an n x n Latin hypercube has its own row and column of the n^2 grid.
    std::unique_ptr<QR_point2[]> big(QR_noise_latinHyperCube(5));
    std::vector<int> rows(25), columns(25);
    for (int i = 0; i < 25; ++i) {
        ++columns[static_cast<size_t>(big[i].x * 25)];
        ++rows[static_cast<size_t>(big[i].y * 25)];
    }
    EXPECT_EQ(rows, std::vector<int>(25, 1));
    EXPECT_EQ(columns, std::vector<int>(25, 1));
    std::unique_ptr<QR_point2[]> none(QR_noise_Hammersley2(0)), empty(QR_noise_latinHyperCube(0));
    EXPECT_NE(none, nullptr);
    EXPECT_NE(empty, nullptr);
}

TEST(QR_Sampling, TheWorldsNetAndMotionNumbers)
{
    QR_World world;
    QR_noise_CreateNet(&world);
    ASSERT_EQ(world.sampleNetSize, 128);
    for (int j = 0; j < 128; j += 9) {
        for (int k = 0; k < 128; k += 7) {
            const QR_point2 p = world.sampleNet[j + 128 * k];
            EXPECT_EQ(static_cast<int>(p.x), j);  // each entry lies in its own unit cell
            EXPECT_EQ(static_cast<int>(p.y), k);
        }
    }
    QR_noise_DestroyNet(&world);
    EXPECT_EQ(world.sampleNet, nullptr);
    struct Case {
        float x, y;
        uint32_t count;
    };
    for (const Case& c : {Case{4, 4, 16}, Case{3, 3, 16}, Case{1, 1, 2}, Case{0, 0, 2}, Case{1.5f, 2, 4},
                          Case{1.2f, 2, 2}, Case{2, 2, 4}, Case{-3, 3, 2}, Case{NAN, 2, 2}}) {
        world.samplingRate = {c.x, c.y};
        QR_noise_createMotionNumbers(&world);
        ASSERT_NE(world.motionNumbers, nullptr);
        EXPECT_EQ(world.motionNumberMask + 1, c.count) << c.x << " x " << c.y;
        EXPECT_EQ(world.motionNumbers[0], 0u);
        EXPECT_EQ(world.motionNumbers[1], 0x80000000u);
    }
    QR_noise_destroyMotionNumbers(&world);
    EXPECT_EQ(world.motionNumbers, nullptr);
}
