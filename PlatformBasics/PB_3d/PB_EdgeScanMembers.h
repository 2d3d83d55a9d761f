// PB_EdgeScanMembers: compile-time building blocks of the edge-scanner member units: suffix sets,
// the masks of a pair of cores with a suffix set, the rows of a list of masks for one pixel and
// scanner class, and the join of several row arrays. Used only where members are instantiated.
#pragma once

#include "PlatformBasics/PB_3d/PB_EdgeScanner.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

namespace pb_edge_members {

// Depth bits with no blend, with the opacity blend or with the screen door (normal cores).
constexpr uint32_t kBlendSuffixes[12] = {0, 0x4, 0x8, 0xC, 0x20, 0x24, 0x28, 0x2C, 0x40, 0x44, 0x48, 0x4C};
// The same without the blend, for cores that already blend.
constexpr uint32_t kDoorSuffixes[8] = {0, 0x4, 0x8, 0xC, 0x40, 0x44, 0x48, 0x4C};

// The masks of a list of cores: each with every suffix, then (kDepthOnly) 0x4 and 0xC.
template <bool kDepthOnly, size_t kCoreCount, size_t kSuffixCount>
constexpr std::array<uint32_t, kCoreCount * kSuffixCount + (kDepthOnly ? 2 : 0)> MasksOf(
    const std::array<uint32_t, kCoreCount>& cores, const uint32_t (&suffixes)[kSuffixCount], uint32_t dest)
{
    std::array<uint32_t, kCoreCount * kSuffixCount + (kDepthOnly ? 2 : 0)> masks{};
    for (size_t c = 0; c < kCoreCount; ++c)
        for (size_t i = 0; i < kSuffixCount; ++i)
            masks[c * kSuffixCount + i] = cores[c] | suffixes[i] | dest;
    if constexpr (kDepthOnly) {
        masks[kCoreCount * kSuffixCount] = 0x4;
        masks[kCoreCount * kSuffixCount + 1] = 0xC;
    }
    return masks;
}

template <class PixelClass, class ScannerClass, uint8_t kPixelId, uint8_t kScannerId, const auto& kMasks,
          size_t... I>
constexpr std::array<SPB_EdgeScannerRow, sizeof...(I)> Rows(std::index_sequence<I...>)
{
    return {
        {{kPixelId, kScannerId, kMasks[I], &TPB_EdgeScanner<PixelClass, ScannerClass, kMasks[I]>::Proc}...}};
}

// One row per mask of kMasks, each its own member.
template <class PixelClass, class ScannerClass, uint8_t kPixelId, uint8_t kScannerId, const auto& kMasks>
constexpr auto RowsOf()
{
    return Rows<PixelClass, ScannerClass, kPixelId, kScannerId, kMasks>(
        std::make_index_sequence<std::tuple_size<std::remove_reference_t<decltype(kMasks)>>::value>());
}

// The row arrays one after another.
template <size_t kCount, class... Arrays>
constexpr std::array<SPB_EdgeScannerRow, kCount> Join(const Arrays&... arrays)
{
    static_assert((std::tuple_size<Arrays>::value + ... + 0) == kCount, "the joined rows fill the array");
    std::array<SPB_EdgeScannerRow, kCount> all{};
    size_t n = 0;
    (
        [&] {
            for (const SPB_EdgeScannerRow& row : arrays)
                all[n++] = row;
        }(),
        ...);
    return all;
}

}  // namespace pb_edge_members
