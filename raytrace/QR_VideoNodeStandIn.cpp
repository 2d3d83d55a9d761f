#include "raytrace/QR_VideoNodeStandIn.h"

#include <mutex>

namespace {

std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

std::vector<const SMP_node*>& Registered()
{
    static std::vector<const SMP_node*> nodes;
    return nodes;
}

}  // namespace

void TouchQEVideoShaderNode(SMP_node* node)
{
    std::lock_guard<std::mutex> hold(Lock());
    Registered().push_back(node);
}

std::vector<const SMP_node*> QR_registeredVideoNodes()
{
    std::lock_guard<std::mutex> hold(Lock());
    return Registered();
}
