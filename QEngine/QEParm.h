// QEParm: one animatable float of a scene object. Keys live in a shared QEInterp; a value asked
// for now is the keys (or the static value) at the timeline's current frame, then the value
// operations through which the channel follows other channels, then the limits, then an optional
// host override. A value set now keys the current frame. Owns its value operations and the list
// of layer interpolators (not the interpolators); borrows its actor, its linked channel and the
// override callback.
#pragma once

#include "Base/BDynamicArray.h"
#include "Base/BString.h"
#include "QEngine/QEDependencyRecorder.h"
#include "QEngine/QEMouseTask.h"
#include "QEngine/QESceneObject.h"

#include <cstdint>
#include <memory>

class BFile;
class GEOM;
class KvrParmOverrider;
struct VERTEX;
class QEActor3D;
class QEAnimationLayer;
class QEInterp;
class QELayerInterp;
class QEValueOperation;

// Channel codes the engine looks for by code (FindParmByCode): the dynamics channels, which always
// deform the full mesh.
constexpr int32_t kHairDynamicsChannelCode = 90;
constexpr int32_t kClothDynamicsChannelCode = 91;

enum : uint32_t {
    kParmHidden = 0x1,
    kParmDeleteOnFunction = 0x2,
    kParmForceLimits = 0x4,
    kParmMeta = 0x8,
    kParmInSelection = 0x40,
    kParmFlipped = 0x100,
    kParmGoodValueValid = 0x200,
    kParmAnimOff = 0x400,
    kParmGoodValueSet = 0x1000
};

// Meta channels apply their changes while set (during tracking).
extern bool gAllowMetaParmFunctions;

// A channel's undo record (QEParmUndoData.h); channels with more state make derived ones.
class QEParmUndoData;

class QEParm : public QESceneObject {
public:
    // The defaults; no interpolator until IParm.
    QEParm(ID id, QEScene* scene, QESceneObjectHandler* handler);
    ~QEParm() override;

    void DeletingProvider(BDependentProvider* provider) override;

