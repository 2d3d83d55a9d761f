#include "lib_quro/animkeyed.h"

#include "lib_quro/animbool.h"
#include "lib_quro/animcolor.h"
#include "lib_quro/animstring.h"
#include "lib_quro/animval.h"
#include "lib_quro/animvec2.h"
#include "lib_quro/animvec3.h"
#include "lib_quro/quro_readerror.h"
#include "rv_base/rv_iostream.h"
#include "rv_base/rv_math.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

// Map
//   Construction, storage ........ slots parallel to the base's key arrays
//   Setting values ............... SetValue, AddKey, Reset, DeleteKey, ExpandList
//   Evaluation ................... Blend (number, vectors, colour), HoldAt (boolean, string)
//   Actions ...................... SetCurFrame, InsertPose, AddPose
//   Text block ................... Save, Load

namespace {

// Actions of actions are never written; a damaged file must not nest blocks without bound.
constexpr int kMaxActionDepth = 8;

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Construction, storage
// ---------------------------------------------------------------------------------------------------

template <class T>
AnimKeyed<T>::AnimKeyed() : value(T::ToCached(T::Initial())), fValues(new Value[fCapacity]())
{
    InsertSlot(0, 0, DefaultRecord(), T::Initial());
}

template <class T>
AnimKeyed<T>::~AnimKeyed()
{}

template <class T>
void AnimKeyed<T>::CopyValuesFrom(const AnimChannel& other)
{
    const Self& source = static_cast<const Self&>(other);
    std::unique_ptr<Value[]> values(new Value[std::max(fCapacity, 1)]());
    for (int k = 0; k < fNumKeys; k++)
        values[k] = source.fValues[k];
    fValues = std::move(values);
    value = source.value;
}

template <class T>
const typename AnimKeyed<T>::Value& AnimKeyed<T>::EmptyValue()
{
    static const Value empty = T::Initial();
    return empty;
}

template <class T>
void AnimKeyed<T>::ResizeOwn(int capacity)
{
    capacity = std::max(capacity, std::max(fNumKeys, 1));
    std::unique_ptr<Value[]> values(new Value[capacity]());
    for (int k = 0; k < fNumKeys; k++)
        values[k] = std::move(fValues[k]);
    fValues = std::move(values);
    ResizeGenerics(capacity);
}

template <class T>
void AnimKeyed<T>::GrowOwn()
{
    ResizeOwn(fCapacity < 1 ? 2 : (fCapacity > INT_MAX / 2 ? INT_MAX : fCapacity * 2));
}

template <class T>
void AnimKeyed<T>::InsertSlot(int index, int frame, const InterpSetting& interp, const Value& v)
{
    if (fNumKeys >= fCapacity) {
        Value kept(v);  // v may live in the array being replaced
        GrowOwn();
        InsertSlot(index, frame, interp, kept);
        return;
    }
    for (int k = fNumKeys; k > index; k--)
        fValues[k] = std::move(fValues[k - 1]);
    fValues[index] = v;
    InsertGenerics(index, frame, interp);
}

template <class T>
void AnimKeyed<T>::RemoveSlot(int index)
{
    for (int k = index; k < fNumKeys - 1; k++)
        fValues[k] = std::move(fValues[k + 1]);
    RemoveGenerics(index);
}

template <class T>
void AnimKeyed<T>::SyncPoseRests(const Value& v)
{
    for (int i = 0; i < PoseCount(); i++) {
        Self* pose = PoseKind(i);
        if (pose->fNumKeys > 0)
            pose->fValues[0] = v;
    }
}

// Keys read from a file may come in any order; a stable sort keeps the order of equal frames.
template <class T>
void AnimKeyed<T>::SortKeysByFrame()
{
    const int n = fNumKeys;
    if (std::is_sorted(fWhen.get(), fWhen.get() + n))
        return;
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return fWhen[a] < fWhen[b]; });
    std::unique_ptr<int32_t[]> when(new int32_t[fCapacity]());
    std::unique_ptr<InterpSetting[]> interp(new InterpSetting[fCapacity]());
    std::unique_ptr<Value[]> values(new Value[fCapacity]());
    for (int k = 0; k < n; k++) {
        when[k] = fWhen[order[k]];
        interp[k] = fInterp[order[k]];
        values[k] = std::move(fValues[order[k]]);
    }
    fWhen = std::move(when);
    fInterp = std::move(interp);
    fValues = std::move(values);
}

