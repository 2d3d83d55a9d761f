// M_Shape: a filled and/or stroked region of a vector mesh, outlined by edges that each name one
// segment of one of the mesh's curves. Owns its edge arrays, its own style (with the style's effects),
// its names and its four channels; borrows its mesh and the two shared styles it inherits from.
//
// An edge is (curve index in fMesh, segment index on that curve, flags); bit 0 of the flags marks an
// edge touching a dead-end point. The edges stay in the order added: the order carries the outline.
// The mesh calls InsertPoint / DeletePoint / DeleteCurve on every shape before it changes a curve.
#pragma once

#include "lib_quro/animval.h"
#include "lib_quro/animvec2.h"
#include "lib_quro/m_style.h"
#include "rv_base/rv_string.h"
#include "rv_base/rv_vector.h"

#include <cstdint>
#include <memory>

class M_Mesh;
class RV_IoStream;

class M_Shape {
public:
    static constexpr unsigned char kEdgeDeadEnd = 0x01;

    // Filled, not stroked, fill allowed, no edges (capacity 8); effect scale 1, rotation 0, offset
    // (0, 0) and 3D thickness 0.125, each with its only key at `frame`; an own style that defines
    // nothing.
    explicit M_Shape(int frame);
    ~M_Shape();
    M_Shape(const M_Shape&) = delete;
    M_Shape& operator=(const M_Shape&) = delete;

    // ---- Edges ----

    int GetNumEdges() const { return fNumEdges; }
    // Edge i; flags may be null. Out of range: "M_Shape::GetEdge - out of range", nothing written.
    void GetEdge(int i, int* curve, int* segment, char* flags = nullptr) const;
    // Appends an edge, doubling the capacity when full (a shape read with no edges grows too).
    void AddEdge(int curve, int segment, unsigned char flags = 0);
    // Grows the capacity by extra slots, keeping the edges; nothing for extra <= 0.
    void ExpandEdgeList(int extra);
    bool ContainsEdge(int curve, int segment) const;
    // The first edge equal to (curve, segment) becomes (toCurve, toSegment), keeping its flags.
    void ReplaceEdge(int curve, int segment, int toCurve, int toSegment);
    // Removes edge i; out of range "M_Shape:DeleteEdge - out of range".
    void DeleteEdge(int i);

    // Keep the edges in step with a curve about to change (called before the curve changes):
    // a point is inserted at `position`, the point at `position` is removed, the curve is removed.
    void InsertPoint(int curve, int position);
    void DeletePoint(int curve, int position);
    void DeleteCurve(int curve);
    // Removes the edges naming no curve of fMesh or a segment not below that curve's point count.
    void CleanupStrays();

    // ---- Points and selection ----

    // Some edge starts or ends at the point (false without a mesh).
    bool ContainsPoint(int pointID) const;
    // Both ends of every edge are selected (true without edges, false without a mesh).
    bool AllPointsSelected() const;

    // ---- Bounds and effect handles (world units) ----

    // Box of the four control points of every edge (plain false): current positions, or the
    // untransformed ones at `frame`. Without edges min (1e6, 1e6) and max (-1e6, -1e6).
    void ShapeBounds(RV_Vector2* min, RV_Vector2* max) const;
    void ShapeBounds(RV_Vector2* min, RV_Vector2* max, int frame) const;
    // Middle of the untransformed bounds at frame 0.
    RV_Vector2 ShapeCenter() const;
    // The effect centre: ShapeCenter() plus the current effect offset.
    RV_Vector2 EffectHandle1() const;
    // The scale/rotation handle: (0, scale * e / 2) turned by the rotation, added to the effect
    // centre, e being the larger side of the frame-0 bounds.
    RV_Vector2 EffectHandle2() const;

    // ---- Styles and animation ----

    void SetCurFrame(int frame);
    // The largest of 0 and the durations of the own style and the resolved shared styles.
    int Duration();
    bool HasPositionDependentStyles() const;
    // Both shared-style names empty, both pointers null.
    void RemoveStyles();
    // RemoveStyles(), no brush and no effects in the own style; colours and width stay.
    void MakePlain();
    // Takes other's own style, 3D thickness channel and shared styles; point widths follow the change
    // of line width (ScaleShapeWidth). Nothing for null or this shape.
    void CopyStyleProperties(M_Shape* other);
    // Multiplies every positive width key of the shape's points (each point once) by
    // newWidth / oldWidth. Nothing without a mesh or for an old width of 0.
    void ScaleShapeWidth(float newWidth, float oldWidth);

    // Stores the name without its double quotes.
    void SetName(const char* name);
    const char* Name() const { return fName; }

    // ---- Text form ----

    // Name and flags (fHidden only off disk), the four channel blocks, one level deeper the edges
    // and the own style, then the two shared-style names and an empty line.
    void Save(RV_IoStream* stream);
    // Reads the text form (fields by the stream's version), adding curveOffset to every curve index.
    // Negative indices fail; with numCurves >= 0 a curve index (after the offset) of numCurves or
    // more fails, and so does a segment not below its curve's point count when the curve is in
    // fMesh. In a mesh, bit 0 is also set on edges touching a dead-end point. Shared styles are
    // resolved by the document. False at the first fault, its message left on the stream.
    bool Load(RV_IoStream* stream, int curveOffset, int numCurves = -1);

    // ---- Data ----

    bool fSelected;
    bool fHidden;     // memory copies only, never written to a file
    RV_String fName;  // never holds a double quote
    bool fHasFill;
    bool fHasOutline;
    bool fFillAllowed;        // set by the tools that make shapes
    AnimVal fEffectScale;     // effect handles' scale
    AnimVal fEffectRotation;  // radians
    AnimVec2 fEffectOffset;   // effect centre from the shape's centre, world units
    AnimVal f3DThickness;     // extrusion thickness, world units
    M_Style fMyStyle;         // what the shape defines itself
    RV_String fInheritedStyleName;
    M_StyleLink fInheritedStyle;  // borrows the document's style while resolved (weak)
    RV_String fInheritedStyleName2;
    M_StyleLink fInheritedStyle2;  // borrows (weak)
    M_Mesh* fMesh;                 // borrows; null until added to a mesh
    int32_t fNumEdges;
    int32_t fCapacity;
    std::unique_ptr<int32_t[]> fEdgeCurves;    // owns; curve index of each edge
    std::unique_ptr<int32_t[]> fEdgeSegments;  // owns; segment index of each edge
    std::unique_ptr<uint8_t[]> fEdgeFlags;     // owns; kEdgeDeadEnd ...

private:
    // Reallocates the edge arrays to `capacity` slots (not below the count).
    void ResizeEdges(int capacity);
    void RemoveEdgeAt(int i);
    void Bounds(RV_Vector2* min, RV_Vector2* max, bool untransformed, int frame) const;
};
