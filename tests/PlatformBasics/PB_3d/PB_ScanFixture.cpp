/*
 * Places a test bucket inside larger patterned storage, so that stray writes by a span scanner
 * show up, and supplies random input for its spans. Pixel access goes through the bucket's
 * first-row pointer and signed stride, while the guard check and the comparison walk the raw
 * storage and translate positions back. A test attaches a scanner, gives it edges and planes,
 * draws, then checks the guards or compares with a twin fixture. Random planes have to be set
 * after attaching, because attaching resets the clip.
 */
#include "tests/PlatformBasics/PB_3d/PB_ScanFixture.h"

#include <cstdio>
#include <cstring>
#include <random>

PB_ScanFixture::PB_ScanFixture(int width, int height, int bits, bool topDown, bool withDepth)
    : mWidth(width),
      mHeight(height),
      mBits(bits),
      mBytes(bits / 8),
      mWithDepth(withDepth),
      mRowBytes((width + 2 * kGuard) * (bits / 8)),
      mStorage(static_cast<size_t>(mRowBytes) * (height + 2 * kGuard), kGuardByte),
      mDepth(static_cast<size_t>(width) * (height + 2 * kGuard), kGuardDepth),
      mBucket()
{
    // The bucket starts 16 rows and 16 columns into the storage. With 23 pixels of 32 bits a
    // storage row takes (23 + 32) * 4 = 220 bytes, so the offset is 16 * 220 + 16 * 4 = 3584.
    mBucket.Set(mStorage.data() + kGuard * mRowBytes + kGuard * mBytes, mRowBytes, width, height, bits,
                topDown);
    // Both vectors start as guard pattern throughout, so clearing the inner part leaves the
    // pattern in the guards alone. The bucket must be set by now, because SetPixel finds its
    // address through it.
    FillPixels(0);
    FillDepth(0);
}

const uint8_t* PB_ScanFixture::PixelAddress(int x, int y) const
{
    // The stride is negative for bottom-up buckets, hence the signed product. Coordinates are not
    // checked: x = -1 addresses the left guard band.
    return mBucket.row0 + static_cast<ptrdiff_t>(y) * mBucket.rowStride + x * mBytes;
}

uint32_t PB_ScanFixture::Pixel(int x, int y) const
{
    // Only mBytes bytes are copied, so the zero start supplies the upper bits of 8- and 16-bit
    // pixels on a little-endian machine.
    uint32_t v = 0;
    std::memcpy(&v, PixelAddress(x, y), mBytes);
    return v;
}

void PB_ScanFixture::SetPixel(int x, int y, uint32_t value)
{
    // A narrow pixel keeps the low bytes of value on a little-endian machine: 0x12345678 becomes
    // 0x5678 at 16 bits.
    std::memcpy(const_cast<uint8_t*>(PixelAddress(x, y)), &value, mBytes);
}

void PB_ScanFixture::FillPixels(uint32_t value)
{
    for (int y = 0; y < mHeight; ++y)
        for (int x = 0; x < mWidth; ++x)
            SetPixel(x, y, value);
}

void PB_ScanFixture::FillDepth(int32_t z)
{
    for (int y = 0; y < mHeight; ++y)
        for (int x = 0; x < mWidth; ++x)
            SetDepth(x, y, z);
}

void PB_ScanFixture::FillRandom(uint32_t seed, int32_t zLow, int32_t zHigh)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int32_t> depth(zLow, zHigh);
    for (int y = 0; y < mHeight; ++y)
        for (int x = 0; x < mWidth; ++x) {
            // Pixel and depth are drawn in turn, in bucket coordinates, so fixtures of equal size,
            // seed and depth range get equal contents even if one is stored bottom-up.
            SetPixel(x, y, static_cast<uint32_t>(gen()));
            SetDepth(x, y, depth(gen));
        }
}

bool PB_ScanFixture::InsideBucket(size_t byte) const
{
    // With 220-byte rows of 32-bit pixels, 23 of them inside, the inner columns are bytes 64 to
    // 155. The bands are equally thick on opposite sides, so the test holds for either row order.
    const size_t row = byte / mRowBytes, col = byte % mRowBytes;
    return row >= static_cast<size_t>(kGuard) && row < static_cast<size_t>(kGuard + mHeight) &&
           col >= static_cast<size_t>(kGuard * mBytes) &&
           col < static_cast<size_t>((kGuard + mWidth) * mBytes);
}

bool PB_ScanFixture::GuardsIntact() const
{
    for (size_t i = 0; i < mStorage.size(); ++i)
        if (!InsideBucket(i) && mStorage[i] != kGuardByte)
            return false;
    // Depth rows have no side guards, so only the first and last 16 rows are compared; one index
    // walks them from both ends at once.
    const size_t guardEntries = static_cast<size_t>(kGuard) * mWidth;
    for (size_t i = 0; i < guardEntries; ++i)
        if (mDepth[i] != kGuardDepth || mDepth[mDepth.size() - 1 - i] != kGuardDepth)
            return false;
    return true;
}

