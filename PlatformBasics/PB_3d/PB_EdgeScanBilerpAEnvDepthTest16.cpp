// The fine bilinear (repeating) environment members weighed by the texel's alpha, with the depth
// test, on the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kBilerpAEnvDepthTest16Rows = BilerpAEnvGroup::Rows<true, true>();

}  // namespace

const SPB_MemberRows gPB_BilerpAEnvDepthTestMembers16 = MemberRows(kBilerpAEnvDepthTest16Rows);
