#include "rv_platform/rv_backend.h"

#include "rv_platform/rv_backend_headless.h"
#include "rv_platform/rv_handler.h"
#include "rv_platform/rv_message.h"

#include <atomic>
#include <memory>

namespace {

// The one backend in use, read on every call that reaches the platform.
std::atomic<RVi_Backend*> gBackend{nullptr};

RVi_Backend* DefaultBackend()
{
    static RVi_HeadlessBackend backend;  // made on first use, thread-safe
    return &backend;
}

}  // namespace

RVi_Backend::~RVi_Backend() = default;

void RVi_Backend::PostMessage(RV_Handler* target, RV_Message* message)
{
    // Shared so that a task destroyed undelivered still frees the message (tasks must be copyable).
    std::shared_ptr<RV_Message> owned(message);
    Post([target, owned] { target->SendMessage(owned.get()); });
}

void RVi_Backend::PrepareWebEngine() {}

RVi_Backend* RVi_GetBackend()
{
    RVi_Backend* backend = gBackend.load(std::memory_order_acquire);
    return backend ? backend : DefaultBackend();
}

void RVi_SetBackend(RVi_Backend* backend)
{
    gBackend.store(backend, std::memory_order_release);
}
