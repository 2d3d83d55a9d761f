/*
 * Follows a patch of pixels through consecutive images and records its path in a keyed position
 * channel, which is both input and output: existing keys decide a step, and search results become
 * new keys. BeginTracking comes first, since it places the template, clears the motion and makes
 * the following frame the one WillTrackFrame accepts. TrackPoint must then see every frame in
 * turn, because a skipped frame ends the run. Each accepted step moves the template to the new
 * position, so `previous` must be the image that the step before searched. Once fLost is set,
 * further steps do nothing until BeginTracking clears it.
 */
#include "lib_quro/trackingpoint.h"

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_graphics.h"
#include "rv_base/rv_iostream.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kUnset = -1000000;
constexpr int kFrameReach = 1000000;    // fLastFrame of a new point: start + this
constexpr int kLostKeyDistance = 1000;  // a lost point's motion continues this many frames

// Every weight 1: the difference is the plain mean over the block.
struct UnitWeights {
    float w[TrackingPoint::kWeightCount];
    // The w() initialiser is required before C++20, where a constexpr constructor has to
    // initialise every member before its body assigns to them.
    constexpr UnitWeights() : w()
    {
        for (float& v : w)
            v = 1.0f;
    }
};
constexpr UnitWeights kUnitWeights;

RV_Point Nearest(const RV_Vector2& v)
{
    return RV_Point(RVi_GfxRound(v.x), RVi_GfxRound(v.y));
}

// Both edges are inclusive, so r = 8 gives a block 17 pixels wide and r = 0 a single pixel.
RV_Rect BlockAt(int x, int y, int r)
{
    return RV_Rect(x - r, y - r, x + r, y + r);
}

}  // namespace

TrackingPoint::TrackingPoint(int frame)
    : fCompareRadius(8),
      fSearchRadius(16),
      fLastFrame(frame + kFrameReach),
      fSelected(false),
      fLastTrackedFrame(kUnset),
      fTracking(false),
      fStartFrame(frame),
      fRefFrame(frame),
      fLastScore(-1.0f),
      fLost(false)
{
    fAnimPos.SetCurFrame(frame);
    fAnimPos.SetValue(frame, RV_Vector2(0.0f, 0.0f));
}

// Null gives an empty name. Quotes are dropped because Save writes the name as a quoted string;
// Load passes its name through here too.
void TrackingPoint::SetName(const char* name)
{
    fName = "";
    for (const char* p = name ? name : ""; *p; p++) {
        if (*p != '"')
            fName += *p;
    }
}

// The field is public, so the clamp is repeated on every use. The upper limit of 511 gives blocks
// of 2 * 511 + 1 = 1023 pixels, which still fit the 1024 weights.
int TrackingPoint::CompareRadius() const
{
    return std::clamp(int(fCompareRadius), 0, kMaxCompareRadius);
}

int TrackingPoint::SearchRadius() const
{
    return std::clamp(int(fSearchRadius), 0, kMaxSearchRadius);
}

// Only the direct successor qualifies: after frame 10 was tracked, 11 is accepted but 10 and 12
// are not.
bool TrackingPoint::WillTrackFrame(int frame) const
{
    return fTracking && frame == fLastTrackedFrame + 1 && fLastFrame >= frame && !fLost;
}

// ---------------------------------------------------------------------------------------------------
// Block difference
// ---------------------------------------------------------------------------------------------------

float TrackingPoint::DiffImages(const RV_image* a, const RV_Rect& rectA, const RV_image* b,
                                const RV_Rect& rectB, const float* weights)
{
    if (!a || !b || !a->pixels || !b->pixels || a->depth != 32 || b->depth != 32 ||
        rectA.bottom < rectA.top || rectA.right < rectA.left)
        return kOutsideScore;
    // Rectangles are inclusive, hence the + 1; the cap keeps k and j inside the weight table. Only
    // rectB's left and top are used, its size being taken from rectA.
    const int rows = std::min(rectA.bottom - rectA.top, kWeightCount - 1) + 1;
    const int cols = std::min(rectA.right - rectA.left, kWeightCount - 1) + 1;
    // Columns j inside both images: 0 <= leftA + j < widthA and 0 <= leftB + j < widthB.
    const int j0 = std::max({0, -rectA.left, -rectB.left});
    const int j1 = std::min({cols, a->width - rectA.left, b->width - rectB.left});
    double sum = 0.0;
    int64_t count = 0;
    for (int k = 0; k < rows; k++) {
        const int ya = rectA.top + k;
        const int yb = rectB.top + k;
        // Rows outside either image add nothing to the count, so a block half off the edge is
        // judged by its visible half alone.
        if (ya < 0 || ya >= a->height || yb < 0 || yb >= b->height || j0 >= j1)
            continue;
        const uint8_t* pa = a->pixels + ptrdiff_t(ya) * a->rowBytes + ptrdiff_t(rectA.left + j0) * 4;
        const uint8_t* pb = b->pixels + ptrdiff_t(yb) * b->rowBytes + ptrdiff_t(rectB.left + j0) * 4;
        double rowSum = 0.0;
        for (int j = j0; j < j1; j++, pa += 4, pb += 4) {
            // Byte 0 of a pixel is alpha and is left out.
            const int d = std::abs(pa[1] - pb[1]) + std::abs(pa[2] - pb[2]) + std::abs(pa[3] - pb[3]);
            rowSum += double(weights[j]) * d;
        }
        sum += double(weights[k]) * rowSum;
        count += 3 * int64_t(j1 - j0);
    }
    // The count holds three samples per pixel pair, so with unit weights a difference of 30 in one
    // channel at every pixel scores 10.
    return count == 0 ? kOutsideScore : float(sum / double(count));
}

