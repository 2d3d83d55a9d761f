// The fine bilinear (repeating) environment members weighed by the map's alpha, with the depth
// test, on the 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kBilerpAMapDepthTestRows = BilerpAMapGroup::Rows<false, true>();

}  // namespace

const SPB_MemberRows gPB_BilerpAMapDepthTestMembers32 = MemberRows(kBilerpAMapDepthTestRows);
