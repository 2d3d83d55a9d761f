// The quarter-step bilinear (repeating) unlit textures of the texture scanner, affine, without the
// depth test (with the depth-only members where the group has them), on the 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kBilerpRows = BilerpUnlitGroup::Rows<false, false>();

}  // namespace

const SPB_MemberRows gPB_BilerpUnlitMembers32 = MemberRows(kBilerpRows);
