/*
 * Computes sines and cosines from a table, random numbers from one shared stream, and
 * intersections, containment and areas for lines, points and planar polygons. Sine and cosine go
 * through one lookup, which builds the table on demand and evaluates the entry directly when its
 * memory is refused. The fast random numbers cycle through a second table filled from the stream
 * on first use, so seeding before that moment decides its contents. The segment-polygon test
 * chains the plane crossing, the point-on-segment test and the inside test, stopping at the first
 * that fails.
 */
#include "Base/BMath.h"

#include "Base/BMemory.h"
#include "Base/BRandom.h"
#include "Base/BVertexOps.h"
#include "PlatformBasics/PB_Core/PB_Clock.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

std::atomic<float*> sinTable{nullptr};
int BMath_fastRandomIndex = -1;

namespace {

// 2π as the table's double, and the float 2π as a double (the offset for negative angles).
const double kBMathTwoPi = kNineDecimalTwoPi;
const double kTwoPiFloat = static_cast<double>(2.0f * kMathPiF);
const double kStepsPerRadian = 5867.087822307323;  // 36864 / kTwoPi
const int kSqrtTableSize = 4097;
const int kFastTableSize = 817;

// Shared by the table build and the fallback, so a lookup gives the same value with or without the
// table.
float SinEntry(int i)
{
    return static_cast<float>(i == kSinTableSteps ? std::sin(kBMathTwoPi)
                                                  : std::sin(i * kBMathTwoPi / 36864.0));
}

// The once-flag of the current table; MATH_Dispose replaces it so the next lookup builds again.
std::unique_ptr<std::once_flag>& SinOnce()
{
    static std::unique_ptr<std::once_flag> flag(new std::once_flag);
    return flag;
}

const float* EnsureSinTable()
{
    // This acquire pairs with the release store below: a thread that sees the pointer also sees
    // the entries filled.
    const float* t = sinTable.load(std::memory_order_acquire);
    if (t)
        return t;
    // Threads racing on first use wait here for a single build. A failed allocation spends the
    // flag too, so there is no retry until MATH_Dispose replaces it.
    std::call_once(*SinOnce(), [] {
        float* block = static_cast<float*>(MEM_Alloc(kSinTableSteps + 1, sizeof(float), 0));
        if (!block)
            return;  // lookups then compute their entry directly
        for (int i = 0; i <= kSinTableSteps; ++i)
            block[i] = SinEntry(i);
        sinTable.store(block, std::memory_order_release);
    });
    return sinTable.load(std::memory_order_acquire);
}

float SinLookup(double x)
{
    // Converting NaN or an infinity to int would be undefined, so they stop here.
    if (!std::isfinite(x))
        return NAN;
    // fmod keeps the sign of x, so a negative angle still needs the shift by one turn below.
    if (x < -kBMathTwoPi || x > kBMathTwoPi)
        x = std::fmod(x, kBMathTwoPi);
    // The cast truncates to a whole step: x = 1 gives 5867.09 and entry 5867, while x = -1 becomes
    // 5.2831855 and entry 30996.
    int i = static_cast<int>(x >= 0.0 ? x * kStepsPerRadian : (x + kTwoPiFloat) * kStepsPerRadian);
    if (i < 0)
        i = 0;
    else if (i > kSinTableSteps)
        i = kSinTableSteps;
    const float* t = EnsureSinTable();
    return t ? t[i] : SinEntry(i);
}

float* sqrtTable = nullptr;

// The process-wide stream standing for the system generator: values 0 ... 2147483647.
BRandom& SystemStream()
{
    static BRandom stream;
    return stream;
}

int SystemRand()
{
    return static_cast<int>(SystemStream().Random(0x80000000u));
}

double gFastTable[kFastTableSize];
int gFastFirst = 1;

double NextFast()
{
    // The fill draws 817 numbers from the system stream once; later seeding moves the position but
    // keeps these entries.
    if (gFastFirst) {
        gFastFirst = 0;
        for (double& v : gFastTable)
            v = SystemRand() / 2147483647.0;
    }
    // Advancing before reading turns the initial -1 into entry 0, and 816 wraps back to 0.
    if (++BMath_fastRandomIndex > kFastTableSize - 1)
        BMath_fastRandomIndex = 0;
    return gFastTable[BMath_fastRandomIndex];
}

VERTEX BMathUnit(VERTEX v)
{
    VertNormalize(&v);
    return v;
}

// The crossing of the line p0p1 with the plane; false when they are parallel.
bool PlaneCrossing(const VECT4D& plane, const VERTEX& p0, const VERTEX& p1, VERTEX* out)
{
    VERTEX d = VertSub(p1, p0);
    // Puts p0 + d · t into the plane equation and solves for t. The plane z = 2 is (0, 0, 1, -2);
    // going from z = 0 to z = 4, r is 4 and t is 0.5.
    float r = plane.x * d.x + plane.y * d.y + plane.z * d.z;
    if (std::fabs(static_cast<double>(r)) < 0.00001)
        return false;
    float t = -(plane.x * p0.x + plane.y * p0.y + plane.z * p0.z + plane.w) / r;
    *out = {p0.x + d.x * t, p0.y + d.y * t, p0.z + d.z * t};
    return true;
}

}  // namespace

