// AnimVec3: the keyframed 3D vector channel; each component follows the number channel's rules. Its
// reader skips words it does not know. Owns its keys, values and actions.
#pragma once

#include "lib_quro/animkeyed.h"
#include "rv_base/rv_vector.h"

struct AnimVec3Traits {
    using Value = RV_Vector3;
    using Cached = RV_Vector3;
    static constexpr int kChannelType = CHANNEL_VEC3;
    static constexpr bool kBlends = true;
    static constexpr int kComponents = 3;
    static constexpr int kNoisyComponents = 3;
    static constexpr bool kDerivedNoiseZ = false;
    static constexpr float kNoiseZ[3] = {0.0f, 6.3456f, -3.2345f};
    static constexpr int kColumnTokens = 3;
    static constexpr bool kSkipUnknownWords = true;

    static RV_Vector3 Initial() { return RV_Vector3(0.0f, 0.0f, 0.0f); }
    static const RV_Vector3& ToCached(const RV_Vector3& v) { return v; }
    static const RV_Vector3& FromCached(const RV_Vector3& v) { return v; }
    static float& Comp(RV_Vector3& v, int c) { return c == 0 ? v.x : (c == 1 ? v.y : v.z); }
    static float Comp(const RV_Vector3& v, int c) { return c == 0 ? v.x : (c == 1 ? v.y : v.z); }
    static void WriteColumn(RV_IoStream* stream, const RV_Vector3& v);
    static bool ReadColumn(RV_IoStream* stream, RV_Vector3* v);
};

extern template class AnimKeyed<AnimVec3Traits>;

class AnimVec3 : public AnimKeyed<AnimVec3Traits> {
public:
    AnimVec3() {}

    RV_Vector3 GetValue(int frame) { return EvaluateRedirected(frame); }
};
