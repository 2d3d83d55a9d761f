/*
 * Counts live objects in one atomic shared by all threads; copies count too, and every destruction
 * takes one off.
 */
#include "PlatformBasics/PB_Core/PB_BaseObject.h"

#include <atomic>

namespace {

std::atomic<int> gObjectCount{0};

}  // namespace

CPB_BaseObject::CPB_BaseObject()
{
    ++gObjectCount;
}

CPB_BaseObject::CPB_BaseObject(const CPB_BaseObject&)
{
    ++gObjectCount;
}

CPB_BaseObject::~CPB_BaseObject()
{
    --gObjectCount;
}

int CPB_BaseObject::ObjectCount()
{
    return gObjectCount;
}
