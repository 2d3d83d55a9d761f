// QECameraParms: the camera channels: leaf channels that write a camera's optics (focal length,
// aperture, near and far, focus distance, f-stop, shutter) when it applies its channels, the
// Perspective channel that changes the focal length while keeping the framing, and the automatic
// channels that fit a light's depth camera around the scene. The camera is their owner
// (borrowed); without an owner the write is skipped and the base step still runs.
#pragma once

#include "QEngine/QEParm.h"

// Writes nothing: the aspect comes from the viewport.
class QEAspectParm : public QEParm {
public:
    static constexpr ID kID = 0x80009;
    using QEParm::QEParm;
    void DoFunction(float weight) override;
    float IdentityValue() override { return 1.0f; }
};

// Millimetres; below 0.01 reads as 0 (orthographic). Writes focal = value / 25.4 inches.
class QEFocalParm : public QEParm {
public:
    static constexpr ID kID = 0x80010;
    using QEParm::GetValue;
    using QEParm::QEParm;
    void DoFunction(float weight) override;
    void GetValue(float* out) override;
};

// Reads as the focal channel; setting it dolly-zooms a Korvu camera (scale and translations
// change so the framing stays). Not re-entrant.
class QEPerspectiveParm : public QEParm {
public:
    static constexpr ID kID = 0x80079;
    using QEParm::GetValue;
    using QEParm::QEParm;
    void SetValue(float value) override;
    void GetValue(float* out) override;
    void InitValue() override;
    void AddKey(int frame) override;
};

// Below 0.0001 reads as 0. On the scene's current camera it places the scene's focus-distance
// control prop on the view axis at the focus distance.
class QEFocusDistanceParm : public QEParm {
public:
    static constexpr ID kID = 0x8008b;
    QEFocusDistanceParm(ID id, QEScene* scene, QESceneObjectHandler* handler);
    using QEParm::GetValue;
    void DoFunction(float weight) override;
    void GetValue(float* out) override;
    void BeginParmTracking() override;
    void EndParmTracking() override;
    float DisplayScale() override;

    bool mControlWasOn;  // the control prop's on state while the user drags the channel; false
};

// Below 0.01 reads as 0.01.
class QEFStopParm : public QEParm {
public:
    static constexpr ID kID = 0x8008c;
    using QEParm::GetValue;
    using QEParm::QEParm;
    void DoFunction(float weight) override;
    void GetValue(float* out) override;
};

// Shutter times (fractions of a frame); below 0 reads as 0.
class QEShutterOpenParm : public QEParm {
public:
    static constexpr ID kID = 0x8008d;
    using QEParm::GetValue;
    using QEParm::QEParm;
    void DoFunction(float weight) override;
    void GetValue(float* out) override;
};

class QEShutterCloseParm : public QEParm {
public:
    static constexpr ID kID = 0x8008e;
    using QEParm::GetValue;
    using QEParm::QEParm;
    void DoFunction(float weight) override;
    void GetValue(float* out) override;
};

// Film width in inches.
class QEApertureParm : public QEParm {
public:
    static constexpr ID kID = 0x80008;
    using QEParm::QEParm;
    void DoFunction(float weight) override;
    float IdentityValue() override { return 1.0f; }
};

// Near and far distances, displayed in the preferences' unit.
class QEHitherParm : public QEParm {
public:
    static constexpr ID kID = 0x80012;
    using QEParm::QEParm;
    void DoFunction(float weight) override;
    float DisplayScale() override;
};

class QEYonParm : public QEParm {
public:
    static constexpr ID kID = 0x80013;
    using QEParm::QEParm;
    void DoFunction(float weight) override;
    float DisplayScale() override;
};

// Reads its value and runs the base step; no effect on the camera.
class QECameraDoParm : public QEParm {
public:
    static constexpr ID kID = 0x8000d;
    using QEParm::QEParm;
    void DoFunction(float weight) override;
    bool CanDependencyRecord() override { return false; }
};

// The automatic channels of an infinite light's depth camera: centre x and y and scale of the
// scene box seen along the light, composed into the camera's local matrix.
class QECamAutoSceneCenterX : public QEParm {
public:
    static constexpr ID kID = 0x8000a;
    using QEParm::QEParm;
    void DoFunction(float weight) override;
    bool CanDependencyRecord() override { return false; }
    float DisplayScale() override;
};

class QECamAutoSceneCenterY : public QEParm {
public:
    static constexpr ID kID = 0x8000b;
    using QEParm::QEParm;
    void DoFunction(float weight) override;
    bool CanDependencyRecord() override { return false; }
    float DisplayScale() override;
};

class QECamAutoSceneScale : public QEParm {
public:
    static constexpr ID kID = 0x8000c;
    using QEParm::QEParm;
    void DoFunction(float weight) override;
    bool CanDependencyRecord() override { return false; }
};

// The focal length of a spot or point light's depth camera: the falloff-end cone plus 5 degrees.
class QECamAutoFocal : public QEParm {
public:
    static constexpr ID kID = 0x80049;
    using QEParm::QEParm;
    void DoFunction(float weight) override;
    bool CanDependencyRecord() override { return false; }
};

// The automatic focal length (mm) for a falloff-end cosine and an aspect.
float QECamAutoFocalLength(float falloffEndCosine, float aspect);

// Enters the fifteen camera channel classes in the object factory's table.
void RegisterCameraParmObjects();
