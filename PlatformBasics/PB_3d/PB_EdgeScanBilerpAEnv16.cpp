// The fine bilinear (repeating) environment members weighed by the texel's alpha, with the screen
// door and depth suffixes, on the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kRows = BilerpAEnvGroup::Rows<true>();

}  // namespace

const SPB_MemberRows gPB_BilerpAEnvMembers16 = MemberRows(kRows);
