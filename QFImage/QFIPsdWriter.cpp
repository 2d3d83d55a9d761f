/*
 * Writes layers and an optional merged image as an 8-bit RGB Photoshop file. WriteFile opens the
 * file and emits the sections in their fixed order, with numbers passing through writers that put
 * them in big-endian order. Pixels are split into four planes and packed row by row, and packed
 * data is used only where it comes out smaller than raw. Lengths unknown in advance are written as
 * placeholders and patched by seeking back, so the layer records must be written before the
 * channel data, leaving behind the file offsets that the data step needs.
 */
#include "QFImage/QFIPsdWriter.h"

#include "QFImage/QFIMemoryBitmap.h"

#include <algorithm>
#include <cstring>
#include <memory>

// File layout: header, colour mode data, image resources, layer and mask information (records,
// then every layer's channels), merged image data. Integers are big-endian.

namespace {

// PackBits of one row into out: runs of 2 to 128 equal bytes as (1 - n, byte); literals of up to
// 128 bytes as (d - 1, bytes), stopping before a pair of equal bytes and never taking the row's
// last byte along with others. Returns the bytes written.
uint32_t PackRow(const uint8_t* row, uint32_t length, uint8_t* out)
{
    uint8_t* start = out;
    uint32_t i = 0;
    // Each turn emits one run or one literal. The row A B C C becomes 01 A B, then FF C: the
    // literal stops before the pair. No piece takes more than twice the bytes it covers, the worst
    // being a literal of one byte, and CompressChannelData sizes its buffer by that.
    while (i < length) {
        uint32_t same = 1;
        while (i + same < length && same < 128 && row[i + same] == row[i])
            ++same;
        if (same >= 2) {
            *out++ = uint8_t(int8_t(1 - int(same)));
            *out++ = row[i];
            i += same;
            continue;
        }
        const uint32_t left = length - i;
        uint32_t count = 1;
        if (left > 1) {
            uint32_t pair = i;
            while (pair + 1 < length && row[pair] != row[pair + 1])
                ++pair;
            // Without a pair ahead the literal could reach the row's end, but the left - 1 below
            // holds back the last byte: A B C becomes 01 A B, then 00 C.
            const uint32_t distance = pair + 1 < length ? pair - i : left;
            count = std::min({128u, distance, left - 1});
        }
        *out++ = uint8_t(count - 1);
        std::memcpy(out, row + i, count);
        out += count;
        i += count;
    }
    return uint32_t(out - start);
}

// The order value keeps one byte per channel, lowest first, giving that channel's place within a
// pixel: 0x00010203 would put channel 0 at byte 3 and channel 3 at byte 0.
uint32_t Position(QFImage::eChannelOrder order, int channel)
{
    return (uint32_t(order) >> (8 * channel)) & 0xFF;
}

}  // namespace

QFIPsdWriter::QFIPsdWriter() = default;

QFIPsdWriter::~QFIPsdWriter()
{
    Close();
}

void QFIPsdWriter::SetResolution(uint16_t horizontal, uint16_t vertical)
{
    mDpiX = horizontal;
    mDpiY = vertical;
}

void QFIPsdWriter::Close()
{
    if (mFile)
        std::fclose(mFile);
    mFile = nullptr;
}

bool QFIPsdWriter::WriteFile(const char* path)
{
    if (!path)
        return false;
    // Closes a file still open from before, which the new handle would otherwise leak.
    Close();
    mFile = std::fopen(path, "wb");
    if (!mFile)
        return false;
    std::snprintf(mPath, sizeof mPath, "%s", path);
    WriteHeader();
    WriteColorModeData();
    WriteImageResources();
    WriteLayerAndMask();
    WriteImageData();
    Close();
    return true;
}

// The smallest size that covers every layer, as they all start at the top left corner: 100 x 50
// and 80 x 200 give 100 x 200. Layers without an image are skipped, and with none the result is
// empty.
QFIRect QFIPsdWriter::GetEnclosure()
{
    QFIRect rect{0, 0, 0, 0};
    for (size_t i = 0; i < mLayers.size(); ++i)
        if (QFImage* image = mLayers[i].image) {
            rect.bottom = std::max(rect.bottom, image->Height());
            rect.right = std::max(rect.right, image->Width());
        }
    return rect;
}

