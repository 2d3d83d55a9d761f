// The point-sampled environment members weighed by the texel's alpha, with the depth test, on the
// 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kEnvTexelAlphaDepthTest16Rows = EnvTexelAlphaGroup::Rows<true, true>();

}  // namespace

const SPB_MemberRows gPB_EnvTexelAlphaDepthTestMembers16 = MemberRows(kEnvTexelAlphaDepthTest16Rows);
