// The point-sampled unlit textures of the texture scanner in perspective, with the depth test, on
// the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kTexturePerspectiveDepthTest16Rows = TextureUnlitPerspectiveGroup::Rows<true, true>();

}  // namespace

const SPB_MemberRows gPB_TextureUnlitPerspectiveDepthTestMembers16 =
    MemberRows(kTexturePerspectiveDepthTest16Rows);
