// QECameraPort: one viewport of the scene's display: a rectangle of the view (pixels; edges
// inclusive), the camera it shows and whether it is shown. Borrows the camera; the link is
// cleared when the camera is deleted (the port is the camera's dependent).
#pragma once

#include "Base/BDependentProvider.h"

class QECamera;

class QECameraPort : public BDependentProvider {
public:
    QECameraPort();
    ~QECameraPort() override;

    // Stores the camera (becoming its dependent) and gives it the port's rectangle.
    void SetCamera(QECamera* camera);
    QECamera* GetCamera() const { return mCamera; }
    // Keeps only the size: (0, 0, right - left, bottom - top).
    void SetPortPosition(float left, float top, float right, float bottom);
    // On: the camera is switched on, and a face, hand or posing camera is re-aimed by the scene.
    // Off leaves the camera on.
    void SetOn(bool on);
    bool IsOn() const { return mOn; }
    bool PtInPort(float x, float y) const;
    void DeletingProvider(BDependentProvider* provider) override;

    float mLeft;        // 0
    float mRight;       // 1
    float mTop;         // 0
    float mBottom;      // 1
    bool mOn;           // false
    QECamera* mCamera;  // borrows; null for none
};
