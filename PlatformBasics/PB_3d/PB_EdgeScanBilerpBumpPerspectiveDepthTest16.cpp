// The quarter-step bilinear (repeating) environment members pushed by the filtered second texture
// over the texture in perspective, with the depth test, on the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kBilerpBumpPerspectiveDepthTest16Rows = BilerpBumpPerspectiveGroup::Rows<true, true>();

}  // namespace

const SPB_MemberRows gPB_BilerpBumpPerspectiveDepthTestMembers16 =
    MemberRows(kBilerpBumpPerspectiveDepthTest16Rows);
