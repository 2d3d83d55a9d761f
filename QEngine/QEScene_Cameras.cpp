// The scene's cameras, camera ports, render options and the scene-wide steps cameras call:
// change marks, the scene box, depth cue, re-aiming the figure cameras, the frame range to save.
#include "QEngine/QEScene.h"

#include "Base/BMatrix.h"
#include "QEngine/QECamera.h"
#include "QEngine/QECameraPort.h"
#include "QEngine/QEFigure.h"
#include "QEngine/QEIllustrationSettings.h"
#include "QEngine/QEMovie.h"
#include "QEngine/QENameUtils.h"
#include "QEngine/QERenderOptions.h"

#include <new>

namespace {

// Manages the scene's viewports and the cameras they show, and runs the passes over all actors
// that mark changes, apply parameters and measure the scene. InitCameraState has to create the
// main and layout ports before UpdateDefaultPorts can give them a place and a camera. The
// measuring steps are linked by globals: CalculateGlobalBBox fills gSceneBoundBox, from which
// CalculateDepthCue then derives gZMin and gZMax. The passes go through ForEachActor, which
// deletes the temporary list but not the actors in it, and visits nothing when there is no list.
template <class Fn>
void ForEachActor(const QEScene* scene, Fn fn)
{
    BDynamicArray<QEActor3D*>* all = scene->CreateAllActorList();
    if (all == nullptr)
        return;
    for (int32_t i = 1; i <= all->Count(); ++i) {
        if (QEActor3D* actor = all->NthItem(i))
            fn(actor);
    }
    delete all;
}

// Aims the camera of the role at the named actor of the current figure (its root for null).
void AimAtFigure(QEScene* scene, QEScene::CameraRole role, const char* actorName)
{
    QECamera* camera = scene->mCameras[role];
    if (camera == nullptr)
        return;
    QEActor3D* target = nullptr;
    if (QEFigure* figure = scene->mCurrentFigure) {
        if (actorName == nullptr) {
            target = figure->mRootActor;
        } else {
            // The search ends at the first match, because a found target also ends the loop.
            for (int32_t i = 1; i <= figure->mActorList.Count() && target == nullptr; ++i) {
                QEActor3D* actor = figure->mActorList.NthItem(i);
                if (actor != nullptr && actorInternalNameMatch(actor, const_cast<char*>(actorName)))
                    target = actor;
            }
        }
    }
    // Assigned even when null, so that without a current figure or a matching actor the camera
    // does not stay aimed at an earlier target.
    camera->mTargetActor = target;
    camera->ApplyParms();
}

}  // namespace

// May run again: ports and illustration settings that exist are kept, while existing render
// options are reset to their initial state. The main port becomes current each time, or null if it
// could not be allocated.
void QEScene::InitCameraState()
{
    MAT_Identity(mViewMatrix);
    MAT_Identity(mScreenMatrix);
    InitRenderOptions();
    if (mIllustrationSettings == nullptr)
        mIllustrationSettings = new (std::nothrow) QEIllustrationSettings();
    if (mMainPort == nullptr)
        mMainPort = new (std::nothrow) QECameraPort();
    for (QECameraPort*& port : mLayoutPorts)
        if (port == nullptr)
            port = new (std::nothrow) QECameraPort();
    mCurrentPort = mMainPort;
}

void QEScene::FreeCameraState()
{
    for (QECameraPort* port : mCameraPorts)
        delete port;
    mCameraPorts.clear();
    // This pointer owns nothing; it may refer to one of the ports deleted here, so it is cleared
    // and not deleted.
    mCurrentPort = nullptr;
    delete mMainPort;
    mMainPort = nullptr;
    for (QECameraPort*& port : mLayoutPorts) {
        delete port;
        port = nullptr;
    }
    delete mRenderOptions;
    mRenderOptions = nullptr;
    delete mIllustrationSettings;
    mIllustrationSettings = nullptr;
}

