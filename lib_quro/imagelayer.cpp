#include "lib_quro/imagelayer.h"

ImageLayer::~ImageLayer() {}
