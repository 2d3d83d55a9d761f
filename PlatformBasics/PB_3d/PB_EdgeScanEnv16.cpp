// The point-sampled environment members of the 16-bit class (the rows of PB_EdgeScanEnvRows.h),
// the twins of those in PB_EdgeScanEnv.cpp.
#include "PlatformBasics/PB_3d/PB_EdgeScanEnvRows.h"

const std::array<SPB_EdgeScannerRow, kPB_EnvMemberCount / 2> gPB_EnvMembers16 =
    pb_edge_members::EnvRows<C_Pixel16Texel32Env16, kPB_Pixel16Texel32Env16, kPB_ES_Dest16>();
