// Gimbal angles: rotation matrices from Euler angles in any axis order, the angles back from a
// matrix (closed form, or nearest to the previous angles), and the decomposition of a matrix
// into scales, angles and translation. Declared in BMatrix.h.
#include "Base/BMath.h"
#include "Base/BMatrix.h"
#include "Base/BVertexOps.h"

#include <cmath>

namespace {

const float kDegToRad = 0.017453292f;
const float kRadToDeg = 57.295776f;
const float kBGimbalTwoPi = 2.0f * kMathPiF;
const float closeFactor = 0.005f;  // below this both atan2 arguments count as zero (gimbal lock)

bool ValidCode(int32_t c)
{
    return c >= 0 && c <= 2;
}

// Entries 0 and 1 name two different axes; the third is then the remaining one.
bool ValidOrder(const int32_t order[3])
{
    return ValidCode(order[0]) && ValidCode(order[1]) && order[0] != order[1];
}

void RotateAbout(int32_t axis, float radians, float out[4][4])
{
    MAT_Rotate('x' + axis, radians, out);
}

// theta moved by at most one period into the turn of `previous`, reduced by `turn`; ties keep
// theta.
float Unwrap(float theta, float previous, float period, double turn)
{
    double w = std::fmod(static_cast<double>(previous), turn);
    float best = theta;
    float lower = theta - period, upper = theta + period;
    if (std::fabs(lower - w) < std::fabs(best - w))
        best = lower;
    if (std::fabs(upper - w) < std::fabs(best - w))
        best = upper;
    return static_cast<float>(previous - w + best);
}

float UnwrapTurn(float theta, float previous)
{
    return Unwrap(theta, previous, kBGimbalTwoPi, kNineDecimalTwoPi);
}

// One angle of the nearest-solution extraction: atan2(sign · W[row][s], W[row][c]), 0 in gimbal
// lock (both arguments, or the sine argument alone, within closeFactor).
struct AngleFormula {
    int row, s;
    float sign;
    int c;
    bool sineAloneDecides;
};

struct OrderFormulas {
    int32_t o0, o1;
    AngleFormula level[3];  // about o2, o1, o0
};

const OrderFormulas kSmartFormulas[6] = {
    {0, 1, {{0, 1, 1, 0, false}, {0, 2, -1, 0, false}, {1, 2, 1, 1, false}}},
    {0, 2, {{0, 2, -1, 0, false}, {0, 1, 1, 0, false}, {1, 2, 1, 1, false}}},
    {1, 0, {{1, 0, -1, 1, true}, {1, 2, 1, 1, false}, {0, 2, -1, 0, false}}},
    {1, 2, {{1, 2, 1, 1, false}, {1, 0, -1, 1, false}, {0, 2, -1, 0, false}}},
    {2, 0, {{2, 0, 1, 2, false}, {2, 1, -1, 2, true}, {0, 1, 1, 0, false}}},
    {2, 1, {{2, 1, -1, 2, false}, {2, 0, 1, 2, false}, {0, 1, 1, 0, false}}},
};

bool Small(float v)
{
    return std::fabs(static_cast<double>(v)) <= static_cast<double>(closeFactor);
}

float Evaluate(const AngleFormula& f, const VERTEX w[3])
{
    float s = f.sign * VertComponent(w[f.row], f.s), c = VertComponent(w[f.row], f.c);
    bool locked = f.sineAloneDecides ? Small(s) : (Small(s) && Small(c));
    return locked ? 0.0f : static_cast<float>(std::atan2(s, c));
}

void TurnSet(VERTEX w[3], int32_t axis, float radians)
{
    float r[4][4];
    RotateAbout(axis, -radians, r);
    MAT_VertTransform(w, w, 3, r);
}

void Decompose(const int32_t order[3], const float m[4][4], bool signedScales, float* sx, float* sy,
               float* sz, float angles[3], float* tx, float* ty, float* tz)
{
    VERTEX origin = {0, 0, 0};
    MAT_VertTransform(&origin, &origin, 1, m);
    *tx = origin.x;
    *ty = origin.y;
    *tz = origin.z;
    MAT_ExtractScales(m, sx, sy, sz);
    if (!signedScales) {
        *sx = std::fabs(*sx);
        *sy = std::fabs(*sy);
        *sz = std::fabs(*sz);
    }
    auto inverse = [](float s) { return s == 0.0f ? 100000.0f : 1.0f / s; };
    float unscale[4][4], rotation[4][4];
    MAT_Scale(inverse(*sx), inverse(*sy), inverse(*sz), unscale);
    MAT_Concat4x4(unscale, m, rotation);
    MAT_FindGimbalRots(rotation, angles, order);
}

}  // namespace

