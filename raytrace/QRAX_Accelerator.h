// QRAX_Accelerator: the ray queries every accelerator of a frame answers, and what the world destroys
// it through. The world owns the accelerator; an accelerator borrows the world's primitives.
#pragma once

#include "raytrace/QRAX_Ray.h"

class QRAX_Accelerator {
public:
    virtual ~QRAX_Accelerator() = default;
    // Nearest hit of the record's ray closer than its t; true when a new hit was recorded.
    virtual bool rayIntersect(QRAX_RayIntersection& hit) const = 0;
    // True when any primitive answers a hit closer than the record's t.
    virtual bool testRayIntersect(QRAX_RayIntersection& hit) const = 0;
    // All hits along the record's ray closer than its t, one per `next()` in increasing t: each true
    // step leaves the hit in the record (t from the ray's origin, primitive, uv, objectNumber); false
    // after the last leaves the record as it was. The record must outlive the iteration, which keeps
    // its state in the accelerator and so serves one caller at a time.
    virtual void allRayIntersectInit(QRAX_RayIntersection* record) = 0;
    virtual bool next() = 0;
};

// The box grown on every side by 1e-5 of its coordinates' size (at least 1); an empty box as it is.
// A hit at a primitive's outermost corner or edge lies on its box's face up to the rounding of centre
// and half size, and the box tests count a point on a face as outside: rays test padded boxes.
QRAX_AABox QRAX_PaddedBox(const QRAX_AABox& box);

// The all-hits iteration over an accelerator's own nearest-hit query: each step starts a fresh ray at
// the last hit, skipping the primitive hit there. Borrows the caller's record.
struct QRAX_AllHits {
    QRAX_RayIntersection* record = nullptr;
    QRAX_Vector3 origin{0, 0, 0};             // where the next step starts
    double travelled = 0;                     // from the first ray's origin to the last hit
    double remaining = 0;                     // the record's t at the start, minus `travelled`
    const QRAX_Primitive* lastHit = nullptr;  // the next step's skipPrimitive

    void Init(QRAX_RayIntersection* caller);
    bool Next(const QRAX_Accelerator& accelerator);
};
