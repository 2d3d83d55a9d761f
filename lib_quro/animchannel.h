// AnimChannel: the base of the six keyframed channel kinds. Holds the key frames (ascending), one
// interpolation record per key, the current frame, the channel's name and its named actions; the
// values live in the kinds (AnimKeyed). Owns its key arrays and its actions (channels of the same
// kind); fActivePose borrows one of those actions.
//
// Redirection: while an action is active, key queries and edits work on the innermost channel (the
// active action) instead of the channel itself; action management always works on the channel
// itself. Frames are integers; a float parameter used as a frame or index is rounded half away from
// zero (RoundToInt).
#pragma once

#include "rv_base/rv_arraylist.h"
#include "rv_base/rv_string.h"

#include <cstdint>
#include <memory>

class RV_IoStream;

// Interpolation mode of the segment that starts at a key (InterpSetting::interpMode). A code above 8
// behaves as linear.
enum {
    INTERP_LINEAR = 0,
    INTERP_SMOOTH = 1,
    INTERP_EASE = 2,
    INTERP_STEP = 3,
    INTERP_NOISY = 4,  // val1 noise amplitude, val2 noise scale
    INTERP_CYCLE = 5,  // val1 frames to cycle back; val2 absolute start frame when >= 0
    INTERP_POSE = 6,   // val1 index of the action played from this key; val2 -1
    INTERP_EASE_IN = 7,
    INTERP_EASE_OUT = 8
};

// Channel type codes returned by ChannelType().
enum {
    CHANNEL_UNKNOWN = 0,
    CHANNEL_VAL = 1,
    CHANNEL_VEC2 = 2,
    CHANNEL_COLOR = 3,
    CHANNEL_BOOL = 4,
    CHANNEL_STRING = 5,
    CHANNEL_VEC3 = 6
};

struct InterpSetting {
    int32_t interpMode;
    float val1;
    float val2;
};

class AnimChannel {
public:
    // No keys, capacity 2, current frame 0, no actions; the kinds key frame 0 in their constructors.
    AnimChannel();
    virtual ~AnimChannel();  // deletes the actions
    AnimChannel(const AnimChannel&) = delete;
    // Makes this channel an independent copy of a channel of the same kind: current frame, keys with
    // their records and values, current value and the actions (with the active one). The name stays.
    // A channel of another kind changes nothing.
    AnimChannel& operator=(const AnimChannel& other);

    // ---- Virtual operations (the kinds override them; the boolean and string kinds keep AddPose) ----

    virtual int ChannelType() const { return CHANNEL_UNKNOWN; }
    // Reads / writes the channel text block; the base reads and writes nothing.
    virtual bool Load(RV_IoStream* stream, bool unused);
    virtual void Save(RV_IoStream* stream, bool withActions);
    // Passes the frame to the active action, then stores it; the kinds then refresh their value.
    virtual void SetCurFrame(int frame);
    // Keys the value the channel has at the frame (the cached value at the current frame).
    virtual void AddKey(int frame);
    // Keys the value of frame 0 at the frame.
    virtual void Reset(int frame);
    // Removes the key exactly at the frame; the last key is never removed.
    virtual void DeleteKey(int frame);
    // Copies an action's keys into the channel from the frame on (the kinds implement it).
    virtual void InsertPose(const char* name, int frame);
    // Adds an action's values onto the channel with a weight; returns the weight used. The base
    // copies the action (InsertPose) and returns 0.
    virtual float AddPose(const char* name, int frame, float weight);
    // Doubles the capacity of the key arrays.
    virtual void ExpandList();

    // Keys the cached value at the channel's own current frame: AddKey(fCurFrame).
    void StoreValue();

    // ---- Key queries and edits (innermost channel) ----

    int CountKeys() const;
    int CurFrame() const;
    // Index of the last key at or before the frame; 0 before the first key or without keys.
    int GetClosestKeyID(int frame) const;
    bool HasKey(int frame) const;
    int GetKeyWhen(int id) const;
    // Moves a key only strictly between its neighbours' frames, so keys never change order.
    void SetKeyWhen(int id, int frame);
    // Replace the record of the key exactly at the frame; nothing without a key there.
    void SetKeyInterp(int frame, int mode, float val1, float val2);
    void SetKeyInterp(int frame, const InterpSetting& interp);
    // The record of the key exactly at the frame, else the default record.
    void GetKeyInterp(int frame, InterpSetting& interp) const;
    void GetKeyInterp(int frame, int* mode, float* val1, float* val2) const;  // null pointers skipped
    int GetKeyInterpMode(int frame) const;
    // By key index; an index out of range prints "AnimChannel:<operation> - out of range".
    void GetKeyInterpByID(int id, InterpSetting& interp) const;
    void GetKeyInterpByID(int id, int* mode, float* val1, float* val2) const;
    int GetKeyInterpModeByID(int id) const;  // 1 out of range
    void SetKeyInterpByID(int id, const InterpSetting& interp);
    void SetKeyInterpByID(int id, int mode, float val1, float val2);
    // Frame of the last key (0 without keys), extended by the played action's length when the last
    // key plays one.
    int Duration() const;
    // The frame a cycle key at keyFrame replays for a later frame: start, start + 1, ..., keyFrame,
    // then start again; keyFrame when start >= keyFrame.
    static int VirtualTime(int frame, int keyFrame, int start);
    // Start frame of a cycle key: round(val2) when val2 > -1e-6, else keyFrame - round(val1).
    static int CycleStart(int keyFrame, const InterpSetting& interp);
    // Reduces the channel to one key at the frame, holding the first key's value (the cached value
    // when the frame is the current frame).
    void Clear(int frame);

