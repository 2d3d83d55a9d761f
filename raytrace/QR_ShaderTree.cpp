#include "raytrace/QR_ShaderTree.h"

#include <cstring>

const SMP_input* SMP_findInput(const SMP_node* node, const char* name)
{
    if (node == nullptr || node->inputs == nullptr || name == nullptr) {
        return nullptr;
    }
    for (int32_t i = 0; i < node->numInputs; ++i) {
        if (node->inputs[i].name != nullptr && std::strcmp(node->inputs[i].name, name) == 0) {
            return &node->inputs[i];
        }
    }
    return nullptr;
}

bool SMP_inputConnected(const SMP_node* node, const SMP_input* input)
{
    return node != nullptr && input != nullptr && input->linkedNode >= 0 && input->linkedNode < node->numNodes;
}
