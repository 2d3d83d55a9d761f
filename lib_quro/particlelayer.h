// ParticleLayer: a group whose children are the particle templates it emits; it sets its children's
// frames itself. This is the particle layer's core; emission, simulation and drawing build on it.
#pragma once

#include "lib_quro/grouplayer.h"

class ParticleLayer : public GroupLayer {
public:
    ParticleLayer() {}
    ~ParticleLayer() override;

    int LayerType() const override { return LT_PARTICLE; }
};
