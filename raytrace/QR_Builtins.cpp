/*
 * Computes everything from the arguments alone, with the edge cases settled in a few private
 * helpers that several public functions share. The power-based shapers run through GuardedPow,
 * both conversions to a hue through Hue, both ramps through RampEdge, and scalar, colour and point
 * splines through CatmullRom. A change in a helper therefore reaches all its callers at once.
 * Results come back by value or through pointers, and the functions can be called in any order and
 * from several threads.
 */
#include "raytrace/QR_Builtins.h"

#include "Base/BMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kLnHalf = -0.693147180559945;

// base ^ e in double; 0 for a zero base with e <= 0 and for a negative base with a fractional e.
float GuardedPow(float base, double e)
{
    // pow would give infinity or 1 for these zero bases and NaN for a negative base with a
    // fractional exponent; 0 keeps such values out of the shading.
    if ((base == 0 && e <= 0) || (base < 0 && std::fmod(e, 1.0) != 0)) {
        return 0;
    }
    return static_cast<float>(std::pow(static_cast<double>(base), e));
}

// The exponent that carries 0.5 to b: b = 0.25 gives 2, and 0.5 ^ 2 is 0.25 again. b = 0.5 gives
// 1, which leaves x as it is.
double BiasExponent(float b)
{
    // Written as a negated test so that NaN is replaced too; log never sees a value without a
    // finite logarithm from below.
    if (!(b > 0)) {
        b = 0.00001f;
    }
    return static_cast<double>(std::log(b)) / kLnHalf;
}

// The hue in turns from the three distances (sextant rule shared by HSV and HSL).
float Hue(QR_rgbColor c, float max, float min, float rc, float gc, float bc)
{
    double sixths;
    // Each distance is 0 for the largest channel and 1 for the smallest, so the middle channel
    // places the hue within its sextant. Orange (1, 0.5, 0) has its minimum in blue, so 1 - gc =
    // 0.5 sixths, a hue of 1/12. Pure red ties green and blue at the minimum and takes 5 + bc = 6,
    // a whole turn.
    if (max == c.r) {
        sixths = min == c.g ? 5.0 + bc : 1.0 - gc;
    } else if (max == c.g) {
        sixths = min == c.b ? 1.0 + rc : 3.0 - bc;
    } else {
        sixths = min == c.r ? 3.0 + gc : 5.0 - rc;
    }
    float h = static_cast<float>(sixths / 6);
    if (h < 0) {
        h += 1;
    }
    return h;
}

float CatmullRom(float x, int n, const float* k)
{
    // The curve needs a neighbour on both sides of a segment, hence four knots at least.
    if (n < 4 || k == nullptr) {
        return 0;
    }
    if (!(x >= 0)) {
        x = 0;  // also NaN: the segment stays inside the knots
    }
    x = std::min(x, 1.0f);
    // n knots have n - 3 segments. With n = 5 and x = 0.75, X is 1.5: segment 1 at u = 0.5,
    // halfway between knots 2 and 3.
    const float X = static_cast<float>(n - 3) * x;
    int segment = static_cast<int>(std::floor(X));
    // x = 1 lands on n - 3, one past the last segment; the clamp turns it into the last segment at
    // u = 1 and keeps k[segment + 3] inside the array.
    segment = std::max(0, std::min(segment, n - 4));
    const float u = X - static_cast<float>(segment);
    const double a = k[segment], b = k[segment + 1], c = k[segment + 2], d = k[segment + 3];
    // Coefficients of the cubic in u. It gives b at u = 0 and c at u = 1, so neighbouring segments
    // meet at their common knot.
    const float c0 = static_cast<float>(b);
    const float c1 = static_cast<float>(-0.5 * a + 0.5 * c);
    const float c2 = static_cast<float>(a - 2.5 * b + 2 * c - 0.5 * d);
    const float c3 = static_cast<float>(-0.5 * a + 1.5 * b - 1.5 * c + 0.5 * d);
    return c0 + (c1 + (c2 + c3 * u) * u) * u;
}

