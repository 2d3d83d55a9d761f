/*
 * Implements the bitmap allocation and the small point and vector arithmetic, mostly as pure
 * functions on values. Only the bitmap functions manage memory, which free_bitmap gives back.
 * Vangle builds on normalize, Vdot and epsilon_equal, and throws MorvathFatal when the arc cosine
 * fails.
 */
#include "Korvu/Morvath/morvath_types.h"

#include "Korvu/Morvath/morvath_report.h"
#include "rv_base/rv_math.h"

#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bitmap_type new_bitmap(dimensions_type size)
{
    bitmap_type b;
    b.height = size.height;
    b.width = size.width;
    b.bytes_per_pixel = 1;
    // Widening before the multiplication keeps a large bitmap's size from wrapping in 32 bits.
    const size_t bytes = size_t(size.height) * size.width;
    b.data = static_cast<uint8_t*>(morvath_malloc(bytes, __FILE__, __LINE__));
    std::memset(b.data, 0, bytes);
    return b;
}

void free_bitmap(bitmap_type* bitmap)
{
    if (bitmap->data)
        std::free(bitmap->data);
    // Clearing the pointer makes a second call on the same record harmless.
    bitmap->data = nullptr;
}

vector_type make_vector(real_coordinate_type p)
{
    return {p.x, p.y};
}
vector_type Vadd(vector_type a, vector_type b)
{
    return {a.dx + b.dx, a.dy + b.dy};
}
float Vdot(vector_type a, vector_type b)
{
    return a.dx * b.dx + a.dy * b.dy;
}
vector_type Vmult_scalar(vector_type v, float s)
{
    return {v.dx * s, v.dy * s};
}
vector_type Vabs(vector_type v)
{
    return {std::fabs(v.dx), std::fabs(v.dy)};
}
real_coordinate_type Vadd_point(real_coordinate_type p, vector_type v)
{
    return {p.x + v.dx, p.y + v.dy};
}
real_coordinate_type Vsubtract_point(real_coordinate_type p, vector_type v)
{
    return {p.x - v.dx, p.y - v.dy};
}
real_coordinate_type Padd(real_coordinate_type p, real_coordinate_type q)
{
    return {p.x + q.x, p.y + q.y};
}
real_coordinate_type Pmult_scalar(real_coordinate_type p, float s)
{
    return {p.x * s, p.y * s};
}
vector_type Psubtract(real_coordinate_type p, real_coordinate_type q)
{
    return {p.x - q.x, p.y - q.y};
}
vector_type IPsubtract(coordinate_type a, coordinate_type b)
{
    return {float(a.x - b.x), float(a.y - b.y)};
}
coordinate_type real_to_int_coord(real_coordinate_type p)
{
    // The casts cut toward zero, so 2.9 gives 2 and -2.9 gives -2; values must fit 16 bits after
    // the cut.
    return {int16_t(p.x), int16_t(p.y)};
}

float Vmagnitude(vector_type v)
{
    return float(std::hypot(double(v.dx), double(v.dy)));
}

vector_type normalize(vector_type v)
{
    const float length = Vmagnitude(v);
    if (length == 0)
        return {0, 0};
    return {v.dx / length, v.dy / length};
}

bool epsilon_equal(float a, float b)
{
    // The exact test also accepts two equal infinities, whose difference would be NaN.
    return a == b || std::fabs(double(a) - double(b)) <= 0.00001;
}

float Vangle(vector_type a, vector_type b)
{
    if ((a.dx == 0 && a.dy == 0) || (b.dx == 0 && b.dy == 0))
        return 180;
    float dot = Vdot(normalize(a), normalize(b));
    // Rounding can push the dot product of two unit vectors just past 1 or -1, where acos has no
    // result, so near values snap to the limit.
    if (epsilon_equal(dot, 1))
        dot = 1;
    else if (epsilon_equal(dot, -1))
        dot = -1;
    errno = 0;
    const float angle = std::acos(dot);
    // Maths libraries may report a domain error through errno, a NaN result or both; with NaN
    // alone, EDOM supplies the message text.
    if (errno != 0 || std::isnan(angle)) {
        const int error = errno ? errno : EDOM;
        std::fprintf(stderr, "acosd: %s\n", std::strerror(error));
        throw MorvathFatal();
    }
    // For (1, 0) and (0, 1) the dot product is 0, acos gives about 1.5708, and the result is 90.
    return angle * 180.0f / RV_Math::kPi;
}
