// The quarter-step bilinear (repeating) environment members pushed by the filtered second texture
// over the texture in perspective, without the depth test (with the depth-only members where the
// group has them), on the 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kBilerpBumpPerspectiveRows = BilerpBumpPerspectiveGroup::Rows<false, false>();

}  // namespace

const SPB_MemberRows gPB_BilerpBumpPerspectiveMembers32 = MemberRows(kBilerpBumpPerspectiveRows);
