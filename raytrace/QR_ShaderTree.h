// QR_shaderTree: a material as a flat array of shader nodes, held by value in a shader slot of the
// world, an attribute or a light, with the world's shader-component table, the text shader file
// reader and disposal. When `ownsNodes` is 1 the tree owns its node array and everything the nodes
// point at (inputs, names, strings, editor records); at 0 it only borrows the array.
#pragma once

#include "raytrace/QR_Types.h"

#include <cstdint>

struct QR_World;
struct SMP_node;

enum {
    SMP_THREAD_SLOTS = 32,     // the renderer's thread limit: one output-cache slot per thread
    SMP_NAME_SIZE = 32,        // component and display names: 31 characters and the zero
    SMP_INPUT_NAME_SIZE = 64,  // the reader's input-name buffer
    SMP_COMPONENT_NAME_SIZE = 1056,
    SMP_MAX_COMPONENTS = 1024,  // room in the table SMP_loadShaderComponents makes
    SMP_TEXTURES_PATH_SIZE = 1024,
};

// Input type codes, with the type words of the shader file; the kSMP names are the material
// graph's for the same codes.
enum SMP_InputType : int32_t {
    SMP_INPUT_FLOAT = 0,    // "float": read as theColor.r
    SMP_INPUT_COLOR = 1,    // "color"
    SMP_INPUT_VECTOR = 2,   // "vector": a linked vector is not scaled by theColor
    SMP_INPUT_STRING = 3,   // "string": text in theString
    SMP_INPUT_BOOLEAN = 4,  // "boolean"
    SMP_INPUT_LONG = 5,     // "long"
    SMP_INPUT_MENU = 6,     // "menu": the chosen item, counted from 1
    kSMPInvalid = -1,
    kSMPValue = SMP_INPUT_FLOAT,
    kSMPColor = SMP_INPUT_COLOR,
    kSMPVector = SMP_INPUT_VECTOR,
    kSMPString = SMP_INPUT_STRING,
    kSMPBoolean = SMP_INPUT_BOOLEAN,
    kSMPInteger = SMP_INPUT_LONG,
    kSMPMenu = SMP_INPUT_MENU,
};

// Evaluates a node at the current shading point: `output` is the nodeOutputIndex of the asking
// input (0 for a root). May read and write the world's shading globals.
using SMP_evaluatorFunction = QR_rgbColor (*)(QR_World* world, SMP_node* node, int32_t output);

// One input of a node: a constant, or a link to another node of the same tree.
struct SMP_input {
    char* inputName;                   // owned by the tree
    int32_t inputType;                 // SMP_InputType
    int32_t nodeIndex;                 // linked node; -1 unlinked, any index outside the tree a constant
    int32_t nodeOutputIndex;           // output asked of the linked node
    int32_t nodeOutputComponentIndex;  // channel of the linked colour: 0, 1, 2; -1 all
    QR_rgbColor theColor;              // the constant; for a link the scale
    char* theString;                   // owned by the tree; null when none
};

// A node's editor record: carried for the material editor, never read by the renderer.
struct SMP_data {
    char name[SMP_NAME_SIZE];  // display name
    float locX, locY;          // position in the editor
    float extra[2];            // copied from the materials subsystem's node record
    int32_t handle;            // the reader sets 0
    uint8_t status[4];         // editor flags
};

struct SMP_node {
    int32_t numNodes;  // the owning tree's node count
    SMP_node* nodes;   // borrows the owning tree's node array: links index it
    int32_t inputSize;
    SMP_input* inputs;                // inputSize records, owned by the tree; null when none
    SMP_evaluatorFunction evaluator;  // null: the node's output is black
    char componentName[SMP_NAME_SIZE];
    SMP_data* data;  // owned by the tree; null when none
    int32_t dataSize;
    // When set, disposal frees inputs, names, strings and the data record through it (null world).
    void (*freeFn)(QR_World* world, void* block);
    // The output cache, one slot per render thread (the world's threadIndex): the node's output at
    // the current shading point and the world's Oi right after it was computed.
    QR_rgbColor cachedColor[SMP_THREAD_SLOTS];
    QR_rgbColor cachedOi[SMP_THREAD_SLOTS];
    uint8_t cacheValid[SMP_THREAD_SLOTS];
};

struct QR_shaderTree {
    int32_t numNodes;
    int32_t ownsNodes;  // 1: disposal frees the nodes and what they own; 0: it only forgets them
    SMP_node* nodes;    // node 0 is the root; null for no shader
};

// One node kind of the world's component table.
struct SMP_shaderComponent {
    char name[SMP_COMPONENT_NAME_SIZE];
    int32_t id;  // index in the table
    SMP_evaluatorFunction evaluator;
    int8_t* inputTypes;  // owned: inputCount SMP_InputType codes, or null
    int32_t inputCount;
};

// The texture directory given to the last SMP_loadShader call; empty when none was. Process-wide:
// two worlds loading shader files at once would overwrite each other's directory.
extern char texturesPath[SMP_TEXTURES_PATH_SIZE];

// Status results: 0 success, 1 failure, 2 out of memory, 3 missing argument.

// An empty table with room for 1,024 records (any table the world held is freed first).
int32_t SMP_loadShaderComponents(QR_World* world);
// Frees every record with its input types, then the table.
int32_t SMP_freeShaderComponents(QR_World* world);
// Index of the first record named `name` exactly; -1 for a null world or name, or no such record.
int32_t SMP_getShaderComponentID(QR_World* world, const char* name);

// Reads a text shader file into `tree`: 0 at the end of the file, 1 on any error (reported), 2
// when the node array cannot be allocated. What the tree held before is the caller's; nodes read
// so far stay in the tree after an error.
int32_t SMP_loadShader(QR_World* world, const char* fileName, QR_shaderTree* tree, const char* textureDir);

// Frees what the tree owns and empties it (not the record itself); 3 for a null tree.
int32_t SMP_disposeShader2(QR_World* world, QR_shaderTree* tree);
// The earlier form, which also frees the tree record itself and nulls *treeRef when it owns its nodes.
int32_t SMP_disposeShader(QR_World* world, QR_shaderTree** treeRef);
// Takes nothing and does nothing.
void SMP_enableSMPCustomData();

// The input of `node` named `name`; null when it has none.
const SMP_input* SMP_findInput(const SMP_node* node, const char* name);
// True when the input links to a node inside its node's tree.
bool SMP_inputConnected(const SMP_node* node, const SMP_input* input);
