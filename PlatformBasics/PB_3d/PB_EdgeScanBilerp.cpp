// The Bilerp members of the 32-bit classes (the rows of PB_EdgeScanBilerpRows.h); the 16-bit
// twins are in PB_EdgeScanBilerp16.cpp.
#include "PlatformBasics/PB_3d/PB_EdgeScanBilerpRows.h"

const std::array<SPB_EdgeScannerRow, kPB_BilerpMemberCount / 2> gPB_BilerpMembers32 =
    pb_edge_members::BilerpRows<C_Pixel32Texel32Env32Bilerp, kPB_Pixel32Texel32Env32Bilerp, 0>();
