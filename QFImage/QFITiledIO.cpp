/*
 * Moves image tiles between QFImage buffers and OpenEXR files, and copies a finished file with a
 * small preview added. Both directions pass through mTile, one tile of half-float RGBA reused by
 * each call, while the optional extra outputs go straight between the library and the caller's
 * buffers. The writer's bytes run through QFIFileOStream, which records failing system calls in
 * the writer's mError, because the library can hide them. After the last WriteTile the caller
 * needs Finish, which flushes the stream and reports whether the tiles and the file succeeded.
 */
#include "QFImage/QFITiledIO.h"

#include "QFImage/QFIMipFilter.h"

#include <Iex.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <ImfPreviewImage.h>
#include <ImfRgbaFile.h>
#include <ImfStandardAttributes.h>
#include <ImfThreading.h>
#include <ImfTileDescriptionAttribute.h>
#include <ImfVersion.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace {

// The place of a channel within a pixel, one byte of the order value per channel: 0 is alpha, 1
// red, 2 green, 3 blue. An order of 0x00010203 puts alpha at 3 and blue at 0. Callers treat a
// position beyond the pixel's size as an absent channel.
uint32_t Position(QFImage::eChannelOrder order, int channel)
{
    return (uint32_t(order) >> (8 * channel)) & 0xFF;
}

// A file without the attribute counts as gamma 1, which leaves its values unchanged.
float GammaOf(const Imf::Header& header)
{
    const Imf::FloatAttribute* gamma = header.findTypedAttribute<Imf::FloatAttribute>("korvuGamma");
    return gamma ? gamma->value() : 1.0f;
}

// A byte from a value in 0..1: value x 255 rounded to the nearest, limited to 0..255.
uint8_t RoundToByte(float value)
{
    const float scaled = std::floor(value * 255.0f + 0.5f);
    // Written as a negated test so that NaN also ends as 0. A value of 0.5 scales to 128.0 and
    // gives 128.
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255 : uint8_t(scaled);
}

// The four RGBA half slices into a tile buffer, addressed relative to the tile.
void InsertRgba(Imf::FrameBuffer& frame, Imf::Rgba* tile, uint32_t tileWidth)
{
    char* base = reinterpret_cast<char*>(tile);
    const size_t xStride = sizeof(Imf::Rgba), yStride = sizeof(Imf::Rgba) * tileWidth;
    // The last two arguments make coordinates relative to the tile, so the same buffer start
    // serves whichever tile is transferred. A half takes 2 bytes, hence the offsets 2, 4 and 6.
    frame.insert("R", Imf::Slice(Imf::HALF, base, xStride, yStride, 1, 1, 0.0, true, true));
    frame.insert("G", Imf::Slice(Imf::HALF, base + 2, xStride, yStride, 1, 1, 0.0, true, true));
    frame.insert("B", Imf::Slice(Imf::HALF, base + 4, xStride, yStride, 1, 1, 0.0, true, true));
    frame.insert("A", Imf::Slice(Imf::HALF, base + 6, xStride, yStride, 1, 1, 0.0, true, true));
}

// The slices of one extra output over its tile buffer. The colour triple is laid out blue first
// when writing and red first when reading, as the renderer's two passes expect.
void InsertOutput(Imf::FrameBuffer& frame, const QFIChannel& output, void* buffer, uint32_t tileWidth,
                  bool reading)
{
    char* base = static_cast<char*>(buffer);
    // The offset picks a component within a texel and xStride is the texel's size. For a colour
    // triple in a tile 64 wide, a row takes 12 x 64 = 768 bytes.
    auto slice = [&](const std::string& name, Imf::PixelType type, size_t offset, size_t xStride) {
        frame.insert(name,
                     Imf::Slice(type, base + offset, xStride, xStride * tileWidth, 1, 1, 0.0, true, true));
    };
    switch (output.kind) {
        case 0:
            slice(output.name, Imf::FLOAT, 0, 4);
            break;
        case 1:
            slice(output.name + ".R", Imf::FLOAT, reading ? 0 : 8, 12);
            slice(output.name + ".G", Imf::FLOAT, 4, 12);
            slice(output.name + ".B", Imf::FLOAT, reading ? 8 : 0, 12);
            break;
        case 2:
            slice(output.name, Imf::UINT, 0, 4);
            break;
        case 3:
            slice(output.name + ".X", Imf::FLOAT, 0, 8);
            slice(output.name + ".Y", Imf::FLOAT, 4, 8);
            break;
        // An unknown kind adds no slice, matching the writer's constructor, which adds no header
        // channel for it.
        default:
            break;
    }
}

