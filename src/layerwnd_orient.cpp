// The Layers palette's camera-facing placement of a new layer: where the camera looks, at the
// camera's default distance, turned by scanned angles until it faces the camera and stands upright.
#include "src/layerwnd.h"

#include "lib_quro/qurodoc.h"
#include "lib_quro/qurolayer.h"
#include "rv_base/rv_math.h"
#include "rv_base/rv_matrix.h"
#include "rv_base/rv_vector.h"

namespace {

constexpr float kFacing = 0.999999f;
constexpr float kScanStep = 0.0031415927f;
constexpr float kScanLimit = 2.0f * RV_Math::kPi;
constexpr float kNoBest = -1000000.0f;

// Direction d of the layer (turned by the angles z, then x, then y) as the camera sees it from the
// layer's position p (receiving group's space): a unit vector in camera space.
RV_Vector3 Carried(const RV_Matrix& cameraFromParent, const RV_Vector3& p, RV_Vector3 d, float x, float y,
                   float z)
{
    d.Rotate(2, z);
    d.Rotate(0, x);
    d.Rotate(1, y);
    RV_Vector3 tip(p.x + d.x, p.y + d.y, p.z + d.z);
    RV_Vector3 base = p;
    cameraFromParent.Transform(tip);
    cameraFromParent.Transform(base);
    RV_Vector3 out(tip.x - base.x, tip.y - base.y, tip.z - base.z);
    out.NormMe();
    return out;
}

// The angle in [0, limit) with the largest score; the first of equal maxima wins.
template <typename Score>
float Scan(Score score)
{
    float best = kNoBest;
    float bestAngle = 0.0f;
    for (float angle = 0.0f; angle < kScanLimit; angle += kScanStep) {
        const float value = score(angle);
        if (value > best) {
            best = value;
            bestAngle = angle;
        }
    }
    return bestAngle;
}

}  // namespace

void LayerWnd::FaceCamera(QuroDoc* doc, QuroLayer* reference, QuroLayer* layer)
{
    if (!doc || !layer)
        return;
    const int frame = doc->CurFrame();
    // parentFromCamera: the camera's frame in the receiving group's space.
    RV_Matrix parentFromCamera;
    if (QuroLayer* parent = reference ? reference->Parent() : nullptr) {
        // The group's world transform without the camera: the camera's own frame follows below, and
        // its projection and view would otherwise enter twice.
        parent->GetFullTransform(frame, &parentFromCamera, nullptr);
        parentFromCamera.Invert();
    }
    if (doc->IsOutsideViewEnabled()) {
        float a = 0.0f, b = 0.0f, d = 0.0f;
        RV_Vector3 target;
        doc->GetOutsideView(&a, &b, &d, &target);
        RV_Vector3 eye(0.0f, 0.0f, d);
        eye.Rotate(0, a);
        eye.Rotate(1, b);
        eye = RV_Vector3(eye.x + target.x, eye.y + target.y, eye.z + target.z);
        RV_Matrix cameraFromWorld;
        cameraFromWorld.Lookat(eye, target);
        cameraFromWorld.Invert();
        parentFromCamera *= cameraFromWorld;
    } else {
        const RV_Vector3 track = doc->fCameraTrack.GetValue(frame);
        const RV_Vector2 panTilt = doc->fCameraPanTilt.GetValue(frame);
        parentFromCamera.Translate(track.x, track.y, track.z);
        parentFromCamera.Rotate(1, panTilt.y);
        parentFromCamera.Rotate(0, panTilt.x);
    }
    RV_Matrix cameraFromParent = parentFromCamera;
    cameraFromParent.Invert();

    RV_Vector3 p(0.0f, 0.0f, -gDefaultCameraDistance);
    parentFromCamera.Transform(p);
    layer->fTranslation.SetValue(0, p);

    const RV_Vector3 forward(0.0f, 0.0f, 1.0f);
    const RV_Vector3 up(0.0f, 1.0f, 0.0f);
    float xBest = 0.0f;
    float yBest = 0.0f;
    if (Carried(cameraFromParent, p, forward, 0.0f, 0.0f, 0.0f).z < kFacing) {
        yBest = Scan([&](float y) { return Carried(cameraFromParent, p, forward, 0.0f, y, 0.0f).z; });
        layer->fRotationY.SetValue(0, yBest);
        xBest = Scan([&](float x) { return Carried(cameraFromParent, p, forward, x, yBest, 0.0f).z; });
        layer->fRotationX.SetValue(0, xBest);
    }
    if (Carried(cameraFromParent, p, up, xBest, yBest, 0.0f).y < kFacing) {
        const float zBest =
            Scan([&](float z) { return Carried(cameraFromParent, p, up, xBest, yBest, z).y; });
        layer->fRotationZ.SetValue(0, zBest);
    }
}
