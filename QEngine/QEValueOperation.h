// QEValueOperation: makes the channel that holds it (its owner) follow a source channel: after
// the owner has its own value, the operation combines it with the source's current value. Seven
// kinds: plus, minus, times, divide by, divide into, delta add and a key table. A scene object
// made by type id through the object factory; the owner channel owns it; it is a dependent of
// its source and deletes itself when the source goes. Rotation sources are read as their
// channel value: the solved-pose path needs the actors' world matrices and inverse kinematics.
#pragma once

#include "QEngine/QESceneObject.h"

#include <memory>

class BAcmSpline;
class BFile;
class QEActor3D;
class QEParm;

class QEValueOperation : public QESceneObject {
public:
    static constexpr ID kPlusID = 0x4000050;
    static constexpr ID kMinusID = 0x4000051;
    static constexpr ID kTimesID = 0x4000052;
    static constexpr ID kDivideByID = 0x4000053;
    static constexpr ID kDivideIntoID = 0x4000054;
    static constexpr ID kDeltaAddID = 0x4000056;
    static constexpr ID kKeyID = 0x4000058;

    QEValueOperation(ID id, QEScene* scene, QESceneObjectHandler* handler);
    ~QEValueOperation() override;

    // Drops a deleted source and then deletes this operation.
    void DeletingProvider(BDependentProvider* provider) override;
    // The base leaves the value unchanged.
    virtual void PerformOp(float value, float source, float* result);
    // Binds the source by its names when needed, then applies PerformOp.
    virtual void ProcessParmOp(float* value);
    virtual void WriteValueOp(BFile* file);

    // Null is allowed and leaves the names alone.
    void SetOtherParm(QEParm* channel);
    void SetOtherParmByName(const char* figure, const char* actor, const char* channel);

    char mFigureName[kNameSize];
    char mActorName[kNameSize];
    char mParmName[kNameSize];
    QEParm* mSource;          // borrows; this operation is its dependent
    QEActor3D* mSourceActor;  // borrows; when set, the source is looked up on it only
    QEParm* mOwner;           // borrows; set by QEParm::AddValueOperation

protected:
    void WriteNames(BFile* file);
    // A rotation source whose actor conforms or is in a chain that is on: deferred in the first
    // pass, then read from the solved world matrix in the actor's rotation order.
    void SolvedRotation(float* s);
    // The keyword line of the kind, or null for the base.
    virtual const char* Keyword() const { return nullptr; }
};

class QEValueOpPlus : public QEValueOperation {
public:
    using QEValueOperation::QEValueOperation;
    void PerformOp(float value, float source, float* result) override { *result = value + source; }

protected:
    const char* Keyword() const override { return "\t\t\tvalueOpPlus\n"; }
};

class QEValueOpMinus : public QEValueOperation {
public:
    using QEValueOperation::QEValueOperation;
    void PerformOp(float value, float source, float* result) override { *result = value - source; }

protected:
    const char* Keyword() const override { return "\t\t\tvalueOpMinus\n"; }
};

class QEValueOpTimes : public QEValueOperation {
public:
    using QEValueOperation::QEValueOperation;
    void PerformOp(float value, float source, float* result) override { *result = value * source; }

protected:
    const char* Keyword() const override { return "\t\t\tvalueOpTimes\n"; }
};

// No guard: a zero source gives the float division's result.
class QEValueOpDivideBy : public QEValueOperation {
public:
    using QEValueOperation::QEValueOperation;
    void PerformOp(float value, float source, float* result) override { *result = value / source; }

protected:
    const char* Keyword() const override { return "\t\t\tvalueOpDivideBy\n"; }
};

class QEValueOpDivideInto : public QEValueOperation {
public:
    using QEValueOperation::QEValueOperation;
    void PerformOp(float value, float source, float* result) override { *result = source / value; }

protected:
    const char* Keyword() const override { return "\t\t\tvalueOpDivideInto\n"; }
};

class QEValueOpDeltaAdd : public QEValueOperation {
public:
    using QEValueOperation::QEValueOperation;
    void PerformOp(float value, float source, float* result) override { *result = value + source * mDelta; }
    void WriteValueOp(BFile* file) override;

    float mDelta = 0.0f;

protected:
    const char* Keyword() const override { return "\t\t\tvalueOpDeltaAdd\n"; }
};

// Adds curve(source), the curve through points (source value, value to add) in ascending x.
class QEValueOpKey : public QEValueOperation {
public:
    QEValueOpKey(ID id, QEScene* scene, QESceneObjectHandler* handler);
    ~QEValueOpKey() override;
    void PerformOp(float value, float source, float* result) override;
    void WriteValueOp(BFile* file) override;
    virtual void ClearKeys();
    virtual void AddKey(float source, float result);
    virtual void UpdateKeys();
    int NumKeys() const;

    std::unique_ptr<BAcmSpline> mCurve;

protected:
    const char* Keyword() const override { return "\t\t\tvalueOpKey\n"; }
};

// Enters the seven kinds in the object factory's table.
void RegisterValueOperationObjects();
