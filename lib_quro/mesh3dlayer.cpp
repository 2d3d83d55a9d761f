#include "lib_quro/mesh3dlayer.h"

Mesh3DLayer::~Mesh3DLayer() {}
