// AnimVec2: the keyframed 2D vector channel (positions, offsets, scales); each component follows the
// number channel's rules. Owns its keys, values and actions.
#pragma once

#include "lib_quro/animkeyed.h"
#include "rv_base/rv_vector.h"

struct AnimVec2Traits {
    using Value = RV_Vector2;
    using Cached = RV_Vector2;
    static constexpr int kChannelType = CHANNEL_VEC2;
    static constexpr bool kBlends = true;
    static constexpr int kComponents = 2;
    // Both components take noise, so kNoiseZ needs an entry for x and one for y.
    static constexpr int kNoisyComponents = 2;
    static constexpr bool kDerivedNoiseZ = false;
    // Fixed third noise coordinates, used because kDerivedNoiseZ is off; they differ so that x and
    // y do not share one.
    static constexpr float kNoiseZ[2] = {6.3456f, -3.2345f};
    static constexpr int kColumnTokens = 2;
    static constexpr bool kSkipUnknownWords = false;

    static RV_Vector2 Initial() { return RV_Vector2(0.0f, 0.0f); }
    static const RV_Vector2& ToCached(const RV_Vector2& v) { return v; }
    static const RV_Vector2& FromCached(const RV_Vector2& v) { return v; }
    // Any c other than 0 gives y, so c must stay below kComponents. This form lets a caller write
    // one component in place.
    static float& Comp(RV_Vector2& v, int c) { return c == 0 ? v.x : v.y; }
    static float Comp(const RV_Vector2& v, int c) { return c == 0 ? v.x : v.y; }
    static void WriteColumn(RV_IoStream* stream, const RV_Vector2& v);
    static bool ReadColumn(RV_IoStream* stream, RV_Vector2* v);
};

extern template class AnimKeyed<AnimVec2Traits>;

class AnimVec2 : public AnimKeyed<AnimVec2Traits> {
public:
    AnimVec2() {}

    // Follows the active action, as the number channel does.
    RV_Vector2 GetValue(int frame) { return EvaluateRedirected(frame); }
};