// ---------------------------------------------------------------------------------------------------
// Setting values
// ---------------------------------------------------------------------------------------------------

template <class T>
void AnimKeyed<T>::SetValue(int frame, const Value& v)
{
    if (frame == fCurFrame)
        value = T::ToCached(v);
    if (fActivePose) {
        ActiveKind()->SetValue(frame, v);
        if (frame != 0)
            return;
    }
    SetOwnValue(frame, v);
}

template <class T>
void AnimKeyed<T>::SetValueAndFrame(int frame, const Value& v)
{
    if constexpr (T::kBlends) {
        if (!fActivePose && PoseCount() == 0 && frame == fCurFrame) {
            // SetValue's own steps without an action.
            value = T::ToCached(v);
            const int set = SetOwnValue(frame, v);
            // Blend(frame) takes key 0 where the frame is not past it, else the last key where the
            // frame is at it; with no action to play, either gives the value just set.
            const int last = fNumKeys - 1;
            if (set == 0 || (set == last && frame > fWhen[0] && frame == fWhen[last]))
                return;
            value = T::ToCached(Blend(frame));
            return;
        }
    }
    SetValue(frame, v);
    SetCurFrame(frame);
}

// A new or changed first key is mirrored into key 0 of every action.
template <class T>
int AnimKeyed<T>::SetOwnValue(int frame, const Value& v)
{
    const int n = fNumKeys;
    if (n == 0 || frame < fWhen[0]) {
        InsertSlot(0, frame, DefaultRecord(), v);
        SyncPoseRests(fValues[0]);
        return 0;
    }
    if (frame == fWhen[0]) {
        fValues[0] = v;
        SyncPoseRests(fValues[0]);
        return 0;
    }
    if (frame > fWhen[n - 1]) {
        InsertSlot(n, frame, DefaultRecord(), v);
        return n;
    }
    const int i = ClosestOwn(frame);
    if (fWhen[i] == frame) {
        fValues[i] = v;
        return i;
    }
    InsertSlot(i + 1, frame, DefaultRecord(), v);
    return i + 1;
}

template <class T>
void AnimKeyed<T>::AddKey(int frame)
{
    if (fActivePose)
        ActiveKind()->value = value;
    if (frame == fCurFrame) {
        const Value v(T::FromCached(value));
        SetValue(frame, v);
    } else {
        const Value v(EvaluateRedirected(frame));
        SetValue(frame, v);
    }
}

template <class T>
void AnimKeyed<T>::Reset(int frame)
{
    if (fActivePose) {
        ActiveKind()->Reset(frame);
        return;
    }
    const Value v(Evaluate(0));
    SetValue(frame, v);
}

template <class T>
void AnimKeyed<T>::DeleteKey(int frame)
{
    if (fActivePose) {
        ActiveKind()->DeleteKey(frame);
        return;
    }
    if (fNumKeys < 2)
        return;
    const int index = FindKeyOwn(frame);
    if (index < 0)
        return;
    RemoveSlot(index);
    if (index == 0)
        SyncPoseRests(fValues[0]);
}

template <class T>
void AnimKeyed<T>::ExpandList()
{
    if (fActivePose)
        ActiveKind()->ExpandList();
    else
        GrowOwn();
}

// ---------------------------------------------------------------------------------------------------
// Evaluation
// ---------------------------------------------------------------------------------------------------

template <class T>
typename AnimKeyed<T>::Value AnimKeyed<T>::Evaluate(int frame)
{
    if constexpr (T::kBlends)
        return Blend(frame);
    else
        return HoldAt(frame);
}

// The y of a neighbour key: a key playing an action counts with the channel's value at its frame.
template <class T>
typename AnimKeyed<T>::Value AnimKeyed<T>::NeighbourY(int index)
{
    if (fInterp[index].interpMode == INTERP_POSE)
        return Evaluate(fWhen[index]);
    return fValues[index];
}

