// One 10^6-triangle mesh (a 500 x 1,000 grid displaced by z = 0.5 sin(0.7x) cos(0.9y)) in our
// kd-tree and in Embree, in one run: build time (Embree on a one-thread device), then coherent
// primary rays (a downward orthographic grid), incoherent rays (random directions from points on
// the surface, limited to 5 units) and shadow rays (from points on the surface to one light) per
// second on 1, 2 and 4 threads. Medians of the runs (5 by default). Printed per thread count: both
// rates, our share of Embree's, and the scaling T1 / (n Tn) of each; and the tree's deepest leaf,
// which bounds the traversal stack (depth + 2 entries). Then the shading queries over the same tree:
// `visibility` along the shadow rays and `trace` along the primary rays (opaque surfaces answering
// black), each beside the bare kd-tree query and Embree (rtcOccluded1, rtcIntersect1) on the same rays.
//
//   build/bin/raytrace_kernel_bench [runs]
#include "raytrace/QRAX_KdTree.h"
#include "raytrace/QRAX_Triangle.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_RayQueries.h"
#include "raytrace/QR_World.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <embree3/rtcore.h>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int kColumns = 500, kRows = 1000;
constexpr float kStep = 0.1f;
constexpr unsigned kRays = 1u << 19;
const QRAX_Vector3 kLight{25, 50, 40};

float Height(float x, float y)
{
    return 0.5f * std::sin(0.7f * x) * std::cos(0.9f * y);
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Mesh {
    std::vector<float> vertices;    // x, y, z per grid point
    std::vector<unsigned> indices;  // three per triangle
    std::vector<std::unique_ptr<QRAX_Triangle>> triangles;
    std::vector<const QRAX_Primitive*> pointers;
};

Mesh MakeMesh()
{
    Mesh mesh;
    const QRAX_Vector3 up{0, 0, 1};
    for (int j = 0; j <= kRows; ++j) {
        for (int i = 0; i <= kColumns; ++i) {
            const float x = static_cast<float>(i) * kStep, y = static_cast<float>(j) * kStep;
            mesh.vertices.insert(mesh.vertices.end(), {x, y, Height(x, y)});
        }
    }
    auto point = [&](unsigned k) {
        return QRAX_Vector3{mesh.vertices[3 * k], mesh.vertices[3 * k + 1], mesh.vertices[3 * k + 2]};
    };
    for (int j = 0; j < kRows; ++j) {
        for (int i = 0; i < kColumns; ++i) {
            const unsigned a = static_cast<unsigned>(j * (kColumns + 1) + i), b = a + 1, c = a + kColumns + 1,
                           d = c + 1;
            const unsigned corners[2][3] = {{a, b, d}, {a, d, c}};
            for (const auto& tri : corners) {
                mesh.indices.insert(mesh.indices.end(), {tri[0], tri[1], tri[2]});
                const QRAX_Vector3 p0 = point(tri[0]), p1 = point(tri[1]), p2 = point(tri[2]);
                mesh.triangles.push_back(std::make_unique<QRAX_Triangle>(
                    p0, p1, p2, QRAX_Vector2{0, 0}, QRAX_Vector2{1, 0}, QRAX_Vector2{0, 1}, up, up, up, p0,
                    p1, p2, 0, static_cast<int>(mesh.triangles.size()) + 1));
                mesh.pointers.push_back(mesh.triangles.back().get());
            }
        }
    }
    return mesh;
}

struct RaySet {
    const char* name;
    std::vector<QRAX_Vector3> origins, directions;
    std::vector<float> limits;  // farthest distance, in units of the direction's length
    bool shadow;
};

std::vector<RaySet> MakeRays()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0, 1), signedUnit(-1, 1);
    const float width = kColumns * kStep, height = kRows * kStep;
    std::vector<RaySet> sets(3);
    sets[0].name = "coherent primary";
    sets[1].name = "incoherent";
    sets[2].name = "shadow";
    sets[2].shadow = true;
    const unsigned side = 1u << 9;  // 512 x 1,024 grid of primary rays
    for (unsigned k = 0; k < kRays; ++k) {
        const float x = (static_cast<float>(k % side) + 0.5f) * width / side;
        const float y = (static_cast<float>(k / side) + 0.5f) * height / (kRays / side);
        sets[0].origins.push_back({x, y, 10});
        sets[0].directions.push_back({0, 0, -1});
        sets[0].limits.push_back(1e9f);

        const float sx = unit(random) * width, sy = unit(random) * height;
        const QRAX_Vector3 p{sx, sy, Height(sx, sy) + 0.01f};
        sets[1].origins.push_back(p);
        sets[1].directions.push_back(Normalize({signedUnit(random), signedUnit(random), signedUnit(random)}));
        sets[1].limits.push_back(5);

        sets[2].origins.push_back(p);
        sets[2].directions.push_back(kLight - p);
        sets[2].limits.push_back(1);
    }
    return sets;
}

