/*
 * Fills the scanners' lookup tables and rescales the environment jitter. The dither matrices hold
 * their values from program start, while the reciprocal and byte tables stay zero, and _scandivptr
 * null, until PB_InitScanTables has run BuildScanTables. ModifyDitherEnv is independent of that
 * build and derives gEnvDitherMatrix afresh from the unscaled levels, so repeated changes lose no
 * bits.
 */
#include "PlatformBasics/PB_3d/PB_ScanTables.h"

#include <mutex>

uint8_t gAlphaTable[256];
uint8_t gAlphaTableInv[256];
float gByte2Real[512];
int32_t gRemapByte[256];
float _scandivtable[2048];
float* _scandivptr = nullptr;

#define PB_DITHER_LEVELS(k)                                                                            \
    {                                                                                                  \
        8u << k, 184u << k, 104u << k, 216u << k, 152u << k, 40u << k, 248u << k, 82u << k, 200u << k, \
            120u << k, 168u << k, 24u << k, 88u << k, 232u << k, 56u << k, 136u << k                   \
    }

const uint32_t gDitherMatrix[16] = PB_DITHER_LEVELS(12);
const uint32_t gPB_QDitherMatrix[16] = {8,   184, 104, 216, 152, 40,  240, 82,
                                        200, 120, 168, 24,  88,  232, 56,  136};
uint32_t gEnvDitherMatrix[16] = PB_DITHER_LEVELS(12);
int32_t gEnvDitherAmt = 0;

namespace {
const uint32_t kDitherBase[16] = PB_DITHER_LEVELS(0);
}

#undef PB_DITHER_LEVELS

namespace {

std::once_flag gScanTablesOnce;

void BuildScanTables()
{
    // 1 / (d / 32) in double, rounded once to float: the value a division at scan time gives.
    _scandivtable[1024] = 0.0f;
    _scandivtable[1024 + 1] = 32.0f;
    _scandivtable[1024 - 1] = -32.0f;
    // Stops at 1023 because 1024 + 1024 would lie past the table; -1024 still fits and is set
    // after the loop. Distance 64, two pixels, gives 0.5.
    for (int d = 2; d <= 1023; ++d) {
        const float r = static_cast<float>(1.0 / (d * 0.03125));
        _scandivtable[1024 + d] = r;
        _scandivtable[1024 - d] = -r;
    }
    _scandivtable[0] = -0.03125f;

    gByte2Real[0] = 0.0f;
    for (int i = 0; i < 256; ++i) {
        gAlphaTable[i] = static_cast<uint8_t>(i);
        gAlphaTableInv[i] = static_cast<uint8_t>(255 - i);
        gByte2Real[256 + i] = static_cast<float>(i / 256.0);
        if (i > 0)
            gByte2Real[256 - i] = static_cast<float>(-i / 256.0);
        gRemapByte[i] = i;
    }
    gRemapByte[0] = 2;
    gRemapByte[1] = 2;
    gRemapByte[255] = 254;
    _scandivptr = _scandivtable + 1024;
}

}  // namespace

void PB_InitScanTables()
{
    // A caller arriving during the build waits for it, so none returns to half-filled tables.
    std::call_once(gScanTablesOnce, BuildScanTables);
}

void ModifyDitherEnv(int amount)
{
    if (amount == gEnvDitherAmt)
        return;
    gEnvDitherAmt = amount;
    // Summed in 64 bits so an extreme amount cannot overflow. Amount 2 turns level 8 into 8 << 14
    // = 131072; amount -14 turns it into 8 >> 2 = 2.
    const int64_t s = int64_t(amount) + 12;
    for (int i = 0; i < 16; ++i) {
        // The levels are positive and below 2^8: shifts past the word leave 0 either way.
        const uint64_t v = kDitherBase[i];
        gEnvDitherMatrix[i] = s >= 0 ? (s < 32 ? uint32_t(v << s) : 0u) : (-s < 32 ? uint32_t(v >> -s) : 0u);
    }
}

unsigned LameCountBits(unsigned n)
{
    unsigned bits = 0;
    // 1000 takes nine halvings to reach 1, giving 9.
    while (n > 1) {
        n >>= 1;
        ++bits;
    }
    return bits;
}
