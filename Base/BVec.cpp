/*
 * Converts a vector to one with a component fewer by leaving out the chosen component and moving
 * the later ones down, without any division.
 */
#include "Base/BVec.h"

BVec2::BVec2(const BVec3& v, int k)
{
    if (k == 0) {
        x = v.y;
        y = v.z;
    } else if (k == 1) {
        x = v.x;
        y = v.z;
    } else {
        x = v.x;
        y = v.y;
    }
}

BVec3::BVec3(const BVec4& v, int k) : x(v.x), y(v.y), z(v.z)
{
    if (k == 0) {
        x = v.y;
        y = v.z;
        z = v.w;
    } else if (k == 1) {
        y = v.z;
        z = v.w;
    } else if (k == 2) {
        z = v.w;
    }
}
