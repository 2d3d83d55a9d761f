// The point-sampled environment members pushed by the second texture over the texture in
// perspective, with the depth test, on the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kEnvBumpPerspectiveDepthTest16Rows = EnvBumpPerspectiveGroup::Rows<true, true>();

}  // namespace

const SPB_MemberRows gPB_EnvBumpPerspectiveDepthTestMembers16 =
    MemberRows(kEnvBumpPerspectiveDepthTest16Rows);
