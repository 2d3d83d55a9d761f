/*
 * Keeps keyframes in three parallel arrays (frames, modes, values), the first two in AnimChannel
 * and the values in the AnimKeys template. Load fills them from legacy text after checking the
 * announced count against the bytes left. Get maps a frame into the cycle, then returns a stored
 * value or hands the segment around that frame to Blend, which works on one float component at a
 * time through the traits. Save first turns a cycle into two ordinary keys, then writes the block.
 * The arrays must grow together and share one index, so code that moves a key moves all three
 * entries.
 */
#include "lib_quro_v4/animchannel.h"

#include "rv_base/rv_iostream.h"
#include "rv_base/rv_math.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace quro_v4 {

// Reads into a local string first, so the caller's text stays as it was on failure. The length
// test comes after the read: a string that is too long has already been consumed from the stream.
bool ReadLegacyQuote(RV_IoStream* stream, int bufferSize, RV_String* text)
{
    RV_String read;
    if (!stream || !stream->ReadQuoteString(&read) || read.Length() > bufferSize - 2)
        return false;
    *text = read;
    return true;
}

bool CountFits(RV_IoStream* stream, int count, int minBytes)
{
    if (!stream || count < 0)
        return false;
    // Both sides are 64-bit, so a huge count cannot overflow the product. A position past the end
    // counts as 0 bytes left, where a count of 0 still fits. With minBytes 6, 100 items need 600
    // bytes.
    const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(stream->FileSize()) - stream->FilePos());
    return static_cast<int64_t>(count) * minBytes <= left;
}

bool OpenLegacyBlock(RV_IoStream* stream, const char* begin)
{
    char word[64];
    // The buffer starts uninitialised, so it is compared only after a successful read.
    return stream && stream->ReadString(sizeof word, word) && std::strcmp(word, begin) == 0;
}

BlockStep NextBlockWord(RV_IoStream* stream, const char* end, bool* selection, char (&word)[64])
{
    for (;;) {
        if (!stream->ReadString(sizeof word, word))
            return kBlockFail;
        // The rest of a comment line is dropped unread, so an end word inside a comment does not
        // close the block.
        if (word[0] == '#') {
            if (!stream->SkipLine())
                return kBlockFail;
            continue;
        }
        if (std::strcmp(word, end) == 0)
            return kBlockEnd;
        if (std::strcmp(word, "selection") != 0)
            return kBlockWord;
        // The flag goes straight to the caller's variable and the loop reads on, so the caller's
        // own word handling need not deal with it.
        if (!stream->ReadBool(selection))
            return kBlockFail;
    }
}

// ---------------------------------------------------------------------------------------------------
// AnimChannel
// ---------------------------------------------------------------------------------------------------

AnimChannel::AnimChannel()
    : fCycleTime(0), fNumKeys(0), fCapacity(2), fWhen(new int32_t[2]()), fModes(new int32_t[2]())
{}

AnimChannel::~AnimChannel() {}

int AnimChannel::GetKeyWhen(int index) const
{
    return index >= 0 && index < fNumKeys ? fWhen[index] : 0;
}

int AnimChannel::Duration() const
{
    return fNumKeys > 0 ? fWhen[fNumKeys - 1] : 0;
}

int AnimChannel::FindKey(int frame) const
{
    for (int k = 0; k < fNumKeys; k++) {
        if (fWhen[k] == frame)
            return k;
    }
    return -1;
}

// Scanning from the back guarantees that a key following the result lies after the frame, even if
// a file listed its keys out of order. Blend and GetInterp divide by the distance between those
// two keys and rely on it being above 0.
int AnimChannel::LastKeyAtOrBefore(int frame) const
{
    for (int k = fNumKeys - 1; k >= 0; k--) {
        if (fWhen[k] <= frame)
            return k;
    }
    return -1;
}

bool AnimChannel::HasKey(int frame) const
{
    return FindKey(frame) >= 0;
}

void AnimChannel::SetKeyInterp(int frame, int mode)
{
    const int k = FindKey(frame);
    if (k >= 0)
        fModes[k] = mode;
}

int AnimChannel::GetKeyInterp(int frame) const
{
    const int k = FindKey(frame);
    return k >= 0 ? fModes[k] : kModeSmooth;
}

void AnimChannel::SetKeyInterpByID(int index, int mode)
{
    if (index >= 0 && index < fNumKeys)
        fModes[index] = mode;
}

int AnimChannel::VirtualTime(int frame) const
{
    if (frame <= 0 || fCycleTime <= 0 || frame <= fCycleTime)
        return frame;
    const int r = frame % fCycleTime;
    // Frame 0 is not part of the replayed range, so a remainder of 0 means the last frame of a
    // round: with a cycle of 12, frame 24 reads frame 12, not frame 0.
    return r == 0 ? fCycleTime : r;
}

