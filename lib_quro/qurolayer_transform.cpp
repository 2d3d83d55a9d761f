// QuroLayer's placement matrices and curve following.
//
// Matrices post-multiply (RV_Matrix): the operation applied last acts first on a point. The layer's
// own matrix, outermost first: camera (top-level layers), perspective-shadow projection, parent bone,
// physics body, translation, origin, rotations and scale, shear, the 2D imitation of x/y turns, flips,
// -origin; a moving body's result is then recorded into the channels.
// Channels are read at layer frame s = frame + TotalTimingOffset(); the camera at the document frame.
#include "lib_quro/qurolayer.h"

#include "lib_quro/bonelayer.h"
#include "lib_quro/m_bone.h"
#include "lib_quro/m_curve.h"
#include "lib_quro/m_mesh.h"
#include "lib_quro/m_skeleton.h"
#include "lib_quro/meshlayer.h"
#include "lib_quro/qurodoc.h"
#include "rv_base/rv_math.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Chains of followed layers deeper than this (only a damaged file makes a cycle) stop following.
constexpr int kMaxFollowDepth = 32;

// Counts the nested followed-layer calls made by GetLayerTransform. Each thread has its own count,
// so matrices built at the same time on two threads do not use up each other's depth.
thread_local int gFollowDepth = 0;

bool IsBoneTool(const char* tool)
{
    if (!tool)
        return false;
    const RV_String name(tool);
    return name == "RV_ManipulateBones" || name == "RV_OffsetBone" || name == "RV_BoneStrength";
}

// The channel's cached value at its current frame, else its value at the frame.
template <class Channel>
auto ValueAt(Channel& channel, int s, int current) -> decltype(channel.GetValue(s))
{
    // The cached value is only right while the channel stands at the frame passed as current, so
    // callers pass fCurFrame, and code that rewrites a channel must set its current frame again.
    if (s == current)
        return channel.value;
    return channel.GetValue(s);
}

// 2D stand-in for a turn about the y (axis 1) or x (axis 0) axis: a perspective projection of the
// flat layer turned by the angle, scaled so the picture plane keeps its size.
void ImitateTurn(RV_Matrix* out, int axis, float angle)
{
    // The size of the turn goes into theta without its sign. The sign survives only here, in the
    // direction of the quarter turn that lays the layer's x (or y) along the depth.
    const float sigma = angle > 0.0f ? RV_Math::kPi / 2.0f : -RV_Math::kPi / 2.0f;
    // The limits are about 0.001 and 89.9 degrees. At 0, u would be 0 and 1/u infinite; at 90
    // degrees u reaches 1 and the near distance 1/u - 1 falls to 0.
    const float theta = std::min(std::max(std::fabs(angle), 1.745329e-5f), 1.5690511f);
    const float u = std::tan(theta / 2.0f);
    RV_Matrix p;
    p.Scale(2.0f, 2.0f, 1.0f);
    p.Rotate(axis, -sigma);
    p.Perspective(theta, 1.0f / u - 1.0f, 1.0f + 1.0f / u, 1.0f);
    p.Translate(0.0f, 0.0f, -1.0f / u);
    p.Rotate(axis, sigma);
    p.Scale(0.5f, 0.5f, 1.0f);
    // The perspective depth is not linear, so p moves the layer's origin. Finding where it lands
    // and shifting back by that amount keeps the origin in place while the picture narrows around
    // it.
    RV_Vector3 e(0.0f, 0.0f, 0.0f);
    p.TransformHomo(e);
    out->Translate(-e.x, -e.y, 0.0f);
    out->Multiply(p);
}

