// The point-sampled environment members weighed by the map's alpha, with the screen door and depth
// suffixes, on the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kRows = EnvMapAlphaGroup::Rows<true>();

}  // namespace

const SPB_MemberRows gPB_EnvMapAlphaMembers16 = MemberRows(kRows);
