// The texel blocks weighed by the texel's alpha byte: fine bilinear and point-sampled.
#include "PlatformBasics/PB_3d/PB_TexelBlockLanes.h"

#if defined(__AVX2__)

int PB_DrawBilerpAlphaTexelBlocks(const SPB_TexelBlocks& in, EPB_BlockColour colour, bool test, bool write,
                                  EPB_BlockBump bump)
{
    return DrawColour<EPB_BlockFilter::kBilerpAlpha>(in, colour, test, write, bump);
}

int PB_DrawPointAlphaTexelBlocks(const SPB_TexelBlocks& in, EPB_BlockColour colour, bool test, bool write,
                                 EPB_BlockBump bump)
{
    return DrawColour<EPB_BlockFilter::kPointAlpha>(in, colour, test, write, bump);
}

#endif
