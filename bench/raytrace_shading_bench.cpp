// Shading 10^6 points through a 64-node tree (a root, 8 inner nodes each read by two of the root's
// inputs, 55 leaves) with the node cache on, beside the same formula written as straight-line C++;
// clearing a 64-node tree's cache for one thread; random draws beside std::mt19937; improved noise
// beside Perlin's reference transcribed here; image-map lookups through the image node with each
// filtering choice beside bare pixmap lookups of the same footprints; ambient occlusion and indirect
// diffuse light per point of a room's floor with their caches on and off, on 1, 2 and 4 threads;
// every noise and pattern texture with a new node's inputs, per point, beside one improved noise;
// one and five light loops per point over eight uberlights with traced shadows in that room; the
// sphere-shadow view of the light-loop tests, and the same scene as a whole frame of the renderer,
// on 1, 2 and 4 threads beside povray +WT1/2/4 rendering the same scene at our 3 x 3 sampling
// (+A0.0 +AM1 +R3); the mirror sphere of the ray-node tests with "Quality" 1 (100 mirror rays a
// point) on 1, 2 and 4 threads beside povray's reflection with +A0.0 +R3 antialiasing; the standard
// material's surface node on the sphere-shadow view under eight lights beside one light loop a point
// and beside povray +WT1/2/4 at our sampling. Each povray figure comes with its children's CPU time
// and, as counters, wall and CPU time less an empty scene's, timed in the same run.
#include "QFImage/QFIMemoryBitmap.h"
#include "QFImage/QFIMipMap.h"
#include "QFImage/QFITextureCache.h"
#include "bench/povray_run.h"
#include "raytrace/QRAX_KdTree.h"
#include "raytrace/QRAX_Triangle.h"
#include "raytrace/QR_Gather.h"
#include "raytrace/QR_Indirect.h"
#include "raytrace/QR_IrradianceCache.h"
#include "raytrace/QR_LightLoop.h"
#include "raytrace/QR_Lights.h"
#include "raytrace/QR_Noise.h"
#include "raytrace/QR_Object.h"
#include "raytrace/QR_Objects.h"
#include "raytrace/QR_OcclusionCache.h"
#include "raytrace/QR_Platform.h"
#include "raytrace/QR_SFMT.h"
#include "raytrace/QR_World.h"
#include "raytrace/SMP_CellularNode.h"
#include "raytrace/SMP_Evaluate.h"
#include "raytrace/SMP_ImageNode.h"
#include "raytrace/SMP_KorvuSurface.h"
#include "raytrace/SMP_NoiseNodes.h"
#include "raytrace/SMP_PatternNodes.h"
#include "tests/raytrace/qr_lit_point.h"
#include "tests/raytrace/qr_mirror_sphere_scene.h"
#include "tests/raytrace/qr_sphere_shadow_scene.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int kNodes = 64;
constexpr int kInner = 8;
constexpr int kFirstLeaf = 1 + kInner;
constexpr int kLeaves = kNodes - kFirstLeaf;  // 55
constexpr int kPoints = 1000000;

// Leaf j: a wave over the shading point.
QR_rgbColor Leaf(QR_World* world, SMP_node* node, int32_t)
{
    const QR_ShadingGlobals& g = world->privateGlobals.globals;
    const float j = static_cast<float>(node - node->nodes - kFirstLeaf);
    const float v = std::sin(g.s * (j + 1) + g.t);
    return {v, v * 0.5f, -v};
}

// An inner node: the sum of its colour inputs.
QR_rgbColor Inner(QR_World* world, SMP_node* node, int32_t)
{
    QR_rgbColor c = {0, 0, 0};
    for (int32_t i = 0; i < node->inputSize; ++i) {
        const QR_rgbColor v = SMP_colorInput(world, node, i);
        c = {c.r + v.r, c.g + v.g, c.b + v.b};
    }
    return c;
}

// The root: per inner node, half its colour plus twice its channel mean.
QR_rgbColor Root(QR_World* world, SMP_node* node, int32_t)
{
    QR_rgbColor c = {0, 0, 0};
    for (int32_t k = 0; k < kInner; ++k) {
        const QR_rgbColor v = SMP_colorInput(world, node, 2 * k);
        const float f = SMP_floatInput(world, node, 2 * k + 1);
        c = {c.r + v.r + f, c.g + v.g + f, c.b + v.b + f};
    }
    return c;
}

struct Tree {
    std::vector<SMP_node> nodes = std::vector<SMP_node>(kNodes);
    std::vector<std::vector<SMP_input>> inputs = std::vector<std::vector<SMP_input>>(kNodes);

    Tree()
    {
        for (SMP_node& n : nodes) {
            n = SMP_node{};
            n.numNodes = kNodes;
            n.nodes = nodes.data();
            n.evaluator = Leaf;
        }
        nodes[0].evaluator = Root;
        for (int k = 0; k < kInner; ++k) {
            inputs[0].push_back({nullptr, SMP_INPUT_COLOR, 1 + k, 0, -1, {0.5f, 0.5f, 0.5f}, nullptr});
            inputs[0].push_back({nullptr, SMP_INPUT_FLOAT, 1 + k, 0, -1, {2, 0, 0}, nullptr});
            nodes[static_cast<size_t>(1 + k)].evaluator = Inner;
        }
        for (int j = 0; j < kLeaves; ++j) {
            inputs[static_cast<size_t>(1 + j / 7)].push_back(
                {nullptr, SMP_INPUT_COLOR, kFirstLeaf + j, 0, -1, {1, 1, 1}, nullptr});
        }
        for (int n = 0; n < kNodes; ++n) {
            nodes[static_cast<size_t>(n)].inputs = inputs[static_cast<size_t>(n)].data();
            nodes[static_cast<size_t>(n)].inputSize =
                static_cast<int32_t>(inputs[static_cast<size_t>(n)].size());
        }
    }
};

