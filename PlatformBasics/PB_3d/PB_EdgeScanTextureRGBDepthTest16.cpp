// The point-sampled lit RGB textures of the RGB texture scanner, affine and in perspective, with
// the depth test, on the 16-bit class.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"

using namespace pb_edge_members;

namespace {

constexpr auto kTextureRGBDepthTest16Rows = TextureRGBGroup::Rows<true, true>();

}  // namespace

const SPB_MemberRows gPB_TextureRGBDepthTestMembers16 = MemberRows(kTextureRGBDepthTest16Rows);
