// The fine bilinear (repeating) lit RGB and unlit textures weighed by the texel's alpha, affine and
// in perspective, with the depth test, on the 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kBilerpADepthTestRows =
    Join(BilerpARGBGroup::Rows<false, true>(), BilerpAUnlitGroup::Rows<false, true>());

}  // namespace

const SPB_MemberRows gPB_BilerpADepthTestMembers32 = MemberRows(kBilerpADepthTestRows);
