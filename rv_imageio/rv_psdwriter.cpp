/*
 * Streams a layered document front to back into a temporary file, leaving placeholders for lengths
 * that are not yet known and patching them later. WriteHeader and WriteLayerInfo note the
 * positions of those fields; WriteRleBlock and EndLayers go back to them. The records and their
 * pixel blocks are matched only by order, with fLayersWritten as the index of the record now
 * receiving pixels. A failure sets fWriteFailed but does not stop later calls; Close reads the
 * flag and then does not give the file its final name.
 */
#include "rv_imageio/rv_psdwriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Indexed by blending mode. Keys are exactly four characters, so the trailing spaces belong to
// them.
const char* const kBlendKeys[10] = {"norm", "mul ", "scrn", "over", "lddg",
                                    "diff", "hue ", "sat ", "colr", "lum "};

// Bytes a packed row of length bytes can take at most: a header per 128 literal bytes.
size_t PackedBound(int length)
{
    // A literal run cut short is normally followed by a repeat run that saves at least the byte
    // its header cost. The extra 2 covers the last short run and the tail: 132 bytes can take up
    // to 135.
    return size_t(length) + size_t(length) / 128 + 2;
}

// PackBits with a position i from 0:
//  - at most three bytes left: one literal run of them all;
//  - three equal bytes at i: a repeat run of every following equal byte (at most 128), header
//    1 - count;
//  - else a literal run (at most 128) that stops where three equal bytes begin, header length - 1.
// Runs of two equal bytes stay inside literal runs; the header -128 is never written.
size_t PackBits(const uint8_t* b, int length, uint8_t* out)
{
    size_t n = 0;
    int i = 0;
    while (i < length) {
        // This branch also keeps the look-ahead to b[i + 2] below inside the row. Three equal
        // bytes at the very end are therefore written as literals.
        if (i >= length - 3) {
            out[n++] = static_cast<uint8_t>(length - i - 1);
            memcpy(out + n, b + i, size_t(length - i));
            n += size_t(length - i);
            break;
        }
        // Traced for 1 2 7 7 7 7 5: literal header 1 with 1 2, then four sevens as header 253 (1 -
        // 4) with 7, then the tail as header 0 with 5.
        if (b[i] == b[i + 1] && b[i] == b[i + 2]) {
            int count = 3;
            while (count < 128 && i + count < length && b[i + count] == b[i])
                count++;
            out[n++] = static_cast<uint8_t>(1 - count);
            out[n++] = b[i];
            i += count;
            continue;
        }
        int run = 1;
        while (run < 128 && i + run < length) {
            // The repeat is noticed at its third byte, when two of its bytes are already counted,
            // so these are given back. With run at least 3, one byte or more remains and i always
            // advances.
            if (run >= 3 && b[i + run] == b[i + run - 1] && b[i + run] == b[i + run - 2]) {
                run -= 2;
                break;
            }
            run++;
        }
        out[n++] = static_cast<uint8_t>(run - 1);
        memcpy(out + n, b + i, size_t(run));
        n += size_t(run);
        i += run;
    }
    return n;
}

}  // namespace

// ---- Life cycle -------------------------------------------------------------------------------

RV_PsdWriter::RV_PsdWriter()
{
    // Sized once for all records, so WriteLayerInfo can store by record number without growing the
    // tables; its limit check keeps the index in range.
    for (std::vector<long>& table : fChannelLengthPos)
        table.assign(kMaxLayerRecords, 0);
}

// Destruction finishes the file just as Close does, including the rename, but its result is lost.
// Call Abandon first to drop the file.
RV_PsdWriter::~RV_PsdWriter()
{
    Close();
}

const char* RV_PsdWriter::BlendKey(int blendingMode)
{
    return blendingMode >= 1 && blendingMode <= 9 ? kBlendKeys[blendingMode] : kBlendKeys[0];
}

int RV_PsdWriter::Open(const char* path)
{
    // Closing the previous file comes before the errors are cleared, so its failure must be read
    // before the next Open.
    Close();
    fSystemError = 0;
    fError.Clear();
    if (!path)
        return -5;
    fPath = path;
    // The file is written beside its name and takes it at Close, whole.
    fReplacing = std::make_unique<RV_ReplacingFile>(path);
    fFile = fReplacing->IsMade() ? fopen(fReplacing->TempPath(), "wb") : nullptr;
    if (!fFile) {
        if (fReplacing->IsMade())
            fError.Take("open", fPath);
        else
            fError = fReplacing->Error();
        fSystemError = fError.error;
        fReplacing.reset();
    }
    return fFile ? 0 : -5;
}

