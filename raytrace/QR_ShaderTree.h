// QR_shaderTree: a shader node graph held by value in a shader slot of the world or an attribute.
// The node records are owned by whoever built the tree unless `flags` is 1 (then by the renderer).
#pragma once

#include <cstdint>

struct SMP_node;

struct QR_shaderTree {
    int32_t numNodes;  // records in `nodes`
    int32_t flags;     // 1: disposing of the tree frees its records
    SMP_node* nodes;   // the first record is where shading starts; null for no shader
};