    // Binds owner, names, code and flags and makes the interpolator with its default key.
    virtual void IParm(const char* name, int creationTag, int channelCode, QEActor3D* actor, int flags);
    // A fresh mouse task while the channel is selected; none after.
    virtual void Selected();
    virtual void UnSelected();
    virtual void DoFunction(float);
    // Deform count vertices of the owner (local space, offset: the owner's origin) or, the second,
    // world-space ones; the channel kinds that move vertices fill them, others leave them.
    virtual void DoVertMunge(VERTEX*, int, VERTEX*) {}
    virtual void DoWorldVertMunge(VERTEX*, int, VERTEX*) {}
    // Keys the value at the current frame (limits, hip rule, linked channel, notifications).
    virtual void SetValue(float value);
    virtual void SetValueFrame(float value, int frame);
    virtual void GetValue(float* out);
    float GetValue()
    {
        float v = 0.0f;
        GetValue(&v);
        return v;
    }
    // 0 at or past the frame count; the timeline is left as it was.
    virtual float GetValueFrame(float frame);
    virtual void SetMinValue(float value);
    virtual void SetMaxValue(float value);
    virtual void UseMinValue(unsigned char use);
    virtual void UseMaxValue(unsigned char use);
    virtual float IdentityValue() { return 0.0f; }
    virtual bool CanBeSetToIdentity() { return false; }
    virtual bool HasKeyAtFrame(float frame);
    virtual void SetInitValue(float value);
    virtual void SetTrackingScale(float scale) { mTrackingScale = scale; }
    virtual void GetTrackingScale(float* scale) { *scale = mTrackingScale; }
    virtual void SetInitTrackingScale(float scale) { mInitTrackingScale = scale; }
    virtual void GetInitTrackingScale(float* scale) { *scale = mInitTrackingScale; }
    virtual void InitValue();
    virtual bool IsHidden() const { return (mFlags & kParmHidden) != 0; }
    // The channel's block in the channels block of its actor, when its class is written under
    // the current mode word (a channel without a kind keyword writes nothing).
    virtual void DoSave(BFile* file);
    // The body of the block: names, limits and flags (not for poses), keys, interpolation lock,
    // static value and value operations. False when a write failed.
    virtual bool WriteParmBlock(BFile* file);
    // The old format: one value per frame, then the limits. 0, or -1 at a failed read.
    virtual int DoRead(BFile* file);
    virtual void SaveInit();
    // Propagation of values along frames and keys: channels that carry motion on fill them.
    virtual void PropagateForwardFrame() {}
    virtual void PropagateAllFrames() {}
    virtual void PropagateForwardKey() {}
    virtual bool ExpandParm() { return true; }
    virtual void ReverseSense() {}
    virtual void PropagatePrevFrame() {}
    virtual void PropagateBack() {}
    virtual void DeleteFrame() {}
    // The key list an undo concerns: the layer's for the channel when the layer is a key-frame
    // layer that includes the frame, else the base list.
    virtual QEInterp* UndoInterp(QEAnimationLayer* layer, float frame);
    // Timeline length, static value and the keys of UndoInterp(current layer, current frame).
    virtual void RememberForUndo();
    // Restores (redo: exchanges) what RememberForUndo took, in the key list it took it from.
    virtual void Undo(unsigned char redo);
    // RememberForUndo for the base list and every layer list; AllLayersUndo restores them all
    // (never exchanges) and leaves the timeline alone.
    virtual void RememberAllLayersForUndo();
    virtual void AllLayersUndo();
    // A record of the live state, or (fromRemembered) of what RememberForUndo took.
    virtual QEParmUndoData* CreateUndoData(bool fromRemembered);
    virtual void DestroyUndoData(QEParmUndoData* record);
    virtual bool TempUndoSameAsMainData();
    // The owner's mesh changed; channels holding per-vertex data follow it.
    virtual void ChangeGeom(GEOM*) {}
    virtual void ApplyLimits();
    virtual void Interpolate() {}
    virtual void InterpolateFrame(long) {}
    virtual void InterpolateAllFrames();
    // Takes a use of p and gives up the old interpolator's.
    virtual void SetInterp(QEInterp* p);
    virtual void SetLinkedParm(QEParm* p);
    virtual void UpdateLinkedParm();
    // The channel depends on the actor (it aims at it, deforms with it ...).
    virtual bool NeedsActor(QEActor3D*) { return false; }
    virtual bool IsAnimated();
    virtual float ReductionError() { return 0.01f; }
    virtual void BeginParmTracking();
    virtual void EndParmTracking();
    // frame -1: the current frame.
    virtual void AddKey(int frame);
    virtual void DeleteKey(int frame);
    virtual float DisplayScale() { return 1.0f; }
    // The channel group a new channel is listed under: string (85, 52) of the engine's string
    // table; empty without one.
    virtual BString DefaultGroupName();
    virtual QEParm* Clone(QEActor3D* actor);
    virtual void CopyDataFrom(QEParm* src);

    bool IsMetaParm() const { return (mFlags & kParmMeta) != 0; }
    bool InSelection() const { return (mFlags & kParmInSelection) != 0; }
    void SetHidden(unsigned char hidden);
    void SetStatic(unsigned char isStatic);
    bool SetKeyFrameFlag(int frame, int flag);
    void ClearGoodValue() { mFlags &= ~kParmGoodValueValid; }
    void SetGoodValueChanged() { mFlags |= kParmGoodValueValid; }
    bool GoodValueChanged() const { return (mFlags & kParmGoodValueValid) != 0; }
    float LastGoodValue() const { return mLastGoodValue; }
    void RememberLastGoodValue();
    void RestoreLastGoodValue();
    void SetToIdentity();
    // The unflipped deformer that a transform channel of an actor (kind 0x40000) drives: for a rotation the
    // joint of its axis, else its twist; for a scale the smooth scale. Null for anything else.
    QEParm* FindAssociatedDeformer() const;
    // The channel's code is *code and it is not flipped.
    static bool FindUnflippedJoint(void* channel, void* code);
    static bool FindUnflippedTwist(void* channel, void* code);
    static bool FindUnflippedScale(void* channel, void* code);

