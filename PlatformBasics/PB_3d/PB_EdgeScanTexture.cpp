// The point-sampled unlit textures of the texture scanner, affine and in perspective, each core
// with every suffix, with the depth-only members, on the 32-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kRows = TextureUnlitGroup::Rows<false>();

}  // namespace

const SPB_MemberRows gPB_TextureUnlitMembers32 = MemberRows(kRows);
