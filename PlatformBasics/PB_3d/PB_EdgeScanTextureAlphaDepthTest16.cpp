// The point-sampled textures with texel alpha and the 8-bit coverage textures, affine and in
// perspective, with the depth test, on the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kTextureAlphaDepthTest16Rows =
    Join(TextureAlphaGroup::Rows<true, true>(), CoverageGroup::Rows<true, true>());

}  // namespace

const SPB_MemberRows gPB_TextureAlphaDepthTestMembers16 = MemberRows(kTextureAlphaDepthTest16Rows);
