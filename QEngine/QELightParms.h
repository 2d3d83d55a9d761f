// QELightParms: the light channels: leaf channels that write a light's colour, intensity, shadow
// depth map, spot cone and attenuation when the light applies its channels. They add no fields;
// the light is their owner (borrowed). A channel whose owner is not a light leaves it alone.
#pragma once

#include "QEngine/QEParm.h"

// Colour channels: SetValue stores max(0, v) and then sends event 5000 to the channel's handler.
class QEKdRedParm : public QEParm {
public:
    static constexpr ID kID = 0x80016;
    using QEParm::QEParm;
    void DoFunction(float weight) override;
    void SetValue(float value) override;
};

class QEKdGreenParm : public QEParm {
public:
    static constexpr ID kID = 0x80015;
    using QEParm::QEParm;
    void DoFunction(float weight) override;
    void SetValue(float value) override;
};

class QEKdBlueParm : public QEParm {
public:
    static constexpr ID kID = 0x80014;
    using QEParm::QEParm;
    void DoFunction(float weight) override;
    void SetValue(float value) override;
};

// Intensity: any value; event 5000 after every SetValue; displayed in per cent.
class QEKdIntensityParm : public QEParm {
public:
    static constexpr ID kID = 0x80017;
    using QEParm::QEParm;
    void DoFunction(float weight) override;
    void SetValue(float value) override;
    float DisplayScale() override { return 100.0f; }
};

// Depth-map size (pixels, truncated toward zero) and strength: SetValue clamps to the limits that
// are in use, whatever gUseLimits says.
class QEDepthMapSizeParm : public QEParm {
public:
    static constexpr ID kID = 0x8000e;
    using QEParm::QEParm;
    void DoFunction(float weight) override;
    void SetValue(float value) override;
};

class QEDepthMapStrengthParm : public QEParm {
public:
    static constexpr ID kID = 0x8000f;
    using QEParm::QEParm;
    void DoFunction(float weight) override;
    void SetValue(float value) override;
};

// Falloff channels hold the full cone angle (degrees) and store |cos(angle / 2)| in the light.
class QELightFalloffStartParm : public QEParm {
public:
    static constexpr ID kID = 0x8004a;
    using QEParm::QEParm;
    void DoFunction(float weight) override;
    // The spot and attenuation group (85, 56).
    BString DefaultGroupName() override;
};

class QELightFalloffEndParm : public QEParm {
public:
    static constexpr ID kID = 0x8004b;
    using QEParm::QEParm;
    void DoFunction(float weight) override;
    // The spot and attenuation group (85, 56).
    BString DefaultGroupName() override;
};

// Attenuation channels hold distances (world units), displayed in the preferences' unit.
class QELightAttenStartParm : public QEParm {
public:
    static constexpr ID kID = 0x8004c;
    using QEParm::QEParm;
    void DoFunction(float weight) override;
    // The spot and attenuation group (85, 56).
    BString DefaultGroupName() override;
    float DisplayScale() override;
};

class QELightAttenEndParm : public QEParm {
public:
    static constexpr ID kID = 0x8005c;
    using QEParm::QEParm;
    void DoFunction(float weight) override;
    // The spot and attenuation group (85, 56).
    BString DefaultGroupName() override;
    float DisplayScale() override;
};

// The cosine a falloff channel stores for a full cone angle in degrees: |cos(angle * pi / 360)|.
float QELightFalloffCosine(float degrees);

// Enters the ten light channel classes in the object factory's table.
void RegisterLightParmObjects();
