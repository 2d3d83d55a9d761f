/*
 * Computes what one key-frame layer makes of a channel's value at a scene frame. CompositeValue
 * turns the scene frame into a layer-relative one, reads the keys there, combines the result with
 * the value passed in and fades it near the layer's ends, so that value is both input and output.
 * The constructor registers with the channel as a dependent; when the channel goes away,
 * DeletingProvider has the layer drop this object.
 */
#include "QEngine/QELayerInterp.h"

#include "PlatformBasics/PB_Core/PB_Assert.h"
#include "QEngine/QEKeyFrameLayer.h"
#include "QEngine/QEParm.h"

QELayerInterp::QELayerInterp(QEKeyFrameLayer* layer, QEParm* channel)
    : QEInterp(true), mChannel(channel), mLayer(layer)
{
    PB_ASSERT(channel != nullptr, "QEngine/QELayerInterp");
    if (channel != nullptr)
        channel->AddDependent(this);
}

QELayerInterp::~QELayerInterp() = default;

void QELayerInterp::DeletingProvider(BDependentProvider* provider)
{
    PB_ASSERT(mChannel != nullptr, "QEngine/QELayerInterp");
    QEInterp::DeletingProvider(provider);
    if (mLayer != nullptr && mLayer->mKind == QEAnimationLayer::kKeyFrameKind) {
        // By address: a provider being destroyed is no longer of its derived type.
        QESceneObject* object = provider == static_cast<BDependentProvider*>(mChannel)
                                    ? static_cast<QESceneObject*>(mChannel)
                                    : dynamic_cast<QESceneObject*>(provider);
        // Deletes this interpolator: nothing may follow.
        mLayer->RemoveObject(object);
    }
}

bool QELayerInterp::IsFrameIncluded(float frame) const
{
    return QEInterp::IsFrameIncluded(frame);
}

void QELayerInterp::CompositeValue(float x, float* v)
{
    // Each early return leaves *v as it came, so the value from below passes through unchanged.
    if (v == nullptr)
        return;
    QEKeyFrameLayer* layer = mLayer;
    PB_ASSERT(layer != nullptr, "QEngine/QELayerInterp");
    if (layer == nullptr || !layer->IsFrameIncluded(x))
        return;
    if (!layer->mOn || GetNumbKeys() == 0)
        return;
    // The layer is tested with the scene frame, the keys with the relative one: with a start of
    // 30, scene frame 34 reads key frame 4.
    const float start = static_cast<float>(layer->mStartFrame);
    const float end = static_cast<float>(layer->mEndFrame);
    const float r = x - start;
    if (r < 0.0f || !IsFrameIncluded(r))
        return;
    float a = FrameValue(r);
    switch (layer->mEditType) {
        case QEAnimationLayer::kReplace:
            break;
        case QEAnimationLayer::kAdd:
            a = a + *v;
            break;
        case QEAnimationLayer::kWeightedAdd:
            a = a * layer->mWeight + *v;
            break;
        default:
            // Multiply and unknown types are not composed.
            PB_ASSERT(false, "QEngine/QELayerInterp");
            a = 0.0f;
            break;
    }
    bool blended = false;
    const int n = layer->mPreBlendFrames;
    // With start 10 and n 4, frame 11 gives f = 0.25: three quarters from below, one quarter from
    // the layer. Frame 14 is past the blend.
    if (layer->mPreBlendType == 1 && n != 0 && x < start + static_cast<float>(n)) {
        const float f = (x - start) / static_cast<float>(n);
        *v = (1.0f - f) * *v + f * a;
        blended = true;
    }
    const int m = layer->mPostBlendFrames;
    if (layer->mPostBlendType == 1 && m != 0) {
        PB_ASSERT(layer->mLength == 0 || layer->mLength == layer->mEndFrame - layer->mStartFrame + 1,
                  "QEngine/QELayerInterp");
        // With end 20 and m 4, frame 18 gives g = 0.5, and frame 20 gives 0, the value below
        // alone.
        if (x > end - static_cast<float>(m)) {
            const float g = (end - x) / static_cast<float>(m);
            *v = (1.0f - g) * *v + g * a;
            return;
        }
    }
    if (!blended)
        *v = a;
}
