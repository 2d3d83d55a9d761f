#include "raytrace/QRAX_Accelerator.h"

#include "raytrace/QRAX_HBVO.h"
#include "raytrace/QRAX_KdTree.h"
#include "raytrace/QRAX_VoxelScene.h"
#include "tests/common/temp_folder.h"
#include "tests/raytrace/qr_depth_exr.h"
#include "tests/raytrace/qr_patch_scene.h"
#include "tests/raytrace/qrax_scenes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using qrtest::Scene;

// 8 x 8 bicubic patches of the frame tests' surface, each cut into 4 x 4 quads of two triangles.
Scene PatchSurface()
{
    constexpr int kSide = 8 * 4;
    Scene scene;
    auto at = [](int i, int j) {
        const float x = -4 + 8.0f * static_cast<float>(i) / kSide,
                    y = -3 + 6.0f * static_cast<float>(j) / kSide;
        return QRAX_Vector3{x, y, qrscene::Z(x, y)};
    };
    for (int j = 0; j < kSide; ++j) {
        for (int i = 0; i < kSide; ++i) {
            scene.Add(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            scene.Add(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    }
    return scene;
}

// The three accelerators over one scene, built as a frame builds them.
struct Accelerators {
    explicit Accelerators(Scene& scene)
    {
        grid.init(scene.Data(), scene.Count(), scene.Box(), 0, QRAX_VoxelScene::kSearchedCells);
        hierarchy.init(scene.Data(), scene.Count());
        built = tree.Build(scene.Data(), scene.Count());
    }
    std::vector<std::pair<const char*, QRAX_Accelerator*>> All()
    {
        return {{"grid", &grid}, {"hierarchy", &hierarchy}, {"kd-tree", &tree}};
    }
    QRAX_VoxelScene grid;
    QRAX_HBVO hierarchy;
    QRAX_KdTree tree;
    bool built = false;
};

bool NearEdge(const QRAX_Vector2& uv)
{
    return uv.x < 1e-4f || uv.y < 1e-4f || 1 - uv.x - uv.y < 1e-4f;
}

struct Hit {
    double t;
    const QRAX_Primitive* primitive;
    QRAX_Vector2 uv;
};

// Every hit of the ray before `limit`, each primitive tested alone, in increasing t.
std::vector<Hit> BruteForceHits(const Scene& scene, const QRAX_Ray& ray, double limit)
{
    std::vector<Hit> hits;
    for (const QRAX_Primitive* p : scene.pointers) {
        QRAX_RayIntersection record = QRAX_RayIntersection::Start(ray);
        record.t = limit;
        if (p->rayIntersect(record)) {
            hits.push_back({record.t, p, record.uv});
        }
    }
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.t < b.t; });
    return hits;
}

struct SceneCase {
    const char* name;
    unsigned triangles;  // 0: the patch surface
    float size;          // of the random triangles
};

}  // namespace

