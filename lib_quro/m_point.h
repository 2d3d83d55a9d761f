// M_Point: one point of a vector mesh: animated position and line width, bone binding, tool state
// and the records of the curves passing through it. Owns its channels and record arrays; borrows its
// mesh. A record names a curve by its index in the mesh and the point's position on that curve; the
// mesh keeps records and curves in step whenever either is renumbered.
#pragma once

#include "lib_quro/animval.h"
#include "lib_quro/animvec2.h"
#include "rv_base/rv_vector.h"

#include <cstdint>
#include <memory>

class M_Curve;
class M_Mesh;
class RV_IoStream;

class M_Point {
public:
    // Flags false, fPos (0, 0), fParent -2 (flexi-bound). fAnimPos (current frame `frame`) and fWidth
    // (value -1: the style's width) each have their only key at `frame`.
    explicit M_Point(int frame);
    ~M_Point();
    M_Point(const M_Point&) = delete;
    M_Point& operator=(const M_Point&) = delete;

    int GetNumCurves() const { return fNumCurves; }
    // The curve of record i, the index wrapping (-1 is the last record); its position on that curve
    // goes to *position. Without records: "M_Point:Curve - out of range" and null.
    M_Curve* GetCurve(int i, int* position) const;
    // A record on that curve, at that position unless position is -1.
    bool IsPointOnCurve(int curveID, int position) const;
    // Appends the record (the mesh's index of curve, position).
    void AddCurve(M_Curve* curve, int position);
    // Removes record r; out of range prints "M_Point:DeleteCurve - out of range".
    void DeleteCurve(int r);
    // Reallocates both record arrays to fNumCurves + extra entries (nothing for extra <= 0); the
    // caller fills the new slots and raises fNumCurves.
    void ExpandCurveList(int extra);

    // Exactly one record, on an open curve, at its first or last position.
    bool IsEndpoint() const;
    // The end point's curve and the segment ending at it; -1 and -1 unless IsEndpoint().
    void GetEndpointEdge(int* curveID, int* segment) const;

    // Keys the curvature at the frame on every curve through the point.
    void SetCurvature(float curvature, int frame);
    // Keys fAnimPos at the frame; at its current frame fPos follows at once.
    void SetPos(const RV_Vector2& pos, int frame);

    // Text form: position block, width block (both with actions), fParent, fSelected, the record
    // count and one line of "curve position" pairs.
    void Save(RV_IoStream* stream);
    // Reads the text form, adding curveOffset to every curve index read. Negative indices fail;
    // with numCurves >= 0 an index (after the offset) of numCurves or more fails too. False at the
    // first fault, its message left on the stream; what was read before stays.
    bool Load(RV_IoStream* stream, int curveOffset, int numCurves = -1);

    bool fSelected;
    bool fPrevSelected;   // scratch for tools and scripts
    bool fDeadEnd;        // set by the mesh's dead-end evaluation
    RV_Vector2 fPos;      // current (transformed) position, world units
    AnimVal fWidth;       // line width; a value below 0 means the style's width
    float fTempWidth;     // scratch for tools and scripts
    int32_t fParent;      // bone index, -1 released, -2 flexi-bound
    AnimVec2 fAnimPos;    // animated, untransformed position
    RV_Vector2 fTempPos;  // start of a move (M_Mesh's move preparation)
    M_Mesh* fMesh;        // borrows; null until a mesh adopts the point
    int32_t fNumCurves;
    std::unique_ptr<int32_t[]> fCurveIDs;        // owns; curve index in fMesh per record
    std::unique_ptr<int32_t[]> fCurvePositions;  // owns; the point's position on that curve

private:
    void ResizeRecords(int capacity);
};
