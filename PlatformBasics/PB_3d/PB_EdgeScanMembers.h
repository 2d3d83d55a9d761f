// PB_EdgeScanMembers: compile-time building blocks of the edge-scanner member units: suffix sets,
// the masks of a list of cores with a suffix set, the rows of a list of masks for one pixel and
// scanner class, the join of several row arrays, and the core groups each unit instantiates on
// the 32-bit pixel class or its 16-bit twin. Used only where members are instantiated.
#pragma once

#include "PlatformBasics/PB_3d/PB_EdgeScanUnits.h"
#include "PlatformBasics/PB_3d/PB_EdgeScanner.h"
#include "PlatformBasics/PB_3d/PB_ScannerEnv.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

namespace pb_edge_members {

// Depth bits with no blend, with the opacity blend or with the screen door (normal cores), without
// the depth test (0x8) and with it.
constexpr uint32_t kBlendSuffixes[6] = {0, 0x4, 0x20, 0x24, 0x40, 0x44};
constexpr uint32_t kBlendSuffixesTested[6] = {0x8, 0xC, 0x28, 0x2C, 0x48, 0x4C};
// The same without the blend, for cores that already blend.
constexpr uint32_t kDoorSuffixes[4] = {0, 0x4, 0x40, 0x44};
constexpr uint32_t kDoorSuffixesTested[4] = {0x8, 0xC, 0x48, 0x4C};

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

template <bool kDepthOnly, const auto& kCores, const auto& kSuffixes, uint32_t kDest>
constexpr auto kMasksOf = MasksOf<kDepthOnly>(kCores, kSuffixes, kDest);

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
template <class... Arrays>
constexpr std::array<SPB_EdgeScannerRow, (std::tuple_size<Arrays>::value + ... + 0)> Join(
    const Arrays&... arrays)
{
    std::array<SPB_EdgeScannerRow, (std::tuple_size<Arrays>::value + ... + 0)> all{};
    size_t n = 0;
    (
        [&] {
            for (const SPB_EdgeScannerRow& row : arrays)
                all[n++] = row;
        }(),
        ...);
    return all;
}

// A unit's rows as the table reads them.
template <size_t kCount>
constexpr SPB_MemberRows MemberRows(const std::array<SPB_EdgeScannerRow, kCount>& rows)
{
    return {rows.data(), kCount};
}

// A pixel class and its 16-bit twin (the next id) under one scanner class.
template <class Pixel32, class Pixel16, uint8_t kPixelId32, class ScannerClass, uint8_t kScannerId>
struct TMemberClass {
    template <bool k16, bool kDepthOnly, const auto& kCores, const auto& kSuffixes>
    static constexpr auto Rows()
    {
        return RowsOf<std::conditional_t<k16, Pixel16, Pixel32>, ScannerClass,
                      uint8_t(kPixelId32 + (k16 ? 1 : 0)), kScannerId,
                      kMasksOf<kDepthOnly, kCores, kSuffixes, k16 ? uint32_t(kPB_ES_Dest16) : 0u>>();
    }
};

// Cores of one member class, each with the blend suffixes (kBlends) or the door suffixes, then
// (kDepthOnly) the class's depth-only members. Rows<k16, kDepthTest>: on the 16-bit twin (0x80000080
// in every colour mask) or not; the members with the depth test, or those without it and the
// depth-only ones (each half its own unit: a group's members took up to a minute to compile).
template <class Class, bool kDepthOnly, const auto& kCores, bool kBlends>
struct TCoreGroup {
    template <bool k16, bool kDepthTest>
    static constexpr auto Rows()
    {
        if constexpr (kDepthTest && kBlends)
            return Class::template Rows<k16, false, kCores, kBlendSuffixesTested>();
        else if constexpr (kDepthTest)
            return Class::template Rows<k16, false, kCores, kDoorSuffixesTested>();
        else if constexpr (kBlends)
            return Class::template Rows<k16, kDepthOnly, kCores, kBlendSuffixes>();
        else
            return Class::template Rows<k16, kDepthOnly, kCores, kDoorSuffixes>();
    }
};

typedef TMemberClass<C_Pixel32Texel32Env32, C_Pixel16Texel32Env16, kPB_Pixel32Texel32Env32,
                     CPB_ScannerTextureRGB, kPB_ScannerTextureRGB>
    PointRGB;
typedef TMemberClass<C_Pixel32Texel32Env32, C_Pixel16Texel32Env16, kPB_Pixel32Texel32Env32,
                     CPB_ScannerTexture, kPB_ScannerTexture>
    Point;
typedef TMemberClass<C_Pixel32Texel8Env32, C_Pixel16Texel8Env16, kPB_Pixel32Texel8Env32, CPB_ScannerTexture,
                     kPB_ScannerTexture>
    Coverage;
typedef TMemberClass<C_Pixel32Texel32Env32Bilerp, C_Pixel16Texel32Env16Bilerp, kPB_Pixel32Texel32Env32Bilerp,
                     CPB_ScannerTextureRGB, kPB_ScannerTextureRGB>
    BilerpRGB;
typedef TMemberClass<C_Pixel32Texel32Env32Bilerp, C_Pixel16Texel32Env16Bilerp, kPB_Pixel32Texel32Env32Bilerp,
                     CPB_ScannerTexture, kPB_ScannerTexture>
    Bilerp;
typedef TMemberClass<C_Pixel32Texel32Env32ClampBilerp, C_Pixel16Texel32Env16ClampBilerp,
                     kPB_Pixel32Texel32Env32ClampBilerp, CPB_ScannerTextureRGB, kPB_ScannerTextureRGB>
    ClampBilerpRGB;
typedef TMemberClass<C_Pixel32Texel32Env32ClampBilerp, C_Pixel16Texel32Env16ClampBilerp,
                     kPB_Pixel32Texel32Env32ClampBilerp, CPB_ScannerTexture, kPB_ScannerTexture>
    ClampBilerp;
typedef TMemberClass<C_Pixel32Texel32Env32BilerpA, C_Pixel16Texel32Env16BilerpA,
                     kPB_Pixel32Texel32Env32BilerpA, CPB_ScannerTextureRGB, kPB_ScannerTextureRGB>
    BilerpARGB;
typedef TMemberClass<C_Pixel32Texel32Env32BilerpA, C_Pixel16Texel32Env16BilerpA,
                     kPB_Pixel32Texel32Env32BilerpA, CPB_ScannerTexture, kPB_ScannerTexture>
    BilerpA;

// Lit RGB textures, affine and in perspective.
constexpr std::array<uint32_t, 2> kRGBCores{0x16D01, 0x1ED01};
// Unlit textures, affine and in perspective apart: a perspective member compiles several times as
// long as an affine one.
constexpr std::array<uint32_t, 1> kUnlitCores{0x11D00}, kUnlitPerspectiveCores{0x19D00};
// Texel alpha and 8-bit coverage (both blend by themselves).
constexpr std::array<uint32_t, 2> kAlphaCores{0x211D20, 0x219D20}, kCoverageCores{0x191F20, 0x199F20};
// The environment map alone and with the texture affine; with the texture in perspective; pushed
// by the second texture, point-sampled and (the filtered classes) filtered.
constexpr std::array<uint32_t, 2> kEnvCores{0x414001, 0x414D01};
constexpr std::array<uint32_t, 1> kEnvPerspectiveCores{0x41CD01};
constexpr std::array<uint32_t, 1> kEnvBumpCores{0x434D01}, kEnvBumpPerspectiveCores{0x43CD01};
constexpr std::array<uint32_t, 1> kEnvFilteredBumpCores{0x474D01}, kEnvFilteredBumpPerspectiveCores{0x47CD01};
// The environment weighed by the texel's alpha and by the map's.
constexpr std::array<uint32_t, 3> kEnvTexelAlphaCores{0x614021, 0x614D21, 0x61CD21},
    kEnvMapAlphaCores{0x1414021, 0x1414D21, 0x141CD21};
// Fine bilinear lit RGB textures with texel alpha.
constexpr std::array<uint32_t, 2> kAlphaRGBCores{0x216D21, 0x21ED21};

// The texel-alpha rows share the unlit rows' depth-only members.
typedef TCoreGroup<PointRGB, true, kRGBCores, true> TextureRGBGroup;
typedef TCoreGroup<Point, true, kUnlitCores, true> TextureUnlitGroup;
typedef TCoreGroup<Point, false, kUnlitPerspectiveCores, true> TextureUnlitPerspectiveGroup;
typedef TCoreGroup<Point, false, kAlphaCores, false> TextureAlphaGroup;
typedef TCoreGroup<Coverage, true, kCoverageCores, false> CoverageGroup;
// The environment members' depth-only ones are the texture members'.
typedef TCoreGroup<Point, false, kEnvCores, true> EnvGroup;
typedef TCoreGroup<Point, false, kEnvPerspectiveCores, true> EnvPerspectiveGroup;
typedef TCoreGroup<Point, false, kEnvBumpCores, true> EnvBumpGroup;
typedef TCoreGroup<Point, false, kEnvBumpPerspectiveCores, true> EnvBumpPerspectiveGroup;
typedef TCoreGroup<Point, false, kEnvTexelAlphaCores, false> EnvTexelAlphaGroup;
typedef TCoreGroup<Point, false, kEnvMapAlphaCores, false> EnvMapAlphaGroup;
// The filtered environment members' depth-only ones are their unlit rows'.
typedef TCoreGroup<BilerpRGB, true, kRGBCores, true> BilerpRGBGroup;
typedef TCoreGroup<Bilerp, true, kUnlitCores, true> BilerpUnlitGroup;
typedef TCoreGroup<Bilerp, false, kUnlitPerspectiveCores, true> BilerpUnlitPerspectiveGroup;
typedef TCoreGroup<Bilerp, false, kEnvCores, true> BilerpEnvGroup;
typedef TCoreGroup<Bilerp, false, kEnvPerspectiveCores, true> BilerpEnvPerspectiveGroup;
typedef TCoreGroup<Bilerp, false, kEnvFilteredBumpCores, true> BilerpBumpGroup;
typedef TCoreGroup<Bilerp, false, kEnvFilteredBumpPerspectiveCores, true> BilerpBumpPerspectiveGroup;
typedef TCoreGroup<ClampBilerpRGB, true, kRGBCores, true> ClampBilerpRGBGroup;
typedef TCoreGroup<ClampBilerp, true, kUnlitCores, true> ClampBilerpUnlitGroup;
typedef TCoreGroup<ClampBilerp, false, kUnlitPerspectiveCores, true> ClampBilerpUnlitPerspectiveGroup;
typedef TCoreGroup<BilerpARGB, true, kAlphaRGBCores, false> BilerpARGBGroup;
typedef TCoreGroup<BilerpA, true, kAlphaCores, false> BilerpAUnlitGroup;
typedef TCoreGroup<BilerpA, false, kEnvTexelAlphaCores, false> BilerpAEnvGroup;
typedef TCoreGroup<BilerpA, false, kEnvMapAlphaCores, false> BilerpAMapGroup;

}  // namespace pb_edge_members
