/*
 * Maintains a shape as a list of edges, each a curve index, a segment on that curve and flags,
 * along with its own style, up to two inherited styles and animated effect channels. The three
 * edge arrays run in parallel; fNumEdges counts the valid entries and fCapacity the slots. Edges
 * name curves by number only, so InsertPoint, DeletePoint and DeleteCurve have to accompany the
 * matching curve edits. Geometry and selection queries resolve those numbers through fMesh. Save
 * and Load share one field order, and Load fills in defaults for fields that older versions lack.
 */
#include "lib_quro/m_shape.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_shapestyles.h"
#include "lib_quro/quro_readerror.h"
#include "lib_quro/quroglobals.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_memstream.h"
#include "rv_base/rv_messagesink.h"

#include <algorithm>
#include <climits>
#include <vector>

// Map
//   Construction
//   Edges ........................ list, and keeping it in step with curve edits
//   Points, bounds, handles
//   Styles ....................... copying, width scaling
//   Text form

namespace {

constexpr int kMShapeInitialCapacity = 8;

int64_t MShapeBytesLeft(RV_IoStream* stream)
{
    // Clamped, so a position past the reported size counts as nothing left, not as a negative
    // number.
    return std::max<int64_t>(0, static_cast<int64_t>(stream->FileSize()) - stream->FilePos());
}

// The mesh's curve of that index, or null (no message: callers test indices that may be stale).
M_Curve* MeshCurve(const M_Mesh* mesh, int index)
{
    if (!mesh || index < 0 || index >= mesh->GetNumCurves())
        return nullptr;
    return mesh->GetCurve(index);
}

// Tests the index silently, as MeshCurve does, so callers get null for a stale one.
M_Point* MeshPoint(const M_Mesh* mesh, int index)
{
    if (!mesh || index < 0 || index >= mesh->GetNumPoints())
        return nullptr;
    return mesh->GetPoint(index);
}

// The point at a position of the curve, the position wrapping; null for a curve without points.
M_Point* PointAtPosition(const M_Mesh* mesh, const M_Curve* curve, int position)
{
    const int n = curve->GetNumPoints();
    if (n <= 0)
        return nullptr;
    // The remainder keeps the sign of the position, hence the correction below. With four points,
    // 4 becomes 0 and -1 becomes 3, so segment + 1 of a closing segment lands on the first point.
    position %= n;
    if (position < 0)
        position += n;
    return MeshPoint(mesh, curve->fPointIDs[position]);
}

// A channel reduced to one key at frame 0 holding v, its cached value refreshed.
template <class Channel, class Value>
void KeyAtZero(Channel& channel, const Value& v)
{
    channel.Clear(0);
    channel.SetValue(0, v);
    channel.SetCurFrame(channel.CurFrame());
}

// Keys v at the frame as the channel's only key and makes that frame current.
template <class Channel, class Value>
void OnlyKeyAt(Channel& channel, int frame, const Value& v)
{
    channel.SetCurFrame(frame);
    channel.SetValue(frame, v);
    // Frame 0's own key is the one just set, so it may be deleted only when the key went
    // elsewhere. The second SetCurFrame then refreshes the cached value from the key that is left.
    if (frame != 0)
        channel.DeleteKey(0);
    channel.SetCurFrame(frame);
}

// Drops each double quote and keeps the rest, so names that come through SetName or Load contain
// none. Null gives an empty string.
RV_String MShapeWithoutQuotes(const char* text)
{
    RV_String result;
    if (!text)
        return result;
    for (const char* c = text; *c; c++) {
        if (*c != '"')
            result += *c;
    }
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------------

M_Shape::M_Shape(int frame)
    : fSelected(false),
      fHidden(false),
      fHasFill(true),
      fHasOutline(false),
      fFillAllowed(true),
      fMyStyle(frame),
      fMesh(nullptr),
      fNumEdges(0),
      fCapacity(0)
{
    OnlyKeyAt(fEffectScale, frame, 1.0f);
    OnlyKeyAt(fEffectRotation, frame, 0.0f);
    OnlyKeyAt(fEffectOffset, frame, RV_Vector2(0.0f, 0.0f));
    OnlyKeyAt(f3DThickness, frame, 0.125f);
    fMyStyle.fDefineFillCol = false;
    fMyStyle.fDefineLineWidth = false;
    fMyStyle.fDefineLineCol = false;
    // Relies on fNumEdges being 0 already, since ResizeEdges copies that many entries from the old
    // arrays.
    ResizeEdges(kMShapeInitialCapacity);
}

M_Shape::~M_Shape() {}

// ---------------------------------------------------------------------------------------------------
// Edges
// ---------------------------------------------------------------------------------------------------

void M_Shape::ResizeEdges(int capacity)
{
    // Never goes below the edges in use, so a small request cannot cut the list. The arrays get at
    // least one slot even when fCapacity becomes 0.
    capacity = std::max(capacity, static_cast<int>(fNumEdges));
    std::unique_ptr<int32_t[]> curves(new int32_t[capacity > 0 ? capacity : 1]);
    std::unique_ptr<int32_t[]> segments(new int32_t[capacity > 0 ? capacity : 1]);
    std::unique_ptr<uint8_t[]> flags(new uint8_t[capacity > 0 ? capacity : 1]);
    for (int i = 0; i < fNumEdges; i++) {
        curves[i] = fEdgeCurves[i];
        segments[i] = fEdgeSegments[i];
        flags[i] = fEdgeFlags[i];
    }
    fEdgeCurves = std::move(curves);
    fEdgeSegments = std::move(segments);
    fEdgeFlags = std::move(flags);
    fCapacity = capacity;
}

void M_Shape::GetEdge(int i, int* curve, int* segment, char* flags) const
{
    // On a bad index the outputs stay untouched, so a caller can't rely on them being reset.
    if (i < 0 || i >= fNumEdges) {
        RV_ReportError("M_Shape::GetEdge - out of range");
        return;
    }
    if (curve)
        *curve = fEdgeCurves[i];
    if (segment)
        *segment = fEdgeSegments[i];
    if (flags)
        *flags = static_cast<char>(fEdgeFlags[i]);
}

void M_Shape::AddEdge(int curve, int segment, unsigned char flags)
{
    // Growing by the present capacity doubles it: 8 slots become 16, then 32. A capacity of 0, as
    // after loading a shape without edges, starts again from 8.
    if (fNumEdges >= fCapacity)
        ExpandEdgeList(fCapacity > 0 ? fCapacity : kMShapeInitialCapacity);
    // Still full when the capacity has reached INT_MAX and cannot grow; the edge is then dropped.
    if (fNumEdges >= fCapacity)
        return;
    fEdgeCurves[fNumEdges] = curve;
    fEdgeSegments[fNumEdges] = segment;
    fEdgeFlags[fNumEdges] = flags;
    fNumEdges++;
}

void M_Shape::ExpandEdgeList(int extra)
{
    if (extra <= 0)
        return;
    const int64_t capacity = static_cast<int64_t>(fCapacity) + extra;
    ResizeEdges(static_cast<int>(std::min<int64_t>(capacity, INT_MAX)));
}

bool M_Shape::ContainsEdge(int curve, int segment) const
{
    for (int i = 0; i < fNumEdges; i++) {
        if (fEdgeCurves[i] == curve && fEdgeSegments[i] == segment)
            return true;
    }
    return false;
}

void M_Shape::ReplaceEdge(int curve, int segment, int toCurve, int toSegment)
{
    // Stops at the first match and keeps that edge's flags and its place in the list.
    for (int i = 0; i < fNumEdges; i++) {
        if (fEdgeCurves[i] == curve && fEdgeSegments[i] == segment) {
            fEdgeCurves[i] = toCurve;
            fEdgeSegments[i] = toSegment;
            return;
        }
    }
}

// Closes the gap by moving later edges down one, which keeps their order. The index is not tested
// here, so callers must pass a valid one; a loop that removes edges has to allow for the shift.
void M_Shape::RemoveEdgeAt(int i)
{
    for (int k = i; k < fNumEdges - 1; k++) {
        fEdgeCurves[k] = fEdgeCurves[k + 1];
        fEdgeSegments[k] = fEdgeSegments[k + 1];
        fEdgeFlags[k] = fEdgeFlags[k + 1];
    }
    fNumEdges--;
}

void M_Shape::DeleteEdge(int i)
{
    if (i < 0 || i >= fNumEdges) {
        RV_ReportError("M_Shape:DeleteEdge - out of range");
        return;
    }
    RemoveEdgeAt(i);
}

// Segment s joins positions s and s + 1. A point inserted at position p splits segment p - 1, whose
// edges keep their index for the first half; the second half is appended as (curve, p). Later
// segments move up. At position 0 of a closed curve the split segment is the closing one (n - 1):
// every edge on the curve moves up, so the closing edge becomes n (last point to the new point) and
// the second half is the new segment 0 (new point to the old first point).
void M_Shape::InsertPoint(int curve, int position)
{
    const M_Curve* c = MeshCurve(fMesh, curve);
    // The curve's point count is read as it stands before the insertion, so this has to run before
    // the curve takes the new point.
    const bool wrapsClosing = c && c->fClosed && position == 0 && c->GetNumPoints() > 0;
    // On a closed curve of four points, an insertion at 0 splits segment 3: edges 0 to 3 become 1
    // to 4, and an edge on segment 0 is added. An insertion at 2 splits segment 1: 2 and 3 become
    // 3 and 4, and an edge on segment 2 is added.
    const int split = wrapsClosing ? c->GetNumPoints() - 1 : position - 1;
    const int firstMoved = wrapsClosing ? 0 : position;

    bool splitNoted = false;
    uint8_t splitFlags = 0;
    for (int i = 0; i < fNumEdges; i++) {
        if (fEdgeCurves[i] != curve)
            continue;
        if (fEdgeSegments[i] == split) {
            splitNoted = true;
            // The new half takes over just the dead-end bit; other flags stay with the first half.
            // If several edges lie on the split segment, their bits are merged and one edge is
            // added for them all.
            splitFlags |= fEdgeFlags[i] & kEdgeDeadEnd;
            if (wrapsClosing)
                fEdgeSegments[i]++;
        } else if (fEdgeSegments[i] >= firstMoved) {
            fEdgeSegments[i]++;
        }
    }
    // Added after the loop, because an edge appended during it would be visited too and moved up
    // as if it were an old one. If the split segment was not part of the shape, neither half is.
    if (splitNoted)
        AddEdge(curve, position, splitFlags);
}

// The segment starting at the removed point goes; the one ending there survives and joins its
// neighbours. On an open curve the last point has no segment starting at it: the one before goes.
void M_Shape::DeletePoint(int curve, int position)
{
    // As with InsertPoint, the curve must still have its old points: n - 1 has to be the position
    // of the last point before the removal.
    const M_Curve* c = MeshCurve(fMesh, curve);
    const bool open = c ? !c->fClosed : true;
    const int n = c ? c->GetNumPoints() : -1;
    for (int i = 0; i < fNumEdges;) {
        if (fEdgeCurves[i] == curve) {
            const int segment = fEdgeSegments[i];
            // On a closed curve of four points, removing position 1 drops segment 1 and turns 2
            // and 3 into 1 and 2. On an open curve of five points, removing position 4 drops
            // segment 3.
            if (segment == position || (open && position == n - 1 && segment == position - 1)) {
                RemoveEdgeAt(i);
                // The next edge has slid into slot i, so i must not advance or that edge would be
                // skipped.
                continue;
            }
            if (segment >= position)
                fEdgeSegments[i]--;
        }
        i++;
    }
}

void M_Shape::DeleteCurve(int curve)
{
    // Walking backwards means a removal shifts only edges already looked at. Edges on other curves
    // keep their curve index.
    for (int i = fNumEdges - 1; i >= 0; i--) {
        if (fEdgeCurves[i] == curve)
            RemoveEdgeAt(i);
    }
}

void M_Shape::CleanupStrays()
{
    // Without a mesh there is nothing to compare with, and every edge would look stray, so the
    // list is left as it is.
    if (!fMesh)
        return;
    for (int i = fNumEdges - 1; i >= 0; i--) {
        const M_Curve* c = MeshCurve(fMesh, fEdgeCurves[i]);
        if (!c || fEdgeSegments[i] < 0 || fEdgeSegments[i] >= c->GetNumPoints())
            RemoveEdgeAt(i);
    }
}

// ---------------------------------------------------------------------------------------------------
// Points, bounds, handles
// ---------------------------------------------------------------------------------------------------

bool M_Shape::ContainsPoint(int pointID) const
{
    // The search goes from the point's own records to the edges, so it depends on those records
    // matching the curves.
    const M_Point* point = MeshPoint(fMesh, pointID);
    if (!point)
        return false;
    for (int r = 0; r < point->fNumCurves; r++) {
        const int curve = point->fCurveIDs[r];
        const int position = point->fCurvePositions[r];
        const M_Curve* c = MeshCurve(fMesh, curve);
        if (!c)
            continue;
        const int last = c->GetNumPoints() - 1;
        for (int i = 0; i < fNumEdges; i++) {
            if (fEdgeCurves[i] != curve)
                continue;
            const int segment = fEdgeSegments[i];
            // A point at position p touches segments p and p - 1. Position 0 has the last segment
            // before it instead: on a curve of five points it belongs to segments 0 and 4.
            if (segment == position || segment == position - 1 || (position == 0 && segment == last))
                return true;
        }
    }
    return false;
}

bool M_Shape::AllPointsSelected() const
{
    if (!fMesh)
        return false;
    // An edge whose curve or points cannot be found makes the answer false. A shape with a mesh
    // but no edges passes the loop and answers true.
    for (int i = 0; i < fNumEdges; i++) {
        const M_Curve* c = MeshCurve(fMesh, fEdgeCurves[i]);
        if (!c)
            return false;
        const M_Point* a = PointAtPosition(fMesh, c, fEdgeSegments[i]);
        const M_Point* b = PointAtPosition(fMesh, c, fEdgeSegments[i] + 1);
        if (!a || !b || !a->fSelected || !b->fSelected)
            return false;
    }
    return true;
}

void M_Shape::Bounds(RV_Vector2* min, RV_Vector2* max, bool untransformed, int frame) const
{
    // The box is built from the four control points of each edge, not from points sampled along
    // the curve. `frame` matters only for the untransformed case; the other uses the points as
    // they are now.
    RV_BBox box;
    for (int i = 0; i < fNumEdges; i++) {
        const M_Curve* c = MeshCurve(fMesh, fEdgeCurves[i]);
        if (!c || c->GetNumPoints() <= 0)
            continue;
        RV_Vector2 cp[4];
        if (untransformed)
            c->GetControlPointsUntransformed(fEdgeSegments[i], cp, frame, false);
        else
            c->GetControlPoints(fEdgeSegments[i], cp, false);
        for (const RV_Vector2& p : cp)
            box.AccumulatePoint(p);
    }
    if (min)
        min->Set(box.fMin.x, box.fMin.y);
    if (max)
        max->Set(box.fMax.x, box.fMax.y);
}

void M_Shape::ShapeBounds(RV_Vector2* min, RV_Vector2* max) const
{
    // The overload without a frame measures the transformed points; the one with a frame measures
    // the untransformed points at that frame.
    Bounds(min, max, false, 0);
}

void M_Shape::ShapeBounds(RV_Vector2* min, RV_Vector2* max, int frame) const
{
    Bounds(min, max, true, frame);
}

RV_Vector2 M_Shape::ShapeCenter() const
{
    RV_Vector2 min, max;
    // The third argument picks the untransformed overload, so the centre rests on the shape at
    // frame 0 and does not move with the current frame.
    ShapeBounds(&min, &max, 0);
    return (min + max) * 0.5f;
}

RV_Vector2 M_Shape::EffectHandle1() const
{
    // `value` is the channel's cached value, so the handle follows the frame last given to
    // SetCurFrame.
    return ShapeCenter() + fEffectOffset.value;
}

RV_Vector2 M_Shape::EffectHandle2() const
{
    RV_Vector2 min, max;
    ShapeBounds(&min, &max, 0);
    const float extent = std::max(max.x - min.x, max.y - min.y);
    // The handle starts straight along y from the centre, at half the longer side times the scale,
    // and is then rotated. A box of 4 by 2 with scale 1.5 gives a length of 1.5 * 4 * 0.5 = 3.
    RV_Vector2 handle(0.0f, fEffectScale.value * extent * 0.5f);
    handle.Rotate(fEffectRotation.value);
    return (min + max) * 0.5f + fEffectOffset.value + handle;
}

// ---------------------------------------------------------------------------------------------------
// Styles
// ---------------------------------------------------------------------------------------------------

void M_Shape::SetCurFrame(int frame)
{
    // Moves only what the shape owns. The inherited styles are held by pointer and can be shared
    // with other shapes, so their frame is not touched here.
    fMyStyle.SetCurFrame(frame);
    fEffectScale.SetCurFrame(frame);
    fEffectRotation.SetCurFrame(frame);
    fEffectOffset.SetCurFrame(frame);
    f3DThickness.SetCurFrame(frame);
}

int M_Shape::Duration()
{
    // Takes the longest of the shape's own and inherited styles; the result is never below 0.
    int duration = std::max(0, fMyStyle.Duration());
    if (fInheritedStyle)
        duration = std::max(duration, fInheritedStyle->Duration());
    if (fInheritedStyle2)
        duration = std::max(duration, fInheritedStyle2->Duration());
    return duration;
}

namespace {

bool StyleIsPositionDependent(const M_Style* style)
{
    // Null counts as not position dependent, so unset inherited styles can be passed straight in.
    if (!style)
        return false;
    const M_ShapeStyle* effects[3] = {style->fFillEffect1.get(), style->fFillEffect2.get(),
                                      style->fLineEffect.get()};
    for (const M_ShapeStyle* effect : effects) {
        if (effect && effect->IsPositionDependent())
            return true;
    }
    return false;
}

}  // namespace

bool M_Shape::HasPositionDependentStyles() const
{
    return StyleIsPositionDependent(&fMyStyle) || StyleIsPositionDependent(fInheritedStyle) ||
           StyleIsPositionDependent(fInheritedStyle2);
}

void M_Shape::RemoveStyles()
{
    // Name and pointer go together: Save falls back to the stored name when the pointer is null,
    // so a name left behind would be written out again.
    fInheritedStyleName = "";
    fInheritedStyle = nullptr;
    fInheritedStyleName2 = "";
    fInheritedStyle2 = nullptr;
}

// The stamps are borrowed from the brush: they go with it, or drawing would still paint the brush.
void M_Shape::MakePlain()
{
    RemoveStyles();
    fMyStyle.fBrushName = "";
    fMyStyle.fBrush = nullptr;
    fMyStyle.fBrushStamp = nullptr;
    fMyStyle.fBrushStampCopy = nullptr;
    fMyStyle.fFillEffect1.reset();
    fMyStyle.fFillEffect2.reset();
    fMyStyle.fLineEffect.reset();
}

// The style and the thickness channel travel through a memory stream in their text forms, so the
// copy gets its own effects, keys and actions.
void M_Shape::CopyStyleProperties(M_Shape* other)
{
    if (!other || other == this)
        return;
    // Read before the load below replaces the style, because ScaleShapeWidth needs the old width
    // to work out the ratio.
    const float oldWidth = fMyStyle.fLineWidth;
    {
        RV_MemStream stream;
        if (stream.OpenWrite(128) == 0) {
            stream.SetVersion(gProjFileVersion);
            other->fMyStyle.Save(&stream);
            // Both passes share one buffer: each save starts at the beginning, and the rewind
            // after it lets the load read what was just written.
            stream.Rewind();
            fMyStyle.Load(&stream);
            stream.Rewind();
            other->f3DThickness.Save(&stream, true);
            stream.Rewind();
            f3DThickness.Load(&stream, false);
        }
    }
    fInheritedStyleName = other->fInheritedStyleName;
    fInheritedStyle = other->fInheritedStyle;
    fInheritedStyleName2 = other->fInheritedStyleName2;
    fInheritedStyle2 = other->fInheritedStyle2;
    // Point widths are absolute, so they are scaled along with the style: going from a line width
    // of 2 to 3 turns a point width of 4 into 6.
    ScaleShapeWidth(fMyStyle.fLineWidth, oldWidth);
}

// Keys of 0 or below stand for the style's width (-1) and stay.
void M_Shape::ScaleShapeWidth(float newWidth, float oldWidth)
{
    // A previous width of 0 gives no ratio, so the point widths then stay unchanged.
    if (!fMesh || oldWidth == 0.0f)
        return;
    const float ratio = newWidth / oldWidth;
    const int numPoints = fMesh->GetNumPoints();
    // One flag per mesh point. Neighbouring edges share a point, and without the flag a ratio of 2
    // would be applied twice, turning 1 into 4.
    std::vector<bool> visited(static_cast<size_t>(std::max(numPoints, 0)), false);
    for (int i = 0; i < fNumEdges; i++) {
        const M_Curve* c = MeshCurve(fMesh, fEdgeCurves[i]);
        if (!c || c->GetNumPoints() <= 0)
            continue;
        const int n = c->GetNumPoints();
        const int ends[2] = {fEdgeSegments[i], fEdgeSegments[i] + 1};
        for (int position : ends) {
            position %= n;
            if (position < 0)
                position += n;
            const int id = c->fPointIDs[position];
            if (id < 0 || id >= numPoints || visited[static_cast<size_t>(id)])
                continue;
            visited[static_cast<size_t>(id)] = true;
            AnimVal& width = fMesh->GetPoint(id)->fWidth;
            // The values change but the key frames do not, so the count and the index k stay valid
            // throughout the loop.
            for (int k = 0; k < width.CountKeys(); k++) {
                const int frame = width.GetKeyWhen(k);
                const float v = width.GetValue(frame);
                if (v > 0.0f)
                    width.SetValue(frame, v * ratio);
            }
            // Setting the same frame again refreshes the cached value, which would otherwise still
            // show the unscaled width.
            width.SetCurFrame(width.CurFrame());
        }
    }
}

void M_Shape::SetName(const char* name)
{
    fName = MShapeWithoutQuotes(name);
}

// ---------------------------------------------------------------------------------------------------
// Text form
// ---------------------------------------------------------------------------------------------------

void M_Shape::Save(RV_IoStream* stream)
{
    if (!stream)
        return;
    stream->Indent();
    stream->WriteQuoteString(fName);
    stream->Space();
    stream->WriteBool(fSelected);
    stream->Space();
    // The hidden state goes only to streams that are not disk files. Load has to apply the same
    // test, or each field after this one would be read out of step.
    if (!stream->IsDiskFile()) {
        stream->WriteBool(fHidden);
        stream->Space();
    }
    stream->WriteBool(fHasFill);
    stream->Space();
    stream->WriteBool(fHasOutline);
    stream->Space();
    stream->WriteBool(fFillAllowed);
    stream->Space();
    stream->Newline();

    fEffectScale.Save(stream, true);
    fEffectRotation.Save(stream, true);
    fEffectOffset.Save(stream, true);
    f3DThickness.Save(stream, true);

    stream->PushIndent();
    stream->Indent();
    stream->WriteInt(fNumEdges);
    stream->Newline();
    for (int i = 0; i < fNumEdges; i++) {
        stream->Indent();
        stream->Tab();
        stream->WriteInt(fEdgeCurves[i]);
        stream->Space();
        stream->WriteInt(fEdgeSegments[i]);
        stream->Space();
        stream->WriteInt(fEdgeFlags[i]);
        stream->Newline();
    }
    fMyStyle.Save(stream);
    stream->Indent();
    // A resolved style is written under its present name; the stored name serves only while no
    // style is attached.
    stream->WriteQuoteString(fInheritedStyle ? static_cast<const char*>(fInheritedStyle->fName)
                                             : static_cast<const char*>(fInheritedStyleName));
    stream->Newline();
    stream->Indent();
    stream->WriteQuoteString(fInheritedStyle2 ? static_cast<const char*>(fInheritedStyle2->fName)
                                              : static_cast<const char*>(fInheritedStyleName2));
    stream->Newline();
    stream->Newline();
    stream->PopIndent();
}

bool M_Shape::Load(RV_IoStream* stream, int curveOffset, int numCurves)
{
    if (!stream)
        return false;
    const int version = stream->Version();

    RV_String name;
    if (!stream->ReadQuoteString(&name))
        return QURO_READ_ERROR(stream);
    fName = MShapeWithoutQuotes(name);
    bool flag;
    if (!stream->ReadBool(&flag))
        return QURO_READ_ERROR(stream);
    fSelected = flag;
    // Shapes read from a disk file, or from a version before 19, come out visible.
    fHidden = false;
    if (version >= 19 && !stream->IsDiskFile()) {
        if (!stream->ReadBool(&flag))
            return QURO_READ_ERROR(stream);
        fHidden = flag;
    }
    if (!stream->ReadBool(&flag))
        return QURO_READ_ERROR(stream);
    fHasFill = flag;
    if (!stream->ReadBool(&flag))
        return QURO_READ_ERROR(stream);
    fHasOutline = flag;
    fFillAllowed = true;
    if (version >= 12) {
        if (!stream->ReadBool(&flag))
            return QURO_READ_ERROR(stream);
        fFillAllowed = flag;
    }

    // Before version 16 there are no effect values, 16 and 17 hold plain numbers, and from 18 on
    // they are full channels. Each successful branch sets all three, so no keys from before the
    // load remain.
    if (version < 16) {
        KeyAtZero(fEffectScale, 1.0f);
        KeyAtZero(fEffectRotation, 0.0f);
        KeyAtZero(fEffectOffset, RV_Vector2(0.0f, 0.0f));
    } else if (version < 18) {
        float scale;
        float rotation;
        RV_Vector2 offset;
        if (!stream->ReadFloat(&scale) || !stream->ReadFloat(&rotation) || !stream->ReadVector2(&offset))
            return QURO_READ_ERROR(stream);
        KeyAtZero(fEffectScale, scale);
        KeyAtZero(fEffectRotation, rotation);
        KeyAtZero(fEffectOffset, offset);
    } else if (!fEffectScale.Load(stream, false) || !fEffectRotation.Load(stream, false) ||
               !fEffectOffset.Load(stream, false)) {
        return QURO_READ_ERROR(stream);
    }
    // Older streams get the same thickness that the constructor sets.
    if (version < 20)
        KeyAtZero(f3DThickness, 0.125f);
    else if (!f3DThickness.Load(stream, false))
        return QURO_READ_ERROR(stream);

    // Every edge takes at least two numbers and their separators (three with the flags).
    int count;
    // The factor of 4 is the smallest size of an edge without flags, so it holds for each version.
    // One edge such as 0 1 takes 3 bytes, and 4 <= 3 + 1 passes.
    if (!stream->ReadInt(&count) || count < 0 ||
        static_cast<int64_t>(count) * 4 > MShapeBytesLeft(stream) + 1)
        return QURO_READ_ERROR(stream);
    fNumEdges = 0;
    fCapacity = 0;
    // Twice the count leaves room for later edits: 5 edges get 10 slots. With fNumEdges at 0, no
    // old edge is copied.
    ResizeEdges(static_cast<int>(std::min<int64_t>(2 * static_cast<int64_t>(count), INT_MAX)));
    for (int i = 0; i < count; i++) {
        int curve;
        int segment;
        int flags = 0;
        if (!stream->ReadInt(&curve) || !stream->ReadInt(&segment))
            return QURO_READ_ERROR(stream);
        if (version >= 19 && !stream->ReadInt(&flags))
            return QURO_READ_ERROR(stream);
        // The 64-bit sum is tested against INT_MAX before it is narrowed below. With an offset of
        // 20, curve 2 becomes 22 and needs numCurves of at least 23.
        const int64_t id = static_cast<int64_t>(curve) + curveOffset;
        if (curve < 0 || segment < 0 || id > INT_MAX || (numCurves >= 0 && id >= numCurves))
            return QURO_READ_ERROR(stream);
        uint8_t edgeFlags = static_cast<uint8_t>(flags);
        // Needs the mesh set and its curves in place; an edge whose curve is not found is still
        // stored, with the flags as read.
        if (const M_Curve* c = MeshCurve(fMesh, static_cast<int>(id))) {
            // A segment is tested against the curve only when the caller gave a curve count. With
            // four points, 3 is the highest segment accepted.
            if (numCurves >= 0 && segment >= c->GetNumPoints())
                return QURO_READ_ERROR(stream);
            const M_Point* start = PointAtPosition(fMesh, c, segment);
            const M_Point* end = PointAtPosition(fMesh, c, segment + 1);
            // Adds the dead-end bit when either end is marked and never clears one that was read.
            // The points' fDeadEnd must therefore be up to date before shapes are loaded.
            if ((start && start->fDeadEnd) || (end && end->fDeadEnd))
                edgeFlags |= kEdgeDeadEnd;
        }
        fEdgeCurves[i] = static_cast<int32_t>(id);
        fEdgeSegments[i] = segment;
        fEdgeFlags[i] = edgeFlags;
        // Counts an edge once its three fields are stored, so a later failure leaves no half-read
        // edge in the list.
        fNumEdges = i + 1;
    }

    if (!fMyStyle.Load(stream))
        return QURO_READ_ERROR(stream);
    RV_String styleName;
    if (!stream->ReadQuoteString(&styleName))
        return QURO_READ_ERROR(stream);
    fInheritedStyleName = styleName;
    if (!stream->ReadQuoteString(&styleName))
        return QURO_READ_ERROR(stream);
    fInheritedStyleName2 = styleName;
    // Only names come from the stream. Pointers from before the load would no longer match them,
    // so they are cleared and have to be set again from the names.
    fInheritedStyle = nullptr;
    fInheritedStyle2 = nullptr;
    return true;
}