// Wall seconds to trace the set's rays split over `threads` threads.
template <typename Trace>
double TraceOnThreads(const RaySet& set, unsigned threads, const Trace& trace)
{
    std::vector<std::thread> pool;
    const double start = Now();
    for (unsigned n = 0; n < threads; ++n) {
        pool.emplace_back([&, n]() {
            const size_t begin = set.origins.size() * n / threads,
                         end = set.origins.size() * (n + 1) / threads;
            for (size_t k = begin; k < end; ++k) {
                trace(set, k);
            }
        });
    }
    for (std::thread& t : pool) {
        t.join();
    }
    return Now() - start;
}

unsigned DeepestLeaf(const QRAX_KdTree& tree)
{
    unsigned deepest = 0;
    std::vector<std::pair<const QRAX_KdNode*, unsigned>> pending{{tree.Root(), 0}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        if (!node->IsLeaf()) {
            pending.push_back({tree.LowerChild(node), depth + 1});
            pending.push_back({tree.UpperChild(node), depth + 1});
        }
    }
    return deepest;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    Mesh mesh = MakeMesh();
    const unsigned count = static_cast<unsigned>(mesh.pointers.size());
    std::printf("%u triangles, %u rays per set, medians of %d\n", count, kRays, runs);

    std::vector<double> oursBuild, embreeBuild;
    std::unique_ptr<QRAX_KdTree> tree;
    for (int r = 0; r < runs; ++r) {
        auto t = std::make_unique<QRAX_KdTree>();
        const double start = Now();
        if (!t->Build(mesh.pointers.data(), count)) {
            std::fprintf(stderr, "kd-tree build failed\n");
            return 1;
        }
        oursBuild.push_back(Now() - start);
        tree = std::move(t);
    }
    RTCDevice buildDevice = rtcNewDevice("threads=1");
    for (int r = 0; r < runs; ++r) {
        const double start = Now();
        RTCScene scene = rtcNewScene(buildDevice);
        RTCGeometry g = rtcNewGeometry(buildDevice, RTC_GEOMETRY_TYPE_TRIANGLE);
        rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, mesh.vertices.data(), 0,
                                   3 * sizeof(float), mesh.vertices.size() / 3);
        rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, mesh.indices.data(), 0,
                                   3 * sizeof(unsigned), count);
        rtcCommitGeometry(g);
        rtcAttachGeometry(scene, g);
        rtcReleaseGeometry(g);
        rtcCommitScene(scene);
        embreeBuild.push_back(Now() - start);
        rtcReleaseScene(scene);
    }
    rtcReleaseDevice(buildDevice);
    std::printf("build: ours %.3f s, Embree (one thread) %.3f s, ratio %.2f; deepest leaf %u (stack <= %u)\n",
                Median(oursBuild), Median(embreeBuild), Median(oursBuild) / Median(embreeBuild),
                DeepestLeaf(*tree), DeepestLeaf(*tree) + 2);

    // Embree's scene for the queries, on a device with its default threads.
    RTCDevice device = rtcNewDevice(nullptr);
    RTCScene scene = rtcNewScene(device);
    RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, mesh.vertices.data(), 0,
                               3 * sizeof(float), mesh.vertices.size() / 3);
    rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, mesh.indices.data(), 0,
                               3 * sizeof(unsigned), count);
    rtcCommitGeometry(g);
    rtcAttachGeometry(scene, g);
    rtcReleaseGeometry(g);
    rtcCommitScene(scene);

    const std::vector<RaySet> sets = MakeRays();
    auto ours = [&](const RaySet& set, size_t k) {
        const QRAX_Ray ray(set.origins[k], set.directions[k]);
        QRAX_RayIntersection hit = QRAX_RayIntersection::Start(ray);
        hit.t = set.limits[k];
        tree->rayIntersect(hit);
    };
    auto embree = [&](const RaySet& set, size_t k) {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        const QRAX_Vector3 o = set.origins[k], d = set.directions[k];
        if (set.shadow) {
            RTCRay ray{};
            ray.org_x = o.x, ray.org_y = o.y, ray.org_z = o.z;
            ray.dir_x = d.x, ray.dir_y = d.y, ray.dir_z = d.z;
            ray.tnear = 1e-4f;
            ray.tfar = set.limits[k];
            ray.mask = 0xFFFFFFFF;
            rtcOccluded1(scene, &context, &ray);
        } else {
            RTCRayHit rh{};
            rh.ray.org_x = o.x, rh.ray.org_y = o.y, rh.ray.org_z = o.z;
            rh.ray.dir_x = d.x, rh.ray.dir_y = d.y, rh.ray.dir_z = d.z;
            rh.ray.tnear = 0;
            rh.ray.tfar = set.limits[k];
            rh.ray.mask = 0xFFFFFFFF;
            rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            rtcIntersect1(scene, &context, &rh);
        }
    };
    for (const RaySet& set : sets) {
        double ours1 = 0, embree1 = 0;
        for (unsigned threads : {1u, 2u, 4u}) {
            std::vector<double> o, e;
            for (int r = 0; r < runs; ++r) {
                o.push_back(TraceOnThreads(set, threads, ours));
                e.push_back(TraceOnThreads(set, threads, embree));
            }
            const double to = Median(o), te = Median(e);
            if (threads == 1) {
                ours1 = to;
                embree1 = te;
            }
            std::printf(
                "%-17s %u thread(s): ours %.2f M rays/s, Embree %.2f M rays/s, ours/Embree %.2f; "
                "scaling ours %.2f, Embree %.2f\n",
                set.name, threads, kRays / to * 1e-6, kRays / te * 1e-6, te / to, ours1 / (threads * to),
                embree1 / (threads * te));
        }
    }

    // The shading queries: one world per thread over the shared tree, one opaque attribute record
    // without a material, so a hit answers the caller's black.
    std::vector<std::unique_ptr<QR_World>> worlds;
    std::vector<QRAX_Primitive*> primitives(mesh.pointers.size());
    for (size_t i = 0; i < primitives.size(); ++i) {
        primitives[i] = const_cast<QRAX_Primitive*>(mesh.pointers[i]);
    }
    for (int w = 0; w < 4; ++w) {
        auto world = std::make_unique<QR_World>();
        if (world->attributes == nullptr || world->attributes->array.Alloc(1) != 0) {
            std::fprintf(stderr, "world set-up failed\n");
            return 1;
        }
        world->attributes->array.At(0)->flags = QR_ATTRIBUTE_IN_SHADOWS;
        world->primitives = primitives.data();
        world->primitiveCount = static_cast<int32_t>(count);
        world->rayAccelerator = 3;
        world->accelerator = tree.get();
        world->maxRayDepth = 4;
        world->rayBias = 0.6f;
        world->shadowBias = 0.03f;
        world->displayMode = 1;
        world->privateGlobals.currentObjectId = -1;
        world->privateGlobals.globals.Ci = {0, 0, 0};
        world->privateGlobals.globals.Oi = {1, 1, 1};
        worlds.push_back(std::move(world));
    }
    // Threads take worlds by the first ray of their share.
    auto worldFor = [&](const RaySet& set, size_t k, unsigned threads) {
        return worlds[std::min<size_t>(3, k * threads / set.origins.size())].get();
    };
    auto point = [](const QRAX_Vector3& v) { return QR_point3{v.x, v.y, v.z}; };
    struct Layer {
        const RaySet* set;
        const char* name;
        const char* peer;
    };
    const Layer layers[] = {{&sets[2], "visibility", "rtcOccluded1"}, {&sets[0], "trace", "rtcIntersect1"}};
    for (const Layer& layer : layers) {
        const RaySet& set = *layer.set;
        const bool isVisibility = layer.set == &sets[2];
        for (unsigned threads : {1u, 2u, 4u}) {
            auto query = [&](const RaySet& s, size_t k) {
                QR_World* world = worldFor(s, k, threads);
                const QR_point3 o = point(s.origins[k]), d = point(s.directions[k]);
                if (isVisibility) {
                    visibility(world, o, {o.x + d.x, o.y + d.y, o.z + d.z});
                } else {
                    QR_point3 P = o, host = o;
                    QR_rgbColor opacity;
                    trace(world, &P, d, &host, &opacity);
                }
            };
            std::vector<double> q, o, e;
            for (int r = 0; r < runs; ++r) {
                q.push_back(TraceOnThreads(set, threads, query));
                o.push_back(TraceOnThreads(set, threads, ours));
                e.push_back(TraceOnThreads(set, threads, embree));
            }
            const double tq = Median(q), to = Median(o), te = Median(e);
            std::printf(
                "%-10s %u thread(s): query %.3f M/s, bare kd-tree %.3f M rays/s (query/bare %.2f), "
                "Embree %s %.2f M rays/s\n",
                layer.name, threads, kRays / tq * 1e-6, kRays / to * 1e-6, to / tq, layer.peer,
                kRays / te * 1e-6);
        }
    }
    for (auto& world : worlds) {
        world->primitives = nullptr;
        world->primitiveCount = 0;
        world->accelerator = nullptr;
    }

    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
    return 0;
}
