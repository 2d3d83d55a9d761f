// PB_Clock: the platform core's millisecond clock.
#ifndef PB_CORE_PB_CLOCK_H
#define PB_CORE_PB_CLOCK_H

// Wall-clock time of day in milliseconds: (seconds x 1,000,000 + microseconds) / 1,000 in
// unsigned 32-bit arithmetic, so it wraps.
unsigned int PB_Milliseconds();

#endif