void RV_PsdWriter::Abandon()
{
    // Set before Close so that Close skips the Commit. The errors are saved around it because
    // closing the stream may record one of its own, which would not be why the caller gave up.
    fWriteFailed = true;
    const int error = fSystemError;
    const RV_WriteError why = fError;
    Close();
    fSystemError = error;
    fError = why;
}

int RV_PsdWriter::Close()
{
    if (!fFile)
        return 0;
    // A failure already held stays the one told.
    const bool closed = RV_CloseWrittenStream(fFile, fReplacing->WrittenPath(), &fError);
    if (!closed && fSystemError == 0)
        fSystemError = fError.error;
    bool failed = fWriteFailed || !closed;
    // Commit runs only after the stream is closed without error, so the old file is not replaced
    // by one whose last buffered bytes failed to reach the disk.
    if (!failed && !fReplacing->Commit()) {
        failed = true;
        if (fSystemError == 0) {
            fError = fReplacing->Error();
            fSystemError = fError.error;
        }
    }
    fReplacing.reset();
    fFile = nullptr;
    // The document state is reset for the next Open, while fError and fSystemError stay readable.
    fWidth = fHeight = 0;
    fLayerRecords = fLayersWritten = 0;
    fHeaderWritten = fEnded = fWriteFailed = false;
    return failed ? -7 : 0;
}

// ---- Primitive writes -------------------------------------------------------------------------

void RV_PsdWriter::NoteFailure(bool systemCall)
{
    // Only the first failure is recorded: later ones are often its consequences. Must be called
    // straight after the failing system call, before errno can change.
    if (systemCall && !fWriteFailed && fSystemError == 0) {
        fError.Take("write", fReplacing ? fReplacing->WrittenPath() : fPath);
        fSystemError = fError.error;
    }
    fWriteFailed = true;
}

long RV_PsdWriter::Tell()
{
    const long position = ftell(fFile);
    if (position < 0)
        NoteFailure(true);
    return position;
}

void RV_PsdWriter::WriteRaw(const void* bytes, size_t count)
{
    // A count of zero is skipped, which lets WritePascalString pass a null text.
    if (fFile && count > 0 && fwrite(bytes, 1, count, fFile) != count)
        NoteFailure(true);
}

void RV_PsdWriter::WriteBytes1(uint32_t value)
{
    const uint8_t b = static_cast<uint8_t>(value);
    WriteRaw(&b, 1);
}

void RV_PsdWriter::WriteBytes2(uint32_t value)
{
    const uint8_t b[2] = {uint8_t(value >> 8), uint8_t(value)};
    WriteRaw(b, 2);
}

