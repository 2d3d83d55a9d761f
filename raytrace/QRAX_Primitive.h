// QRAX_Primitive: every surface a ray can hit. A primitive owns nothing; the renderer's world
// owns the primitives of a frame. QRAX_Polygon is the base of the corner-based kinds.
#pragma once

#include "raytrace/QRAX_Ray.h"

#include <cstdint>

class QRAX_Primitive {
public:
    QRAX_Primitive(int attributeStackIndex, int objectNumber)
        : attributeStackIndex(attributeStackIndex), objectNumber(objectNumber)
    {}
    virtual ~QRAX_Primitive() = default;

    virtual QRAX_Vector3 surfacePoint(const QRAX_Vector2& uv) const = 0;
    virtual QRAX_Vector3 surfaceNormal(const QRAX_Vector2& uv) const = 0;  // geometric
    virtual QRAX_Vector3 shadingNormal(const QRAX_Vector2& uv) const { return surfaceNormal(uv); }
    virtual QRAX_Vector2 st(const QRAX_Vector2& uv) const = 0;
    virtual QRAX_Vector3 dPdu(const QRAX_Vector2& uv) const = 0;
    virtual QRAX_Vector3 dPdv(const QRAX_Vector2& uv) const = 0;
    virtual QRAX_Vector3 PRef(const QRAX_Vector2& uv) const = 0;
    virtual bool checkInside(const QRAX_Vector2&) const { return false; }
    // True when a nearer hit was accepted into the record (which it then updates).
    virtual bool rayIntersect(QRAX_RayIntersection& record) const = 0;
    virtual bool testRayIntersect(QRAX_RayIntersection& record) const { return rayIntersect(record); }
    virtual bool boxIntersect(const QRAX_AABox& box) const { return box.boxIntersect(boundingBox()); }
    virtual QRAX_AABox boundingBox() const = 0;
    virtual void boundingInterval(unsigned axis, QRAX_Vector2& out) const;
    virtual bool isPipe() const { return false; }
    virtual bool isSphere() const { return false; }
    virtual bool isTriangle() const { return false; }
    virtual bool isQuad() const { return false; }
    virtual bool isPoly() const { return false; }
    virtual QRAX_Vector3 getSurfaceNormal(const QRAX_RayIntersection& record) const
    {
        return surfaceNormal(record.uv);
    }
    virtual QRAX_Vector3 getShadingNormal(const QRAX_RayIntersection& record) const
    {
        return shadingNormal(record.uv);
    }
    virtual QRAX_Vector2 getst(const QRAX_RayIntersection& record) const { return st(record.uv); }
    virtual QRAX_Vector2 getdst(const QRAX_RayIntersection& record) const { return record.duv; }
    // Differences over one parameter step, value at (u, v) first, not divided by the step.
    virtual QRAX_Vector3 getdPdu(const QRAX_RayIntersection& record) const;
    virtual QRAX_Vector3 getdPdv(const QRAX_RayIntersection& record) const;
    virtual QRAX_Vector3 getdNdu(const QRAX_RayIntersection& record) const;
    virtual QRAX_Vector3 getdNdv(const QRAX_RayIntersection& record) const;
    virtual QRAX_Vector3 getPRef(const QRAX_RayIntersection& record) const { return PRef(record.uv); }

    int getAttributeStackIndex() const { return attributeStackIndex; }
    int getObjectNumber() const { return objectNumber; }
    // Of an object hidden from reflections that still casts shadows: only shadow rays hit it.
    void setShadowRaysOnly() { shadowRaysOnly = true; }
    bool isShadowRaysOnly() const { return shadowRaysOnly; }

protected:
    // The object-number rule: no hit on the object the ray leaves nor on the skipped primitive;
    // a primitive that only shadow rays see is missed by every other ray.
    bool excluded(const QRAX_RayIntersection& record) const
    {
        return record.objectNumber == objectNumber || record.skipPrimitive == this ||
               (shadowRaysOnly && !record.shadowQuery);
    }
    // Stores an accepted hit.
    void accept(QRAX_RayIntersection& record, float t, const QRAX_Vector2& uv) const
    {
        record.t = t;
        record.primitive = const_cast<QRAX_Primitive*>(this);
        record.uv = uv;
        record.objectNumber = objectNumber;
    }

    int attributeStackIndex;  // the renderer attribute record of the primitive's object
    int objectNumber;         // the renderer object it was made from; 0 for pipes
    bool shadowRaysOnly = false;
};

// Primitives made of three or four corners.
class QRAX_Polygon : public QRAX_Primitive {
public:
    using QRAX_Primitive::QRAX_Primitive;
    virtual QRAX_Vector3 getCoord(int corner) const = 0;
    virtual QRAX_Vector2 getTexCoord(int corner) const = 0;
    virtual QRAX_Vector3 getNormal(int corner) const = 0;
    bool isPoly() const override { return true; }

protected:
    // Derivatives of a hit with respect to the texture coordinates, from the edges e1, e2 out of
    // corner 0, their texture steps st1, st2 and normal steps dN1, dN2; the raw edges when the
    // texture steps are parallel.
    static void fillTextureDerivatives(QRAX_RayIntersection& record, const QRAX_Vector3& e1,
                                       const QRAX_Vector3& e2, const QRAX_Vector2& st1,
                                       const QRAX_Vector2& st2, const QRAX_Vector3& dN1,
                                       const QRAX_Vector3& dN2);
};