template <class T>
void AnimKeyed<T>::AddNoise(Value& y, int frame, const InterpSetting& interp) const
{
    if constexpr (T::kBlends) {
        for (int c = 0; c < T::kNoisyComponents; c++) {
            const float yc = T::Comp(y, c);
            float z;
            if constexpr (T::kDerivedNoiseZ) {
                z = static_cast<float>(fNumKeys % 256) + 5.0f * T::Comp(fValues[fNumKeys - 1], 0);
                if (std::fabs(yc) > 0.000001f)
                    z /= yc;
            } else {
                z = T::kNoiseZ[c];
            }
            T::Comp(y, c) =
                yc + RV_Math::Noise(RV_Vector3(static_cast<float>(frame), yc, z), interp.val1, interp.val2);
        }
    }
}

// The action plays from the key: its key 0 stands for the key's value while it is evaluated at the
// action's own frame (frame - key + 1), then takes the channel's first value again.
template <class T>
typename AnimKeyed<T>::Value AnimKeyed<T>::PlayPose(Self* pose, int keyIndex, int frame)
{
    const int local = ClampToInt(static_cast<int64_t>(frame) - fWhen[keyIndex] + 1);
    if (pose->fNumKeys == 0)
        return pose->EvaluateRedirected(local);
    pose->fValues[0] = fValues[keyIndex];
    Value result = pose->EvaluateRedirected(local);
    pose->fValues[0] = fValues[0];
    return result;
}

// After the action's end the action itself blends towards the next key: a temporary key at the next
// key's place in the action's time, holding the next key's y, lives for one evaluation.
template <class T>
typename AnimKeyed<T>::Value AnimKeyed<T>::PlayPastEnd(Self* pose, int keyIndex, int frame,
                                                       const Value& nextY)
{
    const int local = ClampToInt(static_cast<int64_t>(frame) - fWhen[keyIndex] + 1);
    const int tempFrame = ClampToInt(static_cast<int64_t>(fWhen[keyIndex + 1]) - fWhen[keyIndex] + 1);
    const int n = pose->fNumKeys;
    const bool addTemp = n == 0 || tempFrame > pose->fWhen[n - 1];
    if (addTemp)
        pose->InsertSlot(n, tempFrame, DefaultRecord(), nextY);
    Value result = pose->EvaluateRedirected(local);
    if (addTemp)
        pose->RemoveSlot(pose->fNumKeys - 1);
    return result;
}

// Number, vector and colour evaluation. Cycle keys map the frame to an earlier one (at most the
// cycle key's own frame); the loop stands for that recursion, so a long chain of cycle keys cannot
// exhaust the stack.
template <class T>
typename AnimKeyed<T>::Value AnimKeyed<T>::Blend(int frame)
{
    if constexpr (!T::kBlends) {
        return EmptyValue();
    } else {
        const int n = fNumKeys;
        if (n == 0)
            return T::Initial();
        const int last = n - 1;
        for (;;) {
            if (frame <= fWhen[0])
                return fValues[0];

            if (frame > fWhen[last]) {
                const InterpSetting interp = fInterp[last];
                switch (interp.interpMode) {
                    case INTERP_NOISY: {
                        Value y = fValues[last];
                        AddNoise(y, frame, interp);
                        return y;
                    }
                    case INTERP_CYCLE:
                        frame = VirtualTime(frame, fWhen[last], CycleStart(fWhen[last], interp));
                        continue;
                    case INTERP_POSE:
                        if (Self* pose = PoseKind(interp))
                            return PlayPose(pose, last, frame);
                        return fValues[last];
                    default:
                        return fValues[last];
                }
            }

            const int i = ClosestOwn(frame);
            const InterpSetting interp = fInterp[i];
            // A key that plays an action shows the action's first playing frame, with the key's value
            // standing for the action's key 0 as on every later playing frame.
            if (fWhen[i] == frame) {
                if (interp.interpMode == INTERP_POSE) {
                    if (Self* pose = PoseKind(interp))
                        return PlayPose(pose, i, frame);
                }
                return fValues[i];
            }
            if (interp.interpMode == INTERP_STEP)
                return fValues[i];
            if (interp.interpMode == INTERP_CYCLE) {
                frame = VirtualTime(frame, fWhen[i], CycleStart(fWhen[i], interp));
                continue;
            }
            return Segment(i, frame, interp);
        }
    }
}

