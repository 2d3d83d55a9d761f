// The other standard channel classes: the geometry channel (switches its actor's alternate
// meshes), the value channel (a keyed number for value operations), the face-module channel (does
// nothing), the visibility channel (shows and hides its actor or figure), the capsule-zone
// modifier (edits a capsule zone actor's dimension) and the simple float (a keyed number with a
// subtype). Each borrows its owner.
#pragma once

#include "QEngine/QEParm.h"

class QEGeomChanParm : public QEParm {
public:
    using QEParm::QEParm;
    // Limits 0 .. number of alternates (forced), then the alternate of the value, truncated.
    void DoFunction(float weight) override;
    // Clamped to the limits in use whatever the global switch.
    void SetValue(float value) override;
};

class QEValueParm : public QEParm {
public:
    using QEParm::QEParm;
    void DoFunction(float weight) override;
};

class QEFaceModuleParm : public QEParm {
public:
    using QEParm::QEParm;
    void SetValue(float) override {}
    void GetValue(float*) override {}
    using QEParm::GetValue;
    void DoFunction(float) override {}
};

class QEVisibilityParm : public QEParm {
public:
    using QEParm::QEParm;
    // Above 0.5 shows: the figure of a root actor, else the actor; the scene's visibility mark.
    void DoFunction(float weight) override;
};

// Its value lives in the capsule zone actor that owns it: the dimension of its mode is read and
// set there, never keyed.
class QECapsuleZoneModifierParm : public QEParm {
public:
    using QEParm::QEParm;
    void SetValue(float value) override;
    void GetValue(float* out) override;
    using QEParm::GetValue;
    void DoFunction(float) override {}
    void AddKey(int) override {}

    int32_t mModifierMode = 0;  // 1 .. 6: which dimension
};

class QESimpleFloatParm : public QEParm {
public:
    using QEParm::QEParm;
    // The common body, then the subtype line; none for subtype 0 or outside 1 .. 5.
    bool WriteParmBlock(BFile* file) override;
    // (85, 53) for subtypes 1 .. 5, else the base group.
    BString DefaultGroupName() override;

    int32_t mSubType = 0;
};

// Enters the six classes in the object factory.
void RegisterOtherParmObjects();
