// Shading 10^6 points through a 64-node tree (a root, 8 inner nodes each read by two of the root's
// inputs, 55 leaves) with the node cache on, beside the same formula written as straight-line C++,
// and clearing a 64-node tree's cache for one thread.
#include "raytrace/QR_World.h"
#include "raytrace/SMP_Evaluate.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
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
            nodes[static_cast<size_t>(n)].inputSize = static_cast<int32_t>(inputs[static_cast<size_t>(n)].size());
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

}  // namespace

BENCHMARK(BM_ShadingTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StraightLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearNodeCache);
