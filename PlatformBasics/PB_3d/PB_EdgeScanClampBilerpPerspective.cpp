// The quarter-step bilinear unlit textures held at the last column and row, in perspective, without
// the depth test (with the depth-only members where the group has them), on the 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kClampBilerpPerspectiveRows = ClampBilerpUnlitPerspectiveGroup::Rows<false, false>();

}  // namespace

const SPB_MemberRows gPB_ClampBilerpUnlitPerspectiveMembers32 = MemberRows(kClampBilerpPerspectiveRows);
