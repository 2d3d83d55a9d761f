// QEInterp: the keys of one channel and the value between them. Each key's type governs the
// stretch to the next key: a B-spline (runs of spline keys fitted as one curve, a break flag
// ending a run), a TCB spline that eases out of one key into the next, a line or a step. The
// fitted pieces are caches rebuilt lazily, so evaluation writes to the object: one thread at a
// time. Owns its key arrays and pieces. Shared by use count between channels.
#pragma once

#include "Base/BDependentProvider.h"

#include <cstdint>
#include <memory>
#include <vector>

class BFile;
class BSpline;
class BTCBSpline;

// Key flags: at most one of the four type bits; the break bit is independent.
enum : uint32_t {
    kKeySpline = 0x01,
    kKeyLinear = 0x02,
    kKeyConstant = 0x04,
    kKeyBreak = 0x08,
    kKeyTCB = 0x10,
    kKeyTypeMask = kKeySpline | kKeyLinear | kKeyConstant | kKeyTCB
};

// Interpolator flags.
enum : uint32_t {
    kInterpStatic = 0x01,      // the channel holds its static value and ignores the keys
    kInterpKeepTypes = 0x02,   // the range setters leave key types alone
    kInterpRetimed = 0x04,     // already retimed since the last PrepareRetime
    kInterpQuaternion = 0x08,  // rotation channels evaluate through their quaternion cache
    kInterpLocked = 0x10,      // every edit does nothing
    kInterpLayer = 0x20,       // a layer interpolator: no default key
    kInterpStyleLocked = 0x40  // the key style stays as the file set it
};

struct INTERP_KEY {
    int32_t frame;
    uint32_t flags;
    float slack;
    float value;
    float fullValue;   // layer keys: the channel's full value at the key
    float deltaValue;  // layer keys: the value relative to the layers below
    int32_t spare;     // copied and compared only
};

// Animation loops back to the first key's value at the end of the timeline.
extern bool gLoopInterp;

class QEInterp : public BDependentProvider {
public:
    explicit QEInterp(bool layer = false);
    ~QEInterp() override;

    virtual void SetRangeSpline(int first, int last);
    virtual void SetRangeTCBSpline(int first, int last);
    virtual void SetRangeLinear(int first, int last);
    // Key index, or -1 when static or locked.
    virtual int AddKey(int frame);
    virtual void DeleteKey(int frame);
    virtual QEInterp* IncrementUse();
    // Deletes the interpolator when this was its last use.
    virtual void DecrementUse();
    virtual void ClearFlags(int key);
    virtual void ClearSplineFlags(int key);
    virtual int FindKeyIndex(int frame) const;
    virtual void BreakKey(int key);
    // Fits the keys to a timeline of n frames: at most one key past the end survives, moved
    // onto the last frame.
    virtual void TotalFrames(int n);
    virtual int NextKey(int frame);
    virtual int PrevKey(int frame);
    virtual void DoSave(BFile* file);
    // The caller has consumed the first word. 0, or -1 at the first failed read.
    virtual int DoRead(BFile* file);
    virtual void SetKeySlack(int key, float slack);
    virtual void SetFrameSlack(int frame, float slack);
    virtual float GetFrameSlack(int frame) const;
    virtual void SetKeyFlag(int key, int flag);
    virtual void SetFrameFlag(int frame, int flag);
    // The last key at or before the frame; -1 before the first key.
    virtual int FindValidKeyIndex(int frame) const;
    virtual uint32_t GetKeyFlags(int key) const;
    virtual uint32_t GetFrameFlags(int frame) const;
    virtual void SetRangeStep(int first, int last);
    // Type 1, 0x10, 2 or 4; any other type does nothing.
    virtual void SetRangeInterpType(int first, int last, int type);
    virtual void BreakKeyFrame(int frame);
    virtual void SetStatic(unsigned char isStatic);
    virtual unsigned char GetStaticStatus() const;
    virtual void BlendKey(int key);
    virtual void BlendKeyFrame(int frame);
    virtual void PrepareRetime();
    // Maps the keys of [srcFirst, srcLast] onto [dstFirst, dstLast]; once per PrepareRetime.
    virtual void RetimeKeys(int srcFirst, int srcLast, int dstFirst, int dstLast);
    virtual bool IsLinearFrame(int frame) const;
    virtual bool IsSplineFrame(int frame) const;
    virtual bool IsTCBSplineFrame(int frame) const;
    virtual bool IsConstantFrame(int frame) const;
    virtual bool IsBrokenFrame(int frame) const;
    // Sets or creates the key; its index, or -1 when locked, static or frame < 0.
    virtual int SetKeyFrame(int frame, float value, unsigned char* created = nullptr);
    virtual bool IsFrameIncluded(float frame) const;

