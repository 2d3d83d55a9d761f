// One 10^6-triangle mesh (a 500 x 1,000 grid displaced by z = 0.5 sin(0.7x) cos(0.9y)) in our
// uniform grid, bounding-volume hierarchy and kd-tree and in Embree, in one run: build times (Embree
// on a one-thread device), then coherent primary rays (a downward orthographic grid), incoherent rays
// (random directions from points on the surface, limited to 5 units) and shadow rays (from points on
// the surface to one light; our any-hit query, Embree's rtcOccluded1) per second on 1, 2 and 4
// threads. Medians of the runs (5 by default). Printed per thread count: every rate, each of ours as a
// share of the kd-tree's and of Embree's, and the scaling T1 / (n Tn) of each; and the tree's deepest
// leaf, which bounds the traversal stack (depth + 2 entries). Then the same for a clustered scene: 10^5
// triangles on a lumpy ball of radius 1 in an otherwise empty box 100 times wider (two specks at its
// corners), where the grid's cells are mostly empty, on a sixteenth of the rays. Then the shading queries over the kd-tree:
// `visibility` along the shadow rays and `trace` along the primary rays (opaque surfaces answering
// black), each beside the bare kd-tree query and Embree (rtcOccluded1, rtcIntersect1) on the same rays.
//
//   build/bin/raytrace_kernel_bench [runs] [rays per set, 524288 by default]
#include "raytrace/QRAX_HBVO.h"
#include "raytrace/QRAX_KdTree.h"
#include "raytrace/QRAX_Triangle.h"
#include "raytrace/QRAX_VoxelScene.h"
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
unsigned kRays = 1u << 19;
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

    QRAX_Vector3 Point(unsigned k) const
    {
        return {vertices[3 * k], vertices[3 * k + 1], vertices[3 * k + 2]};
    }
    void AddTriangle(unsigned k0, unsigned k1, unsigned k2)
    {
        const QRAX_Vector3 up{0, 0, 1}, p0 = Point(k0), p1 = Point(k1), p2 = Point(k2);
        indices.insert(indices.end(), {k0, k1, k2});
        triangles.push_back(std::make_unique<QRAX_Triangle>(
            p0, p1, p2, QRAX_Vector2{0, 0}, QRAX_Vector2{1, 0}, QRAX_Vector2{0, 1}, up, up, up, p0, p1, p2, 0,
            static_cast<int>(triangles.size()) + 1));
        pointers.push_back(triangles.back().get());
    }
    // The box of all triangles, as a frame passes it to the grid.
    QRAX_AABox Box() const
    {
        QRAX_AABox box;
        for (const QRAX_Primitive* p : pointers) {
            box.unify(p->boundingBox());
        }
        return box;
    }
};

Mesh MakeMesh()
{
    Mesh mesh;
    for (int j = 0; j <= kRows; ++j) {
        for (int i = 0; i <= kColumns; ++i) {
            const float x = static_cast<float>(i) * kStep, y = static_cast<float>(j) * kStep;
            mesh.vertices.insert(mesh.vertices.end(), {x, y, Height(x, y)});
        }
    }
    for (int j = 0; j < kRows; ++j) {
        for (int i = 0; i < kColumns; ++i) {
            const unsigned a = static_cast<unsigned>(j * (kColumns + 1) + i), b = a + 1, c = a + kColumns + 1,
                           d = c + 1;
            mesh.AddTriangle(a, b, d);
            mesh.AddTriangle(a, d, c);
        }
    }
    return mesh;
}

// The clustered scene: a ball of radius about 1 around (0, 0, 0), its surface a 224 x 224 grid of
// latitude and longitude displaced by a few bumps, and two specks at (-50, -50, -50) and (50, 50, 50).
constexpr int kBallSide = 224;
constexpr float kClusterBox = 50;

QRAX_Vector3 BallPoint(int i, int j)
{
    const float theta = 3.14159265f * (static_cast<float>(j) + 0.5f) / (kBallSide + 1);
    const float phi = 6.2831853f * static_cast<float>(i) / kBallSide;
    const float r = 1 + 0.15f * std::sin(3 * phi) * std::sin(2 * theta) + 0.05f * std::cos(7 * theta);
    return {r * std::sin(theta) * std::cos(phi), r * std::sin(theta) * std::sin(phi), r * std::cos(theta)};
}

