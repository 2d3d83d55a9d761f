/*
 * Converts colours between red-green-blue bytes and hue, saturation and lightness, and holds the
 * start values of the interface colours. The forward direction lives in one template that computes
 * just the requested parts, and Rgb2Hsv asks it for all three. Hsv2Rgb is a separate inverse. Both
 * directions work on floats from 0 to 1 and round to bytes only at the end, so a round trip can
 * shift a channel slightly.
 */
#include "rv_base/rv_colorops.h"

#include "rv_base/rv_palette.h"

namespace {

// One 255th as a single-precision constant: every byte becomes byte · kByteToUnit.
constexpr float kByteToUnit = 0.003921569f;

}  // namespace

// Values are in the order red, green, blue, alpha. These are plain writable statics with no lock,
// so replacing one while another thread draws needs outside coordination.
rgb_color RV_ColorOps::WindowBackground{207, 207, 207, 255};
rgb_color RV_ColorOps::Text{0, 0, 0, 255};
rgb_color RV_ColorOps::DisabledText{137, 137, 137, 255};
rgb_color RV_ColorOps::SelectedText{245, 248, 250, 255};
rgb_color RV_ColorOps::WarningText{255, 0, 0, 255};
rgb_color RV_ColorOps::WidgetOutline{123, 123, 123, 255};
rgb_color RV_ColorOps::WidgetFill{204, 204, 204, 255};
rgb_color RV_ColorOps::WidgetHighlight{228, 228, 228, 255};
rgb_color RV_ColorOps::WidgetShadow{163, 163, 163, 255};
rgb_color RV_ColorOps::WidgetMark{179, 5, 5, 255};
rgb_color RV_ColorOps::ButtonGradient1{223, 223, 223, 255};
rgb_color RV_ColorOps::ButtonGradient2{170, 170, 170, 255};
rgb_color RV_ColorOps::TextBackground{215, 214, 197, 255};
rgb_color RV_ColorOps::DisabledTextBackground{176, 176, 176, 255};
rgb_color RV_ColorOps::Selection{114, 121, 184, 255};
rgb_color RV_ColorOps::BoxOutline{150, 150, 150, 255};
rgb_color RV_ColorOps::BoxGradient1{207, 207, 207, 255};
rgb_color RV_ColorOps::BoxGradient2{186, 186, 186, 255};
rgb_color RV_ColorOps::TabBackground{197, 197, 197, 255};
rgb_color RV_ColorOps::TabGradient1{216, 216, 216, 255};
rgb_color RV_ColorOps::TabGradient2{144, 144, 144, 255};
rgb_color RV_ColorOps::ToolTipBackground{238, 238, 186, 255};
rgb_color RV_ColorOps::ProgressBackground1{241, 245, 247, 255};
rgb_color RV_ColorOps::ProgressBackground2{234, 204, 204, 255};
rgb_color RV_ColorOps::ProgressGradient1{239, 243, 245, 255};
rgb_color RV_ColorOps::ProgressGradient2{161, 184, 201, 255};
rgb_color RV_ColorOps::ThumbGradient1{203, 205, 225, 255};
rgb_color RV_ColorOps::ThumbGradient2{101, 126, 145, 255};

uint8_t RV_ColorOps::PackColor8(const rgb_color& c)
{
    return RV_Palette::SystemPalette()->IndexFromColor(c.r, c.g, c.b);
}

// Lightness model, all in single precision:
//   L = (max + min) / 2;  S = d / (max + min) below L = 0.5, else d / (2 − max − min), d = max − min;
//   hue in sixths from the dominant channel (ties: red, then green, then blue).
// Every subset of the three bytes comes from the same steps, so a part computed alone equals the
// part of the whole conversion.
template <int kParts>
void RVi_Rgb2HsvParts(uint8_t r, uint8_t g, uint8_t b, uint8_t* hsv)
{
    // Traced for (200, 100, 50): mx is about 0.784, mn 0.196, d 0.588 and lightness 0.490. Hue is
    // 1 − 0.667 = 0.333 sixths, or about 14.2 of 255; saturation is 0.588 / 0.980 = 0.6, about
    // 153; lightness comes to about 125.
    const float rf = r * kByteToUnit;
    const float gf = g * kByteToUnit;
    const float bf = b * kByteToUnit;
    float mx = rf > gf ? rf : gf;
    if (bf > mx)
        mx = bf;
    float mn = rf < gf ? rf : gf;
    if (bf < mn)
        mn = bf;
    const float lightness = (mx + mn) * 0.5f;
    const float d = mx - mn;
    // Black and greys have no dominant channel, and d = 0 would be a divisor in the hue and
    // saturation steps below.
    if (lightness <= 0.0f || d <= 0.0f) {
        if constexpr ((kParts & kRVi_Hue) != 0)
            hsv[0] = 0;
        if constexpr ((kParts & kRVi_Saturation) != 0)
            hsv[1] = 0;
        // With d = 0 all three bytes are equal, so r stands for any of them.
        if constexpr ((kParts & kRVi_Lightness) != 0)
            hsv[2] = lightness <= 0.0f ? 0 : r;  // a grey keeps its byte exactly
        return;
    }
    if constexpr ((kParts & kRVi_Hue) != 0) {
        // Only the one distance each sextant needs is divided.
        auto dist = [mx, d](float c) { return (mx - c) / d; };
        float sixths;
        // The strict comparisons settle ties: yellow and magenta fall through to the red branch,
        // cyan to the green one. Testing a float for equality with mn is exact here, because mn is
        // a copy of one of the three values.
        if (bf > rf && bf > gf)
            sixths = rf == mn ? 3.0f + dist(gf) : 5.0f - dist(rf);
        else if (gf > rf)
            sixths = bf == mn ? 1.0f + dist(rf) : 3.0f - dist(bf);
        else
            sixths = gf == mn ? 5.0f + dist(bf) : 1.0f - dist(gf);
        const uint8_t hue = RVi_ColorByte(sixths / 6.0f * 255.0f);
        // Pure red has gf == mn and dist(bf) = 1, giving 5 + 1 = 6 sixths and so 255. That is the
        // same angle as 0, and folding it keeps a single code for red.
        hsv[0] = hue == 255 ? 0 : hue;
    }
    if constexpr ((kParts & kRVi_Saturation) != 0) {
        // Both divisors are 1 at lightness 0.5, so the two formulas meet there. Neither can be 0,
        // since d > 0 keeps mx + mn strictly between 0 and 2.
        const float saturation = lightness < 0.5f ? d / (mx + mn) : d / (2.0f - mx - mn);
        hsv[1] = RVi_ColorByte(saturation * 255.0f);
    }
    if constexpr ((kParts & kRVi_Lightness) != 0)
        hsv[2] = RVi_ColorByte(lightness * 255.0f);
}