// On seeded scenes the grid, the hierarchy and the kd-tree find the same nearest primitive at the same
// t as each other and as Embree; the any-hit query agrees with "a nearest hit exists"; and the all-hits
// iteration lists what a test of every primitive finds, in increasing t.
TEST(QRAX_Accelerator, EveryAcceleratorFindsTheSameHits)
{
    constexpr int kRays = 100000;
    // One seed by default, so that every run tests the same rays; another through the variable
    // (seed 845089837 once showed the kd-tree missing a hit exactly on a triangle's corner).
    const char* fixedSeed = std::getenv("QRAX_ACCELERATOR_SEED");
    const unsigned seed = fixedSeed ? static_cast<unsigned>(std::strtoul(fixedSeed, nullptr, 10)) : 20261219u;
    SCOPED_TRACE("seed " + std::to_string(seed));
    RecordProperty("seed", std::to_string(seed));
    const SceneCase cases[] = {{"10 triangles", 10, 8},
                               {"1,000 triangles", 1000, 2},
                               {"100,000 triangles", 100000, 0.6f},
                               {"patches", 0, 0}};
    for (const SceneCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene = c.triangles > 0 ? qrtest::RandomScene(c.triangles, seed, 20, c.size) : PatchSurface();
        Accelerators accelerators(scene);
        ASSERT_TRUE(accelerators.built);
        qrtest::EmbreeScene embree(scene);
        ASSERT_TRUE(embree.Valid());
        const int allHitRays = c.triangles > 10000 ? 20 : 300;  // the brute force tests every triangle

        std::mt19937 random(seed);
        std::uniform_real_distribution<float> origin(-25, 25), direction(-1, 1), limit(0, 1);
        int hits = 0, compared = 0, roundingCases = 0, edgeTies = 0, allHitLists = 0;
        for (int i = 0; i < kRays; ++i) {
            // Every fourth ray starts inside the scene, every eighth has a distance limit; over the
            // patches every other ray looks down from above them.
            const float reach = i % 4 == 0 ? 20.0f : 25.0f;
            QRAX_Vector3 o{origin(random) * reach / 25, origin(random) * reach / 25,
                           origin(random) * reach / 25};
            QRAX_Vector3 d = Normalize({direction(random), direction(random), direction(random)});
            if (c.triangles == 0 && i % 2 == 0) {
                o = {o.x * 0.2f, o.y * 0.15f, 10};
                d = Normalize({d.x * 0.3f, d.y * 0.3f, -1});
            }
            const QRAX_Ray ray(o, d);
            const double startT = i % 8 == 1 ? 40.0 * limit(random) : QRAX_RI_INF;

            QRAX_RayIntersection tree = QRAX_RayIntersection::Start(ray);
            tree.t = startT;
            const bool found = accelerators.tree.rayIntersect(tree);
            hits += found ? 1 : 0;
            for (auto [name, accelerator] : accelerators.All()) {
                QRAX_RayIntersection record = QRAX_RayIntersection::Start(ray);
                record.t = startT;
                ASSERT_EQ(accelerator->rayIntersect(record), found) << name << " ray " << i;
                if (found && record.primitive != tree.primitive) {
                    // Two triangles meeting at an edge, or two crossing ones where the ray meets
                    // their common line: both at one distance, the one tested first keeps the hit.
                    const bool sameDistance = std::fabs(record.t - tree.t) <= 1e-6 * std::max(1.0, tree.t);
                    ASSERT_TRUE((NearEdge(record.uv) && NearEdge(tree.uv)) || sameDistance)
                        << name << " ray " << i << " t " << record.t << " / " << tree.t << " uv "
                        << record.uv.x << " " << record.uv.y << " / " << tree.uv.x << " " << tree.uv.y;
                    ++edgeTies;
                }
                ASSERT_NEAR(record.t, tree.t, 1e-5 * std::max(1.0, tree.t)) << name << " ray " << i;
                QRAX_RayIntersection any = QRAX_RayIntersection::Start(ray);
                any.t = startT;
                ASSERT_EQ(accelerator->testRayIntersect(any), found) << name << " ray " << i;
            }

            if (i < allHitRays) {
                const std::vector<Hit> expected = BruteForceHits(scene, ray, startT);
                // Stepping from one hit to the next moves the origin by rounding: hits close together or
                // at an edge may come out either way.
                bool clear = true;
                for (size_t k = 0; k < expected.size(); ++k) {
                    clear = clear && !NearEdge(expected[k].uv) && expected[k].t > 1e-3 &&
                            (k == 0 || expected[k].t - expected[k - 1].t > 1e-3);
                }
                for (auto [name, accelerator] : accelerators.All()) {
                    QRAX_RayIntersection record = QRAX_RayIntersection::Start(ray);
                    record.t = startT;
                    accelerator->allRayIntersectInit(&record);
                    std::vector<Hit> listed;
                    while (accelerator->next()) {
                        listed.push_back({record.t, record.primitive, record.uv});
                        ASSERT_EQ(record.objectNumber, record.primitive->getObjectNumber()) << name;
                        ASSERT_LE(listed.size(), scene.Count()) << name;
                    }
                    if (!listed.empty()) {
                        // The step that finds nothing leaves the last hit in place.
                        EXPECT_EQ(record.primitive, listed.back().primitive) << name << " ray " << i;
                        EXPECT_EQ(record.t, listed.back().t) << name << " ray " << i;
                    }
                    // A step's own rounding may also meet a triangle at its edge that the first ray
                    // passes by.
                    bool listedClear = true;
                    for (const Hit& h : listed) {
                        listedClear = listedClear && !NearEdge(h.uv);
                    }
                    if (!clear || !listedClear) {
                        continue;
                    }
                    ASSERT_EQ(listed.size(), expected.size()) << name << " ray " << i;
                    for (size_t k = 0; k < listed.size(); ++k) {
                        EXPECT_EQ(listed[k].primitive, expected[k].primitive)
                            << name << " ray " << i << " hit " << k;
                        EXPECT_NEAR(listed[k].t, expected[k].t, 1e-4 * std::max(1.0, expected[k].t))
                            << name << " ray " << i << " hit " << k;
                    }
                    allHitLists += expected.size() > 1 ? 1 : 0;
                }
            }

            const RTCRayHit peer = embree.Intersect(o, d, static_cast<float>(startT));
            const bool peerFound = peer.hit.geomID != RTC_INVALID_GEOMETRY_ID;
            auto grazing = [&]() { return std::fabs(Dot(d, Normalize(tree.Ng()))) < 0.05f; };
            if ((found && (NearEdge(tree.uv) || grazing())) ||
                (peerFound && (NearEdge({peer.hit.u, peer.hit.v}) || qrtest::Grazing(peer, d)))) {
                continue;
            }
            ++compared;
            if (found != peerFound ||
                (found && (tree.primitive != scene.pointers[peer.hit.primID] ||
                           std::fabs(tree.t - peer.ray.tfar) > 1e-5 * std::max(1.0f, peer.ray.tfar)))) {
                // Where Embree differs (a hit at the distance limit, or a sliver our triangle test finds
                // too thin), a test of every triangle settles that the accelerators found what our
                // triangles answer; such rays must stay rare.
                ++roundingCases;
                QRAX_RayIntersection brute = QRAX_RayIntersection::Start(ray);
                brute.t = startT;
                for (const QRAX_Primitive* p : scene.pointers) {
                    p->rayIntersect(brute);
                }
                ASSERT_EQ(brute.primitive, tree.primitive) << "ray " << i;
            }
        }
        EXPECT_GT(hits, c.triangles == 10 ? kRays / 200 : kRays / 10);
        EXPECT_GT(compared, kRays * 9 / 10);
        EXPECT_LE(roundingCases, compared / 1000);
        EXPECT_LT(edgeTies, kRays / 100);
        if (c.triangles > 10) {
            EXPECT_GT(allHitLists, 0);
        }
    }
}

