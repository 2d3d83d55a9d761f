// The standard channel classes: leaf channels that write their value into their owner actor when
// it applies them (CalcLocalMat calls DoFunction(1) in list order, after setting the local and
// scale matrices to identity): translation, rotation, plain and propagating scale, origin offsets,
// tapers and point-at. The factory makes them by type id with only their own fields set; the
// creator then calls IParm and sets values and limits. Every class borrows its owner; the point-at
// channel borrows its target and is its dependent.
//
// Matrices are row-vector matrices: each channel multiplies the owner's matrix on the right, so a
// point meets the channels in list order.
#pragma once

#include "QEngine/QEParm.h"

// ---- translation ---------------------------------------------------------------------------------

class QETranParm : public QEParm {
public:
    QETranParm(ID id, QEScene* scene, QESceneObjectHandler* handler, int axis);
    // value x weight becomes the owner's applied translation; unless it is 0 or the owner wraps
    // its own orientation around it, the local matrix is translated along the axis.
    void DoFunction(float weight) override;
    // 0 while the owner is the goal of a chain that is switched off; else the base value.
    void GetValue(float* out) override;
    using QEParm::GetValue;
    bool CanBeSetToIdentity() override { return true; }
    float DisplayScale() override;
    float ReductionError() override { return 0.0001f; }
    BString DefaultGroupName() override;
    virtual float GetTrackingScaleMultiplier() { return mTrackingScaleMult; }
    virtual void SetTrackingScaleMultiplier(float m) { mTrackingScaleMult = m; }

    float mTrackingScaleMult;  // 1; "trackingScaleMult", kept for the files only
    const int mAxis;           // 0 x, 1 y, 2 z
};

class QEXTranParm : public QETranParm {
public:
    QEXTranParm(ID id, QEScene* scene, QESceneObjectHandler* handler) : QETranParm(id, scene, handler, 0) {}
};
class QEYTranParm : public QETranParm {
public:
    QEYTranParm(ID id, QEScene* scene, QESceneObjectHandler* handler) : QETranParm(id, scene, handler, 1) {}
};
class QEZTranParm : public QETranParm {
public:
    QEZTranParm(ID id, QEScene* scene, QESceneObjectHandler* handler) : QETranParm(id, scene, handler, 2) {}
};

// ---- rotation ------------------------------------------------------------------------------------

// The three rotation classes share this base; the axis is all they differ in.
class QERotParm : public QEParm {
public:
    QERotParm(ID id, QEScene* scene, QESceneObjectHandler* handler, int axis);
    // value x weight (degrees) becomes the owner's applied angle; unless 0, the local matrix is
    // turned about the axis (table sine and cosine).
    void DoFunction(float weight) override;
    // The value cache, then for lights the base value; else the static value, the window of the
    // rotation cache, the quaternion fill (kInterpQuaternion), the current layer alone or the
    // keys; then value operations, layers and limits, without the override callback.
    void GetValue(float* out) override;
    using QEParm::GetValue;
    // Nothing in quaternion mode: the quaternion fill owns the rotation cache.
    void Interpolate() override;
    void InterpolateAllFrames() override;
    bool CanBeSetToIdentity() override { return true; }
    float ReductionError() override { return 0.15f; }
    BString DefaultGroupName() override;

    const int mAxis;
};

class QEXRotParm : public QERotParm {
public:
    QEXRotParm(ID id, QEScene* scene, QESceneObjectHandler* handler) : QERotParm(id, scene, handler, 0) {}
};
class QEYRotParm : public QERotParm {
public:
    QEYRotParm(ID id, QEScene* scene, QESceneObjectHandler* handler) : QERotParm(id, scene, handler, 1) {}
};
class QEZRotParm : public QERotParm {
public:
    QEZRotParm(ID id, QEScene* scene, QESceneObjectHandler* handler) : QERotParm(id, scene, handler, 2) {}
};

// ---- scale ---------------------------------------------------------------------------------------

// Base of the eight scale classes. The plain ones scale the owner's own geometry (its scale
// matrix), the propagating ones its local matrix and so its children; uniform or one axis.
class QEConformableScaleParm : public QEParm {
public:
    // axis -1: uniform.
    QEConformableScaleParm(ID id, QEScene* scene, QESceneObjectHandler* handler, int axis, bool propagating);
    // s = (value - 1) x weight + 1; unless 1, the matrix's columns of the axis are scaled by s.
    void DoFunction(float weight) override;
    // Values not above 0 become 0.001.
    void SetValue(float value) override;
    // The base value, times the same-code channel of the conforming target when the owner's
    // figure conforms to another one with conformScale on; then 0.001 for exactly 0 (plain) or
    // any value not above 0 (propagating).
    void GetValue(float* out) override;
    using QEParm::GetValue;
    float IdentityValue() override { return 1.0f; }
    bool CanBeSetToIdentity() override { return true; }
    float DisplayScale() override { return 100.0f; }
    float ReductionError() override { return 0.001f; }
    BString DefaultGroupName() override;

