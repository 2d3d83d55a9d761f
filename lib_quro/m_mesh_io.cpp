// M_Mesh text section: written inside the vector layer's section, undo snapshots and memory copies;
// read into an empty mesh or appended to one that already has parts (pasting).
//
//   [
//       curve_interpretation <int>
//       points <n>       each point's text form, one level deeper
//       curves <n>       each curve
//       shapes <n>       each shape
//       groups <n>       each group
//   ]
//
// Reading keeps what it reads beyond the counts until "]": a failure frees it, so the mesh is left
// as it was.
#include "lib_quro/m_mesh.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_pointgroup.h"
#include "lib_quro/m_shape.h"
#include "lib_quro/quro_readerror.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_string.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// Every part takes at least a few bytes: a count beyond a quarter of what is left is damage.
constexpr int kMinPartBytes = 4;

// The slots needed for `count` more parts after `used` ones, checked against the bytes left.
// False when the count is negative, too large for the stream, or the doubled slots overflow.
bool CountFits(RV_IoStream* stream, int count, int64_t used, int64_t* grownSlots)
{
    const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(stream->FileSize()) - stream->FilePos());
    if (count < 0 || static_cast<int64_t>(count) * kMinPartBytes > left + 1)
        return false;
    const int64_t needed = used + count;
    if (2 * needed > INT_MAX)
        return false;
    *grownSlots = 2 * needed;
    return true;
}

void WriteCountLine(RV_IoStream* stream, const char* word, int count)
{
    stream->Indent();
    stream->WriteString(word);
    stream->Space();
    stream->WriteInt(count);
    stream->Newline();
}

}  // namespace

void M_Mesh::Save(RV_IoStream* stream)
{
    if (!stream)
        return;
    for (int i = 0; i < fNumShapes; i++)
        fShapes[i]->CleanupStrays();
    CleanupStrays();

    stream->Indent();
    stream->WriteString("[");
    stream->Newline();
    stream->PushIndent();

    stream->Indent();
    stream->WriteString("curve_interpretation");
    stream->Space();
    stream->WriteInt(fCurveInterpretation);
    stream->Newline();

    WriteCountLine(stream, "points", fNumPoints);
    stream->PushIndent();
    for (int i = 0; i < fNumPoints; i++)
        fPoints[i]->Save(stream);
    stream->PopIndent();

    WriteCountLine(stream, "curves", fNumCurves);
    stream->PushIndent();
    for (int i = 0; i < fNumCurves; i++)
        fCurves[i]->Save(stream);
    stream->PopIndent();

    if (stream->IsDiskFile()) {
        for (int i = fNumShapes - 1; i >= 0; i--) {
            if (!fShapes[i]->fHasFill && !fShapes[i]->fHasOutline)
                DeleteShape(i);
        }
    }
    WriteCountLine(stream, "shapes", fNumShapes);
    stream->PushIndent();
    for (int i = 0; i < fNumShapes; i++)
        fShapes[i]->Save(stream);
    stream->PopIndent();

    WriteCountLine(stream, "groups", fNumGroups);
    stream->PushIndent();
    for (int i = 0; i < fNumGroups; i++)
        fGroups[i]->Save(stream);
    stream->PopIndent();

    stream->PopIndent();
    stream->Indent();
    stream->WriteString("]");
    stream->Newline();
}

// Pasted curves name only pasted points and pasted points only pasted curves (the readers add the
// offsets to indices that are not negative), so both checks stay within the parts just read.
bool M_Mesh::RecordsMatchEntries(int firstPoint, int numPoints, int firstCurve, int numCurves) const
{
    int64_t records = 0;
    for (int i = firstPoint; i < firstPoint + numPoints; i++) {
        const M_Point* point = fPoints[i].get();
        for (int r = 0; r < point->fNumCurves; r++) {
            if (fCurves[point->fCurveIDs[r]]->fPointIDs[point->fCurvePositions[r]] != i)
                return false;
        }
        records += point->fNumCurves;
    }
    int64_t entries = 0;
    for (int c = firstCurve; c < firstCurve + numCurves; c++) {
        const M_Curve* curve = fCurves[c].get();
        for (int q = 0; q < curve->fNumPoints; q++) {
            if (!fPoints[curve->fPointIDs[q]]->IsPointOnCurve(c, q))
                return false;
        }
        entries += curve->fNumPoints;
    }
    return records == entries;
}