// ==== sine, cosine, roots, arc tangent ========================================================

float MATH_Sin(double x)
{
    return SinLookup(x);
}

float MATH_Cos(double x)
{
    return SinLookup(x + kNineDecimalHalfPi);
}

void MATH_BuildSinTable()
{
    // The entries never change, so an existing table already is the table this would build.
    EnsureSinTable();
}

void MATH_Dispose()
{
    // The pointer is cleared before its block is freed. The fresh flag lets call_once run again;
    // with the spent one, later lookups would have no table.
    float* t = sinTable.exchange(nullptr);
    if (t)
        MEM_Free(t);
    SinOnce().reset(new std::once_flag);
}

float MATH_FastSqrtI(float x)
{
    return std::sqrt(x);
}

float MATH_FastSqrtInv(float x)
{
    float s = std::sqrt(x);
    return s == 0.0f ? 0.0f : 1.0f / s;
}

void MATH_buildSqrtTable()
{
    float* t = static_cast<float*>(MEM_Alloc(kSqrtTableSize, sizeof(float), 0));
    if (!t)
        std::exit(-1);
    t[0] = 0.0f;
    for (int i = 1; i < kSqrtTableSize - 1; ++i)
        t[i] = static_cast<float>(std::sqrt(8192.0 / i));
    t[kSqrtTableSize - 1] = 0.0f;
    if (sqrtTable)
        MEM_Free(sqrtTable);
    sqrtTable = t;
}

double MATH_atan2(double y, double x)
{
    if (x != 0.0) {
        // atan covers only the right half-plane, so a negative x needs half a turn more: y = 1, x
        // = -1 gives -π/4 + π = 3π/4.
        double r = std::atan(y / x);
        if (x < 0.0)
            r += y < 0.0 ? -kMathPi : kMathPi;
        return r;
    }
    if (y > 0.0)
        return 0.5 * kMathPi;
    if (y < 0.0)
        return -0.5 * kMathPi;
    errno = EDOM;
    return 0.0;
}

// ==== random numbers ===========================================================================

void MATH_RandomSeed(unsigned int seed)
{
    SystemStream().SetRandomSeed(seed);
    // Leaves the position in 0 ... 815; seed 5 makes entry 6 the next one read.
    BMath_fastRandomIndex = static_cast<int>(seed % 816u);
}

void MATH_Randomize()
{
    MATH_RandomSeed(PB_Milliseconds());
}

double MATH_Random()
{
    return SystemRand() / 2147483647.0;
}

double MATH_Random2(double lo, double hi)
{
    return lo + MATH_Random() * (hi - lo);
}

double MATH_RandomFast()
{
    return NextFast();
}

double MATH_Random2Fast(double lo, double hi)
{
    return lo + (hi - lo) * NextFast();
}

// ==== intersections and areas ==================================================================

