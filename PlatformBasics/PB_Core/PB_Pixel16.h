// PB_Pixel16: the process-wide layout of 16-bit pixels (field masks and the shifts that place
// a 5-bit value at the top of each field). 5-5-5 until PB_Set16BitShifts is called.
// Unsynchronised: set when a 16-bit target is attached, before render workers run.
#pragma once

#include <cstdint>

extern int32_t _grshift16;   // 10 for 5-5-5, 11 for 5-6-5
extern int32_t _ggshift16;   // 5 for 5-5-5, 6 for 5-6-5
extern int32_t _gbshift16;   // 0
extern uint32_t _grmask16;   // 0x7C00 for 5-5-5
extern uint32_t _ggmask16;   // 0x03E0 for 5-5-5
extern uint32_t _gbmask16;   // 0x001F
extern uint32_t _grbmask16;  // red | blue: 0x7C1F for 5-5-5, 0xF81F for 5-6-5
extern uint32_t _ghmask16;   // ~(1 << each shift): clears the lowest bit of every 5-bit slot

// Installs the layout from the three field widths; all three 0 means 5-5-5.
void PB_Set16BitShifts(int redBits, int greenBits, int blueBits);