// The header only declares the template, so other source files can link just the masks
// instantiated here. Any new mask needs its own line.
template void RVi_Rgb2HsvParts<1>(uint8_t, uint8_t, uint8_t, uint8_t*);
template void RVi_Rgb2HsvParts<2>(uint8_t, uint8_t, uint8_t, uint8_t*);
template void RVi_Rgb2HsvParts<3>(uint8_t, uint8_t, uint8_t, uint8_t*);
template void RVi_Rgb2HsvParts<4>(uint8_t, uint8_t, uint8_t, uint8_t*);
template void RVi_Rgb2HsvParts<5>(uint8_t, uint8_t, uint8_t, uint8_t*);
template void RVi_Rgb2HsvParts<6>(uint8_t, uint8_t, uint8_t, uint8_t*);
template void RVi_Rgb2HsvParts<7>(uint8_t, uint8_t, uint8_t, uint8_t*);

void RV_ColorOps::Rgb2Hsv(unsigned char r, unsigned char g, unsigned char b, unsigned char* h,
                          unsigned char* s, unsigned char* v)
{
    uint8_t hsv[3];
    RVi_Rgb2HsvParts<kRVi_Hue | kRVi_Saturation | kRVi_Lightness>(r, g, b, hsv);
    *h = hsv[0];
    *s = hsv[1];
    *v = hsv[2];
}

hsv_color RV_ColorOps::Rgb2Hsv(const rgb_color& c)
{
    hsv_color out{0, 0, 0, c.a};
    Rgb2Hsv(c.r, c.g, c.b, &out.h, &out.s, &out.v);
    return out;
}

// top = l · (1 + s) below l = 0.5, else l + s − l · s; m = 2l − top; the sextant of h picks which
// channel is top, which is m and which runs between them.
void RV_ColorOps::Hsv2Rgb(unsigned char h, unsigned char s, unsigned char v, unsigned char* r,
                          unsigned char* g, unsigned char* b)
{
    // At either end of the lightness range hue and saturation have no effect, and returning the
    // byte itself avoids rounding.
    if (v == 0 || v == 255) {
        *r = *g = *b = v;
        return;
    }
    const float l = v * kByteToUnit;
    const float sf = s * kByteToUnit;
    const float hf = h * kByteToUnit;
    // Continuing the example backwards, (14, 153, 125) gives top of about 0.784 and m 0.196, which
    // are 200 and 50 again. Sextant 0 with f = 0.329 puts green at about 99.4, not the original
    // 100, because the hue was rounded to 14.
    const float top = l < 0.5f ? l * (1.0f + sf) : l + sf - l * sf;
    if (top <= 0.0f) {
        *r = *g = *b = 0;
        return;
    }
    // A hue of 255 would give 6 sixths, one past the last sextant, so it is treated as 0.
    const float sixths = h == 255 ? 0.0f : hf * 6.0f;
    int sextant = static_cast<int>(sixths);
    if (sextant > 5)
        sextant = 5;
    const float f = sixths - static_cast<float>(sextant);
    const float m = 2.0f * l - top;
    // Algebraically this is (top − m) · f. The extra division and multiplication can round
    // differently, so shortening it may change a result byte.
    const float vsf = ((top - m) / top) * top * f;
    // mid1 climbs from m to top as f grows and serves the even sextants; mid2 falls from top to m
    // and serves the odd ones. This keeps the colour continuous where sextants meet.
    const float mid1 = m + vsf;
    const float mid2 = top - vsf;

    float rf, gf, bf;
    // The cases run from red through yellow, green, cyan, blue and magenta back to red; default is
    // sextant 5.
    switch (sextant) {
        case 0:
            rf = top;
            gf = mid1;
            bf = m;
            break;
        case 1:
            rf = mid2;
            gf = top;
            bf = m;
            break;
        case 2:
            rf = m;
            gf = top;
            bf = mid1;
            break;
        case 3:
            rf = m;
            gf = mid2;
            bf = top;
            break;
        case 4:
            rf = mid1;
            gf = m;
            bf = top;
            break;
        default:
            rf = top;
            gf = m;
            bf = mid2;
            break;
    }
    *r = RVi_ColorByte(rf * 255.0f);
    *g = RVi_ColorByte(gf * 255.0f);
    *b = RVi_ColorByte(bf * 255.0f);
}

rgb_color RV_ColorOps::Hsv2Rgb(const hsv_color& c)
{
    rgb_color out{0, 0, 0, c.a};
    Hsv2Rgb(c.h, c.s, c.v, &out.r, &out.g, &out.b);
    return out;
}
