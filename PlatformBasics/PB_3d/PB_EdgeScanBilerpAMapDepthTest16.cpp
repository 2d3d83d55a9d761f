// The fine bilinear (repeating) environment members weighed by the map's alpha, with the depth
// test, on the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kBilerpAMapDepthTest16Rows = BilerpAMapGroup::Rows<true, true>();

}  // namespace

const SPB_MemberRows gPB_BilerpAMapDepthTestMembers16 = MemberRows(kBilerpAMapDepthTest16Rows);
