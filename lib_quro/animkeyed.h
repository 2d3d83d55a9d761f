// AnimKeyed<Traits>: what the six channel kinds share on top of AnimChannel: one value per key
// (parallel to the key arrays, same capacity), the cached value at the current frame, value setting,
// evaluation in the nine interpolation modes, action playback and copying, and the channel text
// block. Owns its value array. The kinds (animval.h, animvec2.h, ...) supply the Traits:
//
//   Value, Cached            key value type and the type of the public `value`
//   kChannelType             the type code
//   kBlends                  true: interpolated per float component (number, vectors, colour);
//                            false: holding kinds (boolean, string) that give the key before the frame
//   kComponents, Comp(v, c)  the float components of a blended value
//   kNoisyComponents         components that get noise (the colour's alpha does not)
//   kDerivedNoiseZ, kNoiseZ  third noise coordinate: derived from the keys (number) or fixed per component
//   kColumnTokens            tokens of the value column in the text block
//   kSkipUnknownWords        the reader skips words it does not know instead of failing
//   Initial()                value of a new channel's key and the result without keys
//   ToCached, FromCached     conversions between Value and Cached
//   WriteColumn, ReadColumn  the value column of a key line
//
// Members are defined in animkeyed.cpp and instantiated there once per kind.
#pragma once

#include "lib_quro/animchannel.h"

template <class Traits>
class AnimKeyed : public AnimChannel {
public:
    using Value = typename Traits::Value;
    using Cached = typename Traits::Cached;

    AnimKeyed();  // one key at frame 0 holding Initial()
    ~AnimKeyed() override;
    // An independent copy (AnimChannel::operator=).
    AnimKeyed& operator=(const AnimKeyed& other)
    {
        AnimChannel::operator=(other);
        return *this;
    }

    int ChannelType() const override { return Traits::kChannelType; }
    bool Load(RV_IoStream* stream, bool unused) override;
    void Save(RV_IoStream* stream, bool withActions) override;
    void SetCurFrame(int frame) override;
    void AddKey(int frame) override;
    void Reset(int frame) override;
    void DeleteKey(int frame) override;
    void InsertPose(const char* name, int frame) override;
    float AddPose(const char* name, int frame, float weight) override;
    void ExpandList() override;

    // Sets the value at a frame. At the current frame `value` follows. With an action active the
    // action is set, and at frame 0 the channel itself too; key 0 of every action follows the
    // channel's first key. New keys get the default record.
    void SetValue(int frame, const Value& v);
    // SetValue(frame, v), then SetCurFrame(frame), to the same state: where no action plays and
    // the key set is the first or the last at the current frame, that key is what the frame shows,
    // and it is not evaluated again (a drag keys every point of a layer each move).
    void SetValueAndFrame(int frame, const Value& v);
    // Asks the processor for the key arrays ahead of a walk over many channels.
    void PrefetchKeys() const
    {
        AnimChannel::PrefetchKeys();
        __builtin_prefetch(fValues.get());
    }

    // The value at the current frame: refreshed by SetCurFrame, SetValue at the current frame and
    // Load; stored as a key by AddKey(CurFrame()) and StoreValue().
    Cached value;

protected:
    using Self = AnimKeyed<Traits>;

    void CopyValuesFrom(const AnimChannel& other) override;

    Self* Inner() { return static_cast<Self*>(Innermost()); }
    Self* ActiveKind() { return static_cast<Self*>(fActivePose); }
    Self* PoseKind(int i) { return static_cast<Self*>(Pose(i)); }
    Self* PoseKind(const InterpSetting& interp) { return static_cast<Self*>(PoseOfRecord(interp)); }

    // The value at a frame following the active action (GetValue of the kinds).
    Value EvaluateRedirected(int frame) { return Inner()->Evaluate(frame); }
    // Holding kinds: a reference to a key value (or the constant empty value) that stays valid
    // until the channel is changed.
    const Value& HoldRedirected(int frame) { return Inner()->HoldAt(frame); }

    // Evaluation of this channel itself (no redirection).
    Value Evaluate(int frame);
    const Value& HoldAt(int frame);

    static const Value& EmptyValue();

private:
    Value Blend(int frame);
    Value Segment(int index, int frame, const InterpSetting& interp);
    Value NeighbourY(int index);
    Value PlayPose(Self* pose, int keyIndex, int frame);
    Value PlayPastEnd(Self* pose, int keyIndex, int frame, const Value& nextY);
    const Value& HoldPlay(Self* pose, int keyIndex, int frame);
    void AddNoise(Value& y, int frame, const InterpSetting& interp) const;

    // The index of the key it set.
    int SetOwnValue(int frame, const Value& v);
    void SyncPoseRests(const Value& v);  // key 0 of every action takes v
    void InsertSlot(int index, int frame, const InterpSetting& interp, const Value& v);
    void RemoveSlot(int index);
    void GrowOwn();
    void ResizeOwn(int capacity);
    void SortKeysByFrame();

    bool LoadBlock(RV_IoStream* stream, int depth);
    bool ReadKeys(RV_IoStream* stream);
    bool ReadActions(RV_IoStream* stream, int depth);

protected:
    std::unique_ptr<Value[]> fValues;  // owns fCapacity values, parallel to fWhen
};
