// The point-sampled environment members over the texture in perspective, with the depth test, on
// the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kEnvPerspectiveDepthTest16Rows = EnvPerspectiveGroup::Rows<true, true>();

}  // namespace

const SPB_MemberRows gPB_EnvPerspectiveDepthTestMembers16 = MemberRows(kEnvPerspectiveDepthTest16Rows);
