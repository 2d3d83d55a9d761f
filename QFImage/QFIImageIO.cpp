/*
 * Turns a netpbm PAM file into a 32-bit premultiplied image in two separate passes over the file.
 * The header pass parses and checks everything up to ENDHDR and keeps the path, the layout and the
 * offset of the samples. The source holds that record and opens the file again each time a size or
 * an image is asked for, so a file changed or removed in between makes that later call fail.
 * Decoded samples live just long enough for the image's constructor to draw them into its own
 * block.
 */
#include "QFImage/QFIImageIO.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// ---- the PAM decoder standing in for the platform's image sources ----

namespace {

// Sizes this decoder takes: no side above 65535 pixels, at most 2^27 pixels (512 MiB drawn).
constexpr uint64_t kMaxSide = 65535;
constexpr uint64_t kMaxPixels = uint64_t(1) << 27;
// Bounds the header with its comment lines, so a file that never reaches ENDHDR is given up early.
constexpr size_t kMaxHeaderBytes = 4096;

struct TupleType {
    const char* name;
    uint32_t depth;
};
constexpr TupleType kTupleTypes[] = {
    {"RGB_ALPHA", 4},
    {"RGB", 3},
    {"GRAYSCALE", 1},
    {"GRAYSCALE_ALPHA", 2},
};

// Closes the file on each early return of the readers; unique_ptr skips the call for a null
// pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Reads one whitespace-separated token of the header, skipping comment lines; false at its end.
bool NextToken(FILE* file, std::string& token, size_t& consumed)
{
    // A '#' opens a comment just where a token could start; inside a token it is kept as an
    // ordinary character. consumed runs on across calls, so the limit covers the whole header and
    // not one token.
    token.clear();
    int c;
    while ((c = std::fgetc(file)) != EOF && ++consumed <= kMaxHeaderBytes) {
        if (c == '#' && token.empty()) {
            while ((c = std::fgetc(file)) != EOF && c != '\n' && ++consumed <= kMaxHeaderBytes) {}
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            // The whitespace byte that ends a token has been read by now. ReadPamHeader depends on
            // it: after ENDHDR the file stands one byte past that separator.
            if (!token.empty())
                return true;
            continue;
        }
        token.push_back(char(c));
    }
    // The end of the file may also end a token, but going over the byte limit fails even with a
    // token half read.
    return !token.empty() && consumed <= kMaxHeaderBytes;
}

// Takes plain decimal digits, no sign. Nine of them at most keep the value at or below 999999999,
// so neither the sum here nor a product of two such values overflows 64 bits.
bool ParseNumber(const std::string& text, uint64_t& value)
{
    if (text.empty() || text.size() > 9)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + uint64_t(c - '0');
    }
    return true;
}

}  // namespace

// Filled by ReadPamHeader after its checks, so the sizes here are already within the limits and
// depth is 1 to 4.
struct QFIPamFile {
    std::string path;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;  // samples a pixel: 1 grey, 2 grey and alpha, 3 RGB, 4 RGB and alpha
    long dataOffset = 0;
};

// samples is packed without row padding and holds width x height x depth bytes.
struct QFIPamImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    std::vector<uint8_t> samples;  // rows top first, samples as in the file
};

