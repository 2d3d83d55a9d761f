// RV_ColorOps: conversions between rgb_color and hsv_color and the packing of colours into the pixel
// formats of 8-, 15-, 16- and 32-bit images, plus the named colours. All static; owns nothing.
#pragma once

#include "rv_base/rv_colorvector.h"

#include <cstdint>

// Pixel layouts, the same for every image, blit and drawing operation:
//   32-bit: the bytes alpha, red, green, blue in memory; read as a little-endian word
//           b << 24 | g << 16 | r << 8 | a (alpha in the low byte).
//   16-bit: 5-6-5, red in bits 11–15, green in bits 5–10, blue in bits 0–4 (top bits of each byte).
//   15-bit: 1-5-5-5, bit 15 zero, red in bits 10–14, green in bits 5–9, blue in bits 0–4.
//   8-bit:  an index into the system palette (RV_Palette::SystemPalette()).
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "32-bit pixels are read and written as words whose low byte is alpha: little-endian only");

// The hue form: h 0 … 254 for a full turn (255 is never produced); v is the lightness
// (max + min) / 2 of the three channels, not their maximum.
struct hsv_color {
    uint8_t h;
    uint8_t s;
    uint8_t v;
    uint8_t a;
};

class RV_ColorOps {
public:
    RV_ColorOps() = default;

    static rgb_color RgbColor(unsigned char r, unsigned char g, unsigned char b, unsigned char a)
    {
        return rgb_color{r, g, b, a};
    }
    static hsv_color HsvColor(unsigned char h, unsigned char s, unsigned char v, unsigned char a)
    {
        return hsv_color{h, s, v, a};
    }
    // (255 − r, 255 − g, 255 − b, a).
    static rgb_color InvertColor(unsigned char r, unsigned char g, unsigned char b, unsigned char a)
    {
        return rgb_color{static_cast<uint8_t>(255 - r), static_cast<uint8_t>(255 - g),
                         static_cast<uint8_t>(255 - b), a};
    }

    static uint32_t PackColor32(const rgb_color& c)
    {
        return (uint32_t(c.b) << 24) | (uint32_t(c.g) << 16) | (uint32_t(c.r) << 8) | uint32_t(c.a);
    }
    static rgb_color UnpackColor32(unsigned int pixel)
    {
        return rgb_color{static_cast<uint8_t>(pixel >> 8), static_cast<uint8_t>(pixel >> 16),
                         static_cast<uint8_t>(pixel >> 24), static_cast<uint8_t>(pixel)};
    }
    static uint16_t PackColor16(const rgb_color& c)
    {
        return static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
    }
    static uint16_t PackColor15(const rgb_color& c)
    {
        return static_cast<uint16_t>(((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
    }
    // The system palette's index nearest to the colour (alpha ignored).
    static uint8_t PackColor8(const rgb_color& c);

    // Hue, saturation and lightness bytes of the lightness model, in single precision; a grey gives
    // hue 0, saturation 0 and its red byte as the value.
    static void Rgb2Hsv(unsigned char r, unsigned char g, unsigned char b, unsigned char* h, unsigned char* s,
                        unsigned char* v);
    static hsv_color Rgb2Hsv(const rgb_color& c);  // alpha copied
    // Back to red, green, blue; value 0 is black and value 255 white whatever h and s say.
    static void Hsv2Rgb(unsigned char h, unsigned char s, unsigned char v, unsigned char* r, unsigned char* g,
                        unsigned char* b);
    static rgb_color Hsv2Rgb(const hsv_color& c);  // alpha copied

    // Fixed colours, all opaque.
    static constexpr rgb_color Black{0, 0, 0, 255};
    static constexpr rgb_color White{255, 255, 255, 255};
    static constexpr rgb_color Red{255, 0, 0, 255};
    static constexpr rgb_color Green{0, 255, 0, 255};
    static constexpr rgb_color Blue{0, 0, 255, 255};
    static constexpr rgb_color Cyan{0, 255, 255, 255};
    static constexpr rgb_color Magenta{255, 0, 255, 255};
    static constexpr rgb_color Yellow{255, 255, 0, 255};

    // Interface colours the widgets draw with; the application's colour settings may replace them.
    static rgb_color WindowBackground;
    static rgb_color Text;
    static rgb_color DisabledText;
    static rgb_color SelectedText;
    static rgb_color WarningText;
    static rgb_color WidgetOutline;
    static rgb_color WidgetFill;
    static rgb_color WidgetHighlight;
    static rgb_color WidgetShadow;
    static rgb_color WidgetMark;
    static rgb_color ButtonGradient1;
    static rgb_color ButtonGradient2;
    static rgb_color TextBackground;
    static rgb_color DisabledTextBackground;
    static rgb_color Selection;
    static rgb_color BoxOutline;
    static rgb_color BoxGradient1;
    static rgb_color BoxGradient2;
    static rgb_color TabBackground;
    static rgb_color TabGradient1;
    static rgb_color TabGradient2;
    static rgb_color ToolTipBackground;
    static rgb_color ProgressBackground1;
    static rgb_color ProgressBackground2;
    static rgb_color ProgressGradient1;
    static rgb_color ProgressGradient2;
    static rgb_color ThumbGradient1;
    static rgb_color ThumbGradient2;
};

// Some of the bytes RV_ColorOps::Rgb2Hsv gives, by the same steps: hsv[0] hue, hsv[1] saturation,
// hsv[2] lightness, each written only when its bit is in kParts (1 ... 7); the blend modes that take
// a part from one side only skip the divisions of the others.
enum RVi_HsvPart { kRVi_Hue = 1, kRVi_Saturation = 2, kRVi_Lightness = 4 };
template <int kParts>
void RVi_Rgb2HsvParts(uint8_t r, uint8_t g, uint8_t b, uint8_t* hsv);
