// The point-sampled environment members pushed by the second texture over the affine texture, with
// the depth test, on the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kEnvBumpDepthTest16Rows = EnvBumpGroup::Rows<true, true>();

}  // namespace

const SPB_MemberRows gPB_EnvBumpDepthTestMembers16 = MemberRows(kEnvBumpDepthTest16Rows);
