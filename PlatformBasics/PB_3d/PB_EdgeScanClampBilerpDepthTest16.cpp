// The quarter-step bilinear unlit textures held at the last column and row, affine, with the depth
// test, on the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kClampBilerpDepthTest16Rows = ClampBilerpUnlitGroup::Rows<true, true>();

}  // namespace

const SPB_MemberRows gPB_ClampBilerpUnlitDepthTestMembers16 = MemberRows(kClampBilerpDepthTest16Rows);
