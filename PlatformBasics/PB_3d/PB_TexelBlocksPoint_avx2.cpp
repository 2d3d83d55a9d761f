// The point-sampled texel blocks, the processor check and the choice of a filter's blocks; each
// other filter's blocks are in a unit of their own (PB_TexelBlocks*_avx2.cpp).
#include "PlatformBasics/PB_3d/PB_TexelBlockLanes.h"

#if defined(__AVX2__)

bool PB_HaveTexelBlocks()
{
    // The processor is asked once: the first call runs the lambda and later calls read the stored
    // answer, even when first calls coincide, since initialising a local static is thread-safe.
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return have;
}

int PB_DrawPointTexelBlocks(const SPB_TexelBlocks& in, EPB_BlockColour colour, bool test, bool write,
                            EPB_BlockBump bump)
{
    return DrawColour<EPB_BlockFilter::kPoint>(in, colour, test, write, bump);
}

int PB_DrawTexelBlocks(const SPB_TexelBlocks& in, EPB_BlockFilter filter, EPB_BlockColour colour,
                       bool depthTest, bool depthWrite, EPB_BlockBump bump)
{
    // The check comes before the switch because the branches lead into AVX2 code, which an older
    // processor would stop on as illegal instructions. A span of 7 pixels returns 0 and stays
    // wholly with the caller's loop.
    if (in.count < 8 || !PB_HaveTexelBlocks())
        return 0;
    switch (filter) {
        case EPB_BlockFilter::kPoint:
            return PB_DrawPointTexelBlocks(in, colour, depthTest, depthWrite, bump);
        case EPB_BlockFilter::kBilerp:
            return PB_DrawBilerpTexelBlocks(in, colour, depthTest, depthWrite, bump);
        case EPB_BlockFilter::kClampBilerp:
            return PB_DrawClampBilerpTexelBlocks(in, colour, depthTest, depthWrite, bump);
        case EPB_BlockFilter::kBilerpAlpha:
            return PB_DrawBilerpAlphaTexelBlocks(in, colour, depthTest, depthWrite, bump);
        case EPB_BlockFilter::kPointAlpha:
            return PB_DrawPointAlphaTexelBlocks(in, colour, depthTest, depthWrite, bump);
    }
    return 0;
}

#else

// Built without AVX2 enabled, the answer is a constant false, and the drawing function below
// reports 0 pixels so the caller draws the whole span.
bool PB_HaveTexelBlocks()
{
    return false;
}

int PB_DrawTexelBlocks(const SPB_TexelBlocks&, EPB_BlockFilter, EPB_BlockColour, bool, bool, EPB_BlockBump)
{
    return 0;
}

#endif
