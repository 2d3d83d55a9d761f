// The point-sampled environment members of the 32-bit class (the rows of PB_EdgeScanEnvRows.h);
// the 16-bit twins are in PB_EdgeScanEnv16.cpp.
#include "PlatformBasics/PB_3d/PB_EdgeScanEnvRows.h"

const std::array<SPB_EdgeScannerRow, kPB_EnvMemberCount / 2> gPB_EnvMembers32 =
    pb_edge_members::EnvRows<C_Pixel32Texel32Env32, kPB_Pixel32Texel32Env32, 0>();
