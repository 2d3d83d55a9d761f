// The point-sampled unlit textures of the texture scanner, affine, with the depth test, on the
// 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kTextureDepthTestRows = TextureUnlitGroup::Rows<false, true>();

}  // namespace

const SPB_MemberRows gPB_TextureUnlitDepthTestMembers32 = MemberRows(kTextureDepthTestRows);