// ---------------------------------------------------------------------------------------------------
// Tracking
// ---------------------------------------------------------------------------------------------------

void TrackingPoint::BeginTracking(int frame, const RV_image*)
{
    fTracking = true;
    fLastTrackedFrame = frame;
    fRefFrame = frame;
    // The key is made before its interpolation is set. Mode 0 marks it as a tracking start, which
    // is where the loop below stops when an earlier run is restarted.
    fAnimPos.AddKey(frame);
    fAnimPos.SetKeyInterp(frame, 0, -1.0f, -1.0f);
    const RV_Point p = Nearest(fAnimPos.GetValue(frame));
    fCurPos = fRefPos = fStartPos = p;
    fMotion.Set(0.0f, 0.0f);
    fLost = false;
    fLastScore = -1.0f;
    // Keys of an earlier run carry the default interpolation; a tracking start (mode 0) ends them.
    for (int id = 0; id < fAnimPos.CountKeys();) {
        const int when = fAnimPos.GetKeyWhen(id);
        if (when <= frame) {
            id++;
            continue;
        }
        if (fAnimPos.GetKeyInterpModeByID(id) == 0)
            break;
        // After a deletion the next key moves into this id, so id stays put; it advances only if
        // nothing was removed, which keeps the loop from running forever.
        const int before = fAnimPos.CountKeys();
        fAnimPos.DeleteKey(when);
        if (fAnimPos.CountKeys() == before)
            id++;
    }
    fAnimPos.SetCurFrame(frame);
}

void TrackingPoint::TrackPoint(int frame, const RV_image* current, const RV_image* previous)
{
    if (!WillTrackFrame(frame) || !current || !current->pixels)
        return;
    RV_Point found = fCurPos;
    float bestScore = 0.0f;
    bool searched = false;
    // A frame that has a key, or lies between keys on both neighbouring frames, takes the
    // channel's value without a search. Such a step writes no key of its own and skips the jump
    // test.
    if (fAnimPos.HasKey(frame) || (fAnimPos.HasKey(frame - 1) && fAnimPos.HasKey(frame + 1))) {
        const RV_Vector2 keyed = fAnimPos.GetValue(frame);
        found = RV_Point(int(keyed.x), int(keyed.y));
    } else {
        searched = true;
        const int r = CompareRadius();
        const int s = SearchRadius();
        const RV_Rect templ = BlockAt(fRefPos.x, fRefPos.y, r);
        const float* w = kUnitWeights.w;
        // The score to beat is that of the template's own place in the new image. Candidates must
        // be strictly lower, so on a tie the point stays where it is, as in a flat area.
        bestScore = DiffImages(current, BlockAt(fRefPos.x, fRefPos.y, r), previous, templ, w);
        const RV_Vector2 n = fMotion.Norm();
        for (int y = fCurPos.y - s; y < fCurPos.y + s; y++) {
            for (int x = fCurPos.x - s; x < fCurPos.x + s; x++) {
                const RV_Vector2 t = RV_Vector2(float(x - fRefPos.x), float(y - fRefPos.y)).Norm();
                // Candidates off the last direction of motion score worse: the factor is 1
                // straight ahead, 1.25 at a right angle and 1.5 for a full reversal.
                const float d = DiffImages(current, BlockAt(x, y, r), previous, templ, w) *
                                (1.0f + 0.25f * (1.0f - t.Dot(n)));
                if (d < bestScore) {
                    bestScore = d;
                    found = RV_Point(x, y);
                }
            }
        }
        const float motion = fMotion.Mag();
        if (motion > 1e-6f) {
            const RV_Vector2 jump(float(found.x - fCurPos.x), float(found.y - fCurPos.y));
            const float j = jump.Mag();
            // With a motion of 2 pixels, a jump of 11 exceeds 5 * 2 and loses the point. With a
            // motion of 4, a jump of 12 is allowed forwards but not backwards. The return comes
            // before any key or position is written, so the last good state remains.
            if (j > 5.0f * motion || (j > motion && jump.Dot(fMotion) < 0.0f && j > 10.0f)) {
                fLost = true;
                return;
            }
        }
    }
    fMotion.Set(float(found.x - fCurPos.x), float(found.y - fCurPos.y));
    fLastTrackedFrame = frame;
    fCurPos = found;
    if (searched)
        fAnimPos.SetValue(frame, RV_Vector2(float(found.x), float(found.y)));
    if (frame > fRefFrame || fLost) {
        // The template is taken afresh from each accepted frame, so it follows gradual changes in
        // the feature's look.
        fRefFrame = frame;
        fRefPos = fCurPos;
    }
    if (fCurPos.x < 0 || fCurPos.y < 0 || fCurPos.x >= current->width || fCurPos.y >= current->height) {
        fLost = true;
        const RV_Vector2 now = fAnimPos.GetValue(frame);
        const RV_Vector2 earlier = fAnimPos.GetValue(frame - 4);
        // The path continues at its recent speed: the shift over 4 frames times 250 covers the
        // 1,000 frames to the far key. A point that moved 8 pixels in 4 frames is keyed 2,000
        // pixels further on.
        fAnimPos.SetValue(frame + kLostKeyDistance, now + (now - earlier) * 250.0f);
    } else {
        fLost = false;
        fLastScore = bestScore;
    }
}

