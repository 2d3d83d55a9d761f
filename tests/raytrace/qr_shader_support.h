// Test shader trees: nodes built input by input, and a material root "object" whose "Color" input
// links to an evaluator under test and whose "Bump" and "Displacement" inputs link to given
// evaluators or stay unlinked. The trees borrow their records (ownsNodes 0).
#pragma once

#include "raytrace/QR_ShaderTree.h"
#include "raytrace/SMP_Evaluate.h"

#include <vector>

namespace qrtest {

// A tree built in a test: nodes with their inputs, every node knowing the array.
struct TestTree {
    std::vector<SMP_node> nodes;
    std::vector<std::vector<SMP_input>> inputs;

    explicit TestTree(int count) : nodes(static_cast<size_t>(count)), inputs(static_cast<size_t>(count))
    {
        for (SMP_node& n : nodes) {
            n = SMP_node{};
            n.numNodes = count;
            n.nodes = nodes.data();
        }
    }
    // Appends an input to node n; its index.
    int Add(int n, int32_t type, int32_t link, int32_t channel, QR_rgbColor value, int32_t output = 0)
    {
        inputs[static_cast<size_t>(n)].push_back({nullptr, type, link, output, channel, value, nullptr});
        SMP_node& node = nodes[static_cast<size_t>(n)];
        node.inputs = inputs[static_cast<size_t>(n)].data();
        node.inputSize = static_cast<int32_t>(inputs[static_cast<size_t>(n)].size());
        return node.inputSize - 1;
    }
    SMP_node* operator[](int n) { return &nodes[static_cast<size_t>(n)]; }
};

struct RootedShader {
    char names[4][16] = {"Color", "Opacity", "Bump", "Displacement"};
    SMP_input inputs[4] = {};
    SMP_node nodes[4] = {};  // the root, the colour, the bump and the displacement node

    explicit RootedShader(SMP_evaluatorFunction colour, SMP_evaluatorFunction bump = nullptr,
                          SMP_evaluatorFunction displacement = nullptr)
    {
        const SMP_evaluatorFunction evaluators[4] = {SMP_shadernode_object, colour, bump, displacement};
        for (int i = 0; i < 4; ++i) {
            nodes[i].numNodes = 4;
            nodes[i].nodes = nodes;
            nodes[i].evaluator = evaluators[i];
        }
        const bool linked[4] = {colour != nullptr, false, bump != nullptr, displacement != nullptr};
        for (int i = 0; i < 4; ++i) {
            inputs[i] = {names[i],
                         i == 0   ? SMP_INPUT_COLOR
                         : i == 1 ? SMP_INPUT_COLOR
                                  : SMP_INPUT_FLOAT,
                         linked[i] ? (i == 0 ? 1 : i) : -1,
                         0,
                         i < 2 ? -1 : 0,
                         {1, 1, 1},
                         nullptr};
        }
        nodes[0].inputSize = 4;
        nodes[0].inputs = inputs;
    }
    RootedShader(const RootedShader&) = delete;
    RootedShader& operator=(const RootedShader&) = delete;

    QR_shaderTree tree() { return {4, 0, nodes}; }
};

}  // namespace qrtest
