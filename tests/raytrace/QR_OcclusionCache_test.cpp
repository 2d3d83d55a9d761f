#include "raytrace/QR_OcclusionCache.h"

#include "tests/common/temp_folder.h"
#include "tests/raytrace/qr_cache_dump.h"
#include "tests/raytrace/qr_caches.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace qr_occlusioncache_test {

namespace {

const QR_bounds3 kUnitBox = {{0, 0, 0}, {1, 1, 1}};
const QR_point3 kUp = {0, 1, 0};
const QR_point3 kDown = {0, -1, 0};

using Cache = qrtest::OcclusionCachePtr;

Cache Make(float k)
{
    return qrtest::MakeOcclusionCache(k, kUnitBox);
}

std::vector<const QR_OcclusionSample*> Copies(const QR_OcclusionCache& c, std::vector<int>* depths = nullptr)
{
    std::vector<const QR_OcclusionSample*> out;
    c.Walk([&](const QR_OcclusionCacheNode& node, int depth) {
        node.ForEachSample([&](const QR_OcclusionSample& s) {
            out.push_back(&s);
            if (depths != nullptr) {
                depths->push_back(depth);
            }
        });
    });
    return out;
}

std::string WriteFile(const TempFolder& folder, const char* name, float s,
                      const std::vector<QR_OcclusionRecord>& records)
{
    std::string bytes(4, '\0');
    std::memcpy(&bytes[0], &s, 4);
    for (const QR_OcclusionRecord& r : records) {
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    return folder.Write(name, bytes);
}

}  // namespace

TEST(QR_OcclusionCache, OneSampleNeverServesAndTwoCoincidentGiveTheirMean)
{
    Cache c = Make(1);
    const QR_point3 P = {0.4f, 0.5f, 0.6f};
    float occlusion = -1;
    EXPECT_FALSE(c->Lookup(P, kUp, occlusion));
    c->AddSample(P, kUp, 0.2f, 0.05f);
    EXPECT_FALSE(c->Lookup(P, kUp, occlusion));  // its weight is at most 1
    EXPECT_EQ(occlusion, -1);
    c->AddSample(P, kUp, 0.6f, 0.05f);
    ASSERT_TRUE(c->Lookup(P, kUp, occlusion));
    EXPECT_FLOAT_EQ(occlusion, 0.4f);
}

TEST(QR_OcclusionCache, ALookupSkipsSamplesFacingAwayOrInFrontOfThePoint)
{
    struct Row {
        const char* name;
        QR_point3 offset, N;
        bool found;
    };
    const Row rows[] = {
        {"at the samples", {0, 0, 0}, kUp, true},
        {"in their plane", {0.01f, 0, 0}, kUp, true},
        {"normals opposed", {0, 0, 0}, {0, -1, 0}, false},
        {"slightly behind the tangent plane", {0, -0.06f, 0}, kUp, false},
        {"outside the radius", {0.06f, 0, 0}, kUp, false},
    };
    for (const Row& row : rows) {
        Cache c = Make(1);
        const QR_point3 P = {0.5f, 0.5f, 0.5f};
        c->AddSample(P, kUp, 0.5f, 0.1f);
        c->AddSample(P, kUp, 0.5f, 0.1f);
        const QR_point3 Q = {P.x + row.offset.x, P.y + row.offset.y, P.z + row.offset.z};
        float occlusion = -1;
        EXPECT_EQ(c->Lookup(Q, row.N, occlusion), row.found) << row.name;
    }
}

TEST(QR_OcclusionCache, RadiiAreScaledLimitedAndClampedAlongThePath)
{
    // k 0: every sample gets the smallest radius; k 1 keeps the radius below L / 8.
    struct Row {
        float k, radius, expected;
    };
    for (const Row& row : {Row{0, 0.05f, 1.0f / 131072}, Row{1, 0.05f, 0.05f}, Row{2, 0.05f, 0.1f},
                           Row{1, 3, 0.125f}, Row{0.5f, 1e-9f, 1.0f / 131072}}) {
        Cache c = Make(row.k);
        c->AddSample({0.3f, 0.3f, 0.3f}, kUp, 1, row.radius);
        const std::vector<const QR_OcclusionSample*> copies = Copies(*c);
        ASSERT_FALSE(copies.empty()) << row.k;
        EXPECT_FLOAT_EQ(copies[0]->radius, row.expected) << row.k << " " << row.radius;
    }
    // A newcomer 0.005 away (in the same node) is held to 0.005 + 0.01; a big newcomer never lowers
    // its small neighbour, a small one lowers a big neighbour to the distance plus its own radius.
    Cache c = Make(1);
    c->AddSample({0.3f, 0.3f, 0.3f}, kUp, 1, 0.01f);
    c->AddSample({0.305f, 0.3f, 0.3f}, kUp, 1, 0.1f);
    c->AddSample({0.3f, 0.3f, 0.3f}, kDown, 1, 0.001f);
    for (const QR_OcclusionSample* s : Copies(*c)) {
        if (s->P.x == 0.305f) {
            EXPECT_NEAR(s->radius, 0.015f, 1e-6f);
        } else if (s->N.y > 0) {
            EXPECT_FLOAT_EQ(s->radius, 0.01f);
        } else {
            EXPECT_FLOAT_EQ(s->radius, 0.001f);  // faces the other way: nothing clamps it
        }
    }
    Cache d = Make(1);
    d->AddSample({0.3f, 0.3f, 0.3f}, kUp, 1, 0.1f);
    d->AddSample({0.31f, 0.3f, 0.3f}, kUp, 1, 0.002f);
    // The big one lies in two nodes at its level; only the copy on the newcomer's path is lowered.
    int lowered = 0;
    for (const QR_OcclusionSample* s : Copies(*d)) {
        if (s->P.x == 0.3f) {
            EXPECT_TRUE(s->radius == 0.1f || std::fabs(s->radius - 0.012f) < 1e-6f) << s->radius;
            lowered += s->radius < 0.1f ? 1 : 0;
        } else {
            EXPECT_FLOAT_EQ(s->radius, 0.002f);
        }
    }
    EXPECT_EQ(lowered, 1);
}

TEST(QR_OcclusionCache, SavedFilesKeepTheSamplesBigForTheirNodeAndLoadScaled)
{
    TempFolder folder;
    Cache c = Make(0.5f);
    const std::string empty = folder / "empty.occ";
    c->Save(empty.c_str());
    EXPECT_EQ(TempFolder::Read(empty).size(), 4u);
    // Samples at the root come only from files: radius 0.3 and 0.4 with f = 0.5 / 0.25 = 2.
    const std::string big =
        WriteFile(folder, "big.occ", 0.25f,
                  {{0.2f, {0.2f, 0.2f, 0.2f}, kUp, 0.1f}, {0.15f, {0.8f, 0.8f, 0.8f}, kUp, 0.9f}});
    c->Load(big.c_str());
    std::vector<int> depths;
    std::vector<const QR_OcclusionSample*> copies = Copies(*c, &depths);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(depths, std::vector<int>({0, 0}));
    EXPECT_FLOAT_EQ(copies[0]->radius, 0.4f);
    // A neighbour clamps the first to 0.1 + 0.05 = 0.15, a quarter of the root's half-width or less.
    c->AddSample({0.3f, 0.2f, 0.2f}, kUp, 0.7f, 0.1f);
    EXPECT_NEAR(copies[0]->radius, 0.15f, 1e-6f);
    const std::string file = folder / "cache.occ";
    c->Save(file.c_str());
    const qrtest::CacheDump dump = qrtest::DumpCacheFile("occlusion", file);
    if (!dump.ran) {
        GTEST_SKIP() << "the outside reader did not run: " << dump.text;
    }
    EXPECT_FLOAT_EQ(static_cast<float>(dump.header), 0.5f);
    std::vector<std::vector<float>> expected;
    depths.clear();
    copies = Copies(*c, &depths);
    for (size_t i = 0; i < copies.size(); ++i) {
        const QR_OcclusionSample& s = *copies[i];
        const float half = std::ldexp(1.0f, -depths[i]);
        if (s.radius > 0.25f * half || depths[i] > 14) {
            expected.push_back({s.radius, s.P.x, s.P.y, s.P.z, s.N.x, s.N.y, s.N.z, s.occlusion});
        }
    }
    ASSERT_EQ(dump.records.size(), expected.size());
    ASSERT_GE(expected.size(), 2u);  // the second loaded sample and the newcomer's copies
    EXPECT_FLOAT_EQ(expected[0][0], 0.3f);
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(dump.records[i].size(), 8u);
        for (size_t f = 0; f < 8; ++f) {
            EXPECT_FLOAT_EQ(static_cast<float>(dump.records[i][f]), expected[i][f]) << i << " " << f;
        }
    }
    // Header 0, negative or not a number: nothing is loaded.
    for (float header : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        Cache d = Make(1);
        d->Load(WriteFile(folder, "bad.occ", header, {{0.2f, {0.2f, 0.2f, 0.2f}, kUp, 0.1f}}).c_str());
        EXPECT_TRUE(Copies(*d).empty()) << header;
    }
}