bool IsFloatImage(QFImage& image)
{
    // Deep images that expose no rows are left to the byte paths, which go through ScanLine32.
    return image.BPP() > 32 && image.ScanLine(0) != nullptr;
}

}  // namespace

bool isOpenExrFile(const char* path)
{
    if (!path)
        return false;
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    char magic[4];
    // The length is tested first, so a file shorter than four bytes is rejected without looking at
    // the unfilled part of magic.
    const bool exr = std::fread(magic, 1, 4, file) == 4 && Imf::isImfMagic(magic);
    std::fclose(file);
    return exr;
}

// ---- reader ----

QFITiledReader* QFITiledReader::CreateReader(const char* path, const char*)
{
    if (!isOpenExrFile(path))
        return nullptr;
    // The reader is returned even if the library then fails to open the file; in that case mFile
    // is null and its methods report failure.
    return new (std::nothrow) QFITiledEXRReader(path);
}

QFITiledEXRReader::QFITiledEXRReader(const char* path)
{
    try {
        mFile = std::make_unique<Imf::TiledInputFile>(path, QFI_GlobalThreadCount());
    } catch (const std::exception&) {
        mFile.reset();
        return;
    }
    const Imath::Box2i& window = mFile->header().dataWindow();
    // The data window's bounds are inclusive, hence the + 1: columns -10 to 9 make 20. The 64-bit
    // step keeps the subtraction from overflowing.
    mWidth = uint32_t(int64_t(window.max.x) - window.min.x + 1);
    mHeight = uint32_t(int64_t(window.max.y) - window.min.y + 1);
    mTileWidth = mFile->tileXSize();
    mTileHeight = mFile->tileYSize();
    mTilesX = uint32_t(mFile->numXTiles(0));
    mTilesY = uint32_t(mFile->numYTiles(0));
    mTile.reset(new (std::nothrow) Imf::Rgba[size_t(mTileWidth) * mTileHeight]);
    mGamma = GammaOf(mFile->header());
}

QFITiledEXRReader::~QFITiledEXRReader() = default;

const char* QFITiledEXRReader::FileName() const
{
    return mFile ? mFile->fileName() : nullptr;
}

bool QFITiledEXRReader::GetPreviewDimensions(uint32_t& width, uint32_t& height)
{
    if (!mFile || !mFile->header().hasPreviewImage())
        return false;
    width = mFile->header().previewImage().width();
    height = mFile->header().previewImage().height();
    return true;
}

bool QFITiledEXRReader::GetPreview(uint8_t* dest, uint32_t width, uint32_t height)
{
    if (!mFile || !dest || !mFile->header().hasPreviewImage())
        return false;
    const Imf::PreviewImage& preview = mFile->header().previewImage();
    if (width < preview.width() || height < preview.height())
        return false;
    const Imf::PreviewRgba* pixels = preview.pixels();
    for (size_t i = 0; i < size_t(preview.width()) * preview.height(); ++i) {
        dest[4 * i] = pixels[i].r;
        dest[4 * i + 1] = pixels[i].g;
        dest[4 * i + 2] = pixels[i].b;
        dest[4 * i + 3] = pixels[i].a;
    }
    return true;
}

