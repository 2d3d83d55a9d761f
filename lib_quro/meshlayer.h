// MeshLayer: the vector layer. Owns its mesh (a member, so never null); the layer's drawing,
// rendering and file section build on this.
#pragma once

#include <cstdint>

#include "lib_quro/m_mesh.h"
#include "lib_quro/qurolayer.h"

class MeshLayer : public QuroLayer {
public:
    MeshLayer() {}
    ~MeshLayer() override;

    int LayerType() const override { return LT_VECTOR; }

    M_Mesh* Mesh() { return &fMesh; }
    const M_Mesh* Mesh() const { return &fMesh; }

    int32_t f3DMode = 0;                        // 0 flat, 1 extrude, 2 lathe, 3 inflate

protected:
    M_Mesh fMesh;
};
