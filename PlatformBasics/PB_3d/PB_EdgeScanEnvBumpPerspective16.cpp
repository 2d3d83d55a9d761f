// The point-sampled environment members pushed by the second texture over the texture in
// perspective, without the depth test (with the depth-only members where the group has them), on
// the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kEnvBumpPerspective16Rows = EnvBumpPerspectiveGroup::Rows<true, false>();

}  // namespace

const SPB_MemberRows gPB_EnvBumpPerspectiveMembers16 = MemberRows(kEnvBumpPerspective16Rows);