// The three channels or coordinates of n knots, each through the Catmull-Rom curve with its own
// scratch copy; `out` stays zero for n at or above the scratch size `kLimit`.
template <int kLimit, typename Knot>
void SplineOfThree(float x, int n, const Knot* knots, float out[3])
{
    static_assert(sizeof(Knot) == 3 * sizeof(float), "three floats per knot");
    // The upper limit protects the scratch array. Returning leaves out untouched, so callers must
    // zero it first.
    if (n >= kLimit || n < 4 || knots == nullptr) {
        return;
    }
    float scratch[kLimit];
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < n; ++k) {
            float v[3];
            std::memcpy(v, &knots[k], sizeof v);
            scratch[k] = v[c];
        }
        out[c] = CatmullRom(x, n, scratch);
    }
}

// The tests shared by the ramps, in order: 0 below min, 1 from max on, 0 for a width under 1e-10.
bool RampEdge(float min, float max, float x, float* edge)
{
    // The edge is written only when the result is true; otherwise the caller must compute the ramp
    // itself. The width test keeps it from dividing by a vanishing max - min.
    if (x < min || x >= max || static_cast<double>(max) - min < 1e-10) {
        *edge = x < min ? 0.0f : x >= max ? 1.0f : 0.0f;
        return true;
    }
    return false;
}

}  // namespace

// ---- Scalars ----

float abs(float x, float)
{
    return std::fabs(x);
}

float step(float edge, float x)
{
    return x >= edge ? 1.0f : 0.0f;
}

float linearstep(float min, float max, float x)
{
    float edge;
    return RampEdge(min, max, x, &edge) ? edge : (x - min) / (max - min);
}

float smoothstep(float min, float max, float x)
{
    float edge;
    if (RampEdge(min, max, x, &edge)) {
        return edge;
    }
    // For min 2, max 4 and x 2.5, t is 0.25 and the result 0.0625 * 2.5 = 0.15625.
    const double t = (static_cast<double>(x) - min) / (static_cast<double>(max) - min);
    return static_cast<float>(t * t * (3 - 2 * t));
}

float mixfloat(float a, float b, float t)
{
    return static_cast<float>(static_cast<double>(a) * (1.0 - t) + static_cast<double>(t) * b);
}

float cubic(float t, float a, float b, float c, float d)
{
    // The Bernstein form multiplied out in powers of t: a at t = 0, d at t = 1, and (a + 3b + 3c +
    // d) / 8 halfway.
    return a + t * (3 * b - 3 * a) + t * t * (3 * a - 6 * b + 3 * c) + t * t * t * (3 * b - a - 3 * c + d);
}

float trilerp(float fx, float fy, float fz, float c000, float c100, float c010, float c110, float c001,
              float c101, float c011, float c111)
{
    // Seven interpolations collapse x, then y, then z. The fractions are not clamped, so values
    // outside 0 .. 1 extrapolate.
    auto lerp = [](float a, float b, float f) { return a + f * (b - a); };
    const float x00 = lerp(c000, c100, fx), x10 = lerp(c010, c110, fx);
    const float x01 = lerp(c001, c101, fx), x11 = lerp(c011, c111, fx);
    return lerp(lerp(x00, x10, fy), lerp(x01, x11, fy), fz);
}

float bias(float x, float b)
{
    return GuardedPow(x, BiasExponent(b));
}

float gain(float x, float g)
{
    // With g = 0.75 the exponent is that of bias 0.25, which is 2: x = 0.25 gives 0.5 * 0.5 ^ 2 =
    // 0.125 and x = 0.75 mirrors it to 0.875. Both halves meet at 0.5 for x = 0.5.
    const double e = BiasExponent(1 - g);
    if (x < 0.5f) {
        return 0.5f * GuardedPow(2 * x, e);
    }
    return 1 - 0.5f * GuardedPow(2 - 2 * x, e);
}

