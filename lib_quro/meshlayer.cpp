#include "lib_quro/meshlayer.h"

MeshLayer::~MeshLayer()
{
}
