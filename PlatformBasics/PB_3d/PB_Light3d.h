// CPB_Light3d: one light of the render context's light array, a plain record copied as bytes:
// kind, direction and position as set and as brought into the object's space, colours, the
// distance attenuation and the spot cone with their reciprocals. Owns nothing.
#pragma once

#include "PlatformBasics/PB_Core/PB_Types.h"

#include <cstdint>

// A colour of 8-bit channel levels (0..255 each).
struct CPB_Color3d {
    int32_t red, green, blue;
};

struct CPB_Light3d {
    enum : uint32_t { kPoint = 2, kSpot = 3 };  // any other type: directional
    // 0: 1/d; 1: 1/d^2; 2: none; 3: linear from minimum (full) to maximum (none).
    enum : uint32_t { kInverse = 0, kInverseSquare = 1, kNone = 2, kLinear = 3 };

    uint8_t off;
    uint32_t type;
    CPB_Point3d direction;             // towards the light
    CPB_Point3d transformedDirection;  // in the object's space, unit length
    CPB_Point3d diffuse;
    CPB_Point3d specular;
    CPB_Point3d position;
    CPB_Point3d transformedPosition;
    uint32_t attenuation;
    float reciprocalMin, reciprocalMax;  // 0 for a zero distance
    float minimum, maximum;
    float reciprocalRange;     // 1 / (maximum - minimum), 0 when equal
    float coneStart, coneEnd;  // cosines: no light below the start, full at or above the end
    float reciprocalCone;      // 1 / (end - start), 0 when equal

    // Towards the light from `point` (object space, already scaled) for a point or spot light:
    // toLight the unit vector, weight the attenuation and cone factor (0 or less: no light);
    // returns the reciprocal distance.
    float EvaluateSpotVector(CPB_Point3d& toLight, float& weight, CPB_Point3d const& point) const;

    // The default light: on, directional towards (1, 1, -1), diffuse 0.9, specular 0.7, range 1
    // to 2, cone 0.5 to 0.8.
    static CPB_Light3d Default()
    {
        CPB_Light3d l{};
        l.direction = {1.0f, 1.0f, -1.0f};
        l.diffuse = {0.9f, 0.9f, 0.9f};
        l.specular = {0.7f, 0.7f, 0.7f};
        l.reciprocalMin = 1.0f;
        l.reciprocalMax = 0.5f;
        l.minimum = 1.0f;
        l.maximum = 2.0f;
        l.reciprocalRange = 1.0f;
        l.coneStart = 0.5f;
        l.coneEnd = 0.8f;
        l.reciprocalCone = 1.0f / (0.8f - 0.5f);
        return l;
    }
};