    const int mAxis;
    const bool mPropagating;
};

#define QE_SCALE_CLASS(Name, axis, propagating)                             \
    class Name : public QEConformableScaleParm {                            \
    public:                                                                 \
        Name(ID id, QEScene* scene, QESceneObjectHandler* handler)          \
            : QEConformableScaleParm(id, scene, handler, axis, propagating) \
        {}                                                                  \
    };
QE_SCALE_CLASS(QEScaleParm, -1, false)
QE_SCALE_CLASS(QEXScaleParm, 0, false)
QE_SCALE_CLASS(QEYScaleParm, 1, false)
QE_SCALE_CLASS(QEZScaleParm, 2, false)
QE_SCALE_CLASS(QEPropagatingScaleParm, -1, true)
QE_SCALE_CLASS(QEXPropagatingScaleParm, 0, true)
QE_SCALE_CLASS(QEYPropagatingScaleParm, 1, true)
QE_SCALE_CLASS(QEZPropagatingScaleParm, 2, true)
#undef QE_SCALE_CLASS

// ---- origin offsets ------------------------------------------------------------------------------

// An axis's A channel (codes 17, 19, 21) writes its value as the owner's origin coordinate and
// moves the matrices by minus it; the B channel (18, 20, 22) moves them back by the origin
// coordinate. The value is not keyed.
class QEOffsetParm : public QEParm {
public:
    QEOffsetParm(ID id, QEScene* scene, QESceneObjectHandler* handler, int axis);
    bool IsACode() const { return mChannelCode == 17 + 2 * mAxis; }
    void DoFunction(float weight) override;
    // Clamps (when limits apply) and stores the static value; the interpolator turns static.
    void SetValue(float value) override;
    void GetValue(float* out) override { *out = mStaticValue; }
    using QEParm::GetValue;
    void InitValue() override { mStaticValue = mInitValue; }
    void SaveInit() override { mInitValue = mStaticValue; }
    // The legacy record, read and discarded: one float a frame, min, max (and init above 1.1).
    int DoRead(BFile* file) override;
    float DisplayScale() override;

    const int mAxis;
};

class QEXOffsetParm : public QEOffsetParm {
public:
    QEXOffsetParm(ID id, QEScene* scene, QESceneObjectHandler* handler) : QEOffsetParm(id, scene, handler, 0)
    {}
};
class QEYOffsetParm : public QEOffsetParm {
public:
    QEYOffsetParm(ID id, QEScene* scene, QESceneObjectHandler* handler) : QEOffsetParm(id, scene, handler, 1)
    {}
};
class QEZOffsetParm : public QEOffsetParm {
public:
    QEZOffsetParm(ID id, QEScene* scene, QESceneObjectHandler* handler) : QEOffsetParm(id, scene, handler, 2)
    {}
};

// ---- tapers --------------------------------------------------------------------------------------

// Narrows (value > 0) or widens (value < 0) the owner's sections across the taper axis with the
// distance from its centre point (the origin SetOffset last set) along it.
class QETaperParm : public QEParm {
public:
    QETaperParm(ID id, QEScene* scene, QESceneObjectHandler* handler, int axis);
    // Keeps the owner's origin in place under the taper.
    void DoFunction(float weight) override;
    void DoVertMunge(VERTEX* verts, int count, VERTEX*) override;
    bool CanBeSetToIdentity() override { return true; }
    float DisplayScale() override { return 10.0f; }
    BString DefaultGroupName() override;

    const int mAxis;
};

class QETaperXParm : public QETaperParm {
public:
    QETaperXParm(ID id, QEScene* scene, QESceneObjectHandler* handler) : QETaperParm(id, scene, handler, 0) {}
};
class QETaperYParm : public QETaperParm {
public:
    QETaperYParm(ID id, QEScene* scene, QESceneObjectHandler* handler) : QETaperParm(id, scene, handler, 1) {}
};
class QETaperZParm : public QETaperParm {
public:
    QETaperZParm(ID id, QEScene* scene, QESceneObjectHandler* handler) : QETaperParm(id, scene, handler, 2) {}
};

// ---- point-at ------------------------------------------------------------------------------------

// Aims its owner at the target actor by the fraction its value gives (the owner does the aiming).
class QEPointAtParm : public QEParm {
public:
    QEPointAtParm(ID id, QEScene* scene, QESceneObjectHandler* handler);
    ~QEPointAtParm() override;
    void DoFunction(float weight) override;
    void DeletingProvider(BDependentProvider* provider) override;
    bool NeedsActor(QEActor3D* actor) override { return actor != nullptr && actor == mTarget; }
    bool CanBeSetToIdentity() override { return true; }
    // Becomes the target's dependent (leaving the old one's); hidden without a target.
    void SetTargetActor(QEActor3D* target);
    QEActor3D* GetTargetActor() const { return mTarget; }

    QEActor3D* mTarget;  // borrows; null for none
};

// Enters the creators of the standard channel classes in the object factory's table.
void RegisterStandardParmObjects();
