// The point-sampled environment members weighed by the map's alpha, with the depth test, on the
// 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kEnvMapAlphaDepthTest16Rows = EnvMapAlphaGroup::Rows<true, true>();

}  // namespace

const SPB_MemberRows gPB_EnvMapAlphaDepthTestMembers16 = MemberRows(kEnvMapAlphaDepthTest16Rows);