// The camera's view of a top-level layer: the outside view, the perspective camera with the
// stereo eye's turn, or the 2D parallax of a layer at depth tz.
void ApplyCamera(QuroDoc* doc, int frame, bool threeD, float tz, const RV_Vector3& camera, RV_Matrix* out)
{
    const float zoom = doc->fCameraZoom.GetValue(frame);
    const float roll = doc->fCameraRoll.GetValue(frame);
    const RV_Vector2 panTilt = doc->fCameraPanTilt.GetValue(frame);
    float a1, a2, r;
    RV_Vector3 g;
    if (threeD && doc->GetOutsideView(&a1, &a2, &r, &g)) {
        // The eye starts r in front of the target g, turns about x, then about y, and only then
        // moves to g. The document's zoom, roll, pan and camera position play no part in this
        // view.
        RV_Vector3 eye(0.0f, 0.0f, r);
        eye.Rotate(0, a1);
        eye.Rotate(1, a2);
        eye += g;
        out->Perspective(gDefaultFieldOfView, 0.1f, 10000.0f, 1.0f);
        out->Lookat(eye, g);
    } else if (threeD) {
        float f = gDefaultFieldOfView / zoom;
        // A zoom of 2 halves the angle. A zoom of 0 gives infinity, which is cut to
        // gMaxFieldOfView, while a negative zoom or a NaN fails the comparison and takes
        // gMinFieldOfView.
        f = (f >= gMinFieldOfView) ? std::min(f, gMaxFieldOfView) : gMinFieldOfView;
        out->Perspective(f, 0.1f, 10000.0f, 1.0f);
        const float h = doc->StereoSeparation() / 2.0f;
        // Each eye sits half the separation to its side and turns inward by this angle, so the two
        // lines of sight cross at gDefaultCameraDistance and a point there appears in the same
        // place in both views.
        const float a = std::atan2(h, gDefaultCameraDistance);
        if (doc->CurrentStereoView() == STEREO_VIEW_FIRST) {
            out->Rotate(1, a);
            out->Translate(h, 0.0f, 0.0f);
        } else if (doc->CurrentStereoView() == STEREO_VIEW_SECOND) {
            out->Rotate(1, -a);
            out->Translate(-h, 0.0f, 0.0f);
        }
        // This is the inverse of the camera's placement. The translation is written last so that
        // it acts first: points are made relative to the camera before the pan, tilt and roll turn
        // them.
        out->Rotate(2, roll);
        out->Rotate(0, -panTilt.x);
        out->Rotate(1, -panTilt.y);
        out->Translate(-camera.x, -camera.y, -camera.z);
    } else {
        // Parallax: deeper layers (larger tz) move and zoom faster. A layer at the camera's own
        // depth (tz = 1) would divide by zero; it is kept just in front of it.
        float k = 1.0f - tz;
        if (std::fabs(k) < 1e-6f)
            k = k < 0.0f ? -1e-6f : 1e-6f;
        // With zoom 2 and camera.x 0.5, a layer at tz = 0 has k = 1, scale 2 and shift -0.5. At tz
        // = 0.5, k = 0.5 gives scale 3 and shift -1.
        const float z = (zoom - 1.0f) / k + 1.0f;
        out->Scale(z, z, 1.0f);
        out->Rotate(2, roll);
        out->Translate(-camera.x / k, -camera.y / k, 0.0f);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// The layer's own matrix
// ---------------------------------------------------------------------------------------------------

void QuroLayer::GetLayerTransform(int frame, RV_Matrix* out, QuroDoc* doc)
{
    if (!out)
        return;
    ValidatePhysics(frame);
    // Only this layer's channels use s. Calls to other layers pass on the document frame, because
    // each of them adds its own timing offset.
    const int s = LayerTime(frame);
    // A null doc means no camera and the 3D branch; the nested calls below use it to get a layer's
    // placement without the view.
    const bool threeD = !doc || doc->Allow3D();
    const int cur = fCurFrame;

    RV_Vector3 t = ValueAt(fTranslation, s, cur);
    const RV_Vector3 scale = ValueAt(fScale, s, cur);
    const float rx = ValueAt(fRotationX, s, cur);
    float ry = ValueAt(fRotationY, s, cur);
    float rz = ValueAt(fRotationZ, s, cur);
    const RV_Vector3 shear = ValueAt(fShear, s, cur);
    if (fRotateToFollow) {
        // The heading is measured from the y axis: moving straight up adds 0, moving right adds
        // -90 degrees, and standing still adds nothing. At INT_MAX both samples are the same
        // frame, which avoids overflowing s + 1.
        const RV_Vector3 d = fTranslation.GetValue(s < INT_MAX ? s + 1 : s) - fTranslation.GetValue(s);
        rz += std::atan2(-d.x, d.y);
    }

    // Riding a curve of another vector layer.
    UpdateFollowingCurve();
    // SetFollowingCurve refuses a loop of two layers but not a longer one, so the depth test is
    // what ends the recursion. At the limit the layer is placed by its own channels alone.
    if (fDoc && fFollowingLayer && fFollowingCurve && !fFollowBending && gFollowDepth < kMaxFollowDepth &&
        fDoc->IsLayerValid(fFollowingLayer) && fFollowingLayer->LayerType() == LT_VECTOR) {
        M_Mesh* mesh = static_cast<MeshLayer*>(fFollowingLayer)->Mesh();
        M_Curve* curve = fFollowingCurve;
        int index = mesh->GetCurveID(curve);
        if (index < 0 && fFollowCurveID >= 0 && fFollowCurveID < mesh->GetNumCurves()) {
            index = fFollowCurveID;
            curve = mesh->GetCurve(index);
        }
        if (index >= 0 && curve) {
            fFollowCurveID = index;
            float p = ValueAt(fFollowing, s, cur);
            // A closed curve wraps around: 1.25 becomes 0.25, and -0.25 becomes 0.75. Exactly 1 is
            // kept. On an open curve p goes on unchanged.
            if (curve->fClosed && p > 1.0f)
                p -= std::floor(p);
            if (curve->fClosed && p < 0.0f)
                p -= std::trunc(p) - 1.0f;
            RV_Matrix followed;
            gFollowDepth++;
            // Under a shared parent the followed layer's own matrix already gives points in the
            // space where t is measured. Otherwise its whole chain of ancestors is needed. Both
            // calls leave out the camera, since this layer's own chain brings it in.
            if (fFollowingLayer->Parent() == fParent)
                fFollowingLayer->GetLayerTransform(frame, &followed, nullptr);
            else
                fFollowingLayer->GetFullTransform(frame, &followed, nullptr);
            gFollowDepth--;
            RV_Vector2 point = curve->GetPercentLocation(p, false);
            // The tip of the tangent must be taken before point is transformed. Sending both ends
            // through the matrix makes the direction include the followed layer's rotation, scale
            // and shear.
            const RV_Vector2 along = curve->GetPercentTangent(p, false) + point;
            followed.Transform(point);
            // The origin is subtracted because it is added again by the translation to fOrigin
            // below. With point.x = 3 and fOrigin.x = 1, t.x grows by 2 and the layer's origin
            // lands at 3.
            t.x += point.x - fOrigin.x;
            t.y += point.y - fOrigin.y;
            if (fRotateToFollow) {
                RV_Vector2 tip = along;
                followed.Transform(tip);
                const double ex = static_cast<double>(tip.x) - point.x;
                const double ey = static_cast<double>(tip.y) - point.y;
                rz += static_cast<float>(std::atan2(-ex, ey));
            }
        }
    }

    out->Identity();
    // The camera: top-level layers that are not immune to it.
    RV_Vector3 camera(0.0f, 0.0f, gDefaultCameraDistance);
    if (doc)
        camera = doc->fCameraTrack.GetValue(frame);
    // A child gets the camera through its top-level ancestor, so applying it here as well would
    // count it twice. This must come before t.z is zeroed for 2D, because the parallax needs that
    // depth.
    if (doc && !fImmuneToCamera && !fParent)
        ApplyCamera(doc, frame, threeD, t.z, camera, out);

    if (fInPerspectiveShadow) {
        // The shadow pivots on the layer's origin at its frame 0 position, so x and y of the pivot
        // stay put while the layer moves. Read from the bottom up, the layer is flattened, sheared
        // and then tipped by a quarter turn.
        const RV_Vector3 rest = fTranslation.GetValue(0);
        const float qx = fOrigin.x + rest.x;
        const float qy = fOrigin.y + rest.y;
        out->Translate(qx, qy, t.z);
        out->Rotate(0, -RV_Math::kPi / 2.0f);
        out->Shear(Y_AXIS, fPerspectiveShear.GetValue(s), 0.0f);
        out->Scale(1.0f, fPerspectiveScale.GetValue(s), 0.0f);
        out->Translate(-qx, -qy, -t.z);
    }

    // The parent bone (at frame 0 only while a bone tool shows the bones' effect).
    if (frame > 0 || (fDoc && IsBoneTool(fDoc->CurrentTool()))) {
        if (fParent && fParent->IsBoneType()) {
            M_Skeleton* skeleton = static_cast<BoneLayer*>(fParent)->Skeleton();
            // An index of 0 or more binds the layer rigidly to one bone, -2 takes a blended matrix
            // for the layer's origin point, and other values leave the bones out. A layer with a
            // physics body skips the rigid bone matrix.
            if (fParentBone >= 0) {
                M_Bone* bone = skeleton->GetBone(fParentBone);
                if (bone && !fPhysicsBody)
                    out->Multiply(bone->fPtMatrix);
            } else if (fParentBone == -2) {
                RV_Matrix flexible;
                skeleton->FlexiMatrix(RV_Vector2(fOrigin.x + t.x, fOrigin.y + t.y), &flexible);
                out->Multiply(flexible);
            }
        }
    }

    // A physics body moves the layer; its own animation holds at the pose the body was built from.
    ApplyPhysicsMotion(frame, out, &t, &rz);
    // In 2D the depth has already done its work in the camera's parallax and must not move the
    // layer as well.
    if (!threeD)
        t.z = 0.0f;
    out->Translate(t.x, t.y, t.z);

    if (fFaceCamera) {
        if (fParent) {
            RV_Matrix m;
            fParent->GetFullTransform(frame, &m, nullptr);
            m.Multiply(*out);
            m.Multiply(fPlacementMatrix);
            RV_Vector3 p0(0.0f, 0.0f, 0.0f);
            RV_Vector3 p2(0.0f, 0.0f, 1.0f);
            m.Transform(p0);
            m.Transform(p2);
            const RV_Vector3 n = (p2 - p0).Norm();
            const RV_Vector3 d = camera - p0;
            // The first angle undoes the turn the ancestors give the layer's normal, the second
            // turns it to the camera. With a parent turned 30 degrees and the camera straight
            // ahead, they are -30 and 0. The animated ry stays as an offset.
            ry += std::atan2(-n.x, n.z) + std::atan2(d.x, d.z);
        } else {
            const RV_Vector3 d = camera - RV_Vector3(fOrigin.x + t.x, fOrigin.y + t.y, t.z);
            ry += std::atan2(d.x, d.z);
        }
    }

    out->Translate(fOrigin.x, fOrigin.y, 0.0f);
    if (threeD) {
        // The turn about z acts first on the layer, then x, then y. Changing the order of these
        // calls would change the pose whenever more than one angle is set.
        out->Rotate(1, ry);
        out->Rotate(0, rx);
        out->Rotate(2, rz);
        out->Scale(scale.x, scale.y, scale.z);
    } else {
        out->Rotate(2, rz);
        out->Scale(scale.x, scale.y, 1.0f);
    }
    out->Shear(Y_AXIS, 0.0f, shear.z);
    out->Shear(Y_AXIS, shear.x, 0.0f);
    out->Shear(X_AXIS, shear.y, 0.0f);
    if (!threeD) {
        if (std::fabs(ry) > 0.001f)
            ImitateTurn(out, 1, ry);
        if (std::fabs(rx) > 0.001f)
            ImitateTurn(out, 0, rx);
    }
    // The flips act between the two origin translations, so they mirror about the origin: with
    // fOrigin.x = 2, a point at x = 3 goes to 1.
    if (ValueAt(fFlipH, s, cur))
        out->Scale(-1.0f, 1.0f, 1.0f);
    if (ValueAt(fFlipV, s, cur))
        out->Scale(1.0f, -1.0f, 1.0f);
    out->Translate(-fOrigin.x, -fOrigin.y, 0.0f);
    // Because of this step, asking for a matrix is not a pure read: it can change the layer's
    // channels.
    RecordPhysicsMotion(frame, s, *out, t.z);
}

// ---------------------------------------------------------------------------------------------------
// Combined matrices
// ---------------------------------------------------------------------------------------------------

void QuroLayer::GetParentTransform(int frame, RV_Matrix* out, QuroDoc* doc)
{
    if (!out)
        return;
    out->Identity();
    // Each ancestor goes in front of the product so far: first P, then G times P for a grandparent
    // G. The nearest parent thus acts first. The layer's own matrix is not included.
    for (QuroLayer* ancestor = fParent; ancestor; ancestor = ancestor->fParent) {
        RV_Matrix ancestorMatrix;
        ancestor->GetLayerTransform(frame, &ancestorMatrix, doc);
        ancestorMatrix.Multiply(*out);
        *out = ancestorMatrix;
    }
}

void QuroLayer::GetFullTransform(int frame, RV_Matrix* out, QuroDoc* doc)
{
    if (!out)
        return;
    if (fParent)
        fParent->GetFullTransform(frame, out, doc);
    else
        out->Identity();
    // The placement matrix lies between the parent's result and the layer's own matrix, so it acts
    // on the layer after its own animation.
    out->Multiply(fPlacementMatrix);
    RV_Matrix own;
    GetLayerTransform(frame, &own, doc);
    out->Multiply(own);
}

void QuroLayer::GetParentBoneTransform(int frame, RV_Matrix* out, QuroDoc* doc)
{
    if (!out)
        return;
    out->Identity();
    // At frame 0 the bones count only while a bone tool is current in doc; with a null doc the
    // result there is identity.
    if (frame <= 0 && (!doc || !IsBoneTool(doc->CurrentTool())))
        return;
    if (!fParent || !fParent->IsBoneType())
        return;
    M_Skeleton* skeleton = static_cast<BoneLayer*>(fParent)->Skeleton();
    if (fParentBone >= 0) {
        if (M_Bone* bone = skeleton->GetBone(fParentBone))
            *out = bone->fPtMatrix;
    } else if (fParentBone == -2) {
        const int s = LayerTime(frame);
        const RV_Vector3 t = ValueAt(fTranslation, s, fCurFrame);
        skeleton->FlexiMatrix(RV_Vector2(fOrigin.x + t.x, fOrigin.y + t.y), out);
    }
}

// ---------------------------------------------------------------------------------------------------
// Curve following
// ---------------------------------------------------------------------------------------------------

void QuroLayer::SetFollowingCurve(QuroLayer* layer, M_Curve* curve, float percent, bool bending)
{
    // Each refusal returns before anything is changed, so the earlier following stays in force. A
    // null layer is accepted and ends the following.
    if (layer == this)
        return;
    if (layer) {
        // The other layer may still hold its target only as an ID, so its link is resolved before
        // the test for a two-layer loop.
        layer->UpdateFollowingCurve();
        if (layer->fFollowingLayer == this)
            return;
        // A child's full matrix contains its group's, so a group following its own child would
        // need its own result to compute it.
        if (IsGroupType() && IsMyChild(layer))
            return;
    }
    // On an open curve 1.4 becomes 1. A closed curve keeps 1.4, which GetLayerTransform later
    // wraps to 0.4.
    if (curve && !curve->fClosed)
        percent = std::min(std::max(percent, 0.0f), 1.0f);
    // The old keys describe positions on another curve, so a new target starts afresh with one key
    // at the current frame. When layer and curve are unchanged, the keys stay and percent is not
    // used.
    if (layer != fFollowingLayer || curve != fFollowingCurve) {
        fFollowing.Clear(TotalTimingOffset());
        fFollowing.SetValue(0, percent);
        fFollowing.SetValue(fCurFrame, percent);
        fFollowing.SetCurFrame(fCurFrame);
        if (fCurFrame != 0)
            fFollowing.DeleteKey(0);
    }
    fFollowingLayer = layer;
    fFollowingCurve = curve;
    // A leftover ID would make UpdateFollowingCurve bring the old layer back as soon as the
    // pointer is null.
    fFollowLayerID = -1;
    fFollowCurveID = -1;
    // UpdateFollowingCurve rebuilds the curve pointer from this index, so a curve that gets no
    // index here is dropped at the next update.
    if (layer && curve && layer->LayerType() == LT_VECTOR)
        fFollowCurveID = static_cast<MeshLayer*>(layer)->Mesh()->GetCurveID(curve);
    fFollowBending = bending;
}

void QuroLayer::UpdateFollowingCurve()
{
    // Clearing the pointer first lets the next step look the layer up again by its remembered ID
    // within the same call.
    if (fFollowingLayer && fDoc && !fDoc->IsLayerValid(fFollowingLayer)) {
        fFollowingLayer = nullptr;
        fFollowingCurve = nullptr;
    }
    if (fFollowLayerID >= 0 && !fFollowingLayer && fDoc) {
        QuroLayer* layer = fDoc->LayerByAbsoluteID(fFollowLayerID);
        // A file may name the layer itself; following oneself is never allowed.
        fFollowingLayer = layer == this ? nullptr : layer;
        if (fFollowingLayer && fFollowingLayer->LayerType() == LT_VECTOR && !fFollowingCurve &&
            fFollowCurveID >= 0) {
            M_Mesh* mesh = static_cast<MeshLayer*>(fFollowingLayer)->Mesh();
            if (fFollowCurveID < mesh->GetNumCurves())
                fFollowingCurve = mesh->GetCurve(fFollowCurveID);
        }
    }
    // The index is what lasts, and the pointer is read from the mesh anew each time, so it cannot
    // outlive a replaced curve. In a mesh of 3 curves, index 3 gives null.
    if (fFollowingLayer && fFollowingLayer->LayerType() == LT_VECTOR && fFollowCurveID >= 0) {
        M_Mesh* mesh = static_cast<MeshLayer*>(fFollowingLayer)->Mesh();
        fFollowingCurve = fFollowCurveID < mesh->GetNumCurves() ? mesh->GetCurve(fFollowCurveID) : nullptr;
    } else {
        fFollowingCurve = nullptr;
    }
}

void QuroLayer::RememberFollowedLayer()
{
    // With no layer linked, the stored ID is kept, so a link that is still waiting to be resolved
    // is not lost.
    if (fFollowingLayer && fDoc)
        fFollowLayerID = fDoc->LayerAbsoluteID(fFollowingLayer);
}

void QuroLayer::RelinkFollowedLayer()
{
    // Only the IDs survive this, so RememberFollowedLayer must have stored the layer's ID
    // beforehand; with an ID of -1 the following ends.
    fFollowingLayer = nullptr;
    fFollowingCurve = nullptr;
    UpdateFollowingCurve();
}

QuroLayer* QuroLayer::GetFollowingLayer()
{
    // The link is refreshed before it is returned, so a layer no longer valid in the document
    // gives null or the layer its ID names.
    UpdateFollowingCurve();
    return fFollowingLayer;
}

M_Curve* QuroLayer::GetFollowingCurve()
{
    UpdateFollowingCurve();
    return fFollowingCurve;
}
