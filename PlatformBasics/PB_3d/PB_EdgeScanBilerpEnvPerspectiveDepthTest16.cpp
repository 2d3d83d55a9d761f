// The quarter-step bilinear (repeating) environment members over the texture in perspective, with
// the depth test, on the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kBilerpEnvPerspectiveDepthTest16Rows = BilerpEnvPerspectiveGroup::Rows<true, true>();

}  // namespace

const SPB_MemberRows gPB_BilerpEnvPerspectiveDepthTestMembers16 =
    MemberRows(kBilerpEnvPerspectiveDepthTest16Rows);
