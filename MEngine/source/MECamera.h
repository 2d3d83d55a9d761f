// MECamera: a camera of the mesh-engine scene: an object whose transform is built from an aim
// centre, a distance along its z axis and a rotation, with a focal length (0: orthographic).
// Owns nothing beyond its object part.
#pragma once

#include "MEngine/source/MEObject.h"

class MECamera : public MEObject {
public:
    MECamera();
    ~MECamera() override;

    void SetFocal(float focal);
    // Field of view in degrees: 90 for an orthographic camera, else 2·atan(1 / (2·focal)).
    float FOV() const;
    // mTransform = T(0, 0, ±mDistance) · mRotation · T(mAimCenter); flip takes -mDistance.
    void CalcViewTransform(bool flip);

    float mFocal;
    float mAimCenter[3];
    float mDistance;
    float mRotation[4][4];
    bool mOrthographic;
    float mRangeNear;  // not read by the camera itself
    float mRangeFar;
};
