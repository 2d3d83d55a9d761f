// M_Curve: an ordered list of a mesh's points, open or closed, drawn as a chain of cubic Bezier
// segments derived from the point positions and one animated curvature per point. Owns its
// per-position arrays, the curvature channel of every slot and its two stroked-stretch channels;
// borrows its mesh, its profile curve and the profile's layer.
//
// Positions 0 .. n-1; segment i joins position i to (i + 1) mod n; an open curve has n - 1 segments,
// a closed one n. World units, y up. Curvature 0.3 is smooth (every new point), below 0.0011 a corner.
#pragma once

#include "lib_quro/animval.h"
#include "rv_base/rv_vector.h"

#include <cstdint>
#include <memory>

class M_Mesh;
class M_Point;
class QuroDoc;
class QuroLayer;
class RV_IoStream;

class M_Curve {
public:
    static constexpr float kSmooth = 0.3f;
    static constexpr float kPeaked = 0.001f;
    static constexpr float kCorner = 0.0011f;  // curvatures below count as corners

    // Open, no points, capacity 16 (each slot its own curvature channel, segments on), stretch
    // -0.1 .. 1.1, profile repeat 16, no profile, length stale.
    M_Curve();
    ~M_Curve();
    M_Curve(const M_Curve&) = delete;
    M_Curve& operator=(const M_Curve&) = delete;

    // ---- Size and access ----

    int GetNumPoints() const { return fNumPoints; }
    int GetNumSegments() const { return fClosed ? fNumPoints : (fNumPoints > 0 ? fNumPoints - 1 : 0); }
    // The mesh point at position i, the index wrapping (-1 is the last); without points
    // "M_Curve:Point - out of range" and null.
    M_Point* GetPoint(int i) const;
    // The curvature channel of position i, wrapping; without points "M_Curve:Curvature - out of range".
    AnimVal* GetCurvature(int i) const;
    // Curvature of position i at the frame; outside 0 .. n-1 "M_Curve:GetCurvature - out of range"
    // and 0.3.
    float GetCurvature(int i, int frame) const;
    // Keys position i's curvature; outside 0 .. n-1 "M_Curve:SetCurvature - out of range".
    void SetCurvature(int i, float curvature, int frame);
    // Stroke flag of segment i; accepted for 0 .. n-1 (also on open curves).
    void SetSegmentOn(int i, bool on);
    bool IsSegmentOn(int i) const;  // false out of range
    // pointID is an end of segment i (the wrap-around end only on closed curves).
    bool IsPointOnSegment(int pointID, int i) const;
    // Current widths (fWidth values) of segment i's two end points.
    void GetSegmentWidths(int i, float* w0, float* w1) const;
    bool IsSegmentSelected(int i) const;  // both ends selected
    bool IsSegmentDeadEnd(int i) const;   // either end a dead end
    bool IsSelected() const;              // every point selected (true without points)

    // ---- Editing (the mesh keeps the point records in step) ----

    // Inserts the point at position 0 .. n (else "M_Curve:AddPoint - out of range"): later records of
    // this curve move up, the slot gets the point, a stroked segment and curvature 0.3 keyed at the
    // frame as its only key; the point gets its record. Length goes stale.
    void AddPoint(M_Point* point, int position, int frame);
    // Removes position 0 .. n-1 (else "M_Curve:DeletePoint - out of range"); point records are left to
    // the mesh. A curve left with 2 points or fewer opens. Returns the new point count.
    int DeletePoint(int position);
    // Grows the capacity by extra slots (fresh channels, segments on); nothing for extra <= 0.
    void ExpandPointList(int extra);

    // ---- Geometry ----
    //
    // plain true: drawing, picking, export (a corner gets an almost zero handle); false: lengths and
    // bounds (corners become straight). Interpretation is that of fMesh (legacy without a mesh).

    // Control points of segment i from the points' current positions (fPos, or what the mesh is
    // drawn from: M_Mesh::DrawFrom). An index outside 0 .. n-1 wraps; without points all four are
    // (0, 0).
    void GetControlPoints(int i, RV_Vector2 cp[4], bool plain) const;
    // Every segment's at once, four points per point index 0 .. n-1 into cp, each as
    // GetControlPoints(i, cp + 4 i, plain) gives it; each point's position is fetched once.
    void GetAllControlPoints(RV_Vector2* cp, bool plain) const;
    // The same from the animated positions at the frame.
    void GetControlPointsUntransformed(int i, RV_Vector2 cp[4], int frame, bool plain) const;
    // Script form; outside 0 .. n-1 "M_Curve:GetControlPoints - out of range", nothing written.
    void GetControlPoints(int i, RV_Vector2* q0, RV_Vector2* q1, RV_Vector2* q2, RV_Vector2* q3,
                          bool plain) const;
    RV_Vector2 PointOnSegment(int i, float t, bool plain) const;
    // Nearest of 101 samples t = 0, 0.01, ... (squared distance below 1,000,000), else (0, 0).
    RV_Vector2 ClosestPointOnSegment(int i, RV_Vector2 pos, bool plain) const;

