// Force fields: which force acts at a point of the scene at a frame. The uniform field pushes
// the same way everywhere; the cone field pushes along a cone's axis, strongest on the axis, none
// at the wall or beyond the range, roughened by noise. Each field belongs to its force-field prop
// (QEForceProp.h), which keeps it up to date; the scene's manager adds up the forces of all fields.
//
// Not thread-safe: a cone field refreshes its cache (and moves the scene's current frame) on the
// first request at a new time.
#pragma once

#include "Base/BArray.h"
#include "Base/BGeom.h"

#include <cstdint>

class QEActor3D;

class QEIForceField {
public:
    static constexpr int32_t kUniform = 1;
    static constexpr int32_t kCone = 2;

    explicit QEIForceField(int32_t kind) : mKind(kind) {}
    virtual ~QEIForceField() = default;
    QEIForceField(const QEIForceField&) = delete;
    QEIForceField& operator=(const QEIForceField&) = delete;

    // The force at position at time (a frame of the scene's timeline); velocity is read by no field.
    virtual VERTEX Force(float time, const VERTEX& position, const VERTEX& velocity) = 0;

    int32_t mKind;
    QEActor3D* mOwner = nullptr;  // borrows: the prop that made the field
};

class QEUniformField : public QEIForceField {
public:
    QEUniformField() : QEIForceField(kUniform) {}
    // direction x magnitude, whatever the arguments.
    VERTEX Force(float time, const VERTEX& position, const VERTEX& velocity) override;
    // magnitude = |v|, direction = v / |v|; a zero vector gives magnitude 0 and a zero direction.
    void SetField(const VERTEX& v);

    VERTEX mDirection = {0.0f, 0.0f, -1.0f};  // unit, world space
    float mMagnitude = 1.0f;
};

class QEConeForceField : public QEIForceField {
public:
    QEConeForceField() : QEIForceField(kCone) {}
    // Refreshes the cache from the owner when time differs from the cached time, then the force
    // along the axis, falling off linearly in the cosine from the axis to the wall.
    VERTEX Force(float time, const VERTEX& position, const VERTEX& velocity) override;

    // The owner's state at mCachedTime; -1 makes the next request refresh.
    float mCachedTime = -1.0f;
    float mCosSpread = 0.65f;
    float mAmplitude = 1.0f;
    float mTurbulence = 0.0f;
    float mRangeSquared = 0.01f;
    VERTEX mAxis = {0.0f, 0.0f, -1.0f};
    VERTEX mApex = {0.0f, 0.0f, 0.0f};
    float mWorldMatrix[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    int32_t mRefreshCount = 0;  // how often the cache was refreshed (the channels read)

private:
    void Refresh(float time);
};

// The scene's fields in the order they were added; borrows them.
class QEForceFieldManager : public BArray<QEIForceField*> {
public:
    QEForceFieldManager() : BArray<QEIForceField*>(8, 4) {}
    // The sum of every field's force, in list order; (0, 0, 0) for none.
    VERTEX Force(float time, const VERTEX& position, const VERTEX& velocity);
    // Appends; false for null or when the list cannot grow.
    bool AddForceField(QEIForceField* field);
    // Removes the first entry holding field, shrinking the storage below half use; false for
    // null or a field not listed.
    bool RemoveForceField(QEIForceField* field);
};

class QEParm;
// The owner's first simple float channel of the kind (1 spread angle, 2 range, 3 turbulence,
// 4, 5 the choreographed spring settings); null when it has none.
QEParm* QEFindSimpleParmByType(const QEActor3D* actor, int32_t kind);
// The amplitude channel (code 94); null when the actor has none.
QEParm* QEFindForceAmplitudeParm(const QEActor3D* actor);