Mesh MakeCluster()
{
    Mesh mesh;
    for (int j = 0; j < kBallSide; ++j) {
        for (int i = 0; i < kBallSide; ++i) {
            const QRAX_Vector3 p = BallPoint(i, j);
            mesh.vertices.insert(mesh.vertices.end(), {p.x, p.y, p.z});
        }
    }
    for (int j = 0; j + 1 < kBallSide; ++j) {
        for (int i = 0; i < kBallSide; ++i) {
            const unsigned a = static_cast<unsigned>(j * kBallSide + i),
                           b = static_cast<unsigned>(j * kBallSide + (i + 1) % kBallSide), c = a + kBallSide,
                           d = b + kBallSide;
            mesh.AddTriangle(a, b, d);
            mesh.AddTriangle(a, d, c);
        }
    }
    for (float corner : {-kClusterBox, kClusterBox}) {
        const unsigned k = static_cast<unsigned>(mesh.vertices.size() / 3);
        mesh.vertices.insert(mesh.vertices.end(),
                             {corner, corner, corner, corner + 0.01f * (corner < 0 ? 1 : -1), corner, corner,
                              corner, corner + 0.01f * (corner < 0 ? 1 : -1), corner});
        mesh.AddTriangle(k, k + 1, k + 2);
    }
    return mesh;
}

struct RaySet {
    const char* name;
    std::vector<QRAX_Vector3> origins, directions;
    std::vector<float> limits;  // farthest distance, in units of the direction's length
    bool shadow;
};

// The three sets, empty.
std::vector<RaySet> NewRaySets()
{
    std::vector<RaySet> sets(3);
    sets[0].name = "coherent primary";
    sets[1].name = "incoherent";
    sets[2].name = "shadow";
    sets[2].shadow = true;
    return sets;
}

// One ray of each set: straight down from `above`; from the surface point p along `direction` for 5
// units; from p to the light.
void AddRays(std::vector<RaySet>& sets, const QRAX_Vector3& above, const QRAX_Vector3& p,
             const QRAX_Vector3& direction, const QRAX_Vector3& light)
{
    sets[0].origins.push_back(above);
    sets[0].directions.push_back({0, 0, -1});
    sets[0].limits.push_back(1e9f);
    sets[1].origins.push_back(p);
    sets[1].directions.push_back(direction);
    sets[1].limits.push_back(5);
    sets[2].origins.push_back(p);
    sets[2].directions.push_back(light - p);
    sets[2].limits.push_back(1);
}

// Primary rays down on the ball, incoherent rays from its surface and shadow rays to one light; a
// sixteenth of the main sets' count, as the grid tests most of the ball's triangles per ray.
std::vector<RaySet> MakeClusterRays()
{
    const unsigned count = kRays / 16, side = 1u << 5;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> signedUnit(-1, 1);
    std::uniform_int_distribution<int> cell(0, kBallSide - 1);
    std::vector<RaySet> sets = NewRaySets();
    for (unsigned k = 0; k < count; ++k) {
        const float x = (static_cast<float>(k % side) + 0.5f) * 2.6f / side - 1.3f;
        const float y = (static_cast<float>(k / side) + 0.5f) * 2.6f / (count / side) - 1.3f;
        const QRAX_Vector3 p = BallPoint(cell(random), cell(random)) * 1.001f;
        AddRays(sets, {x, y, 10}, p, Normalize({signedUnit(random), signedUnit(random), signedUnit(random)}),
                {20, 30, 40});
    }
    return sets;
}

