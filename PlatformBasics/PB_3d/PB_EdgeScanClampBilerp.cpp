// The ClampBilerp members (quarter-step bilinear, held at the last column and row): lit RGB
// textures of the RGB texture scanner and unlit textures of the texture scanner, 32- and 16-bit.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"
#include "PlatformBasics/PB_3d/PB_ScannerTexture.h"

using namespace pb_edge_members;

namespace {

constexpr std::array<uint32_t, 2> kRGB{0x16D01, 0x1ED01}, kUnlit{0x11D00, 0x19D00};
constexpr auto kRGB32 = MasksOf<true>(kRGB, kBlendSuffixes, 0);
constexpr auto kRGB16 = MasksOf<true>(kRGB, kBlendSuffixes, kPB_ES_Dest16);
constexpr auto kUnlit32 = MasksOf<true>(kUnlit, kBlendSuffixes, 0);
constexpr auto kUnlit16 = MasksOf<true>(kUnlit, kBlendSuffixes, kPB_ES_Dest16);
typedef C_Pixel32Texel32Env32ClampBilerp P32;
typedef C_Pixel16Texel32Env16ClampBilerp P16;

}  // namespace

const std::array<SPB_EdgeScannerRow, kPB_ClampBilerpMemberCount> gPB_ClampBilerpMembers = Join<
    kPB_ClampBilerpMemberCount>(
    RowsOf<P32, CPB_ScannerTextureRGB, kPB_Pixel32Texel32Env32ClampBilerp, kPB_ScannerTextureRGB, kRGB32>(),
    RowsOf<P16, CPB_ScannerTextureRGB, kPB_Pixel16Texel32Env16ClampBilerp, kPB_ScannerTextureRGB, kRGB16>(),
    RowsOf<P32, CPB_ScannerTexture, kPB_Pixel32Texel32Env32ClampBilerp, kPB_ScannerTexture, kUnlit32>(),
    RowsOf<P16, CPB_ScannerTexture, kPB_Pixel16Texel32Env16ClampBilerp, kPB_ScannerTexture, kUnlit16>());
