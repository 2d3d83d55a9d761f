// The point-sampled environment members weighed by the texel's alpha, with the depth test, on the
// 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kEnvTexelAlphaDepthTestRows = EnvTexelAlphaGroup::Rows<false, true>();

}  // namespace

const SPB_MemberRows gPB_EnvTexelAlphaDepthTestMembers32 = MemberRows(kEnvTexelAlphaDepthTestRows);
