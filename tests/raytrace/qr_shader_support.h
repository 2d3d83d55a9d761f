// Test shader trees: a material root "object" whose "Color" input links to an evaluator under test
// and whose "Bump" and "Displacement" inputs link to given evaluators or stay unlinked. The tree
// borrows its records (ownsNodes 0).
#pragma once

#include "raytrace/QR_ShaderTree.h"
#include "raytrace/SMP_Evaluate.h"

namespace qrtest {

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
