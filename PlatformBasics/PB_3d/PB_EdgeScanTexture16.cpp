// The point-sampled unlit textures of the texture scanner, affine, without the depth test (with the
// depth-only members where the group has them), on the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kTexture16Rows = TextureUnlitGroup::Rows<true, false>();

}  // namespace

const SPB_MemberRows gPB_TextureUnlitMembers16 = MemberRows(kTexture16Rows);