bool PB_ScanFixture::SameAs(const PB_ScanFixture& o, std::string* where) const
{
    char text[96];
    for (size_t i = 0; i < mStorage.size(); ++i)
        if (mStorage[i] != o.mStorage[i]) {
            // Guard positions come out negative or past the size. With 220-byte rows, byte 3588 is
            // in storage row 16 at offset 68, which gives row 0 and column 68 / 4 - 16 = 1.
            const int row = static_cast<int>(i / mRowBytes) - kGuard;
            const int col = static_cast<int>(i % mRowBytes) / mBytes - kGuard;
            // Storage row r is bucket row r for top-down buckets, height - 1 - r bottom-up.
            const int y = mBucket.topDown ? row : mHeight - 1 - row;
            // Inside the bucket whole pixels are printed; in a guard band there is no pixel to
            // read, so the single differing byte is shown.
            std::snprintf(
                text, sizeof text, "pixel (%d, %d): %#x, reference %#x", col, y,
                (col >= 0 && col < mWidth && y >= 0 && y < mHeight) ? Pixel(col, y) : mStorage[i],
                (col >= 0 && col < mWidth && y >= 0 && y < mHeight) ? o.Pixel(col, y) : o.mStorage[i]);
            if (where)
                *where = text;
            return false;
        }
    for (size_t i = 0; i < mDepth.size(); ++i)
        if (mDepth[i] != o.mDepth[i]) {
            // Depth rows run top-down whatever the bucket's row order, so y needs no flip here.
            std::snprintf(text, sizeof text, "depth (%d, %d): %d, reference %d", static_cast<int>(i % mWidth),
                          static_cast<int>(i / mWidth) - kGuard, mDepth[i], o.mDepth[i]);
            if (where)
                *where = text;
            return false;
        }
    return true;
}

void PB_ScanFixture::Attach(CPB_Scanner& scanner, uint32_t drawFlags, uint32_t opacity)
{
    scanner.SetBucket(&mBucket);
    // The cast selects the pointer overload; a null rectangle stands for the whole bucket, so the
    // bucket is set first.
    scanner.SetClipRect(static_cast<CPB_Rect*>(nullptr));
    // The scanner gets a bare pointer into mDepth, so the fixture must outlive any drawing with
    // it.
    scanner.mZBuffer = ZBuffer();
    scanner.mDrawFlags = drawFlags;
    scanner.mOpacity = opacity;
    scanner.UpdateScanner();
}

std::string PB_ScanFixture::Mask() const
{
    std::string out;
    for (int y = 0; y < mHeight; ++y) {
        for (int x = 0; x < mWidth; ++x)
            out += Pixel(x, y) ? '#' : '.';
        out += '\n';
    }
    return out;
}

bool PB_ScanFixture::WritePAM(const std::string& path) const
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const int channels = mBits == 8 ? 1 : 3;
    std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n", mWidth, mHeight,
                 channels, channels == 1 ? "GRAYSCALE" : "RGB");
    // Repeating the top bits in the low ones maps the full range: 31 gives 248 | 7 = 255, 16 gives
    // 128 | 4 = 132 and 0 stays 0.
    auto five = [](uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); };
    std::vector<uint8_t> row(static_cast<size_t>(mWidth) * channels);
    bool ok = true;
    for (int y = 0; y < mHeight && ok; ++y) {
        for (int x = 0; x < mWidth; ++x) {
            const uint32_t p = Pixel(x, y);
            uint8_t* out = &row[static_cast<size_t>(x) * channels];
            if (mBits == 8) {
                out[0] = static_cast<uint8_t>(p);
            } else if (mBits == 16) {
                out[0] = five((p >> 10) & 31);
                out[1] = five((p >> 5) & 31);
                out[2] = five(p & 31);
            } else {
                out[0] = static_cast<uint8_t>(p >> 16);
                out[1] = static_cast<uint8_t>(p >> 8);
                out[2] = static_cast<uint8_t>(p);
            }
        }
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    // fclose stands first so that the file is closed even after a failed write; it also reports
    // errors that appear only when buffered data is flushed.
    return std::fclose(f) == 0 && ok;
}

bool PB_WritePGM(const std::string& path, int width, int height, const std::vector<uint8_t>& gray)
{
    // Checked before opening, so a size mismatch neither creates nor truncates a file.
    if (gray.size() != static_cast<size_t>(width) * height)
        return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P5\n%d %d\n255\n", width, height);
    const bool ok = std::fwrite(gray.data(), 1, gray.size(), f) == gray.size();
    return std::fclose(f) == 0 && ok;
}