    float FrameValue(float frame);
    // FrameValue over the keys' full (full true) or delta values.
    float FrameLayerValue(float frame, bool full);
    // The fitted pieces are rebuilt at their next use (after direct edits through GetKey).
    void FlagPiecesStale() { MarkStale(); }
    void SetUpSpline();
    void SetUpTCBSpline();
    // The existing pieces only; 0 when no piece holds the frame.
    float SplineValue(float frame) const;
    float TCBSplineValue(float frame) const;
    void ToggleBreakKeyFrame(int frame);
    bool SetKeyFullValue(int key, float value);
    bool SetKeyDeltaValue(int key, float value);
    // The key on the timeline's current frame takes every field but the frame of the key on src.
    void CopyKeyInfoFromFrame(int src);
    // Moves keys by offset frames, using the timeline as a cursor.
    void OffsetKeys(int first, int last, int offset, unsigned char keepSource);
    void AddKeyRange(int first, int last);
    void DeleteKeyRange(int first, int last);
    void ClearKeys();
    int GetNumbKeys() const { return static_cast<int>(mKeys.size()); }
    // Unchecked.
    INTERP_KEY* GetKey(int key) { return &mKeys[key]; }
    const INTERP_KEY* GetKey(int key) const { return &mKeys[key]; }
    void RememberForUndo();
    // redo false restores the snapshot; true exchanges keys and snapshot.
    void Undo(unsigned char redo);
    bool TempUndoSameAsMainData() const;
    // Undo records copy key lists whole: the keys, the copy RememberForUndo took (empty when
    // none), and a replacement of the keys that marks the list changed.
    const std::vector<INTERP_KEY>& Keys() const { return mKeys; }
    const std::vector<INTERP_KEY>& RememberedKeys() const { return mUndoKeys; }
    void ReplaceKeys(std::vector<INTERP_KEY> keys);
    void MergeInterpKeys(QEInterp* other);
    // The per-frame array path: values holds one entry per frame with the key values at the key
    // frames; the frames between keys are filled (TCB runs are left as they are) and clamped.
    virtual void InterpolateValues(float* values, int n, float min, float max, unsigned char useMin,
                                   unsigned char useMax);
    virtual void IterateInterpolate(float* values);
    // Every frame after the last key takes its value.
    virtual void FillEndFrames(float* values);
    // Fill one frame (frame >= 0) or every frame strictly between the run's keys (frame -1).
    virtual void DoSplineInterp(int first, int last, float* values, int frame);
    virtual void DoTCBSplineInterp(int, int, float*, int) {}
    virtual void DoLinearInterp(int first, int last, float* values, int frame);
    virtual void DoStepInterp(int first, int last, float* values, int frame);
    // The one frame, filled from the run that holds it; a key frame is left alone.
    void InterpolateFrame(float* values, int frame);
    void FindNextKey(long* frame);
    void FindPrevKey(long* frame);

    uint32_t mFlags;
    int32_t mUseCount;
    int32_t mValueArrayLength;

    static bool mInterpLimitedRange;
    static int32_t mInterpStartFrame;
    static int32_t mInterpEndFrame;
    static bool mDisAllowCreateLayerKeys;

private:
    bool Locked() const { return (mFlags & kInterpLocked) != 0; }
    bool Static() const { return (mFlags & kInterpStatic) != 0; }
    // The last key of the run of the type that starts at key i.
    int RunEnd(int i, uint32_t type) const;
    bool ValidKey(int key) const { return key >= 0 && key < GetNumbKeys(); }
    void AddDefaultKey();
    void MarkStale();
    // Inserts a key at its sorted position with type and slack from its neighbours.
    int InsertKey(int frame, float value, bool emptySlackZero);
    // Runs of keys of the type into pieces (one per run).
    template <class Piece, class Make>
    void BuildRuns(uint32_t type, std::vector<std::unique_ptr<Piece>>& pieces, Make make);

    std::vector<INTERP_KEY> mKeys;  // ascending frames, one key per frame
    std::vector<INTERP_KEY> mUndoKeys;
    bool mHasUndo;
    std::vector<std::unique_ptr<BSpline>> mSplines;  // in build order; the newest is searched first
    std::vector<std::unique_ptr<BTCBSpline>> mTCBs;
    bool mSplinesStale;
    bool mTCBsStale;
};
