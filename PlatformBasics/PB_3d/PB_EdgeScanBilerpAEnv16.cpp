// The fine bilinear (repeating) environment members weighed by the texel's alpha, without the depth
// test (with the depth-only members where the group has them), on the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kBilerpAEnv16Rows = BilerpAEnvGroup::Rows<true, false>();

}  // namespace

const SPB_MemberRows gPB_BilerpAEnvMembers16 = MemberRows(kBilerpAEnv16Rows);