std::vector<uint32_t> PB_RandomTexels(std::mt19937& gen, size_t n)
{
    std::vector<uint32_t> texels(n);
    for (uint32_t& t : texels)
        t = gen();
    return texels;
}

void PB_RandomSpanEdges(CPB_Scanner& s, std::mt19937& gen, int width, int height, int& y0, int& y1)
{
    // Edge positions count 4096 to a pixel. For width 23 the span is 27 pixels, and x falls from
    // -2 up to just under 25. Nothing orders the two edges, so edge 0 may lie right of edge 1.
    const int32_t span = (width + 4) * 4096;
    s.mEdgeX[0] = static_cast<int32_t>(gen() % span) - 2 * 4096;
    s.mEdgeStep[0] = static_cast<int32_t>(gen() % 8193) - 4096;
    s.mEdgeX[1] = static_cast<int32_t>(gen() % span) - 2 * 4096;
    s.mEdgeStep[1] = static_cast<int32_t>(gen() % 8193) - 4096;
    // The column rules' edge cases: edges on pixel centres with whole-pixel steps, and two equal
    // edges (an empty span on every row).
    switch (gen() % 8) {
        case 0:
            for (int e = 0; e < 2; ++e) {
                // Masking rounds down to a whole pixel, also below zero, and 2048 adds the half:
                // 5000 becomes 4096 + 2048 = 6144, or 1.5 pixels. Steps round down likewise, so
                // 100 becomes 0 and -1 becomes -4096.
                s.mEdgeX[e] = (s.mEdgeX[e] & ~4095) + 2048;
                s.mEdgeStep[e] &= ~4095;
            }
            break;
        case 1:
            s.mEdgeX[1] = s.mEdgeX[0];
            s.mEdgeStep[1] = s.mEdgeStep[0];
            break;
        default:
            break;
    }
    y0 = static_cast<int>(gen() % height);
    // y1 is an exclusive end: it may equal height, and y1 == y0 gives an empty run.
    y1 = y0 + static_cast<int>(gen() % (height - y0 + 1));
}

void PB_RandomTexturePlanes(CPB_ScannerGouraud& s, std::mt19937& gen, int width, int height, int32_t zStepX)
{
    const int cl = static_cast<int>(gen() % width);
    // The clip is at least one column wide, but its right side can reach cl + width, beyond the
    // bucket.
    s.SetClipRect(CPB_Rect{cl, 0, cl + 1 + static_cast<int>(gen() % width), height});
    s.mRefX = static_cast<int32_t>(gen() % 9) - 4;
    s.mRefY = static_cast<int32_t>(gen() % 9) - 4;
    s.mRefZ = static_cast<int32_t>(gen() % 2001) - 1000;
    s.mZStepX = zStepX;
    s.mZStepY = static_cast<int32_t>(gen() % 401) - 200;
    s.mZOffset = static_cast<int32_t>(gen() % 11) - 5;
    // One texel is 1 << 17 units, so the start lies in [-32, 32) texels and the steps below in
    // [-2, 2).
    s.mRefU = static_cast<int32_t>(gen() % (64 << 17)) - (32 << 17);
    s.mRefV = static_cast<int32_t>(gen() % (64 << 17)) - (32 << 17);
    s.mUStepX = static_cast<int32_t>(gen() % (4 << 17)) - (2 << 17);
    s.mVStepX = static_cast<int32_t>(gen() % (4 << 17)) - (2 << 17);
    s.mUStepY = static_cast<int32_t>(gen() % (4 << 17)) - (2 << 17);
    s.mVStepY = static_cast<int32_t>(gen() % (4 << 17)) - (2 << 17);
    if (gen() % 8 == 0) {
        // u = -1 on every pixel: the last column of every level.
        s.mRefU = -1;
        s.mUStepX = s.mUStepY = 0;
    }
    // Both ends can occur: a draw of 0 gives lo and 100000 gives hi. For 0.2 to 2.0, a draw of
    // 25000 gives 0.65.
    auto uniform = [&](float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(gen() % 100001) / 100000.0f;
    };
    // One trial in eight lets z cross 0 inside the row.
    s.mRefZf = gen() % 8 == 0 ? uniform(-0.05f, 0.05f) : uniform(0.2f, 2.0f);
    // The comma operator evaluates left to right, which keeps the order of draws, and so the
    // planes for a seed, fixed.
    s.mDZDX = uniform(-0.01f, 0.01f), s.mDZDY = uniform(-0.01f, 0.01f);
    s.mRefUZ = uniform(-0.3f, 0.3f), s.mRefVZ = uniform(-0.3f, 0.3f);
    s.mDUDX = uniform(-0.01f, 0.01f), s.mDUDY = uniform(-0.01f, 0.01f);
    s.mDVDX = uniform(-0.01f, 0.01f), s.mDVDY = uniform(-0.01f, 0.01f);
}