// With update false only the scene's pointer changes; the current port keeps its camera and no
// actor is marked.
void QEScene::SetCurrentCamera(QECamera* camera, bool update)
{
    mCurrentCamera = camera;
    if (!update)
        return;
    if (mCurrentPort != nullptr && camera != nullptr)
        mCurrentPort->SetCamera(camera);
    MarkChanged();
}

// The scene owns the new port until FreeCameraState. It is not made current, and null means that
// memory ran out.
QECameraPort* QEScene::AddCameraPort()
{
    QECameraPort* port = new (std::nothrow) QECameraPort();
    if (port != nullptr)
        mCameraPorts.push_back(port);
    return port;
}

QECameraPort* QEScene::GetCameraPort(int32_t n) const
{
    // Numbers count from 1, so port 1 is element 0; 0 or a number past the end gives null.
    return n >= 1 && n <= NumCameraPorts() ? mCameraPorts[static_cast<size_t>(n - 1)] : nullptr;
}

// Searches just the ports made by AddCameraPort, not the main or layout ports. Where two that are
// on overlap, the one added first wins.
QECameraPort* QEScene::FindCameraPort(float x, float y) const
{
    for (QECameraPort* port : mCameraPorts) {
        if (port->IsOn() && port->PtInPort(x, y))
            return port;
    }
    return nullptr;
}

namespace {

// One viewport of a window layout, with edges as fractions of the window: FourPorts_p3 runs from 0
// to 0.5 across and from 0.5 to 1 down. UpdateDefaultPorts pairs the table with mLayoutPorts by
// index, so reordering the rows would give ports the wrong place and camera.
struct LayoutPort {
    const char* keyword;
    float left, top, right, bottom;  // in the window, 0..1
    QEScene::CameraRole role;        // the default camera
};

// The default cameras: the first viewport of a layout shows the main camera, the others the
// front, top and side views in turn.
const LayoutPort kLayoutPorts[QEScene::kLayoutPortCount] = {
    {"FourPorts_p1", 0.0f, 0.0f, 0.5f, 0.5f, QEScene::kMainCamera},
    {"FourPorts_p2", 0.5f, 0.0f, 1.0f, 0.5f, QEScene::kFrontCamera},
    {"FourPorts_p3", 0.0f, 0.5f, 0.5f, 1.0f, QEScene::kTopCamera},
    {"FourPorts_p4", 0.5f, 0.5f, 1.0f, 1.0f, QEScene::kRightCamera},
    {"ThreePortsBigLeft_p1", 0.0f, 0.0f, 0.5f, 1.0f, QEScene::kMainCamera},
    {"ThreePortsBigLeft_p2", 0.5f, 0.0f, 1.0f, 0.5f, QEScene::kFrontCamera},
    {"ThreePortsBigLeft_p3", 0.5f, 0.5f, 1.0f, 1.0f, QEScene::kTopCamera},
    {"ThreePortsBigRight_p1", 0.5f, 0.0f, 1.0f, 1.0f, QEScene::kMainCamera},
    {"ThreePortsBigRight_p2", 0.0f, 0.0f, 0.5f, 0.5f, QEScene::kFrontCamera},
    {"ThreePortsBigRight_p3", 0.0f, 0.5f, 0.5f, 1.0f, QEScene::kTopCamera},
    {"ThreePortsBigTop_p1", 0.0f, 0.0f, 1.0f, 0.5f, QEScene::kMainCamera},
    {"ThreePortsBigTop_p2", 0.0f, 0.5f, 0.5f, 1.0f, QEScene::kFrontCamera},
    {"ThreePortsBigTop_p3", 0.5f, 0.5f, 1.0f, 1.0f, QEScene::kTopCamera},
    {"ThreePortsBigBottom_p1", 0.0f, 0.5f, 1.0f, 1.0f, QEScene::kMainCamera},
    {"ThreePortsBigBottom_p2", 0.0f, 0.0f, 0.5f, 0.5f, QEScene::kFrontCamera},
    {"ThreePortsBigBottom_p3", 0.5f, 0.0f, 1.0f, 0.5f, QEScene::kTopCamera},
    {"TwoPortsLeftRight_p1", 0.0f, 0.0f, 0.5f, 1.0f, QEScene::kMainCamera},
    {"TwoPortsLeftRight_p2", 0.5f, 0.0f, 1.0f, 1.0f, QEScene::kFrontCamera},
    {"TwoPortsTopBottom_p1", 0.0f, 0.0f, 1.0f, 0.5f, QEScene::kMainCamera},
    {"TwoPortsTopBottom_p2", 0.0f, 0.5f, 1.0f, 1.0f, QEScene::kFrontCamera}};

// The internal names searched when a role has no camera of its own. The right camera is found as
// "SIDE_CAMERA"; roles not listed give null and so have no substitute.
const char* DefaultCameraName(QEScene::CameraRole role)
{
    switch (role) {
        case QEScene::kMainCamera:
            return "MAIN_CAMERA";
        case QEScene::kFrontCamera:
            return "FRONT_CAMERA";
        case QEScene::kTopCamera:
            return "TOP_CAMERA";
        case QEScene::kRightCamera:
            return "SIDE_CAMERA";
        default:
            return nullptr;
    }
}

QECamera* DefaultCamera(QEScene* scene, QEScene::CameraRole role)
{
    if (scene->mCameras[role] != nullptr)
        return scene->mCameras[role];
    const char* name = DefaultCameraName(role);
    QEActor3D* actor = name != nullptr ? scene->GetActorByInternalName(name) : nullptr;
    // The name alone does not prove the type, so the cast is made only for an actor that reports
    // itself as a camera.
    return actor != nullptr && actor->GetType() == QESceneObject::kCameraID ? static_cast<QECamera*>(actor)
                                                                            : nullptr;
}

}  // namespace