    // ---- dependency recording ----
    // While a recorder exists, setting another channel that can be recorded makes or changes a
    // value operation from the recorder's driving channel to it instead of changing its value.
    virtual bool CanDependencyRecord() { return true; }
    // Makes the recorder for this channel, or re-targets the one that exists; true.
    bool StartDependencyRecording(QEDependencyRecorder::DependencyTypeID type);
    // Deletes the recorder when this channel drives it.
    void StopDependencyRecording();
    static QEDependencyRecorder* DependencyRecorder() { return sDependencyRecorder.get(); }

protected:
    // A recorder is active for another channel and this edit may become its dependency.
    bool RecordsDependency();

public:
    // ---- animation layers ----
    // Evaluate only the scene's current layer (no post-processing); engine thread only.
    static bool msUseCurrentLayer;
    // The one active recorder; engine thread only.
    static std::unique_ptr<QEDependencyRecorder> sDependencyRecorder;
    // The value the channel's keys and the layers below the layer produce now, with value
    // operations and limits; null layer: no layer composed.
    virtual float GetValueBelowLayer(QEAnimationLayer* layer);
    // Lists li in layer order (once) and becomes its dependent.
    void AddLayeredInterpolator(QELayerInterp* li);
    // Takes li out of the list only.
    void RemoveLayeredInterpolator(QELayerInterp* li);
    void ReorderLayerInterps();
    // Composes every layer interpolator over *value at the current frame, in list order.
    void ProcessLayers(float* value);
    QELayerInterp* FindLayerInterp(QEAnimationLayer* layer) const;
    // frame -1: the current frame. A layer's last key takes the channel out of the layer.
    void DeleteLayerKey(QEAnimationLayer* layer, int frame);

    // ---- key editing over frame ranges (QEParmKeyEdit.cpp); frames are timeline frames ----
    virtual void AddKeyRange(int first, int last);
    // From last down to first.
    virtual void DeleteKeyRange(int first, int last);
    void DeleteLayerKeyRange(QEAnimationLayer* layer, int first, int last);
    // SetValue at every base key, with no current layer; the timeline comes back.
    virtual void SetValueAllKeys(float value);
    // Whether GetValue at every base key equals value; the timeline comes back.
    bool IsValueAllKeys(float value);
    // Every base key in [first, last] takes its negated value.
    void NegateValueRange(float first, float last);
    // frame points to an int32 that each channel narrows to its key after (before) the current
    // frame; the current layer's keys when the channel is in it.
    void FindNextKey(void* frame);
    void FindPrevKey(void* frame);
    // Deletes keys that lie on the line through their neighbours (within ReductionError) and
    // breaks spline keys at steep segments.
    void AutoReduceKeys(int first, int last);
    // Keys at first, first + interval, ... below last; other keys of that range go.
    void CreateIntervalKeys(int first, int last, int interval);
    void OffsetKeys(int first, int last, int offset, unsigned char keepSource);

    // Ignored when listed, when a listed operation has the same source or the same names.
    void AddValueOperation(QEValueOperation* op);
    // True when op's source chain leads back to this channel.
    bool CheckValueOpRecursive(QEValueOperation* op);
    void ProcessValueOperations(float* value);
    int32_t NumValueOperations() const { return mValueOps ? mValueOps->Count() : 0; }
    // From 1.
    QEValueOperation* NthValueOperation(int32_t n) const
    {
        return mValueOps ? mValueOps->NthItem(n) : nullptr;
    }