float gammacorrect(float gamma, float x)
{
    return GuardedPow(x, gamma);
}

float atan_yoverx(float, float, float)
{
    return 0;
}

float log_base(float, float, float)
{
    return 0;
}

// ---- Colours ----

QR_rgbColor mixColor(QR_rgbColor a, QR_rgbColor b, float t)
{
    return {(1 - t) * a.r + t * b.r, (1 - t) * a.g + t * b.g, (1 - t) * a.b + t * b.b};
}

QR_rgbColor promoteFloat_color(float v)
{
    return {v, v, v};
}

void copyColor(QR_rgbColor* from, QR_rgbColor* to)
{
    if (from != nullptr && to != nullptr) {
        *to = *from;
    }
}

int compareColors(QR_rgbColor a, QR_rgbColor b)
{
    // The tolerance is absolute, whatever the size of the channels; a NaN channel makes the
    // colours differ.
    auto near = [](float x, float y) { return std::fabs(static_cast<double>(x) - y) <= 0.001; };
    return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b) ? 1 : 0;
}

float dot_color(QR_rgbColor a, QR_rgbColor b)
{
    return a.r * b.r + a.g * b.g + a.b * b.b;
}

float deltaE_rgb(QR_rgbColor c)
{
    return std::sqrt(c.r * c.r + c.g * c.g + c.b * c.b);
}

float comp(QR_rgbColor c, float i)
{
    return i == 0 ? c.r : i == 1 ? c.g : i == 2 ? c.b : 0.0f;
}

void setcomp(QR_rgbColor* c, float i, float v)
{
    if (c == nullptr) {
        return;
    }
    if (i == 0) {
        c->r = v;
    } else if (i == 1) {
        c->g = v;
    } else if (i == 2) {
        c->b = v;
    }
}

QR_hsvColor rgb2hsv(QR_rgbColor c)
{
    const float max = std::max({c.r, c.g, c.b}), min = std::min({c.r, c.g, c.b});
    QR_hsvColor out = {0, 0, max};
    out.s = std::fabs(static_cast<double>(max)) > 1e-7 ? (max - min) / max : 0.0f;
    // Greys and black leave with hue 0, before the division by d below.
    if (out.s == 0) {
        return out;
    }
    const float d = max - min;
    const bool tiny = std::fabs(d) < 1e-7f;
    const float rc = tiny ? max : (max - c.r) / d, gc = tiny ? max : (max - c.g) / d,
                bc = tiny ? max : (max - c.b) / d;
    out.h = Hue(c, max, min, rc, gc, bc);
    return out;
}

QR_hslColor rgb2hsl(QR_rgbColor c)
{
    const float max = std::max({c.r, c.g, c.b}), min = std::min({c.r, c.g, c.b});
    QR_hslColor out = {0, 0, (max + min) / 2};
    const float d = max - min;
    if (d == 0) {
        return out;
    }
    // The divisor is the widest spread possible at this lightness, for channels in 0 .. 1. (1,
    // 0.5, 0.5) has lightness 0.75 and s = 0.5 / (2 - 1.5) = 1.
    out.s = out.l <= 0.5f ? d / (max + min) : static_cast<float>(static_cast<double>(d) / (2.0 - max - min));
    if (out.s == 0) {
        return out;
    }
    out.h = Hue(c, max, min, (max - c.r) / d, (max - c.g) / d, (max - c.b) / d);
    return out;
}

