// Undoing an edit of an actor: the channels' states and the original origin and end point are
// remembered, and undo exchanges them with the current ones, so that undoing twice redoes.
#include "QEngine/QEActor3D.h"

#include "QEngine/QEParm.h"
#include "QEngine/QEScene.h"

#include <utility>

namespace {

bool Same(const VERTEX& a, const VERTEX& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

}  // namespace

void QEActor3D::PrepareForUndo()
{
    QEForEachChannel(this, [](QEParm* parm) { parm->RememberForUndo(); });
    mUndoState[0] = mOriginalOrigin;
    mUndoState[1] = mOriginalEndPoint;
    mUndoPrepared = true;
}

void QEActor3D::Undo()
{
    // An actor never prepared has nothing to go back to.
    if (!mUndoPrepared)
        return;
    std::swap(mOriginalOrigin, mUndoState[0]);
    mOrigin = mOriginalOrigin;
    std::swap(mOriginalEndPoint, mUndoState[1]);
    mEndPoint = mOriginalEndPoint;
    QEForEachChannel(this, [](QEParm* parm) { parm->Undo(1); });
    if (!Same(mUndoState[0], mOriginalOrigin)) {
        VERTEX origin = mOrigin;
        SetOffset(&origin, true);
    }
    if (!Same(mUndoState[1], mOriginalEndPoint)) {
        VERTEX end = mEndPoint;
        SetEndPoint(&end);
    }
    if (mScene != nullptr && (mScene->mFlags & kSceneSetupMode) != 0 && (mFlags & 0x40000) != 0)
        CreateSkeletonGeom();
    ValuesChanged();
    KeysChanged();
}
