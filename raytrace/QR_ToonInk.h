// QR_ToonInk: toon outlines' ink blots painted into the finished frame buffer's 8-bit colour pixels,
// and the toon identifier a material's node tree carries. The blots write into the world's frame
// buffer, which the outline pass owns once the render threads have stopped; nothing is kept.
#pragma once

#include <cstdint>

struct QR_World;
struct SMP_node;

// An ink colour, 0 to 255 a channel.
struct QR_RGBColor {
    uint8_t r, g, b;
};

// Toon outlines over the finished frame: a blot one pixel right of every pixel whose object id
// (the frame buffer's extra plane, compared bit for bit) is not 0 and differs from its right or
// lower neighbour, with the world's brush settings. Nothing for a depth render, a frame without
// an id plane, or one under 5 pixels wide or 4 rows high. 0.
int QR_render_strokeZ(QR_World* world);
// A soft round blot centred on pixel (x, y) of the frame buffer: its size from the noise at (x, y)
// between minSize and maxSize (at least 3 pixels across), each pixel's four sub-points moved towards
// the ink by their coverage, weakened by the pixel's fixed jitter times `jitter` (0 to 1). Alpha
// is kept; varianceScale is not used. 0.
int QR_render_brushStroke(QR_World* world, int x, int y, float minSize, float maxSize, float varianceScale,
                          float jitter, QR_RGBColor ink);
// The toon identifier of `node`'s tree: input 24 of the tree's second node, its constant or its
// linked output's selected channel times the constant, truncated; 0 without such an input.
int32_t QR_ShaderNodeToonID(QR_World* world, SMP_node* node);
