// The point-sampled environment members pushed by the second texture over the texture in
// perspective, with the depth test, on the 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kEnvBumpPerspectiveDepthTestRows = EnvBumpPerspectiveGroup::Rows<false, true>();

}  // namespace

const SPB_MemberRows gPB_EnvBumpPerspectiveDepthTestMembers32 = MemberRows(kEnvBumpPerspectiveDepthTestRows);