// The curve entries are what is drawn: records that disagree with them are made again from them,
// in curve and position order.
void M_Mesh::RebuildRecords(int firstPoint, int numPoints, int firstCurve, int numCurves)
{
    for (int i = firstPoint; i < firstPoint + numPoints; i++)
        fPoints[i]->fNumCurves = 0;
    for (int c = firstCurve; c < firstCurve + numCurves; c++) {
        const M_Curve* curve = fCurves[c].get();
        for (int q = 0; q < curve->fNumPoints; q++) {
            M_Point* point = fPoints[curve->fPointIDs[q]].get();
            point->ExpandCurveList(1);
            point->fCurveIDs[point->fNumCurves] = c;
            point->fCurvePositions[point->fNumCurves] = q;
            point->fNumCurves++;
        }
    }
}

bool M_Mesh::Load(RV_IoStream* stream, bool keep)
{
    if (!stream)
        return false;

    // What a failure restores: the interpretation, the existing points' dead ends (the shapes'
    // dead-end lookup re-evaluates them on a disk file) and every slot filled past the counts.
    const int savedInterpretation = fCurveInterpretation;
    std::vector<bool> savedDeadEnds(static_cast<size_t>(fNumPoints));
    for (int i = 0; i < fNumPoints; i++)
        savedDeadEnds[static_cast<size_t>(i)] = fPoints[i]->fDeadEnd;
    ReadParts read;
    read.pointOffset = fNumPoints;
    read.curveOffset = fNumCurves;

    // Called as fail(QURO_READ_ERROR(stream)) so the message names the failed read's own line; the
    // stream keeps the first message (a part's reader may have left one already).
    auto fail = [&](bool) {
        for (int i = 0; i < read.points; i++)
            fPoints[fNumPoints + i].reset();
        for (int i = 0; i < read.curves; i++)
            fCurves[fNumCurves + i].reset();
        for (int i = 0; i < read.shapes; i++)
            fShapes[fNumShapes + i].reset();
        for (int i = 0; i < read.groups; i++)
            fGroups[fNumGroups + i].reset();
        fCurveInterpretation = savedInterpretation;
        for (int i = 0; i < fNumPoints; i++)
            fPoints[i]->fDeadEnd = savedDeadEnds[static_cast<size_t>(i)];
        return false;
    };

    if (stream->IsDiskFile())
        fCurveInterpretation = 0;

    for (;;) {
        const char* token = stream->Read();
        if (!token)
            return fail(QURO_READ_ERROR(stream));
        if (std::strcmp(token, "[") == 0)
            continue;
        if (std::strcmp(token, "]") == 0 || token[0] == '\0')
            break;
        if (token[0] == '#') {
            stream->SkipLine();
            continue;
        }

        if (std::strcmp(token, "curve_interpretation") == 0) {
            int interpretation;
            if (!stream->ReadInt(&interpretation))
                return fail(QURO_READ_ERROR(stream));
            fCurveInterpretation = interpretation;
        } else if (std::strcmp(token, "points") == 0) {
            if (!LoadPointParts(stream, read))
                return fail(false);
        } else if (std::strcmp(token, "curves") == 0) {
            if (!LoadCurveParts(stream, read))
                return fail(false);
        } else if (std::strcmp(token, "shapes") == 0) {
            if (!LoadShapeParts(stream, read))
                return fail(false);
        } else if (std::strcmp(token, "groups") == 0) {
            if (!LoadGroupParts(stream, read))
                return fail(false);
        } else {
            const RV_String word(token);  // the scratch buffer is reused while the line is found
            return fail(QuroUnknownKeyword(stream, word));
        }
    }

    // Points are read before the curves they name: their records are checked now.
    if (!ReadRecordsFit(stream, read))
        return fail(false);

    if (!RecordsMatchEntries(read.pointOffset, read.points, read.curveOffset, read.curves))
        RebuildRecords(read.pointOffset, read.points, read.curveOffset, read.curves);

    fNumPoints += read.points;
    fNumCurves += read.curves;
    fNumShapes += read.shapes;
    fNumGroups += read.groups;
    if (!keep) {
        for (int i = 0; i < fNumShapes; i++)
            fShapes[i]->CleanupStrays();
        CleanupStrays();
        EvaluateDeadEnds(false);
    }
    IncrementShapeNames();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The parts of a section: each reads its count and parts into the slots past those kept; false,
// with the stream's message set, on the first failure.
// ---------------------------------------------------------------------------------------------

bool M_Mesh::LoadPointParts(RV_IoStream* stream, ReadParts& read)
{
    int count;
    int64_t slots;
    if (!stream->ReadInt(&count) || !CountFits(stream, count, int64_t(fNumPoints) + read.points, &slots))
        return QURO_READ_ERROR(stream);
    if (fNumPoints + read.points + count > fPointCapacity)
        ExpandPointList(static_cast<int>(slots));
    for (int i = 0; i < count; i++) {
        std::unique_ptr<M_Point> point(new M_Point(0));
        point->fMesh = this;
        if (!point->Load(stream, read.curveOffset))
            return QURO_READ_ERROR(stream);
        fPoints[fNumPoints + read.points++] = std::move(point);
    }
    return true;
}

bool M_Mesh::LoadCurveParts(RV_IoStream* stream, ReadParts& read)
{
    int count;
    int64_t slots;
    if (!stream->ReadInt(&count) || !CountFits(stream, count, int64_t(fNumCurves) + read.curves, &slots))
        return QURO_READ_ERROR(stream);
    if (fNumCurves + read.curves + count > fCurveCapacity)
        ExpandCurveList(static_cast<int>(slots));
    for (int i = 0; i < count; i++) {
        std::unique_ptr<M_Curve> curve(new M_Curve());
        curve->fMesh = this;
        if (!curve->Load(stream, read.pointOffset, fNumPoints + read.points))
            return QURO_READ_ERROR(stream);
        // A profile in the same mesh is named by index: it moves with the pasted curves.
        if (curve->fProfileLayerID < 0 && curve->fProfileCurveIndex >= 0) {
            const int64_t profile = static_cast<int64_t>(curve->fProfileCurveIndex) + read.curveOffset;
            curve->fProfileCurveIndex = profile > INT_MAX ? -1 : static_cast<int>(profile);
        }
        fCurves[fNumCurves + read.curves++] = std::move(curve);
    }
    return true;
}

bool M_Mesh::LoadShapeParts(RV_IoStream* stream, ReadParts& read)
{
    // The shapes look up dead ends on the parts read so far.
    const int keptPoints = fNumPoints;
    const int keptCurves = fNumCurves;
    fNumPoints += read.points;
    fNumCurves += read.curves;
    if (stream->IsDiskFile())
        EvaluateDeadEnds(false);
    bool ok = true;
    int count;
    int64_t slots;
    if (!stream->ReadInt(&count) || !CountFits(stream, count, int64_t(fNumShapes) + read.shapes, &slots)) {
        ok = QURO_READ_ERROR(stream);
    } else {
        if (fNumShapes + read.shapes + count > fShapeCapacity)
            ExpandShapeList(static_cast<int>(slots));
        for (int i = 0; i < count && ok; i++) {
            std::unique_ptr<M_Shape> shape(new M_Shape(0));
            shape->fMesh = this;
            if (shape->Load(stream, read.curveOffset, fNumCurves))
                fShapes[fNumShapes + read.shapes++] = std::move(shape);
            else
                ok = QURO_READ_ERROR(stream);
        }
    }
    fNumPoints = keptPoints;
    fNumCurves = keptCurves;
    return ok;
}

bool M_Mesh::LoadGroupParts(RV_IoStream* stream, ReadParts& read)
{
    int count;
    int64_t slots;
    if (!stream->ReadInt(&count) || !CountFits(stream, count, int64_t(fNumGroups) + read.groups, &slots))
        return QURO_READ_ERROR(stream);
    if (fNumGroups + read.groups + count > fGroupCapacity)
        ExpandGroupList(static_cast<int>(slots));
    for (int i = 0; i < count; i++) {
        std::unique_ptr<M_PointGroup> group(new M_PointGroup());
        group->fMesh = this;
        if (!group->Load(stream, read.pointOffset, fNumPoints + read.points))
            return QURO_READ_ERROR(stream);
        fGroups[fNumGroups + read.groups++] = std::move(group);
    }
    return true;
}

// Each read point's records name a read or kept curve and a position on it.
bool M_Mesh::ReadRecordsFit(RV_IoStream* stream, const ReadParts& read) const
{
    const int totalCurves = fNumCurves + read.curves;
    for (int i = 0; i < read.points; i++) {
        const M_Point* point = fPoints[fNumPoints + i].get();
        for (int r = 0; r < point->fNumCurves; r++) {
            const int curve = point->fCurveIDs[r];
            if (curve < 0 || curve >= totalCurves || point->fCurvePositions[r] < 0 ||
                point->fCurvePositions[r] >= fCurves[curve]->fNumPoints)
                return QURO_READ_ERROR(stream);
        }
    }
    return true;
}
