// MeshLayer::BendWithCurve: lays the layer's artwork along the curve it follows, like a ribbon on a
// path. The horizontal extent maps onto a stretch of the curve, each point's height above the
// artwork's middle line becomes its distance to the left of the curve's direction.
#include "lib_quro/meshlayer.h"

#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_point.h"
#include "lib_quro/qurodoc.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

RV_Vector3 Apply(const RV_Matrix& m, float x, float y, float z = 0.0f)
{
    RV_Vector3 p(x, y, z);
    m.Transform(p);
    return p;
}

// A position along a closed curve brought into [0, 1] by whole turns.
float WrapClosed(float t)
{
    if (t > 1.0f)
        return t - std::trunc(t);
    if (t < 0.0f)
        return t - (std::trunc(t) - 1.0f);
    return t;
}

}  // namespace

bool MeshLayer::BendWithCurve()
{
    UpdateFollowingCurve();
    if (!fDoc || !fFollowingLayer || !fFollowingCurve || !fFollowBending ||
        !fDoc->IsLayerValid(fFollowingLayer) || fFollowingLayer->LayerType() != LT_VECTOR)
        return false;
    M_Mesh* followedMesh = static_cast<MeshLayer*>(fFollowingLayer)->Mesh();
    M_Curve* curve = fFollowingCurve;
    int index = followedMesh->IsCurveValid(curve);
    if (index < 0 && fFollowCurveID >= 0 && fFollowCurveID < followedMesh->GetNumCurves()) {
        curve = followedMesh->GetCurve(fFollowCurveID);
        index = followedMesh->IsCurveValid(curve);
    }
    if (index < 0 || !curve)
        return false;

    const int frame = fDoc->CurFrame();
    RV_Matrix parentFromCurve;
    if (fParent && fParent == fFollowingLayer->Parent())
        fFollowingLayer->GetLayerTransform(frame, &parentFromCurve, nullptr);
    else
        fFollowingLayer->GetFullTransform(frame, &parentFromCurve, nullptr);
    RV_Matrix parentFromLayer;
    GetLayerTransform(frame, &parentFromLayer, nullptr);
    RV_Matrix layerFromParent(parentFromLayer);
    layerFromParent.Invert();

    const int numPoints = fMesh.GetNumPoints();
    float minX = FLT_MAX, maxX = -FLT_MAX, minY = FLT_MAX, maxY = -FLT_MAX;
    for (int i = 0; i < numPoints; i++) {
        const RV_Vector2 pos = fMesh.GetPoint(i)->fPos;
        const RV_Vector3 q = Apply(parentFromLayer, pos.x, pos.y);
        minX = std::min(minX, q.x);
        maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
    }
    const float length = curve->CurveLength();
    const float width = maxX - minX;
    float span = 1.0f, shift = 0.0f;
    if (width <= length && length > 0.0f) {
        span = width / length;
        shift = curve->fClosed ? 1.0f : (length - width) / length;
    }
    fFollowCurveID = index;
    if (numPoints == 0)
        return true;

    const float yMid = (minY + maxY) * 0.5f;
    const float following = fFollowing.value;
    for (int i = 0; i < numPoints; i++) {
        M_Point* point = fMesh.GetPoint(i);
        const RV_Vector3 q = Apply(parentFromLayer, point->fPos.x, point->fPos.y);
        // Artwork of zero width has no extent to spread: it sits where its left edge would.
        float t = following * shift;
        if (width > 0.0f)
            t += (q.x - minX) * span / width;
        if (curve->fClosed)
            t = WrapClosed(t);
        const RV_Vector2 c = curve->GetPercentLocation(t, false);
        const RV_Vector2 a = c + curve->GetPercentTangent(t, false);
        const RV_Vector3 mc = Apply(parentFromCurve, c.x, c.y);
        const RV_Vector3 ma = Apply(parentFromCurve, a.x, a.y);
        RV_Vector2 n(-(ma.y - mc.y), ma.x - mc.x);
        const float len = std::sqrt(n.x * n.x + n.y * n.y);
        if (len > 0.0f)
            n = RV_Vector2(n.x / len, n.y / len);
        const float h = q.y - yMid;
        const RV_Vector3 r = Apply(layerFromParent, mc.x + n.x * h, mc.y + n.y * h, q.z);
        point->fPos = RV_Vector2(r.x, r.y);
    }
    return true;
}
