// The quarter-step bilinear (repeating) environment members over the texture in perspective,
// without the depth test (with the depth-only members where the group has them), on the 16-bit
// class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kBilerpEnvPerspective16Rows = BilerpEnvPerspectiveGroup::Rows<true, false>();

}  // namespace

const SPB_MemberRows gPB_BilerpEnvPerspectiveMembers16 = MemberRows(kBilerpEnvPerspective16Rows);
