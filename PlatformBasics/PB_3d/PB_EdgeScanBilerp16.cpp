// The Bilerp members of the 16-bit classes (the rows of PB_EdgeScanBilerpRows.h), the twins of
// those in PB_EdgeScanBilerp.cpp.
#include "PlatformBasics/PB_3d/PB_EdgeScanBilerpRows.h"

const std::array<SPB_EdgeScannerRow, kPB_BilerpMemberCount / 2> gPB_BilerpMembers16 =
    pb_edge_members::BilerpRows<C_Pixel16Texel32Env16Bilerp, kPB_Pixel16Texel32Env16Bilerp, kPB_ES_Dest16>();