// ---------------------------------------------------------------------------------------------------
// Record
// ---------------------------------------------------------------------------------------------------

void TrackingPoint::Save(RV_IoStream* stream)
{
    if (!stream)
        return;
    stream->Indent();
    stream->WriteQuoteString(fName);
    // The compare radius goes out twice: readers take the same field in both places.
    const int fields[] = {fCompareRadius, fSearchRadius, fLastFrame};
    for (int v : fields) {
        stream->Space();
        stream->WriteInt(v);
    }
    stream->Space();
    stream->WriteBool(fSelected);
    stream->Space();
    stream->WriteInt(fCompareRadius);
    stream->Space();
    stream->WriteBool(fTracking);
    // Load reads the fields in exactly this order, so a change here needs the same change there.
    // Motion, score and the lost flag are not part of the record.
    const int frames[] = {fLastTrackedFrame, fStartFrame, fRefFrame};
    for (int v : frames) {
        stream->Space();
        stream->WriteInt(v);
    }
    const RV_Point points[] = {fStartPos, fCurPos, fRefPos};
    for (const RV_Point& p : points) {
        stream->Space();
        stream->WritePoint(p);
    }
    stream->Newline();
    fAnimPos.Save(stream, true);
}

bool TrackingPoint::Load(RV_IoStream* stream)
{
    if (!stream)
        return false;
    // Everything is read into locals first, so a record that breaks off leaves the point
    // untouched. The compare radius is read twice and the second value counts.
    RV_String name;
    int compare = 0, search = 0, lastFrame = 0, lastTracked = 0, start = 0, ref = 0;
    bool selected = false, tracking = false;
    RV_Point startPos, curPos, refPos;
    if (!stream->ReadQuoteString(&name) || !stream->ReadInt(&compare) || !stream->ReadInt(&search) ||
        !stream->ReadInt(&lastFrame) || !stream->ReadBool(&selected) || !stream->ReadInt(&compare) ||
        !stream->ReadBool(&tracking) || !stream->ReadInt(&lastTracked) || !stream->ReadInt(&start) ||
        !stream->ReadInt(&ref) || !stream->ReadPoint(&startPos) || !stream->ReadPoint(&curPos) ||
        !stream->ReadPoint(&refPos))
        return false;
    SetName(name);
    fCompareRadius = std::clamp(compare, 0, kMaxCompareRadius);
    fSearchRadius = std::clamp(search, 0, kMaxSearchRadius);
    fLastFrame = lastFrame;
    fSelected = selected;
    fTracking = tracking;
    fLastTrackedFrame = lastTracked;
    fStartFrame = start;
    fRefFrame = ref;
    fStartPos = startPos;
    fCurPos = curPos;
    fRefPos = refPos;
    // The fields above are already replaced by now, so a false result from the channel leaves them
    // with the loaded values.
    return fAnimPos.Load(stream, true);
}
