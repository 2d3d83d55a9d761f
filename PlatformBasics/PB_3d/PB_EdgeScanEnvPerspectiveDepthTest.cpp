// The point-sampled environment members over the texture in perspective, with the depth test, on
// the 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kEnvPerspectiveDepthTestRows = EnvPerspectiveGroup::Rows<false, true>();

}  // namespace

const SPB_MemberRows gPB_EnvPerspectiveDepthTestMembers32 = MemberRows(kEnvPerspectiveDepthTestRows);
