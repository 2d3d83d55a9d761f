// The fine bilinear (repeating) lit RGB and unlit textures weighed by the texel's alpha, affine and
// in perspective, without the depth test (with the depth-only members where the group has them), on
// the 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kBilerpARows =
    Join(BilerpARGBGroup::Rows<false, false>(), BilerpAUnlitGroup::Rows<false, false>());

}  // namespace

const SPB_MemberRows gPB_BilerpAMembers32 = MemberRows(kBilerpARows);
