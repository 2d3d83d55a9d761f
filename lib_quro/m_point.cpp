/*
 * Keeps the animated position, width and curve records of one mesh point, and moves them to and
 * from text. A record is a pair at the same index of two parallel arrays, a curve index and a
 * position on that curve, and fNumCurves says how many pairs are valid. Queries such as GetCurve
 * and IsEndpoint turn the curve index into a curve through fMesh, so they need a point that
 * belongs to a mesh. Load reads the fields in the order Save writes them, and the two must change
 * together.
 */
#include "lib_quro/m_point.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/quro_readerror.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_messagesink.h"

#include <algorithm>
#include <climits>

namespace {

int64_t MPointBytesLeft(RV_IoStream* stream)
{
    return std::max<int64_t>(0, static_cast<int64_t>(stream->FileSize()) - stream->FilePos());
}

}  // namespace

M_Point::M_Point(int frame)
    : fSelected(false),
      fPrevSelected(false),
      fDeadEnd(false),
      fPos(0.0f, 0.0f),
      fTempWidth(0.0f),
      fParent(-2),
      fTempPos(0.0f, 0.0f),
      fMesh(nullptr),
      fNumCurves(0)
{
    fAnimPos.SetCurFrame(frame);
    fAnimPos.SetValue(frame, RV_Vector2(0.0f, 0.0f));
    fWidth.SetValue(frame, -1.0f);
    // The key at `frame` goes in before the one at 0 is dropped. At frame 0 both are the same key,
    // so nothing may be deleted then.
    if (frame != 0) {
        fAnimPos.DeleteKey(0);
        fWidth.DeleteKey(0);
    }
    // The width's current frame stays 0: refresh its value from the one key it now has.
    fWidth.SetCurFrame(fWidth.CurFrame());
    fTempPos = fPos;
}

M_Point::~M_Point() {}

M_Curve* M_Point::GetCurve(int i, int* position) const
{
    if (fNumCurves <= 0) {
        RV_ReportError("M_Point:Curve - out of range");
        return nullptr;
    }
    // With three records, 4 wraps to 1, -1 to 2 and -3 to 0.
    if (i >= 0)
        i %= fNumCurves;
    else
        i = fNumCurves - 1 - ((-1 - static_cast<int64_t>(i)) % fNumCurves);
    if (position)
        *position = fCurvePositions[i];
    return fMesh ? fMesh->GetCurve(fCurveIDs[i]) : nullptr;
}

bool M_Point::IsPointOnCurve(int curveID, int position) const
{
    for (int r = 0; r < fNumCurves; r++) {
        if (fCurveIDs[r] == curveID && (position == -1 || fCurvePositions[r] == position))
            return true;
    }
    return false;
}

// Leaves fNumCurves alone and fills new slots with zero; a caller that shrinks the arrays has to
// lower the count itself.
void M_Point::ResizeRecords(int capacity)
{
    const int keep = std::min(fNumCurves, capacity);
    std::unique_ptr<int32_t[]> ids(new int32_t[capacity > 0 ? capacity : 0]());
    std::unique_ptr<int32_t[]> positions(new int32_t[capacity > 0 ? capacity : 0]());
    for (int r = 0; r < keep; r++) {
        ids[r] = fCurveIDs[r];
        positions[r] = fCurvePositions[r];
    }
    fCurveIDs = std::move(ids);
    fCurvePositions = std::move(positions);
}

void M_Point::AddCurve(M_Curve* curve, int position)
{
    // The curve is stored as a number looked up now, so fMesh must be set before the call; without
    // a mesh the record gets -1.
    ExpandCurveList(1);
    fCurveIDs[fNumCurves] = fMesh ? fMesh->GetCurveID(curve) : -1;
    fCurvePositions[fNumCurves] = position;
    fNumCurves++;
}

void M_Point::DeleteCurve(int r)
{
    if (r < 0 || r >= fNumCurves) {
        RV_ReportError("M_Point:DeleteCurve - out of range");
        return;
    }
    for (int k = r; k < fNumCurves - 1; k++) {
        fCurveIDs[k] = fCurveIDs[k + 1];
        fCurvePositions[k] = fCurvePositions[k + 1];
    }
    fNumCurves--;
}

void M_Point::ExpandCurveList(int extra)
{
    if (extra <= 0)
        return;
    // Counts from the records in use, not from the present array size, so repeated calls do not
    // add up: with two records, asking for one more gives three slots each time.
    const int64_t capacity = static_cast<int64_t>(fNumCurves) + extra;
    ResizeRecords(static_cast<int>(std::min<int64_t>(capacity, INT_MAX)));
}