// Returns 0 on success, 7 when the image is not exactly one tile in size, 5 without a tile buffer,
// 4 without an open file and 8 when the library fails to read the tile. The image is touched only
// after a successful read, but the extra output buffers may be partly filled on an 8.
int32_t QFITiledEXRReader::ReadTile(uint32_t column, uint32_t row, QFImage& image,
                                    std::vector<QFIChannel>* outputs, std::vector<void*>* buffers)
{
    if (image.Width() != mTileWidth || image.Height() != mTileHeight)
        return 7;
    if (!mTile)
        return 5;
    if (!mFile)
        return 4;
    const size_t pixels = size_t(mTileWidth) * mTileHeight;
    // Tiles at the right and bottom edges can cover fewer pixels than the buffer; without the
    // clear, the rest would show texels of the tile read before.
    std::fill(mTile.get(), mTile.get() + pixels, Imf::Rgba(0.0f, 0.0f, 0.0f, 0.0f));
    try {
        Imf::FrameBuffer frame;
        InsertRgba(frame, mTile.get(), mTileWidth);
        // Output i goes with buffer i, and pairing stops at the end of the shorter list.
        if (outputs && buffers)
            for (size_t i = 0; i < outputs->size() && i < buffers->size(); ++i)
                InsertOutput(frame, (*outputs)[i], (*buffers)[i], mTileWidth, true);
        mFile->setFrameBuffer(frame);
        mFile->readTile(int(column), int(row), 0);
    } catch (const std::exception&) {
        return 8;
    }

    const Imf::Rgba* in = mTile.get();
    if (IsFloatImage(image)) {
        const QFImage::eChannelOrder order = image.Order();
        // The image may have fewer than four floats per pixel: at 96 bits there are three, and a
        // channel placed at 3 or beyond is dropped. Float images receive the file's values with no
        // gamma applied.
        const uint32_t floats = image.BPP() / 32;
        const uint32_t at[4] = {Position(order, 0), Position(order, 1), Position(order, 2),
                                Position(order, 3)};
        for (uint32_t y = 0; y < mTileHeight; ++y) {
            float* out = reinterpret_cast<float*>(image.ScanLine(y));
            for (uint32_t x = 0; x < mTileWidth; ++x, ++in, out += floats) {
                const float values[4] = {in->a, in->r, in->g, in->b};
                for (int c = 0; c < 4; ++c)
                    if (at[c] < floats)
                        out[at[c]] = values[c];
            }
        }
        return 0;
    }
    // Byte images receive display values. With a gamma of 2.2 a stored 0.25 becomes 0.25 to the
    // power 0.4545, about 0.533, and is written as 136.
    const float power = 1.0f / mGamma;
    const bool applyGamma = mGamma != 1.0f;
    auto colour = [&](float value) {
        // Negative values are raised to 0 first, since a fractional power of a negative number is
        // NaN.
        return RoundToByte(applyGamma ? std::pow(std::max(value, 0.0f), power) : value);
    };
    if (image.RawData() && image.BPP() == 32) {
        // Rows the image exposes: bytes blue, green, red, alpha whatever its order.
        for (uint32_t y = 0; y < mTileHeight; ++y) {
            uint8_t* out = image.ScanLine(y);
            for (uint32_t x = 0; x < mTileWidth; ++x, ++in, out += 4) {
                out[0] = colour(in->b);
                out[1] = colour(in->g);
                out[2] = colour(in->r);
                out[3] = colour(in->a);
            }
        }
        return 0;
    }
    const QFImage::eChannelOrder order = image.Order();
    const uint32_t at[4] = {Position(order, 0), Position(order, 1), Position(order, 2), Position(order, 3)};
    for (uint32_t y = 0; y < mTileHeight; ++y) {
        uint8_t* out = reinterpret_cast<uint8_t*>(image.ScanLine32(y));
        // A row the image cannot supply is skipped, but the source pointer must still move on by
        // one row or all later rows would be shifted.
        if (!out) {
            in += mTileWidth;
            continue;
        }
        for (uint32_t x = 0; x < mTileWidth; ++x, ++in, out += 4) {
            const uint8_t values[4] = {RoundToByte(in->a), colour(in->r), colour(in->g), colour(in->b)};
            for (int c = 0; c < 4; ++c)
                if (at[c] < 4)
                    out[at[c]] = values[c];
        }
    }
    return 0;
}

