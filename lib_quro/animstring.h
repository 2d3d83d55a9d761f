// AnimString: the keyframed text channel (for example the visible child of a switch layer). Between
// keys it holds the key before the frame. Owns the strings of its keys and its actions.
#pragma once

#include "lib_quro/animkeyed.h"
#include "rv_base/rv_string.h"

struct AnimStringTraits {
    using Value = RV_String;
    using Cached = RV_String;
    static constexpr int kChannelType = CHANNEL_STRING;
    static constexpr bool kBlends = false;
    static constexpr int kColumnTokens = 1;
    static constexpr bool kSkipUnknownWords = false;

    static RV_String Initial() { return RV_String(); }
    static const RV_String& ToCached(const RV_String& v) { return v; }
    static const RV_String& FromCached(const RV_String& v) { return v; }
    static void WriteColumn(RV_IoStream* stream, const RV_String& v);
    static bool ReadColumn(RV_IoStream* stream, RV_String* v);
};

extern template class AnimKeyed<AnimStringTraits>;

class AnimString : public AnimKeyed<AnimStringTraits> {
public:
    AnimString() {}

    // Copies the text into the key (null keys the empty string).
    void SetValue(int frame, const char* text) { AnimKeyed::SetValue(frame, RV_String(text)); }
    // Text held by the channel (a key of the channel or of one of its actions, or a constant empty
    // string); it stays valid until the channel is changed, evaluating again does not move it.
    const char* GetValue(int frame) { return HoldRedirected(frame); }
    // The two strings around the frame and how far the frame lies between them (see animstring.cpp).
    void GetInterp(int frame, RV_String& from, RV_String& to, float& t);
};