    bool AllocCacheArray();
    void FreeCacheArray();
    void SetUseCache(unsigned char use) { mUseCache = use; }
    void SaveCacheVaue();

    void RegisterOverrideCallback(KvrParmOverrider* callback) { mOverride = callback; }

    QEInterp* GetInterp() const { return mInterp; }
    QEActor3D* GetActor() const { return mActor; }
    QEParm* GetLinkedParm() const { return mLinked; }
    int32_t GetChannelCode() const { return mChannelCode; }
    float GetStaticValue() const { return mStaticValue; }
    float GetInitValue() const { return mInitValue; }
    float GetMinValue() const { return mMinValue; }
    float GetMaxValue() const { return mMaxValue; }

    BDynamicArray<QEValueOperation*>* mValueOps;  // owns the list and the operations
    KvrParmOverrider* mOverride;                  // borrows
    int32_t mCreationTag;
    int32_t mChannelCode;
    int32_t mUndoFrameCount;
    float mUndoStaticValue;
    QEInterp* mUndoInterp = nullptr;  // borrows: the list RememberForUndo took; checked before use
    uint8_t mInitialised;
    uint8_t mUseMin;
    uint8_t mUseMax;
    int32_t mRotCacheCapacity;
    int32_t mRotCacheFirst;
    int32_t mRotCacheLast;
    std::unique_ptr<float[]> mRotCache;
    float mInitValue;
    float mMinValue;
    float mMaxValue;
    float mStaticValue;
    float mTrackingStartValue;
    float mLastGoodValue;
    float mTrackingScale;
    float mInitTrackingScale;
    uint32_t mFlags;
    QEActor3D* mActor;                             // borrows
    QEInterp* mInterp;                             // one use
    QEParm* mLinked;                               // borrows; this channel is its dependent
    BDynamicArray<QELayerInterp*>* mLayerInterps;  // owns the list, not the interpolators
    std::unique_ptr<float[]> mCache;               // one entry per timeline frame
    int32_t mCacheLength;
    uint8_t mUseCache;
    float mCachedValue;
    std::unique_ptr<QEMouseTask> mMouseTask;  // while selected

protected:
    QEAnimationLayer* CurrentLayer() const;
    bool LimitsApply() const;
    float Clamp(float v) const;
    int CurrentFrame() const;

private:
    // The interpolator that range edits work on and the offset of its key frames: the current
    // layer's interpolator for this channel when there is one, else the base one with 0.
    QEInterp* TargetInterp(int* offset) const;
    // Keys a new layer interpolator at the layer's first and last frames with the value below.
    void SeedLayerInterp(QEAnimationLayer* layer, QELayerInterp* li, int backFrame);
    // The key deletion of DeleteKey and DeleteLayerKey; false when nothing else must follow.
    bool DeleteKeyIn(QEAnimationLayer* layer, int frame);
    // The list RememberForUndo took while it is still the base or a layer list of the channel.
    QEInterp* RememberedUndoInterp() const;
    // In setup mode the owner's bone follows a rotation, translation or scale set from old to v.
    void MoveSetupBone(float old, float v);
    void ApplyOverride(int frame, float* out);
};

// String (85, minor) of the engine's string table, the channel group names; empty without one.
BString QEParmGroupName(int minor);
// The name hair, cloth and dynamic-parent channels are made under: string (85, 53), or
// "Parameters" without a string table, so that the channel can be read back by its name.
BString QEParmDynamicsChannelName();

// The channels of an actor's channel list get TotalFrames(count); null entries and channels
// without keys are skipped.
void ParmListSetInterpTotalFrames(QESceneObject* actor, int count);
// AddKey(-1) on a non-null channel.
void parmAddKey(void* channel);
// The squared distance of p from the line through a and b (x and y only); 0 when a equals b.
float Vertex2ToLineSquareDistance(VERTEX& p, VERTEX& a, VERTEX& b);
