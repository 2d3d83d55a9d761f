// The point-sampled textures with texel alpha and the 8-bit coverage textures, affine and in
// perspective, with the screen door and depth suffixes, with the coverage class's depth-only
// members, on the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kRows = Join(TextureAlphaGroup::Rows<true>(), CoverageGroup::Rows<true>());

}  // namespace

const SPB_MemberRows gPB_TextureAlphaMembers16 = MemberRows(kRows);
