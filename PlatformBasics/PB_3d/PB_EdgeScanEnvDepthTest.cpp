// The point-sampled environment members lit by the map alone or over the affine texture, with the
// depth test, on the 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kEnvDepthTestRows = EnvGroup::Rows<false, true>();

}  // namespace

const SPB_MemberRows gPB_EnvDepthTestMembers32 = MemberRows(kEnvDepthTestRows);
