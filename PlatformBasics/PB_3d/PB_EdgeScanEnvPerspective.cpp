// The point-sampled environment members over the texture in perspective, without the depth test
// (with the depth-only members where the group has them), on the 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kEnvPerspectiveRows = EnvPerspectiveGroup::Rows<false, false>();

}  // namespace

const SPB_MemberRows gPB_EnvPerspectiveMembers32 = MemberRows(kEnvPerspectiveRows);
