// PB_Clock: the platform core's millisecond clock.
#pragma once

// Wall-clock time of day in milliseconds: (seconds x 1,000,000 + microseconds) / 1,000 in
// unsigned 32-bit arithmetic, so it wraps.
unsigned int PB_Milliseconds();
