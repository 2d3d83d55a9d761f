// The quarter-step bilinear unlit textures held at the last column and row, affine, without the
// depth test (with the depth-only members where the group has them), on the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kClampBilerp16Rows = ClampBilerpUnlitGroup::Rows<true, false>();

}  // namespace

const SPB_MemberRows gPB_ClampBilerpUnlitMembers16 = MemberRows(kClampBilerp16Rows);
