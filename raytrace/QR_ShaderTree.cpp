/*
 * Manages the world's table of shader components and the disposal and querying of shader node
 * trees. A component's id is its index in the table, so ids hold only until the table is freed or
 * loaded again. Trees carry their own ownership word, and one that does not own its nodes is
 * emptied without freeing them.
 */
#include "raytrace/QR_ShaderTree.h"

#include "raytrace/QR_Platform.h"
#include "raytrace/QR_World.h"

#include <cstring>

char texturesPath[SMP_TEXTURES_PATH_SIZE] = {};

int32_t SMP_loadShaderComponents(QR_World* world)
{
    if (world == nullptr) {
        return 3;
    }
    // Frees the old records while the world still points at them; the assignment below replaces
    // that pointer.
    SMP_freeShaderComponents(world);
    world->componentTable = static_cast<SMP_shaderComponent**>(
        QR_platform_calloc(world, SMP_MAX_COMPONENTS, sizeof(SMP_shaderComponent*)));
    world->componentCount = 0;
    return world->componentTable != nullptr ? 0 : 2;
}

int32_t SMP_freeShaderComponents(QR_World* world)
{
    if (world == nullptr) {
        return 3;
    }
    if (world->componentTable != nullptr) {
        for (int32_t i = 0; i < world->componentCount; ++i) {
            SMP_shaderComponent* record = world->componentTable[i];
            if (record != nullptr) {
                QR_platform_free(world, record->inputTypes);
                QR_platform_free(world, record);
            }
        }
    }
    QR_platform_free(world, world->componentTable);
    world->componentTable = nullptr;
    world->componentCount = 0;
    return 0;
}

// Linear search in which the first matching name wins, and -1 stands for no match as well as for
// missing arguments or table.
int32_t SMP_getShaderComponentID(QR_World* world, const char* name)
{
    if (world == nullptr || name == nullptr || world->componentTable == nullptr) {
        return -1;
    }
    for (int32_t i = 0; i < world->componentCount; ++i) {
        const SMP_shaderComponent* record = world->componentTable[i];
        if (record != nullptr && std::strcmp(record->name, name) == 0) {
            return i;
        }
    }
    return -1;
}

// Frees what the nodes hold and the node array, but not the tree structure, which stays with the
// caller, emptied and reusable.
int32_t SMP_disposeShader2(QR_World* world, QR_shaderTree* tree)
{
    if (tree == nullptr) {
        return 3;
    }
    if (tree->ownsNodes == 0 || tree->nodes == nullptr) {
        tree->nodes = nullptr;
        tree->numNodes = 0;
        return 0;
    }
    for (int32_t n = 0; n < tree->numNodes; ++n) {
        SMP_node& node = tree->nodes[n];
        // A node's own freeFn, when set, has to release its blocks; the platform's free is only
        // the fallback. The node array itself does not go through freeFn.
        auto release = [&node, world](void* block) {
            if (block == nullptr) {
                return;
            }
            if (node.freeFn != nullptr) {
                node.freeFn(nullptr, block);
            } else {
                QR_platform_free(world, block);
            }
        };
        if (node.inputs == nullptr) {
            node.inputSize = 0;
        }
        if (node.inputSize > 0) {
            for (int32_t i = 0; i < node.inputSize; ++i) {
                // The strings go before the inputs array, because their pointers are stored in it.
                release(node.inputs[i].inputName);
                release(node.inputs[i].theString);
            }
            release(node.inputs);
            node.inputs = nullptr;
            node.inputSize = 0;
        }
        release(node.data);
        node.data = nullptr;
    }
    QR_platform_free(world, tree->nodes);
    tree->nodes = nullptr;
    tree->numNodes = 0;
    return 0;
}

// Unlike SMP_disposeShader2, this also frees the tree structure and clears the caller's pointer,
// and it does not consult freeFn. A tree that does not own its nodes is just emptied, and the
// caller's pointer stays valid.
int32_t SMP_disposeShader(QR_World* world, QR_shaderTree** treeRef)
{
    if (treeRef == nullptr || *treeRef == nullptr) {
        return 3;
    }
    QR_shaderTree* tree = *treeRef;
    if (tree->ownsNodes == 0) {
        tree->nodes = nullptr;
        tree->numNodes = 0;
        return 0;
    }
    // The editor record's word is never an address here (the reader sets it to 0), so the blocks
    // it could name are not followed: a 32-bit word cannot hold a pointer of this platform.
    for (int32_t n = 0; tree->nodes != nullptr && n < tree->numNodes; ++n) {
        SMP_node& node = tree->nodes[n];
        for (int32_t i = 0; node.inputs != nullptr && i < node.inputSize; ++i) {
            QR_platform_free(world, node.inputs[i].inputName);
            QR_platform_free(world, node.inputs[i].theString);
        }
        QR_platform_free(world, node.inputs);
        QR_platform_free(world, node.data);
    }
    QR_platform_free(world, tree->nodes);
    QR_platform_free(world, tree);
    *treeRef = nullptr;
    return 0;
}

void SMP_enableSMPCustomData() {}

// The result points into the node's own inputs array, so it is valid only until the tree is
// disposed of. Inputs without a name are passed over.
const SMP_input* SMP_findInput(const SMP_node* node, const char* name)
{
    if (node == nullptr || node->inputs == nullptr || name == nullptr) {
        return nullptr;
    }
    for (int32_t i = 0; i < node->inputSize; ++i) {
        if (node->inputs[i].inputName != nullptr && std::strcmp(node->inputs[i].inputName, name) == 0) {
            return &node->inputs[i];
        }
    }
    return nullptr;
}

bool SMP_inputConnected(const SMP_node* node, const SMP_input* input)
{
    // With numNodes = 3, indices 0 to 2 count as connected, while -1 and 3 do not.
    return node != nullptr && input != nullptr && input->nodeIndex >= 0 && input->nodeIndex < node->numNodes;
}