    // Four-chord length of segment i (0 .. segments-1, else "M_Curve:SegmentLength - out of range"
    // and 0); cached while the total is valid.
    float SegmentLength(int i);
    // Sum of the segment lengths, cached (fCachedLength).
    float CurveLength();
    // Fractions of the total length where segment i starts and ends; a non-segment leaves both as
    // they are. On a curve of zero length the segments share the range evenly.
    void GetSegmentRange(int i, float* start, float* end);
    // Location at a fraction of the length (0 the first point; 1 the last, or the first when closed).
    RV_Vector2 GetPercentLocation(float f, bool plain = false);
    // Location at f + 0.0001 minus location at f - 0.0001, not normalised.
    RV_Vector2 GetPercentTangent(float f, bool plain = false);

    // ---- Profile link ----

    // Links a profile: with a vector layer its index in that layer's mesh, with a null layer its
    // index in this curve's own mesh; another layer type (or a curve not found) disables the link.
    void SetProfileCurve(QuroLayer* layer, M_Curve* curve);
    // The open profile curve the link names in the document, or null. A link is bound by index only
    // until it has found its curve; once bound, a profile curve that has left its mesh drops the link.
    M_Curve* GetProfileCurve(QuroDoc* doc);

    // ---- Text form ----

    // Point count and closed flag; profile layer id, index and repeat; one level deeper each
    // position's point index, stroke flag and curvature block, then the two stretch blocks.
    void Save(RV_IoStream* stream);
    // Reads the text form, adding pointOffset to every point index read. Negative indices fail; with
    // numPoints >= 0 an index (after the offset) of numPoints or more fails too. The capacity becomes
    // twice the count read. False at the first fault, its message left on the stream.
    bool Load(RV_IoStream* stream, int pointOffset, int numPoints = -1);

    // ---- Data ----

    bool fClosed;
    std::unique_ptr<std::unique_ptr<AnimVal>[]> fCurvatures;  // owns fCapacity channels
    AnimVal fStartPercent;                                    // stroked stretch start, fraction of the curve
    AnimVal fEndPercent;                                      // stroked stretch end
    int32_t fProfileRepeat;
    M_Curve* fCachedProfile;  // borrows; set by M_Mesh::CacheProfileCurves for drawing
    M_Mesh* fMesh;            // borrows
    float fCachedLength;      // negative: stale
    int32_t fNumPoints;
    int32_t fCapacity;
    std::unique_ptr<int32_t[]> fPointIDs;      // owns; mesh index of the point at each position
    std::unique_ptr<bool[]> fSegmentOn;        // owns; segment starting at each position stroked
    std::unique_ptr<float[]> fSegmentLengths;  // owns; cached, valid while fCachedLength >= 0
    int32_t fProfileLayerID;                   // absolute layer id; -1 for this mesh or none
    int32_t fProfileCurveIndex;                // curve index in the profile's mesh; -1 for none
    QuroLayer* fProfileLayer;                  // borrows; null for this mesh
    M_Curve* fProfileCurve;                    // borrows
    // Process-unique number of this curve, and that of the linked profile: a curve made later at the
    // address of a deleted profile is not taken for it.
    uint64_t fSerial;
    uint64_t fProfileSerial;

private:
    // Reallocates the per-position arrays to `capacity` slots (not below n), keeping entries and
    // channels; new slots get fresh channels and segments on.
    void Resize(int capacity);
    // Position of a wrapped index (a positive i modulo n, a negative one raised by n); n must be > 0.
    int Wrap(int i) const;
    // Control points of segment a from the locations P(prev), P(a), P(b), P(b2).
    void ComputeControlPoints(int a, const RV_Vector2 p[4], RV_Vector2 cp[4], bool plain) const;
    // Control points of segment i from positionOf(point index, point) of the four points around it;
    // all zero without points or mesh, a missing point taken at the origin.
    template <class PositionOf>
    void ControlPointsFrom(int i, RV_Vector2 cp[4], bool plain, PositionOf positionOf) const;
    float CurrentCurvature(int position) const;
    // Resolves (or drops) the link when a save is about to write it.
    void RefreshProfileLink();
    void DropProfileLink();
};
