// PatchLayer: hides the outline seams where shapes of one vector layer overlap, inside a small disc.
// This is the kind's core: its type code on top of the base layer; its target, drawing and file
// section build on it.
#pragma once

#include "lib_quro/qurolayer.h"

class PatchLayer : public QuroLayer {
public:
    PatchLayer() {}
    ~PatchLayer() override;

    int LayerType() const override { return LT_PATCH; }
};