const char* QEScene::LayoutPortKeyword(int i)
{
    return i >= 0 && i < kLayoutPortCount ? kLayoutPorts[i].keyword : nullptr;
}

// The current camera follows the port only if the port has one; a null port or one without a
// camera leaves it unchanged.
void QEScene::SetCurrentPort(QECameraPort* port)
{
    mCurrentPort = port;
    if (port != nullptr && port->GetCamera() != nullptr)
        mCurrentCamera = port->GetCamera();
}

void QEScene::AllPortsOff()
{
    if (mMainPort != nullptr)
        mMainPort->SetOn(false);
    for (QECameraPort* port : mLayoutPorts)
        if (port != nullptr)
            port->SetOn(false);
}

// Adds the off flag to the cameras in the scene's own actor list and leaves their other flags
// alone.
void QEScene::AllCamsOff()
{
    for (int32_t i = 1; i <= mActorList.Count(); ++i) {
        QEActor3D* actor = mActorList.NthItem(i);
        if (actor != nullptr && actor->GetType() == QESceneObject::kCameraID)
            actor->mFlags |= kActorOff;
    }
}

// The main viewport goes last: a camera shown in a layout viewport as well keeps the whole window.
void QEScene::UpdateDefaultPorts()
{
    auto place = [this](QECameraPort* port, const LayoutPort& l) {
        if (port == nullptr)
            return;
        // The position has to come before SetCamera, which passes the port's rectangle on to the
        // camera; in the other order the camera would get the old one.
        port->SetPortPosition(l.left, l.top, l.right, l.bottom);
        // A camera already chosen for the port is kept; the role's default only fills an empty
        // port.
        QECamera* camera = port->GetCamera() != nullptr ? port->GetCamera() : DefaultCamera(this, l.role);
        if (camera != nullptr)
            port->SetCamera(camera);  // gives the camera the viewport's rectangle
    };
    for (int i = 0; i < kLayoutPortCount; ++i)
        place(mLayoutPorts[i], kLayoutPorts[i]);
    place(mMainPort, LayoutPort{"", 0.0f, 0.0f, 1.0f, 1.0f, kMainCamera});
}

