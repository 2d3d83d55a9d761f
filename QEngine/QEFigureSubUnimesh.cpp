/*
 * Holds a merged mesh that a figure builds for a list of part names and keeps it in step with the
 * pose. CreateUniMeshData empties the object, lets the figure build into its own fields, then
 * moves the results here. UpdateUniMeshData relies on that state and on the recorded offsets to
 * overwrite vertices in place. The destructor and each new creation go through FreeUniMeshData.
 */
#include "QEngine/QEFigureSubUnimesh.h"

#include "Base/BGeom.h"
#include "Base/BMemory.h"
#include "QEngine/QEActor3D.h"
#include "QEngine/QEFigure.h"

#include <cstring>
#include <new>

QEFigureSubUnimesh::QEFigureSubUnimesh(QEFigure* figure)
    : mActorNames(true),
      mActorCount(0),
      mActors(nullptr),
      mVertTable(nullptr),
      mVertOffsets(nullptr),
      mGeom(nullptr),
      mFigure(figure),
      mInUse(1)
{}

QEFigureSubUnimesh::~QEFigureSubUnimesh()
{
    FreeUniMeshData();
}

void QEFigureSubUnimesh::FreeUniMeshData()
{
    if (mGeom != nullptr)
        GEOM_Free(mGeom);
    if (mVertTable != nullptr)
        MEM_Free(mVertTable);
    // Only the array goes; the actors it points to belong elsewhere. The figure must therefore
    // allocate this array with new[].
    delete[] mActors;
    delete[] mVertOffsets;
    mGeom = nullptr;
    mVertTable = nullptr;
    mActors = nullptr;
    mVertOffsets = nullptr;
    mActorCount = 0;
}

int QEFigureSubUnimesh::CreateUniMeshData(const BArrayString& names)
{
    FreeUniMeshData();
    mActorNames = names;
    if (mFigure == nullptr || mFigure->CreateUniMeshData(names) < 0)
        return 0;
    mActorCount = mFigure->mNumUniMeshActors;
    mVertTable = mFigure->mUniMeshVertexMap;
    mGeom = mFigure->mUniMeshGeom;
    mActors = mFigure->mUniMeshActors;
    // Clearing the figure's fields completes the handover; with the pointers left in both objects,
    // the same blocks could be freed twice.
    mFigure->mNumUniMeshActors = 0;
    mFigure->mUniMeshVertexMap = nullptr;
    mFigure->mUniMeshGeom = nullptr;
    mFigure->mUniMeshActors = nullptr;
    if (mActorCount > 0 && mActors != nullptr) {
        mVertOffsets = new (std::nothrow) int32_t[static_cast<size_t>(mActorCount)];
        for (int32_t i = 0; mVertOffsets != nullptr && i < mActorCount; ++i)
            mVertOffsets[i] = mActors[i] != nullptr ? mActors[i]->mUniMeshVertexOffset : 0;
    }
    return 0;
}

int QEFigureSubUnimesh::UpdateUniMeshData()
{
    if (mGeom == nullptr || mVertTable == nullptr)
        return -1;
    if (mActors == nullptr || mVertOffsets == nullptr)
        return -2;
    for (int32_t i = 0; i < mActorCount; ++i) {
        QEActor3D* actor = mActors[i];
        if (actor == nullptr || actor->mGeom == nullptr)
            continue;
        const int32_t count = actor->mGeom->numbVerts;
        const int32_t first = mVertOffsets[i];
        VERTEX* posed = actor->WorldSpaceVerts();
        // A part whose vertices would run past the merged mesh is left out rather than overrun it.
        if (posed == nullptr || first < 0 || count <= 0 || first > mGeom->numbVerts - count)
            continue;
        std::memcpy(&mGeom->verts[first], posed, static_cast<size_t>(count) * sizeof(VERTEX));
    }
    return 0;
}

bool QEFigureSubUnimesh::Match(QEFigure* figure, const BArrayString& names) const
{
    return figure == mFigure && names == mActorNames;
}
