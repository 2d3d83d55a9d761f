// The quarter-step bilinear (repeating) environment members pushed by the filtered second texture
// over the texture in perspective, without the depth test (with the depth-only members where the
// group has them), on the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kBilerpBumpPerspective16Rows = BilerpBumpPerspectiveGroup::Rows<true, false>();

}  // namespace

const SPB_MemberRows gPB_BilerpBumpPerspectiveMembers16 = MemberRows(kBilerpBumpPerspective16Rows);
