// The point-sampled environment members over the texture in perspective, with every suffix, on the
// 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kRows = EnvPerspectiveGroup::Rows<false>();

}  // namespace

const SPB_MemberRows gPB_EnvPerspectiveMembers32 = MemberRows(kRows);
