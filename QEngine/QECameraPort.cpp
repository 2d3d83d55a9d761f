/*
 * Holds one viewport's rectangle, camera and on state and passes changes on to the camera. The
 * rectangle reaches the camera through SetCamera alone: a size set later by SetPortPosition is
 * given out at the next SetCamera call, which may name the same camera.
 */
#include "QEngine/QECameraPort.h"

#include "QEngine/QECamera.h"
#include "QEngine/QEScene.h"

QECameraPort::QECameraPort()
    : mLeft(0.0f), mRight(1.0f), mTop(0.0f), mBottom(1.0f), mOn(false), mCamera(nullptr)
{}

QECameraPort::~QECameraPort() = default;

void QECameraPort::SetCamera(QECamera* camera)
{
    // Both tests skip the camera already held, so setting it again neither drops nor repeats the
    // dependency.
    if (mCamera != nullptr && mCamera != camera)
        mCamera->RemoveDependent(this);
    if (camera != nullptr && camera != mCamera)
        camera->AddDependent(this);
    mCamera = camera;
    if (camera != nullptr)
        camera->SetPort(mLeft, mRight, mBottom, mTop);
}

void QECameraPort::SetPortPosition(float left, float top, float right, float bottom)
{
    // The origin is dropped: (10, 20, 110, 70) is stored as left 0, top 0, right 100, bottom 50.
    mRight = right - left;
    mBottom = bottom - top;
    mLeft = 0.0f;
    mTop = 0.0f;
}

void QECameraPort::SetOn(bool on)
{
    mOn = on;
    if (!on || mCamera == nullptr)
        return;
    mCamera->mFlags &= ~kActorOff;
    QEScene* scene = mCamera->mScene;
    if (scene == nullptr)
        return;
    if (mCamera == scene->mCameras[QEScene::kFaceCamera])
        scene->ValidateFaceCam();
    else if (mCamera == scene->mCameras[QEScene::kLeftHandCamera])
        scene->ValidateLHandCam();
    else if (mCamera == scene->mCameras[QEScene::kRightHandCamera])
        scene->ValidateRHandCam();
    else if (mCamera == scene->mCameras[QEScene::kPosingCamera])
        scene->ValidatePosingCam();
}

bool QECameraPort::PtInPort(float x, float y) const
{
    return mLeft <= x && x <= mRight && mTop <= y && y <= mBottom;
}

void QECameraPort::DeletingProvider(BDependentProvider* provider)
{
    if (provider == mCamera)
        mCamera = nullptr;
    RemoveProvider(provider);
}