void AnimChannel::Clear()
{
    // Only the count changes; capacity, cycle time and the array entries remain. Keys at 0, 5 and
    // 9 leave the one at 0, while keys at 5 and 9 leave none.
    if (fNumKeys > 0)
        fNumKeys = fWhen[0] == 0 ? 1 : 0;
}

// Grows frames and modes only, yet already raises fCapacity. Call it through ExpandList, which
// brings the values up to the same size.
void AnimChannel::ExpandGenericsList()
{
    const int capacity = fCapacity * 2;
    std::unique_ptr<int32_t[]> when(new int32_t[capacity]());
    std::unique_ptr<int32_t[]> modes(new int32_t[capacity]());
    std::copy(fWhen.get(), fWhen.get() + fNumKeys, when.get());
    std::copy(fModes.get(), fModes.get() + fNumKeys, modes.get());
    fWhen = std::move(when);
    fModes = std::move(modes);
    fCapacity = capacity;
}

// Leaves the values array alone, so the caller must replace that one with the same capacity, as
// Load does.
void AnimChannel::ResetGenerics(int capacity)
{
    fWhen.reset(new int32_t[capacity]());
    fModes.reset(new int32_t[capacity]());
    fCapacity = capacity;
    fNumKeys = 0;
}

// ---------------------------------------------------------------------------------------------------
// AnimKeys
// ---------------------------------------------------------------------------------------------------

template <class T>
AnimKeys<T>::AnimKeys() : fValues(new Value[2])
{
    // The base constructor made room for two keys but counted none. Entry 0 is filled here, so a
    // new channel evaluates to its initial value at any frame.
    fWhen[0] = 0;
    fModes[0] = kModeSmooth;
    fValues[0] = T::Initial();
    fNumKeys = 1;
}

template <class T>
AnimKeys<T>::~AnimKeys()
{}

template <class T>
void AnimKeys<T>::ExpandList()
{
    // ExpandGenericsList overwrites fCapacity, so the size of the present values array has to be
    // saved before the call; it bounds the copy below.
    const int old = fCapacity;
    ExpandGenericsList();
    std::unique_ptr<Value[]> values(new Value[fCapacity]);
    for (int k = 0; k < fNumKeys && k < old; k++)
        values[k] = std::move(fValues[k]);
    fValues = std::move(values);
}

template <class T>
void AnimKeys<T>::DeleteKey(int frame)
{
    const int k = FindKey(frame);
    if (k < 0)
        return;
    // Closes the gap by moving later keys down one place, which keeps their order. Deleting the
    // last remaining key is allowed; Get then returns the initial value.
    for (int j = k; j + 1 < fNumKeys; j++) {
        fWhen[j] = fWhen[j + 1];
        fModes[j] = fModes[j + 1];
        fValues[j] = std::move(fValues[j + 1]);
    }
    fNumKeys--;
}

template <class T>
void AnimKeys<T>::Set(int frame, const Value& v)
{
    int pos;
    if (fNumKeys == 0 || frame < fWhen[0]) {
        pos = 0;
    } else if (frame > fWhen[fNumKeys - 1]) {
        pos = fNumKeys;
    } else {
        // Stops at the first key after the frame. With keys at 0, 10 and 20, frame 15 gives pos 2
        // and is inserted there; frame 10 also gives pos 2, but key 1 matches, so only its value
        // is replaced.
        pos = 0;
        while (pos < fNumKeys && fWhen[pos] <= frame)
            pos++;
        if (pos > 0 && fWhen[pos - 1] == frame) {
            fValues[pos - 1] = v;
            return;
        }
    }
    if (fNumKeys >= fCapacity)
        ExpandList();
    // Runs from the end downwards, so an entry is moved before its place is overwritten.
    for (int j = fNumKeys; j > pos; j--) {
        fWhen[j] = fWhen[j - 1];
        fModes[j] = fModes[j - 1];
        fValues[j] = std::move(fValues[j - 1]);
    }
    fWhen[pos] = frame;
    fModes[pos] = kModeSmooth;
    fValues[pos] = v;
    fNumKeys++;
}

template <class T>
typename AnimKeys<T>::Value AnimKeys<T>::Get(int frame) const
{
    const int t = VirtualTime(frame);
    if (fNumKeys == 0)
        return T::Initial();
    // Outside the keys the nearest end value is held; nothing is extrapolated.
    if (fNumKeys == 1 || t <= fWhen[0])
        return fValues[0];
    if (t >= fWhen[fNumKeys - 1])
        return fValues[fNumKeys - 1];
    // Here the first key lies before t and the last after it, so 0 <= i <= fNumKeys - 2.
    const int i = LastKeyAtOrBefore(t);
    // Kinds that do not blend hold the earlier key's value until the next key is reached. A frame
    // exactly on a key returns the stored value whatever its mode.
    if (fWhen[i] == t || !T::kBlends)
        return fValues[i];
    return Blend(i, t);
}

