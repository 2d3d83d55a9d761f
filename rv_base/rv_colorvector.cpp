/*
 * Turns a float colour into bytes and packed pixels. Each packed form goes through AsColorStruct
 * first, so all of them start from the same bytes and differ only in the bits they keep.
 */
#include "rv_base/rv_colorvector.h"

#include "rv_base/rv_colorops.h"

#include <cmath>

rgb_color RV_ColorVector::AsColorStruct() const
{
    return rgb_color{RVi_ColorByte(r * 255), RVi_ColorByte(g * 255), RVi_ColorByte(b * 255),
                     RVi_ColorByte(a * 255)};
}

uint32_t RV_ColorVector::As32bitColor() const
{
    return RV_ColorOps::PackColor32(AsColorStruct());
}

uint16_t RV_ColorVector::As16bitColor() const
{
    return RV_ColorOps::PackColor16(AsColorStruct());
}

uint16_t RV_ColorVector::As15bitColor() const
{
    return RV_ColorOps::PackColor15(AsColorStruct());
}

uint8_t RV_ColorVector::As8bitColor() const
{
    return RV_ColorOps::PackColor8(AsColorStruct());
}

float RV_ColorVector::Mag() const
{
    return std::sqrt(SquaredMag());
}

// Clamps each channel on its own instead of dividing by Mag: (2, 0.5, −1) becomes (1, 0.5, 0).
void RV_ColorVector::Normalize()
{
    auto clamp01 = [](float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
    r = clamp01(r);
    g = clamp01(g);
    b = clamp01(b);
    a = clamp01(a);
}
