/*
 * Gives a scene camera its channels, its matrices and the mapping between screen and world.
 * Channel values lead to mLocalMatrix, mWorldMatrix and mFullWorldMatrix; combined with the
 * perspective and viewport matrices these give the scene's view and screen matrices and
 * mInvScreenMatrix. ScreenToWorld and CalcTrackingScale read mInvScreenMatrix, so one of the two
 * methods that compute it must have run first. The depth camera of an infinite light has a focal
 * length of 0, which stands for a parallel projection throughout.
 */
#include "QEngine/QECamera.h"

#include "Base/BGeom.h"
#include "Base/BMatrix.h"
#include "Base/BMemory.h"
#include "Base/BVertGroupProperty.h"
#include "CXML_Tree/XMLStringRes.h"
#include "MEngine/source/MECamera.h"
#include "MEngine/source/MEObject.h"
#include "MEngine/source/MEScene.h"
#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QECameraParms.h"
#include "QEngine/QEGlobals.h"
#include "QEngine/QEInterp.h"
#include "QEngine/QELight.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QEObjectFactory.h"
#include "QEngine/QEParm.h"
#include "QEngine/QEQuenfelInterface.h"
#include "QEngine/QERenderOptions.h"
#include "QEngine/QEScene.h"
#include "QEngine/QESceneParse.h"
#include "QEngine/QEUniverse.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

const char kQECameraSrc[] = "QEngine/QECamera";

// Channel codes the camera reads.
const int kCodeXRot = 1, kCodeYRot = 2, kCodeZRot = 3;
const int kCodeXTran = 4, kCodeYTran = 5, kCodeZTran = 6;
const int kCodeScale = 10;
const int kCodeFocal = 12;
const int kCodePerspective = 93;

QESceneObject* CreateCamera(QESceneObject::ID id, QEScene* scene, QESceneObjectHandler* handler)
{
    return new (std::nothrow) QECamera(id, scene, handler);
}

// ---- small vector and matrix helpers (row vectors) ----------------------------------------------

VERTEX Through(const VERTEX& p, const float m[4][4])
{
    // p is treated as a point, so the translation in row 3 of m is added. To get a direction,
    // callers transform two points and subtract them.
    VERTEX out;
    MAT_VertTransform(&p, &out, 1, m);
    return out;
}

