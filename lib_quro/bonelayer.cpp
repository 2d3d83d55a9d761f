#include "lib_quro/bonelayer.h"

BoneLayer::~BoneLayer() {}
