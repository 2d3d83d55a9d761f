// QEAnimationLayer: a named range of scene frames laid over the channels' own animation, with how
// it combines with what lies below (edit type, weight), linear blend-in and blend-out and the
// scene objects it includes. The base of QEKeyFrameLayer. Borrows its scene and the objects it
// lists.
#pragma once

#include "Base/BArray.h"

#include <cstdint>

class BFile;
class QEScene;
class QESceneObject;

class QEAnimationLayer {
public:
    enum EditType : int32_t { kReplace = 0, kAdd = 1, kWeightedAdd = 2, kMultiply = 3 };
    // The kind of a key-frame layer; the base has kind 0.
    static constexpr int32_t kKeyFrameKind = 2;
    // State flag: the layer's keys are not written and it is left out of a figure's layers.
    static constexpr uint32_t kLayerExcluded = 0x1;

    // A null or empty name leaves the name empty; at most 255 characters are kept.
    QEAnimationLayer(const char* name, QEScene* scene);
    virtual ~QEAnimationLayer();
    QEAnimationLayer(const QEAnimationLayer&) = delete;
    QEAnimationLayer& operator=(const QEAnimationLayer&) = delete;

    // Clamped into the scene timeline's frames; a first non-zero start of an empty layer gives a
    // one-frame range.
    virtual void SetStartFrame(int start);
    virtual void SetEndFrame(int end);
    // 0 empties the range and resets start and end to 0.
    virtual void SetLength(int length);
    virtual void SetEditType(EditType type) { mEditType = type; }
    // Grows the range to hold the frame; false while msIncludeFrames is false.
    virtual bool IncludeFrame(float frame);
    // Lists the object (no interpolator); the append result.
    virtual bool AddObect(QESceneObject* object);
    virtual void AutoAdjustLength() {}
    // A plain layer is not meant to be saved: reports, then writes a "layer" block. 1.
    virtual int DoSave(BFile* file);
    // The settings lines of a layer block; 0 for a null file, else 1.
    virtual int WriteLayerInfo(BFile* file);

    bool IsFrameIncluded(float frame) const;
    bool IsObjectIncluded(QESceneObject* object) const;
    bool IsKeyFrameLayer() const { return mKind == kKeyFrameKind; }
    const char* GetName() const { return mName; }
    // At most 255 characters; null empties the name.
    void SetName(const char* name);
    // Reports a range whose length disagrees with its end.
    int GetStartFrame() const;

    // While false, IncludeFrame does nothing (figure and actor key merges clear it).
    static bool msIncludeFrames;

    char mName[256];
    BArray<QESceneObject*> mObjects;  // borrows the objects; channels for a key-frame layer
    QEScene* mScene;                  // borrows
    EditType mEditType;
    int32_t mKind;
    float mWeight;        // factor of kWeightedAdd
    int32_t mStartFrame;  // scene frames
    int32_t mLength;      // 0: empty range
    int32_t mEndFrame;    // start + length - 1 when length is not 0
    uint8_t mOn;
    uint8_t mVisible;  // shown as a row of the layer list
    int32_t mPreBlendFrames;
    int32_t mPostBlendFrames;
    int32_t mPreBlendType;  // 1 linear, the only type
    int32_t mPostBlendType;
    uint32_t mStateFlags;
};