QR_rgbColor hsv2rgb(QR_hsvColor c)
{
    float H = static_cast<float>(std::fmod(360.0 * c.h, 360.0));
    if (c.s == 0) {
        return {c.v, c.v, c.v};
    }
    if (H == 360) {
        H = 0;
    }
    // k is the sextant and f the position in it. Hue 0.25 with s = v = 1 gives Hp = 1.5, so k = 1,
    // q = 0.5 and the colour (0.5, 1, 0).
    const float Hp = H / 60;
    const float k = std::floor(Hp);
    const float f = Hp - k;
    const float p = c.v * (1 - c.s), q = c.v * (1 - c.s * f), t = c.v * (1 - c.s * (1 - f));
    if (k == 0) {
        return {c.v, t, p};
    }
    if (k == 1) {
        return {q, c.v, p};
    }
    if (k == 2) {
        return {p, c.v, t};
    }
    if (k == 3) {
        return {p, q, c.v};
    }
    if (k == 4) {
        return {t, p, c.v};
    }
    if (k == 5) {
        return {c.v, p, q};
    }
    return {0, 0, 0};
}

QR_rgbColor hsl2rgb(QR_hslColor c)
{
    // v is the largest channel and m below the smallest, with the lightness halfway between them.
    const float v =
        c.l <= 0.5f ? static_cast<float>(static_cast<double>(c.l) * (1.0 + c.s)) : c.l + c.s - c.l * c.s;
    // Also stops a NaN v, and ensures that the division by v below has a positive divisor.
    if (!(v > 0) || std::isnan(c.h)) {
        return {0, 0, 0};
    }
    const float m = 2 * c.l - v;
    float H = std::fmod(6 * c.h, 6.0f);
    if (H < 0) {
        H += 6;
    }
    // Catches as well the NaN fmod returns for an infinite hue, which must not reach the integer
    // cast.
    if (!(H < 6)) {
        H = 0;  // a tiny negative hue rounds up to a whole turn
    }
    const int k = static_cast<int>(H);
    const float f = H - static_cast<float>(k);
    const float w = (v - m) / v * v * f;
    // mid1 climbs from m to v in the even sextants, mid2 falls from v to m in the odd ones.
    const float mid1 = m + w, mid2 = v - w;
    switch (k) {
        case 0:
            return {v, mid1, m};
        case 1:
            return {mid2, v, m};
        case 2:
            return {m, v, mid1};
        case 3:
            return {m, mid2, v};
        case 4:
            return {mid1, m, v};
        case 5:
            return {v, m, mid2};
        default:
            return {0, 0, 0};
    }
}

// ---- Points ----

float xcomp(QR_point3 p)
{
    return p.x;
}

float ycomp(QR_point3 p)
{
    return p.y;
}

float zcomp(QR_point3 p)
{
    return p.z;
}

void setxcomp(QR_point3* p, float v)
{
    if (p != nullptr) {
        p->x = v;
    }
}

void setycomp(QR_point3* p, float v)
{
    if (p != nullptr) {
        p->y = v;
    }
}

void setzcomp(QR_point3* p, float v)
{
    if (p != nullptr) {
        p->z = v;
    }
}

float area(QR_point3)
{
    return 0;
}

QR_point3 rotatePoint(QR_point3 p, float ax, float ay, float az)
{
    auto cosSin = [](float degrees, float* c, float* s) {
        // An angle of 0 gets exact factors, so that turn adds no rounding.
        if (degrees == 0) {
            *c = 1;
            *s = 0;
            return;
        }
        const float radians = static_cast<float>(degrees * 0.017453292);
        *c = std::cos(radians);
        *s = std::sin(radians);
    };
    float c, s;
    cosSin(ay, &c, &s);
    // Each turn works on the result of the one before, so the order matters. Positive angles carry
    // +x towards +z here, +y towards +x in the next turn and +z towards +y in the last.
    const float x1 = c * p.x - s * p.z, z1 = s * p.x + c * p.z;
    cosSin(az, &c, &s);
    const float x2 = c * x1 + s * p.y, y2 = c * p.y - s * x1;
    cosSin(ax, &c, &s);
    const float y3 = c * y2 + s * z1, z3 = c * z1 - s * y2;
    return {x2, y3, z3};
}

