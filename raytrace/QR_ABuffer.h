// QR_ABuffer: per sample cell of the current bucket, the surface fragments covering the sample,
// sorted front to back. The buffer owns its cell heads, results, record blocks and depth index;
// fragments only point at their objects.
#pragma once

#include "raytrace/QR_Types.h"

#include <cstdint>

struct QR_Object;
struct QR_World;
struct aB_cellIndex;

struct aB_pixel {
    float z;         // camera depth
    aB_pixel* next;  // farther fragment of the same cell
    float u, v;      // position inside the micropolygon
    QR_Object* object;
    int32_t index;  // the micropolygon's first vertex in the object's grid
};

enum { QR_ABUFFER_BLOCK_RECORDS = 65536 };

// A block of fragment records; blocks form a chain from the buffer's first block.
struct aB_block {
    aB_pixel records[QR_ABUFFER_BLOCK_RECORDS];
    aB_block* next;
};

struct aBuffer {
    int32_t width, height;  // cells
    aB_pixel** cells;       // width x height list heads, row-major
    QR_Rect bucketRect;     // at sizing: the extent in samples; while rendering: the bucket in pixels
    QR_World* owner;        // its platform allocator serves cells and results
    aB_block* firstBlock;
    int32_t blockUsed;  // records taken from the current block
    aB_block* currentBlock;
    float* results;  // 4 floats a cell after compositing: alpha, red, green, blue
    // Owns: per cell, depths and records of up to 15 of its fragments in list order, so an
    // insertion need not chase the list through the blocks; null when it could not be had. Lists
    // change only through aB_addPixel while a bucket fills.
    aB_cellIndex* depthIndex;
    // Owns: one byte a cell, set once the cell's depth is resolved, because the resolve overwrites
    // the head fragment's depth and overlapping pixel footprints reach a cell more than once.
    uint8_t* depthResolved;
};

// Sizes the buffer from bucketRect and allocates cells, results and the first block; 0, or 2
// when the argument is null, the rectangle is empty or memory runs out.
int aB_initABuffer(aBuffer* buffer);
// Frees everything; always 0.
int aB_disposeABuffer(aBuffer* buffer);
// Empties every cell for the next bucket, keeping the first block; always 0.
int aB_disposeABufferPixels(aBuffer* buffer);
// Adds a copy of the fragment to cell (x, y) behind the fragments of equal or nearer depth.
// Outside cells are ignored (0); 2 when a new block cannot be had (nothing added).
int aB_addPixel(int x, int y, aBuffer* buffer, aB_pixel* fragment);
int aB_indexAddPixel(int cell, aBuffer* buffer, aB_pixel* fragment);
