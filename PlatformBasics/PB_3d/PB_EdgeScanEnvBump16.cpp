// The point-sampled environment members pushed by the second texture over the affine texture,
// without the depth test (with the depth-only members where the group has them), on the 16-bit
// class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kEnvBump16Rows = EnvBumpGroup::Rows<true, false>();

}  // namespace

const SPB_MemberRows gPB_EnvBumpMembers16 = MemberRows(kEnvBump16Rows);
