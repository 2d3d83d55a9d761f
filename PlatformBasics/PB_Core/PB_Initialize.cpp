/*
 * Builds the inverse square root table, sets the 16-bit shifts and records start-up in an atomic
 * flag.
 */
#include "PlatformBasics/PB_Core/PB_Initialize.h"

#include "PlatformBasics/PB_Core/PB_InvSqrt.h"
#include "PlatformBasics/PB_Core/PB_Pixel16.h"

#include <atomic>

namespace {

std::atomic<bool> gCreated{false};

}  // namespace

bool CPB_Initialize::Create(short resourceFile, unsigned flags)
{
    (void)resourceFile;
    (void)flags;
    NV_BuildInvSqrtTable();
    // A repeated Create leaves the shifts alone; after Destroy, the next one sets them again.
    if (!gCreated)
        PB_Set16BitShifts(0, 0, 0);
    gCreated = true;
    return true;
}

void CPB_Initialize::Destroy()
{
    gCreated = false;
}

bool CPB_Initialize::IsCreated()
{
    return gCreated;
}

int PB_GetScreenDepth()
{
    return 32;
}