QR_point3 NonUniformTransform(QR_point3 p, const float* m)
{
    const float x = m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3];
    const float y = m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7];
    const float z = m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11];
    const float w = m[12] * p.x + m[13] * p.y + m[14] * p.z + m[15];
    if (w == 0) {
        return {x, y, z};
    }
    const float inverse = 1 / w;
    return {x * inverse, y * inverse, z};
}

// ---- Splines, filtering, rays and mapping ----

float float_spline(float x, int n, const float* knots)
{
    return CatmullRom(x, n, knots);
}

QR_rgbColor color_spline(float x, int n, const QR_rgbColor* knots)
{
    float out[3] = {};
    SplineOfThree<32>(x, n, knots, out);
    return {out[0], out[1], out[2]};
}

QR_point3 point_spline(float x, int n, const QR_point3* knots)
{
    float out[3] = {};
    SplineOfThree<1024>(x, n, knots, out);
    return {out[0], out[1], out[2]};
}

float filterstep(float edge, float x, float width)
{
    if (width == 0) {
        return 0;
    }
    // The share of a box of this width, centred on x, that lies past the edge: x on the edge gives
    // 0.5.
    const float t = static_cast<float>((static_cast<double>(x) + 0.5 * width - edge) / width);
    if (t < 0) {
        return 0;
    }
    return std::min(1.0f, t);
}

float raysphere(QR_point3 o, QR_point3 d, float r, float eps, float* t0, float* t1)
{
    // Coefficients of t^2 + B t + Q = 0; the leading 1 relies on d having unit length. From (0, 0,
    // -3) along +z with r = 1, B = -6, Q = 8 and D = 4, so the hits are at 2 and 4.
    const float B = 2 * (o.x * d.x + o.y * d.y + o.z * d.z);
    const float Q = o.x * o.x + o.y * o.y + o.z * o.z - r * r;
    const float D = B * B - 4 * Q;
    float scratch0, scratch1;
    float* near = t0 != nullptr ? t0 : &scratch0;
    float* far = t1 != nullptr ? t1 : &scratch1;
    if (D > 0) {
        const float root = std::sqrt(D);
        *near = (-root - B) / 2;
        if (*near > eps) {
            *far = (root - B) / 2;
            return 2;
        }
        *near = (root - B) / 2;
        // The nearer root was not beyond eps, so t0 now holds the farther one, as for an origin
        // inside the sphere. It is written even when the result is 0; t1 is written only with a
        // result of 2.
        return *near > eps ? 1.0f : 0.0f;
    }
    if (D == 0) {
        *near = -B / 2;
        return *near > eps ? 1.0f : 0.0f;
    }
    return 0;
}

void fresnel(QR_point3 I, QR_point3 N, float, float* Kr, float* Kt)
{
    const float c = I.x * N.x + I.y * N.y + I.z * N.z;
    float kt = 1, kr = 0;
    if (!(c >= 0)) {
        kt = static_cast<float>(std::pow(std::fabs(static_cast<double>(c)), 0.5));
        kr = 1 - kt;
    }
    if (Kr != nullptr) {
        *Kr = kr;
    }
    if (Kt != nullptr) {
        *Kt = kt;
    }
}

void spheremap(QR_point3 d, double* s, double* t)
{
    double x = d.x, y = d.y, z = d.z;
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length > 0) {
        x /= length, y /= length, z /= length;
    }
    double u = std::atan2(y, x) / kTruncatedTwoPi;
    // atan2 covers half a turn either way; the shift makes +x give 1 rather than 0, and -y about
    // 0.75. A zero direction ends at s = 1 and t about 0.5.
    if (u <= 0) {
        u += 1;
    }
    if (s != nullptr) {
        *s = u;
    }
    if (t != nullptr) {
        *t = std::acos(std::max(-1.0, std::min(1.0, z))) /
             kTruncatedPi;  // rounding must not leave acos's domain
    }
}
