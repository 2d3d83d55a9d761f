/*
 * Carries the values of a camera's channels into the camera: DoFunction writes the optics fields
 * and the GetValue overrides keep the values in range. The perspective channel reads and writes
 * through the focal channel, and on a Korvu camera it changes scale and translation along with it.
 * The focus distance channel also places a control prop that the scene's cameras share. The
 * automatic channels of a light's depth camera derive their values from the scene box or the light
 * and edit the camera's local matrix or focal length directly, so the scene box and the parent
 * frame inverse must be current before they run.
 */
#include "QEngine/QECameraParms.h"

#include "Base/BGeom.h"
#include "Base/BMatrix.h"
#include "QEngine/QEAnimationLayer.h"
#include "QEngine/QECamera.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QELight.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEScene.h"

#include <cmath>
#include <new>

namespace {

const int kCodeXTran = 4, kCodeYTran = 5, kCodeZTran = 6;
const int kCodeScale = 10;
const int kCodeFocal = 12;

// One template serves as factory function for all the channel types. When memory runs out it
// returns null instead of throwing.
template <class T>
QESceneObject* Create(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    return new (std::nothrow) T(id, scene, handler);
}

// Null when the channel has no actor or its actor is no camera. The type test is what makes the
// static_cast below valid.
QECamera* OwnerCamera(const QEParm* parm)
{
    QEActor3D* actor = parm->GetActor();
    return actor != nullptr && actor->GetType() == QESceneObject::kCameraID ? static_cast<QECamera*>(actor)
                                                                            : nullptr;
}

// Writes the channel's value into one camera field, then the base step.
void WriteField(QEParm* parm, float QECamera::*field)
{
    const float v = parm->GetValue();
    if (QECamera* camera = OwnerCamera(parm))
        camera->*field = v;
    // The qualified name calls the base version directly. A plain virtual call would come back to
    // the override that called WriteField and never end.
    parm->QEParm::DoFunction(1.0f);
}

// Makes parent the actor's parent (taking it out of the old parent's child list).
void ParentTo(QEActor3D* actor, QEActor3D* parent)
{
    // Returning early keeps the actor from being appended twice to the same child list, since the
    // focus channel calls this on every step.
    if (actor->mParent == parent)
        return;
    actor->DetachFromParent();
    actor->mParent = parent;
    if (parent->mChildList != nullptr)
        parent->mChildList->Append(actor);
}

void SwitchOn(QEActor3D* actor, bool on)
{
    // The flag means off, so switching on clears it.
    if (on)
        actor->mFlags &= ~kActorOff;
    else
        actor->mFlags |= kActorOff;
    actor->SetChanged(true);
}

// Applies the control prop's channels and refreshes its posed mesh.
void RefreshProp(QEActor3D* prop)
{
    // The prop counts as changed while its channels are applied and its vertices recomputed, and
    // the mark is taken away once the mesh is up to date.
    prop->SetChanged(true);
    prop->ApplyParms();
    prop->ComputeWorldSpaceVerts(false);
    prop->SetChanged(false);
}

// Multiplies the value of each existing translation channel by factor.
void ScaleTranslations(QEActor3D* actor, float factor)
{
    for (int code : {kCodeXTran, kCodeYTran, kCodeZTran}) {
        if (QEParm* t = actor->FindParmByCode(code))
            t->SetValue(t->GetValue() * factor);
    }
}

// Shared by all perspective channels: while one SetValue runs, a second one entered through the
// scale or focal channel returns at once. Each way out of SetValue must clear it.
bool gPerspectiveGuard = false;

}  // namespace

// ==== simple optical channels ======================================================================

void QEAspectParm::DoFunction(float)
{
    QEParm::DoFunction(1.0f);
}

void QEFocalParm::DoFunction(float)
{
    const float v = GetValue();
    // The channel holds millimetres and the camera inches: 50.8 mm is stored as 2.
    if (QECamera* camera = OwnerCamera(this))
        camera->mFocal = static_cast<float>(v / 25.4);
    QEParm::DoFunction(1.0f);
}

