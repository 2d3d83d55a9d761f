// QR_shaderTree: a shader node graph held by value in a shader slot of the world or an attribute,
// with its node, input and data records. The node records are owned by whoever built the tree
// unless `flags` is 1 (then by the renderer); a node's inputs and data belong to its record.
#pragma once

#include "raytrace/QR_Types.h"

#include <cstdint>

struct QR_World;
struct SMP_node;

// One input of a node: linked to another record of the tree (by index) or holding its values.
struct SMP_input {
    char* name;            // the input's internal name, owned
    int32_t type;          // its type code
    int32_t linkedNode;    // record index of the linked node; -1 when unlinked
    int32_t linkedOutput;  // output of the linked node
    int32_t component;     // 0, 1, 2: that component of a linked result for all three; -1 all
    float values[3];
    char* text;  // owned; null when none
};

// A node's editor data.
struct SMP_data {
    char name[32];
    float x, y;
    float reals[2];
    int32_t handle;
    uint8_t status[4];
};

// Evaluates a node for the current shading globals: a colour, and the shading globals' Oi.
using SMP_shadeFunction = QR_rgbColor (*)(QR_World* world, SMP_node* node, int output);

struct SMP_node {
    int32_t numNodes;    // records of the tree
    SMP_node* nodes;     // the tree's first record, borrowed: linked inputs index it
    int32_t numInputs;
    SMP_input* inputs;   // numInputs, owned
    SMP_shadeFunction shade;
    char component[32];  // component name, at most 31 characters
    SMP_data* data;      // owned
    int32_t dataSize;
    void (*freeFunction)(QR_World* world, void* block);
};

struct QR_shaderTree {
    int32_t numNodes;  // records in `nodes`
    int32_t flags;     // 1: disposing of the tree frees its records
    SMP_node* nodes;   // the first record is where shading starts; null for no shader
};

// The input of `node` named `name`; null when it has none.
const SMP_input* SMP_findInput(const SMP_node* node, const char* name);
// True when the input links to a record inside its node's tree.
bool SMP_inputConnected(const SMP_node* node, const SMP_input* input);
