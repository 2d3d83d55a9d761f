// The point-sampled members of the texture scanners: each core (affine and perspective) or-ed
// with every suffix of depth write (0x4), depth test (0x8) and blend (0x20, not for cores that
// already blend by texel alpha or coverage) or screen door (0x40), on the 32-bit class and, with
// 0x80000080, its 16-bit twin; plus the depth-only 0x4 and 0xC of each class and scanner.
#include "PlatformBasics/PB_3d/PB_EdgeScanner.h"
#include "PlatformBasics/PB_3d/PB_ScannerTexture.h"

#include <array>
#include <tuple>
#include <utility>

namespace {

constexpr uint32_t kBlendSuffixes[12] = {0, 0x4, 0x8, 0xC, 0x20, 0x24, 0x28, 0x2C, 0x40, 0x44, 0x48, 0x4C};
constexpr uint32_t kDoorSuffixes[8] = {0, 0x4, 0x8, 0xC, 0x40, 0x44, 0x48, 0x4C};

// The masks of one pair of cores: both with every suffix, then (kDepthOnly) 0x4 and 0xC.
template <bool kDepthOnly, size_t kSuffixCount>
constexpr std::array<uint32_t, 2 * kSuffixCount + (kDepthOnly ? 2 : 0)> MasksOf(
    uint32_t affine, uint32_t perspective, const uint32_t (&suffixes)[kSuffixCount], uint32_t dest)
{
    std::array<uint32_t, 2 * kSuffixCount + (kDepthOnly ? 2 : 0)> masks{};
    for (size_t i = 0; i < kSuffixCount; ++i) {
        masks[i] = affine | suffixes[i] | dest;
        masks[kSuffixCount + i] = perspective | suffixes[i] | dest;
    }
    if constexpr (kDepthOnly) {
        masks[2 * kSuffixCount] = 0x4;
        masks[2 * kSuffixCount + 1] = 0xC;
    }
    return masks;
}

constexpr auto kRGB32 = MasksOf<true>(0x16D01, 0x1ED01, kBlendSuffixes, 0);
constexpr auto kRGB16 = MasksOf<true>(0x16D01, 0x1ED01, kBlendSuffixes, kPB_ES_Dest16);
constexpr auto kUnlit32 = MasksOf<true>(0x11D00, 0x19D00, kBlendSuffixes, 0);
constexpr auto kUnlit16 = MasksOf<true>(0x11D00, 0x19D00, kBlendSuffixes, kPB_ES_Dest16);
// The texel-alpha rows share the unlit rows' depth-only members.
constexpr auto kAlpha32 = MasksOf<false>(0x211D20, 0x219D20, kDoorSuffixes, 0);
constexpr auto kAlpha16 = MasksOf<false>(0x211D20, 0x219D20, kDoorSuffixes, kPB_ES_Dest16);
constexpr auto kCoverage32 = MasksOf<true>(0x191F20, 0x199F20, kDoorSuffixes, 0);
constexpr auto kCoverage16 = MasksOf<true>(0x191F20, 0x199F20, kDoorSuffixes, kPB_ES_Dest16);

template <class PixelClass, class ScannerClass, uint8_t kPixelId, uint8_t kScannerId, const auto& kMasks,
          size_t... I>
constexpr std::array<SPB_EdgeScannerRow, sizeof...(I)> Rows(std::index_sequence<I...>)
{
    return {{{kPixelId, kScannerId, kMasks[I], &TPB_EdgeScanner<PixelClass, ScannerClass, kMasks[I]>::Proc}...}};
}

template <class PixelClass, class ScannerClass, uint8_t kPixelId, uint8_t kScannerId, const auto& kMasks,
          size_t kCount>
constexpr auto RowsOf()
{
    return Rows<PixelClass, ScannerClass, kPixelId, kScannerId, kMasks>(std::make_index_sequence<kCount>());
}

constexpr auto kRows = std::make_tuple(
    RowsOf<C_Pixel32Texel32Env32, CPB_ScannerTextureRGB, kPB_Pixel32Texel32Env32, kPB_ScannerTextureRGB, kRGB32,
           26>(),
    RowsOf<C_Pixel16Texel32Env16, CPB_ScannerTextureRGB, kPB_Pixel16Texel32Env16, kPB_ScannerTextureRGB, kRGB16,
           26>(),
    RowsOf<C_Pixel32Texel32Env32, CPB_ScannerTexture, kPB_Pixel32Texel32Env32, kPB_ScannerTexture, kUnlit32,
           26>(),
    RowsOf<C_Pixel16Texel32Env16, CPB_ScannerTexture, kPB_Pixel16Texel32Env16, kPB_ScannerTexture, kUnlit16,
           26>(),
    RowsOf<C_Pixel32Texel32Env32, CPB_ScannerTexture, kPB_Pixel32Texel32Env32, kPB_ScannerTexture, kAlpha32,
           16>(),
    RowsOf<C_Pixel16Texel32Env16, CPB_ScannerTexture, kPB_Pixel16Texel32Env16, kPB_ScannerTexture, kAlpha16,
           16>(),
    RowsOf<C_Pixel32Texel8Env32, CPB_ScannerTexture, kPB_Pixel32Texel8Env32, kPB_ScannerTexture, kCoverage32,
           18>(),
    RowsOf<C_Pixel16Texel8Env16, CPB_ScannerTexture, kPB_Pixel16Texel8Env16, kPB_ScannerTexture, kCoverage16,
           18>());

template <class... Arrays>
constexpr std::array<SPB_EdgeScannerRow, kPB_TextureMemberCount> Join(const Arrays&... arrays)
{
    std::array<SPB_EdgeScannerRow, kPB_TextureMemberCount> all{};
    size_t n = 0;
    (
        [&] {
            for (const SPB_EdgeScannerRow& row : arrays)
                all[n++] = row;
        }(),
        ...);
    return all;
}

constexpr auto kAllRows = std::apply([](const auto&... arrays) { return Join(arrays...); }, kRows);

}  // namespace

const std::array<SPB_EdgeScannerRow, kPB_TextureMemberCount> gPB_TextureMembers = kAllRows;
