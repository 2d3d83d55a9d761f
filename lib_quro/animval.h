// AnimVal: the keyframed number channel (widths, angles, opacities, scales). Owns its keys, values
// and actions (see AnimKeyed and AnimChannel).
#pragma once

#include "lib_quro/animkeyed.h"

struct AnimValTraits {
    using Value = float;
    using Cached = float;
    static constexpr int kChannelType = CHANNEL_VAL;
    static constexpr bool kBlends = true;
    static constexpr int kComponents = 1;
    static constexpr int kNoisyComponents = 1;
    // The noise point's third coordinate is (key count mod 256) + 5 * last key value, divided by the
    // value being noised when that is not 0.
    static constexpr bool kDerivedNoiseZ = true;
    static constexpr int kColumnTokens = 1;
    static constexpr bool kSkipUnknownWords = false;

    static float Initial() { return 0.0f; }
    static float ToCached(float v) { return v; }
    static float FromCached(float v) { return v; }
    static float& Comp(float& v, int) { return v; }
    static float Comp(const float& v, int) { return v; }
    static void WriteColumn(RV_IoStream* stream, const float& v);
    static bool ReadColumn(RV_IoStream* stream, float* v);
};

extern template class AnimKeyed<AnimValTraits>;

class AnimVal : public AnimKeyed<AnimValTraits> {
public:
    AnimVal() {}

    // The value at a frame, following the active action. Evaluating through an action changes the
    // action for the duration of the call.
    float GetValue(int frame) { return EvaluateRedirected(frame); }
};
