// The point-sampled environment members pushed by the second texture over the affine texture,
// without the depth test (with the depth-only members where the group has them), on the 32-bit
// class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kEnvBumpRows = EnvBumpGroup::Rows<false, false>();

}  // namespace

const SPB_MemberRows gPB_EnvBumpMembers32 = MemberRows(kEnvBumpRows);