// ---- primitive writers ----

void QFIPsdWriter::EnsureBigEndian(int32_t& value) const
{
    if (mSwap)
        value = int32_t(__builtin_bswap32(uint32_t(value)));
}

void QFIPsdWriter::EnsureBigEndian(int16_t& value) const
{
    if (mSwap)
        value = int16_t(__builtin_bswap16(uint16_t(value)));
}

void QFIPsdWriter::EnsureBigEndian(uint16_t& value) const
{
    if (mSwap)
        value = __builtin_bswap16(value);
}

void QFIPsdWriter::EnsureBigEndian(uint32_t& value) const
{
    if (mSwap)
        value = __builtin_bswap32(value);
}

void QFIPsdWriter::WriteBuffer(const void* bytes, size_t size, const char*)
{
    // With no open file or nothing to write this does nothing, which also lets WritePascalString
    // pass a null text with length 0.
    if (mFile && size)
        std::fwrite(bytes, 1, size, mFile);
}

void QFIPsdWriter::WriteChar(uint8_t value, const char* description)
{
    WriteBuffer(&value, 1, description);
}

void QFIPsdWriter::WriteInt16(int16_t value, const char* description)
{
    EnsureBigEndian(value);
    WriteBuffer(&value, 2, description);
}

void QFIPsdWriter::WriteUInt16(uint16_t value, const char* description)
{
    EnsureBigEndian(value);
    WriteBuffer(&value, 2, description);
}

void QFIPsdWriter::WriteInt32(int32_t value, const char* description)
{
    EnsureBigEndian(value);
    WriteBuffer(&value, 4, description);
}

void QFIPsdWriter::WriteUInt32(uint32_t value, const char* description)
{
    EnsureBigEndian(value);
    WriteBuffer(&value, 4, description);
}

void QFIPsdWriter::WritePascalString(const char* text, const char* description, int padSize)
{
    // The length has to fit in one byte, so longer text is cut to 255.
    const size_t length = text ? std::min<size_t>(std::strlen(text), 255) : 0;
    WriteChar(uint8_t(length), description);
    WriteBuffer(text, length, description);
    // The padding counts the length byte too: "Alpha" takes 6 bytes, and a pad size of 4 adds two
    // zeros to reach 8.
    if (padSize > 0)
        for (size_t written = length + 1; written % size_t(padSize) != 0; ++written)
            WriteChar(0, "pad");
}

// ---- planes and packing ----

bool QFIPsdWriter::UnPackOffScreenChannels(QFImage* image, uint32_t& count, std::vector<uint8_t>& red,
                                           std::vector<uint8_t>& green, std::vector<uint8_t>& blue,
                                           std::vector<uint8_t>& alpha)
{
    count = 0;
    if (!image)
        return false;
    const uint32_t width = image->Width(), height = image->Height();
    count = width * height;
    // These are the values left where the image has no such channel or no such row: black and
    // opaque.
    red.assign(count, 0);
    green.assign(count, 0);
    blue.assign(count, 0);
    alpha.assign(count, 255);
    const QFImage::eChannelOrder order = image->Order();
    const uint32_t at[4] = {Position(order, 0), Position(order, 1), Position(order, 2), Position(order, 3)};
    // Listed in the channel numbering that Position uses: alpha is 0, then red, green, blue.
    std::vector<uint8_t>* planes[4] = {&alpha, &red, &green, &blue};
    bool any = false;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = reinterpret_cast<const uint8_t*>(image->ScanLine32(y));
        if (!row)
            continue;
        any = true;
        for (int channel = 0; channel < 4; ++channel) {
            // A position above 3 lies outside the four-byte pixel and marks an absent channel,
            // whose plane keeps its default.
            if (at[channel] > 3)
                continue;
            uint8_t* out = planes[channel]->data() + size_t(y) * width;
            for (uint32_t x = 0; x < width; ++x)
                out[x] = row[4 * x + at[channel]];
        }
    }
    return any;
}

