// The quarter-step bilinear (repeating) environment members lit by the map alone or over the affine
// texture, without the depth test (with the depth-only members where the group has them), on the
// 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kBilerpEnv16Rows = BilerpEnvGroup::Rows<true, false>();

}  // namespace

const SPB_MemberRows gPB_BilerpEnvMembers16 = MemberRows(kBilerpEnv16Rows);
