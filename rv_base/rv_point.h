// RV_Point: an integer point in pixels or user-interface coordinates (mouse positions, corners).
// Plain value: nothing owned, copied freely.
#pragma once

// Both coordinates are public and independent, with no range kept: they may be negative, and sums
// are plain int arithmetic without clamping.
class RV_Point {
public:
    RV_Point() : x(0), y(0) {}
    RV_Point(int ax, int ay) : x(ax), y(ay) {}

    void Set(int ax, int ay)
    {
        x = ax;
        y = ay;
    }
    void Set(const RV_Point& p)
    {
        x = p.x;
        y = p.y;
    }
    void OffsetBy(int dx, int dy)
    {
        x += dx;
        y += dy;
    }

    bool operator==(const RV_Point& p) const { return x == p.x && y == p.y; }
    bool operator!=(const RV_Point& p) const { return x != p.x || y != p.y; }

    RV_Point operator+(const RV_Point& p) const { return RV_Point(x + p.x, y + p.y); }
    RV_Point operator-(const RV_Point& p) const { return RV_Point(x - p.x, y - p.y); }
    RV_Point& operator+=(const RV_Point& p)
    {
        x += p.x;
        y += p.y;
        return *this;
    }
    // Passing the point itself works, giving (0, 0), because x and y are each read before being
    // written and neither depends on the other.
    RV_Point& operator-=(const RV_Point& p)
    {
        x -= p.x;
        y -= p.y;
        return *this;
    }

    int x, y;
};