void QFIPsdWriter::CompressChannelData(const uint8_t* plane, uint32_t rowLength, uint32_t rows,
                                       std::vector<uint16_t>& rowCounts, std::vector<uint8_t>& packed,
                                       uint32_t& total)
{
    rowCounts.assign(rows, 0);
    // Room for the worst case, as PackRow writes straight into the buffer without a bound; it is
    // cut to the used size afterwards.
    packed.resize(size_t(rowLength) * rows * 2 + rows);
    uint32_t used = 0;
    for (uint32_t y = 0; y < rows; ++y) {
        const uint32_t bytes = PackRow(plane + size_t(y) * rowLength, rowLength, packed.data() + used);
        rowCounts[y] = uint16_t(bytes);
        used += bytes;
    }
    packed.resize(used);
    // Charges four bytes a row, more than the two-byte counts that are written. WriteImageData
    // decides by this total, while SaveChannelData works out its exact length from the packed
    // size.
    total = used + 4 * rows + 4;
}

// ---- sections ----

void QFIPsdWriter::WriteHeader()
{
    // Rows and columns must describe the same picture that WriteImageData writes last, so both
    // take the merged image if there is one and the layers' enclosure if not.
    QFIRect enclosure = GetEnclosure();
    WriteBuffer("8BPS", 4, "signature");
    WriteUInt16(1, "version");
    const uint8_t reserved[6] = {};
    WriteBuffer(reserved, 6, "reserved");
    WriteUInt16(mMergedImage ? uint16_t(mMergedImage->Channels()) : 4, "channels");
    WriteUInt32(mMergedImage ? mMergedImage->Height() : enclosure.bottom, "rows");
    WriteUInt32(mMergedImage ? mMergedImage->Width() : enclosure.right, "columns");
    WriteUInt16(8, "depth");
    WriteUInt16(3, "mode RGB");
}

void QFIPsdWriter::WriteColorModeData()
{
    // RGB files have no colour mode data, but the length field itself is still required.
    WriteUInt32(0, "color mode data length");
}

void QFIPsdWriter::WriteImageResources()
{
    const uint32_t alphaNamesData = 6;  // "Alpha" as a length byte and five letters
    const uint32_t resolutionData = 16;
    // Each resource has 12 bytes in front of its data: signature 4, id 2, empty name 2, size 4.
    // Here that makes 12 + 6 + 12 + 16 = 46, and it must be kept in step with the writes below.
    WriteUInt32((12 + alphaNamesData + (alphaNamesData & 1)) + (12 + resolutionData), "resources length");

    WriteBuffer("8BIM", 4, "signature");
    WriteUInt16(1006, "alpha channel names");
    WriteUInt16(0, "empty name");
    WriteUInt32(alphaNamesData, "size");
    WritePascalString("Alpha", "alpha name", 0);
    // Resource data is padded to an even length, but the size field does not count the pad. Six
    // bytes need none; a name of another length might.
    if (alphaNamesData & 1)
        WriteChar(0, "pad");

    WriteBuffer("8BIM", 4, "signature");
    WriteUInt16(1005, "resolution info");
    WriteUInt16(0, "empty name");
    WriteUInt32(resolutionData, "size");
    // The whole part sits in the upper 16 bits: 72 is written as 0x00480000.
    WriteUInt32(uint32_t(mDpiX) << 16, "horizontal resolution, 16.16");
    WriteUInt16(1, "pixels per inch");
    WriteUInt16(1, "width in inches");
    WriteUInt32(uint32_t(mDpiY) << 16, "vertical resolution, 16.16");
    WriteUInt16(1, "pixels per inch");
    WriteUInt16(1, "height in inches");
}