void QEFocalParm::GetValue(float* out)
{
    QEParm::GetValue(out);
    // Tiny focal lengths become exactly 0, the value that stands for an orthographic camera, so no
    // extreme perspective arises just above it.
    if (*out < 0.01f)
        *out = 0.0f;
}

void QEFStopParm::DoFunction(float)
{
    WriteField(this, &QECamera::mFStop);
}

void QEFStopParm::GetValue(float* out)
{
    QEParm::GetValue(out);
    // The f-stop never reads as zero or negative; a stored 0 comes back as 0.01.
    if (*out < 0.01f)
        *out = 0.01f;
}

void QEShutterOpenParm::DoFunction(float)
{
    WriteField(this, &QECamera::mShutterOpen);
}
void QEShutterCloseParm::DoFunction(float)
{
    WriteField(this, &QECamera::mShutterClose);
}

void QEShutterOpenParm::GetValue(float* out)
{
    QEParm::GetValue(out);
    if (*out < 0.0f)
        *out = 0.0f;
}

void QEShutterCloseParm::GetValue(float* out)
{
    QEParm::GetValue(out);
    if (*out < 0.0f)
        *out = 0.0f;
}

void QEApertureParm::DoFunction(float)
{
    WriteField(this, &QECamera::mAperture);
}
void QEHitherParm::DoFunction(float)
{
    WriteField(this, &QECamera::mHither);
}
void QEYonParm::DoFunction(float)
{
    WriteField(this, &QECamera::mYon);
}
float QEHitherParm::DisplayScale()
{
    return gKorvuPrefs.unitFactor;
}
float QEYonParm::DisplayScale()
{
    return gKorvuPrefs.unitFactor;
}

void QECameraDoParm::DoFunction(float)
{
    GetValue();
    QEParm::DoFunction(1.0f);
}

// ==== focus distance ===============================================================================

