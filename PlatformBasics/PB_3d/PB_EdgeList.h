// CPB_EdgeList: the distinct edges of one polygon mesh, each with the one or two faces on it,
// found through per-vertex link lists, and their drawing as thin lines or filled strokes through a
// 3D context. Owns its arrays (platform heap); borrows the context (mContext), whose flat polygon
// scanner and line scanner draw the strokes. Faces and vertices are only numbers.
//
//   Begin(vertexCount)  AddEdge(a, b, face, side) ...  End()   building, once per mesh
//   DrawEdge(a, b)      drawing, after mContext, mColor, mStyle and the scales are set
//     DrawEdge(point a, point b, project)   clip at the context's clip z, project
//       style 0: line scanner RealLineTo    other styles: DrawFatLine -> flat ScanPlane
//
// Screen points are pixels (x right, y down) with z = 1 / depth from the projection.
#pragma once

#include "PlatformBasics/PB_3d/PB_Array.h"
#include "PlatformBasics/PB_3d/PB_EdgeListContext.h"
#include "PlatformBasics/PB_Core/PB_Types.h"

#include <cstdint>

class CPB_EdgeList {
public:
    // One distinct edge: the face that created it, the second face or -1, its vertices in the
    // order the first face gave them, and the display code's count of marked ends.
    struct SEdge {
        int32_t poly0;
        int32_t poly1;
        int32_t v0;
        int32_t v1;
        int32_t marks;
    };
    // One entry of a vertex's list: an edge and the next (older) entry, -1 at the end.
    struct SEdgeLink {
        int32_t edge;
        int32_t next;
    };
    // The caller's numbers of the sides that made an edge: first face's, second face's or -1.
    struct SKorvuEdgeIndex {
        int32_t first;
        int32_t second;
    };
    // Per-edge room for the display code; the list itself never fills it.
    struct SEdgeAux {
        int32_t value;
    };
    enum : int32_t { kStrokeThin = 0, kStrokeQuad = 2 };

    // Empty arrays (zero-filling), offsets 0, scales 1, colour black, style 2, no context.
    CPB_EdgeList();

    // Empties the list for a mesh of vertexCount vertices; growth steps become vertexCount (0:
    // doubling). False out of memory or for more than INT32_MAX vertices.
    bool Begin(unsigned vertexCount);
    // Adds one polygon side: pairs it with the newest one-face edge on the same two vertices (in
    // either order) or appends a new edge. False out of memory (the list is then unfit for use)
    // or for a vertex outside Begin's count.
    bool AddEdge(unsigned vertexA, unsigned vertexB, unsigned face, unsigned sideNumber);
    bool AddEdge(unsigned vertexA, unsigned vertexB, unsigned face);
    // Appends edge {face, -1, a, b, 0} to edges and links it at both vertices, unmatched and
    // without counting the face; false out of memory or for a vertex outside heads.
    static bool AddEdge(CPB_Array<SEdge>& edges, CPB_Array<int>& heads, CPB_Array<SEdgeLink>& links,
                        int vertexA, int vertexB, int face);
    // Puts edge at the head of the lists of both vertices (A's first); false out of memory.
    static bool AddEdgeLink(CPB_Array<int>& heads, CPB_Array<SEdgeLink>& links, int vertexA, int vertexB,
                            int edge);
    // The newest edge on A's list that has B as a vertex and no second face, else -1.
    static int FindEdgeMatch(const CPB_Array<SEdge>& edges, const CPB_Array<int>& heads,
                             const CPB_Array<SEdgeLink>& links, int vertexA, int vertexB);
    // The newest edge joining the two vertices, whatever its faces; -1 when none.
    int FindEdge(unsigned vertexA, unsigned vertexB) const;
    // Face words sized to the face count, storage trimmed, side numbers freed (read them first).
    bool End();

    // The edge between two of the context's transformed vertices, clipped and projected.
    void DrawEdge(int vertexA, int vertexB);
    // A segment; with project, clipped at the context's clip z and projected with the offsets.
    void DrawEdge(CPB_Point3d& a, CPB_Point3d& b, unsigned char project);
    // One wide stroke between projected points: style 2 a quadrilateral, 1 a narrower one, 3 its
    // two diagonals as thin lines, any other a hexagon. Ends at the same x and y draw nothing.
    void DrawFatLine(CPB_Point3d& a, CPB_Point3d& b, const CPB_Point3d& colour, unsigned style);

    // The edges at a vertex, newest first: FirstEdgeAt, then NextEdgeAt until -1 (also -1 for a
    // vertex or edge out of range). A loop edge from a vertex to itself comes once.
    int32_t FirstEdgeAt(uint32_t vertex) const;
    int32_t NextEdgeAt(int32_t edge, uint32_t vertex) const;

    int NumEdges() const { return mEdges.Count(); }
    // Vertices of the current mesh (Begin's count).
    int NumVerts() const { return mHeads.Count(); }
    SEdge* Edges() { return mEdges.Data(); }
    const SEdge* Edges() const { return mEdges.Data(); }
    // Side numbers, parallel to Edges(); empty after End.
    const SKorvuEdgeIndex* Indices() const { return mSides.Data(); }
    // Frees every array; false when one could not be freed.
    bool ReleaseAll();

    // Fields in record order.
    CPB_Array<unsigned> mFaceWords;  // the users' words, one per vertex, then per face
    CPB_Array<SEdge> mEdges;         // in order of creation
    CPB_Array<SEdgeAux> mAux;        // never filled here
    CPB_Array<int> mHeads;           // per vertex, its newest link, -1 for none
    CPB_Array<SEdgeLink> mLinks;
    CPB_Array<SKorvuEdgeIndex> mSides;  // parallel to mEdges until End
    unsigned mVertexCount{0};
    unsigned mFaceCount{0};                             // 1 + the highest face added since Begin
    float mOffsetX{0.0f}, mOffsetY{0.0f};               // screen offsets of the projection, pixels
    float mScaleX{1.0f}, mScaleY{1.0f}, mScaleZ{1.0f};  // wide-stroke size, pixels; z unused
    CPB_Point3d mColor{0.0f, 0.0f, 0.0f};               // red, green, blue, 0..1
    int32_t mStyle{kStrokeQuad};
    IPB_EdgeListContext* mContext{};  // borrows; null: nothing is drawn
    CPB_Point3d mCorners[8]{};        // the last wide stroke's corners
    unsigned mCornerIndices[8]{};     // 0..7, handed to the polygon scanner

private:
    // The link of an edge in a vertex's list: edges added here own links 2e (at v0) and 2e + 1
    // (at v1); links added by hand are searched for. -1 when the edge is not at the vertex.
    int32_t LinkOf(int32_t edge, uint32_t vertex) const;
    bool AddSide(unsigned vertexA, unsigned vertexB, unsigned face, const int32_t* sideNumber);
};

// A colour channel 0..1 as a byte: trunc(c * 65536) >> 8 clamped to 0..255 (1.0 gives 255).
int PB_EdgeColorByte(float c);
// The colour packed for a target of the given bits per pixel: 32 0x00RRGGBB, 16 1-5-5-5, 8 red
// alone, other depths 0.
uint32_t PB_EdgeColorValue(const CPB_Point3d& colour, int depth);
