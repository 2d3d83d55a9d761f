// The quarter-step bilinear lit RGB textures held at the last column and row, affine and in
// perspective, without the depth test (with the depth-only members where the group has them), on
// the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kClampBilerpRGB16Rows = ClampBilerpRGBGroup::Rows<true, false>();

}  // namespace

const SPB_MemberRows gPB_ClampBilerpRGBMembers16 = MemberRows(kClampBilerpRGB16Rows);
