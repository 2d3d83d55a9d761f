// QEKeyFrameLayer: the animation layer that carries keys: one layer interpolator per channel it
// includes, keyed in frames relative to the layer's start. Owns its layer interpolators; borrows
// the channels. Also the key transfers that collapsing and absorbing layers use, and the lookup
// through which the keys reader sends keys to the current layer.
#pragma once

#include "QEngine/QEAnimationLayer.h"

class QEInterp;
class QELayerInterp;
class QEParm;

class QEKeyFrameLayer : public QEAnimationLayer {
public:
    QEKeyFrameLayer(const char* name, QEScene* scene);
    // Deletes every layer interpolator; each leaves its channel's lists.
    ~QEKeyFrameLayer() override;

    // Converts the key values between full and delta values when going between replace and add.
    void SetEditType(EditType type) override;
    // Moving the start earlier moves the keys later, so they keep their scene frames.
    bool IncludeFrame(float frame) override;
    // Grows the range over every key.
    void AutoAdjustLength() override;
    // The "keyLayer" block: 1, or 0 for a weighted-add layer, which is not written.
    int DoSave(BFile* file) override;

    // A new layer interpolator for the channel (null for null, a non-channel, or out of memory).
    // The caller checks IsObjectIncluded first.
    QELayerInterp* AddObject(QESceneObject* object);
    // Adds the channel with a copy of its keys of frames [from, to] at layer frames from 0.
    // 0; -1 without key interpolator; -2 when the layer interpolator cannot be made.
    int AddParmObject(QEParm* channel, long from, long to);
    // Drops the object's layer interpolator and the object; always 0.
    int RemoveObject(QESceneObject* object);
    void Clear();
    // First to last, or (FindLayerInterp) last to first; null when none.
    QELayerInterp* FindInterp(QEParm* channel) const;
    QELayerInterp* FindLayerInterp(QEParm* channel) const;
    // Brings both stored values of every key up to date with the value below the layer.
    void UpdateKeysForAllEditTypes();
    // Brings other's keys into this layer over this layer's range; false for null other, an
    // unknown edit type or out of memory.
    bool AbsorbLayer(QEKeyFrameLayer* other, bool endKey);
    // Not supported: reports and does nothing.
    void SetupKeysFromPoseSet(long, char*, char*, bool);

    BArray<QELayerInterp*> mInterps;  // owns
};

// Key transfers from src (key frame 0 = scene frame srcStart) into dst (key frame 0 = scene frame
// first) over the scene frames [first, last]; srcEnd is unused.
// Copies the keys with values (and full and delta values) times scale.
void CopyInterpKeys(QEInterp* src, QEInterp* dst, float scale, int srcStart, int srcEnd, int first, int last);
// Within the span of src's keys, dst keeps none of its own keys; then CopyInterpKeys.
void ReplaceInterpKeys(QEInterp* src, QEInterp* dst, float scale, int srcStart, int srcEnd, int first,
                       int last);
// At every frame keyed in either, dst gets its own value plus scale times src's.
void MergeInterpKeys(QEInterp* src, QEInterp* dst, float scale, int srcStart, int srcEnd, int first,
                     int last);

// The current layer's interpolator for the channel, made when missing; null without a current
// key-frame layer.
QELayerInterp* LayerFindOrCreateInterp(QEScene* scene, QEParm* channel);
