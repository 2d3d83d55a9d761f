/*
 * Holds the 16-bit pixel layout as globals and recomputes them from three field widths, with blue
 * lowest, then green, then red.
 */
#include "PlatformBasics/PB_Core/PB_Pixel16.h"

int32_t _grshift16 = 10;
int32_t _ggshift16 = 5;
int32_t _gbshift16 = 0;
uint32_t _grmask16 = 0x7C00u;
uint32_t _ggmask16 = 0x03E0u;
uint32_t _gbmask16 = 0x001Fu;
uint32_t _grbmask16 = 0x7C1Fu;
uint32_t _ghmask16 = ~((1u << 10) | (1u << 5) | 1u);

void PB_Set16BitShifts(int redBits, int greenBits, int blueBits)
{
    if (redBits == 0 && greenBits == 0 && blueBits == 0) {
        redBits = greenBits = blueBits = 5;
    }
    // Widths outside 1..16 would shift past the word; keep the current layout.
    if (redBits < 1 || greenBits < 1 || blueBits < 1 || redBits + greenBits + blueBits > 32)
        return;
    // For widths 5, 6, 5 the blue, green and red shifts become 0, 6 and 11, and the masks 0x001F,
    // 0x07E0 and 0xF800.
    _gbshift16 = blueBits - 5;
    _ggshift16 = greenBits + _gbshift16;
    _grshift16 = redBits + _ggshift16;
    _gbmask16 = (1u << blueBits) - 1u;
    _ggmask16 = ((1u << greenBits) - 1u) << blueBits;
    _grmask16 = ((1u << redBits) - 1u) << (greenBits + blueBits);
    _grbmask16 = _grmask16 | _gbmask16;
    // A field narrower than 5 bits can give a negative shift, which C++ leaves undefined, so it
    // contributes no bit.
    auto bit = [](int32_t shift) { return shift >= 0 ? (1u << shift) : 0u; };
    _ghmask16 = ~(bit(_grshift16) | bit(_ggshift16) | bit(_gbshift16));
}