void QEScene::MarkChanged()
{
    // The leading :: picks the free function. Without it the name would mean this member function,
    // which takes no actor.
    ForEachActor(this, [](QEActor3D* actor) { ::MarkChanged(actor); });
    mFlags |= kSceneChanged;
}

void QEScene::CalculateGlobalBBox()
{
    GEOM_InitBBox(&gSceneBoundBox);
    ForEachActor(this, [](QEActor3D* actor) {
        const QESceneObject::ID id = actor->GetType();
        // Cameras and lights are left out, as are actors that are off or have no geometry, so they
        // do not enlarge the scene box.
        if (actor->mGeom == nullptr || !actor->GetOnOff() || id == QESceneObject::kCameraID ||
            id == QESceneObject::kLightID)
            return;
        if (actor->mFigure != nullptr && !actor->mFigure->DisplayOn())
            return;
        const BOUNDING_BOX local = {actor->mBoundsMin.x, actor->mBoundsMin.y, actor->mBoundsMin.z,
                                    actor->mBoundsMax.x, actor->mBoundsMax.y, actor->mBoundsMax.z};
        VERTEX corners[8];
        // All eight corners are needed because a rotation can make any of them the outermost. For
        // a box from -1 to 1 turned 45 degrees about y, the minimum and maximum corners alone
        // would lose one horizontal extent entirely, though the box reaches 1.414 there.
        GEOM_Build8VertsFromBBox(corners, &local);
        MAT_VertTransform(corners, corners, 8, actor->mFullWorldMatrix);
        GEOM_IncludeVertsInBBox(corners, 8, &gSceneBoundBox);
    });
}

void QEScene::ApplyParmsFromRoot()
{
    // Only actors without a parent are called from here; the others are passed over.
    ForEachActor(this, [](QEActor3D* actor) {
        if (actor->mParent == nullptr)
            actor->ApplyParms();
    });
}

void QEScene::CalculateDepthCue(float (*screen)[4])
{
    // The limits start reversed so that the first corner replaces both: corners with z from 2 to 9
    // end as 2 and 9. Without a matrix or with an empty box they stay reversed, with the minimum
    // above the maximum.
    gZMin = 100000.0f;
    gZMax = -100000.0f;
    if (screen == nullptr || gSceneBoundBox.minX > gSceneBoundBox.maxX)
        return;
    VERTEX corners[8];
    GEOM_Build8VertsFromBBox(corners, &gSceneBoundBox);
    MAT_VertTransform(corners, corners, 8, screen);
    for (const VERTEX& c : corners) {
        gZMin = c.z < gZMin ? c.z : gZMin;
        gZMax = c.z > gZMax ? c.z : gZMax;
    }
}

void QEScene::ValidateFaceCam()
{
    AimAtFigure(this, kFaceCamera, "head");
}
void QEScene::ValidateLHandCam()
{
    AimAtFigure(this, kLeftHandCamera, "lHand");
}
void QEScene::ValidateRHandCam()
{
    AimAtFigure(this, kRightHandCamera, "rHand");
}
// The null name selects the figure's root actor directly, where the face and hand cameras search
// by internal name.
void QEScene::ValidatePosingCam()
{
    AimAtFigure(this, kPosingCamera, nullptr);
}

int QEScene::GetAniRangeToSave(int32_t* first, int32_t* last)
{
    *first = 0;
    *last = mMovie != nullptr ? mMovie->GetNumbFrames() - 1 : 0;
    // A movie with no frames would give -1 as its last frame. The range counts from 0 and includes
    // both ends: 30 frames give 0 to 29, and no movie gives 0 to 0.
    if (*last < 0)
        *last = 0;
    return 0;
}

// Existing options are reset in place, so pointers to the object stay valid.
void QEScene::InitRenderOptions()
{
    if (mRenderOptions == nullptr)
        mRenderOptions = new (std::nothrow) QERenderOptions();
    else
        mRenderOptions->Init();
}

QEActor3D* QEScene::FocusDistanceControlProp() const
{
    return GetActorByExtactInternalName("FocusDistanceControl");
}
