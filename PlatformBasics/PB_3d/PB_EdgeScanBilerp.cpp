// The Bilerp members (quarter-step bilinear, repeating): lit RGB textures of the RGB texture
// scanner; unlit textures, environment only, environment and texture, and environment pushed by
// the filtered second texture of the texture and environment scanners; 32- and 16-bit.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"
#include "PlatformBasics/PB_3d/PB_ScannerEnv.h"

using namespace pb_edge_members;

namespace {

constexpr std::array<uint32_t, 2> kRGB{0x16D01, 0x1ED01};
constexpr std::array<uint32_t, 7> kTexture{0x11D00,  0x19D00,  0x414001, 0x414D01,
                                           0x41CD01, 0x474D01, 0x47CD01};
constexpr auto kRGB32 = MasksOf<true>(kRGB, kBlendSuffixes, 0);
constexpr auto kRGB16 = MasksOf<true>(kRGB, kBlendSuffixes, kPB_ES_Dest16);
constexpr auto kTexture32 = MasksOf<true>(kTexture, kBlendSuffixes, 0);
constexpr auto kTexture16 = MasksOf<true>(kTexture, kBlendSuffixes, kPB_ES_Dest16);
typedef C_Pixel32Texel32Env32Bilerp P32;
typedef C_Pixel16Texel32Env16Bilerp P16;

}  // namespace

const std::array<SPB_EdgeScannerRow, kPB_BilerpMemberCount> gPB_BilerpMembers = Join<kPB_BilerpMemberCount>(
    RowsOf<P32, CPB_ScannerTextureRGB, kPB_Pixel32Texel32Env32Bilerp, kPB_ScannerTextureRGB, kRGB32>(),
    RowsOf<P16, CPB_ScannerTextureRGB, kPB_Pixel16Texel32Env16Bilerp, kPB_ScannerTextureRGB, kRGB16>(),
    RowsOf<P32, CPB_ScannerTexture, kPB_Pixel32Texel32Env32Bilerp, kPB_ScannerTexture, kTexture32>(),
    RowsOf<P16, CPB_ScannerTexture, kPB_Pixel16Texel32Env16Bilerp, kPB_ScannerTexture, kTexture16>());
