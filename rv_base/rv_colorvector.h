// rgb_color: the 8-bit colour of styles, widgets, layer settings and pixels; RV_ColorVector: the float
// colour in which channels interpolate and colours are mixed. Plain values: nothing owned or borrowed.
#pragma once

#include <cstdint>

// Components 0 … 255; a = 255 is opaque. Kept an aggregate so it costs nothing to include and copy.
struct rgb_color {
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;
};

// Float to colour byte: rounded half away from zero, then clamped to 0 … 255 (NaN gives 0).
inline uint8_t RVi_ColorByte(float v)
{
    if (!(v > 0.0f))
        return 0;  // every v <= 0 rounds to 0 or below
    if (v >= 255.0f)
        return 255;
    return static_cast<uint8_t>(static_cast<int>(static_cast<double>(v) + 0.5));
}

// Components nominally 0 … 1; arithmetic never clamps (only the byte conversions and Normalize do).
// Colour arithmetic works on r, g and b; alpha is kept from the left operand.
class RV_ColorVector {
public:
    RV_ColorVector() : r(1.0f), g(1.0f), b(1.0f), a(1.0f) {}  // opaque white
    RV_ColorVector(float red, float green, float blue) : r(red), g(green), b(blue), a(1.0f) {}
    RV_ColorVector(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}
    RV_ColorVector(rgb_color c) { Set(c); }

    void Set(float red, float green, float blue) { Set(red, green, blue, 1.0f); }
    void Set(float red, float green, float blue, float alpha)
    {
        r = red;
        g = green;
        b = blue;
        a = alpha;
    }
    void Set(const RV_ColorVector& c) { *this = c; }
    // Each byte divided by 255.
    void Set(rgb_color c)
    {
        r = static_cast<float>(c.r / 255.0);
        g = static_cast<float>(c.g / 255.0);
        b = static_cast<float>(c.b / 255.0);
        a = static_cast<float>(c.a / 255.0);
    }

    // Each component × 255, rounded half away from zero and clamped (RVi_ColorByte).
    rgb_color AsColorStruct() const;
    operator rgb_color() const { return AsColorStruct(); }
    // AsColorStruct() in the pixel forms of RV_ColorOps: 32-bit word, 5-6-5, 1-5-5-5, system palette index.
    uint32_t As32bitColor() const;
    uint16_t As16bitColor() const;
    uint16_t As15bitColor() const;
    uint8_t As8bitColor() const;

    // r² + g² + b² and its root; alpha not included.
    float SquaredMag() const { return r * r + g * g + b * b; }
    float Mag() const;

    // Clamps all four components into 0 … 1.
    void Normalize();
    // r, g, b become 1 − r, 1 − g, 1 − b; alpha unchanged.
    void Invert()
    {
        r = 1.0f - r;
        g = 1.0f - g;
        b = 1.0f - b;
    }

    bool IsBlack() const { return r < 1e-6f && g < 1e-6f && b < 1e-6f; }
    bool IsWhite() const { return r > 0.999999f && g > 0.999999f && b > 0.999999f; }
    bool IsOpaque() const { return a > 0.999999f; }
    bool IsTransparent() const { return a < 1e-6f; }

    RV_ColorVector operator+(const RV_ColorVector& c) const
    {
        return RV_ColorVector(r + c.r, g + c.g, b + c.b, a);
    }
    RV_ColorVector operator-(const RV_ColorVector& c) const
    {
        return RV_ColorVector(r - c.r, g - c.g, b - c.b, a);
    }
    RV_ColorVector operator*(const RV_ColorVector& c) const
    {
        return RV_ColorVector(r * c.r, g * c.g, b * c.b, a);
    }
    RV_ColorVector& operator+=(const RV_ColorVector& c)
    {
        r += c.r;
        g += c.g;
        b += c.b;
        return *this;
    }
    RV_ColorVector& operator-=(const RV_ColorVector& c)
    {
        r -= c.r;
        g -= c.g;
        b -= c.b;
        return *this;
    }
    RV_ColorVector& operator*=(const RV_ColorVector& c)
    {
        r *= c.r;
        g *= c.g;
        b *= c.b;
        return *this;
    }

    RV_ColorVector operator*(float s) const { return RV_ColorVector(r * s, g * s, b * s, a); }
    RV_ColorVector operator/(float s) const { return RV_ColorVector(r / s, g / s, b / s, a); }
    RV_ColorVector& operator*=(float s)
    {
        r *= s;
        g *= s;
        b *= s;
        return *this;
    }
    RV_ColorVector& operator/=(float s)
    {
        r /= s;
        g /= s;
        b /= s;
        return *this;
    }

    float r;
    float g;
    float b;
    float a;
};

// s · c, alpha unchanged.
inline RV_ColorVector operator*(float s, const RV_ColorVector& c)
{
    return c * s;
}

// The scalar written first still divides: r, g and b of c divided by s, alpha unchanged.
inline RV_ColorVector operator/(float s, const RV_ColorVector& c)
{
    return c / s;
}