namespace {

// The file's PAM header when it is one this decoder reads (MAXVAL 255, a known tuple type whose
// depth matches, a size within the limits), else null.
std::unique_ptr<QFIPamFile> ReadPamHeader(const char* path)
{
    File file(std::fopen(path, "rb"));
    if (!file)
        return nullptr;
    char magic[3] = {};
    if (std::fread(magic, 1, 3, file.get()) != 3 || magic[0] != 'P' || magic[1] != '7' ||
        (magic[2] != '\n' && magic[2] != '\r' && magic[2] != ' '))
        return nullptr;
    // The three magic bytes count towards the header limit too.
    size_t consumed = 3;
    uint64_t width = 0, height = 0, depth = 0, maxValue = 0;
    uint32_t tupleDepth = 0;
    std::string key, value;
    // Keys may come in any order, and a repeated one overrides the earlier value. An unknown key
    // or tuple type fails the file.
    for (;;) {
        if (!NextToken(file.get(), key, consumed))
            return nullptr;
        if (key == "ENDHDR")
            break;
        if (!NextToken(file.get(), value, consumed))
            return nullptr;
        bool ok = true;
        if (key == "WIDTH")
            ok = ParseNumber(value, width);
        else if (key == "HEIGHT")
            ok = ParseNumber(value, height);
        else if (key == "DEPTH")
            ok = ParseNumber(value, depth);
        else if (key == "MAXVAL")
            ok = ParseNumber(value, maxValue);
        else if (key == "TUPLTYPE") {
            tupleDepth = 0;
            for (const TupleType& type : kTupleTypes)
                if (value == type.name)
                    tupleDepth = type.depth;
            ok = tupleDepth != 0;
        } else {
            ok = false;
        }
        if (!ok)
            return nullptr;
    }
    // A key that was left out still has its 0 and fails here. The sides are tested before the
    // product: 40000 x 40000 passes the side limit, but its 1600000000 pixels exceed 134217728.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || width * height > kMaxPixels ||
        maxValue != 255 || tupleDepth == 0 || depth != tupleDepth)
        return nullptr;
    const long offset = std::ftell(file.get());
    if (offset < 0)
        return nullptr;
    auto pam = std::make_unique<QFIPamFile>();
    pam->path = path;
    pam->width = uint32_t(width);
    pam->height = uint32_t(height);
    pam->depth = uint32_t(depth);
    pam->dataOffset = offset;
    return pam;
}