void QFIPsdWriter::WriteLayerAndMask()
{
    // Drops the offsets of an earlier WriteFile, which point into another file.
    mChannelOffsets.clear();
    // The count is stored as a signed 16-bit number, so layers beyond 32767 are left out.
    mLayerCount = uint16_t(std::min<size_t>(mLayers.size(), 0x7FFF));
    if (mLayerCount == 0 || !mFile) {
        WriteUInt32(0, "layer and mask length");
        return;
    }
    // Both lengths cover everything up to the end of the channel data, so zeros hold their places
    // until that end is known.
    const long sectionAt = std::ftell(mFile);
    WriteUInt32(0, "layer and mask length");
    const long infoAt = std::ftell(mFile);
    WriteUInt32(0, "layer info length");
    WriteInt16(int16_t(mLayerCount), "layer count");
    mChannelOffsets.resize(mLayerCount);
    for (int32_t i = 0; i < mLayerCount; ++i)
        WriteLayerRecord(i);
    // The format wants all records first and then all channel data in the same layer order, hence
    // two loops.
    for (int32_t i = 0; i < mLayerCount; ++i)
        WriteLayerPixelData(i);
    const long end = std::ftell(mFile);
    std::fseek(mFile, sectionAt, SEEK_SET);
    // A length does not count its own four bytes: with the section at 100, the info at 104 and the
    // end at 1100, the values are 996 and 992.
    WriteUInt32(uint32_t(end - sectionAt - 4), "layer and mask length");
    std::fseek(mFile, infoAt, SEEK_SET);
    WriteUInt32(uint32_t(end - infoAt - 4), "layer info length");
    // Back to the end, or the merged image would overwrite the layers.
    std::fseek(mFile, end, SEEK_SET);
}

void QFIPsdWriter::WriteLayerRecord(int32_t index)
{
    const OffscreenLayer& layer = mLayers[size_t(index)];
    const uint32_t width = layer.image ? layer.image->Width() : 0;
    const uint32_t height = layer.image ? layer.image->Height() : 0;
    // A layer without an image gets an empty rectangle and no channels, so it leaves no offsets
    // and WriteLayerPixelData skips it.
    const int32_t channels = layer.image ? std::max(layer.image->Channels(), 0) : 0;
    WriteUInt32(0, "top");
    WriteUInt32(0, "left");
    WriteUInt32(height, "bottom");
    WriteUInt32(width, "right");
    WriteUInt16(uint16_t(channels), "channels");
    std::vector<long>& offsets = mChannelOffsets[size_t(index)];
    // The first three ids follow the plane order red, green, blue in WriteLayerPixelData; the two
    // must stay in step.
    for (int32_t c = 0; c < channels; ++c) {
        const int16_t id = c < 3 ? int16_t(c) : (c == 3 ? int16_t(index == 0 ? -2 : -1) : int16_t(c));
        WriteInt16(id, "channel id");
        offsets.push_back(std::ftell(mFile));
        // The length of raw data plus two bytes of compression code. SaveChannelData patches it at
        // the offset just saved, but only when it writes packed data.
        WriteUInt32(width * height + 2, "channel data length");
    }
    WriteBuffer("8BIM", 4, "blend signature");
    WriteBuffer("norm", 4, "blend mode");
    WriteChar(255, "opacity");
    WriteChar(0, "clipping");
    // Bit 1 of the flags marks a hidden layer.
    WriteChar(layer.visible ? 0 : 2, "flags");
    WriteChar(0, "filler");
    const size_t nameLength = std::min<size_t>(std::strlen(layer.name), 255);
    // Rounds the name and its length byte up to a multiple of 4: 7 letters take 8 bytes, 8 letters
    // take 12. It must equal what WritePascalString writes below with a pad size of 4, or the
    // extra data length would be wrong.
    const uint32_t nameBytes = uint32_t((nameLength + 1 + 3) / 4 * 4);
    WriteUInt32(4 + 4 + nameBytes, "extra data length");
    WriteUInt32(0, "layer mask data length");
    WriteUInt32(0, "blending ranges length");
    WritePascalString(layer.name, "layer name", 4);
}

void QFIPsdWriter::WriteLayerPixelData(int32_t index)
{
    QFImage* image = mLayers[size_t(index)].image;
    const std::vector<long>& offsets = mChannelOffsets[size_t(index)];
    if (!image || offsets.empty())
        return;
    uint32_t count = 0;
    std::vector<uint8_t> red, green, blue, alpha;
    UnPackOffScreenChannels(image, count, red, green, blue, alpha);
    const std::vector<uint8_t>* planes[4] = {&red, &green, &blue, &alpha};
    // One plane per channel announced in the record; channels past the fourth repeat the alpha
    // plane, so the data still matches the number of lengths written.
    for (size_t c = 0; c < offsets.size(); ++c)
        SaveChannelData(planes[std::min<size_t>(c, 3)]->data(), image->Width(), image->Height(), offsets[c]);
}

