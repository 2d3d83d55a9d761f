// The quarter-step bilinear (repeating) unlit textures of the texture scanner in perspective,
// without the depth test (with the depth-only members where the group has them), on the 16-bit
// class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kBilerpPerspective16Rows = BilerpUnlitPerspectiveGroup::Rows<true, false>();

}  // namespace

const SPB_MemberRows gPB_BilerpUnlitPerspectiveMembers16 = MemberRows(kBilerpPerspective16Rows);
