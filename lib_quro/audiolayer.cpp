#include "lib_quro/audiolayer.h"

AudioLayer::~AudioLayer() {}
