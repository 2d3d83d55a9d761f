// quro_v4::MeshLayer: the vector layer of a version 8 to 10 document: its mesh and the line and shape
// noise settings. Owns its mesh. The old "noise_values" pair becomes "noise_amp" and
// "noise_scale", the old "cMesh" block the current "mesh" block.
#pragma once

#include "lib_quro_v4/m_mesh.h"
#include "lib_quro_v4/qurolayer.h"

#include <cstdint>

namespace quro_v4 {

class MeshLayer : public QuroLayer {
public:
    MeshLayer();
    ~MeshLayer() override;

    int LayerType() const override { return LT_VECTOR; }
    void Save(RV_IoStream& stream) override;
    // Empties the mesh first; every "cMesh" block in the section adds to it.
    bool Open(RV_IoStream& stream) override;
    // The points' positions, the curves' curvatures, the shapes and the shared channels.
    int AnimDuration() override;

    M_Mesh fMesh;
    bool fNoisyShapes = false;
    bool fNoisyLines = false;
    bool fAnimatedNoise = false;
    float fNoiseAmp = 0.033333335f;   // 1/30 of the document height
    float fNoiseScale = 0.13333334f;  // 2/15
    int32_t fExtraLines = 0;
};

}  // namespace quro_v4
