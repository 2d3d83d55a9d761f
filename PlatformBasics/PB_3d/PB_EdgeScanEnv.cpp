// The point-sampled members of the environment scanner (scanner class CPB_ScannerTexture, the
// environment scanner's base): environment only, environment and texture (affine and
// perspective), pushed by the second texture, with texel alpha and with the map's alpha, each
// core with its suffixes on the 32-bit class and, with 0x80000080, its 16-bit twin. The
// depth-only members of these classes are the texture scanners'.
#include "PlatformBasics/PB_3d/PB_EdgeScanMembers.h"
#include "PlatformBasics/PB_3d/PB_ScannerEnv.h"

using namespace pb_edge_members;

namespace {

constexpr std::array<uint32_t, 5> kNormal{0x414001, 0x414D01, 0x41CD01, 0x434D01, 0x43CD01};
constexpr std::array<uint32_t, 6> kBlending{0x614021, 0x614D21, 0x61CD21, 0x1414021, 0x1414D21, 0x141CD21};
constexpr auto kNormal32 = MasksOf<false>(kNormal, kBlendSuffixes, 0);
constexpr auto kNormal16 = MasksOf<false>(kNormal, kBlendSuffixes, kPB_ES_Dest16);
constexpr auto kBlending32 = MasksOf<false>(kBlending, kDoorSuffixes, 0);
constexpr auto kBlending16 = MasksOf<false>(kBlending, kDoorSuffixes, kPB_ES_Dest16);

}  // namespace

const std::array<SPB_EdgeScannerRow, kPB_EnvMemberCount> gPB_EnvMembers =
    Join<kPB_EnvMemberCount>(RowsOf<C_Pixel32Texel32Env32, CPB_ScannerTexture, kPB_Pixel32Texel32Env32,
                                    kPB_ScannerTexture, kNormal32>(),
                             RowsOf<C_Pixel16Texel32Env16, CPB_ScannerTexture, kPB_Pixel16Texel32Env16,
                                    kPB_ScannerTexture, kNormal16>(),
                             RowsOf<C_Pixel32Texel32Env32, CPB_ScannerTexture, kPB_Pixel32Texel32Env32,
                                    kPB_ScannerTexture, kBlending32>(),
                             RowsOf<C_Pixel16Texel32Env16, CPB_ScannerTexture, kPB_Pixel16Texel32Env16,
                                    kPB_ScannerTexture, kBlending16>());
