// The point-sampled environment members lit by the map alone or over the affine texture, without
// the depth test (with the depth-only members where the group has them), on the 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kEnvRows = EnvGroup::Rows<false, false>();

}  // namespace

const SPB_MemberRows gPB_EnvMembers32 = MemberRows(kEnvRows);
