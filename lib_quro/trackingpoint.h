// TrackingPoint: follows a small feature of a movie from frame to frame by block matching and keys
// its position channel. Owns its name and channel; borrows the images it is given for one step.
//
// Positions are image pixels: x right, y down, (0, 0) the top-left pixel. Frames are layer frames.
//
//   BeginTracking(frame, image) ... start key (interpolation 0), template position R = P
//   TrackPoint(frame, current, previous), once per frame while WillTrackFrame(frame):
//     keyed frame? take the key : search 2s x 2s candidates for the template of `previous` at R
//     plausibility (a jump of more than 5 |motion|, or backwards more than 10 px, loses the point)
//     accept -> key at the frame, R = P, leaving the image loses the point (a key 1,000 frames on)
#pragma once

#include "lib_quro/animvec2.h"
#include "rv_base/rv_point.h"
#include "rv_base/rv_rect.h"
#include "rv_base/rv_string.h"
#include "rv_base/rv_vector.h"

#include <cstdint>

class RV_IoStream;
struct RV_image;

class TrackingPoint {
public:
    // The compared block's half side and the search reach, in pixels; the difference's weight table
    // has kWeightCount entries, so blocks are at most kWeightCount - 1 pixels wide.
    static constexpr int kWeightCount = 1024;
    static constexpr int kMaxCompareRadius = kWeightCount / 2 - 1;
    static constexpr int kMaxSearchRadius = 1024;
    // The score of a block pair with no pixel inside both images.
    static constexpr float kOutsideScore = 20.0f;

    // A key at `frame` with (0, 0), the channel brought there.
    explicit TrackingPoint(int frame);
    TrackingPoint(const TrackingPoint&) = delete;
    TrackingPoint& operator=(const TrackingPoint&) = delete;

    const char* Name() const { return fName; }
    void SetName(const char* name);  // every double quote removed
    int StartFrame() const { return fStartFrame; }
    void SetCurFrame(int frame) { fAnimPos.SetCurFrame(frame); }

    // Tracking is active, frame follows the last tracked frame, fLastFrame has not passed and the
    // point is not lost.
    bool WillTrackFrame(int frame) const;
    // Starts (or restarts) tracking at the frame from the channel's value there; later keys that
    // tracking wrote are deleted up to the next tracking start.
    void BeginTracking(int frame, const RV_image* image);
    // One tracking step from previous to current, done only when WillTrackFrame(frame).
    void TrackPoint(int frame, const RV_image* current, const RV_image* previous);
    // The weighted mean absolute colour difference (red, green, blue; alpha not compared) of two
    // blocks of equal size (inclusive rectangles), counting only pairs inside both images;
    // kOutsideScore when no pair is, or rectA is empty. weights holds kWeightCount entries.
    static float DiffImages(const RV_image* a, const RV_Rect& rectA, const RV_image* b, const RV_Rect& rectB,
                            const float* weights);

    // One record line, then the channel block on the next lines.
    void Save(RV_IoStream* stream);
    // False when a field or the channel block is missing.
    bool Load(RV_IoStream* stream);

    // The radii as tracking uses them, held in their ranges whatever a script or file stored.
    int CompareRadius() const;
    int SearchRadius() const;
    bool IsLost() const { return fLost; }
    bool IsTracking() const { return fTracking; }
    int LastTrackedFrame() const { return fLastTrackedFrame; }
    float LastScore() const { return fLastScore; }
    RV_Point CurrentPosition() const { return fCurPos; }
    RV_Vector2 Motion() const { return fMotion; }

    // ---- Fields scripts reach under these names ----

    AnimVec2 fAnimPos;       // image pixels over layer frames
    int32_t fCompareRadius;  // blocks are (2r + 1) x (2r + 1) pixels
    int32_t fSearchRadius;
    int32_t fLastFrame;  // last frame that may be tracked
    bool fSelected;

private:
    RV_String fName;
    int32_t fLastTrackedFrame;
    bool fTracking;
    int32_t fStartFrame;
    int32_t fRefFrame;  // frame whose image holds the template
    RV_Point fStartPos;
    RV_Point fCurPos;    // P: position at the last tracked frame
    RV_Point fRefPos;    // R: centre of the template block
    RV_Vector2 fMotion;  // last accepted step, pixels
    float fLastScore;
    bool fLost;
};
