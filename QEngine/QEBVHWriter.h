// BVH writing: the context shared by the callbacks that measure a figure, write its HIERARCHY
// blocks and each frame's values. The context borrows the output file.
#pragma once

#include <cstdint>

class BFile;

struct BVHWRITECTX {
    int32_t depth = 0;       // nesting depth of the actor being written; 0 means a ROOT
    BFile* file = nullptr;   // borrows: the open text output
    float scale = 1.0f;      // factor for written offsets and the mode-1 root translation
    float minY = 10000.0f;   // lowest actor end-point height found by bvhCalcBVHBounds
    float maxY = -10000.0f;  // highest one
    int32_t mode = 1;        // 1: one figure, rotations below the root; 2: the scene under WORLD_ROOT;
                             // any other value: one figure, nine channels per joint
};

// Each takes (actor, context) as the child lists' for-each callbacks do, and recurses itself.
void bvhCalcBVHBounds(void* actor, void* context);
void bvhWriteBVHNodes(void* actor, void* context);
void bvhWriteBVHData(void* actor, void* context);
// Copies source into destination (room for strlen(source) + 1), cut at its last colon.
void strInternalNameBase(const char* source, char* destination);
