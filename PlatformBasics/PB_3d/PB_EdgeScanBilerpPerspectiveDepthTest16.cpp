// The quarter-step bilinear (repeating) unlit textures of the texture scanner in perspective, with
// the depth test, on the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kBilerpPerspectiveDepthTest16Rows = BilerpUnlitPerspectiveGroup::Rows<true, true>();

}  // namespace

const SPB_MemberRows gPB_BilerpUnlitPerspectiveDepthTestMembers16 =
    MemberRows(kBilerpPerspectiveDepthTest16Rows);
