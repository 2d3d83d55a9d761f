// QEDeformerZone: where a deforming channel acts. A zone turns a vertex (the owner actor's
// geometry space) into a weight in [0, 1] and combines it with the weight computed before it:
// the null zone forces 0 inside the unit sphere under its matrix, the sphere zone blends from
// full weight inside an inner ellipsoid to none outside an outer one, the capsule zone does the
// same between an inner and an outer capsule along its own x axis. Each matrix is kept with its
// inverse. Owned by its deformer channel; owns nothing beyond its values.
#pragma once

#include "Base/BGeom.h"
#include "Base/BString.h"

class BFile;

#include <cstdint>

class QEDeformerZone {
public:
    explicit QEDeformerZone(const char* name);
    virtual ~QEDeformerZone() = default;
    QEDeformerZone(const QEDeformerZone&) = delete;
    QEDeformerZone& operator=(const QEDeformerZone&) = delete;

    // A new zone of the same kind with the same data.
    virtual QEDeformerZone* Clone() const = 0;
    // Copies every value into a zone of the same kind; another kind is refused (assertion).
    virtual void CopyTo(QEDeformerZone* target) const = 0;
    // The weight after this zone for the vertex, given the incoming weight.
    virtual float ApplyZone(float weight, const VERTEX* v, bool smooth) const = 0;
    // Every matrix M becomes M x t.
    virtual void TransformZone(const float t[4][4]) = 0;
    // Mirrors the zone in x about the origin of vertex space.
    virtual void InvertSide() = 0;
    virtual void UpdateMatrices() = 0;
    // The localised kind name of table 3012 followed by the index.
    virtual void GetIndexedName(int index, BString* out) const = 0;
    virtual void RememberForUndo() { mActiveUndo = mActive; }
    // From the undo copies; with swap the current values become the undo copies.
    virtual void Undo(bool swap);
    virtual bool TempUndoSameAsMainData() const { return mActive == mActiveUndo; }
    // The zone's sub-block of a channel's "zones" block; the base writes nothing. False when a
    // write failed.
    virtual bool DoSave(BFile* file) const;
    // math 0: zone weight x incoming weight; else their sum, at most 1.
    float CombineValue(float weight, float zoneWeight) const;

    bool mActive;  // "active"
    bool mActiveUndo;
    BString mName;  // the kind and block keyword: "nullzone", "spherezone", "capsulezone"
    int32_t mMath;  // "math"

protected:
    // Copies the root's values into a target of the same kind; false (assertion) for another kind.
    bool CopyRootTo(QEDeformerZone* target) const;
    void IndexedName(int entry, const char* fallback, int index, BString* out) const;
};

class QENullZone : public QEDeformerZone {
public:
    QENullZone();
    QEDeformerZone* Clone() const override;
    void CopyTo(QEDeformerZone* target) const override;
    // 0 strictly inside the unit sphere under the matrix, else the incoming weight.
    float ApplyZone(float weight, const VERTEX* v, bool smooth) const override;
    void TransformZone(const float t[4][4]) override;
    void InvertSide() override;
    void UpdateMatrices() override;
    void GetIndexedName(int index, BString* out) const override;
    bool DoSave(BFile* file) const override;
    void RememberForUndo() override;
    void Undo(bool swap) override;
    bool TempUndoSameAsMainData() const override;
    void SetMatrix(const float m[4][4]);

    float mMatrix[4][4];
    float mInverse[4][4];
    float mMatrixUndo[4][4];
};

// The inner and outer matrices that sphere and capsule zones share, with their inverses and undo
// copies.
class QEShellZone : public QEDeformerZone {
public:
    explicit QEShellZone(const char* name);
    void TransformZone(const float t[4][4]) override;
    void InvertSide() override;
    void UpdateMatrices() override;
    void RememberForUndo() override;
    void Undo(bool swap) override;
    bool TempUndoSameAsMainData() const override;
    void SetInnerMatrix(const float m[4][4]);
    void SetOuterMatrix(const float m[4][4]);

    float mInner[4][4], mInverseInner[4][4];
    float mOuter[4][4], mInverseOuter[4][4];
    float mInnerUndo[4][4], mOuterUndo[4][4];

protected:
    // The root's values and the matrices into a target of the same kind; false for another kind.
    bool CopyShellTo(QEDeformerZone* target) const;
};

