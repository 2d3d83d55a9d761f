// The renderer shader tree of a 100-node material graph (a root surface and 99 OV3 surfaces, each
// linked to the next) built from the graph, beside a deep copy of the same records into plain
// std::vector and std::string records.
#include "QEngine/QEQuenfelShaderTree.h"
#include "QEngine/QEQuenfelStdShaderNodes.h"
#include "bench/peer_ratio.h"
#include "raytrace/QR_World.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// The root surface counts as one of these, so the chain loop below starts at 1 and adds 99 more.
// Both benchmarks also report this many items per iteration, which makes their rates nodes per
// second.
constexpr int kNodes = 100;

// Each benchmark builds its own graph before its timed loop, so neither time includes making or
// linking the nodes.
struct Graph {
    QEQuenfelShaderTree graph{nullptr};
    std::unique_ptr<QR_World> world = std::make_unique<QR_World>();
    Graph()
    {
        QEQuenfelShaderNode* previous = new QEQuenfelShaderNode_KorvuSurface(nullptr);
        graph.AddNode(previous);
        for (int i = 1; i < kNodes; ++i) {
            QEQuenfelShaderNode* node = new QEQuenfelShaderNode_OV3_Surface(nullptr);
            graph.AddNode(node);
            // Input 0 of each node points to the node added after it, so all 99 others can be
            // reached from the root along one chain. The last node gets no link here.
            previous->Input(0)->mLinkedNode = node;
            previous = node;
        }
    }
};

// The peer's records: what the renderer records hold, in standard containers.
struct PlainInput {
    std::string name;
    // link is the linked node's first record index, or -1 for an input without a link.
    int32_t type, link, output, component;
    float values[3];
    std::string text;
};
struct PlainNode {
    std::string component;
    std::vector<PlainInput> inputs;
    std::string dataName;
    float x, y, reals[2];
    int32_t handle;
};

void BM_MakeQR_shaderTree(benchmark::State& state)
{
    Graph g;
    for (auto _ : state) {
        // The 2.2 matches the exponent that the peer below applies to its colour inputs.
        QR_shaderTree* tree = g.graph.MakeQR_shaderTree(g.world.get(), 2.2f);
        benchmark::DoNotOptimize(tree->nodes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void BM_VectorDeepCopy(benchmark::State& state)
{
    Graph g;
    for (auto _ : state) {
        // The vector lives inside the iteration, so freeing the previous copy is timed along with
        // allocating and filling the new one.
        std::vector<PlainNode> copy;
        copy.reserve(kNodes);
        for (int n = 0; n < g.graph.NumNodes(); ++n) {
            const QEQuenfelShaderNode* node = g.graph.Node(n);
            // Aggregate initialisation follows the field order of PlainNode, so reordering the
            // fields means reordering these values too. The inputs start empty and are filled
            // below.
            PlainNode out{node->GetComponentName(),
                          {},
                          node->mEditorData->name.c_str(),
                          node->mEditorData->x,
                          node->mEditorData->y,
                          {node->mEditorData->reals[0], node->mEditorData->reals[1]},
                          node->mEditorData->handle};
            out.inputs.reserve(static_cast<size_t>(node->mInputs.Count()));
            for (int i = 0; i < node->mInputs.Count(); ++i) {
                const QEQuenfelInput* in = node->mInputs[i];
                PlainInput input{in->GetInternalName(),
                                 in->mType,
                                 in->mLinkedNode ? in->mLinkedNode->mFirstRecordIndex : -1,
                                 in->mLinkedOutput,
                                 in->mComponent,
                                 {in->mValues[0], in->mValues[1], in->mValues[2]},
                                 in->mText.c_str()};
                // Only colour inputs are raised to the power, component by component: 0.5 becomes
                // about 0.218. Other types keep their values.
                if (in->mType == kSMPColor)
                    for (float& v : input.values)
                        v = std::pow(v, 2.2f);
                // Moving hands over the string buffers, so each string is copied once from the
                // graph and not again here.
                out.inputs.push_back(std::move(input));
            }
            copy.push_back(std::move(out));
        }
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}

}  // namespace

BENCHMARK(BM_MakeQR_shaderTree)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VectorDeepCopy)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // These names are plain text that the compiler can't check against the functions registered
    // above, so rename both together.
    return bench::RunWithRatios(
        argc, argv,
        {{"BM_MakeQR_shaderTree", "BM_VectorDeepCopy",
          "the renderer tree of a 100-node graph against a std::vector deep copy of its records"}});
}
