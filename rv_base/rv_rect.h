// RV_Rect: an integer rectangle in pixels or user-interface coordinates, inclusive on all four sides
// (width = right - left + 1). Plain value: nothing owned, copied freely.
// Only Normalize() and Clip(RV_Rect&) reorder reversed edges; every other operation takes them as they are.
#pragma once

#include "rv_base/rv_point.h"

class RV_Rect {
public:
    RV_Rect() : left(0), top(0), right(0), bottom(0) {}
    RV_Rect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

    void Set(int l, int t, int r, int b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }

    void Normalize();  // swaps reversed left/right and top/bottom

    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }

    // True exactly when right == left and bottom == top: a one-pixel rectangle (and the default one)
    // counts as empty, while right == left - 1 does not.
    bool IsEmpty() const { return right == left && bottom == top; }

    bool Contains(const RV_Point& p) const
    {
        return left <= p.x && p.x <= right && top <= p.y && p.y <= bottom;
    }

    void InsetBy(int dx, int dy)
    {
        left += dx;
        top += dy;
        right -= dx;
        bottom -= dy;
    }
    void OffsetBy(int dx, int dy)
    {
        left += dx;
        top += dy;
        right += dx;
        bottom += dy;
    }
    void OffsetTo(int x, int y);  // left = x, top = y; keeps right - left, bottom - top

    // Union of the fields as they are: accumulating into a default rectangle includes (0, 0).
    void Accumulate(const RV_Rect& r);
    void Accumulate(const RV_Point& p);

    // Normalises other, then clips it to this rectangle; returns false (other only normalised) when
    // nothing is left. Rectangles that share just an edge row or column overlap.
    bool Clip(RV_Rect& other) const;
    bool Intersects(const RV_Rect& other) const;  // Clip on a copy

    // Clips the segment a-b to this rectangle edge by edge (left, right, top, bottom); moved end points
    // are rounded half away from zero. Returns whether any of the segment is visible; when it returns
    // false the points may still have been partly moved and nothing should be drawn.
    bool Clip(RV_Point& a, RV_Point& b) const;
    bool Clip(float& x1, float& y1, float& x2, float& y2) const;  // the same without rounding

    // Scales r to the largest size with r's aspect ratio that fits this rectangle, centred.
    void ScaleRectToFit(RV_Rect& r) const;

    RV_Point Size() const { return RV_Point(Width(), Height()); }
    RV_Point LeftTop() const { return RV_Point(left, top); }
    RV_Point RightTop() const { return RV_Point(right, top); }
    RV_Point LeftBottom() const { return RV_Point(left, bottom); }
    RV_Point RightBottom() const { return RV_Point(right, bottom); }

    int left, top, right, bottom;
};
