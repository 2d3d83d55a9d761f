/*
 * Derives milliseconds from gettimeofday; the microsecond sum wraps first, so results run from 0
 * to 4,294,967, about 71.6 minutes.
 */
#include "PlatformBasics/PB_Core/PB_Clock.h"

#include <cstdint>
#include <sys/time.h>

unsigned int PB_Milliseconds()
{
    timeval now;
    gettimeofday(&now, nullptr);
    uint32_t micros = static_cast<uint32_t>(now.tv_sec) * 1000000u + static_cast<uint32_t>(now.tv_usec);
    return micros / 1000u;
}
