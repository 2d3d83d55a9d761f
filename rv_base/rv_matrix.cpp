/*
 * Builds and applies 4x4 float transforms, and decides whether a change of map or points amounts
 * to a shift by whole pixels. The transform builders fill a fresh identity matrix and pass it to
 * Multiply, so the call made last acts on points first. Inversion runs through Determinant and
 * Adjoint, which share the minor helpers. The whole-pixel tests all rest on the limit and slack in
 * RV_WholePixels. RV_WholeMove carries state between calls: its first added point fixes the move
 * that later points are compared with, and Whole then reads that move.
 */
#include "rv_base/rv_matrix.h"

#include <cmath>

namespace {

// One absolute threshold for three different quantities: a determinant, a w' and the length of a
// cross product. Changing it shifts all of these cases together.
constexpr float kSingular = 1e-6f;

// Element (row r, column c) of a column-major matrix.
inline float& At(float* m, int r, int c)
{
    return m[4 * c + r];
}
inline float At(const float* m, int r, int c)
{
    return m[4 * c + r];
}

// Determinant of the 3x3 minor of a that leaves out row r and column c.
float Minor(const float* a, int r, int c)
{
    // The kept indices stay in ascending order, so leaving out row 1 gives rows 0, 2, 3. The sign
    // is not applied here: Cofactor and Determinant each add their own.
    int rows[3];
    int cols[3];
    for (int i = 0, n = 0; i < 4; i++)
        if (i != r)
            rows[n++] = i;
    for (int i = 0, n = 0; i < 4; i++)
        if (i != c)
            cols[n++] = i;
    return RV_Matrix::Det3x3(At(a, rows[0], cols[0]), At(a, rows[0], cols[1]), At(a, rows[0], cols[2]),
                             At(a, rows[1], cols[0]), At(a, rows[1], cols[1]), At(a, rows[1], cols[2]),
                             At(a, rows[2], cols[0]), At(a, rows[2], cols[1]), At(a, rows[2], cols[2]));
}

inline float Cofactor(const float* a, int r, int c)
{
    float minor = Minor(a, r, c);
    return ((r + c) & 1) ? -minor : minor;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Builders
// ---------------------------------------------------------------------------------------------------

void RV_Matrix::Identity()
{
    for (int i = 0; i < 16; i++)
        m[i] = 0.0f;
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void RV_Matrix::Set(const RV_Matrix& other)
{
    for (int i = 0; i < 16; i++)
        m[i] = other.m[i];
}

void RV_Matrix::Multiply(const RV_Matrix& b)
{
    // Both operands are copied because the loop overwrites m while still reading it, and b may be
    // this same matrix.
    float a[16];
    float bb[16];
    for (int i = 0; i < 16; i++) {
        a[i] = m[i];
        bb[i] = b.m[i];
    }
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 4; r++) {
            At(m, r, c) = At(a, r, 0) * At(bb, 0, c) + At(a, r, 1) * At(bb, 1, c) +
                          At(a, r, 2) * At(bb, 2, c) + At(a, r, 3) * At(bb, 3, c);
        }
    }
}

void RV_Matrix::Translate(float x, float y, float z)
{
    RV_Matrix t;
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    Multiply(t);
}

void RV_Matrix::Scale(float x, float y, float z)
{
    RV_Matrix s;
    s.m[0] = x;
    s.m[5] = y;
    s.m[10] = z;
    Multiply(s);
}

void RV_Matrix::Shear(RV_axis axis, float a, float b)
{
    RV_Matrix h;
    switch (axis) {
        case X_AXIS:
            h.m[1] = a;
            h.m[2] = b;
            break;
        case Y_AXIS:
            h.m[4] = a;
            h.m[6] = b;
            break;
        case Z_AXIS:
            h.m[8] = a;
            h.m[9] = b;
            break;
        // Returns before the multiply, so the negative and free axes leave the matrix exactly as
        // it was.
        default:
            return;
    }
    Multiply(h);
}

void RV_Matrix::Rotate(int axis, float angle)
{
    // The default case below can stand for axis 2 only because other values are turned away here.
    if (axis < 0 || axis > 2)
        return;
    float s = std::sin(angle);
    float c = std::cos(angle);
    RV_Matrix r;
    switch (axis) {
        case 0:
            r.m[5] = c;
            r.m[6] = s;
            r.m[9] = -s;
            r.m[10] = c;
            break;
        case 1:
            r.m[0] = c;
            r.m[2] = -s;
            r.m[8] = s;
            r.m[10] = c;
            break;
        default:
            r.m[0] = c;
            r.m[1] = s;
            r.m[4] = -s;
            r.m[5] = c;
            break;
    }
    Multiply(r);
}

void RV_Matrix::Perspective(float fov, float nearPlane, float farPlane, float aspect)
{
    // A point at height t * depth lands on y = 1, so fov is the vertical angle and aspect narrows
    // x only. Near 1 and far 3 give m[10] = 2 and m[14] = 3: z = -1 yields 1 / 1 = 1, and z = -3
    // yields -3 / 3 = -1. Equal planes would divide by zero.
    float t = std::tan(fov * 0.5f);
    RV_Matrix p;
    p.m[0] = 1.0f / (aspect * t);
    p.m[5] = 1.0f / t;
    p.m[10] = (farPlane + nearPlane) / (farPlane - nearPlane);
    p.m[14] = 2.0f * farPlane * nearPlane / (farPlane - nearPlane);
    p.m[11] = -1.0f;
    p.m[15] = 0.0f;
    Multiply(p);
}

// yaw turns the target direction into the y-z plane, then -pitch lowers it onto -z.
void RV_Matrix::Lookat(const RV_Vector3& eye, const RV_Vector3& target)
{
    RV_Vector3 d = target - eye;
    double dx = d.x;
    double dy = d.y;
    double dz = d.z;
    double yaw = std::atan2(dx, -dz);
    double pitch = std::atan2(dy, std::sqrt(dx * dx + dz * dz));
    RV_Matrix look;
    // Written in reverse of how points meet them: the eye moves to the origin first, then yaw,
    // then pitch. For an offset of (1, 0, 0) yaw is pi/2, which carries it to (0, 0, -1).
    look.Rotate(0, static_cast<float>(-pitch));
    look.Rotate(1, static_cast<float>(yaw));
    look.Translate(-eye.x, -eye.y, -eye.z);
    Multiply(look);
}

// Q = Ry(yaw) Rx(-pitch) Rz(angle) Rx(pitch) Ry(-yaw): the inner pair turns the axis a x b onto +z,
// Rz turns a onto b there, the outer pair turns back.
void RV_Matrix::RotateVecToVec(const RV_Vector3& a, const RV_Vector3& b)
{
    RV_Vector3 c = a.Cross(b);
    // For unit vectors this length is the sine of the angle between them. Near zero the cross
    // product no longer gives a usable axis.
    if (c.Mag() < kSingular)
        return;
    // Unit inputs rounded in single precision can give a dot product just beyond 1, where acos is NaN.
    float dot = a.Dot(b);
    if (dot > 1.0f)
        dot = 1.0f;
    if (dot < -1.0f)
        dot = -1.0f;
    // The dot product is not divided by the lengths, so the inputs must be unit vectors: (2, 0, 0)
    // and (1, 1, 0) give 2, clamped to 1, and so an angle of 0 instead of pi/4.
    float angle = std::acos(dot);
    float yaw = std::atan2(c.x, c.z);
    float pitch = std::atan2(c.y, std::sqrt(c.x * c.x + c.z * c.z));
    RV_Matrix q;
    q.Rotate(1, yaw);
    q.Rotate(0, -pitch);
    q.Rotate(2, angle);
    q.Rotate(0, pitch);
    q.Rotate(1, -yaw);
    Multiply(q);
}

// ---------------------------------------------------------------------------------------------------
// Point transforms
// ---------------------------------------------------------------------------------------------------

void RV_Matrix::Transform(RV_Vector3& p) const
{
    // The inputs are saved first, since p is overwritten one component at a time.
    float x = p.x, y = p.y, z = p.z;
    p.x = m[0] * x + m[4] * y + m[8] * z + m[12];
    p.y = m[1] * x + m[5] * y + m[9] * z + m[13];
    p.z = m[2] * x + m[6] * y + m[10] * z + m[14];
}

void RV_Matrix::Transform(float* p) const
{
    float x = p[0], y = p[1], z = p[2];
    p[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
    p[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
    p[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
}

void RV_Matrix::TransformHomo(RV_Vector3& p) const
{
    float x = p.x, y = p.y, z = p.z;
    float tx = m[0] * x + m[4] * y + m[8] * z + m[12];
    float ty = m[1] * x + m[5] * y + m[9] * z + m[13];
    float tz = m[2] * x + m[6] * y + m[10] * z + m[14];
    float tw = m[3] * x + m[7] * y + m[11] * z + m[15];
    float factor = (tw > -kSingular && tw < kSingular) ? 10.0f : 1.0f / tw;
    p.x = tx * factor;
    p.y = ty * factor;
    p.z = tz * factor;
}

void RV_Matrix::TransformHomo(float* p) const
{
    float x = p[0], y = p[1], z = p[2];
    p[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
    p[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
    p[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
    p[3] = m[3] * x + m[7] * y + m[11] * z + m[15];
}

void RV_Matrix::Transform(RV_Vector2& p) const
{
    const float kLimit = 1e30f;
    float x = p.x, y = p.y;
    float tx = m[0] * x + m[4] * y + m[12];
    float ty = m[1] * x + m[5] * y + m[13];
    float tw = m[3] * x + m[7] * y + m[15];
    // The test has no lower bound, unlike the one in TransformHomo, so negative w' takes the fixed
    // factor too and the point keeps its side.
    float factor = tw < kSingular ? 1000000.0f : 1.0f / tw;
    tx *= factor;
    ty *= factor;
    if (tx > kLimit)
        tx = kLimit;
    if (tx < -kLimit)
        tx = -kLimit;
    if (ty > kLimit)
        ty = kLimit;
    if (ty < -kLimit)
        ty = -kLimit;
    p.x = tx;
    p.y = ty;
}

// ---------------------------------------------------------------------------------------------------
// Transpose, determinant, adjoint, inverse
// ---------------------------------------------------------------------------------------------------

void RV_Matrix::Transpose()
{
    for (int r = 0; r < 4; r++) {
        // Starting above the diagonal swaps each pair once; a full loop would swap everything
        // back.
        for (int c = r + 1; c < 4; c++) {
            float t = At(m, r, c);
            At(m, r, c) = At(m, c, r);
            At(m, c, r) = t;
        }
    }
}

// Expansion along row 0.
float RV_Matrix::Determinant() const
{
    return At(m, 0, 0) * Minor(m, 0, 0) - At(m, 0, 1) * Minor(m, 0, 1) + At(m, 0, 2) * Minor(m, 0, 2) -
           At(m, 0, 3) * Minor(m, 0, 3);
}

void RV_Matrix::Adjoint()
{
    float a[16];
    for (int i = 0; i < 16; i++)
        a[i] = m[i];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            At(m, r, c) = Cofactor(a, c, r);
}

void RV_Matrix::Invert()
{
    // Must come before Adjoint, which overwrites m. For Scale(2, 4, 5) the determinant is 40 and
    // the adjoint's m[0] is 20, giving 20 / 40 = 0.5.
    float det = Determinant();
    Adjoint();
    if (det > -kSingular && det < kSingular)
        return;
    float inv = 1.0f / det;
    for (int i = 0; i < 16; i++)
        m[i] *= inv;
}

bool RV_WholePixelMove(const RV_Matrix& a, const RV_Matrix& b, int* dx, int* dy, RV_MappedPoints points)
{
    // A camera divides by depth through the z column, so a pan's translation reaches that column
    // too; it moves no point on the plane z = 0.
    const bool zColumnMoves = points == RV_MappedPoints::kAnyDepth;
    for (int i = 0; i < 16; ++i)
        if (i != 12 && i != 13 && (zColumnMoves || i < 8 || i > 11) && a.m[i] != b.m[i])
            return false;
    // Written as a negated comparison so that a NaN m[15] is refused. The loop has already shown
    // these three elements equal in b, which is why a.m[15] can divide both translations below.
    if (a.m[3] != 0.0f || a.m[7] != 0.0f || !(a.m[15] > 1e-6f))
        return false;
    // x is stored before y is tested, so *dx may have changed even when the result is false.
    int* out[2] = {dx, dy};
    for (int k = 0; k < 2; ++k) {
        int32_t whole = 0;
        if (!RV_WholePixels::Move(a.m[12 + k] / a.m[15], b.m[12 + k] / a.m[15], &whole))
            return false;
        *out[k] = whole;
    }
    return true;
}

bool RV_WholePixels::Move(float from, float to, int32_t* whole)
{
    // NaN fails Near as well. With both ends inside the limit the move stays below 2^21, so the
    // cast to int32_t fits.
    if (!(Near(from) && Near(to)))
        return false;
    const float move = to - from;
    // From 10 to 13.003 is off by 0.003, within 1/256 (about 0.0039), and counts as 3; 13.01 does
    // not. How halves round is irrelevant, as they fail Within.
    const float rounded = std::nearbyint(move);
    if (!Within(move, rounded))
        return false;
    *whole = static_cast<int32_t>(rounded);
    return true;
}

RV_WholeMove::RV_WholeMove(const float* m) : fMaps(m[3] == 0.0f && m[7] == 0.0f && m[15] > 1e-6f)
{
    if (!fMaps)
        return;
    // Exact in the usual m[15] = 1.
    const float inverse = 1.0f / m[15];
    // The translation is not kept, because it cancels in the difference of two mapped points; Add
    // takes the map's own shift separately.
    fM0 = m[0] * inverse;
    fM1 = m[1] * inverse;
    fM4 = m[4] * inverse;
    fM5 = m[5] * inverse;
}

bool RV_WholeMove::Add(float ax, float ay, float bx, float by, float viewX, float viewY)
{
    using Rule = RV_WholePixels;
    if (!fMaps || !(Rule::Near(ax) && Rule::Near(ay) && Rule::Near(bx) && Rule::Near(by)))
        return false;
    const float ddx = bx - ax, ddy = by - ay;
    const float px = fM0 * ddx + fM4 * ddy + viewX;
    const float py = fM1 * ddx + fM5 * ddy + viewY;
    // The first point only proposes the move; the return line still checks that it is whole.
    // Outcomes are not stored, so a caller must stop at the first false or combine the results
    // itself.
    if (fFirst) {
        fWholeX = std::nearbyint(px);
        fWholeY = std::nearbyint(py);
        fFirst = false;
    }
    return RV_WholePixels::Within(px, fWholeX) && RV_WholePixels::Within(py, fWholeY);
}

bool RV_WholeMove::Whole(int32_t* x, int32_t* y) const
{
    // Add limits the plane coordinates, not the mapped move: a scale of 100 turns a move of 20000
    // into 2000000 pixels, which is refused here before the casts. With no points added the move
    // is 0, 0 and the result true.
    if (!(RV_WholePixels::Near(fWholeX) && RV_WholePixels::Near(fWholeY)))
        return false;
    *x = static_cast<int32_t>(fWholeX);
    *y = static_cast<int32_t>(fWholeY);
    return true;
}
