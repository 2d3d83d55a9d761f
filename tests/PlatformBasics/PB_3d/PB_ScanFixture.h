// PB_ScanFixture: a test target for the polygon scanners: an 8-, 16- or 32-bit pixel bucket with
// 16-pixel guard bands on every side, a depth buffer with 16 guard rows above and below, and the
// state set-up the 3D context gives its scanners. Owns its storage; the bucket borrows it.
#pragma once

#include "PlatformBasics/PB_3d/PB_ScannerGouraud.h"
#include "PlatformBasics/PB_Core/PB_PixelBucket.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

class PB_ScanFixture {
public:
    static constexpr int kGuard = 16;
    static constexpr uint8_t kGuardByte = 0xA5;
    static constexpr int32_t kGuardDepth = 0x5A5A5A5A;

    // bits 8, 16 or 32; topDown false stores the rows bottom-up (negative row stride).
    PB_ScanFixture(int width, int height, int bits, bool topDown = true, bool withDepth = true);
    PB_ScanFixture(const PB_ScanFixture&) = delete;  // the bucket points into this fixture's storage
    PB_ScanFixture& operator=(const PB_ScanFixture&) = delete;

    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    int Bits() const { return mBits; }
    CPB_PixelBucket* Bucket() { return &mBucket; }
    int32_t* ZBuffer() { return mWithDepth ? mDepth.data() + kGuard * mWidth : nullptr; }

    uint32_t Pixel(int x, int y) const;
    void SetPixel(int x, int y, uint32_t value);
    int32_t Depth(int x, int y) const { return mDepth[(kGuard + y) * mWidth + x]; }
    void SetDepth(int x, int y, int32_t z) { mDepth[(kGuard + y) * mWidth + x] = z; }

    // Every pixel (depth entry) inside the bucket set to value; the guards keep their pattern.
    void FillPixels(uint32_t value);
    void FillDepth(int32_t z);
    // Pixels of random bits, depths random in [zLow, zHigh], from the generator's seed.
    void FillRandom(uint32_t seed, int32_t zLow, int32_t zHigh);
    bool GuardsIntact() const;
    // Whole storage, guards included, equal to another fixture's of the same shape; on a
    // difference *where names the first pixel or depth entry.
    bool SameAs(const PB_ScanFixture& other, std::string* where) const;

    // The context's state set-up: bucket, whole-bucket clip, depth buffer (null for a fixture
    // without one), draw flags and opacity, then UpdateScanner.
    void Attach(CPB_Scanner& scanner, uint32_t drawFlags = 0xE, uint32_t opacity = 256);

    // Rows of '#' (pixel not 0) and '.' (0), each ended by a newline.
    std::string Mask() const;

    // 32-bit pixels as RGB, 16-bit 1-5-5-5 expanded to 8 bits (v << 3 | v >> 2), 8-bit as gray.
    bool WritePAM(const std::string& path) const;

private:
    int mWidth, mHeight, mBits, mBytes;
    bool mWithDepth;
    int mRowBytes;
    std::vector<uint8_t> mStorage;  // (height + 32) rows of (width + 32) pixels
    std::vector<int32_t> mDepth;    // (height + 32) rows of width entries
    CPB_PixelBucket mBucket;

    const uint8_t* PixelAddress(int x, int y) const;
    bool InsideBucket(size_t storageByte) const;
};

// Writes an 8-bit gray image (one byte per pixel, rows top-down) as binary PGM.
bool PB_WritePGM(const std::string& path, int width, int height, const std::vector<uint8_t>& gray);

// n random 32-bit texels of the generator.
std::vector<uint32_t> PB_RandomTexels(std::mt19937& gen, size_t n);

// Random edges 0 and 1 for a bucket `width` columns wide (x from two columns left of it to two
// right, steps within a pixel a row; now and then both on pixel centres, or equal) and a random
// run of rows y0..y1 within `height` rows.
void PB_RandomSpanEdges(CPB_Scanner& scanner, std::mt19937& gen, int width, int height, int& y0, int& y1);

// Random clip, reference pixel, depth plane (with zStepX), affine u, v planes (about +-32 texels,
// steps within 2; now and then u = -1 on every pixel) and perspective planes of a textured
// scanner for a width x height fixture.
void PB_RandomTexturePlanes(CPB_ScannerGouraud& scanner, std::mt19937& gen, int width, int height,
                            int32_t zStepX);

// Runs proc on the scanner over edges 0 and 1 and rows y0..y1 of fixture f, and refFn(record,
// 0, 1, y0, y1) on a copy of the scanner aimed at the twin fixture ref; true when the returned
// row, both written-back edges and the whole storage of both fixtures agree (else *where says
// what differs first).
template <class Scanner, class RefFn>
bool PB_SpanMatchesReference(Scanner& s, PB_ScanFixture& f, PB_ScanFixture& ref, PB_ScanProc proc,
                             RefFn refFn, int y0, int y1, std::string* where)
{
    Scanner record = s;
    record.mBucket = *ref.Bucket();
    record.mZBuffer = ref.ZBuffer();
    const int row = proc(&s, 0, 1, y0, y1);
    refFn(record, 0u, 1u, y0, y1);
    if (row != y1) {
        *where = "returned row " + std::to_string(row);
        return false;
    }
    if (s.mEdgeX[0] != record.mEdgeX[0] || s.mEdgeX[1] != record.mEdgeX[1]) {
        *where = "written-back edges";
        return false;
    }
    return f.SameAs(ref, where);
}
