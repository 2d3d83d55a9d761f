#include "lib_quro/m_mesh.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_point.h"
#include "lib_quro/m_pointgroup.h"
#include "lib_quro/quroglobals.h"
#include "rv_scripting/rv_lua.h"

#include <climits>

namespace {

// Reallocates an owned pointer array to exactly `slots` slots, moving the first `count` entries.
template <class T>
void ResizeOwned(std::unique_ptr<std::unique_ptr<T>[]>& array, int count, int slots)
{
    std::unique_ptr<std::unique_ptr<T>[]> grown(new std::unique_ptr<T>[slots]);
    for (int i = 0; i < count; i++)
        grown[i] = std::move(array[i]);
    array = std::move(grown);
}

template <class T>
int IndexOf(const std::unique_ptr<std::unique_ptr<T>[]>& array, int count, const T* item)
{
    if (!item)
        return -1;
    for (int i = 0; i < count; i++) {
        if (array[i].get() == item)
            return i;
    }
    return -1;
}

}  // namespace

M_Mesh::M_Mesh()
    : fCleanupEnabled(true),
      fLonePointPending(false),
      fLonePoint(0.0f, 0.0f),
      fCurveInterpretation(QuroGlobals::CurveInterpretation),
      fNumPoints(0),
      fPointCapacity(16),
      fPoints(new std::unique_ptr<M_Point>[16]),
      fNumCurves(0),
      fCurveCapacity(2),
      fCurves(new std::unique_ptr<M_Curve>[2]),
      fNumGroups(0),
      fGroupCapacity(2),
      fGroups(new std::unique_ptr<M_PointGroup>[2])
{
}

M_Mesh::~M_Mesh()
{
    Empty();
}

void M_Mesh::Empty()
{
    for (int i = 0; i < fPointCapacity; i++)
        fPoints[i].reset();
    for (int i = 0; i < fCurveCapacity; i++)
        fCurves[i].reset();
    for (int i = 0; i < fGroupCapacity; i++)
        fGroups[i].reset();
    fNumPoints = 0;
    fNumCurves = 0;
    fNumGroups = 0;
}

M_Point* M_Mesh::GetPoint(int i) const
{
    if (i < 0 || i >= fNumPoints) {
        RV_Lua::PrintError("M_Mesh:Point - out of range");
        return nullptr;
    }
    return fPoints[i].get();
}

M_Curve* M_Mesh::GetCurve(int i) const
{
    if (i < 0 || i >= fNumCurves) {
        RV_Lua::PrintError("M_Mesh:Curve - out of range");
        return nullptr;
    }
    return fCurves[i].get();
}

M_PointGroup* M_Mesh::GetGroup(int i) const
{
    if (i < 0 || i >= fNumGroups) {
        RV_Lua::PrintError("M_Mesh:Group - out of range");
        return nullptr;
    }
    return fGroups[i].get();
}

int M_Mesh::GetPointID(const M_Point* point) const
{
    return IndexOf(fPoints, fNumPoints, point);
}

int M_Mesh::GetCurveID(const M_Curve* curve) const
{
    return IndexOf(fCurves, fNumCurves, curve);
}

int M_Mesh::GetGroupID(const M_PointGroup* group) const
{
    return IndexOf(fGroups, fNumGroups, group);
}

int M_Mesh::GrownCapacity(int capacity)
{
    if (capacity < 1)
        return 2;
    return capacity > INT_MAX / 2 ? INT_MAX : capacity * 2;
}

void M_Mesh::ExpandPointList(int slots)
{
    if (slots <= fPointCapacity || slots < fNumPoints)
        return;
    ResizeOwned(fPoints, fNumPoints, slots);
    fPointCapacity = slots;
}

void M_Mesh::ExpandCurveList(int slots)
{
    if (slots <= fCurveCapacity || slots < fNumCurves)
        return;
    ResizeOwned(fCurves, fNumCurves, slots);
    fCurveCapacity = slots;
}

void M_Mesh::ExpandGroupList(int slots)
{
    if (slots <= fGroupCapacity || slots < fNumGroups)
        return;
    ResizeOwned(fGroups, fNumGroups, slots);
    fGroupCapacity = slots;
}

M_Curve* M_Mesh::AddCurve()
{
    if (fNumCurves >= fCurveCapacity)
        ExpandCurveList(GrownCapacity(fCurveCapacity));
    if (fNumCurves >= fCurveCapacity)
        return nullptr;
    M_Curve* curve = new M_Curve();
    curve->fMesh = this;
    fCurves[fNumCurves++].reset(curve);
    return curve;
}

M_Point* M_Mesh::NewPoint(const RV_Vector2& pos, int frame)
{
    if (fNumPoints > fPointCapacity - 4)
        ExpandPointList(GrownCapacity(fPointCapacity));
    if (fNumPoints >= fPointCapacity)
        return nullptr;
    M_Point* point = new M_Point(frame);
    point->fMesh = this;
    point->fSelected = true;
    point->fPos = pos;
    point->fTempPos = pos;
    point->fAnimPos.SetValue(frame, pos);
    fPoints[fNumPoints++].reset(point);
    return point;
}

void M_Mesh::PurgeCurveLengths()
{
    for (int i = 0; i < fNumCurves; i++)
        fCurves[i]->fCachedLength = -1.0f;
}

void M_Mesh::CacheProfileCurves(QuroDoc* doc)
{
    for (int i = 0; i < fNumCurves; i++)
        fCurves[i]->fCachedProfile = fCurves[i]->GetProfileCurve(doc);
}
