// The fine bilinear (repeating) lit RGB and unlit textures weighed by the texel's alpha, affine and
// in perspective, with the depth test, on the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kBilerpADepthTest16Rows =
    Join(BilerpARGBGroup::Rows<true, true>(), BilerpAUnlitGroup::Rows<true, true>());

}  // namespace

const SPB_MemberRows gPB_BilerpADepthTestMembers16 = MemberRows(kBilerpADepthTest16Rows);
