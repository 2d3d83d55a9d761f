// The point-sampled unlit textures of the texture scanner in perspective, with the depth test, on
// the 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kTexturePerspectiveDepthTestRows = TextureUnlitPerspectiveGroup::Rows<false, true>();

}  // namespace

const SPB_MemberRows gPB_TextureUnlitPerspectiveDepthTestMembers32 =
    MemberRows(kTexturePerspectiveDepthTestRows);
