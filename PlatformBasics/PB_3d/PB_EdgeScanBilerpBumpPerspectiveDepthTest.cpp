// The quarter-step bilinear (repeating) environment members pushed by the filtered second texture
// over the texture in perspective, with the depth test, on the 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kBilerpBumpPerspectiveDepthTestRows = BilerpBumpPerspectiveGroup::Rows<false, true>();

}  // namespace

const SPB_MemberRows gPB_BilerpBumpPerspectiveDepthTestMembers32 =
    MemberRows(kBilerpBumpPerspectiveDepthTestRows);
