// The quarter-step bilinear unlit textures held at the last column and row, affine, with the depth
// test, on the 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kClampBilerpDepthTestRows = ClampBilerpUnlitGroup::Rows<false, true>();

}  // namespace

const SPB_MemberRows gPB_ClampBilerpUnlitDepthTestMembers32 = MemberRows(kClampBilerpDepthTestRows);