// ---- the writer's file ----

namespace {

// About what a C stream buffers: tiles reach the disk while the render runs.
constexpr size_t kStreamBuffer = 8192;

}  // namespace

QFIFileOStream::QFIFileOStream(const char* path, const std::string& shownPath, RV_WriteError* error)
    : Imf::OStream(shownPath.c_str()), mShown(shownPath), mError(error)
{
    // A constructor cannot return the failure, so it is recorded in mError and the writer asks
    // IsOpen. An existing file is emptied here.
    mFd = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666) : -1;
    if (mFd < 0)
        mError->Take("open", mShown);
    mBuffer.reserve(kStreamBuffer);
}

// Closes the descriptor without flushing; bytes still in mBuffer reach the file only through Flush
// or Close.
QFIFileOStream::~QFIFileOStream()
{
    if (mFd >= 0)
        close(mFd);
}

// Collects small writes and reports failure by throwing, which is how the library learns that its
// stream has failed. With 8000 bytes waiting, a write of 300 brings the buffer to 8300 and sends
// all of it.
void QFIFileOStream::write(const char c[], int n)
{
    if (mError->IsSet() || mFd < 0)
        throw Iex::IoExc(mError->Reason());
    mBuffer.insert(mBuffer.end(), c, c + std::max(n, 0));
    if (mBuffer.size() >= kStreamBuffer && !Flush())
        throw Iex::IoExc(mError->Reason());
}

void QFIFileOStream::seekp(uint64_t pos)
{
    if (pos == tellp())
        return;
    // The buffer stands for one unbroken range of the file starting at mBufferAt, so it has to be
    // emptied before that start can move.
    if (!Flush())
        throw Iex::IoExc(mError->Reason());
    mBufferAt = pos;
}

bool QFIFileOStream::Flush()
{
    if (mError->IsSet() || mFd < 0)
        return false;
    if (mBuffer.empty())
        return true;
    // seekp only notes the new position, so the descriptor is placed here before the bytes go out.
    if (lseek(mFd, static_cast<off_t>(mBufferAt), SEEK_SET) < 0)
        return mError->Take("lseek", mShown);
    for (size_t done = 0; done < mBuffer.size();) {
        // The system may accept only part of the bytes; done carries the loop on from there, and
        // an interrupted call is simply repeated.
        const ssize_t w = ::write(mFd, mBuffer.data() + done, mBuffer.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            // A write of zero bytes sets no errno, so one is supplied before the failure is
            // recorded.
            if (w == 0)
                errno = ENOSPC;
            return mError->Take("write", mShown);
        }
        done += static_cast<size_t>(w);
    }
    mBufferAt += mBuffer.size();
    mBuffer.clear();
    return true;
}

bool QFIFileOStream::Close()
{
    if (mFd < 0)
        return false;
    // The result can be ignored because a failure stays in mError, which the return below checks.
    // The descriptor is closed either way.
    Flush();
    if (close(mFd) != 0)
        mError->Take("close", mShown);
    mFd = -1;
    return !mError->IsSet();
}

// ---- writer ----

QFITiledWriter* QFITiledWriter::CreateWriter(const char* format, const char* path, uint32_t width,
                                             uint32_t height, uint32_t tileWidth, uint32_t tileHeight,
                                             bool zip, float gamma, std::vector<QFIChannel>* outputs,
                                             const char* shownPath)
{
    if (!format || std::strcmp(format, "exr") != 0)
        return nullptr;
    // The constructor does not throw for a bad path or size; such a writer is still returned, and
    // its WriteTile and Finish report the failure.
    return new (std::nothrow)
        QFITiledEXRWriter(path, width, height, tileWidth, tileHeight, zip, gamma, outputs, shownPath);
}

