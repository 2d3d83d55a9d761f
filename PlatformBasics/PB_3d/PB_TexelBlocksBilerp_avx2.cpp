// The texel blocks of the quarter-step bilinear filter, repeating.
#include "PlatformBasics/PB_3d/PB_TexelBlockLanes.h"

#if defined(__AVX2__)

int PB_DrawBilerpTexelBlocks(const SPB_TexelBlocks& in, EPB_BlockColour colour, bool test, bool write,
                             EPB_BlockBump bump)
{
    return DrawColour<EPB_BlockFilter::kBilerp>(in, colour, test, write, bump);
}

#endif
