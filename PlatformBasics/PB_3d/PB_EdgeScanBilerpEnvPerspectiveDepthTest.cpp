// The quarter-step bilinear (repeating) environment members over the texture in perspective, with
// the depth test, on the 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kBilerpEnvPerspectiveDepthTestRows = BilerpEnvPerspectiveGroup::Rows<false, true>();

}  // namespace

const SPB_MemberRows gPB_BilerpEnvPerspectiveDepthTestMembers32 =
    MemberRows(kBilerpEnvPerspectiveDepthTestRows);
