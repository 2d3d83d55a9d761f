// The quarter-step bilinear lit RGB textures held at the last column and row, affine and in
// perspective, with the depth test, on the 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kClampBilerpRGBDepthTestRows = ClampBilerpRGBGroup::Rows<false, true>();

}  // namespace

const SPB_MemberRows gPB_ClampBilerpRGBDepthTestMembers32 = MemberRows(kClampBilerpRGBDepthTestRows);
