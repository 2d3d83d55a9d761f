/*
 * Keeps a process-wide list of nodes behind one mutex, and an atomic handler pointer that is
 * called after a node is recorded.
 */
#include "raytrace/QR_VideoNodeStandIn.h"

#include <atomic>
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

std::atomic<void (*)(SMP_node*)> gToucher{nullptr};

}  // namespace

void TouchQEVideoShaderNode(SMP_node* node)
{
    {
        std::lock_guard<std::mutex> hold(Lock());
        Registered().push_back(node);
    }
    // The lock is released by now, so the handler may call back into these functions without
    // deadlock.
    if (void (*toucher)(SMP_node*) = gToucher.load())
        toucher(node);
}

std::vector<const SMP_node*> QR_registeredVideoNodes()
{
    std::lock_guard<std::mutex> hold(Lock());
    return Registered();
}

void QR_SetVideoNodeToucher(void (*toucher)(SMP_node* node))
{
    gToucher.store(toucher);
}