int MATH_IntersectLine2d(float a1x, float a1y, float a2x, float a2y, float b1x, float b1y, float b2x,
                         float b2y, float* outX, float* outY)
{
    float dax = a2x - a1x, day = a2y - a1y;
    float dbx = b2x - b1x, dby = b2y - b1y;
    // Cramer's rule for the fraction t along A. With A from (0, 0) to (2, 0) and B from (1, -1) to
    // (1, 1), den is -4, t is 0.5 and the crossing (1, 0).
    float den = day * dbx - dax * dby;
    if (std::fabs(static_cast<double>(den)) < 0.0001)
        return 0;
    float t = ((b1y - a1y) * dbx - dby * (b1x - a1x)) / den;
    *outX = a1x + dax * t;
    *outY = a1y + day * t;
    return 1;
}

int MATH_IntersectPlaneLine(const VECT4D* plane, const VERTEX* p0, const VERTEX* p1, VERTEX* out)
{
    return PlaneCrossing(*plane, *p0, *p1, out) ? 1 : 0;
}

int MATH_PointOnSeg3D(const VERTEX* a, const VERTEX* b, const VERTEX* p, float tolerance)
{
    // Each axis yields the fraction of the way from a to b, and the fractions have to agree. For b
    // - a = (2, 4, 0) and p - a = (1, 2, 0), x and y give 0.5 and z has no extent. The tolerance
    // compares fractions, not distances.
    float t[3];
    bool axisFree[3];
    for (int k = 0; k < 3; ++k) {
        float ak = VertComponent(*a, k), d = VertComponent(*b, k) - ak, pk = VertComponent(*p, k) - ak;
        axisFree[k] = !(std::fabs(d) > 0.00001f);
        if (!axisFree[k]) {
            t[k] = pk / d;
            if (t[k] < 0.0f || t[k] > 1.0f)
                return 0;
        } else {
            // Without extent on this axis p has to match a's coordinate; -1 marks the missing
            // fraction.
            if (std::fabs(pk) > 0.00001f)
                return 0;
            t[k] = -1.0f;
        }
    }
    // A degenerate axis takes its parameter from the others.
    if (axisFree[0])
        t[0] = t[1] > 0.0f ? t[1] : t[2];
    if (axisFree[1])
        t[1] = t[0] > 0.0f ? t[0] : t[2];
    float tz = axisFree[2] ? (t[0] > 0.0f ? t[0] : t[1]) : t[2];
    return (std::fabs(t[0] - t[1]) < tolerance && std::fabs(t[0] - tz) < tolerance) ? 1 : 0;
}

int MATH_InsidePoly3D(const VERTEX* corners, int n, const VECT4D* plane, const VERTEX* p)
{
    if (n <= 0)
        return 0;
    // Project along the normal's dominant axis; corners are projected as the edges reach them,
    // so the test needs no scratch storage.
    float a = std::fabs(plane->x), b = std::fabs(plane->y), c = std::fabs(plane->z);
    // Dropping the largest normal component avoids an edge-on view, which would flatten the
    // polygon to a line.
    int iu, iv;
    if (c >= a && c >= b) {
        iu = 0;
        iv = 1;
    } else if (b >= a && b >= c) {
        iu = 0;
        iv = 2;
    } else {
        iu = 1;
        iv = 2;
    }
    // With p moved to the origin, the test counts edges crossing the positive u axis. The distance
    // of p from the plane is not checked.
    float pu = VertComponent(*p, iu), pv = VertComponent(*p, iv);
    float u0 = VertComponent(corners[0], iu) - pu, v0 = VertComponent(corners[0], iv) - pv;
    int crossings = 0;
    for (int i = 0; i < n; ++i) {
        const VERTEX& next = corners[i + 1 < n ? i + 1 : 0];
        float u1 = VertComponent(next, iu) - pu, v1 = VertComponent(next, iv) - pv;
        // Zero counts as the positive side, so an edge rising to the axis and the next one rising
        // from it count once together.
        if ((v0 < 0.0f) != (v1 < 0.0f)) {
            if (u0 > 0.0f && u1 > 0.0f) {
                ++crossings;
            } else if ((u0 > 0.0f) != (u1 > 0.0f)) {
                float dv = v1 - v0;
                // Interpolates the edge to v = 0: from (3, -1) to (-1, 1), dv is 2 and the
                // crossing lies at u = 1.
                float cross = std::fabs(dv) <= 0.00001f ? 0.0f : u0 - v0 * (u1 - u0) / dv;
                if (cross > 0.00001f)
                    ++crossings;
            }
        }
        u0 = u1;
        v0 = v1;
    }
    return crossings & 1;
}

