#include "lib_quro/particlelayer.h"

ParticleLayer::~ParticleLayer() {}