// Between keys i and i + 1, each float component with a shared t. Q0 .. Q3 are the neighbourhood
// (key frame, value) of the segment:
//   linear   Q1 + (Q2 - Q1) t                   ease      E = Slerp(S(t), Q1, Q2), S(u) = 3u² - 2u³
//   smooth   W = SplineInterp4(frame, Q0..Q3)   noisy     W + noise
//   ease in  E + (W - E) S(t)                   ease out  W + (E - W) S(t)
// A key playing an action plays it while it lasts, then lets the action blend to the next key.
template <class T>
typename AnimKeyed<T>::Value AnimKeyed<T>::Segment(int i, int frame, const InterpSetting& interp)
{
    if constexpr (!T::kBlends) {
        return EmptyValue();
    } else {
        int mode = interp.interpMode;
        if (mode == INTERP_POSE) {
            if (Self* pose = PoseKind(interp)) {
                const float elapsed = static_cast<float>(static_cast<int64_t>(frame) - fWhen[i]);
                if (elapsed < static_cast<float>(pose->Duration()))
                    return PlayPose(pose, i, frame);
                return PlayPastEnd(pose, i, frame, NeighbourY(i + 1));
            }
        }
        if (mode < INTERP_LINEAR || mode > INTERP_EASE_OUT || mode == INTERP_POSE)
            mode = INTERP_LINEAR;

        const float x1 = static_cast<float>(fWhen[i]);
        const float x2 = static_cast<float>(fWhen[i + 1]);
        const Value y1 = fValues[i];
        const Value y2 = NeighbourY(i + 1);
        const float t = static_cast<float>(static_cast<int64_t>(frame) - fWhen[i]) /
                        static_cast<float>(static_cast<int64_t>(fWhen[i + 1]) - fWhen[i]);
        Value out = y1;

        if (mode == INTERP_LINEAR) {
            for (int c = 0; c < T::kComponents; c++)
                T::Comp(out, c) = T::Comp(y1, c) + (T::Comp(y2, c) - T::Comp(y1, c)) * t;
            return out;
        }
        const float s = RV_Math::Slerp(t, 0.0f, 1.0f);
        if (mode == INTERP_EASE) {
            for (int c = 0; c < T::kComponents; c++)
                T::Comp(out, c) = RV_Math::Slerp(s, T::Comp(y1, c), T::Comp(y2, c));
            return out;
        }

        // For the first segment Q0 is (0, v_0); past the last key the segment is mirrored.
        const int n = fNumKeys;
        const float x0 = i >= 1 ? static_cast<float>(fWhen[i - 1]) : 0.0f;
        const Value y0 = i >= 1 ? NeighbourY(i - 1) : fValues[0];
        float x3;
        Value y3;
        if (i + 2 < n) {
            x3 = static_cast<float>(fWhen[i + 2]);
            y3 = NeighbourY(i + 2);
        } else {
            const int64_t mirror = 2 * static_cast<int64_t>(fWhen[i + 1]) - fWhen[i];
            x3 = static_cast<float>(mirror);
            y3 = fInterp[i + 1].interpMode == INTERP_POSE ? Blend(ClampToInt(mirror)) : fValues[i + 1];
        }

        const float fx = static_cast<float>(frame);
        for (int c = 0; c < T::kComponents; c++) {
            const float a = T::Comp(y1, c);
            const float b = T::Comp(y2, c);
            const float w = RV_Math::SplineInterp4(fx, RV_Vector2(x0, T::Comp(y0, c)), RV_Vector2(x1, a),
                                                   RV_Vector2(x2, b), RV_Vector2(x3, T::Comp(y3, c)));
            float r = w;
            if (mode == INTERP_EASE_IN) {
                const float e = RV_Math::Slerp(s, a, b);
                r = e + (w - e) * s;
            } else if (mode == INTERP_EASE_OUT) {
                const float e = RV_Math::Slerp(s, a, b);
                r = w + (e - w) * s;
            }
            T::Comp(out, c) = r;
        }
        if (mode == INTERP_NOISY)
            AddNoise(out, frame, interp);
        return out;
    }
}

