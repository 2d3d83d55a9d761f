// The point-sampled textures with texel alpha and the 8-bit coverage textures, affine and in
// perspective, without the depth test (with the depth-only members where the group has them), on
// the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kTextureAlpha16Rows =
    Join(TextureAlphaGroup::Rows<true, false>(), CoverageGroup::Rows<true, false>());

}  // namespace

const SPB_MemberRows gPB_TextureAlphaMembers16 = MemberRows(kTextureAlpha16Rows);
