// AnimBool: the keyframed flag channel (visibility and the like). Between keys it holds the key before
// the frame; cycle keys and action references work as for numbers. Owns its keys, values and actions.
#pragma once

#include "lib_quro/animkeyed.h"

struct AnimBoolTraits {
    using Value = bool;
    using Cached = bool;
    static constexpr int kChannelType = CHANNEL_BOOL;
    static constexpr bool kBlends = false;
    static constexpr int kColumnTokens = 1;
    static constexpr bool kSkipUnknownWords = false;

    static bool Initial() { return false; }
    static bool ToCached(bool v) { return v; }
    static bool FromCached(bool v) { return v; }
    static void WriteColumn(RV_IoStream* stream, const bool& v);
    static bool ReadColumn(RV_IoStream* stream, bool* v);
};

extern template class AnimKeyed<AnimBoolTraits>;

class AnimBool : public AnimKeyed<AnimBoolTraits> {
public:
    AnimBool() {}

    bool GetValue(int frame) { return HoldRedirected(frame); }
};