TEST(QR_OcclusionCacheThreads, EightThreadsAddingAndLookingUpFindEveryPairAfterwards)
{
    Cache c = Make(1);
    constexpr int kThreads = 8, kEach = 300;
    std::vector<std::vector<QR_point3>> points(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&c, &points, t] {
            std::mt19937 random(static_cast<unsigned>(t + 11));
            std::uniform_real_distribution<float> in(0, 1);
            for (int i = 0; i < kEach; ++i) {
                const QR_point3 P = {in(random), in(random), in(random)};
                float occlusion;
                c->Lookup(P, kUp, occlusion);
                c->AddSample(P, kUp, 0.5f, 0.002f + 0.05f * in(random));
                c->AddSample(P, kUp, 0.5f, 0.002f + 0.05f * in(random));
                points[static_cast<size_t>(t)].push_back(P);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (const std::vector<QR_point3>& mine : points) {
        for (const QR_point3& P : mine) {
            float occlusion = -1;
            ASSERT_TRUE(c->Lookup(P, kUp, occlusion));
            EXPECT_FLOAT_EQ(occlusion, 0.5f);
        }
    }
}

// A scan over a 48 x 48 grid of points in the plane through the root's centre, as a diced grid is
// shaded: each point asks the cache and, when it has no answer, adds one. Every answer and every
// refusal is what a loop over all samples added so far gives, so samples are found across the
// boundaries of the octree's cells. Samples three grid steps wide serve about half of the points.
TEST(QR_OcclusionCache, AScanFindsTheSamplesAListWouldFind)
{
    Cache cache = Make(1);
    const QR_point3 N = {0, 0, 1};
    constexpr float kRadius = 0.03f, kStep = 0.01f;
    std::vector<std::pair<QR_point3, float>> added;
    int served = 0;
    for (int k = 0; k < 48 * 48; ++k) {
        const QR_point3 P = {0.26f + kStep * static_cast<float>(k % 48),
                             0.26f + kStep * static_cast<float>(k / 48), 0.5f};
        float sum = 0, weights = 0;
        int count = 0;
        for (const auto& [Q, value] : added) {
            const float dx = P.x - Q.x, dy = P.y - Q.y, dz = P.z - Q.z;
            const float u = std::sqrt(dx * dx + dy * dy + dz * dz) / kRadius;
            if (u < 1) {
                sum += (1 - u) * (1 - u) * value;
                weights += (1 - u) * (1 - u);
                ++count;
            }
        }
        float found = -1;
        const bool hit = cache->Lookup(P, N, found);
        ASSERT_EQ(hit, count > 0 && weights > 1) << "point " << k << " weights " << weights;
        if (hit) {
            EXPECT_NEAR(found, sum / weights, 1e-5f) << "point " << k;
            ++served;
        } else {
            const float value = 0.5f + 0.4f * std::sin(10 * P.x + 7 * P.y);
            cache->AddSample(P, N, value, kRadius);
            added.push_back({P, value});
        }
    }
    EXPECT_GT(served, 48 * 48 * 2 / 5);
    EXPECT_LT(served, 48 * 48 * 3 / 5);
}

}  // namespace qr_occlusioncache_test