bool QFITiledWriter::MakePreview(const char* source, const char* destination)
{
    return QFITiledEXRWriter::MakePreview(source, destination);
}

QFITiledEXRWriter::QFITiledEXRWriter(const char* path, uint32_t width, uint32_t height, uint32_t tileWidth,
                                     uint32_t tileHeight, bool zip, float gamma,
                                     const std::vector<QFIChannel>* outputs, const char* shownPath)
    : mTileHeight(tileHeight)
{
    mTileWidth = tileWidth;
    if (outputs)
        mOutputs = *outputs;
    // Leaving before mTile is allocated marks the writer as unusable: WriteTile refuses to work
    // without that buffer.
    if (!path || width == 0 || height == 0 || tileWidth == 0 || tileHeight == 0)
        return;
    mTile.reset(new (std::nothrow) Imf::Rgba[size_t(tileWidth) * tileHeight]);
    if (!mTile)
        return;
    try {
        Imf::Header header{int(width), int(height)};
        // Lets the library store tiles in the order they arrive. With a fixed line order it would
        // hold early tiles in memory until the ones before them came.
        header.lineOrder() = Imf::RANDOM_Y;
        header.compression() = zip ? Imf::ZIP_COMPRESSION : Imf::NO_COMPRESSION;
        for (const char* name : {"R", "G", "B", "A"})
            header.channels().insert(name, Imf::Channel(Imf::HALF));
        // Names and pixel types must agree with the slices InsertOutput makes for the same kind,
        // or the library rejects the frame buffer.
        for (const QFIChannel& output : mOutputs) {
            switch (output.kind) {
                case 0:
                    header.channels().insert(output.name, Imf::Channel(Imf::FLOAT));
                    break;
                case 1:
                    for (const char* suffix : {".R", ".G", ".B"})
                        header.channels().insert(output.name + suffix, Imf::Channel(Imf::FLOAT));
                    break;
                case 2:
                    header.channels().insert(output.name, Imf::Channel(Imf::UINT));
                    break;
                case 3:
                    for (const char* suffix : {".X", ".Y"})
                        header.channels().insert(output.name + suffix, Imf::Channel(Imf::FLOAT));
                    break;
                default:
                    break;
            }
        }
        // The gamma is only recorded for readers, which find it through GammaOf; WriteTile stores
        // its values unchanged.
        header.insert("korvuGamma", Imf::FloatAttribute(gamma));
        // One level means the file holds just the full resolution, which is why the tile calls use
        // level 0.
        header.setTileDescription(
            Imf::TileDescription(tileWidth, tileHeight, Imf::ONE_LEVEL, Imf::ROUND_DOWN));
        mStream = std::make_unique<QFIFileOStream>(path, shownPath ? shownPath : path, &mError);
        if (!mStream->IsOpen()) {
            mTile.reset();
            return;
        }
        // The library keeps a reference to the stream and writes to it even while being destroyed,
        // so mFile must be reset before mStream.
        mFile = std::make_unique<Imf::TiledOutputFile>(*mStream, header, QFI_GlobalThreadCount());
        mTilesX = uint32_t(mFile->numXTiles(0));
        mTilesY = uint32_t(mFile->numYTiles(0));
    } catch (const std::exception&) {
        mFile.reset();
        mTile.reset();
    }
}

QFITiledEXRWriter::~QFITiledEXRWriter()
{
    try {
        mFile.reset();
    } catch (const std::exception&) {
        // The library could not finish the file; the tiles written stand as they are.
    }
    mStream.reset();
}

