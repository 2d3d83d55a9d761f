// The point-sampled lit RGB textures of the RGB texture scanner, affine and in perspective, without
// the depth test (with the depth-only members where the group has them), on the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kTextureRGB16Rows = TextureRGBGroup::Rows<true, false>();

}  // namespace

const SPB_MemberRows gPB_TextureRGBMembers16 = MemberRows(kTextureRGB16Rows);
