// quro_v4::ParticleLayer: the particle layer of a version 8 to 10 document: a group whose children
// are the particles' looks, the emitter settings and the particles-on channel. Owns its children
// and the channel.
#pragma once

#include "lib_quro_v4/grouplayer.h"
#include "rv_base/rv_math.h"
#include "rv_base/rv_vector.h"

#include <cstdint>

namespace quro_v4 {

class ParticleLayer : public GroupLayer {
public:
    // Where a layer without a "seed" keyword gets its seed, read once when the layer is made.
    using SeedSource = int (*)();
    // The processor clock (clock()) unless a test installs a fixed source; null restores it.
    static void SetSeedSource(SeedSource source);

    ParticleLayer();
    ~ParticleLayer() override;

    int LayerType() const override { return LT_PARTICLE; }
    void Save(RV_IoStream& stream) override;
    // Ends with the preview count lowered to the particle count.
    bool Open(RV_IoStream& stream) override;
    // Nothing while a child is being added; else the children, then the layer.
    void SetCurFrame(int frame) override;
    // The particles-on channel's and the shared channels' last key.
    int AnimDuration() override;
    bool AddLayer(std::unique_ptr<QuroLayer> child) override;

    int32_t fNumParticles = 100;
    int32_t fPreviewParticles = 20;
    int32_t fLifetime = 24;  // frames
    int32_t fSeed;
    bool fOrient = true;
    bool fFreeFloating = true;
    bool fEvenlySpaced = false;
    bool fRandomStartTime = false;
    RV_Vector3 fSourceShape{0.1f, 0.1f, 0.0f};  // width, height, depth
    float fStartDir = RV_Math::kPi / 2.0f;      // radians
    float fStartSpread = 0.17453294f;           // radians
    float fVelocity = 2.0f;
    float fVelocitySpread = 0.5f;
    float fAccelAngle = 1.5f * RV_Math::kPi;  // radians
    float fAccelRate = 4.0f;
    bool fFullSpeedStart = true;
    AnimBool fParticlesOn;  // frame 0: true

private:
    bool fAddingChild = false;
};

}  // namespace quro_v4
