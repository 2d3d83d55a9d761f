// The fine bilinear (repeating) environment members weighed by the texel's alpha, without the depth
// test (with the depth-only members where the group has them), on the 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kBilerpAEnvRows = BilerpAEnvGroup::Rows<false, false>();

}  // namespace

const SPB_MemberRows gPB_BilerpAEnvMembers32 = MemberRows(kBilerpAEnvRows);
