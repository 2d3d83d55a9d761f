// QEWaveDeformerProp: a deformer prop that ripples its targets' vertices along its own y axis by a
// periodic function of their distance from it (radial from its centre, or planar from its x = 0
// level): a mix of sinusoidal, square and triangular waves with optional irregular periods, half
// wave heights, turbulence of the phase, stretch and rest-level offset. Eleven wave channels copy
// their values into the prop's fields; the prop only reads them while it deforms. Shows itself
// as a two-sided wave mesh and is written as a "waveDeformerProp" block. Owns its display mesh
// through the actor.
#pragma once

#include "QEngine/QEDeformerProp.h"
#include "QEngine/QEParm.h"

#include <cstdint>

class BFile;

class QEWaveDeformerProp : public QEDeformerProp {
public:
    static constexpr ID kID = 0x4c0043;
    enum : int32_t { kRadial = 0, kPlanar = 2 };

    using QEDeformerProp::QEDeformerProp;
    ~QEWaveDeformerProp() override;

    // The deformer prop's set-up, no depth calculation, own material, and the field values
    // before any channel applies.
    void IWaveDeformerProp();
    // The eleven wave channels, then uniform and fixed z scale, y, x, z rotations and x, y, z
    // translations.
    void AddDeformerParms() override;
    // Just before the parent's smallest x, level with its middle, 1.25 times its largest extent.
    void PositionToParent();
    // Moves count vertices of target (its space) by strength x weight x the wave along the prop's
    // y axis. Null weights count as 1; nothing without a target.
    void MungeVerts(VERTEX* vertices, int count, float strength, VERTEX* unused, float* weights,
                    QEActor3D* target, VERTEX* normals) override;
    // The installation's wave mesh; a warning naming the file when missing.
    void BuildGeom() override;
    bool MakeTrackingGeom(float, float, float, VERTEX) override;
    // Builds the mesh when missing; nothing while the engine renders for the host.
    int UpdateDlist(float (*view)[4]) override;
    // The "waveDeformerProp" block; nothing for an unselected prop while only selected actors are
    // written. False when a write failed.
    bool DoSave(BFile* file) override;
    int DoRead(BFile*) override { return 0; }

    // The displacement (times amplitude, before weight and strength) at phase position t.
    double WaveValue(double t) const;

    int32_t mWaveType = kRadial;  // "waveType"
    float mPhase = 0.0f;          // twice the "Phase" channel
    float mFrequencyNoise = 0.0f;
    float mAmplitudeNoise = 0.0f;
    float mAmplitude = 0.1f;
    float mStretch = 0.0f;
    float mWavelength = 0.1f;
    float mTurbulence = 0.0f;
    float mOffset = 0.5f;
    float mSquareMix = 0.0f;
    float mSinusoidalMix = 0.0f;
    float mTriangularMix = 0.0f;
};

// A wave channel: DoFunction copies factor x its value into one field of the wave deformer that
// owns it (nothing for any other owner); unit-scaled channels show lengths in the user's unit.
class QEWaveParm : public QEParm {
public:
    void DoFunction(float) override;
    float DisplayScale() override;

protected:
    QEWaveParm(ID id, QEScene* scene, QESceneObjectHandler* handler, float QEWaveDeformerProp::*field,
               float factor, bool unitScale);

private:
    float QEWaveDeformerProp::*mField;
    float mFactor;
    bool mUnitScale;
};

#define QE_WAVE_PARM(Name, Id)                                      \
    class Name : public QEWaveParm {                                \
    public:                                                         \
        static constexpr ID kID = Id;                               \
        Name(ID id, QEScene* scene, QESceneObjectHandler* handler); \
    };
QE_WAVE_PARM(QEWavePhaseParm, 0x8004d)
QE_WAVE_PARM(QEWaveAmplitudeParm, 0x8004e)
QE_WAVE_PARM(QEWaveLengthParm, 0x80040)
QE_WAVE_PARM(QEWaveStretchParm, 0x80042)
QE_WAVE_PARM(QEWaveAmplitudeNoiseParm, 0x80041)
QE_WAVE_PARM(QEWaveFrequencyParm, 0x80044)
QE_WAVE_PARM(QEWaveSinusoidalParm, 0x80045)
QE_WAVE_PARM(QEWaveRectangularParm, 0x80046)
QE_WAVE_PARM(QEWaveTriangularParm, 0x80047)
QE_WAVE_PARM(QEWaveTurbulenceParm, 0x80048)
QE_WAVE_PARM(QEWaveOffsetParm, 0x8004f)
#undef QE_WAVE_PARM

// Enters the wave deformer 0x4c0043 and its eleven channels in the object factory's table.
void RegisterWaveDeformerObjects();