class QESphereZone : public QEShellZone {
public:
    QESphereZone();
    QEDeformerZone* Clone() const override;
    void CopyTo(QEDeformerZone* target) const override;
    float ApplyZone(float weight, const VERTEX* v, bool smooth) const override;
    void GetIndexedName(int index, BString* out) const override;
    bool DoSave(BFile* file) const override;
};

// One capsule: cylinder lengths right (+x) and left (-x), cylinder radii, cap radii.
struct QECapsuleShape {
    float lengthRight, lengthLeft, radiusRight, radiusLeft, capRight, capLeft;
    bool operator==(const QECapsuleShape& o) const
    {
        return lengthRight == o.lengthRight && lengthLeft == o.lengthLeft && radiusRight == o.radiusRight &&
               radiusLeft == o.radiusLeft && capRight == o.capRight && capLeft == o.capLeft;
    }
};

class QECapsuleZone : public QEShellZone {
public:
    // Lengths 0.3 and radii 0.45 for both shapes; the matrices are set by the creator.
    QECapsuleZone();
    QEDeformerZone* Clone() const override;
    void CopyTo(QEDeformerZone* target) const override;
    // Full weight inside the inner capsule, none outside the outer one, and between them the
    // smoothed share of the distances to the two surfaces (always smoothed).
    float ApplyZone(float weight, const VERTEX* v, bool smooth) const override;
    void GetIndexedName(int index, BString* out) const override;
    bool DoSave(BFile* file) const override;
    void RememberForUndo() override;
    void Undo(bool swap) override;
    bool TempUndoSameAsMainData() const override;
    void SetInnerCylLengthRight(float v) { mInnerShape.lengthRight = v; }
    void SetInnerCylLengthLeft(float v) { mInnerShape.lengthLeft = v; }
    void SetInnerCylRadiusRight(float v) { mInnerShape.radiusRight = v; }
    void SetInnerCylRadiusLeft(float v) { mInnerShape.radiusLeft = v; }
    void SetInnerCapRadiusRight(float v) { mInnerShape.capRight = v; }
    void SetInnerCapRadiusLeft(float v) { mInnerShape.capLeft = v; }
    void SetOuterCylLengthRight(float v) { mOuterShape.lengthRight = v; }
    void SetOuterCylLengthLeft(float v) { mOuterShape.lengthLeft = v; }
    void SetOuterCylRadiusRight(float v) { mOuterShape.radiusRight = v; }
    void SetOuterCylRadiusLeft(float v) { mOuterShape.radiusLeft = v; }
    void SetOuterCapRadiusRight(float v) { mOuterShape.capRight = v; }
    void SetOuterCapRadiusLeft(float v) { mOuterShape.capLeft = v; }

    // Strictly inside that cap of the shape; false without a cap (radius 0 or less).
    static bool VertInCapRight(const VERTEX& p, float radius, float cap, float length);
    static bool VertInCapLeft(const VERTEX& p, float radius, float cap, float length);
    // Inside or on the cylinder part.
    bool VertInCylInner(const VERTEX& p) const { return InCylinder(mInnerShape, p); }
    bool VertInCylOuter(const VERTEX& p) const { return InCylinder(mOuterShape, p); }
    // The point of the circle of the radius about the x axis at x0 towards p's y and z.
    static void FindClosestPointOnCircle(const VERTEX& p, float x0, float radius, VERTEX* out);
    // The foot of the perpendicular from p to the line through a and b.
    static void FindClosestPointToLine(const VERTEX& p, const VERTEX& a, const VERTEX& b, VERTEX* out);
    // The closest point of the shape's surface to c (capsule space).
    void FindClosestPointOnInnerZone(const VERTEX& c, VERTEX* out) const
    {
        ClosestPoint(mInnerShape, c, out);
    }
    void FindClosestPointOnOuterZone(const VERTEX& c, VERTEX* out) const
    {
        ClosestPoint(mOuterShape, c, out);
    }

    QECapsuleShape mInnerShape, mInnerShapeUndo, mOuterShape, mOuterShapeUndo;

private:
    static bool InCylinder(const QECapsuleShape& s, const VERTEX& p);
    static bool Inside(const QECapsuleShape& s, const VERTEX& p);
    static void ClosestPoint(const QECapsuleShape& s, const VERTEX& c, VERTEX* out);
};

// The first crossing of the ray from p0 through p1 with the unit sphere at or after p0; false when
// it misses or an argument is null.
bool JOINT_IntersectRaySphere(const VERTEX* p0, const VERTEX* p1, VERTEX* out);