std::vector<RaySet> MakeRays()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0, 1), signedUnit(-1, 1);
    const float width = kColumns * kStep, height = kRows * kStep;
    std::vector<RaySet> sets = NewRaySets();
    const unsigned side = 1u << 9;  // 512 x 1,024 grid of primary rays
    for (unsigned k = 0; k < kRays; ++k) {
        const float x = (static_cast<float>(k % side) + 0.5f) * width / side;
        const float y = (static_cast<float>(k / side) + 0.5f) * height / (kRays / side);
        const float sx = unit(random) * width, sy = unit(random) * height;
        const QRAX_Vector3 p{sx, sy, Height(sx, sy) + 0.01f};
        AddRays(sets, {x, y, 10}, p, Normalize({signedUnit(random), signedUnit(random), signedUnit(random)}),
                kLight);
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

// Embree's scene of a mesh on a device, released with it.
struct EmbreeScene {
    EmbreeScene(const Mesh& mesh, const char* config)
    {
        device = rtcNewDevice(config);
        scene = rtcNewScene(device);
        RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
        rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, mesh.vertices.data(), 0,
                                   3 * sizeof(float), mesh.vertices.size() / 3);
        rtcSetSharedGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, mesh.indices.data(), 0,
                                   3 * sizeof(unsigned), mesh.indices.size() / 3);
        rtcCommitGeometry(g);
        rtcAttachGeometry(scene, g);
        rtcReleaseGeometry(g);
        rtcCommitScene(scene);
    }
    ~EmbreeScene()
    {
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
    }
    EmbreeScene(const EmbreeScene&) = delete;
    EmbreeScene& operator=(const EmbreeScene&) = delete;

    RTCDevice device;
    RTCScene scene;
};

void TraceEmbree(RTCScene scene, const RaySet& set, size_t k)
{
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
}

// Our query of one ray: the nearest hit, or any hit for a shadow ray.
void TraceOurs(const QRAX_Accelerator& accelerator, const RaySet& set, size_t k)
{
    const QRAX_Ray ray(set.origins[k], set.directions[k]);
    QRAX_RayIntersection hit = QRAX_RayIntersection::Start(ray);
    hit.t = set.limits[k];
    if (set.shadow) {
        accelerator.testRayIntersect(hit);
    } else {
        accelerator.rayIntersect(hit);
    }
}

// Our three accelerators over one mesh, with their median build times.
struct Accelerators {
    QRAX_VoxelScene grid;
    QRAX_HBVO hierarchy;
    std::unique_ptr<QRAX_KdTree> tree;
    double buildSeconds[3] = {0, 0, 0};  // grid, hierarchy, kd-tree

    const QRAX_Accelerator* At(int i) const
    {
        return i == 0   ? static_cast<const QRAX_Accelerator*>(&grid)
               : i == 1 ? static_cast<const QRAX_Accelerator*>(&hierarchy)
                        : tree.get();
    }
};
const char* const kNames[4] = {"grid", "hierarchy", "kd-tree", "Embree"};

bool Build(const Mesh& mesh, int runs, Accelerators& built, double& embreeSeconds)
{
    const auto** primitives = const_cast<const QRAX_Primitive**>(mesh.pointers.data());
    const unsigned count = static_cast<unsigned>(mesh.pointers.size());
    const QRAX_AABox box = mesh.Box();
    std::vector<double> times[4];
    for (int r = 0; r < runs; ++r) {
        double start = Now();
        built.grid.init(primitives, count, box, 0, QRAX_VoxelScene::kSearchedCells);
        times[0].push_back(Now() - start);
        start = Now();
        built.hierarchy.init(primitives, count);
        times[1].push_back(Now() - start);
        auto t = std::make_unique<QRAX_KdTree>();
        start = Now();
        if (!t->Build(primitives, count)) {
            std::fprintf(stderr, "kd-tree build failed\n");
            return false;
        }
        times[2].push_back(Now() - start);
        built.tree = std::move(t);
        start = Now();
        {
            EmbreeScene peer(mesh, "threads=1");
        }
        times[3].push_back(Now() - start);
    }
    for (int i = 0; i < 3; ++i) {
        built.buildSeconds[i] = Median(times[i]);
    }
    embreeSeconds = Median(times[3]);
    std::printf(
        "build: grid %.3f s (%d x %d x %d cells), hierarchy %.3f s, kd-tree %.3f s (deepest leaf %u, "
        "stack <= %u), Embree (one thread) %.3f s; grid/kd %.2f, hierarchy/kd %.2f, kd/Embree %.2f\n",
        built.buildSeconds[0], built.grid.nx, built.grid.ny, built.grid.nz, built.buildSeconds[1],
        built.buildSeconds[2], DeepestLeaf(*built.tree), DeepestLeaf(*built.tree) + 2, embreeSeconds,
        built.buildSeconds[0] / built.buildSeconds[2], built.buildSeconds[1] / built.buildSeconds[2],
        built.buildSeconds[2] / embreeSeconds);
    return true;
}

