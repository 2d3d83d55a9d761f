// The point-sampled environment members pushed by the second texture over the affine texture, with
// the depth test, on the 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kEnvBumpDepthTestRows = EnvBumpGroup::Rows<false, true>();

}  // namespace

const SPB_MemberRows gPB_EnvBumpDepthTestMembers32 = MemberRows(kEnvBumpDepthTestRows);
