// The fine bilinear (repeating) lit RGB and unlit textures weighed by the texel's alpha, affine and
// in perspective, with the screen door and depth suffixes and the depth-only members of both
// scanner classes, on the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kRows = Join(BilerpARGBGroup::Rows<true>(), BilerpAUnlitGroup::Rows<true>());

}  // namespace

const SPB_MemberRows gPB_BilerpAMembers16 = MemberRows(kRows);