QEFocusDistanceParm::QEFocusDistanceParm(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QEParm(id, scene, handler), mControlWasOn(false)
{}

void QEFocusDistanceParm::GetValue(float* out)
{
    QEParm::GetValue(out);
    if (*out < 0.0001f)
        *out = 0.0f;
}

float QEFocusDistanceParm::DisplayScale()
{
    return gKorvuPrefs.unitFactor;
}

void QEFocusDistanceParm::DoFunction(float)
{
    const float v = GetValue();
    QECamera* camera = OwnerCamera(this);
    if (camera != nullptr) {
        camera->mFocusDistance = v;
        QEScene* scene = camera->mScene;
        QEActor3D* prop = scene != nullptr ? scene->FocusDistanceControlProp() : nullptr;
        // The prop is shared, so only the scene's current camera may move it. Another camera just
        // stores its own focus distance.
        if (prop != nullptr && scene->mCurrentCamera == camera) {
            // The flag is off while the prop is reparented and moved, and the caller's setting is
            // put back afterwards.
            const bool savedInclude = QEAnimationLayer::msIncludeFrames;
            QEAnimationLayer::msIncludeFrames = false;
            ParentTo(prop, camera);
            if (QEParm* z = prop->FindParmByCode(kCodeZTran)) {
                const bool suspended = scene->mValueOpsSuspended;
                // Value operations are suspended just for this reading, and the earlier state is
                // restored rather than assumed to be off.
                scene->mValueOpsSuspended = true;
                const float current = z->GetValue();
                scene->mValueOpsSuspended = suspended;
                // The prop is a child of the camera, which looks down -z, so a focus distance of 2
                // puts it at z = -2. Differences up to 0.000001 are ignored, which spares the mesh
                // refresh when nothing moved.
                const float wanted = -v;
                if (wanted - current > 0.000001f || current - wanted > 0.000001f) {
                    z->SetValue(wanted);
                    RefreshProp(prop);
                }
            }
            QEAnimationLayer::msIncludeFrames = savedInclude;
        }
    }
    QEParm::DoFunction(1.0f);
}

void QEFocusDistanceParm::BeginParmTracking()
{
    QEActor3D* owner = GetActor();
    QEScene* scene = owner != nullptr ? owner->mScene : nullptr;
    QEActor3D* prop = scene != nullptr ? scene->FocusDistanceControlProp() : nullptr;
    if (prop != nullptr) {
        // Remembers whether the prop was showing, so that EndParmTracking can put that state back.
        // The prop is shown while the value is dragged and stays the camera's child afterwards.
        mControlWasOn = prop->GetOnOff();
        SwitchOn(prop, true);
        ParentTo(prop, owner);
        if (QEParm* z = prop->FindParmByCode(kCodeZTran))
            z->SetValue(-GetValue());
        RefreshProp(prop);
    }
    QEParm::BeginParmTracking();
}

void QEFocusDistanceParm::EndParmTracking()
{
    QEActor3D* owner = GetActor();
    QEScene* scene = owner != nullptr ? owner->mScene : nullptr;
    if (QEActor3D* prop = scene != nullptr ? scene->FocusDistanceControlProp() : nullptr)
        SwitchOn(prop, mControlWasOn);
    QEParm::EndParmTracking();
}

// ==== Perspective (dolly zoom) =====================================================================

void QEPerspectiveParm::GetValue(float* out)
{
    // This channel reports the focal channel's value. Without a focal channel, out is left as the
    // caller set it.
    QEActor3D* owner = GetActor();
    QEParm* focal = owner != nullptr ? owner->FindParmByCode(kCodeFocal) : nullptr;
    if (focal != nullptr)
        focal->GetValue(out);
}

// Sets the focal length and, on a Korvu camera, scales the camera by the same ratio. From 25.4 to
// 50.8 mm at scale 1: a = 1, b = 1, c = 2, so k = 0.5 and the new scale is 2; the translations are
// then multiplied by 1 / 2.
void QEPerspectiveParm::SetValue(float v)
{
    if (gPerspectiveGuard)
        return;
    gPerspectiveGuard = true;
    QECamera* camera = OwnerCamera(this);
    QEParm* focal = camera != nullptr ? camera->FindParmByCode(kCodeFocal) : nullptr;
    if (focal == nullptr) {
        gPerspectiveGuard = false;
        return;
    }
    // Read before anything is set, because the ratio needs the old focal length; the focal channel
    // itself gets its new value last.
    const float f0 = focal->GetValue();
    // Values above 1000 mm are cut to 1000 and values below 0.01 become 0. A target of 0 skips the
    // scaling, as no finite ratio leads to an orthographic camera.
    const float target = v >= 0.01f ? std::fmin(v, 1000.0f) : 0.0f;
    QEParm* scale = camera->FindParmByCode(kCodeScale);
    if (scale != nullptr && camera->IsKorvuCameraModel() && target != 0.0f) {
        float s0 = scale->GetValue();
        if (f0 >= 0.001f) {
            if (s0 == 0.0f)
                s0 = 1.0f;
            const float a = static_cast<float>(1.0 / s0);
            const float b = static_cast<float>(f0 / 25.4);
            const float c = static_cast<float>(target / 25.4);
            const float k = static_cast<float>(static_cast<double>(a * b) / c);
            if (k != 0.0f)
                scale->SetValue(static_cast<float>(1.0 / k));
        } else {
            // Coming from an orthographic camera there is no old focal length to compare with, so
            // the scale is simply the new one in inches: 50.8 mm gives 2.
            scale->SetValue(static_cast<float>(target / 25.4));
        }
        // Reads back what the channel really holds, so the translations follow the scale in force
        // and not just the one asked for.
        const float s1 = scale->GetValue();
        if (s1 != 0.0f)
            ScaleTranslations(camera, s0 / s1);
    }
    focal->SetValue(target);
    gPerspectiveGuard = false;
}

void QEPerspectiveParm::InitValue()
{
    QECamera* camera = OwnerCamera(this);
    QEParm* focal = camera != nullptr ? camera->FindParmByCode(kCodeFocal) : nullptr;
    // The default is taken from the focal channel before the base step uses it, so the two can't
    // disagree.
    if (focal != nullptr)
        mInitValue = focal->GetInitValue();
    QEParm::InitValue();
    QEParm* scale = camera != nullptr ? camera->FindParmByCode(kCodeScale) : nullptr;
    if (scale != nullptr && camera->IsKorvuCameraModel() && mInitValue != 0.0f) {
        const float s0 = scale->GetValue();
        scale->InitValue();
        const float s1 = scale->GetValue();
        if (focal != nullptr)
            focal->InitValue();
        if (s0 != 0.0f)
            ScaleTranslations(camera, s1 / s0);
    }
}

void QEPerspectiveParm::AddKey(int frame)
{
    QECamera* camera = OwnerCamera(this);
    QEParm* focal = camera != nullptr ? camera->FindParmByCode(kCodeFocal) : nullptr;
    if (focal == nullptr || !camera->IsKorvuCameraModel())
        return;
    // A perspective change on a Korvu camera touches focal length, scale and position together, so
    // all of them are keyed at the same frame. With one left out, playback would blend values that
    // do not belong together.
    focal->AddKey(frame);
    for (int code : {kCodeScale, kCodeXTran, kCodeYTran, kCodeZTran}) {
        if (QEParm* parm = camera->FindParmByCode(code))
            parm->AddKey(frame);
    }
}

// ==== automatic channels of depth cameras ==========================================================

namespace {

// The scene box seen from the light: its corners through the camera's parent frame inverse.
// False when the scene box is empty or the camera does not place itself.
bool LightBox(QECamera* camera, BOUNDING_BOX* out)
{
    // A minimum above the maximum marks a box that holds nothing yet; there is then nothing to fit
    // the camera around.
    if (gSceneBoundBox.minX > gSceneBoundBox.maxX || !camera->WantsAutoPlacement())
        return false;
    VERTEX corners[8];
    GEOM_Build8VertsFromBBox(corners, &gSceneBoundBox);
    // All eight corners are transformed, not just the minimum and maximum, because after a
    // rotation other corners may be the outermost ones.
    MAT_VertTransform(corners, corners, 8, camera->mParentFrameInverse);
    GEOM_InitBBox(out);
    GEOM_IncludeVertsInBBox(corners, 8, out);
    return true;
}

}  // namespace

void QECamAutoSceneCenterX::DoFunction(float)
{
    QECamera* camera = OwnerCamera(this);
    BOUNDING_BOX b;
    if (camera == nullptr || !LightBox(camera, &b))
        return;
    const float c = (b.minX + b.maxX) * 0.5f;
    // The value is stored even when it is 0, so the channel shows the present centre. A box from
    // -2 to 6 gives 2.
    QEParm::SetValue(c);
    if (c == 0.0f)
        return;
    // This is the local matrix times a translation by c along x, done in place. In an affine
    // matrix the fourth column is 0 except in row 3, so only the position changes.
    for (auto& row : camera->mLocalMatrix)
        row[0] += c * row[3];
    QEParm::DoFunction(1.0f);
}

void QECamAutoSceneCenterY::DoFunction(float)
{
    QECamera* camera = OwnerCamera(this);
    BOUNDING_BOX b;
    if (camera == nullptr || !LightBox(camera, &b))
        return;
    const float c = (b.minY + b.maxY) * 0.5f;
    QEParm::SetValue(c);
    if (c == 0.0f)
        return;
    for (auto& row : camera->mLocalMatrix)
        row[1] += c * row[3];
    QEParm::DoFunction(1.0f);
}

float QECamAutoSceneCenterX::DisplayScale()
{
    return gKorvuPrefs.unitFactor;
}
float QECamAutoSceneCenterY::DisplayScale()
{
    return gKorvuPrefs.unitFactor;
}

void QECamAutoSceneScale::DoFunction(float)
{
    QECamera* camera = OwnerCamera(this);
    BOUNDING_BOX b;
    if (camera == nullptr || !LightBox(camera, &b))
        return;
    // The larger side counts, with a margin of 2.5 percent: a box 4 wide and 10 high gives 10.25.
    const float c = static_cast<float>(std::fmax(b.maxX - b.minX, b.maxY - b.minY) * 1.025);
    QEParm::SetValue(c);
    if (c == 1.0f)
        return;
    // Scaling the first three columns multiplies the matrix on the right, so the position in row 3
    // is scaled too. The result therefore depends on whether the centre channels run before or
    // after this one.
    for (auto& row : camera->mLocalMatrix) {
        row[0] *= c;
        row[1] *= c;
        row[2] *= c;
    }
    QEParm::DoFunction(1.0f);
}

// Turns the cosine of the falloff's half angle into a focal length in millimetres, with five
// degrees added so that the cone's edge lies inside the picture. For a cosine of 0.866 and aspect
// 1 the angle is 35 degrees and the result about 18.1 mm.
float QECamAutoFocalLength(float falloffEndCosine, float aspect)
{
    const float angle = static_cast<float>(std::acos(static_cast<double>(falloffEndCosine)) * 2.0 * 0.5 +
                                           0.08726646192371845);
    const float t = std::tan(angle);
    if (t == 0.0f)
        return 0.0f;
    return static_cast<float>(aspect * 25.4 / (2.0 * t));
}

void QECamAutoFocal::DoFunction(float)
{
    QECamera* camera = OwnerCamera(this);
    if (camera == nullptr || !camera->IsDepthCameraModel() || camera->mParent == nullptr ||
        camera->mParent->GetType() != QESceneObject::kLightID)
        return;
    QELight* light = static_cast<QELight*>(camera->mParent);
    if (light->IsInfinite()) {
        // An infinite light has parallel rays, so its depth camera must stay orthographic at every
        // key.
        QEParm::SetValueAllKeys(0.0f);
        QEParm::DoFunction(1.0f);
        return;
    }
    const float f = QECamAutoFocalLength(light->mFalloffEnd, camera->mAspect);
    if (QEParm* focal = camera->FindParmByCode(kCodeFocal))
        focal->SetValueAllKeys(f);
    if (QEParm* focal = camera->FindParmByInternalName("focal"))
        focal->SetValueAllKeys(f);
    camera->mFlags &= ~kActorHidden;
    QEParm::SetValueAllKeys(f);
    // Written directly as well, so the camera has the new focal length at once and need not wait
    // for the focal channel's own step.
    camera->mFocal = static_cast<float>(f / 25.4);
    QEParm::DoFunction(1.0f);
}

// Must run before channels with these ids are asked of the object factory.
void RegisterCameraParmObjects()
{
    QERegisterObjectCreator(QEAspectParm::kID, Create<QEAspectParm>);
    QERegisterObjectCreator(QEFocalParm::kID, Create<QEFocalParm>);
    QERegisterObjectCreator(QEPerspectiveParm::kID, Create<QEPerspectiveParm>);
    QERegisterObjectCreator(QEFocusDistanceParm::kID, Create<QEFocusDistanceParm>);
    QERegisterObjectCreator(QEFStopParm::kID, Create<QEFStopParm>);
    QERegisterObjectCreator(QEShutterOpenParm::kID, Create<QEShutterOpenParm>);
    QERegisterObjectCreator(QEShutterCloseParm::kID, Create<QEShutterCloseParm>);
    QERegisterObjectCreator(QEApertureParm::kID, Create<QEApertureParm>);
    QERegisterObjectCreator(QEHitherParm::kID, Create<QEHitherParm>);
    QERegisterObjectCreator(QEYonParm::kID, Create<QEYonParm>);
    QERegisterObjectCreator(QECameraDoParm::kID, Create<QECameraDoParm>);
    QERegisterObjectCreator(QECamAutoSceneCenterX::kID, Create<QECamAutoSceneCenterX>);
    QERegisterObjectCreator(QECamAutoSceneCenterY::kID, Create<QECamAutoSceneCenterY>);
    QERegisterObjectCreator(QECamAutoSceneScale::kID, Create<QECamAutoSceneScale>);
    QERegisterObjectCreator(QECamAutoFocal::kID, Create<QECamAutoFocal>);
}
