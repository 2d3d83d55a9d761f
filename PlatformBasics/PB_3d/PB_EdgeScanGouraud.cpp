// The 28 Gouraud members of the edge-scanner template: the core 0x3 with every combination of
// depth write (0x4), depth test (0x8) and blend (0x20) or screen door (0x40), on the 32-bit class
// and, with 0x80000080, the 16-bit class; plus the depth-only 0x4 and 0xC of each class.
#include "PlatformBasics/PB_3d/PB_EdgeScanner.h"
#include "PlatformBasics/PB_3d/PB_ScannerGouraud.h"

#include <array>
#include <utility>

namespace {

constexpr uint32_t kSuffixes[12] = {0, 0x4, 0x8, 0xC, 0x20, 0x24, 0x28, 0x2C, 0x40, 0x44, 0x48, 0x4C};

constexpr uint32_t MaskOf(size_t i)
{
    // 0..11 colour members, 12 and 13 the depth-only ones.
    return i < 12 ? 0x3u | kSuffixes[i] : i == 12 ? 0x4u : 0xCu;
}

template <class PixelClass, uint8_t kPixelId, uint32_t kDest, size_t... I>
constexpr std::array<SPB_EdgeScannerRow, sizeof...(I)> Rows(std::index_sequence<I...>)
{
    return {{{kPixelId, kPB_ScannerGouraud, MaskOf(I) | (I < 12 ? kDest : 0u),
              &TPB_EdgeScanner<PixelClass, CPB_ScannerGouraud, MaskOf(I) | (I < 12 ? kDest : 0u)>::Proc}...}};
}

constexpr auto kRows32 =
    Rows<C_Pixel32Texel32Env32, kPB_Pixel32Texel32Env32, 0u>(std::make_index_sequence<14>());
constexpr auto kRows16 =
    Rows<C_Pixel16Texel32Env16, kPB_Pixel16Texel32Env16, kPB_ES_Dest16>(std::make_index_sequence<14>());

}  // namespace

const SPB_EdgeScannerRow gPB_GouraudMembers[28] = {
    kRows32[0], kRows32[1], kRows32[2], kRows32[3],  kRows32[4],  kRows32[5],  kRows32[6],
    kRows32[7], kRows32[8], kRows32[9], kRows32[10], kRows32[11], kRows32[12], kRows32[13],
    kRows16[0], kRows16[1], kRows16[2], kRows16[3],  kRows16[4],  kRows16[5],  kRows16[6],
    kRows16[7], kRows16[8], kRows16[9], kRows16[10], kRows16[11], kRows16[12], kRows16[13],
};
