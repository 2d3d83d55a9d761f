// The quarter-step bilinear (repeating) lit RGB textures of the RGB texture scanner, affine and in
// perspective, with the depth test, on the 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kBilerpRGBDepthTestRows = BilerpRGBGroup::Rows<false, true>();

}  // namespace

const SPB_MemberRows gPB_BilerpRGBDepthTestMembers32 = MemberRows(kBilerpRGBDepthTestRows);