void MAT_RotateGimbal(float x, float y, float z, const int32_t order[3], float out[4][4])
{
    const float angles[3] = {x, y, z};
    MAT_Identity(out);
    for (int k = 0; k < 3; ++k) {
        if (!ValidCode(order[k]))
            continue;
        float r[4][4];
        RotateAbout(order[k], angles[order[k]], r);
        MAT_Concat4x4(out, r, out);
    }
}

int MAT_FindGimbalRots(const float m[4][4], float out[3], const int32_t order[3])
{
    if (!ValidOrder(order)) {
        out[0] = out[1] = out[2] = 0.0f;
        return 0;
    }
    int a = order[0];
    bool cyclic = order[1] == (a + 1) % 3;
    const float* p = m[a];
    const float* q = m[(a + 1) % 3];
    const float* t = m[(a + 2) % 3];
    int f = cyclic ? a : (a + 2) % 3;
    int i0 = f, i1 = (f + 1) % 3, i2 = (f + 2) % 3;
    float g = p[i0], h = p[i1], l = p[i2], mm = q[i0], o = q[i1], tt = t[i0], u = t[i1];
    double theta1, theta2, theta3;
    if (cyclic) {
        theta3 = (g == 0.0f && h == 0.0f) ? 0.0 : MATH_atan2(h, g);
        float c = MATH_Cos(theta3), s = MATH_Sin(theta3);
        theta2 = MATH_atan2(-l, s * h + c * g);
        theta1 = MATH_atan2(s * tt - c * u, c * o - s * mm);
    } else {
        theta3 = (g == 0.0f && h == 0.0f) ? 0.0 : MATH_atan2(-g, h);
        float c = MATH_Cos(theta3), s = MATH_Sin(theta3);
        theta2 = MATH_atan2(l, c * h - s * g);
        theta1 = MATH_atan2(s * o + c * mm, c * tt + s * u);
    }
    out[0] = static_cast<float>(theta1) * kRadToDeg;
    out[1] = static_cast<float>(theta2) * kRadToDeg;
    out[2] = static_cast<float>(theta3) * kRadToDeg;
    return 0;
}

