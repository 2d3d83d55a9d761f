// The quarter-step bilinear unlit textures held at the last column and row, affine and in
// perspective, with every suffix and the depth-only members, on the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kRows = ClampBilerpUnlitGroup::Rows<true>();

}  // namespace

const SPB_MemberRows gPB_ClampBilerpUnlitMembers16 = MemberRows(kRows);