bool QFITiledEXRWriter::Finish()
{
    // Reached when the file was never created or Finish has already run.
    if (!mFile) {
        mStream.reset();
        return false;
    }
    // The library's destructor writes the tile offsets and swallows what fails: the stream tells.
    bool finished = true;
    try {
        mFile.reset();
    } catch (const std::exception&) {
        mFile.reset();
        finished = false;
    }
    // Close stands on the left so that the flush and close happen even when finished is already
    // false.
    finished = mStream->Close() && finished;
    mStream.reset();
    // A single refused or failed tile makes the whole file count as failed.
    return finished && !mFailed;
}

// Converts the image into mTile as RGBA halves, then hands that and the extra buffers to the
// library. It returns nothing: problems set mFailed, and Finish reports them.
void QFITiledEXRWriter::WriteTile(uint32_t column, uint32_t row, QFImage& image, std::vector<void*>* buffers)
{
    // A file that failed once takes no more: the library's tile buffers are left waiting after a
    // failed write, and a later tile waited on them for ever.
    if (image.Width() != mTileWidth || image.Height() != mTileHeight || !mTile || FileFailed()) {
        mFailed = true;
        return;
    }
    Imf::Rgba* out = mTile.get();
    const QFImage::eChannelOrder order = image.Order();
    const uint32_t at[4] = {Position(order, 0), Position(order, 1), Position(order, 2), Position(order, 3)};
    if (IsFloatImage(image)) {
        const uint32_t floats = image.BPP() / 32;
        for (uint32_t y = 0; y < mTileHeight; ++y) {
            const float* in = reinterpret_cast<const float*>(image.ScanLine(y));
            for (uint32_t x = 0; x < mTileWidth; ++x, ++out, in += floats) {
                // A channel the image lacks is written as 0 for a colour and 1 for alpha, so an
                // image without alpha comes out opaque.
                auto value = [&](int c, float absent) { return at[c] < floats ? in[at[c]] : absent; };
                *out = Imf::Rgba(value(1, 0.0f), value(2, 0.0f), value(3, 0.0f), value(0, 1.0f));
            }
        }
    } else {
        for (uint32_t y = 0; y < mTileHeight; ++y) {
            const uint8_t* in = reinterpret_cast<const uint8_t*>(image.ScanLine32(y));
            for (uint32_t x = 0; x < mTileWidth; ++x, ++out) {
                // Bytes map to 0..1, so 255 gives 1.0. A null row is written as opaque black.
                auto value = [&](int c, float absent) {
                    return in && at[c] < 4 ? in[4 * x + at[c]] / 255.0f : absent;
                };
                *out = Imf::Rgba(value(1, 0.0f), value(2, 0.0f), value(3, 0.0f), value(0, 1.0f));
            }
        }
    }
    // Tile coordinates outside the file's grid are refused here, before the library sees them.
    if (!mFile || column >= mTilesX || row >= mTilesY) {
        mFailed = true;
        return;
    }
    try {
        Imf::FrameBuffer frame;
        InsertRgba(frame, mTile.get(), mTileWidth);
        // The extra slices are added only if there is one buffer for each output. Otherwise the
        // library fills those channels with zeros, as it does for any channel without a slice.
        if (buffers && buffers->size() == mOutputs.size())
            for (size_t i = 0; i < mOutputs.size(); ++i)
                InsertOutput(frame, mOutputs[i], (*buffers)[i], mTileWidth, false);
        mFile->setFrameBuffer(frame);
        mFile->writeTile(int(column), int(row), 0);
    } catch (const std::exception&) {
        mFailed = true;  // the tile stays absent from the file
    }
}

