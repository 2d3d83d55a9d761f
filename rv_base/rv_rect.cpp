#include "rv_base/rv_rect.h"

#include <cstdint>

namespace {

// Half away from zero: v > 0 gives trunc(v + 0.5), otherwise -trunc(0.5 - v); clamped to the int
// range (NaN gives 0) so far-away crossings stay defined.
int RoundHalfAway(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return v > 0.0 ? static_cast<int>(v + 0.5) : -static_cast<int>(0.5 - v);
}

// The coordinate at which the line from (t0, o0) to (t1, o1) meets the edge t = edge:
// o0 + (edge - t0) * ((o1 - o0) / (t1 - t0)), slope and product in single precision.
// Callers guarantee t0 != t1 (the end points lie on either side of the edge).
inline float CrossAt(float o0, float o1, float t0, float t1, float edge)
{
    return o0 + (edge - t0) * ((o1 - o0) / (t1 - t0));
}

inline int CrossAt(int o0, int o1, int t0, int t1, int edge)
{
    // 64-bit differences: exact, then rounded once to float like the 32-bit ones they stand for.
    float slope = static_cast<float>(int64_t(o1) - o0) / static_cast<float>(int64_t(t1) - t0);
    float v = static_cast<float>(o0) + static_cast<float>(int64_t(edge) - t0) * slope;
    return RoundHalfAway(v);
}

// Moves the end points onto the left, right, top and bottom edges in turn, each step working on the
// points as the previous one left them; then rejects segments wholly outside one side.
template <typename T>
bool ClipSegment(T L, T Tp, T R, T B, T& ax, T& ay, T& bx, T& by)
{
    if (ax < L && bx >= L) {
        ay = CrossAt(ay, by, ax, bx, L);
        ax = L;
    } else if (bx < L && ax >= L) {
        by = CrossAt(by, ay, bx, ax, L);
        bx = L;
    }

    if (ax <= R && bx > R) {
        by = CrossAt(ay, by, ax, bx, R);
        bx = R;
    } else if (bx <= R && ax > R) {
        ay = CrossAt(by, ay, bx, ax, R);
        ax = R;
    }

    if (ay < Tp && by >= Tp) {
        ax = CrossAt(ax, bx, ay, by, Tp);
        ay = Tp;
    } else if (by < Tp && ay >= Tp) {
        bx = CrossAt(bx, ax, by, ay, Tp);
        by = Tp;
    }

    if (ay <= B && by > B) {
        bx = CrossAt(ax, bx, ay, by, B);
        by = B;
    } else if (by <= B && ay > B) {
        ax = CrossAt(bx, ax, by, ay, B);
        ay = B;
    }

    if (ax < L && bx < L)
        return false;
    if (ay < Tp && by < Tp)
        return false;
    if (ax > R && bx > R)
        return false;
    if (ay > B && by > B)
        return false;
    return true;
}

}  // namespace

void RV_Rect::Normalize()
{
    if (right < left) {
        int t = left;
        left = right;
        right = t;
    }
    if (bottom < top) {
        int t = top;
        top = bottom;
        bottom = t;
    }
}

void RV_Rect::OffsetTo(int x, int y)
{
    int w = right - left;
    int h = bottom - top;
    left = x;
    top = y;
    right = x + w;
    bottom = y + h;
}

void RV_Rect::Accumulate(const RV_Rect& r)
{
    if (r.left < left)
        left = r.left;
    if (r.top < top)
        top = r.top;
    if (r.right > right)
        right = r.right;
    if (r.bottom > bottom)
        bottom = r.bottom;
}

void RV_Rect::Accumulate(const RV_Point& p)
{
    if (p.x < left)
        left = p.x;
    if (p.y < top)
        top = p.y;
    if (p.x > right)
        right = p.x;
    if (p.y > bottom)
        bottom = p.y;
}

bool RV_Rect::Clip(RV_Rect& other) const
{
    other.Normalize();
    if (other.left > right || other.top > bottom || other.right < left || other.bottom < top)
        return false;
    if (left > other.left)
        other.left = left;
    if (top > other.top)
        other.top = top;
    if (right < other.right)
        other.right = right;
    if (bottom < other.bottom)
        other.bottom = bottom;
    return true;
}

bool RV_Rect::Intersects(const RV_Rect& other) const
{
    RV_Rect copy(other);
    return Clip(copy);
}

bool RV_Rect::Clip(RV_Point& a, RV_Point& b) const
{
    return ClipSegment<int>(left, top, right, bottom, a.x, a.y, b.x, b.y);
}

bool RV_Rect::Clip(float& x1, float& y1, float& x2, float& y2) const
{
    return ClipSegment<float>(static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                              static_cast<float>(bottom), x1, y1, x2, y2);
}

// Keeps r's aspect ratio w / h: the relatively wider container takes r's full height, the other its
// full width. The span right - left (or bottom - top) becomes n, so the inclusive size is n + 1.
void RV_Rect::ScaleRectToFit(RV_Rect& r) const
{
    int W = Width();
    int H = Height();
    int w = r.Width();
    int h = r.Height();
    if (w == W && h == H)
        return;
    float q = static_cast<float>(w) / static_cast<float>(h);
    float Q = static_cast<float>(W) / static_cast<float>(H);
    if (Q > q) {
        int n = RoundHalfAway(static_cast<float>(H) * q);
        r.top = top;
        r.bottom = bottom;
        r.left = left + (right - left - n) / 2;
        r.right = r.left + n;
    } else {
        int n = RoundHalfAway(static_cast<float>(W) / q);
        r.left = left;
        r.right = right;
        r.top = top + (bottom - top - n) / 2;
        r.bottom = r.top + n;
    }
}
