// The quarter-step bilinear (repeating) environment members lit by the map alone or over the affine
// texture, with the depth test, on the 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kBilerpEnvDepthTestRows = BilerpEnvGroup::Rows<false, true>();

}  // namespace

const SPB_MemberRows gPB_BilerpEnvDepthTestMembers32 = MemberRows(kBilerpEnvDepthTestRows);
