#include "lib_quro/patchlayer.h"

PatchLayer::~PatchLayer() {}
