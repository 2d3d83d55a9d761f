// The ray-tracing kernel's side of a frame until its own parts land: one bounds-only primitive per
// object. The world owns the primitives of a frame.
#pragma once

#include "raytrace/QRAX_Primitive.h"

#include <vector>

struct QR_World;
struct QR_bounds3;

// A primitive that only has a bounding box: rays never hit it.
class QRAX_BoundsPrimitive : public QRAX_Primitive {
public:
    QRAX_BoundsPrimitive(int attribute, int object, int serial, const QRAX_AABox& box)
        : QRAX_Primitive(attribute, object), mBox(box), mSerial(serial)
    {}
    ~QRAX_BoundsPrimitive() override;
    QRAX_Vector3 surfacePoint(const QRAX_Vector2&) const override { return {0, 0, 0}; }
    QRAX_Vector3 surfaceNormal(const QRAX_Vector2&) const override { return {0, 0, 1}; }
    QRAX_Vector2 st(const QRAX_Vector2& uv) const override { return uv; }
    QRAX_Vector3 dPdu(const QRAX_Vector2&) const override { return {0, 0, 0}; }
    QRAX_Vector3 dPdv(const QRAX_Vector2&) const override { return {0, 0, 0}; }
    QRAX_Vector3 PRef(const QRAX_Vector2&) const override { return {0, 0, 0}; }
    bool rayIntersect(QRAX_RayIntersection&) const override { return false; }
    QRAX_AABox boundingBox() const override { return mBox; }

private:
    QRAX_AABox mBox;
    int mSerial;  // its place in the world's primitive array
};

// One bounds-only primitive per object not released, into the world's primitive array; bounds
// widened by each object's grid vertices in world space. Throws std::bad_alloc when memory runs
// out, or at the primitive a test named.
void QR_QRAX_createTriangles(QR_World* world, QR_bounds3* bounds);
// Deletes the world's primitives, last first, and frees the array.
void QR_QRAX_deletePrimitives(QR_World* world);

// ---- Test hooks (process-wide, off by default) ----
// The n-th primitive made (1 first) throws std::bad_alloc; 0 turns it off.
void QR_kernelStandIn_throwAtPrimitive(int n);
// Places in the primitive array of the primitives deleted since the last call, in deletion order.
std::vector<int> QR_kernelStandIn_takeDeleted();
