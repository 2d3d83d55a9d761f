// The point-sampled environment members weighed by the texel's alpha, without the depth test (with
// the depth-only members where the group has them), on the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kEnvTexelAlpha16Rows = EnvTexelAlphaGroup::Rows<true, false>();

}  // namespace

const SPB_MemberRows gPB_EnvTexelAlphaMembers16 = MemberRows(kEnvTexelAlpha16Rows);