    // ---- Actions (the channel itself) ----

    int PoseCount() const { return fPoseList.Count(); }
    // Asks the processor for the key frames and records ahead of a walk over many channels.
    void PrefetchKeys() const
    {
        __builtin_prefetch(fWhen.get());
        __builtin_prefetch(fInterp.get());
    }
    AnimChannel* Pose(int i) const;     // null out of range
    const char* PoseName(int i) const;  // null out of range
    const char* ActivePose() const;     // null when no action is active
    void RenamePose(const char* oldName, const char* newName);
    // Makes the named action active, creating it (and keying frame 0 of the channel) when none has
    // the name; a null or empty name returns to the channel itself.
    void SetActivePose(const char* name);
    // Deletes the first action of that name; keys playing it get the default record, keys playing
    // later actions keep pointing at the same action.
    void DeletePose(const char* name);
    void DeleteAllPoses();
    // Keys the channel to play the named action from the frame, keeping the channel's course up to
    // the reference and from the action's end on. Always written to the channel itself, also while
    // an action is active.
    void InsertPoseByReference(const char* name, int frame);

    // Mode QuroGlobals::DefaultInterp, val1 0.1, val2 0.5.
    static InterpSetting DefaultRecord();
    // Half away from zero, clamped to the int range; NaN gives 0.
    static int RoundToInt(float x);

protected:
    // Switches redirection off for a scope (the action-copying operations read and write the
    // channel itself); restores the active action on every path.
    class RedirectionOff {
    public:
        explicit RedirectionOff(AnimChannel* channel) : fChannel(channel), fSaved(channel->fActivePose)
        {
            channel->fActivePose = nullptr;
        }
        ~RedirectionOff() { fChannel->fActivePose = fSaved; }
        RedirectionOff(const RedirectionOff&) = delete;
        RedirectionOff& operator=(const RedirectionOff&) = delete;

    private:
        AnimChannel* fChannel;
        AnimChannel* fSaved;
    };

    AnimChannel* Innermost();
    const AnimChannel* Innermost() const;

    // The kinds copy their key values and current value from a channel of the same kind, whose key
    // arrays this channel has just taken (same count and capacity).
    virtual void CopyValuesFrom(const AnimChannel& other) { (void)other; }

    // Own key arrays, no redirection.
    int ClosestOwn(int frame) const;
    int FindKeyOwn(int frame) const;  // index of the key exactly at the frame, or -1
    // Doubles fCapacity (the kinds grow their values to match).
    void ExpandGenericsList();
    // Reallocates fWhen and fInterp to the capacity, keeping the valid keys.
    void ResizeGenerics(int capacity);
    // Opens slot index (needs a free slot) / closes it, shifting the later keys.
    void InsertGenerics(int index, int frame, const InterpSetting& interp);
    void RemoveGenerics(int index);
    // The action a INTERP_POSE record names, or null.
    AnimChannel* PoseOfRecord(const InterpSetting& interp) const;
    // A frame computed in 64 bits, clamped to the int range.
    static int ClampToInt(int64_t v);
    int FindPose(const char* name) const;  // index of the first action of that name, or -1
    // A new channel of the kind with that type code (one key at frame 0), or null for another code.
    static AnimChannel* NewChannelOfKind(int type);

    int fCurFrame;
    RV_String fName;  // empty for a main channel; an action's name
    int fNumKeys;
    int fCapacity;                             // slots in every key and value array
    std::unique_ptr<int32_t[]> fWhen;          // frame of each key, ascending
    std::unique_ptr<InterpSetting[]> fInterp;  // record of each key
    AnimChannel* fActivePose;                  // borrows an item of fPoseList, or null
    RV_ArrayList fPoseList;                    // owns its AnimChannel items, in creation order
};