// Boolean and string evaluation: always a stored key value (of this channel or of an action), so
// the result stays put until the channel changes.
template <class T>
const typename AnimKeyed<T>::Value& AnimKeyed<T>::HoldAt(int frame)
{
    const int n = fNumKeys;
    if (n == 0)
        return EmptyValue();
    const int last = n - 1;
    for (;;) {  // cycles map to earlier frames, as in Blend
        if (frame <= fWhen[0])
            return fValues[0];

        if (frame > fWhen[last]) {
            const InterpSetting& interp = fInterp[last];
            if (interp.interpMode == INTERP_CYCLE) {
                frame = VirtualTime(frame, fWhen[last], CycleStart(fWhen[last], interp));
                continue;
            }
            if (interp.interpMode == INTERP_POSE) {
                if (Self* pose = PoseKind(interp))
                    return HoldPlay(pose, last, frame);
            }
            return fValues[last];
        }

        const int i = ClosestOwn(frame);
        const InterpSetting& interp = fInterp[i];
        if (interp.interpMode == INTERP_POSE) {
            if (Self* pose = PoseKind(interp))
                return HoldPlay(pose, i, frame);
        }
        if (fWhen[i] != frame && interp.interpMode == INTERP_CYCLE) {
            frame = VirtualTime(frame, fWhen[i], CycleStart(fWhen[i], interp));
            continue;
        }
        return fValues[i];
    }
}

// While an action plays from key i its key 0 stands for the key's value: a result that is the
// action's key 0 is the key's own value.
template <class T>
const typename AnimKeyed<T>::Value& AnimKeyed<T>::HoldPlay(Self* pose, int keyIndex, int frame)
{
    const int local = ClampToInt(static_cast<int64_t>(frame) - fWhen[keyIndex] + 1);
    Self* inner = pose->Inner();
    const Value& result = inner->HoldAt(local);
    if (inner == pose && pose->fNumKeys > 0 && &result == &pose->fValues[0])
        return fValues[keyIndex];
    return result;
}

// ---------------------------------------------------------------------------------------------------
// Current frame and actions
// ---------------------------------------------------------------------------------------------------

template <class T>
void AnimKeyed<T>::SetCurFrame(int frame)
{
    AnimChannel::SetCurFrame(frame);
    if (fActivePose)
        value = ActiveKind()->value;
    else if constexpr (T::kBlends)
        value = T::ToCached(Blend(frame));
    else
        value = HoldAt(frame);
}

template <class T>
void AnimKeyed<T>::InsertPose(const char* name, int frame)
{
    Self* source = this;
    if (name && *name) {
        const int i = FindPose(name);
        if (i < 0)
            return;
        source = PoseKind(i);
    }
    Self* target = fActivePose ? ActiveKind() : this;
    RedirectionOff off(this);

    const int duration = source->Duration();
    if (duration <= 0)
        return;

    // The source may be the target itself: its keys are taken before anything changes.
    struct Copied {
        int frame;
        InterpSetting interp;
        Value v;
    };
    std::vector<Copied> keys;
    keys.reserve(source->fNumKeys > 1 ? source->fNumKeys - 1 : 0);
    for (int k = 1; k < source->fNumKeys; k++) {
        const int f = source->fWhen[k];
        keys.push_back(Copied{f, source->fInterp[k], source->EvaluateRedirected(f)});
    }

    const int64_t firstCleared = static_cast<int64_t>(frame) + 1;
    const int64_t lastCleared = static_cast<int64_t>(frame) + duration - 2;
    for (int k = target->fNumKeys - 1; k >= 0; k--) {
        if (k >= target->fNumKeys)
            continue;
        const int f = target->fWhen[k];
        if (f >= firstCleared && f <= lastCleared)
            target->DeleteKey(f);
    }

    if (frame >= 2 && duration >= 2)
        target->AddKey(frame - 1);

    for (const Copied& key : keys) {
        const int f = ClampToInt(static_cast<int64_t>(key.frame) + frame - 1);
        target->SetValue(f, key.v);
        target->SetKeyInterp(f, key.interp);
    }
}

