/*
 * Normalises and rotates float vectors in place and grows boxes from points. The copying Norm()
 * methods defer to NormMe(), which GetOrthogonals() also uses to bring its two results to unit
 * length. A box starts from inverted corners set by Clear(), widens with each accumulated point,
 * and answers its size questions through MaxAxis() and MinAxis(), so axis and length follow the
 * same tie rules.
 */
#include "rv_base/rv_vector.h"

#include <cmath>

namespace {

constexpr float kMinLength = 1e-6f;
constexpr float kBoxSentinel = 1000000.0f;

}  // namespace

// ---------------------------------------------------------------------------------------------------
// RV_Vector2
// ---------------------------------------------------------------------------------------------------

RV_Vector2 RV_Vector2::Norm() const
{
    RV_Vector2 v(*this);
    v.NormMe();
    return v;
}

void RV_Vector2::NormMe()
{
    float len = Mag();
    if (len < kMinLength) {
        x = 0.0f;
        y = 1.0f;
        return;
    }
    // One division serves every component: (3, 4) has length 5, so inv is 0.2 and the result (0.6,
    // 0.8).
    float inv = 1.0f / len;
    x *= inv;
    y *= inv;
}

void RV_Vector2::Rotate(float angle)
{
    float s = std::sin(angle);
    float c = std::cos(angle);
    // Both results are worked out before either is stored, since ny still needs the old x.
    float nx = c * x - s * y;
    float ny = s * x + c * y;
    x = nx;
    y = ny;
}

// ---------------------------------------------------------------------------------------------------
// RV_Vector3
// ---------------------------------------------------------------------------------------------------

RV_Vector3 RV_Vector3::Norm() const
{
    RV_Vector3 v(*this);
    v.NormMe();
    return v;
}

void RV_Vector3::NormMe()
{
    float len = Mag();
    if (len < kMinLength) {
        x = 0.0f;
        y = 0.0f;
        z = 1.0f;
        return;
    }
    float inv = 1.0f / len;
    x *= inv;
    y *= inv;
    z *= inv;
}

// The first vector solves dot(first, this) = 0 with two components fixed at -1 and the one of the
// largest magnitude solved for (ties go to x, then y), so the division never comes near 0.
void RV_Vector3::GetOrthogonals(RV_Vector3* first, RV_Vector3* second) const
{
    // Handled apart because three zeros would pass the first test below and divide 0 by 0.
    if (x == 0.0f && y == 0.0f && z == 0.0f) {
        first->Set(1.0f, 0.0f, 0.0f);
        second->Set(0.0f, 1.0f, 0.0f);
        return;
    }
    float ax = std::fabs(x);
    float ay = std::fabs(y);
    float az = std::fabs(z);
    RV_Vector3 u;
    // For (1, 2, 4) z is largest, so u is (-1, -1, 0.75) and the dot product -1 - 2 + 3 = 0.
    // Dividing by the largest magnitude keeps the quotient within -2..2.
    if (ax >= ay && ax >= az)
        u.Set((y + z) / x, -1.0f, -1.0f);
    else if (ay >= ax && ay >= az)
        u.Set(-1.0f, (x + z) / y, -1.0f);
    else
        u.Set(-1.0f, -1.0f, (x + y) / z);
    u.NormMe();
    // Perpendicular to both factors. The outputs are written only after this last read of the
    // vector, so one of them may be the vector itself.
    RV_Vector3 v = u.Cross(*this);
    v.NormMe();
    *first = u;
    *second = v;
}

void RV_Vector3::Rotate(int axis, float angle)
{
    if (axis < 0 || axis > 2)
        return;
    float s = std::sin(angle);
    float c = std::cos(angle);
    switch (axis) {
        case 0: {
            float ny = c * y - s * z;
            float nz = s * y + c * z;
            y = ny;
            z = nz;
            break;
        }
        // The sine signs are swapped against the other cases because a right-handed turn about y
        // carries z towards x: a quarter turn takes (0, 0, 1) to (1, 0, 0).
        case 1: {
            float nx = c * x + s * z;
            float nz = c * z - s * x;
            x = nx;
            z = nz;
            break;
        }
        default: {
            float nx = c * x - s * y;
            float ny = s * x + c * y;
            x = nx;
            y = ny;
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// RV_BBox
// ---------------------------------------------------------------------------------------------------

void RV_BBox::Clear()
{
    // Inverted corners let the first point within the sentinels set both: x = 5 is below 1e6 and
    // above -1e6.
    fMin.Set(kBoxSentinel, kBoxSentinel, kBoxSentinel);
    fMax.Set(-kBoxSentinel, -kBoxSentinel, -kBoxSentinel);
    fEmpty = true;
}

void RV_BBox::AccumulatePoint(const RV_Vector3& p)
{
    // Minimum and maximum are tested independently, not with else, because a first point has to
    // move both.
    if (p.x < fMin.x)
        fMin.x = p.x;
    if (p.y < fMin.y)
        fMin.y = p.y;
    if (p.z < fMin.z)
        fMin.z = p.z;
    if (p.x > fMax.x)
        fMax.x = p.x;
    if (p.y > fMax.y)
        fMax.y = p.y;
    if (p.z > fMax.z)
        fMax.z = p.z;
    fEmpty = false;
}

// A box fed only 2D points keeps the cleared z extent of -2e6, so MinAxis() answers 2 for it.
void RV_BBox::AccumulatePoint(const RV_Vector2& p)
{
    if (p.x < fMin.x)
        fMin.x = p.x;
    if (p.y < fMin.y)
        fMin.y = p.y;
    if (p.x > fMax.x)
        fMax.x = p.x;
    if (p.y > fMax.y)
        fMax.y = p.y;
    fEmpty = false;
}

// The palette's median cut relies on these exact tie rules.
int RV_BBox::MaxAxis() const
{
    float dx = fMax.x - fMin.x;
    float dy = fMax.y - fMin.y;
    float dz = fMax.z - fMin.z;
    // Strict comparisons: extents (4, 2, 2) give 0, but (4, 4, 1) pass neither test and give 2.
    if (dx > dy && dx > dz)
        return 0;
    if (dy > dz && dy > dx)
        return 1;
    return 2;
}

// Mirrors MaxAxis(): extents (1, 3, 3) give 0, while (1, 1, 5) give 2.
int RV_BBox::MinAxis() const
{
    float dx = fMax.x - fMin.x;
    float dy = fMax.y - fMin.y;
    float dz = fMax.z - fMin.z;
    if (dx < dy && dx < dz)
        return 0;
    if (dy < dz && dy < dx)
        return 1;
    return 2;
}

float RV_BBox::MaxDimension() const
{
    // A cleared box ties on all axes and so returns the z extent, -2e6.
    switch (MaxAxis()) {
        case 0:
            return fMax.x - fMin.x;
        case 1:
            return fMax.y - fMin.y;
        default:
            return fMax.z - fMin.z;
    }
}

float RV_BBox::MinDimension() const
{
    switch (MinAxis()) {
        case 0:
            return fMax.x - fMin.x;
        case 1:
            return fMax.y - fMin.y;
        default:
            return fMax.z - fMin.z;
    }
}