// The segment from key i to key i + 1 at time t, one curve per component. Frame differences are
// taken in 64 bits: keys of a damaged file may lie at the ends of the int range.
template <class T>
typename AnimKeys<T>::Value AnimKeys<T>::Blend(int i, int t) const
{
    const float f0 = static_cast<float>(fWhen[i]);
    const float f1 = static_cast<float>(fWhen[i + 1]);
    const float span = static_cast<float>(static_cast<int64_t>(fWhen[i + 1]) - fWhen[i]);
    const float time = static_cast<float>(t);
    // Position within the segment, from 0 towards 1: keys at 10 and 30 with t = 15 give 5 / 20 =
    // 0.25.
    const float s = static_cast<float>(static_cast<int64_t>(t) - fWhen[i]) / span;
    // A segment that starts at frame 0 takes the mode of its end key.
    const int mode = fWhen[i] == 0 ? fModes[i + 1] : fModes[i];

    // Bool and string channels compile this too with 0 components, and an array needs at least one
    // element.
    float out[T::kComponents > 0 ? T::kComponents : 1];
    for (int c = 0; c < T::kComponents; c++) {
        const float v0 = T::Comp(fValues[i], c);
        const float v1 = T::Comp(fValues[i + 1], c);
        // The spline needs a neighbour on each side. Where there is none, a point with the end
        // key's own value stands in: at frame 0 before the first key, or one span beyond the last.
        const RV_Vector2 before =
            i >= 1 ? RV_Vector2(static_cast<float>(fWhen[i - 1]), T::Comp(fValues[i - 1], c))
                   : RV_Vector2(0.0f, v0);
        const RV_Vector2 start(f0, v0);
        const RV_Vector2 end(f1, v1);
        const RV_Vector2 after =
            i + 2 < fNumKeys ? RV_Vector2(static_cast<float>(fWhen[i + 2]), T::Comp(fValues[i + 2], c))
                             : RV_Vector2(f1 + span, v1);
        float v;
        switch (mode) {
            case kModeSmooth:
                v = RV_Math::SplineInterp4(time, before, start, end, after);
                break;
            case kModeEase:
                v = RV_Math::Slerp(s, v0, v1);
                break;
            case kModeStep:
                v = v0;
                break;
            case kModeNoisy: {
                // The noise is added to the smooth curve's value, and takes the segment's slope
                // and length as arguments.
                const float m = RV_Math::SplineInterp4(time, before, start, end, after);
                v = m + RV_Math::Noise(RV_Vector3(time, m * span, 0.0f), (v1 - v0) / span, span);
                break;
            }
            // Takes kModeLinear, kModeCycle and unknown codes. Values 4 and 8 at s = 0.25 give 5.
            default:
                v = v0 + (v1 - v0) * s;
                break;
        }
        out[c] = v;
    }
    return T::Make(out);
}

template <class T>
bool AnimKeys<T>::Get(int index, int* frame, int* mode, Value* v) const
{
    if (index < 0 || index >= fNumKeys)
        return false;
    // Callers may pass null for the parts they do not need.
    if (frame)
        *frame = fWhen[index];
    if (mode)
        *mode = fModes[index];
    if (v)
        *v = fValues[index];
    return true;
}

// A count is checked against the bytes left: a key takes a separator and a byte per token. A cycle
// time of INT_MAX could not be baked into its two keys (frame c + 1), so it marks damage.
template <class T>
bool AnimKeys<T>::Load(RV_IoStream* stream)
{
    int count;
    int cycle;
    if (!stream || !stream->ReadInt(&count) || !stream->ReadInt(&cycle))
        return false;
    // The smallest key has a frame, a mode and its value tokens at two bytes each: 6 bytes for a
    // float, 12 for a colour. Rejecting here happens before anything is allocated or changed.
    if (cycle == INT_MAX || !CountFits(stream, count, 2 * (2 + T::kLegacyTokens)))
        return false;
    // A negative cycle is stored as read; VirtualTime and Save treat it as no cycle.
    fCycleTime = cycle;
    if (count > fCapacity) {
        ResetGenerics(count);
        fValues.reset(new Value[count]);
    }
    fNumKeys = 0;
    for (int k = 0; k < count; k++) {
        int frame;
        int mode;
        Value v = T::Initial();
        if (!stream->ReadInt(&frame) || !stream->ReadInt(&mode) || !T::Read(stream, &v))
            return false;
        fWhen[k] = frame;
        fModes[k] = mode;
        fValues[k] = std::move(v);
        // Counted only once complete, so after a failure the channel holds the keys read so far,
        // along with the new cycle time.
        fNumKeys = k + 1;
    }
    return true;
}