template <class T>
float AnimKeyed<T>::AddPose(const char* name, int frame, float weight)
{
    if constexpr (!T::kBlends) {
        return AnimChannel::AddPose(name, frame, weight);
    } else {
        Self* source = this;
        if (name && *name) {
            const int i = FindPose(name);
            if (i < 0)
                return 0.0f;
            source = PoseKind(i);
        }
        Self* target = fActivePose ? ActiveKind() : this;
        RedirectionOff off(this);

        if (source->Duration() <= 0)
            return 0.0f;

        auto weighted = [weight](const Value& current, const Value& added) {
            Value sum = current;
            for (int c = 0; c < T::kComponents; c++)
                T::Comp(sum, c) = T::Comp(current, c) + weight * T::Comp(added, c);
            return sum;
        };

        if (source == this) {
            const Value sum = weighted(target->EvaluateRedirected(frame), Evaluate(0));
            target->SetValue(frame, sum);
            return weight;
        }
        if (source->fNumKeys < 2)
            return 0.0f;

        std::vector<std::pair<int, Value>> keys;
        keys.reserve(source->fNumKeys - 1);
        for (int k = 1; k < source->fNumKeys; k++) {
            const int f = source->fWhen[k];
            keys.emplace_back(f, source->EvaluateRedirected(f));
        }
        for (const auto& key : keys) {
            const int f = ClampToInt(static_cast<int64_t>(key.first) + frame - 1);
            const Value sum = weighted(target->EvaluateRedirected(f), key.second);
            target->SetValue(f, sum);
        }
        return weight;
    }
}

// ---------------------------------------------------------------------------------------------------
// Text block
// ---------------------------------------------------------------------------------------------------

// At the stream's depth d:
//   d      [
//   d+1    keys <count>
//   d+2    <frame> <mode> <val1> <val2> <value column>      one line per key
//   d+1    actions <count>                                  only with actions, one of them not empty
//   d+2    "<name>"  followed by the action's block at d+2  per action
//   d      ]
template <class T>
void AnimKeyed<T>::Save(RV_IoStream* stream, bool withActions)
{
    if (!stream)
        return;
    if (fNumKeys > 0)
        SyncPoseRests(fValues[0]);
    bool anyPlays = false;
    for (int i = 0; i < PoseCount(); i++) {
        if (PoseKind(i)->Duration() > 0)
            anyPlays = true;
    }

    stream->Indent();
    stream->WriteString("[");
    stream->Newline();
    stream->PushIndent();
    stream->Indent();
    stream->WriteString("keys ");
    stream->WriteInt(fNumKeys);
    stream->Newline();
    stream->PushIndent();
    for (int k = 0; k < fNumKeys; k++) {
        const InterpSetting& interp = fInterp[k];
        stream->Indent();
        stream->WriteInt(fWhen[k]);
        stream->Space();
        stream->WriteInt(interp.interpMode);
        stream->Space();
        stream->WriteFloat(interp.val1);
        stream->Space();
        stream->WriteFloat(interp.val2);
        stream->Space();
        T::WriteColumn(stream, fValues[k]);
        stream->Newline();
    }
    if (withActions && PoseCount() > 0 && anyPlays) {
        stream->PopIndent();
        stream->Indent();
        stream->WriteString("actions ");
        stream->WriteInt(PoseCount());
        stream->Newline();
        stream->PushIndent();
        for (int i = 0; i < PoseCount(); i++) {
            stream->Indent();
            stream->WriteQuoteString(PoseName(i));
            stream->Newline();
            PoseKind(i)->Save(stream, false);
        }
    }
    stream->PopIndent();
    stream->PopIndent();
    stream->Indent();
    stream->WriteString("]");
    stream->Newline();
}

template <class T>
bool AnimKeyed<T>::Load(RV_IoStream* stream, bool)
{
    return LoadBlock(stream, 0);
}

