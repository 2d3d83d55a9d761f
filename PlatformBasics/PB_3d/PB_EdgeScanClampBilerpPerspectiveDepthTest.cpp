// The quarter-step bilinear unlit textures held at the last column and row, in perspective, with
// the depth test, on the 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kClampBilerpPerspectiveDepthTestRows = ClampBilerpUnlitPerspectiveGroup::Rows<false, true>();

}  // namespace

const SPB_MemberRows gPB_ClampBilerpUnlitPerspectiveDepthTestMembers32 =
    MemberRows(kClampBilerpPerspectiveDepthTestRows);