// Hits on the edge or corner of a triangle that lie on the faces of the scene's box, which the box
// tests count as outside, are found by every accelerator as by the triangle itself.
TEST(QRAX_Accelerator, HitsOnTheFacesOfTheBoxAreFound)
{
    Scene scene;
    scene.Add({0, 0, 0}, {1, 0, 0}, {1, 1, 0});
    scene.Add({3, 0, 0}, {4, 0, 1}, {3.5f, 2, 0.5f});
    const struct {
        QRAX_Vector3 origin, direction;
        double t;
    } rows[] = {
        {{1, 0.5f, 1}, {0, 0, -1}, 1},               // the edge on the plane x = 1 from above
        {{1, 0.5f, -1}, {0, 0, 1}, 1},               // and from below
        {{1, 1, 2}, {0, 0, -1}, 2},                  // the corner at the box's edge
        {{0, 0, 3}, {0, 0, -1}, 3},                  // the corner at the box's minimum
        {{4, 0, 2}, Normalize({0, 0, -1}), 1},       // the second triangle's corner at its maximum x
        {{-1, -1, 1}, Normalize({2, 1.5f, -1}), 0},  // a slanting ray onto the first triangle's edge
    };
    Accelerators accelerators(scene);
    ASSERT_TRUE(accelerators.built);
    for (const auto& row : rows) {
        const QRAX_Ray ray(row.origin, row.direction);
        QRAX_RayIntersection brute = QRAX_RayIntersection::Start(ray);
        for (const QRAX_Primitive* p : scene.pointers) {
            p->rayIntersect(brute);
        }
        ASSERT_NE(brute.primitive, nullptr) << row.origin.x << " " << row.origin.y;
        if (row.t > 0) {
            EXPECT_NEAR(brute.t, row.t, 1e-6);
        }
        for (auto [name, accelerator] : accelerators.All()) {
            QRAX_RayIntersection record = QRAX_RayIntersection::Start(ray);
            EXPECT_TRUE(accelerator->rayIntersect(record))
                << name << " " << row.origin.x << " " << row.origin.y;
            EXPECT_EQ(record.primitive, brute.primitive) << name;
            QRAX_RayIntersection any = QRAX_RayIntersection::Start(ray);
            EXPECT_TRUE(accelerator->testRayIntersect(any)) << name;
        }
    }
}

