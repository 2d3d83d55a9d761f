// NoteLayer: a short text note shown as a box at the layer's origin in the editing view. This is the
// kind's core: its type code on top of the base layer; its text, drawing and file section build on it.
#pragma once

#include "lib_quro/qurolayer.h"

class NoteLayer : public QuroLayer {
public:
    NoteLayer() {}
    ~NoteLayer() override;

    int LayerType() const override { return LT_NOTE; }
};
