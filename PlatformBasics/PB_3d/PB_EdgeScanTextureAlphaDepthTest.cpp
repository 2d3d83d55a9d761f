// The point-sampled textures with texel alpha and the 8-bit coverage textures, affine and in
// perspective, with the depth test, on the 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kTextureAlphaDepthTestRows =
    Join(TextureAlphaGroup::Rows<false, true>(), CoverageGroup::Rows<false, true>());

}  // namespace

const SPB_MemberRows gPB_TextureAlphaDepthTestMembers32 = MemberRows(kTextureAlphaDepthTestRows);
