// Mesh3DLayer: a layer that shows a polygon mesh (from an OBJ model or a 3D figure scene). This is
// the kind's core: its type code on top of the base layer; the mesh, scenes, drawing and file section
// build on it.
#pragma once

#include "lib_quro/qurolayer.h"

class Mesh3DLayer : public QuroLayer {
public:
    Mesh3DLayer() {}
    ~Mesh3DLayer() override;

    int LayerType() const override { return LT_3D; }

    // Whether the layer shows an open 3D figure scene; no scene is ever open yet.
    bool IsKorvuLayer() const { return false; }
};