int MAT_FindGimbalRotsSmart(const float m[4][4], float out[3], const int32_t order[3], float prevX,
                            float prevY, float prevZ)
{
    if (!ValidOrder(order))
        return 0;
    int32_t o0 = order[0], o1 = order[1], o2 = 3 - o0 - o1;
    const OrderFormulas* formulas = nullptr;
    for (const OrderFormulas& f : kSmartFormulas) {
        if (f.o0 == o0 && f.o1 == o1)
            formulas = &f;
    }
    float r[4][4];
    MAT_Copy(m, r);
    r[3][0] = r[3][1] = r[3][2] = 0.0f;
    VERTEX k[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    MAT_VertTransform(k, k, 3, r);
    VERTEX l[3] = {k[0], k[1], k[2]};
    const float previous[3] = {prevX * kDegToRad, prevY * kDegToRad, prevZ * kDegToRad};

    // From the last-applied axis to the first, once per candidate set, undoing each angle found.
    float first[3], second[3];
    float a = Evaluate(formulas->level[0], k);
    first[o2] = UnwrapTurn(a, previous[o2]);
    second[o2] = UnwrapTurn(a - kMathPiF, previous[o2]);
    TurnSet(k, o2, first[o2]);
    TurnSet(l, o2, second[o2]);
    first[o1] = UnwrapTurn(Evaluate(formulas->level[1], k), previous[o1]);
    second[o1] = UnwrapTurn(Evaluate(formulas->level[1], l), previous[o1]);
    TurnSet(k, o1, first[o1]);
    TurnSet(l, o1, second[o1]);
    first[o0] = UnwrapTurn(Evaluate(formulas->level[2], k), previous[o0]);
    second[o0] = UnwrapTurn(Evaluate(formulas->level[2], l), previous[o0]);

    float chosen[3];
    UseClosest(first[0], first[1], first[2], second[0], second[1], second[2], previous[0], previous[1],
               previous[2], &chosen[0], &chosen[1], &chosen[2], order);
    for (int i = 0; i < 3; ++i)
        out[i] = chosen[order[i]] * kRadToDeg;
    return 0;
}

void UseClosest(float x1, float y1, float z1, float x2, float y2, float z2, float px, float py, float pz,
                float* outX, float* outY, float* outZ, const int32_t order[3])
{
    const float kSet[3] = {x1, y1, z1}, lSet[3] = {x2, y2, z2}, p[3] = {px, py, pz};
    enum { kUndecided, kFirst, kSecond } choice = kUndecided;
    if (ValidCode(order[0])) {
        int a0 = order[0];
        VERTEX e[2] = {{0, 0, 0}, {0, 0, 0}};
        (a0 == 0 ? e[0].x : (a0 == 1 ? e[0].y : e[0].z)) = 1.0f;
        e[1] = e[0];
        float mp[4][4], mk[4][4];
        MAT_RotateGimbal(px, py, pz, order, mp);
        MAT_RotateGimbal(x1, y1, z1, order, mk);
        MAT_VertTransform(&e[0], &e[0], 1, mp);
        MAT_VertTransform(&e[1], &e[1], 1, mk);
        VertNormalize(&e[0]);
        VertNormalize(&e[1]);
        VERTEX c = VertCross(e[0], e[1]);
        float dK = std::fabs(p[a0] - kSet[a0]), dL = std::fabs(p[a0] - lSet[a0]);
        if (dK > 3.0f || dL > 3.0f) {
            choice = dL > dK ? kFirst : kSecond;
        } else {
            // The axis after a0 (cyclically) or the one after that, whichever turns vP more.
            int b = (a0 + 1) % 3, d = (a0 + 2) % 3;
            int axis = std::fabs(VertComponent(c, b)) >= std::fabs(VertComponent(c, d)) ? b : d;
            bool flag = VertComponent(c, axis) > 0.0f;
            float deltaK = kSet[axis] - p[axis], deltaL = lSet[axis] - p[axis];
            if ((flag && deltaK > 0 && deltaL < 0) || (!flag && deltaK < 0 && deltaL > 0))
                choice = kFirst;
            else if ((flag && deltaK < 0 && deltaL > 0) || (!flag && deltaK > 0 && deltaL < 0))
                choice = kSecond;
        }
    }
    if (choice == kUndecided) {
        float dk = 0, dl = 0;
        for (int i = 0; i < 3; ++i) {
            dk += (p[i] - kSet[i]) * (p[i] - kSet[i]);
            dl += (p[i] - lSet[i]) * (p[i] - lSet[i]);
        }
        choice = dl > dk ? kFirst : kSecond;
    }
    const float* set = choice == kFirst ? kSet : lSet;
    float result[3];
    for (int i = 0; i < 3; ++i) {
        double v = set[i];
        if (v - p[i] < -kMathPiF)
            v += kNineDecimalTwoPi;
        else if (v - p[i] > kMathPiF)
            v -= kNineDecimalTwoPi;
        result[i] = static_cast<float>(v);
    }
    *outX = result[0];
    *outY = result[1];
    *outZ = result[2];
}

float FindBestAngle(float angle, float previous, float period)
{
    return Unwrap(angle, previous, period, period);
}

void MAT_Decompose(const float m[4][4], float* sx, float* sy, float* sz, float* rx, float* ry, float* rz,
                   float* tx, float* ty, float* tz)
{
    const int32_t order[3] = {0, 1, 2};
    float angles[3];
    Decompose(order, m, true, sx, sy, sz, angles, tx, ty, tz);
    *rx = angles[0];
    *ry = angles[1];
    *rz = angles[2];
}

void MAT_DecomposeNoNeg(const float m[4][4], float* sx, float* sy, float* sz, float* rx, float* ry, float* rz,
                        float* tx, float* ty, float* tz)
{
    const int32_t order[3] = {0, 1, 2};
    float angles[3];
    Decompose(order, m, false, sx, sy, sz, angles, tx, ty, tz);
    *rx = angles[0];
    *ry = angles[1];
    *rz = angles[2];
}

void MAT_DecomposeGimbal(const int32_t order[3], const float m[4][4], float* sx, float* sy, float* sz,
                         float* rx, float* ry, float* rz, float* tx, float* ty, float* tz)
{
    float angles[3];
    Decompose(order, m, true, sx, sy, sz, angles, tx, ty, tz);
    float* byAxis[3] = {rx, ry, rz};
    for (int k = 0; k < 3; ++k) {
        if (ValidCode(order[k]))
            *byAxis[order[k]] = angles[k];
    }
}