void SetPoint(QR_World* world, int p)
{
    world->privateGlobals.globals.s = static_cast<float>(p) * (1.0f / kPoints);
    world->privateGlobals.globals.t = static_cast<float>(p % 97) * 0.01f;
}

void BM_ShadingTree(benchmark::State& state)
{
    auto world = std::make_unique<QR_World>();
    Tree tree;
    world->privateGlobals.nodeCacheEnabled = 1;
    for (auto _ : state) {
        float sum = 0;
        for (int p = 0; p < kPoints; ++p) {
            SetPoint(world.get(), p);
            SMP_clearNodeCache(world.get(), tree.nodes.data(), 0);
            const QR_rgbColor c = Root(world.get(), tree.nodes.data(), 0);
            sum += c.r + c.g + c.b;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

// The same formula, each value computed once, as a hand-written shader would.
void BM_StraightLine(benchmark::State& state)
{
    auto world = std::make_unique<QR_World>();
    for (auto _ : state) {
        float sum = 0;
        for (int p = 0; p < kPoints; ++p) {
            SetPoint(world.get(), p);
            const QR_ShadingGlobals& g = world->privateGlobals.globals;
            QR_rgbColor inner[kInner] = {};
            for (int j = 0; j < kLeaves; ++j) {
                const float v = std::sin(g.s * (static_cast<float>(j) + 1) + g.t);
                QR_rgbColor& c = inner[j / 7];
                c = {c.r + v, c.g + v * 0.5f, c.b - v};
            }
            QR_rgbColor c = {0, 0, 0};
            for (const QR_rgbColor& v : inner) {
                const float f = static_cast<float>(static_cast<double>(v.r + v.g + v.b) / 3.0 * 2);
                c = {c.r + v.r * 0.5f + f, c.g + v.g * 0.5f + f, c.b + v.b * 0.5f + f};
            }
            sum += c.r + c.g + c.b;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

// Clearing the 64-node tree for one thread; items are nodes.
void BM_ClearNodeCache(benchmark::State& state)
{
    auto world = std::make_unique<QR_World>();
    Tree tree;
    world->threadIndex = 5;
    for (auto _ : state) {
        SMP_clearNodeCache(world.get(), tree.nodes.data(), 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}

constexpr int kDraws = 1000000;

void BM_GenRand32(benchmark::State& state)
{
    QR_SFMT generator;
    generator.init_gen_rand(1);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int i = 0; i < kDraws; ++i) {
            sum += generator.gen_rand32();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}

void BM_Mt19937(benchmark::State& state)
{
    std::mt19937 engine(1);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int i = 0; i < kDraws; ++i) {
            sum += static_cast<uint32_t>(engine());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}

// The renderer's float draw from a render's own generator.
void BM_PlatformRandom(benchmark::State& state)
{
    QR_SFMT generator;
    QR_platform_srandom(generator, 1);
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < kDraws; ++i) {
            sum += QR_platform_random(generator);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}

// Perlin's 2002 reference improved noise, in double as published.
struct ReferenceNoise {
    int p[512];
    ReferenceNoise()
    {
        // The published permutation, listed again so the peer shares no code with the renderer.
        static const int permutation[256] = {
            151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103,
            30,  69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,
            197, 62,  94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174,
            20,  125, 136, 171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231,
            83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143,
            54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169, 200, 196,
            135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250, 124,
            123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,
            182, 189, 28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101,
            155, 167, 43,  172, 9,   129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185,
            112, 104, 218, 246, 97,  228, 251, 34,  242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,
            51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,  181, 199, 106, 157, 184, 84,  204, 176,
            115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114, 67,  29,  24,  72,  243,
            141, 128, 195, 78,  66,  215, 61,  156, 180};
        for (int i = 0; i < 256; ++i) {
            p[i] = p[256 + i] = permutation[i];
        }
    }
    static double fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
    static double lerp(double t, double a, double b) { return a + t * (b - a); }
    static double grad(int hash, double x, double y, double z)
    {
        const int h = hash & 15;
        const double u = h < 8 ? x : y, v = h < 4 ? y : h == 12 || h == 14 ? x : z;
        return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
    }
    double noise(double x, double y, double z) const
    {
        const int X = static_cast<int>(std::floor(x)) & 255, Y = static_cast<int>(std::floor(y)) & 255,
                  Z = static_cast<int>(std::floor(z)) & 255;
        x -= std::floor(x);
        y -= std::floor(y);
        z -= std::floor(z);
        const double u = fade(x), v = fade(y), w = fade(z);
        const int A = p[X] + Y, AA = p[A] + Z, AB = p[A + 1] + Z, B = p[X + 1] + Y, BA = p[B] + Z,
                  BB = p[B + 1] + Z;
        return lerp(w,
                    lerp(v, lerp(u, grad(p[AA], x, y, z), grad(p[BA], x - 1, y, z)),
                         lerp(u, grad(p[AB], x, y - 1, z), grad(p[BB], x - 1, y - 1, z))),
                    lerp(v, lerp(u, grad(p[AA + 1], x, y, z - 1), grad(p[BA + 1], x - 1, y, z - 1)),
                         lerp(u, grad(p[AB + 1], x, y - 1, z - 1), grad(p[BB + 1], x - 1, y - 1, z - 1))));
    }
};

constexpr int kNoisePoints = 1000000;

QR_point3 NoisePoint(int i)
{
    return {static_cast<float>(i) * 0.0137f, static_cast<float>(i % 1000) * 0.0291f,
            static_cast<float>(i % 77) * 0.173f};
}

void BM_ImprovedNoise(benchmark::State& state)
{
    QR_noise_buildNoiseTables();
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < kNoisePoints; ++i) {
            sum += QR_noise_noise3_improved(NoisePoint(i));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kNoisePoints);
}

void BM_ReferenceImprovedNoise(benchmark::State& state)
{
    const ReferenceNoise reference;
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < kNoisePoints; ++i) {
            const QR_point3 q = NoisePoint(i);
            sum += reference.noise(q.x, q.y, q.z);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kNoisePoints);
}

// A 512 x 512 mip-mapped texture in a world's table with a texture cache, and 10^5 shading points
// with their footprints.
struct ImageScene {
    static constexpr int kLookups = 100000;
    std::unique_ptr<QR_World> world = std::make_unique<QR_World>();
    std::unique_ptr<QFIMipMap> mip;
    QFITextureCache cache;
    QR_pixMap map{};
    std::vector<float> s, t, du, dv;
    std::string folder;

    ImageScene()
    {
        char pattern[] = "/tmp/velmora-image-bench-XXXXXX";
        folder = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
        QFIMemoryBitmap32* bitmap = QFIMemoryBitmap32::Create(512, 512);
        uint8_t* pixels = bitmap->RawData();
        for (int i = 0; i < 512 * 512; ++i) {
            const int x = i % 512, y = i / 512;
            pixels[4 * i] = static_cast<uint8_t>(x ^ y);
            pixels[4 * i + 1] = static_cast<uint8_t>(x);
            pixels[4 * i + 2] = static_cast<uint8_t>(y);
            pixels[4 * i + 3] = 255;
        }
        QFImage* image = bitmap;
        mip.reset(QFIMipMap::ConvertFromQFImageChar(&image, (folder + "/bench.exr").c_str(), false));
        map.bounds = QR_Rect{0, 0, 512, 512};
        map.flags = QR_PIXMAP_MIPMAP;
        map.pixelData = mip.get();
        world->texturePixMaps[0] = &map;
        world->textureCount = 1;
        world->textureCache = &cache;
        world->raytracedNodesOn = true;
        world->rayQueryMode = 1;
        std::mt19937 random(38116);
        std::uniform_real_distribution<float> at(0, 1), width(0.0005f, 0.01f);
        for (int i = 0; i < kLookups; ++i) {
            s.push_back(at(random));
            t.push_back(at(random));
            du.push_back(width(random));
            dv.push_back(width(random));
        }
    }
    ~ImageScene()
    {
        world->texturePixMaps[0] = nullptr;
        world->textureCount = 0;
        world->textureCache = nullptr;
        map.pixelData = nullptr;
        std::remove((folder + "/bench.exr").c_str());
        rmdir(folder.c_str());
    }
};

void BM_ImageNode(benchmark::State& state)
{
    ImageScene scene;
    // A new node's inputs: texture 0, tiled (s, t), the filtering under test.
    SMP_input inputs[14] = {};
    const float constants[14] = {0, 0, 1, 1, 0, 0, 1, 4, 1, 0, 0, 0, 1, static_cast<float>(state.range(0))};
    for (int i = 0; i < 14; ++i) {
        inputs[i] = {nullptr, SMP_INPUT_FLOAT, -1, 0, -1, {constants[i], constants[i], constants[i]},
                     nullptr};
    }
    SMP_node node{};
    node.numNodes = 1;
    node.nodes = &node;
    node.inputSize = 14;
    node.inputs = inputs;
    QR_ShadingGlobals& g = scene.world->privateGlobals.globals;
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < ImageScene::kLookups; ++i) {
            g.s = scene.s[static_cast<size_t>(i)];
            g.t = scene.t[static_cast<size_t>(i)];
            g.du = scene.du[static_cast<size_t>(i)];
            g.dv = scene.dv[static_cast<size_t>(i)];
            sum += SMP_shadernode_image(scene.world.get(), &node, 0).g;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ImageScene::kLookups);
}

// The same footprints straight into the pixmap lookup, in the filter mode the node chooses.
void BM_BarePixMapLookup(benchmark::State& state)
{
    ImageScene scene;
    const int filtering = static_cast<int>(state.range(0));
    const int mode = filtering == 1 ? 0 : filtering == 2 ? 1 : 2;
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < ImageScene::kLookups; ++i) {
            QR_rgbColor c{0, 0, 0};
            float alpha = 0;
            const float Du = 511 * scene.du[static_cast<size_t>(i)],
                        Dv = 511 * scene.dv[static_cast<size_t>(i)];
            QR_pixMap_sampleRegion(&c, &alpha, scene.s[static_cast<size_t>(i)],
                                   scene.t[static_cast<size_t>(i)], Du, Dv, 1, 1, 1, 1, &scene.map,
                                   QR_point2{1, 1}, mode, &scene.cache);
            sum += c.g;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ImageScene::kLookups);
}

// ---- Ambient occlusion and indirect diffuse light through their caches ----

// Materials reached by the sampling rays count them: each ray's hit is shaded once (for opacity
// by ambient occlusion, for colour by indirect light), and every ray of the room hits.
thread_local long gRaysCast = 0;

QR_rgbColor CountedColour(QR_World* world, SMP_node*, int32_t)
{
    ++gRaysCast;
    return world->privateGlobals.globals.Cs;
}

void Quad(std::vector<QRAX_Triangle>& out, QRAX_Vector3 a, QRAX_Vector3 b, QRAX_Vector3 c, QRAX_Vector3 d,
          QRAX_Vector3 n)
{
    out.emplace_back(a, b, c, QRAX_Vector2{0, 0}, QRAX_Vector2{1, 0}, QRAX_Vector2{1, 1}, n, n, n, a, b, c, 0,
                     1);
    out.emplace_back(a, c, d, QRAX_Vector2{0, 0}, QRAX_Vector2{1, 1}, QRAX_Vector2{0, 1}, n, n, n, a, c, d, 0,
                     1);
}

// A closed room [-5, 5]^3 with a block standing on its floor, one see-through material of opacity
// 1, and a world per thread over the one kd-tree; the points are a 48 x 48 grid on the floor beside
// the block, one micropolygon (0.02) apart as a diced grid's vertices are. Points past the first
// grid lie in 15 more grids of the same kind tiling the floor away from the block, 4 x 4 in all.
struct Room {
    static constexpr int kSide = 48;
    std::vector<QRAX_Triangle> triangles;
    std::vector<QRAX_Primitive*> pointers;
    QRAX_KdTree tree;
    SMP_input inputs[2] = {};
    SMP_node nodes[2] = {};
    char names[2][8] = {"Color", "Opacity"};
    std::vector<std::unique_ptr<QR_World>> worlds;

    explicit Room(int threads)
    {
        const float h = 5;
        auto box = [this](QRAX_Vector3 lo, QRAX_Vector3 hi, float inward) {
            const QRAX_Vector3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z},
                                       {lo.x, hi.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z},
                                       {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
            Quad(triangles, c[0], c[1], c[2], c[3], {0, 0, inward});
            Quad(triangles, c[4], c[5], c[6], c[7], {0, 0, -inward});
            Quad(triangles, c[0], c[1], c[5], c[4], {0, inward, 0});
            Quad(triangles, c[3], c[2], c[6], c[7], {0, -inward, 0});
            Quad(triangles, c[0], c[3], c[7], c[4], {inward, 0, 0});
            Quad(triangles, c[1], c[2], c[6], c[5], {-inward, 0, 0});
        };
        box({-h, -h, -h}, {h, h, h}, 1);
        box({-1, -1, -h}, {1.5f, 2, -2}, -1);
        for (QRAX_Triangle& t : triangles) {
            pointers.push_back(&t);
        }
        tree.Build(const_cast<const QRAX_Primitive**>(pointers.data()),
                   static_cast<unsigned>(pointers.size()));
        const SMP_evaluatorFunction evaluators[2] = {SMP_shadernode_object, CountedColour};
        for (int i = 0; i < 2; ++i) {
            nodes[i].numNodes = 2;
            nodes[i].nodes = nodes;
            nodes[i].evaluator = evaluators[i];
            inputs[i] = {names[i], SMP_INPUT_COLOR, i == 0 ? 1 : -1, 0, -1, {1, 1, 1}, nullptr};
        }
        nodes[0].inputSize = 2;
        nodes[0].inputs = inputs;
        for (int t = 0; t < threads; ++t) {
            auto w = std::make_unique<QR_World>();
            w->attributes->array.Alloc(1);
            QR_Attribute* a = w->attributes->array.At(0);
            a->theColor = {0.6f, 0.5f, 0.4f};
            a->flags =
                QR_ATTRIBUTE_IN_SHADOWS | QR_ATTRIBUTE_CAN_BE_TRANSPARENT | QR_ATTRIBUTE_IN_REFLECTIONS;
            a->surface = {2, 0, nodes};
            w->primitives = pointers.data();
            w->primitiveCount = static_cast<int32_t>(pointers.size());
            w->rayAccelerator = 3;
            w->accelerator = &tree;
            w->maxRayDepth = 4;
            w->rayBias = 0.01f;
            w->raytracedNodesOn = true;
            w->rayQueryMode = 1;
            w->displayMode = 1;
            w->rasterResolution = {640, 480};
            w->minIrradianceSampleSize = 1.5f;
            w->maxIrradianceSampleSize = 15;
            w->threadIndex = t;
            QR_PrivateGlobals& pg = w->privateGlobals;
            pg.currentObjectId = -5;
            pg.renderStarted = true;
            pg.globals.Os = {1, 1, 1};
            worlds.push_back(std::move(w));
        }
    }
    ~Room()
    {
        for (auto& w : worlds) {
            w->attributes->array.At(0)->surface = {};
            w->accelerator = nullptr;
            w->primitives = nullptr;
            w->primitiveCount = 0;
        }
    }

    static void Point(QR_World* w, int k)
    {
        const int patch = k / (kSide * kSide), i = k % (kSide * kSide);
        FloorPoint(w, (3 - patch % 4) * kSide + i % kSide, (3 - patch / 4) * kSide + i / kSide);
    }

    // Column x, row y of the floor the 4 x 4 grids cover together (0 to 191; grid 0 is 144 to 191).
    static void FloorPoint(QR_World* w, int x, int y)
    {
        QR_ShadingGlobals& g = w->privateGlobals.globals;
        const float step = 0.02f, corner = -2 - 3 * step * kSide;
        g.P = {corner + step * x, corner + step * y, -5};
        g.N = g.Ng = {0, 0, 1};
        g.I = {0, 0, -1};
        g.dPdu = {1, 0, 0};
        g.dPdv = {0, 1, 0};
        g.uStep = g.vStep = 0.02;
        g.screen = {320, 240, 10};
    }
};

long ThreadCpuNanoseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000000000L + t.tv_nsec;
}

// The floor's points in the order the renderer shades them with the caches on: buckets of 32 x 32
// points (one micropolygon a pixel, the default bucket size) handed out in rows, one at a time to
// whichever thread is free, and in each bucket the sparse lattice of one point in 25 first (every
// fifth row and column back from the bucket's last) as its compositing does, then the rest in
// order. With the caches off the order changes nothing but the balance, so the one grid goes out a
// row of points at a time. Points are (x, y) of Room::FloorPoint over [first, first + side)^2.
std::vector<std::vector<std::pair<int, int>>> FloorBuckets(int first, int side, bool cached)
{
    const int across = cached ? 32 : side, down = cached ? 32 : 1;
    std::vector<std::vector<std::pair<int, int>>> buckets;
    for (int by = 0; by < side; by += down) {
        for (int bx = 0; bx < side; bx += across) {
            const int w = std::min(across, side - bx), h = std::min(down, side - by);
            std::vector<bool> done(static_cast<size_t>(w * h), false);
            std::vector<std::pair<int, int>> order;
            for (int y = h - 1; cached && y >= 0; y -= 5) {
                for (int x = w - 1; x >= 0; x -= 5) {
                    done[static_cast<size_t>(y * w + x)] = true;
                    order.emplace_back(first + bx + x, first + by + y);
                }
            }
            for (int i = 0; i < w * h; ++i) {
                if (!done[static_cast<size_t>(i)]) {
                    order.emplace_back(first + bx + i % w, first + by + i / w);
                }
            }
            buckets.push_back(std::move(order));
        }
    }
    return buckets;
}

// range(0): 0 ambient occlusion, 1 indirect light; range(1): caches off / on; range(2): threads.
// With the caches the points cover all 16 grids: on one grid the cache leaves indirect light so
// little to compute that starting the threads took most of the time.
void BM_HemisphereSampling(benchmark::State& state)
{
    const bool indirect = state.range(0) == 1, cached = state.range(1) == 1;
    const int threads = static_cast<int>(state.range(2));
    Room room(threads);
    const int side = Room::kSide * (cached ? 4 : 1);
    const int count = side * side;
    const auto buckets = FloorBuckets(4 * Room::kSide - side, side, cached);
    long rays = 0, served = 0, points = 0, busy = 0, longest = 0;
    for (auto _ : state) {
        const QR_bounds3 bounds = {{-5, -5, -5}, {5, 5, 5}};
        const float error = cached ? 0.2f : 0;
        QR_OcclusionCache* occlusion = QR_OcclusionCache::QR_CreateOcclusionCache(bounds, error);
        QR_IrradianceCache* irradiance = QR_IrradianceCache::QR_CreateIrradianceCache(bounds, error);
        std::atomic<long> cast{0}, free{0}, cpu{0}, slowest{0};
        std::atomic<size_t> nextBucket{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                const long start = ThreadCpuNanoseconds();
                QR_World* w = room.worlds[static_cast<size_t>(t)].get();
                w->maxAOError = w->maxError = error;
                w->occlusionCache = occlusion;
                w->irradianceCache = irradiance;
                long mine = 0, none = 0;
                float sum = 0;
                for (size_t b = nextBucket++; b < buckets.size(); b = nextBucket++) {
                    for (const auto& [x, y] : buckets[b]) {
                        Room::FloorPoint(w, x, y);
                        gRaysCast = 0;
                        QR_point3 V;
                        sum += indirect ? indirectDiffuse(w, 64, 0.01f, V).g
                                        : ambient_occlusion(w, 4, 20, 0.01f, 1);
                        mine += gRaysCast;
                        none += gRaysCast == 0 ? 1 : 0;
                    }
                }
                benchmark::DoNotOptimize(sum);
                cast += mine;
                free += none;
                const long own = ThreadCpuNanoseconds() - start;
                cpu += own;
                for (long seen = slowest; own > seen && !slowest.compare_exchange_weak(seen, own);) {}
                w->occlusionCache = nullptr;
                w->irradianceCache = nullptr;
            });
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
        QR_OcclusionCache::QR_DeleteOcclusionCache(occlusion);
        QR_IrradianceCache::QR_DeleteIrradianceCache(irradiance);
        rays += cast;
        served += free;
        busy += cpu;
        longest += slowest;
        points += count;
    }
    state.counters["rays/point"] = static_cast<double>(rays) / static_cast<double>(points);
    state.counters["hit rate"] = static_cast<double>(served) / static_cast<double>(points);
    // The workers' own processor time, all threads together: on a loaded machine it shows what the
    // threads cost each other apart from waiting for a processor.
    state.counters["thread cpu ms"] =
        1e-6 * static_cast<double>(busy) / static_cast<double>(state.iterations());
    // The busiest worker's processor time: the run's length on a machine with a processor free for
    // every thread, which the real time only shows on an idle one.
    state.counters["slowest thread cpu ms"] =
        1e-6 * static_cast<double>(longest) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(points);
}

// ---- Noise and pattern textures, a new node's inputs, 10^5 points each ----

struct PatternKind {
    const char* name;
    SMP_evaluatorFunction evaluator;
    std::vector<QR_rgbColor> inputs;  // constants in input order (numbers in the red channel)
};

const std::vector<PatternKind>& PatternKinds()
{
    auto n = [](float v) { return QR_rgbColor{v, 0, 0}; };
    static const std::vector<PatternKind> kinds = {
        {"fbm",
         SMP_shadernode_fbm,
         {n(1), n(0.5f), n(2.186f), n(8), n(4), n(4), n(4), n(0), n(0.5f), n(0.5f), n(1)}},
        {"fractal_sum", SMP_shadernode_fractalsum, {n(4), n(4), n(4), n(8), n(0.5f), n(0.5f), n(0.5f)}},
        {"clouds",
         SMP_shadernode_clouds,
         {{0, 0, 1}, {1, 1, 1}, n(1), n(6), n(0.2f), n(0.5f), n(0.6f), n(0), n(1)}},
        {"granite", SMP_shadernode_granite, {{1, 1, 1}, {0, 0, 0}, n(1), n(4), n(0.5f), n(0), n(1)}},
        {"marble", SMP_shadernode_marble, {{1, 1, 1}, {0, 0, 0}, n(1), n(1), n(0), n(1)}},
        {"cellular",
         SMP_shadernode_cellular,
         {{1, 1, 1}, n(1), {0, 0, 0}, n(1), n(1), n(1), n(1), n(0), n(1), n(0.5f), n(0), n(0), n(1)}},
        {"brick",
         SMP_shadernode_brick,
         {{1, 0, 0}, {1, 1, 1}, n(0.25f), n(0.08f), n(0.15f), n(0), n(0.035f), n(0), n(0), n(0), n(1)}},
        {"noise", SMP_shadernode_noise, {n(4), n(4), n(4), n(0), n(1)}},
        {"turbulence", SMP_shadernode_turbulence, {n(4), n(4), n(4), n(8), n(0), n(0.5f), n(0.5f), n(1)}},
        {"tile",
         SMP_shadernode_tile,
         {{0, 0, 1},
          n(1),
          {1, 0, 0},
          n(1),
          {1, 1, 1},
          n(0.1f),
          n(0.1f),
          n(0.01f),
          n(0),
          n(0.03f),
          n(0),
          n(0),
          n(0),
          n(1)}},
        {"spots", SMP_shadernode_spots, {{1, 0, 0}, {1, 1, 1}, n(4), n(0), n(0.25f), n(0), n(1)}},
        {"weave",
         SMP_shadernode_weave,
         {{1, 1, 1}, {1, 1, 1}, {0.2f, 0.2f, 0.2f}, n(1), n(1), n(1), n(0.65f), n(0.9f)}},
        {"wood", SMP_shadernode_wood, {{0.438f, 0.23f, 0.126f}, {0.357f, 0, 0}, n(1), n(1), n(0), n(1)}},
        {"wave2d", SMP_shadernode_wave2d, {n(0.5f), n(0.5f), n(2), n(0)}},
        {"wave3d", SMP_shadernode_wave3d, {n(1), n(1), n(1), n(2), n(0)}},
    };
    return kinds;
}

void BM_PatternNode(benchmark::State& state)
{
    constexpr int kPatternPoints = 100000;
    QR_noise_buildNoiseTables();
    const PatternKind& kind = PatternKinds()[static_cast<size_t>(state.range(0))];
    state.SetLabel(kind.name);
    std::vector<SMP_input> inputs;
    for (const QR_rgbColor& c : kind.inputs) {
        inputs.push_back({nullptr, SMP_INPUT_FLOAT, -1, 0, -1, c, nullptr});
    }
    SMP_node node{};
    node.numNodes = 1;
    node.nodes = &node;
    node.inputSize = static_cast<int32_t>(inputs.size());
    node.inputs = inputs.data();
    node.evaluator = kind.evaluator;
    auto world = std::make_unique<QR_World>();
    world->raytracedNodesOn = true;
    QR_ShadingGlobals& g = world->privateGlobals.globals;
    g.du = g.dv = 0.001;
    for (auto _ : state) {
        float sum = 0;
        for (int i = 0; i < kPatternPoints; ++i) {
            const QR_point3 p = NoisePoint(i);
            g.P = g.PRef = {p.x * 10, p.y * 10, p.z * 10};
            g.s = p.x * 0.1f;
            g.t = p.y * 0.1f;
            sum += kind.evaluator(world.get(), &node, 0).g;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPatternPoints);
}

// range(0) light loops per point over eight point-type uberlights with traced hard shadows in the
// room: the later loops replay the per-light cache, so five should cost little more than one.
void BM_LightLoop(benchmark::State& state)
{
    const int loops = static_cast<int>(state.range(0));
    Room room(1);
    QR_World* w = room.worlds[0].get();
    std::vector<QR_Light> lights(8);
    for (size_t i = 0; i < lights.size(); ++i) {
        QR_Light& l = lights[i];
        l = QR_Light{};
        l.isOn = 1;
        l.originalIntensity = 1;
        l.theColor = {1, 1, 1};
        l.from = {-4 + static_cast<float>(i), 3, 4};
        l.params_i[0] = QR_LIGHT_UBER;
        l.params_i[1] = -1;
        l.params_i[2] = QR_SHADOW_RAYTRACED;
        l.params_i[4] = 1;  // not a spot: no cone
        l.params_i[6] = 19;
        float* f = l.params_f;
        f[6] = f[16] = f[17] = 1e9f;  // cut-off and falloff ramp out of reach
        f[10] = f[14] = 1;
        f[12] = 0.2f;
    }
    w->lights = lights.data();
    w->lightCount = static_cast<int32_t>(lights.size());
    constexpr int kPoints = Room::kSide * Room::kSide;
    for (auto _ : state) {
        float sum = 0;
        for (int k = 0; k < kPoints; ++k) {
            Room::Point(w, k);
            QR_PrivateGlobals& pg = w->privateGlobals;
            pg.lightsDirty = 1;
            for (int loop = 0; loop < loops; ++loop) {
                while (illuminance(w, pg.globals.P)) {
                    sum += pg.ClShadowed.g * std::max(0.0f, pg.L.z);
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    w->lights = nullptr;
    w->lightCount = 0;
    state.SetItemsProcessed(state.iterations() * kPoints);
}

// Both sides of the sphere-shadow comparison run on 1, 2 and 4 threads, timed by the clock.
void OneTwoFourThreads(benchmark::internal::Benchmark* b)
{
    b->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
}

// The sphere-shadow scene's kd-tree with one world per thread over it, lit by `lights`; Render
// hands rows t, t + threads, ... of one frame to each thread.
struct SphereView {
    std::vector<QRAX_Triangle> triangles = qrsphere::FloorAndSphere();
    std::vector<QRAX_Primitive*> pointers;
    QRAX_KdTree tree;
    std::vector<std::unique_ptr<QR_World>> worlds;
    std::vector<unsigned char> rgb = std::vector<unsigned char>(qrsphere::kWidth * qrsphere::kHeight * 3);

    SphereView(int threads, std::vector<QR_Light>& lights)
    {
        for (QRAX_Triangle& t : triangles) {
            pointers.push_back(&t);
        }
        tree.Build(const_cast<const QRAX_Primitive**>(pointers.data()),
                   static_cast<unsigned>(pointers.size()));
        for (int t = 0; t < threads; ++t) {
            auto w = std::make_unique<QR_World>();
            w->attributes->array.Alloc(1);
            w->attributes->array.At(0)->flags = QR_ATTRIBUTE_IN_SHADOWS;
            w->primitives = pointers.data();
            w->primitiveCount = static_cast<int32_t>(pointers.size());
            w->rayAccelerator = 3;
            w->accelerator = &tree;
            w->maxRayDepth = 4;
            w->raytracedNodesOn = true;
            w->rayQueryMode = 1;
            w->displayMode = 1;
            w->threadIndex = t;
            w->lights = lights.data();
            w->lightCount = static_cast<int32_t>(lights.size());
            w->privateGlobals.currentObjectId = -5;
            worlds.push_back(std::move(w));
        }
    }
    SphereView(const SphereView&) = delete;
    SphereView& operator=(const SphereView&) = delete;
    ~SphereView()
    {
        for (auto& w : worlds) {
            w->lights = nullptr;
            w->lightCount = 0;
            w->accelerator = nullptr;
            w->primitives = nullptr;
            w->primitiveCount = 0;
        }
    }

    template <typename Rows>
    void Render(const Rows& rows)
    {
        const int threads = static_cast<int>(worlds.size());
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back(
                [&, t] { rows(worlds[static_cast<size_t>(t)].get(), t, threads, rgb.data()); });
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
        benchmark::DoNotOptimize(rgb.data());
    }
};

// The sphere-shadow view, rows going round range(0) threads, each in its own world over one tree.
void BM_SphereShadowView(benchmark::State& state)
{
    std::vector<QR_Light> lights = {qrsphere::Light(0, 19)};
    SphereView view(static_cast<int>(state.range(0)), lights);
    for (auto _ : state) {
        view.Render(qrsphere::RenderRows);
    }
}

// The same scene as a whole frame of the renderer: requests, dicing, the frame's kd-tree, buckets.
void BM_SphereShadowFrame(benchmark::State& state)
{
    std::vector<uint32_t> pixels;
    for (auto _ : state) {
        if (!qrsphere::RenderFrame(0, 1, static_cast<int>(state.range(0)), &pixels)) {
            state.SkipWithError("the frame did not render");
            break;
        }
    }
}

// Eight point lights with traced hard shadows on a ring above the scene, each an eighth as bright.
std::vector<QR_Light> EightLights()
{
    std::vector<QR_Light> lights;
    for (int i = 0; i < 8; ++i) {
        QR_Light l = qrsphere::Light(0, 19);
        const double a = 2 * M_PI * i / 8;
        l.from = {static_cast<float>(4 * std::cos(a)), static_cast<float>(4 * std::sin(a)), 6};
        l.originalIntensity = 0.125f;
        lights.push_back(l);
    }
    return lights;
}

// povray's copies of the eight lights.
std::string EightPovrayLights()
{
    std::string out;
    for (int i = 0; i < 8; ++i) {
        const double a = 2 * M_PI * i / 8;
        char line[160];
        std::snprintf(line, sizeof line, "light_source { <%.6f, 6, %.6f> color rgb 0.125 }\n",
                      4 * std::cos(a), 4 * std::sin(a));
        out += line;
    }
    return out;
}

// The sphere-shadow view under the eight lights, every point shaded by the standard material's
// "korvu" node with its defaults through the material root (five light loops a point), on
// range(0) threads.
void BM_KorvuSphereView(benchmark::State& state)
{
    std::vector<QR_Light> lights = EightLights();
    SphereView view(static_cast<int>(state.range(0)), lights);
    qrtest::Material korvu(SMP_shadernode_korvu, qrtest::KorvuInputs());
    for (auto _ : state) {
        view.Render([&](QR_World* w, int first, int step, unsigned char* rgb) {
            qrsphere::ShadeRows(w, first, step, rgb,
                                [&](QR_World* world, bool) { return korvu.Shade(world); });
        });
    }
}

// The same view and lights with one light loop a point (Lambert): the cost the korvu node's five
// loops are measured against.
void BM_OneLoopSphereView(benchmark::State& state)
{
    std::vector<QR_Light> lights = EightLights();
    SphereView view(static_cast<int>(state.range(0)), lights);
    for (auto _ : state) {
        view.Render(qrsphere::RenderRows);
    }
}

// Renders `scene` with povray at `options` and +WT range(0) on every iteration. Beside the time,
// counters give povray's CPU time (its child processes') per frame, and wall and CPU time less an
// empty scene's at the same options, timed just before: the frame without start-up and writing.
void RunPovrayPeer(benchmark::State& state, const std::string& dir, const std::string& options)
{
    auto command = [&](const std::string& scene) {
        return "povray +I" + scene + " +O" + dir + "/peer.png +W640 +H480 -D " + options + " +FN -GA +WT" +
               std::to_string(state.range(0)) + " File_Gamma=1.0 > /dev/null 2>&1";
    };
    const bench::PeerTime empty = bench::WriteEmptyPovray(dir + "/empty.pov")
                                      ? bench::EmptySceneTime(command(dir + "/empty.pov"))
                                      : bench::PeerTime{};
    double wall = 0, cpu = 0;
    int frames = 0;
    for (auto _ : state) {
        const bench::PeerTime t = bench::TimeCommand(command(dir + "/scene.pov"));
        if (t.wall < 0) {
            state.SkipWithError("povray failed");
            break;
        }
        wall += t.wall, cpu += t.cpu, ++frames;
    }
    if (frames > 0) {
        state.counters["child_cpu_s"] = cpu / frames;
        if (empty.wall >= 0) {
            state.counters["wall_less_empty_s"] = wall / frames - empty.wall;
            state.counters["cpu_less_empty_s"] = cpu / frames - empty.cpu;
        }
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

// povray rendering the eight-light scene with a diffuse and highlight finish, at our sampling (3 x 3
// samples a pixel: +A0.0 +AM1 +R3).
void BM_PovrayKorvuSphereView(benchmark::State& state)
{
    char folder[] = "/tmp/qr_korvu_bench_XXXXXX";
    if (std::system("command -v povray > /dev/null 2>&1") != 0 || mkdtemp(folder) == nullptr) {
        state.SkipWithError("povray is not installed");
        return;
    }
    const std::string dir = folder;
    const char* texture =
        "pigment { rgb <0.35, 0.5, 0.75> } finish { diffuse 1 phong 1 phong_size 40 ambient 0 }";
    qrsphere::WritePovrayScene(dir + "/scene.pov", EightPovrayLights(), texture, texture);
    RunPovrayPeer(state, dir, "+A0.0 +AM1 +R3");
}

// povray rendering the same scene at our sampling (+A0.0 +AM1 +R3); skipped without povray.
void BM_PovraySphereShadowView(benchmark::State& state)
{
    char folder[] = "/tmp/qr_sphere_bench_XXXXXX";
    if (std::system("command -v povray > /dev/null 2>&1") != 0 || mkdtemp(folder) == nullptr) {
        state.SkipWithError("povray is not installed");
        return;
    }
    const std::string dir = folder;
    qrsphere::WritePovray(dir + "/scene.pov", "");
    RunPovrayPeer(state, dir, "+A0.0 +AM1 +R3");
}

// The mirror sphere with "Quality" 1: a 10 x 10 grid of mirror rays for every sphere pixel, rows
// going round range(0) threads, each in its own world over the one floor tree.
void BM_MirrorSphereView(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    qrmirror::MirrorScene scene;
    std::vector<std::unique_ptr<QR_World>> worlds;
    std::vector<std::unique_ptr<qrmirror::ReflectNode>> nodes;
    for (int t = 0; t < threads; ++t) {
        worlds.push_back(scene.MakeWorld(t, true));
        nodes.push_back(std::make_unique<qrmirror::ReflectNode>(1.0f));
    }
    std::vector<unsigned char> rgb(static_cast<size_t>(qrsphere::kWidth * qrsphere::kHeight * 3));
    for (auto _ : state) {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                const size_t i = static_cast<size_t>(t);
                qrmirror::RenderRows(worlds[i].get(), *nodes[i], t, threads, rgb.data());
            });
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
        benchmark::DoNotOptimize(rgb.data());
    }
    for (auto& w : worlds) {
        qrmirror::MirrorScene::Release(w.get());
    }
}

// povray rendering the mirror sphere with +A0.0 +R3 (every pixel supersampled) and +WT range(0).
void BM_PovrayMirrorSphereView(benchmark::State& state)
{
    char folder[] = "/tmp/qr_mirror_bench_XXXXXX";
    if (std::system("command -v povray > /dev/null 2>&1") != 0 || mkdtemp(folder) == nullptr) {
        state.SkipWithError("povray is not installed");
        return;
    }
    const std::string dir = folder;
    qrmirror::WritePovray(dir + "/scene.pov");
    RunPovrayPeer(state, dir, "+A0.0 +R3");
}

}  // namespace

BENCHMARK(BM_HemisphereSampling)
    ->ArgNames({"indirect", "cache", "threads"})
    ->ArgsProduct({{0, 1}, {0, 1}, {1, 2, 4}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_SphereShadowView)->Apply(OneTwoFourThreads);
BENCHMARK(BM_SphereShadowFrame)->Apply(OneTwoFourThreads);
BENCHMARK(BM_PovraySphereShadowView)->Apply(OneTwoFourThreads);
BENCHMARK(BM_MirrorSphereView)->Apply(OneTwoFourThreads);
BENCHMARK(BM_PovrayMirrorSphereView)->Apply(OneTwoFourThreads);
BENCHMARK(BM_KorvuSphereView)->Apply(OneTwoFourThreads);
BENCHMARK(BM_OneLoopSphereView)->Apply(OneTwoFourThreads);
BENCHMARK(BM_PovrayKorvuSphereView)->Apply(OneTwoFourThreads);
BENCHMARK(BM_LightLoop)->ArgName("loops")->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageNode)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePixMapLookup)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenRand32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mt19937)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlatformRandom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImprovedNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatternNode)->DenseRange(0, 14)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceImprovedNoise)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShadingTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StraightLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearNodeCache);
