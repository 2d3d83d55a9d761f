// The point-sampled environment members pushed by the second texture over the texture in
// perspective, with every suffix, on the 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kRows = EnvBumpPerspectiveGroup::Rows<false>();

}  // namespace

const SPB_MemberRows gPB_EnvBumpPerspectiveMembers32 = MemberRows(kRows);
