// The point-sampled unlit textures of the texture scanner, affine, with the depth test, on the
// 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kTextureDepthTest16Rows = TextureUnlitGroup::Rows<true, true>();

}  // namespace

const SPB_MemberRows gPB_TextureUnlitDepthTestMembers16 = MemberRows(kTextureDepthTest16Rows);
