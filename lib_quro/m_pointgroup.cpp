/*
 * Holds a named list of point indices, finds their points through a mesh and moves the list to and
 * from text. The first fNumPoints entries of fPointIDs are valid, and the methods here change
 * array and count together. Members are plain numbers, so GetPoint needs fMesh and gives null
 * without it.
 */
#include "lib_quro/m_pointgroup.h"

#include "lib_quro/m_mesh.h"
#include "lib_quro/quro_readerror.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_messagesink.h"

#include <algorithm>
#include <climits>

M_PointGroup::M_PointGroup() : fMesh(nullptr), fNumPoints(0) {}

M_PointGroup::~M_PointGroup() {}

bool M_PointGroup::ContainsPointID(int id) const
{
    for (int i = 0; i < fNumPoints; i++) {
        if (fPointIDs[i] == id)
            return true;
    }
    return false;
}

void M_PointGroup::AddPointID(int id)
{
    // There is no spare capacity: each append copies the whole list into an array one entry
    // longer.
    std::unique_ptr<int32_t[]> ids(new int32_t[fNumPoints + 1]);
    for (int i = 0; i < fNumPoints; i++)
        ids[i] = fPointIDs[i];
    ids[fNumPoints] = id;
    fPointIDs = std::move(ids);
    fNumPoints++;
}

M_Point* M_PointGroup::GetPoint(int i) const
{
    if (i < 0 || i >= fNumPoints) {
        RV_ReportError("M_PointGroup:Point - out of range");
        return nullptr;
    }
    return fMesh ? fMesh->GetPoint(fPointIDs[i]) : nullptr;
}

void M_PointGroup::Save(RV_IoStream* stream)
{
    if (!stream)
        return;
    stream->Indent();
    stream->WriteQuoteString(fName);
    stream->Space();
    stream->WriteInt(fNumPoints);
    stream->Newline();
    stream->Indent();
    stream->Tab();
    for (int i = 0; i < fNumPoints; i++) {
        stream->WriteInt(fPointIDs[i]);
        stream->Space();
    }
    stream->Newline();
}

bool M_PointGroup::Load(RV_IoStream* stream, int pointOffset, int numPoints)
{
    // Emptied before the stream is tested, so even a null stream leaves an empty group.
    fName = "";
    fNumPoints = 0;
    fPointIDs.reset();
    if (!stream)
        return false;

    RV_String name;
    if (!stream->ReadQuoteString(&name))
        return QURO_READ_ERROR(stream);
    fName = name;

    // Every id takes at least one digit and a separator (none after the last).
    const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(stream->FileSize()) - stream->FilePos());
    int count;
    // Three ids such as 4 7 9 need five bytes, and 3 * 2 <= 5 + 1 passes.
    if (!stream->ReadInt(&count) || count < 0 || static_cast<int64_t>(count) * 2 > left + 1)
        return QURO_READ_ERROR(stream);
    fPointIDs.reset(new int32_t[count > 0 ? count : 1]);
    for (int i = 0; i < count; i++) {
        int id;
        if (!stream->ReadInt(&id))
            return QURO_READ_ERROR(stream);
        const int64_t point = static_cast<int64_t>(id) + pointOffset;
        if (id < 0 || point > INT_MAX || (numPoints >= 0 && point >= numPoints))
            return QURO_READ_ERROR(stream);
        fPointIDs[i] = static_cast<int32_t>(point);
        // Follows each stored id, so a failed load keeps just the ids read before the fault.
        fNumPoints = i + 1;
    }
    return true;
}