bool M_Point::IsEndpoint() const
{
    if (fNumCurves != 1 || !fMesh)
        return false;
    const M_Curve* curve = fMesh->GetCurve(fCurveIDs[0]);
    if (!curve || curve->fClosed)
        return false;
    const int position = fCurvePositions[0];
    return position == 0 || position == curve->GetNumPoints() - 1;
}

void M_Point::GetEndpointEdge(int* curveID, int* segment) const
{
    int id = -1;
    int seg = -1;
    if (IsEndpoint()) {
        id = fCurveIDs[0];
        // Segment s joins positions s and s + 1. On an open curve of five points the end at
        // position 4 gives segment 3, and the end at 0 gives segment 0.
        seg = fCurvePositions[0] == 0 ? 0 : fCurvePositions[0] - 1;
    }
    if (curveID)
        *curveID = id;
    if (segment)
        *segment = seg;
}

void M_Point::SetCurvature(float curvature, int frame)
{
    if (!fMesh)
        return;
    for (int r = 0; r < fNumCurves; r++) {
        M_Curve* curve = fMesh->GetCurve(fCurveIDs[r]);
        if (curve)
            curve->SetCurvature(fCurvePositions[r], curvature, frame);
    }
}

void M_Point::SetPos(const RV_Vector2& pos, int frame)
{
    fAnimPos.SetValue(frame, pos);
    // At another frame only the channel gains the key, and fPos keeps its value.
    if (frame == fAnimPos.CurFrame())
        fPos = pos;
}

// ---------------------------------------------------------------------------------------------------
// Text form
// ---------------------------------------------------------------------------------------------------

void M_Point::Save(RV_IoStream* stream)
{
    if (!stream)
        return;
    fAnimPos.Save(stream, true);
    fWidth.Save(stream, true);
    stream->Indent();
    stream->WriteInt(fParent);
    stream->Newline();
    stream->Indent();
    stream->WriteBool(fSelected);
    stream->Newline();
    stream->Indent();
    stream->WriteInt(fNumCurves);
    stream->Newline();
    stream->Indent();
    stream->Tab();
    for (int r = 0; r < fNumCurves; r++) {
        stream->WriteInt(fCurveIDs[r]);
        stream->Space();
        stream->WriteInt(fCurvePositions[r]);
        stream->Space();
    }
    stream->Newline();
}

bool M_Point::Load(RV_IoStream* stream, int curveOffset, int numCurves)
{
    if (!stream)
        return false;
    if (!fAnimPos.Load(stream, false))
        return QURO_READ_ERROR(stream);
    fPos = fAnimPos.GetValue(0);

    // Streams up to version 12 hold one width number, which becomes the channel's only key, at
    // frame 0.
    if (stream->Version() <= 12) {
        float width;
        if (!stream->ReadFloat(&width))
            return QURO_READ_ERROR(stream);
        fWidth.Clear(0);
        fWidth.SetValue(0, width);
        fWidth.SetCurFrame(fWidth.CurFrame());
    } else if (!fWidth.Load(stream, false)) {
        return QURO_READ_ERROR(stream);
    }

    int parent;
    if (!stream->ReadInt(&parent))
        return QURO_READ_ERROR(stream);
    fParent = parent;
    bool selected;
    if (!stream->ReadBool(&selected))
        return QURO_READ_ERROR(stream);
    fSelected = selected;

    // Every record takes two numbers and their separators: at least four bytes, three for the last.
    int count;
    // Tested before the allocation, so a damaged count cannot ask for a huge array. Two pairs such
    // as 1 2 3 4 need 7 bytes, and 2 * 4 <= 7 + 1 passes.
    if (!stream->ReadInt(&count) || count < 0 ||
        static_cast<int64_t>(count) * 4 > MPointBytesLeft(stream) + 1)
        return QURO_READ_ERROR(stream);
    // Zero first, so that ResizeRecords copies no old record.
    fNumCurves = 0;
    ResizeRecords(count);
    for (int r = 0; r < count; r++) {
        int curve;
        int position;
        if (!stream->ReadInt(&curve) || !stream->ReadInt(&position))
            return QURO_READ_ERROR(stream);
        // Added in 64 bits so the sum cannot overflow before it is tested. With an offset of 10,
        // index 3 becomes 13, which passes for numCurves 14 and fails for 13.
        const int64_t id = static_cast<int64_t>(curve) + curveOffset;
        if (curve < 0 || position < 0 || id > INT_MAX || (numCurves >= 0 && id >= numCurves))
            return QURO_READ_ERROR(stream);
        fCurveIDs[r] = static_cast<int32_t>(id);
        fCurvePositions[r] = position;
        // Raised record by record, so a failure further on leaves only complete records counted.
        fNumCurves = r + 1;
    }
    return true;
}
