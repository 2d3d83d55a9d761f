// The point-sampled unlit textures of the texture scanner in perspective, without the depth test
// (with the depth-only members where the group has them), on the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kTexturePerspective16Rows = TextureUnlitPerspectiveGroup::Rows<true, false>();

}  // namespace

const SPB_MemberRows gPB_TextureUnlitPerspectiveMembers16 = MemberRows(kTexturePerspective16Rows);
