// The quarter-step bilinear (repeating) unlit textures of the texture scanner in perspective, with
// the depth test, on the 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kBilerpPerspectiveDepthTestRows = BilerpUnlitPerspectiveGroup::Rows<false, true>();

}  // namespace

const SPB_MemberRows gPB_BilerpUnlitPerspectiveDepthTestMembers32 =
    MemberRows(kBilerpPerspectiveDepthTestRows);