namespace {

std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
            out += buffer;
        }
        pclose(pipe);
    }
    return out;
}

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Orthographic primary rays down onto the patch surface through each accelerator give the same depth
// image: written as one-channel float OpenEXR files, they read back the same, exrheader reads them and
// the files are the same byte for byte (and the same to ImageMagick where it reads OpenEXR).
TEST(QRAX_Accelerator, DepthImagesOfThePatchesAreTheSameThroughEveryAccelerator)
{
    constexpr int kWidth = 95, kHeight = 71;
    // Pixel centres off every edge of the triangles, where two triangles would tie and the one tested
    // first would keep the hit at its own rounding of t.
    auto X = [](int i) { return -4 + 8.0f * (static_cast<float>(i) + 0.37f) / kWidth; };
    auto Y = [](int j) { return 3 - 6.0f * (static_cast<float>(j) + 0.41f) / kHeight; };
    Scene scene = PatchSurface();
    Accelerators accelerators(scene);
    ASSERT_TRUE(accelerators.built);
    const TempFolder scratch("qrax_depth");
    ASSERT_TRUE(scratch.Made());
    const std::string dir = scratch.Path();
    std::vector<std::string> files;
    std::vector<float> first;
    for (auto [name, accelerator] : accelerators.All()) {
        std::vector<float> depth(kWidth * kHeight, 0);
        for (int j = 0; j < kHeight; ++j) {
            for (int i = 0; i < kWidth; ++i) {
                const QRAX_Ray ray({X(i), Y(j), 10}, {0, 0, -1});
                QRAX_RayIntersection record = QRAX_RayIntersection::Start(ray);
                ASSERT_TRUE(accelerator->rayIntersect(record)) << name << " " << i << " " << j;
                depth[j * kWidth + i] = static_cast<float>(record.t);
            }
        }
        // Depth is 10 less the surface's height.
        EXPECT_NEAR(depth[0], 10 - qrscene::Z(X(0), Y(0)), 2e-3) << name;
        const std::string file = dir + "/" + name + ".exr";
        qrtest::WriteDepthExr(file, kWidth, kHeight, depth, 32);
        const std::vector<float> back = qrtest::ReadDepthExr(file, kWidth, kHeight);
        EXPECT_TRUE(back == depth) << name;
        if (first.empty()) {
            first = depth;
        }
        int differing = 0, at = -1;
        for (size_t k = 0; k < depth.size(); ++k) {
            if (depth[k] != first[k]) {
                at = at < 0 ? static_cast<int>(k) : at;
                ++differing;
            }
        }
        EXPECT_EQ(differing, 0) << name << ": first at pixel " << at % kWidth << ", " << at / kWidth << ": "
                                << (at < 0 ? 0 : depth[at]) << " against " << (at < 0 ? 0 : first[at]);
        files.push_back(file);
    }
    if (system("command -v exrheader > /dev/null 2>&1") == 0) {
        for (const std::string& file : files) {
            const std::string header = Output("exrheader '" + file + "' 2>&1");
            EXPECT_NE(header.find("Z, 32-bit floating-point"), std::string::npos) << header;
            EXPECT_NE(header.find("(0 0) - (94 70)"), std::string::npos) << header;
        }
    } else {
        std::printf("exrheader is not installed: the files are not read by it\n");
    }
    for (size_t k = 1; k < files.size(); ++k) {
        EXPECT_TRUE(Contents(files[k]) == Contents(files[0])) << files[k];
    }
    if (qrtest::MagickReadsExr(Output("convert -list format 2>/dev/null"))) {
        for (size_t k = 1; k < files.size(); ++k) {
            const std::string metric =
                Output("compare -metric AE '" + files[0] + "' '" + files[k] + "' null: 2>&1");
            EXPECT_EQ(std::atof(metric.c_str()), 0) << metric;
        }
        // The comparison sees depth: one pixel moved by a unit counts as one differing pixel.
        std::vector<float> moved = first;
        moved[kWidth * 30 + 40] += 1;
        qrtest::WriteDepthExr(dir + "/moved.exr", kWidth, kHeight, moved, 32);
        const std::string metric =
            Output("compare -metric AE '" + files[0] + "' '" + dir + "/moved.exr' null: 2>&1");
        EXPECT_EQ(std::atof(metric.c_str()), 1) << metric;
    } else {
        std::printf("ImageMagick reads no OpenEXR here: compare -metric AE is left out\n");
    }
}
