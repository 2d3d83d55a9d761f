// The point-sampled environment members over the texture in perspective, without the depth test
// (with the depth-only members where the group has them), on the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kEnvPerspective16Rows = EnvPerspectiveGroup::Rows<true, false>();

}  // namespace

const SPB_MemberRows gPB_EnvPerspectiveMembers16 = MemberRows(kEnvPerspective16Rows);