template <class T>
void AnimKeys<T>::Save(RV_IoStream* stream)
{
    if (!stream)
        return;
    const int c = fCycleTime;
    if (c > 0) {
        // Get(c + 1) wraps to frame 1, so with a cycle of 10 the key at 11 repeats the value of
        // frame 1. The mode is set last because Set gives an inserted key kModeSmooth.
        Set(c, Get(c));
        Set(c + 1, Get(c + 1));
        SetKeyInterp(c + 1, kModeCycle);
    }
    stream->WriteString("[ keys ");
    stream->WriteInt(fNumKeys);
    stream->Space();
    for (int k = 0; k < fNumKeys; k++) {
        stream->WriteInt(fWhen[k]);
        stream->Space();
        stream->WriteInt(fModes[k]);
        stream->Space();
        // Legacy keys have no parameters to pass on, so the two fields after the mode get
        // constants that depend on the mode and on whether the channel cycles.
        if (fModes[k] == kModeNoisy) {
            stream->WriteFloat(0.01f);
            stream->Space();
            stream->WriteFloat(0.5f);
        } else {
            stream->WriteInt(-1);
            stream->Space();
            stream->WriteInt(c > 0 ? 1 : -1);
        }
        stream->Space();
        T::Write(stream, fValues[k]);
        stream->Space();
    }
    stream->WriteString("]");
    stream->Newline();
}

// ---------------------------------------------------------------------------------------------------
// The kinds' value tokens
// ---------------------------------------------------------------------------------------------------

bool ValTraits::Read(RV_IoStream* s, float* v)
{
    return s->ReadFloat(v);
}

void ValTraits::Write(RV_IoStream* s, const float& v)
{
    s->WriteFloat(v);
}

bool Vec2Traits::Read(RV_IoStream* s, RV_Vector2* v)
{
    return s->ReadVector2(v);
}

void Vec2Traits::Write(RV_IoStream* s, const RV_Vector2& v)
{
    s->WriteVector2(v);
}

bool Vec3Traits::Read(RV_IoStream* s, RV_Vector3* v)
{
    return s->ReadVector3(v);
}

void Vec3Traits::Write(RV_IoStream* s, const RV_Vector3& v)
{
    s->WriteVector3(v);
}

rgb_color ColorTraits::Make(const float* c)
{
    return rgb_color{RVi_ColorByte(c[0]), RVi_ColorByte(c[1]), RVi_ColorByte(c[2]), RVi_ColorByte(c[3])};
}

bool ColorTraits::Read(RV_IoStream* s, rgb_color* v)
{
    return s->ReadColor(v);
}

void ColorTraits::Write(RV_IoStream* s, const rgb_color& v)
{
    // The written form differs from the one Read takes: a byte of 51 goes out as 0.2. Spaces go
    // only between components, since Save adds the one after the value.
    const uint8_t parts[4] = {v.r, v.g, v.b, v.a};
    for (int i = 0; i < 4; i++) {
        if (i > 0)
            s->Space();
        s->WriteFloat(static_cast<float>(parts[i]) / 255.0f);
    }
}

bool BoolTraits::Read(RV_IoStream* s, bool* v)
{
    return s->ReadBool(v);
}

void BoolTraits::Write(RV_IoStream* s, const bool& v)
{
    s->WriteBool(v);
}

bool StringTraits::Read(RV_IoStream* s, RV_String* v)
{
    return ReadLegacyQuote(s, 256, v);
}

void StringTraits::Write(RV_IoStream* s, const RV_String& v)
{
    s->WriteQuoteString(v);
}

void AnimString::GetInterp(int frame, const char** before, const char** after, float* fraction) const
{
    *before = "";
    *after = "";
    *fraction = 0.0f;
    if (fNumKeys < 2)
        return;
    const int t = VirtualTime(frame);
    // On the first or last key itself the result is also empty; on a key between them it is that
    // key's string with fraction 0.
    if (t <= fWhen[0] || t >= fWhen[fNumKeys - 1])
        return;
    // Keys at 0, 10 and 30 with frame 15 give the strings of the last two and 5 / 20 = 0.25. The
    // pointers come from the stored strings, so use them before the keys change.
    const int i = LastKeyAtOrBefore(t);
    *before = fValues[i];
    *after = fValues[i + 1];
    *fraction = static_cast<float>(static_cast<int64_t>(t) - fWhen[i]) /
                static_cast<float>(static_cast<int64_t>(fWhen[i + 1]) - fWhen[i]);
}

// The template bodies are in this source, and the header declares these instances extern. A new
// kind needs a line in both places to link.
template class AnimKeys<ValTraits>;
template class AnimKeys<Vec2Traits>;
template class AnimKeys<Vec3Traits>;
template class AnimKeys<ColorTraits>;
template class AnimKeys<BoolTraits>;
template class AnimKeys<StringTraits>;

}  // namespace quro_v4
