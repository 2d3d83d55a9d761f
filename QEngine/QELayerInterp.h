// QELayerInterp: the keys one animation layer holds for one channel, in frames relative to the
// layer's start (key frame 0 is the layer's first scene frame), and their composition over the
// value below the layer. Owned by its key-frame layer; borrows the channel, which lists it (not
// owning it) and is its provider and dependent both.
#pragma once

#include "QEngine/QEInterp.h"

class QEKeyFrameLayer;
class QEParm;

class QELayerInterp : public QEInterp {
public:
    // An empty layered interpolator registered as a dependent of the channel.
    QELayerInterp(QEKeyFrameLayer* layer, QEParm* channel);
    ~QELayerInterp() override;

    // The channel is going away: the owning layer drops it and deletes this interpolator.
    void DeletingProvider(BDependentProvider* provider) override;
    bool IsFrameIncluded(float frame) const override;

    // Combines this layer's value at the scene frame with *value (the channel's keys and the
    // layers below), by the layer's edit type, then blends it in and out linearly over the
    // layer's pre- and post-blend frames.
    void CompositeValue(float frame, float* value);

    QEParm* mChannel;         // borrows
    QEKeyFrameLayer* mLayer;  // borrows: the owner
};
