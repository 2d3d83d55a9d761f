// CPB_TextureMulTable: the process-wide light multiply tables. A texel channel's top five bits
// pick a row; the light value picks a column; the entry is the lit channel. Light 128 (32-bit
// tables) or 32 (16-bit tables) gives the channel back, lower light darkens in proportion and
// higher light adds towards white. The 32-bit tables hold the 8-bit result in its channel's byte
// position (for a tint); the 16-bit tables hold the 5-bit result already in its field of the
// installed 16-bit layout. Each table has guard pads, so an index up to 512 (256) entries before
// reads 0 and up to 512 (256) after reads the full channel.
//
// The one instance lives inside InitMultiplyTables(unsigned char); readers go through the six
// pointers. Building takes a lock, but changing the 16-bit layout (PB_Set16BitShifts) and
// rebuilding while another thread draws from the 16-bit tables is a caller error.
#pragma once

#include <cstdint>

class CPB_TextureMulTable {
public:
    enum : uint32_t {
        kRows = 32,
        kColumns32 = 256,
        kColumns16 = 128,
        kPad32 = 512,
        kPad16 = 256,
        kSize32 = kRows * kColumns32,
        kSize16 = kRows * kColumns16,
        kSpan32 = kPad32 + kSize32 + kPad32,
        kSpan16 = kPad16 + kSize16 + kPad16,
    };

    CPB_TextureMulTable();
    ~CPB_TextureMulTable();
    CPB_TextureMulTable(const CPB_TextureMulTable&) = delete;
    CPB_TextureMulTable& operator=(const CPB_TextureMulTable&) = delete;

    // Builds the tables when not built yet, when force is nonzero, or when the tint changed; a
    // rebuild of a built set redoes the 16-bit tables only when the 16-bit layout changed and the
    // 32-bit tables only when the tint changed.
    void InitMultiplyTables(unsigned char force, unsigned tint);

    uint32_t* red32{};
    uint32_t* green32{};
    uint32_t* blue32{};
    uint32_t* red16{};
    uint32_t* green16{};
    uint32_t* blue16{};
    int32_t mSavedShifts[3]{};  // red, green, blue field shifts the 16-bit tables were built for
    uint8_t mBuilt{};
    uint32_t mTint{};

private:
    uint32_t mStorage[3 * kSpan32 + 3 * kSpan16]{};
};

// Builds (or refreshes) the process-wide tables with the white tint and publishes the pointers.
void InitMultiplyTables(unsigned char force);

extern const uint32_t* rm_32;
extern const uint32_t* gm_32;
extern const uint32_t* bm_32;
extern const uint32_t* rm_16;
extern const uint32_t* gm_16;
extern const uint32_t* bm_16;

// Bilinear blend of four 32-bit pixels with weights fx, fy (0..256) toward p01/p11 and toward the
// second row; mask and ~mask select the two sets of lanes (0x00FF00FF: blue and red, then green
// and the top byte). Four equal pixels come back unchanged.
unsigned PB_AlphaBlend32(unsigned p00, unsigned p01, unsigned p10, unsigned p11, unsigned fx, unsigned fy,
                         unsigned mask);