void QFIPsdWriter::SaveChannelData(const uint8_t* plane, uint32_t rowLength, uint32_t rows, long lengthOffset)
{
    std::vector<uint16_t> rowCounts;
    std::vector<uint8_t> packed;
    uint32_t total = 0;
    CompressChannelData(plane, rowLength, rows, rowCounts, packed, total);
    // The exact bytes on file: packed data, a two-byte count for each row and the compression
    // code. Ten rows of 100 equal bytes pack to 20, giving 20 + 20 + 2 = 42 against 1002 raw.
    const uint64_t compressed = uint64_t(packed.size()) + 2 * uint64_t(rows) + 2;
    if (compressed < uint64_t(rowLength) * rows + 2) {
        WriteUInt16(1, "compression");
        for (uint16_t count : rowCounts)
            WriteUInt16(count, "row byte count");
        WriteBuffer(packed.data(), packed.size(), "packed channel");
        const long end = std::ftell(mFile);
        // Replaces the raw length that WriteLayerRecord put there, then returns to the end for the
        // next channel.
        std::fseek(mFile, lengthOffset, SEEK_SET);
        WriteUInt32(uint32_t(compressed), "channel data length");
        std::fseek(mFile, end, SEEK_SET);
    } else {
        // The length in the record already fits raw data, so nothing is patched.
        WriteUInt16(0, "compression");
        WriteBuffer(plane, size_t(rowLength) * rows, "raw channel");
    }
}

void QFIPsdWriter::WriteImageData()
{
    std::unique_ptr<QFIMemoryBitmap32> black;
    QFImage* merged = mMergedImage;
    // The merged image section has to be there, so without one an enclosure-sized bitmap stands
    // in, with the fourth byte of every pixel set to 255. The unique_ptr frees it on return; a
    // merged image from the caller is left alone.
    if (!merged) {
        const QFIRect enclosure = GetEnclosure();
        black.reset(QFIMemoryBitmap32::Create(enclosure.right, enclosure.bottom));
        if (black) {
            uint8_t* pixels = black->RawData();
            for (size_t i = 0; i < size_t(enclosure.right) * enclosure.bottom; ++i)
                pixels[4 * i + 3] = 255;
        }
        merged = black.get();
    }
    if (!merged) {
        WriteUInt16(0, "compression");
        return;
    }
    const uint32_t width = merged->Width(), height = merged->Height();
    const int channels = merged->Channels() >= 4 ? 4 : 3;
    uint32_t count = 0;
    std::vector<uint8_t> planes[4];
    UnPackOffScreenChannels(merged, count, planes[0], planes[1], planes[2], planes[3]);
    std::vector<uint16_t> rowCounts[4];
    std::vector<uint8_t> packed[4];
    uint64_t total = 0;
    for (int c = 0; c < channels; ++c) {
        uint32_t channelTotal = 0;
        CompressChannelData(planes[c].data(), width, height, rowCounts[c], packed[c], channelTotal);
        // Summed in 64 bits, because one decision covers all channels together.
        total += channelTotal;
    }
    if (total < uint64_t(channels) * width * height) {
        WriteUInt16(1, "compression");
        // Unlike layer channels, which each carry their own code, the merged data has a single
        // code, then the row counts of all channels, then all packed data.
        for (int c = 0; c < channels; ++c)
            for (uint16_t rowCount : rowCounts[c])
                WriteUInt16(rowCount, "row byte count");
        for (int c = 0; c < channels; ++c)
            WriteBuffer(packed[c].data(), packed[c].size(), "packed channel");
    } else {
        WriteUInt16(0, "compression");
        // Raw channels follow one another as whole planes, not interleaved by pixel.
        for (int c = 0; c < channels; ++c)
            WriteBuffer(planes[c].data(), planes[c].size(), "raw channel");
    }
}
