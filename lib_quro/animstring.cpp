#include "lib_quro/animstring.h"

#include "rv_base/rv_iostream.h"

#include <climits>
#include <cstring>

void AnimStringTraits::WriteColumn(RV_IoStream* stream, const RV_String& v)
{
    stream->WriteQuoteString(v);
}

bool AnimStringTraits::ReadColumn(RV_IoStream* stream, RV_String* v)
{
    return stream->ReadQuoteString(v);
}

// On the innermost channel, with i the key at or before the frame:
//   key i plays an action: the run of equal evaluated strings around the frame is scanned frame by
//     frame, back to key i and forward up to the last key (200 frames when the frame is at or after
//     it); from is the run's string, to the string after it, t the frame's place in the run;
//   key i cycles: the frame is mapped into the cycle and the keys around the mapped frame are used;
//   otherwise: the stored strings of keys i and i + 1, t = (frame - k_i) / (k_(i+1) - k_i); at or
//     after the last key both are key i and t is 0.
// Evaluated strings stay valid while the channel is unchanged, so they are compared in place.
void AnimString::GetInterp(int frame, RV_String& from, RV_String& to, float& t)
{
    from = "";
    to = "";
    t = 0.0f;
    auto* ch = static_cast<AnimString*>(Inner());
    const int n = ch->fNumKeys;
    if (n == 0)
        return;
    const int i = ch->ClosestOwn(frame);
    const InterpSetting interp = ch->fInterp[i];
    const int keyFrame = ch->fWhen[i];

    if (interp.interpMode == INTERP_POSE) {
        const char* current = GetValue(frame);
        int r = frame;
        while (r > keyFrame && std::strcmp(GetValue(r - 1), current) == 0)
            r--;
        const char* fromText = GetValue(r);
        const int lastKey = ch->fWhen[n - 1];
        const int limit = lastKey > frame ? lastKey : (frame > INT_MAX - 201 ? INT_MAX - 1 : frame + 200);
        int j = frame;
        while (j <= limit && std::strcmp(GetValue(j), fromText) == 0)
            j++;
        from = fromText;
        to = GetValue(j);
        t = static_cast<float>(static_cast<int64_t>(frame) - r) /
            static_cast<float>(static_cast<int64_t>(j) - r);
        return;
    }

    if (interp.interpMode == INTERP_CYCLE) {
        const int mapped = VirtualTime(frame, keyFrame, CycleStart(keyFrame, interp));
        const int j = ch->ClosestOwn(mapped);
        const int fromFrame = ch->fWhen[j];
        const int toFrame = j + 1 < n ? ch->fWhen[j + 1] : fromFrame;
        from = GetValue(fromFrame);
        to = GetValue(toFrame);
        t = toFrame == fromFrame ? 1.0f
                                 : static_cast<float>(static_cast<int64_t>(mapped) - fromFrame) /
                                       static_cast<float>(static_cast<int64_t>(toFrame) - fromFrame);
        return;
    }

    from = ch->fValues[i];
    if (n < 2 || frame >= ch->fWhen[n - 1]) {
        to = ch->fValues[i];
        return;
    }
    to = ch->fValues[i + 1];
    t = static_cast<float>(static_cast<int64_t>(frame) - keyFrame) /
        static_cast<float>(static_cast<int64_t>(ch->fWhen[i + 1]) - keyFrame);
}