int MATH_IntersectLinePoly3D(const VERTEX* p0, const VERTEX* p1, const VERTEX* corners, int n,
                             const VECT4D* plane, VERTEX* out)
{
    if (!PlaneCrossing(*plane, *p0, *p1, out))
        return 0;
    VERTEX x = *out;
    if (!MATH_PointOnSeg3D(p0, p1, &x, 0.025f))
        return 0;
    return MATH_InsidePoly3D(corners, n, plane, &x);
}

bool MATH_IntersectRaySphere(const VERTEX* o, const VERTEX* p, const VERTEX* c, float r, VERTEX* out)
{
    VERTEX dir = BMathUnit(VertSub(*p, *o));
    VERTEX k = BMathUnit(VertSub(*c, *o));
    float b = VertDot(dir, k);
    // disc is r² less the squared distance of the sphere's centre from the ray's line. Aimed
    // straight at the centre with r = 0.5, b is 1, disc 0.25 and t 0.5.
    float disc = r * r - (VertDot(k, k) - b * b);
    if (disc < 0.0f)
        return false;
    float t = b - std::sqrt(disc);
    *out = {o->x + dir.x * t, o->y + dir.y * t, o->z + dir.z * t};
    return true;
}

void MATH_GetPerpendicularVector(const VERTEX* a, const VERTEX* b, VERTEX* out, float scale)
{
    VERTEX d = VertSub(*b, *a);
    float len = std::sqrt(VertDot(d, d));
    VERTEX u = BMathUnit(d);
    float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    VERTEX r;
    // Crossing with the axis of the smallest component keeps the product away from zero. For d =
    // (3, 4, 0) and scale 2, r is (0.8, -0.6, 0), k is 10 and the result (8, -6, 0).
    if (az <= ax && az <= ay)
        r = {u.y, -u.x, 0.0f};  // u × z
    else if (ax >= ay && az >= ay)
        r = {-u.z, 0.0f, u.x};  // u × y
    else
        r = {0.0f, u.z, -u.y};  // u × x
    float k = len * scale;
    *out = {r.x * k, r.y * k, r.z * k};
}

float MATH_AreaOfPolygon(int n, const VERTEX* p, float nx, float ny, float nz)
{
    if (n <= 0)
        return 0.0f;
    float ax = std::fabs(nx), ay = std::fabs(ny), az = std::fabs(nz);
    // The projection drops the dominant axis; (first, second) are the coordinates kept.
    int first, second;
    float dominant;
    if (ax > ay && ax > az) {
        first = 1;
        second = 2;
        dominant = ax;
    } else if (ay >= ax && ay > az) {
        first = 0;
        second = 2;
        dominant = ay;
    } else {
        first = 0;
        second = 1;
        dominant = az;
    }
    if (dominant == 0.0f)
        return 0.0f;
    float s = 0.0f;
    // The shoelace sum is twice the projected area; with one or two corners next and prev coincide
    // and it stays 0.
    for (int i = 0; i < n; ++i) {
        const VERTEX& prev = p[i > 0 ? i - 1 : n - 1];
        const VERTEX& next = p[i + 1 < n ? i + 1 : 0];
        s += VertComponent(p[i], first) * (VertComponent(next, second) - VertComponent(prev, second));
    }
    // Undoes the shrinking by the projection, so the normal needs no unit length: the unit square
    // in xy with normal (0, 0, 2) sums to 2, and 2 · 2 / (2 · 2) = 1.
    return s * std::sqrt(nx * nx + ny * ny + nz * nz) / (2.0f * dominant);
}

float MATH_TriangleArea(const VERTEX* a, const VERTEX* b, const VERTEX* c)
{
    VERTEX u = VertSub(*c, *a), v = VertSub(*b, *a);
    VERTEX x = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    return 0.5f * std::sqrt(VertDot(x, x));
}
