// EDGELIST: the figure code's edge list of a mesh: every polygon edge as a linked record that
// knows its polygon and the matching edge of the neighbouring polygon, working copies of the
// positions, normals and per-polygon scratch arrays, and the renderer's edge list. The list owns
// every block and the renderer list; it only copies from the mesh.
#pragma once

#include "Base/BGeom.h"

#include <cstdint>

class CPB_EdgeList;

enum : uint32_t { kEdgeDraw = 1, kEdgeOfLine = 2 };

struct EDGE {
    int32_t startVert;  // first end, in the polygon's corner order
    int32_t endVert;
    int32_t poly;      // the polygon that added the edge
    int32_t twinEdge;  // the neighbouring polygon's matching edge, -1 when none
    uint32_t flags;    // kEdgeOfLine when built; kEdgeDraw belongs to the figure code
    int32_t index;     // own position in the edge block
    EDGE* next;        // borrows: the following record, null for the last
    EDGE* prev;        // borrows: the preceding record, null for the first
    EDGE* twin;        // borrows: the record of twinEdge, null when none
};

struct EDGELIST {
    EDGE* edges;  // owns: one block with room for one record per corner, so records never move
    int32_t numEdges;
    VERTEX* drawVerts;  // owns: drawing positions, one per vertex
    VERTEX* workVerts;  // owns: working (posed) positions, one per vertex
    float* drawW;       // owns: homogeneous w of each drawing position
    int32_t numVerts;
    VERTEX* viewNormals;          // owns: one per polygon
    uint8_t* backFacing;          // owns: one byte per polygon
    BUMP_SPACE* bumpSpaces;       // owns, or null
    VERTEX* polyNormals;          // owns: unit polygon normals
    VERTEX* vertNormals;          // owns: vertex normals
    CPB_EdgeList* rendererEdges;  // owns
    uint8_t* polyFlags;           // owns: one byte per polygon
    void* auxBlock1;              // owns, or null
    int32_t auxCount;
    void* auxBlock2;     // owns, or null
    void* auxBlock3;     // owns, or null
    VERTEX* camNormals;  // owns, or null
};

// A new list over the mesh; null for a null mesh or out of memory (nothing left allocated).
EDGELIST* EDGE_BuildEdgeList(GEOM* g);
// Appends one record into the block's room; null (list unchanged) when there is none.
EDGE* EDGE_AddEdge(EDGELIST* list, int32_t startVert, int32_t endVert, int32_t poly);
void EDGE_FreeEdgeList(EDGELIST* list);
void EDGE_GetZMinMax(EDGELIST* list, float* zMin, float* zMax);
void EDGE_ComputeSmoothBitsFromNormals();