// Token based: line breaks and indentation carry no meaning. "]" or the end of the data ends the
// block. After a fault the channel keeps at most its first key and no actions.
template <class T>
bool AnimKeyed<T>::LoadBlock(RV_IoStream* stream, int depth)
{
    DeleteAllPoses();
    fNumKeys = 1;

    bool ok = stream != nullptr;
    while (ok) {
        const char* word = stream->Read();
        if (!word || !*word || std::strcmp(word, "]") == 0)
            break;
        if (std::strcmp(word, "[") == 0)
            continue;
        if (std::strcmp(word, "keys") == 0)
            ok = ReadKeys(stream);
        else if (std::strcmp(word, "actions") == 0)
            ok = ReadActions(stream, depth);
        else if (!T::kSkipUnknownWords)
            ok = QuroUnknownKeyword(stream, word);
    }

    if (ok) {
        if (fNumKeys > 0)
            SyncPoseRests(fValues[0]);
    } else {
        if (fNumKeys > 1)
            fNumKeys = 1;
        DeleteAllPoses();
    }
    SetCurFrame(fCurFrame);
    return ok;
}

// A count is checked against the bytes left: every key needs at least one separator and one byte
// per token.
template <class T>
bool AnimKeyed<T>::ReadKeys(RV_IoStream* stream)
{
    int count;
    if (!stream->ReadInt(&count) || count < 0)
        return QURO_READ_ERROR(stream);
    const int64_t remaining =
        std::max<int64_t>(0, static_cast<int64_t>(stream->FileSize()) - stream->FilePos());
    if (static_cast<int64_t>(count) * (2 * (4 + T::kColumnTokens)) > remaining)
        return QURO_READ_ERROR(stream);

    if (fNumKeys > 1)
        fNumKeys = 1;
    if (count > fCapacity)
        ResizeOwn(count);

    const bool oldCycles = stream->Version() <= 15;
    for (int k = 0; k < count; k++) {
        int frame;
        int mode;
        float val1;
        float val2;
        Value v{};
        if (!stream->ReadInt(&frame) || !stream->ReadInt(&mode) || !stream->ReadFloat(&val1) ||
            !stream->ReadFloat(&val2) || !T::ReadColumn(stream, &v))
            return QURO_READ_ERROR(stream);
        // Old documents stored cycle targets one frame earlier and lengths one frame longer.
        if (mode == INTERP_CYCLE && oldCycles) {
            if (val2 > -0.000001f)
                val2 += 1.0f;
            else
                val1 -= 1.0f;
        }
        fWhen[k] = frame;
        fInterp[k] = InterpSetting{mode, val1, val2};
        fValues[k] = std::move(v);
    }
    fNumKeys = count;
    SortKeysByFrame();
    return true;
}

template <class T>
bool AnimKeyed<T>::ReadActions(RV_IoStream* stream, int depth)
{
    int count;
    if (!stream->ReadInt(&count) || count < 0)
        return QURO_READ_ERROR(stream);
    // Every action needs at least its quoted name and a separator.
    const int64_t remaining =
        std::max<int64_t>(0, static_cast<int64_t>(stream->FileSize()) - stream->FilePos());
    if (static_cast<int64_t>(count) * 3 > remaining)
        return QURO_READ_ERROR(stream);
    if (count > 0 && depth >= kMaxActionDepth)
        return QURO_READ_ERROR(stream);

    for (int k = 0; k < count; k++) {
        auto* pose = static_cast<Self*>(NewChannelOfKind(T::kChannelType));
        fPoseList.Add(pose);
        RV_String name;
        if (!stream->ReadQuoteString(&name))
            return QURO_READ_ERROR(stream);
        pose->fName = name;
        if (!pose->LoadBlock(stream, depth + 1))
            return QURO_READ_ERROR(stream);
    }
    return true;
}

template class AnimKeyed<AnimValTraits>;
template class AnimKeyed<AnimVec2Traits>;
template class AnimKeyed<AnimColorTraits>;
template class AnimKeyed<AnimBoolTraits>;
template class AnimKeyed<AnimStringTraits>;
template class AnimKeyed<AnimVec3Traits>;
