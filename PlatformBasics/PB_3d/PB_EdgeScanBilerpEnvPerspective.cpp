// The quarter-step bilinear (repeating) environment members over the texture in perspective,
// without the depth test (with the depth-only members where the group has them), on the 32-bit
// class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kBilerpEnvPerspectiveRows = BilerpEnvPerspectiveGroup::Rows<false, false>();

}  // namespace

const SPB_MemberRows gPB_BilerpEnvPerspectiveMembers32 = MemberRows(kBilerpEnvPerspectiveRows);