// The samples of the file; null when the file is shorter than its header says or memory is short.
std::unique_ptr<QFIPamImage> ReadPamSamples(const QFIPamFile& pam)
{
    File file(std::fopen(pam.path.c_str(), "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return nullptr;
    const long size = std::ftell(file.get());
    // At most 2^27 pixels of 4 samples, so 2^29 bytes. The file's length is compared before
    // allocating, so a short file with a large header costs no memory: 10 x 10 RGB at offset 67
    // needs 367 bytes. Extra bytes after the samples are accepted.
    const uint64_t bytes = uint64_t(pam.width) * pam.height * pam.depth;
    if (size < 0 || uint64_t(size) < uint64_t(pam.dataOffset) + bytes ||
        std::fseek(file.get(), pam.dataOffset, SEEK_SET) != 0)
        return nullptr;
    auto image = std::unique_ptr<QFIPamImage>(new (std::nothrow) QFIPamImage);
    if (!image)
        return nullptr;
    // The nothrow form above covers the object alone; the vector's block still throws, and that is
    // turned into null here.
    try {
        image->samples.resize(size_t(bytes));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (std::fread(image->samples.data(), 1, size_t(bytes), file.get()) != bytes)
        return nullptr;
    image->width = pam.width;
    image->height = pam.height;
    image->depth = pam.depth;
    return image;
}

// A colour sample premultiplied by alpha, rounded.
inline uint8_t Premultiply(uint32_t colour, uint32_t alpha)
{
    // Adding 127, half of 255 rounded down, makes the truncating division round to nearest: colour
    // 200 at alpha 128 gives 25727 / 255 = 100. Alpha 255 leaves the colour unchanged.
    return uint8_t((colour * alpha + 127) / 255);
}

}  // namespace

// ---- format and source ----

QFImageSource* QFIImageIOFormat::SourceFromFile(const char* path)
{
    if (!path)
        return nullptr;
    std::unique_ptr<QFIPamFile> file = ReadPamHeader(path);
    if (!file)
        return nullptr;
    return new (std::nothrow) QFIImageIOSource(std::move(file));
}

QFIImageIOSource::QFIImageIOSource(std::unique_ptr<QFIPamFile> file) : mFile(std::move(file)) {}

// Defaulted here because deleting the record needs the complete QFIPamFile, which the header
// merely declares.
QFIImageIOSource::~QFIImageIOSource() = default;

int32_t QFIImageIOSource::Count()
{
    return mFile ? 1 : 0;
}

std::unique_ptr<QFIPamImage> QFIImageIOSource::Decode(int32_t index)
{
    // Count is 0 without a file record, so this test also guards the dereference below.
    if (index < 0 || index >= Count())
        return nullptr;
    return ReadPamSamples(*mFile);
}

int32_t QFIImageIOSource::ImageSize(int32_t index, uint32_t& width, uint32_t& height, uint32_t& bitsPerPixel)
{
    // Reads all the samples to prove that the image can be decoded; nothing is kept for a later
    // call to Image. On failure the three results are left untouched.
    std::unique_ptr<QFIPamImage> image = Decode(index);
    if (!image)
        return 3;
    width = image->width;
    height = image->height;
    bitsPerPixel = 32;
    return 0;
}

QFImage* QFIImageIOSource::Image(int32_t index)
{
    std::unique_ptr<QFIPamImage> image = Decode(index);
    if (!image)
        return nullptr;
    return new (std::nothrow) QFIImageIO(std::move(image));
}

// ---- image ----

QFIImageIO::QFIImageIO(std::unique_ptr<QFIPamImage> image)
{
    // The size fields are set before the block is allocated, so when that fails the object still
    // has its size but RawData gives null.
    mWidth = image->width;
    mHeight = image->height;
    mBitsPerPixel = 32;
    mChannels = 4;
    mRowBytes = int32_t(mWidth * 4);
    mDpiX = 72;
    mDpiY = 72;
    mOrder = eOrderBGRA;
    mUpsideDown = false;
    mPixelType = 0;
    const size_t pixels = size_t(mWidth) * mHeight;
    mPixels = new (std::nothrow) uint8_t[pixels * 4];
    if (!mPixels)
        return;
    // Draw the samples as premultiplied blue, green, red, alpha; the samples are not kept.
    const uint8_t* in = image->samples.data();
    uint8_t* out = mPixels;
    const uint32_t depth = image->depth;
    // Depths 1 and 2 repeat their first sample in all three colours; depths 2 and 4 carry alpha as
    // their last sample. A grey and alpha pair 200, 128 becomes the bytes 100, 100, 100, 128.
    const bool grey = depth < 3;
    const bool alpha = depth == 2 || depth == 4;
    for (size_t i = 0; i < pixels; ++i, in += depth, out += 4) {
        const uint32_t a = alpha ? in[depth - 1] : 255;
        const uint32_t r = in[0];
        const uint32_t g = grey ? in[0] : in[1];
        const uint32_t b = grey ? in[0] : in[2];
        out[0] = Premultiply(b, a);
        out[1] = Premultiply(g, a);
        out[2] = Premultiply(r, a);
        out[3] = uint8_t(a);
    }
}

QFIImageIO::~QFIImageIO()
{
    delete[] mPixels;
    delete[] mLine;
}

uint32_t* QFIImageIO::ScanLine32(uint32_t row)
{
    // Starts from the stored row, already premultiplied, and does not undo that.
    const uint8_t* in = ScanLine(row);
    if (!in)
        return nullptr;
    // One line buffer, made on first use, serves every row: the next call overwrites the row
    // returned before, and the pointer dies with the image.
    if (!mLine)
        mLine = new (std::nothrow) uint8_t[size_t(mWidth) * 4];
    if (!mLine)
        return nullptr;
    for (uint32_t x = 0; x < mWidth; ++x) {
        mLine[4 * x] = in[4 * x + 3];
        mLine[4 * x + 1] = in[4 * x + 2];
        mLine[4 * x + 2] = in[4 * x + 1];
        mLine[4 * x + 3] = in[4 * x];
    }
    return reinterpret_cast<uint32_t*>(mLine);
}