// Reads the whole source as RGBA, samples it down to a preview 64 pixels wide, and then copies the
// source's pixels to the destination under a header that carries the preview.
bool QFITiledEXRWriter::MakePreview(const char* source, const char* destination)
{
    if (!source || !destination)
        return false;
    try {
        Imf::RgbaInputFile input(source, QFI_GlobalThreadCount());
        const float power = 1.0f / GammaOf(input.header());
        const Imath::Box2i& window = input.dataWindow();
        const int64_t w = int64_t(window.max.x) - window.min.x + 1;
        const int64_t h = int64_t(window.max.y) - window.min.y + 1;
        const float aspect = input.pixelAspectRatio();
        // Starts as transparent black, so lines that a damaged file cannot deliver have a defined
        // value in the preview.
        std::vector<Imf::Rgba> pixels(size_t(w * h), Imf::Rgba(0.0f, 0.0f, 0.0f, 0.0f));
        try {
            // The library finds pixel (x, y) at base + y x w + x, counted in pixels, so the base
            // is moved back to make the window's first pixel land on element 0. For a window
            // starting at (10, 20) and 100 wide, that is 20 x 100 + 10 = 2010 pixels.
            const intptr_t base =
                reinterpret_cast<intptr_t>(pixels.data()) -
                intptr_t((int64_t(window.min.y) * w + window.min.x) * int64_t(sizeof(Imf::Rgba)));
            input.setFrameBuffer(reinterpret_cast<Imf::Rgba*>(base), 1, size_t(w));
            input.readPixels(window.min.y, window.max.y);
        } catch (const std::exception&) {
            // What was read is used.
        }
        const int previewWidth = 64;
        // Keeps the displayed shape: 1920 x 1080 with square pixels gives 0.5625 x 64 = 36 rows.
        // Very wide images still get one row.
        const int previewHeight = std::max(1, int(std::floor(double(h) / (double(w) * aspect) * 64.0 + 0.5)));
        Imf::PreviewImage preview(previewWidth, previewHeight);
        for (int i = 0; i < previewHeight; ++i) {
            // Spreads the preview rows so that the first and last meet the image's first and last.
            // For 1080 rows and a preview of 36, row 1 takes source row 31. A single row is
            // handled apart, as the division would be by zero.
            const int64_t sourceRow =
                previewHeight == 1
                    ? 0
                    : int64_t(std::floor(double(i) * double(h - 1) / (previewHeight - 1) + 0.5));
            for (int j = 0; j < previewWidth; ++j) {
                // The same mapping for columns: 63 is the last preview column and reaches w - 1.
                const int64_t sourceColumn = int64_t(std::floor(double(j) * double(w - 1) / 63.0 + 0.5));
                const Imf::Rgba& p = pixels[size_t(sourceRow * w + sourceColumn)];
                auto colour = [&](float c) {
                    // With 0 as the first argument, max turns NaN into 0 as well as negative
                    // values; the limit below handles values above 1.
                    const float v = std::floor(std::pow(std::max(0.0f, c), power) * 255.0f + 0.5f);
                    return uint8_t(std::min(255.0f, v));
                };
                preview.pixel(j, i) =
                    Imf::PreviewRgba(colour(p.r), colour(p.g), colour(p.b), RoundToByte(p.a));
            }
        }
        // Copying the whole header keeps the channels, compression and attributes such as the
        // gamma, and copyPixels needs the two files' layouts to match.
        Imf::Header header = input.header();
        header.setPreviewImage(preview);
        // Tiled and scan-line files need their own library classes. In both cases copyPixels moves
        // the stored blocks without decoding them, so the image loses nothing.
        if (header.hasTileDescription()) {
            Imf::TiledInputFile in(source, QFI_GlobalThreadCount());
            Imf::TiledOutputFile out(destination, header, QFI_GlobalThreadCount());
            out.copyPixels(in);
        } else {
            Imf::InputFile in(source, QFI_GlobalThreadCount());
            Imf::OutputFile out(destination, header, QFI_GlobalThreadCount());
            out.copyPixels(in);
        }
        return true;
    } catch (const std::exception&) {
        // A failure can leave an incomplete destination file behind, since nothing here removes
        // it.
        return false;
    }
}
