// The rows of the Bilerp members (quarter-step bilinear, repeating) for one destination depth:
// lit RGB textures of the RGB texture scanner; unlit textures, environment only, environment and
// texture, and environment pushed by the filtered second texture of the texture and environment
// scanners; each core with every suffix, plus the depth-only members of both scanner classes.
// Included by the two member units, one per destination depth.
#pragma once

#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"
#include "PlatformBasics/PB_3d/PB_ScannerEnv.h"

namespace pb_edge_members {

constexpr std::array<uint32_t, 2> kBilerpRGBCores{0x16D01, 0x1ED01};
constexpr std::array<uint32_t, 7> kBilerpTextureCores{0x11D00,  0x19D00,  0x414001, 0x414D01,
                                                      0x41CD01, 0x474D01, 0x47CD01};
template <uint32_t kDest>
constexpr auto kBilerpRGBMasks = MasksOf<true>(kBilerpRGBCores, kBlendSuffixes, kDest);
template <uint32_t kDest>
constexpr auto kBilerpTextureMasks = MasksOf<true>(kBilerpTextureCores, kBlendSuffixes, kDest);

// kDest: 0 for the 32-bit class, kPB_ES_Dest16 for the 16-bit one.
template <class PixelClass, uint8_t kPixelId, uint32_t kDest>
constexpr std::array<SPB_EdgeScannerRow, kPB_BilerpMemberCount / 2> BilerpRows()
{
    return Join<kPB_BilerpMemberCount / 2>(
        RowsOf<PixelClass, CPB_ScannerTextureRGB, kPixelId, kPB_ScannerTextureRGB, kBilerpRGBMasks<kDest>>(),
        RowsOf<PixelClass, CPB_ScannerTexture, kPixelId, kPB_ScannerTexture, kBilerpTextureMasks<kDest>>());
}

}  // namespace pb_edge_members
