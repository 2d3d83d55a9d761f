// The point-sampled members of the texture scanners: each core (affine and perspective) or-ed
// with every suffix of depth write (0x4), depth test (0x8) and blend (0x20, not for cores that
// already blend by texel alpha or coverage) or screen door (0x40), on the 32-bit class and, with
// 0x80000080, its 16-bit twin; plus the depth-only 0x4 and 0xC of each class and scanner.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"
#include "PlatformBasics/PB_3d/PB_ScannerTexture.h"

using namespace pb_edge_members;

namespace {

constexpr std::array<uint32_t, 2> kRGB{0x16D01, 0x1ED01}, kUnlit{0x11D00, 0x19D00}, kAlpha{0x211D20, 0x219D20},
    kCoverage{0x191F20, 0x199F20};
constexpr auto kRGB32 = MasksOf<true>(kRGB, kBlendSuffixes, 0);
constexpr auto kRGB16 = MasksOf<true>(kRGB, kBlendSuffixes, kPB_ES_Dest16);
constexpr auto kUnlit32 = MasksOf<true>(kUnlit, kBlendSuffixes, 0);
constexpr auto kUnlit16 = MasksOf<true>(kUnlit, kBlendSuffixes, kPB_ES_Dest16);
// The texel-alpha rows share the unlit rows' depth-only members.
constexpr auto kAlpha32 = MasksOf<false>(kAlpha, kDoorSuffixes, 0);
constexpr auto kAlpha16 = MasksOf<false>(kAlpha, kDoorSuffixes, kPB_ES_Dest16);
constexpr auto kCoverage32 = MasksOf<true>(kCoverage, kDoorSuffixes, 0);
constexpr auto kCoverage16 = MasksOf<true>(kCoverage, kDoorSuffixes, kPB_ES_Dest16);

}  // namespace

const std::array<SPB_EdgeScannerRow, kPB_TextureMemberCount> gPB_TextureMembers = Join<kPB_TextureMemberCount>(
    RowsOf<C_Pixel32Texel32Env32, CPB_ScannerTextureRGB, kPB_Pixel32Texel32Env32, kPB_ScannerTextureRGB, kRGB32>(),
    RowsOf<C_Pixel16Texel32Env16, CPB_ScannerTextureRGB, kPB_Pixel16Texel32Env16, kPB_ScannerTextureRGB, kRGB16>(),
    RowsOf<C_Pixel32Texel32Env32, CPB_ScannerTexture, kPB_Pixel32Texel32Env32, kPB_ScannerTexture, kUnlit32>(),
    RowsOf<C_Pixel16Texel32Env16, CPB_ScannerTexture, kPB_Pixel16Texel32Env16, kPB_ScannerTexture, kUnlit16>(),
    RowsOf<C_Pixel32Texel32Env32, CPB_ScannerTexture, kPB_Pixel32Texel32Env32, kPB_ScannerTexture, kAlpha32>(),
    RowsOf<C_Pixel16Texel32Env16, CPB_ScannerTexture, kPB_Pixel16Texel32Env16, kPB_ScannerTexture, kAlpha16>(),
    RowsOf<C_Pixel32Texel8Env32, CPB_ScannerTexture, kPB_Pixel32Texel8Env32, kPB_ScannerTexture, kCoverage32>(),
    RowsOf<C_Pixel16Texel8Env16, CPB_ScannerTexture, kPB_Pixel16Texel8Env16, kPB_ScannerTexture, kCoverage16>());