// Every ray set through the three accelerators and Embree on 1, 2 and 4 threads.
void MeasureRays(const Accelerators& built, RTCScene peer, const std::vector<RaySet>& sets, int runs,
                 const std::vector<unsigned>& threadCounts)
{
    for (const RaySet& set : sets) {
        double single[4] = {0, 0, 0, 0};
        for (unsigned threads : threadCounts) {
            // The structures take turns within each run, so that a change of the machine's load
            // during the runs falls on all four alike rather than on whichever ran then.
            std::vector<double> times[4];
            for (int r = 0; r < runs; ++r) {
                for (int a = 0; a < 4; ++a) {
                    if (a < 3) {
                        const QRAX_Accelerator& accelerator = *built.At(a);
                        times[a].push_back(TraceOnThreads(
                            set, threads, [&](const RaySet& s, size_t k) { TraceOurs(accelerator, s, k); }));
                    } else {
                        times[a].push_back(TraceOnThreads(
                            set, threads, [&](const RaySet& s, size_t k) { TraceEmbree(peer, s, k); }));
                    }
                }
            }
            double seconds[4];
            for (int a = 0; a < 4; ++a) {
                seconds[a] = Median(times[a]);
                if (threads == threadCounts.front()) {
                    single[a] = seconds[a];
                }
            }
            std::printf("%-17s %u thread(s) M rays/s:", set.name, threads);
            for (int a = 0; a < 4; ++a) {
                std::printf(" %s %.3f", kNames[a], set.origins.size() / seconds[a] * 1e-6);
            }
            std::printf("; of kd-tree: grid %.2f, hierarchy %.2f; kd/Embree %.2f; scaling",
                        seconds[2] / seconds[0], seconds[2] / seconds[1], seconds[3] / seconds[2]);
            for (int a = 0; a < 4; ++a) {
                std::printf(" %s %.2f", kNames[a], single[a] / (threads / threadCounts.front() * seconds[a]));
            }
            std::printf("\n");
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (argc > 2) {
        kRays = std::max(1024u, static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) / 512 * 512);
    }
    Mesh mesh = MakeMesh();
    const unsigned count = static_cast<unsigned>(mesh.pointers.size());
    std::printf("%u triangles, %u rays per set, medians of %d\n", count, kRays, runs);
    Accelerators built;
    double embreeBuild = 0;
    if (!Build(mesh, runs, built, embreeBuild)) {
        return 1;
    }
    const std::unique_ptr<QRAX_KdTree>& tree = built.tree;

    // Embree's scene for the queries, on a device with its default threads.
    EmbreeScene peer(mesh, nullptr);
    RTCScene scene = peer.scene;
    const std::vector<RaySet> sets = MakeRays();
    MeasureRays(built, scene, sets, runs, {1, 2, 4});

    {
        Mesh cluster = MakeCluster();
        std::printf("clustered: %zu triangles on a ball of radius 1 in a box of side %.0f, %u rays per set\n",
                    cluster.pointers.size(), 2 * kClusterBox, kRays / 16);
        Accelerators clustered;
        double clusterEmbree = 0;
        if (!Build(cluster, runs, clustered, clusterEmbree)) {
            return 1;
        }
        EmbreeScene clusterPeer(cluster, nullptr);
        MeasureRays(clustered, clusterPeer.scene, MakeClusterRays(), runs, {1, 4});
    }

    auto ours = [&](const RaySet& set, size_t k) { TraceOurs(*tree, set, k); };
    auto embree = [&](const RaySet& set, size_t k) { TraceEmbree(scene, set, k); };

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

    return 0;
}
