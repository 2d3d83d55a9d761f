// AnimColor: the keyframed colour channel. Keys hold float colours (components nominally 0 ... 1,
// never clamped by evaluation); the cached value is the 8-bit colour, so a key stored from it is
// quantised to steps of 1/255. Owns its keys, values and actions.
#pragma once

#include "lib_quro/animkeyed.h"
#include "rv_base/rv_colorvector.h"

struct AnimColorTraits {
    using Value = RV_ColorVector;
    using Cached = rgb_color;
    static constexpr int kChannelType = CHANNEL_COLOR;
    static constexpr bool kBlends = true;
    static constexpr int kComponents = 4;       // red, green, blue, alpha
    static constexpr int kNoisyComponents = 3;  // alpha gets no noise
    static constexpr bool kDerivedNoiseZ = false;
    static constexpr float kNoiseZ[3] = {0.0f, 6.3456f, -3.2345f};
    static constexpr int kColumnTokens = 4;
    static constexpr bool kSkipUnknownWords = false;

    static RV_ColorVector Initial() { return RV_ColorVector(0.0f, 0.0f, 0.0f, 1.0f); }
    static rgb_color ToCached(const RV_ColorVector& v) { return v.AsColorStruct(); }
    static RV_ColorVector FromCached(const rgb_color& c) { return RV_ColorVector(c); }
    static float& Comp(RV_ColorVector& v, int c)
    {
        return c == 0 ? v.r : (c == 1 ? v.g : (c == 2 ? v.b : v.a));
    }
    static float Comp(const RV_ColorVector& v, int c)
    {
        return c == 0 ? v.r : (c == 1 ? v.g : (c == 2 ? v.b : v.a));
    }
    static void WriteColumn(RV_IoStream* stream, const RV_ColorVector& v);
    static bool ReadColumn(RV_IoStream* stream, RV_ColorVector* v);
};

extern template class AnimKeyed<AnimColorTraits>;

class AnimColor : public AnimKeyed<AnimColorTraits> {
public:
    AnimColor() {}

    using AnimKeyed::SetValue;
    // The 8-bit colour as a float colour (each byte / 255).
    void SetValue(int frame, rgb_color c) { AnimKeyed::SetValue(frame, RV_ColorVector(c)); }
    RV_ColorVector GetValue(int frame) { return EvaluateRedirected(frame); }
};