VERTEX QECameraSub(const VERTEX& a, const VERTEX& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
VERTEX QECameraAdd(const VERTEX& a, const VERTEX& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
VERTEX QECameraScale(const VERTEX& a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
float QECameraDot(const VERTEX& a, const VERTEX& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
VERTEX QECameraCross(const VERTEX& a, const VERTEX& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
VERTEX Unit(const VERTEX& a)
{
    // A zero vector comes back unchanged instead of being divided by zero. DoTrackBallRotate
    // relies on this to recognise a missing rotation axis.
    const float length = std::sqrt(QECameraDot(a, a));
    return length > 0.0f ? QECameraScale(a, 1.0f / length) : a;
}

// out = a · b (4x4).
void Mul(const float a[4][4], const float b[4][4], float out[4][4])
{
    MAT_Concat4x4(a, b, out);
}

void Inverse(const float in[4][4], float out[4][4])
{
    MAT_Inverse(4, in, out);
}

// The type test is what makes the static_cast valid. Null means no parent, or a parent that is not
// a light.
QELight* ParentLight(const QEActor3D* actor)
{
    QEActor3D* parent = actor->mParent;
    return parent != nullptr && parent->GetType() == QESceneObject::kLightID ? static_cast<QELight*>(parent)
                                                                             : nullptr;
}

QELight* InfiniteParentLight(const QEActor3D* actor)
{
    QELight* light = ParentLight(actor);
    return light != nullptr && light->IsInfinite() ? light : nullptr;
}

// The target's origin point in world space.
VERTEX TargetWorldOrigin(const QEActor3D* target)
{
    // Uses the target's matrix as it stands, so the target has to be up to date before the
    // camera's own matrices are computed.
    return Through(target->mOrigin, target->mWorldMatrix);
}

// The frame a projection of the camera covers: the parent light's depth map during a depth render
// of a camera with a parent, else the scene's view frame.
BRect ProjectionFrame(const QECamera* camera, QEScene* scene)
{
    BRect frame = {0, 0, 0, 0};
    QELight* light = ParentLight(camera);
    if (gDoingDepthRender && camera->mParent != nullptr && light != nullptr)
        frame = {0, 0, light->mDepthMapSize, light->mDepthMapSize};
    else
        scene->GetViewFrame(&frame);
    return frame;
}

// (right - left) / (bottom - top); 1 with an internal check for a zero-height frame.
float FrameAspect(const BRect& frame)
{
    if (frame.bottom == frame.top) {
        PB_ASSERT(false, kQECameraSrc);
        return 1.0f;
    }
    // The casts come before the division: 800 by 600 gives 1.3333, where integers would give 1.
    return static_cast<float>(frame.right - frame.left) / static_cast<float>(frame.bottom - frame.top);
}

// The full path of a file of the installation's runtime folder ("Runtime/...").
std::string RuntimeFile(const char* relative)
{
    return std::string(KorvuContentRootPath().c_str()) + relative;
}

// Rotation channel codes in the order the channels stand in the list (0 x, 1 y, 2 z), and the
// channels; entries without a channel come last in x, y, z order.
void Gimbal(const QEActor3D* actor, int32_t order[3], QEParm* axes[3])
{
    int n = 0;
    // Only the first channel of each axis counts; a second one for the same axis is passed over,
    // so order never names an axis twice.
    bool seen[3] = {false, false, false};
    BDynamicArray<QESceneObject*>* list = actor->GetParmList();
    for (int32_t i = 1; list != nullptr && i <= list->Count() && n < 3; ++i) {
        QEParm* parm = dynamic_cast<QEParm*>(list->NthItem(i));
        if (parm == nullptr)
            continue;
        const int code = parm->GetChannelCode();
        if (code >= kCodeXRot && code <= kCodeZRot && !seen[code - kCodeXRot]) {
            seen[code - kCodeXRot] = true;
            order[n++] = code - kCodeXRot;
        }
    }
    // With a y channel, then an x channel and no z channel in the list, order becomes {1, 0, 2}
    // and axes[2] stays null.
    for (int axis = 0; axis < 3 && n < 3; ++axis) {
        if (!seen[axis])
            order[n++] = axis;
    }
    // axes is indexed by axis, not by sequence; callers combine the two as axes[order[i]].
    for (int axis = 0; axis < 3; ++axis)
        axes[axis] = actor->FindParmByCode(kCodeXRot + axis);
}

// Forward hit (t > 0) of the ray from o towards p with the sphere about c of radius r.
bool RaySphere(const VERTEX& o, const VERTEX& p, const VERTEX& c, float r, VERTEX* out)
{
    // With d at unit length the quadratic in t has a leading factor of 1, which is why no division
    // appears below.
    const VERTEX d = Unit(QECameraSub(p, o));
    const VERTEX oc = QECameraSub(o, c);
    const float b = QECameraDot(oc, d);
    const float disc = b * b - (QECameraDot(oc, oc) - r * r);
    // A negative value means that the line misses the sphere, and its square root would be NaN.
    if (disc < 0.0f)
        return false;
    const float root = std::sqrt(disc);
    // The nearer hit is tried first, the farther one when that lies behind o, as it does when o is
    // inside the sphere. From (0, 0, 5) towards the centre of a unit sphere at zero, b is -5, disc
    // is 1 and t is 4.
    float t = -b - root;
    if (t <= 0.0f)
        t = -b + root;
    if (t <= 0.0f)
        return false;
    *out = QECameraAdd(o, QECameraScale(d, t));
    return true;
}

// The channel's keys and static value through fn for every non-zero value (and, with
// withInitValues, the init value).
template <class Fn>
void ConvertNonZero(QEParm* parm, bool withInitValues, Fn fn)
{
    QEInterp* interp = parm->GetInterp();
    // Without an interpolator the static and init values stay as they are, too.
    if (interp == nullptr)
        return;
    for (int32_t k = 0; k < interp->GetNumbKeys(); ++k) {
        INTERP_KEY* key = interp->GetKey(k);
        // Zero is skipped because one of the conversions passed in is 1 / v.
        if (key->value != 0.0f)
            key->value = fn(key->value);
    }
    if (parm->mStaticValue != 0.0f)
        parm->mStaticValue = fn(parm->mStaticValue);
    if (withInitValues && parm->mInitValue != 0.0f)
        parm->mInitValue = fn(parm->mInitValue);
    // The keys were changed directly through their pointers, so the interpolator has to be told
    // that what it derived from them is out of date.
    interp->FlagPiecesStale();
}

}  // namespace

// ==== construction ================================================================================

QECamera::QECamera(ID id, QEScene* scene, QESceneObjectHandler* handler)
    : QEActor3D(id, scene, handler),
      mAperture(1.0f),
      mAspect(1.0f),
      mFocal(1.0f),
      mHither(0.048f),
      mYon(100.0f),
      mPortLeft(0.0f),
      mPortRight(1.0f),
      mPortTop(0.0f),
      mPortBottom(1.0f),
      mCameraModel(kKorvuModel),
      mTrackingScale(0.005f),
      mTargetActor(nullptr),
      mVersionChannelOrder(kChannelOrderCurrent),
      mVersionChannelSense(kChannelSenseCurrent),
      mFrustumPlanes{},
      mFocusDistance(2.0f),
      mFStop(2.8f),
      mShutterOpen(0.0f),
      mShutterClose(0.5f),
      mLastFrameWidth(0),
      mLastFrameHeight(0),
      mLastSceneFrameWidth(0),
      mLastSceneFrameHeight(0)
{
    // Identity keeps these matrices usable until the first projection fills them.
    MAT_Identity(mProjectionMatrix);
    MAT_Identity(mInvScreenMatrix);
    MAT_Identity(mParentFrameInverse);
}

QECamera::~QECamera() = default;

// Puts the plain fields back to the constructor's values, runs the actor's initialisation, then
// adds ten channels and the display mesh. order and sense are merely stored here;
// EnforceChannelOrder acts on them later.
void QECamera::ICamera(VersionChannelOrder order, VersionChannelSense sense)
{
    mAperture = 1.0f;
    mAspect = 1.0f;
    mFocal = 1.0f;
    mHither = 0.048f;
    mYon = 100.0f;
    mFocusDistance = 2.0f;
    mFStop = 2.8f;
    mPortLeft = 0.0f;
    mPortRight = 1.0f;
    mPortTop = 0.0f;
    mPortBottom = 1.0f;
    mTrackingScale = 0.005f;
    mCameraModel = kKorvuModel;
    IActor3D();

    // stringIndex picks the display name from string list 83, and limited restricts the channel to
    // 0 to 1. The other members are handed to the new channel as they are.
    struct Channel {
        const char* name;
        ID id;
        int code;
        int flags;
        int stringIndex;
        float value;
        float tracking;
        bool limited;
    };
    // The focal channel starts at 25.4, which GetFocalLength divides by 25.4 to give 1, the same
    // as the starting mFocal.
    static const Channel kChannels[] = {
        {"aspect", 0x80009, 11, kParmHidden, 27, 1.0f, 0.01f, false},
        {"focal", 0x80010, 12, 0, 28, 25.4f, 0.1f, false},
        {"Perspective", 0x80079, 93, 0, 29, 25.4f, 0.1f, false},
        {"focusDistance", 0x8008b, 105, 0, 39, 2.0f, 0.01f, false},
        {"fStop", 0x8008c, 106, 0, 40, 2.8f, 0.01f, false},
        {"shutterOpen", 0x8008d, 107, 0, 41, 0.0f, 0.01f, true},
        {"shutterClose", 0x8008e, 108, 0, 42, 0.5f, 0.01f, true},
        {"aperture", 0x80008, 13, kParmHidden, 30, 1.0f, 0.025f, false},
        {"hither", 0x80012, 14, 0, 31, 0.048f, 0.005f, false},
        {"yon", 0x80013, 15, 0, 32, 100.0f, 0.1f, false},
    };
    for (const Channel& c : kChannels) {
        QEParm* parm = dynamic_cast<QEParm*>(QEScene::CreateObject(c.id, mScene, mHandler));
        // A channel that cannot be created is left out, so code that looks channels up has to
        // accept null.
        if (parm == nullptr)
            continue;
        parm->IParm(c.name, 1, c.code, this, c.flags);
        // Only the display name depends on the string table. The fixed name given to IParm remains
        // the internal one, by which FixInifiniteLiteCam finds the focal channel.
        if (gXMLStringRes != nullptr) {
            BString display;
            if (gXMLStringRes->GetStringRes(83, c.stringIndex, display, false, false))
                parm->SetName(display.c_str());
        }
        parm->SetValueAllKeys(c.value);
        parm->SetInitValue(c.value);
        parm->SetTrackingScale(c.tracking);
        // The aspect channel keeps its initial tracking scale of 1.
        if (c.code != 11)
            parm->SetInitTrackingScale(c.tracking);
        if (c.limited) {
            parm->SetMinValue(0.0f);
            parm->SetMaxValue(1.0f);
            parm->UseMinValue(1);
            parm->UseMaxValue(1);
        }
        AddParm(parm, false);
    }

    // The display mesh; a camera without it simply shows nothing.
    if (GEOM* geom =
            GEOM_ReadWavefront(RuntimeFile("Runtime/geometries/Camera/Camera.obj").c_str(), nullptr)) {
        VERTEX origin = {0.0f, 0.0f, 0.0f};
        SetGeom(geom, &origin, true);
        mOwnsGeom = true;
    }
    // Set even when the mesh could not be read; it names the same file as above in colon form.
    SetStorageInfo(6, 0, nullptr, ":Runtime:geometries:Camera:Camera.obj");
    mDisplayStyle = 1;
    if (mMeshObject != nullptr)
        RandomizeMtl(&mMeshObject->mMaterial);

    IncludeInDepthCalc(false);
    SetChanged(true);
    MAT_Identity(mParentFrameInverse);
    MAT_Identity(mInvScreenMatrix);
    MAT_Identity(mInverseWorldMatrix);
    mTargetActor = nullptr;
    mVersionChannelOrder = order;
    mVersionChannelSense = sense;
}

// The whole value is stored, but only the bits within kModelMask decide whether the Perspective
// channel is shown, so other bits may be set as well.
void QECamera::SetCameraModel(int32_t model)
{
    mCameraModel = model;
    if (QEParm* perspective = FindParmByCode(kCodePerspective))
        perspective->SetHidden((model & kModelMask) != kKorvuModel);
}

// The sequence is left, right, bottom, top. Methods that save the port in a four-element array use
// the same sequence to put it back.
void QECamera::SetPort(float left, float right, float bottom, float top)
{
    mPortLeft = left;
    mPortRight = right;
    mPortBottom = bottom;
    mPortTop = top;
}

// ==== queries ======================================================================================

const float (*QECamera::InvCamWorldMat())[4]
{
    // Worked out again on every call. The result points into the camera, so a later update of
    // mInverseWorldMatrix changes what the caller sees.
    Inverse(mFullWorldMatrix, mInverseWorldMatrix);
    return mInverseWorldMatrix;
}

void QECamera::GetCamWorldPos(VERTEX* out) const
{
    *out = Through(VERTEX{0.0f, 0.0f, 0.0f}, mFullWorldMatrix);
}

bool QECamera::WantsAutoPlacement() const
{
    return IsDepthCameraModel() && InfiniteParentLight(this) != nullptr;
}

// Reads the channel, not mFocal. A value of 50.8 gives 2, and anything below 0.01, negative values
// included, gives exactly 0, which callers test for.
void QECamera::GetFocalLength(float* out)
{
    // Comes before the channel is read, because it may set the channel to 0.
    FixInifiniteLiteCam(this);
    QEParm* focal = FindParmByCode(kCodeFocal);
    if (focal == nullptr) {
        *out = 1.0f;
        return;
    }
    float v = focal->GetValue();
    if (v < 0.01f)
        v = 0.0f;
    *out = static_cast<float>(v / 25.4);
}

float QECamera::GetFieldOfView()
{
    float f = 0.0f;
    GetFocalLength(&f);
    // With a focal length of 0 the formula below would give 180 degrees, whose half-angle tangent
    // SetupFrustum could not use.
    if (f == 0.0f)
        return 90.0f;
    // Twice the arc tangent of aperture / (2 · focal), in degrees; the constant is 2 · 57.2958.
    // Aperture 1 and focal 1 give about 53.13.
    return static_cast<float>(std::atan2(static_cast<double>(mAperture), 2.0 * f) * 114.591552734375);
}

float QECamera::DistanceToCamera(const VERTEX* p) const
{
    VERTEX eye;
    GetCamWorldPos(&eye);
    const VERTEX d = QECameraSub(*p, eye);
    return std::sqrt(QECameraDot(d, d));
}

// Measures along the view axis only, unlike DistanceToCamera. The sign is dropped, so a point
// behind the camera gives the same distance as one in front. mInverseWorldMatrix is refreshed on
// the way.
float QECamera::DistanceToCameraPlane(const VERTEX* p)
{
    InvCamWorldMat();
    const VERTEX q = Through(Through(*p, mInverseWorldMatrix), mScaleMatrix);
    FixInifiniteLiteCam(this);
    return std::fabs(q.z);
}

// ==== matrices of the actor =======================================================================

void QECamera::GetLocalMatrix(float out[4][4]) const
{
    // With a target the camera's place is relative to it, so the target's origin is added as a
    // last translation.
    if (mTargetActor == nullptr) {
        MAT_Copy(mLocalMatrix, out);
        return;
    }
    const VERTEX p = TargetWorldOrigin(mTargetActor);
    float t[4][4];
    MAT_Translate(p.x, p.y, p.z, t);
    Mul(mLocalMatrix, t, out);
}

void QECamera::CalcLocalMat()
{
    QEActor3D::CalcLocalMat();
    // The eye offset goes in front of the channel transform, so it is applied first and the
    // rotations swing the eye around a point instead of turning it on the spot.
    if (IsKorvuCameraModel()) {
        float eye[4][4], local[4][4];
        MAT_Translate(0.0f, 0.0f, kKorvuEyeDistance, eye);
        Mul(eye, mLocalMatrix, local);
        MAT_Copy(local, mLocalMatrix);
    }
}

// Takes the camera's frame from one of four sources: the target, nothing, an infinite light, or an
// ordinary parent. mParentFrameInverse is set in each case to fit that choice.
void QECamera::CalcWorldMat()
{
    float world[4][4];
    // A target takes precedence over the parent: the camera follows the root's frame and is then
    // moved to the target's origin, and the parent's matrix is not used.
    if (mTargetActor != nullptr) {
        const VERTEX p = TargetWorldOrigin(mTargetActor);
        float root[4][4], t[4][4], lr[4][4];
        // A scene without a root actor: the root's frame is the world's.
        if (mScene != nullptr && mScene->mRootActor != nullptr)
            MAT_Copy(mScene->mRootActor->mWorldMatrix, root);
        else
            MAT_Identity(root);
        MAT_Translate(p.x, p.y, p.z, t);
        Mul(mLocalMatrix, root, lr);
        Mul(lr, t, world);
        MAT_Identity(mParentFrameInverse);
    } else if (mParent == nullptr) {
        MAT_Copy(mLocalMatrix, world);
        MAT_Identity(mParentFrameInverse);
    } else if (InfiniteParentLight(this) != nullptr) {
        float m[4][4];
        MAT_Copy(mParent->mWorldMatrix, m);
        // Clearing the translation row leaves the light's rotation, so the camera turns with an
        // infinite light but is not moved by the light's position.
        m[3][0] = m[3][1] = m[3][2] = 0.0f;
        Mul(mLocalMatrix, m, world);
        Inverse(m, mParentFrameInverse);
    } else {
        Inverse(mParent->mWorldMatrix, mParentFrameInverse);
        Mul(mLocalMatrix, mParent->mWorldMatrix, world);
    }
    MAT_Copy(world, mWorldMatrix);
    // mWorldMatrix stays free of the scale matrix; code that needs the scale uses mFullWorldMatrix
    // or multiplies it in itself.
    Mul(mWorldMatrix, mScaleMatrix, mFullWorldMatrix);
}

void QECamera::ProcessPointAt(bool apply)
{
    QEActor3D::ProcessPointAt(apply);
    // The base class call may have changed mWorldMatrix, and the stored inverse would then
    // describe the camera before that change.
    if (apply)
        Inverse(mWorldMatrix, mInverseWorldMatrix);
}

void QECamera::Select()
{
    SetSelected(true);
    QEActor3D::Select();
}

void QECamera::ApplyParms()
{
    if (mScene != nullptr)
        mScene->MarkChanged();
    QEActor3D::ApplyParms();
}

int QECamera::UpdateDlist(float (*view)[4])
{
    // The camera's own mesh is left out of custom renders, and a camera with a parallel projection
    // shows none.
    if (gCustomRendered || mFocal == 0.0f)
        return 0;
    return QEActor3D::UpdateDlist(view);
}

// ==== projection ===================================================================================

int QECamera::ComputePerspectiveMatrices()
{
    // Returning -1 here leaves the scene's matrices as they were; DrawCameraView then draws
    // nothing.
    if (!GetOnOff() || mScene == nullptr || gMemAllocFailed)
        return -1;
    QEScene* scene = mScene;
    // This camera is made current for the calculation and the remembered one is put back at the
    // end. If there was none, this camera stays current.
    QECamera* remembered = scene->mCurrentCamera;
    const float port[4] = {mPortLeft, mPortRight, mPortBottom, mPortTop};
    const bool customPass = gCustomRendered && gHidLineResolver.hiddenLinePass;
    if (customPass) {
        // The hidden-line pass is meant for the current camera alone. This exit comes before
        // anything has been changed, so nothing has to be restored.
        if (remembered != this)
            return -1;
        SetPort(0.0f, 1.0f, 1.0f, 0.0f);
    }
    if (scene->mCurrentCamera != this)
        scene->SetCurrentCamera(this, false);
    FixInifiniteLiteCam(this);

    const BRect frame = ProjectionFrame(this, scene);
    QELight* light = ParentLight(this);

    Inverse(mFullWorldMatrix, mInverseWorldMatrix);
    // The inverse is taken a second time in case working out the scene's bounding box moved a
    // camera that hangs on a parent.
    if (IsDepthCameraModel() && mParent != nullptr) {
        scene->CalculateGlobalBBox();
        Inverse(mFullWorldMatrix, mInverseWorldMatrix);
    }
    const int32_t width = frame.right - frame.left, height = frame.bottom - frame.top;
    // The last size is kept separately from the one in ComputeScenePerspectiveMat, so each method
    // notices a resize by itself.
    if (width != mLastFrameWidth || height != mLastFrameHeight) {
        mLastFrameWidth = width;
        mLastFrameHeight = height;
        SetChanged(true);
        Inverse(mFullWorldMatrix, mInverseWorldMatrix);
    }

    BRect view;
    scene->GetViewFrame(&view);
    // a is the aspect of the view on screen, o that of the picture to be produced. Where an output
    // height is 0, o falls back to a and the two agree.
    const float a = FrameAspect(view);
    float o;
    if (gDoingDepthRender) {
        o = 1.0f;
    } else if (scene->mUseRenderDims) {
        o = scene->mRenderHeight > 0 ? static_cast<float>(scene->mRenderWidth) / scene->mRenderHeight : a;
    } else if (!gWritingQuickTime) {
        o = 1.3333f;
    } else {
        const QEMovie* movie = scene->mMovie;
        const int h = movie != nullptr ? movie->OutputHeightWithoutResolution() : 0;
        o = h > 0 ? static_cast<float>(movie->OutputWidthWithoutResolution()) / h : a;
    }
    if (IsDepthCameraModel())
        o = 1.0f;
    // A view wider than the output gets a wider aperture: a of 2 and o of 1.3333 give a factor of
    // about 1.5. A narrower view keeps 1.
    float s = a > o ? a / o : 1.0f;
    float viewportAspect = a;
    // Depth maps are square, so aspect and widening are forced to 1 whatever the view's shape is.
    if (gDoingDepthRender) {
        mAspect = 1.0f;
        s = 1.0f;
        viewportAspect = 1.0f;
    } else if (IsDepthCameraModel()) {
        mAspect = 1.0f;
        s = 1.0f;
    } else {
        mAspect = a;
    }

    float viewport[4][4], screen[4][4], viewMatrix[4][4], world[4][4];
    MAT_Viewport(static_cast<float>(frame.left), static_cast<float>(frame.right),
                 static_cast<float>(frame.bottom), static_cast<float>(frame.top), viewportAspect, viewport);
    MAT_Perspective(s * mAperture, mAspect, mFocal, mProjectionMatrix);
    // The products run from left to right: view, then projection, then viewport. Together they
    // take a world point to the screen.
    Mul(mProjectionMatrix, viewport, screen);
    Mul(mWorldMatrix, mScaleMatrix, world);
    Inverse(world, viewMatrix);
    Mul(viewMatrix, screen, screen);
    MAT_Copy(viewMatrix, scene->mViewMatrix);
    MAT_Copy(screen, scene->mScreenMatrix);
    // The light receives the matrix only while its own depth map is being rendered, so ordinary
    // drawing leaves the last one in place.
    if (gDoingDepthRender && IsDepthCameraModel() && light != nullptr)
        MAT_Copy(screen, light->mShadowMatrix);
    // Has to come before CalcTrackingScale, which goes through ScreenToWorld and so reads
    // mInvScreenMatrix.
    Inverse(screen, mInvScreenMatrix);
    CalcTrackingScale(view);

    if (remembered != nullptr)
        scene->SetCurrentCamera(remembered, false);
    SetPort(port[0], port[1], port[2], port[3]);
    return 0;
}

// Builds the same chain of matrices as ComputePerspectiveMatrices, but without widening the
// aperture and without touching the port. It also has channel values applied again where needed,
// so it can change actors as well as matrices.
void QECamera::ComputeScenePerspectiveMat()
{
    if (!GetOnOff() || mScene == nullptr || gMemAllocFailed)
        return;
    QEScene* scene = mScene;
    QECamera* remembered = scene->mCurrentCamera;
    if (scene->mCurrentCamera != this)
        scene->SetCurrentCamera(this, false);
    FixInifiniteLiteCam(this);

    const BRect frame = ProjectionFrame(this, scene);
    QELight* light = ParentLight(this);

    Inverse(mFullWorldMatrix, mInverseWorldMatrix);
    if (IsDepthCameraModel() && mParent != nullptr) {
        // The inverse is taken last, so that it reflects the matrices ApplyParms leaves behind.
        scene->MarkChanged();
        scene->CalculateGlobalBBox();
        ApplyParms();
        Inverse(mFullWorldMatrix, mInverseWorldMatrix);
    }
    const int32_t width = frame.right - frame.left, height = frame.bottom - frame.top;
    if (width != mLastSceneFrameWidth || height != mLastSceneFrameHeight) {
        mLastSceneFrameWidth = width;
        mLastSceneFrameHeight = height;
        SetChanged(true);
        // After a resize the channels are applied from the root down, which may move this camera,
        // so its inverse is renewed afterwards.
        scene->ApplyParmsFromRoot();
        Inverse(mFullWorldMatrix, mInverseWorldMatrix);
    }

    BRect view;
    scene->GetViewFrame(&view);
    const float a = FrameAspect(view);
    // Outside a depth render a depth camera gets a projection aspect of 1 while its viewport keeps
    // the view's aspect; during one, both are 1.
    mAspect = gDoingDepthRender || IsDepthCameraModel() ? 1.0f : a;
    const float viewportAspect = gDoingDepthRender ? 1.0f : a;

    float viewport[4][4], screen[4][4], viewMatrix[4][4], world[4][4];
    MAT_Viewport(static_cast<float>(frame.left), static_cast<float>(frame.right),
                 static_cast<float>(frame.bottom), static_cast<float>(frame.top), viewportAspect, viewport);
    MAT_Perspective(mAperture, mAspect, mFocal, mProjectionMatrix);
    Mul(mProjectionMatrix, viewport, screen);
    Mul(mWorldMatrix, mScaleMatrix, world);
    Inverse(world, viewMatrix);
    Mul(viewMatrix, screen, screen);
    MAT_Copy(viewMatrix, scene->mViewMatrix);
    MAT_Copy(screen, scene->mScreenMatrix);
    if (gDoingDepthRender && IsDepthCameraModel() && light != nullptr)
        MAT_Copy(screen, light->mShadowMatrix);
    Inverse(screen, mInvScreenMatrix);
    CalcTrackingScale(view);
    if (remembered != nullptr)
        scene->SetCurrentCamera(remembered, false);
}

void QECamera::GetViewUVMat(float out[4][4])
{
    float a = 1.0f;
    // A depth camera keeps an aspect of 1, to match its square map.
    if (!IsDepthCameraModel() && mScene != nullptr) {
        BRect view;
        mScene->GetViewFrame(&view);
        a = FrameAspect(view);
    }
    FixInifiniteLiteCam(this);
    // Overwrites mProjectionMatrix with the aperture as it is, not widened; the scene's matrices
    // are left alone.
    MAT_Perspective(mAperture, a, mFocal, mProjectionMatrix);
    float viewport[4][4], projected[4][4], world[4][4], inverse[4][4];
    // A viewport from 0 to 1 in both directions makes the result texture coordinates instead of
    // pixels.
    MAT_Viewport(0.0f, 1.0f, 0.0f, 1.0f, 1.0f, viewport);
    Mul(mProjectionMatrix, viewport, projected);
    Mul(mWorldMatrix, mScaleMatrix, world);
    Inverse(world, inverse);
    Mul(inverse, projected, out);
}

// ==== screen and world ==============================================================================

void QECamera::ScreenToWorld(const VERTEX* screen, VERTEX* world)
{
    VERTEX eye;
    GetCamWorldPos(&eye);
    // z is the distance in front of the camera in world units, not a projected depth. At 0 the
    // answer is the eye itself.
    const float d = screen->z;
    if (d == 0.0f) {
        *world = eye;
        return;
    }
    FixInifiniteLiteCam(this);
    // Two points at different depths under the same pixel give the direction of its ray.
    const VERTEX n = Through(VERTEX{screen->x, screen->y, 0.0f}, mInvScreenMatrix);
    const VERTEX f = Through(VERTEX{screen->x, screen->y, -1.0f}, mInvScreenMatrix);
    const VERTEX u = Unit(QECameraSub(f, n));
    // In a parallel projection the rays do not meet at the eye, so the distance is counted from
    // the pixel's own point n.
    if (mFocal == 0.0f) {
        *world = QECameraAdd(n, QECameraScale(u, d));
        return;
    }
    BRect view = {0, 0, 0, 0};
    if (mScene != nullptr)
        mScene->GetViewFrame(&view);
    const float w = static_cast<float>(view.right - view.left),
                h = static_cast<float>(view.bottom - view.top);
    float r = 1.0f;
    // With an empty view or a zero aspect the point is placed one unit along the ray.
    if (w == 0.0f || h == 0.0f || mAspect == 0.0f) {
        PB_ASSERT(false, kQECameraSrc);
    } else {
        // The point at view depth d lies d / cos(angle to the view axis) along the pixel's ray.
        // Taking the angle from the ray itself keeps this exact when the projection widened the
        // aperture for a view wider than the output frame.
        const VERTEX forward = Unit(QECameraSub(Through(VERTEX{0.0f, 0.0f, -1.0f}, mFullWorldMatrix), eye));
        const float cosine = QECameraDot(u, forward);
        // A cosine of 0.8 and a depth of 4 give a distance of 5 along the ray. The limit avoids
        // dividing by almost zero for a ray at right angles to the view axis.
        r = cosine > 1e-6f ? d / cosine : d;
    }
    *world = QECameraAdd(eye, QECameraScale(u, r));
}

bool QECamera::ScreenToGround(const VERTEX* screen, VERTEX* ground)
{
    // The display scene's current camera, when there is one, is what the user sees the ground
    // through.
    float inverse[4][4];
    const float(*m)[4] = mInvScreenMatrix;
    const QEScene* current = QEScene::msCurrentScene;
    const MEScene* display = current != nullptr ? current->mMEScene : nullptr;
    if (display != nullptr && display->mCurrentCamera >= 0 &&
        display->mCurrentCamera < display->mCameras.Count() &&
        display->mCameras[display->mCurrentCamera] != nullptr) {
        Inverse(display->mCameras[display->mCurrentCamera]->mTransform, inverse);
        m = inverse;
    }
    const VERTEX n = Through(VERTEX{screen->x, screen->y, 0.0f}, m);
    const VERTEX f = Through(VERTEX{screen->x, screen->y, -1.0f}, m);
    // Equal heights mean that the ray runs level and never meets the ground at y = 0.
    if (f.y != n.y) {
        // Solves for height 0 along the ray: n.y of 2 and f.y of 1.5 give t = 4.
        const float t = -n.y / (f.y - n.y);
        // A negative t lies behind the starting point, and a huge one comes from a ray that is
        // almost level. Both count as no hit.
        if (t >= 0.0f && t <= 100000.0f) {
            *ground = {n.x + (f.x - n.x) * t, 0.0f, n.z + (f.z - n.z) * t};
            return true;
        }
    }
    *ground = *screen;
    // On failure ground holds the screen point, not a world position, so the result has to be
    // checked before it is used.
    return false;
}

// Finds how far one pixel reaches in the world at the depth of a reference point, so that a drag
// follows the pointer. Needs mInvScreenMatrix for the present view.
void QECamera::CalcTrackingScale(BRect r)
{
    VERTEX reference =
        gSelectedActor != nullptr && gSelectedActor != this ? gSelectedActor->mWorldOrigin : mOrigin;
    reference = Through(reference, mFullWorldMatrix);
    const float d = DistanceToCameraPlane(&reference);
    const VERTEX c = {(r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f, d};
    // One pixel to the right of the view's centre, at the same depth.
    const VERTEX c1 = {c.x + 1.0f, c.y, c.z};
    VERTEX w0, w1;
    ScreenToWorld(&c, &w0);
    ScreenToWorld(&c1, &w1);
    // The largest change along one axis is taken: a step of (0.01, 0, 0.002) gives 0.01.
    float scale = std::max({std::fabs(w1.x - w0.x), std::fabs(w1.y - w0.y), std::fabs(w1.z - w0.z)});
    // In a parallel projection the size on screen comes from the scale channel, so its value is
    // divided out, unless it is 0.
    if (mFocal == 0.0f) {
        if (QEParm* s = FindParmByCode(kCodeScale)) {
            const float v = s->GetValue();
            if (v != 0.0f)
                scale /= v;
        }
    }
    // NaN fails every comparison: it becomes the floor too.
    mTrackingScale = scale >= 0.005f ? scale : 0.005f;
}

void QECamera::ClipToPort(int* width, int* height, float* left, float* right, float* bottom, float* top)
{
    QELight* light = ParentLight(this);
    if (gDoingDepthRender && mParent != nullptr && light != nullptr) {
        *width = *height = light->mDepthMapSize;
        *left = 0.0f;
        *right = static_cast<float>(*width);
        *top = 0.0f;
        *bottom = static_cast<float>(*height);
        return;
    }
    // Chooses the frame as ProjectionFrame does, but accepts a camera without a scene: all six
    // results are then 0.
    BRect view = {0, 0, 0, 0};
    if (mScene != nullptr)
        mScene->GetViewFrame(&view);
    *width = view.right - view.left;
    *height = view.bottom - view.top;
    *left = static_cast<float>(view.left);
    *right = static_cast<float>(view.right);
    *bottom = static_cast<float>(view.bottom);
    *top = static_cast<float>(view.top);
}

// ==== frustum ======================================================================================

void QECamera::SetupFrustum()
{
    // Each axis is the difference between a transformed point and the transformed origin, which
    // cancels the translation.
    const VERTEX o = Through(VERTEX{0.0f, 0.0f, 0.0f}, mFullWorldMatrix);
    const VERTEX up = Unit(QECameraSub(Through(VERTEX{0.0f, 1.0f, 0.0f}, mFullWorldMatrix), o));
    const VERTEX forward = Unit(QECameraSub(Through(VERTEX{0.0f, 0.0f, -1.0f}, mFullWorldMatrix), o));
    const VERTEX right = Unit(QECameraSub(Through(VERTEX{1.0f, 0.0f, 0.0f}, mFullWorldMatrix), o));
    const float phi = GetFieldOfView();
    // Half the width of the pyramid one unit ahead of the eye: 53.13 degrees give about 0.5. The
    // same value serves for the height, so the frustum is square whatever the view's aspect is.
    const float t = std::tan(phi * 0.017453292f * 0.5f);
    const VERTEX k = QECameraAdd(o, forward);
    // The corners go around in the sequence upper right, upper left, lower left, lower right. The
    // loop below depends on it for normals that point outwards.
    const VERTEX corners[4] = {
        QECameraAdd(QECameraAdd(k, QECameraScale(right, t)), QECameraScale(up, t)),
        QECameraAdd(QECameraSub(k, QECameraScale(right, t)), QECameraScale(up, t)),
        QECameraSub(QECameraSub(k, QECameraScale(right, t)), QECameraScale(up, t)),
        QECameraSub(QECameraAdd(k, QECameraScale(right, t)), QECameraScale(up, t)),
    };
    for (int i = 0; i < 4; ++i) {
        const VERTEX n =
            Unit(QECameraCross(QECameraSub(corners[i], o), QECameraSub(corners[(i + 1) % 4], o)));
        mFrustumPlanes[i][0] = n.x;
        mFrustumPlanes[i][1] = n.y;
        mFrustumPlanes[i][2] = n.z;
        // Makes the plane pass through the eye. There are four side planes, with no near or far
        // plane.
        mFrustumPlanes[i][3] = -QECameraDot(n, o);
    }
}

// Uses the planes of the last SetupFrustum call, so that has to run again after the camera moves.
// True is certain; false may still be returned for a box just outside an edge, as the planes are
// tested one by one.
bool QECamera::IsBoxOutSideFrustum(const VERTEX& min, const VERTEX& max) const
{
    for (const float* p : mFrustumPlanes) {
        // Picks the corner of the box that lies farthest inwards for this plane. If even that one
        // is outside, the whole box is.
        const float x = p[0] > 1e-6f ? min.x : max.x;
        const float y = p[1] > 1e-6f ? min.y : max.y;
        const float z = p[2] > 1e-6f ? min.z : max.z;
        if (p[0] * x + p[1] * y + p[2] * z + p[3] > 1e-6f)
            return true;
    }
    return false;
}

// ==== drawing ======================================================================================

void QECamera::DrawCameraView(bool)
{
    // Has to succeed first, since the drawing below uses the screen matrix it leaves in the scene.
    if (ComputePerspectiveMatrices() != 0)
        return;
    QEScene* scene = mScene;
    QECamera* remembered = scene->mCurrentCamera;
    const float port[4] = {mPortLeft, mPortRight, mPortBottom, mPortTop};
    if (gCustomRendered && gHidLineResolver.hiddenLinePass) {
        if (remembered != this)
            return;
        // Set again because ComputePerspectiveMatrices has put the earlier port back by now.
        SetPort(0.0f, 1.0f, 1.0f, 0.0f);
    }
    scene->SetCurrentCamera(this, false);
    const BRect frame = ProjectionFrame(this, scene);
    gCameraViewWidth = frame.right - frame.left;
    gCameraViewHeight = frame.bottom - frame.top;
    if (gDepthCue)
        scene->CalculateDepthCue(scene->mScreenMatrix);
    scene->UpdateDlist(scene->mScreenMatrix, 1);
    if (scene->mUseRenderDims || gPrinting) {
        scene->DrawDList(1);
        QEActor3D* shown = scene->mVertsGroupDisplayMode == 1 ? scene->mCurrentActor : nullptr;
        if (shown != nullptr && !scene->mCurVertsGroupName.empty())
            if (BVertGroupProperty* group = shown->FindVertsGroupByName(scene->mCurVertsGroupName.c_str()))
                shown->DrawVertsGroup(group);
    }
    // A light's depth map renders through the ray renderer from this view: the map's size for a
    // depth camera of a light, else the view frame.
    if (gCustomRendered && gDoingDepthRender && !gMemAllocFailed && scene->mQuenfelInterface != nullptr) {
        BRect frame;
        QELight* light = ParentLight(this);
        if (mParent != nullptr && light != nullptr)
            frame = {0, 0, light->mDepthMapSize, light->mDepthMapSize};
        else
            scene->GetViewFrame(&frame);
        const int width = frame.right - frame.left, height = frame.bottom - frame.top;
        QEQuenfelInterface* bridge = scene->mQuenfelInterface;
        // RenderScene is reached only when BeginRenderScene returned 0. A failure of either sets
        // gMemAllocFailed, which makes later projections return early.
        if (bridge->BeginRenderScene(scene, width, height) != 0 ||
            bridge->RenderScene(scene, width, height) != 0) {
            gMemAllocFailed = true;
            CancledRender = true;
        }
    }
    // The current camera and the port go back only after the last drawing step, as the steps above
    // work through them.
    if (remembered != nullptr)
        scene->SetCurrentCamera(remembered, false);
    SetPort(port[0], port[1], port[2], port[3]);
}

// ==== interaction ==================================================================================

void QECamera::DoTrackBallRotate(const VERTEX* current, const VERTEX* previous)
{
    if (mScene == nullptr)
        return;
    BRect view;
    mScene->GetViewFrame(&view);
    const float w = static_cast<float>(view.right - view.left),
                h = static_cast<float>(view.bottom - view.top);
    if (w == 0.0f || h == 0.0f)
        return;
    // Scales the earlier position to a square of 500 units: in a view of 1000 by 800, the point
    // (500, 400) becomes (250, 250).
    const float f = previous->x / w * 500.0f, g = previous->y / h * 500.0f;
    const VERTEX q0 = {500.0f - f, g, 0.0f};
    // The movement since then is added in plain pixels, not scaled, so the speed of turning does
    // not depend on the size of the view. x is mirrored in both points.
    const VERTEX q1 = {500.0f - (current->x - previous->x + f), g + (current->y - previous->y), 0.0f};
    const VERTEX towards = {250.0f, 250.0f, 250.0f};
    VERTEX k = {250.0f, 250.0f, 0.0f};
    VERTEX h0, h1;
    // Both pointer positions are projected onto a sphere of radius 500 around the middle of the
    // square. From the middle itself the hit is (250, 250, 500). If either ray misses, no channel
    // is changed.
    if (!RaySphere(q0, towards, k, 500.0f, &h0) || !RaySphere(q1, towards, k, 500.0f, &h1))
        return;

    float l[4][4];
    // CalcLocalMat put the eye offset in front of the matrix; the opposite shift takes it out,
    // leaving the channels' own transform.
    if (IsKorvuCameraModel()) {
        float back[4][4];
        MAT_Translate(0.0f, 0.0f, -kKorvuEyeDistance, back);
        Mul(back, mLocalMatrix, l);
    } else {
        MAT_Copy(mLocalMatrix, l);
    }
    h0 = Through(h0, l);
    h1 = Through(h1, l);
    k = Through(k, l);
    const VERTEX u0 = Unit(QECameraSub(h0, k)), u1 = Unit(QECameraSub(h1, k));
    const VERTEX axis = Unit(QECameraCross(u0, u1));
    // Rounding can push the product of two unit vectors slightly past 1, where acos would return
    // NaN.
    const float cosine = std::max(-1.0f, std::min(1.0f, QECameraDot(u0, u1)));
    const float angle = -std::acos(cosine);
    // No movement, or two exactly opposite points, leaves no axis to turn about.
    if (angle == 0.0f || QECameraDot(axis, axis) == 0.0f)
        return;
    float rot[4][4], r[4][4];
    // The angle is turned into degrees, doubled, and scaled by the user's tracking factor.
    MAT_AxisRot(&axis, angle * 57.2957763671875f * 2.0f * gRotateToolTracking, rot);
    Inverse(rot, r);

    bool pivot = false;
    // A camera of this model that does not hang on a figure turns about the point (0, 0.375, 0):
    // shift there, turn, shift back. The others turn about zero.
    if (IsKorvuCameraModel() && (mParent == nullptr || mParent->mFigure == nullptr)) {
        float down[4][4], up[4][4], t[4][4];
        MAT_Translate(0.0f, -0.375f, 0.0f, down);
        MAT_Translate(0.0f, 0.375f, 0.0f, up);
        Mul(down, r, t);
        Mul(t, up, r);
        pivot = true;
    }
    float lr[4][4];
    Mul(l, r, lr);
    // From here r is the inverse of the new local transform, so the angles and translations found
    // below have to be turned back.
    Inverse(lr, r);

    int32_t order[3];
    QEParm* axes[3];
    Gimbal(this, order, axes);
    // Inverting a product reverses its sequence, so the first and last axes change places. For the
    // same reason the angles are negated when they are stored.
    std::swap(order[0], order[2]);
    float angles[3] = {0.0f, 0.0f, 0.0f};
    MAT_FindGimbalRotsSmart(r, angles, order, mRotation.x, mRotation.y, mRotation.z);
    for (int i = 0; i < 3; ++i) {
        // Rounding residue is cleared, so that an untouched axis reads as exactly 0.
        if (angles[i] > -0.00001f && angles[i] < 0.00001f)
            angles[i] = 0.0f;
    }
    for (int i = 0; i < 3; ++i) {
        if (QEParm* parm = axes[order[i]])
            parm->SetValue(-angles[i]);
    }
    if (pivot) {
        CalcLocalMat();
        const int codes[3] = {kCodeXTran, kCodeYTran, kCodeZTran};
        for (int i = 0; i < 3; ++i) {
            // For a translation followed by rotations, row 3 of the inverse is the negated
            // translation, so changing its sign gives the channel values. They change here because
            // turning about a pivot also moves the camera.
            if (QEParm* parm = FindParmByCode(codes[i]))
                parm->SetValue(-r[3][i]);
        }
    }
    ApplyParms();
}

void QECamera::PlaceSpacePoints(VERTEX* a, VERTEX* b, VERTEX* c)
{
    // Gives a base point, one 0.1 ahead along -z and one 0.1 above it. Subtracting the first from
    // the others yields the view and up directions.
    const VERTEX p = {0.0f, 0.0f, IsKorvuCameraModel() ? kKorvuEyeDistance : 0.0f};
    *a = Through(p, mFullWorldMatrix);
    *b = Through(VERTEX{p.x, p.y, p.z - 0.1f}, mFullWorldMatrix);
    *c = Through(VERTEX{p.x, p.y + 0.1f, p.z}, mFullWorldMatrix);
}

// ==== channel order and sense of old files ========================================================

bool QECamera::EnforceChannelOrder(bool withInitValues)
{
    // With both versions current there is nothing to convert. Otherwise each version decides its
    // own step: sense converts values, order moves channels.
    if (mVersionChannelOrder > 1 && mVersionChannelSense > 1)
        return false;
    bool moved = false;
    BDynamicArray<QESceneObject*>* list = GetParmList();
    // Walking backwards and moving each accepted channel to the end reverses their order and puts
    // them after all the others; a moved channel is not visited again.
    const int32_t count = list != nullptr ? list->Count() : 0;
    // The channels are copied out first, because the loop below rearranges the list it would
    // otherwise be walking.
    std::vector<QEParm*> walk;
    for (int32_t i = count; i >= 1; --i) {
        if (QEParm* parm = dynamic_cast<QEParm*>(list->NthItem(i)))
            walk.push_back(parm);
    }
    for (QEParm* parm : walk) {
        if (!parmNeedsInvert(parm))
            continue;
        if (mVersionChannelSense <= 1) {
            const ID id = parm->GetType();
            const bool negate = (id >= 0x8001e && id <= 0x80020) || (id >= 0x80024 && id <= 0x80026) ||
                                (id >= 0x8002a && id <= 0x8002c);
            const bool reciprocal = id == 0x80018 || id == 0x80019 || (id >= 0x80021 && id <= 0x80023) ||
                                    (id >= 0x80027 && id <= 0x80029);
            // A y rotation of 30 becomes -30, and a scale of 2 becomes 0.5.
            if (negate)
                ConvertNonZero(parm, withInitValues, [](float v) { return -v; });
            else if (reciprocal)
                ConvertNonZero(parm, withInitValues, [](float v) { return 1.0f / v; });
        }
        if (mVersionChannelOrder <= 1) {
            // With A, X, B, C in the list and X not accepted, the result is X, C, B, A.
            list->Remove(parm);
            list->Append(parm);
            moved = true;
        }
    }
    // Marks the camera as converted; a second call would otherwise negate the values back again.
    mVersionChannelOrder = kChannelOrderCurrent;
    mVersionChannelSense = kChannelSenseCurrent;
    // True only when channels were moved; converted values alone do not show in the result.
    return moved;
}

// ==== free functions ===============================================================================

const float (*InverseViewMat(QECamera* camera))[4]
{
    if (camera == nullptr) {
        PB_ASSERT(false, kQECameraSrc);
        return nullptr;
    }
    return camera->mInvScreenMatrix;
}

QECamera* FindSceneCamera(QEScene* scene, const char* name)
{
    if (scene == nullptr || name == nullptr)
        return nullptr;
    for (QECamera* camera : scene->mCameras) {
        if (camera != nullptr && std::strcmp(camera->GetName(), name) == 0)
            return camera;
    }
    return nullptr;
}

void KorvuCameraTracking(const char* name, int dx, int dy)
{
    QECamera* camera = FindSceneCamera(QEScene::msCurrentScene, name);
    if (camera == nullptr)
        return;
    // Vertical movement turns about x and horizontal movement about y, one unit per step: a dx of
    // 10 lowers the y rotation by 10.
    if (QEParm* x = camera->FindParmByCode(kCodeXRot))
        x->SetValue(x->GetValue() - static_cast<float>(dy));
    if (QEParm* y = camera->FindParmByCode(kCodeYRot))
        y->SetValue(y->GetValue() - static_cast<float>(dx));
    if (QEParm* z = camera->FindParmByCode(kCodeZRot))
        z->SetValue(z->GetValue());
    camera->ApplyParms();
}

// Turns the depth camera of an infinite light into a parallel one. Several query methods call it
// first, so they may change the focal channel; once mFocal is 0 it returns at once.
void FixInifiniteLiteCam(QECamera* camera)
{
    if (camera == nullptr || camera->mFocal == 0.0f || !camera->IsDepthCameraModel() ||
        InfiniteParentLight(camera) == nullptr)
        return;
    QEParm* focal = camera->FindParmByInternalName("focal");
    if (focal == nullptr)
        focal = camera->FindParmByCode(kCodeFocal);
    if (focal != nullptr) {
        focal->SetHidden(1);
        // Every key and the init value are set, so that neither animation nor a reset can bring a
        // perspective back.
        focal->SetValueAllKeys(0.0f);
        focal->SetInitValue(0.0f);
    }
    camera->mFocal = 0.0f;
}

// Selects the channels EnforceChannelOrder works on; the others keep both their values and their
// relative order.
bool parmNeedsInvert(QEParm* parm)
{
    if (parm == nullptr)
        return false;
    const QESceneObject::ID id = parm->GetType();
    return id == QECamAutoSceneCenterX::kID || id == QECamAutoSceneCenterY::kID || id == 0x80018 ||
           id == 0x80019 || (id >= 0x8001e && id <= 0x8002c);
}

void MarkChanged(void* actor)
{
    if (actor != nullptr)
        static_cast<QEActor3D*>(actor)->SetChanged(true);
}

void DrawThemActorsStereo(void*, long) {}

void RegisterCameraObjects()
{
    QERegisterObjectCreator(QESceneObject::kCameraID, CreateCamera);
    // Connects "camera" blocks at the top level of a scene file with their handler, next to the
    // factory entry that can create the camera.
    QESetTopLevelHandler("camera", tovelDocCmd_cameraBlock);
}
