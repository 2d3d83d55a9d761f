// The quarter-step bilinear (repeating) environment members lit by the map alone or over the affine
// texture, with the depth test, on the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kBilerpEnvDepthTest16Rows = BilerpEnvGroup::Rows<true, true>();

}  // namespace

const SPB_MemberRows gPB_BilerpEnvDepthTestMembers16 = MemberRows(kBilerpEnvDepthTest16Rows);
