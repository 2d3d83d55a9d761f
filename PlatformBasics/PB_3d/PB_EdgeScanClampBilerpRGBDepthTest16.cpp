// The quarter-step bilinear lit RGB textures held at the last column and row, affine and in
// perspective, with the depth test, on the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kClampBilerpRGBDepthTest16Rows = ClampBilerpRGBGroup::Rows<true, true>();

}  // namespace

const SPB_MemberRows gPB_ClampBilerpRGBDepthTestMembers16 = MemberRows(kClampBilerpRGBDepthTest16Rows);
