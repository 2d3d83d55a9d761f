// The rows of the point-sampled environment members (scanner class CPB_ScannerTexture, the
// environment scanner's base) for one destination depth: environment only, environment and
// texture (affine and perspective), pushed by the second texture, with texel alpha and with the
// map's alpha, each core with its suffixes. The depth-only members of these classes are the
// texture scanners'. Included by the two member units, one per destination depth.
#pragma once

#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"
#include "PlatformBasics/PB_3d/PB_ScannerEnv.h"

namespace pb_edge_members {

constexpr std::array<uint32_t, 5> kEnvNormalCores{0x414001, 0x414D01, 0x41CD01, 0x434D01, 0x43CD01};
constexpr std::array<uint32_t, 6> kEnvBlendingCores{0x614021,  0x614D21,  0x61CD21,
                                                    0x1414021, 0x1414D21, 0x141CD21};
template <uint32_t kDest>
constexpr auto kEnvNormalMasks = MasksOf<false>(kEnvNormalCores, kBlendSuffixes, kDest);
template <uint32_t kDest>
constexpr auto kEnvBlendingMasks = MasksOf<false>(kEnvBlendingCores, kDoorSuffixes, kDest);

// kDest: 0 for the 32-bit class, kPB_ES_Dest16 for the 16-bit one.
template <class PixelClass, uint8_t kPixelId, uint32_t kDest>
constexpr std::array<SPB_EdgeScannerRow, kPB_EnvMemberCount / 2> EnvRows()
{
    return Join<kPB_EnvMemberCount / 2>(
        RowsOf<PixelClass, CPB_ScannerTexture, kPixelId, kPB_ScannerTexture, kEnvNormalMasks<kDest>>(),
        RowsOf<PixelClass, CPB_ScannerTexture, kPixelId, kPB_ScannerTexture, kEnvBlendingMasks<kDest>>());
}

}  // namespace pb_edge_members
