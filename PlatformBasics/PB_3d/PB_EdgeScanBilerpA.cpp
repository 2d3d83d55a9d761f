// The BilerpA members (fine bilinear on all four bytes, repeating), every one weighted by an
// alpha: lit RGB textures with texel alpha; unlit textures with texel alpha, and environment
// members with texel or map alpha; 32- and 16-bit.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"
#include "PlatformBasics/PB_3d/PB_ScannerEnv.h"

using namespace pb_edge_members;

namespace {

constexpr std::array<uint32_t, 2> kRGB{0x216D21, 0x21ED21};
constexpr std::array<uint32_t, 8> kTexture{0x211D20, 0x219D20,  0x614021,  0x614D21,
                                           0x61CD21, 0x1414021, 0x1414D21, 0x141CD21};
constexpr auto kRGB32 = MasksOf<true>(kRGB, kDoorSuffixes, 0);
constexpr auto kRGB16 = MasksOf<true>(kRGB, kDoorSuffixes, kPB_ES_Dest16);
constexpr auto kTexture32 = MasksOf<true>(kTexture, kDoorSuffixes, 0);
constexpr auto kTexture16 = MasksOf<true>(kTexture, kDoorSuffixes, kPB_ES_Dest16);
typedef C_Pixel32Texel32Env32BilerpA P32;
typedef C_Pixel16Texel32Env16BilerpA P16;

}  // namespace

const std::array<SPB_EdgeScannerRow, kPB_BilerpAMemberCount> gPB_BilerpAMembers =
    Join<kPB_BilerpAMemberCount>(
        RowsOf<P32, CPB_ScannerTextureRGB, kPB_Pixel32Texel32Env32BilerpA, kPB_ScannerTextureRGB, kRGB32>(),
        RowsOf<P16, CPB_ScannerTextureRGB, kPB_Pixel16Texel32Env16BilerpA, kPB_ScannerTextureRGB, kRGB16>(),
        RowsOf<P32, CPB_ScannerTexture, kPB_Pixel32Texel32Env32BilerpA, kPB_ScannerTexture, kTexture32>(),
        RowsOf<P16, CPB_ScannerTexture, kPB_Pixel16Texel32Env16BilerpA, kPB_ScannerTexture, kTexture16>());
