// The quarter-step bilinear unlit textures held at the last column and row, in perspective, with
// the depth test, on the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kClampBilerpPerspectiveDepthTest16Rows = ClampBilerpUnlitPerspectiveGroup::Rows<true, true>();

}  // namespace

const SPB_MemberRows gPB_ClampBilerpUnlitPerspectiveDepthTestMembers16 =
    MemberRows(kClampBilerpPerspectiveDepthTest16Rows);