void RV_PsdWriter::WriteBytes4(uint32_t value)
{
    const uint8_t b[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    WriteRaw(b, 4);
}

void RV_PsdWriter::PatchRaw(long position, const void* bytes, size_t count)
{
    // The end is remembered first because streaming continues there. If Tell fails it has already
    // noted the error, and the second NoteFailure changes nothing.
    const long end = Tell();
    if (end < 0 || fseek(fFile, position, SEEK_SET) != 0) {
        NoteFailure(true);
        return;
    }
    WriteRaw(bytes, count);
    // Without this return the next write would overwrite data after the patched field.
    if (fseek(fFile, end, SEEK_SET) != 0)
        NoteFailure(true);
}

void RV_PsdWriter::PatchBytes4(long position, uint32_t value)
{
    const uint8_t b[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    PatchRaw(position, b, 4);
}

void RV_PsdWriter::PatchBytes2(long position, uint32_t value)
{
    const uint8_t b[2] = {uint8_t(value >> 8), uint8_t(value)};
    PatchRaw(position, b, 2);
}

void RV_PsdWriter::WritePascalString(const char* text, int multiple)
{
    if (!fFile)
        return;
    const size_t length = text ? strnlen(text, 255) : 0;
    if (multiple < 1)
        multiple = 1;
    // Rounds length byte plus text up to the multiple. With 4, "Sky" takes 4 bytes and no padding,
    // "Layer" takes 8 with two zeros.
    const size_t total = (1 + length + size_t(multiple) - 1) / size_t(multiple) * size_t(multiple);
    WriteBytes1(static_cast<uint32_t>(length));
    WriteRaw(text, length);
    static const uint8_t zeros[256] = {};
    for (size_t left = total - 1 - length; left > 0;) {
        const size_t part = left < sizeof zeros ? left : sizeof zeros;
        WriteRaw(zeros, part);
        left -= part;
    }
}

int RV_PsdWriter::WriteRLESequence(int length, const uint8_t* bytes)
{
    if (!fFile || length <= 0 || !bytes)
        return 0;
    // The length is the caller's and may exceed the document's width, for which WriteHeader sized
    // the buffer.
    if (fPacked.size() < PackedBound(length))
        fPacked.resize(PackedBound(length));
    const size_t packed = PackBits(bytes, length, fPacked.data());
    WriteRaw(fPacked.data(), packed);
    return static_cast<int>(packed);
}

// ---- Header and records -----------------------------------------------------------------------

void RV_PsdWriter::WriteHeader(int width, int height)
{
    if (!fFile || fHeaderWritten)
        return;
    // A bad size is no system error: Close will return -7 while SystemError stays 0. As
    // fHeaderWritten remains false, the layer calls that follow write nothing.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        fWriteFailed = true;
        return;
    }
    fWidth = width;
    fHeight = height;
    fLayerRecords = 0;
    fLayersWritten = 0;
    // The buffers get their exact sizes here; WriteChannel and WriteRleBlock write fRow and
    // fCounts whole, by size().
    fRow.resize(size_t(width));
    fPacked.resize(PackedBound(width));
    fCounts.resize(size_t(height) * 2);

    WriteRaw("8BPS", 4);
    WriteBytes2(1);  // version
    static const uint8_t reserved[6] = {};
    WriteRaw(reserved, 6);
    WriteBytes2(3);  // channels of the merged image
    WriteBytes4(uint32_t(height));
    WriteBytes4(uint32_t(width));
    WriteBytes2(8);  // depth
    WriteBytes2(3);  // RGB
    WriteBytes4(0);  // colour mode data
    WriteBytes4(0);  // image resources
    // The fields before this take 34 bytes, so this length stands at 34, the layer information
    // length at 38 and the layer count at 42.
    fSectionLengthPos = Tell();
    WriteBytes4(0);  // layer and mask information, filled in by EndLayers
    fLayerInfoLengthPos = Tell();
    WriteBytes4(0);  // layer information, filled in by EndLayers
    WriteBytes2(0);  // layer count, filled in by EndLayers
    fHeaderWritten = true;
}

void RV_PsdWriter::WriteLayerInfo(const char* name, const char* blendKey, int opacity)
{
    // Once a layer's pixels are out, another record would land in the middle of the channel data,
    // so it is refused.
    if (!fFile || !fHeaderWritten || fEnded || fLayersWritten > 0 || fLayerRecords >= kMaxLayerRecords)
        return;
    const int record = fLayerRecords;

    WriteBytes4(0);                  // top
    WriteBytes4(0);                  // left
    WriteBytes4(uint32_t(fHeight));  // bottom
    WriteBytes4(uint32_t(fWidth));   // right
    WriteBytes2(4);
    // Provisional lengths are those of a raw channel; WriteLayer replaces them.
    const uint32_t provisional = uint32_t(fWidth) * uint32_t(fHeight) + 2;
    // The channel order here must match the order in which WriteLayer writes the blocks. Table c
    // belongs to channel c - 1, so transparency uses table 0.
    for (int c = 0; c < 4; c++) {
        WriteBytes2(uint32_t(c - 1) & 0xFFFF);  // -1 transparency, 0 red, 1 green, 2 blue
        fChannelLengthPos[c][record] = Tell();
        WriteBytes4(provisional);
    }

    // A shorter key is padded and a longer one cut, because the field is always four bytes.
    char key[4] = {' ', ' ', ' ', ' '};
    const char* source = blendKey ? blendKey : "norm";
    for (int k = 0; k < 4 && source[k]; k++)
        key[k] = source[k];
    WriteRaw("8BIM", 4);
    WriteRaw(key, 4);
    // Clamped because WriteBytes1 keeps only the low byte: an opacity of 256, as RV_PsdReader
    // gives for a full layer, would otherwise be stored as 0.
    WriteBytes1(uint32_t(opacity < 0 ? 0 : (opacity > 255 ? 255 : opacity)));
    WriteBytes1(0);  // clipping
    WriteBytes1(0);  // flags
    WriteBytes1(0);  // filler

    const size_t nameLength = name ? strnlen(name, 255) : 0;
    // Must equal what WritePascalString(name, 4) writes, or a reader would look for the next
    // record in the wrong place. "Layer 1" gives 8, so the extra data is 16 bytes long.
    const uint32_t nameBytes = uint32_t((1 + nameLength + 3) / 4 * 4);
    WriteBytes4(8 + nameBytes);  // extra data: mask length, blending ranges length, name
    WriteBytes4(0);              // layer mask data
    WriteBytes4(0);              // blending ranges
    WritePascalString(name, 4);
    fLayerRecords++;
}

// ---- Channel data -----------------------------------------------------------------------------

bool RV_PsdWriter::ImageFits(const RV_image* image) const
{
    // Rows may be padded, so rowBytes can exceed four bytes per pixel but not fall below it.
    return image && image->pixels && image->depth == 32 && image->pixelBytes == 4 && image->width == fWidth &&
           image->height == fHeight && image->rowBytes >= fWidth * 4;
}

// packRow(y) must leave row y packed in fPacked and return its size. The caller must make sure
// that record fLayersWritten exists, as its noted position is patched at the end.
template <typename PackRow>
void RV_PsdWriter::WriteRleBlock(int channel, PackRow packRow)
{
    const long start = Tell();
    WriteBytes2(1);  // RLE
    const long countsPos = Tell();
    std::fill(fCounts.begin(), fCounts.end(), 0);
    // Zeros hold the place of the row counts, which are known only after each row is packed.
    WriteRaw(fCounts.data(), fCounts.size());
    for (int32_t y = 0; y < fHeight; y++) {
        const size_t packed = packRow(y);
        WriteRaw(fPacked.data(), packed);
        // Two bytes are enough: a row of the largest width, 30000, packs to at most 30236 bytes.
        fCounts[size_t(y) * 2] = uint8_t(packed >> 8);
        fCounts[size_t(y) * 2 + 1] = uint8_t(packed);
    }
    const long end = Tell();
    if (start < 0 || end < 0) {
        fWriteFailed = true;
        return;
    }
    PatchRaw(countsPos, fCounts.data(), fCounts.size());
    // Measured from the compression word, so the length covers that word, the counts and the rows.
    const int64_t size = int64_t(end) - start;
    if (size > int64_t(UINT32_MAX))
        fWriteFailed = true;
    PatchBytes4(fChannelLengthPos[channel + 1][fLayersWritten], uint32_t(size));
}

void RV_PsdWriter::WriteCompressedChannel(const RV_image* image, int channel)
{
    // Without a record waiting for pixels there is no length position to patch. This call does not
    // advance fLayersWritten; WriteLayer does so after its four channels.
    if (!fFile || !fHeaderWritten || channel < -1 || channel > 2 || fLayersWritten >= fLayerRecords ||
        !ImageFits(image))
        return;
    // A pixel's bytes in memory are alpha, red, green, blue: channel c takes byte c + 1.
    const int byteIndex = channel + 1;
    WriteRleBlock(channel, [&](int32_t y) {
        const uint8_t* p = image->pixels + static_cast<ptrdiff_t>(y) * image->rowBytes + byteIndex;
        uint8_t* row = fRow.data();
        for (int32_t x = 0; x < fWidth; x++, p += 4)
            row[x] = *p;
        return PackBits(row, fWidth, fPacked.data());
    });
}

void RV_PsdWriter::WriteUniformChannel(int channel, uint8_t value)
{
    std::fill(fRow.begin(), fRow.end(), value);
    // Packed once and reused for every row, which works because WriteRleBlock does not touch
    // fPacked. At width 300 a row is three runs of 128, 128 and 44, 6 bytes in all.
    const size_t packed = PackBits(fRow.data(), fWidth, fPacked.data());
    WriteRleBlock(channel, [&](int32_t) { return packed; });
}

void RV_PsdWriter::WriteChannel(const RV_image* image, int channel)
{
    if (!fFile || !fHeaderWritten || channel < -1 || channel > 2 || !ImageFits(image))
        return;
    const int byteIndex = channel + 1;
    // No length is patched: the provisional one in the record, width × height + 2, already counts
    // this word and the raw bytes.
    WriteBytes2(0);  // raw
    for (int32_t y = 0; y < fHeight; y++) {
        const uint8_t* p = image->pixels + static_cast<ptrdiff_t>(y) * image->rowBytes + byteIndex;
        for (int32_t x = 0; x < fWidth; x++, p += 4)
            fRow[size_t(x)] = *p;
        WriteRaw(fRow.data(), fRow.size());
    }
}

void RV_PsdWriter::WriteLayer(const RV_image* image)
{
    if (!fFile || !fHeaderWritten || fEnded || fLayersWritten >= fLayerRecords)
        return;
    // The record must get pixels whatever the image is, or the file would not read.
    if (ImageFits(image)) {
        for (int channel = -1; channel <= 2; channel++)
            WriteCompressedChannel(image, channel);
    } else {
        for (int channel = -1; channel <= 2; channel++)
            WriteUniformChannel(channel, 0);
    }
    // Advanced only after all four channels, since each of them patches its length in the record
    // this counter selects.
    fLayersWritten++;
}

// ---- Finishing --------------------------------------------------------------------------------

void RV_PsdWriter::EndLayers(const RV_image* merged)
{
    if (!fFile || !fHeaderWritten || fEnded)
        return;
    // Works only while no layer has pixels, which holds here because there was no record to take
    // them. The loop below then fills it.
    if (fLayerRecords == 0)
        WriteLayerInfo("Empty Layer", "norm", 255);
    while (fLayersWritten < fLayerRecords) {
        for (int channel = -1; channel <= 2; channel++)
            WriteUniformChannel(channel, 0);
        fLayersWritten++;
    }

    // The layer information is padded to an even length.
    long layerInfoEnd = Tell();
    // Measured from just after the 4-byte length field. The padding byte is counted in the length,
    // so layerInfoEnd moves along with it.
    if (layerInfoEnd >= 0 && ((layerInfoEnd - (fLayerInfoLengthPos + 4)) & 1) != 0) {
        WriteBytes1(0);
        layerInfoEnd++;
    }
    WriteBytes4(0);  // global layer mask information
    const long sectionEnd = Tell();
    // Neither length counts its own field. The section comes out 8 more than the layer
    // information: that one's length field and the global mask's 4 bytes.
    const int64_t sectionLength = int64_t(sectionEnd) - (fSectionLengthPos + 4);
    const int64_t layerInfoLength = int64_t(layerInfoEnd) - (fLayerInfoLengthPos + 4);
    if (layerInfoEnd < 0 || sectionEnd < 0 || sectionLength > int64_t(UINT32_MAX))
        fWriteFailed = true;
    PatchBytes4(fSectionLengthPos, uint32_t(sectionLength));
    PatchBytes4(fLayerInfoLengthPos, uint32_t(layerInfoLength));
    // The count directly follows the layer information length, hence + 4.
    PatchBytes2(fLayerInfoLengthPos + 4, uint32_t(fLayerRecords));

    // Merged image: the red, green and blue planes of the composited frame (bytes 1, 2, 3 of each
    // pixel), every row packed; white without a frame of the document's size.
    const bool fits = ImageFits(merged);
    WriteBytes2(1);
    const long countsPos = Tell();
    // Unlike the layer channels, the merged image has one compression word and one table for all
    // three planes, placed ahead of every row.
    std::vector<uint8_t> counts(size_t(fHeight) * 3 * 2, 0);
    WriteRaw(counts.data(), counts.size());
    for (int channel = 0; channel < 3; channel++) {
        for (int32_t y = 0; y < fHeight; y++) {
            if (fits) {
                const uint8_t* p =
                    merged->pixels + static_cast<ptrdiff_t>(y) * merged->rowBytes + channel + 1;
                for (int32_t x = 0; x < fWidth; x++, p += 4)
                    fRow[size_t(x)] = *p;
            } else {
                std::fill(fRow.begin(), fRow.end(), 255);
            }
            const size_t packed = PackBits(fRow.data(), fWidth, fPacked.data());
            WriteRaw(fPacked.data(), packed);
            // Counts run plane by plane. With a height of 100, row 5 of green is entry 105 and
            // starts at byte 210.
            const size_t at = (size_t(channel) * size_t(fHeight) + size_t(y)) * 2;
            counts[at] = uint8_t(packed >> 8);
            counts[at + 1] = uint8_t(packed);
        }
    }
    if (countsPos < 0)
        fWriteFailed = true;
    else
        PatchRaw(countsPos, counts.data(), counts.size());
    // From here on WriteLayerInfo, WriteLayer and a second EndLayers do nothing, so no layer data
    // can follow the merged image through them.
    fEnded = true;
}
