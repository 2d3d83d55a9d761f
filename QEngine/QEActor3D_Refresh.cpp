// Display-list refresh for a camera view: which actors are refreshed at all, the screen
// rectangle of the tracking mesh and the homogeneous division of view-space points.
#include "QEngine/QEActor3D.h"

#include "Base/BEdgeList.h"
#include "Base/BGeom.h"
#include "Base/BMatrix.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEScene.h"

#include <new>
#include <vector>

namespace {

// The kinds the custom renderer and the special outputs never draw: zone, curve, base and
// deformer props and zone display actors.
bool IsHelperKind(const QEActor3D* actor)
{
    const QESceneObject::ID id = actor->GetType();
    return QESceneObject::IsIdOfKind(id, 0x8c0000) || QESceneObject::IsIdOfKind(id, 0x1c0000) ||
           QESceneObject::IsIdOfKind(id, 0x2c003b) || QESceneObject::IsIdOfKind(id, 0x4c0000) ||
           QESceneObject::IsIdOfKind(id, 0x3040000);
}

}  // namespace

bool WantsDisplayListCreation(QEActor3D* actor)
{
    if (actor == nullptr)
        return false;
    if (gCustomRendered != 0 && IsHelperKind(actor))
        return false;
    const QEScene* scene = actor->mScene;
    if (scene == nullptr || (!scene->mOutlineCollection && !scene->mSecondSpecialOutput))
        return true;
    return actor->GetType() != QESceneObject::kLightID && !IsHelperKind(actor);
}

void WDivide(const VERTEX* in, float w, VERTEX* out)
{
    if (w == 1.0f) {
        *out = *in;
        return;
    }
    *out = {in->x / w, in->y / w, in->z / w};
}

bool QEActor3D::MakeScreenBBox(float (*m)[4], VERTEX* points)
{
    if (mTrackingGeom == nullptr || mTrackingEdgeList == nullptr) {
        mScreenBBox[0] = mScreenBBox[1] = mScreenBBox[2] = mScreenBBox[3] = 0.0f;
        return true;
    }
    int32_t count = mTrackingEdgeList->numVerts;
    std::vector<VERTEX> transformed;
    if (points == nullptr) {
        // Never read past the mesh's own vertices when the list and the mesh disagree.
        if (count > mTrackingGeom->numbVerts)
            count = mTrackingGeom->numbVerts;
        if (count < 0)
            count = 0;
        try {
            transformed.resize(static_cast<size_t>(count));
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (count > 0)
            MAT_VertTransform(mTrackingGeom->verts, transformed.data(), count, m);
        points = transformed.data();
    }
    const float kLimit = 2147483648.0f;  // 2^31
    mScreenBBox[0] = kLimit;
    mScreenBBox[1] = -kLimit;
    mScreenBBox[2] = kLimit;
    mScreenBBox[3] = -kLimit;
    for (int32_t i = 0; i < count; ++i) {
        const VERTEX& p = points[i];
        if (p.x < mScreenBBox[0])
            mScreenBBox[0] = p.x;
        if (p.x > mScreenBBox[1])
            mScreenBBox[1] = p.x;
        if (p.y < mScreenBBox[2])
            mScreenBBox[2] = p.y;
        if (p.y > mScreenBBox[3])
            mScreenBBox[3] = p.y;
    }
    return true;
}
