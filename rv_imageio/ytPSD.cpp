/*
 * Reads 8-bit RGB and indexed Photoshop documents, plain or gzip-compressed, and decodes single
 * layers or the merged image into 32-bit pixels. ReadFile opens the document, finds its
 * uncompressed length and runs ParseMain, which walks the sections in file order, keeping layer
 * records and data offsets but no pixels. ReadLayerData later seeks to such an offset and decodes,
 * so the file stays open between the calls. All readers share one position in fFile, so each must
 * leave it where the next one starts. Errors go through Fail, which stores a message and hands
 * back a non-zero code; 0 means success.
 */
#include "rv_imageio/ytPSD.h"

#include "rv_imageio/rv_imagelimits.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// z_off_t carries the positions of gzseek and gztell; with 32 bits, offsets past 2 GB would not
// survive the casts in SeekTo.
static_assert(sizeof(z_off_t) == 8, "file positions must be 64-bit");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel words are assembled for little-endian");

// Prints and returns, so execution goes on in the caller, which still needs something valid to
// work with.
void ytArrayOutOfRange()
{
    fprintf(stderr, "ytArray:At - out of range\n");
}

namespace {

// Smallest possible layer record in the file: bounds 16, channel count 2, "8BIM" and key 8, opacity,
// clipping, flags and filler 4, extra length 4, mask length 4, blending ranges length 4, name 4.
constexpr int64_t kMinLayerRecordBytes = 46;

// Serves both as zlib's internal buffer size and as the chunk size when a gzip stream is measured.
constexpr int kGzBufferBytes = 128 * 1024;

// Supplies the wording for ReadHeader's error message; modes 5 and 6 have no entry and give
// "unknown".
const char* ColorModeName(unsigned mode)
{
    switch (mode) {
        case 0:
            return "Bitmap";
        case 1:
            return "Grayscale";
        case 2:
            return "Indexed";
        case 3:
            return "RGB";
        case 4:
            return "CMYK";
        case 7:
            return "Multichannel";
        case 8:
            return "Duotone";
        case 9:
            return "Lab";
        default:
            return "unknown";
    }
}

// High byte first: the bytes 0x01 0x2C give 0x012C, or 300.
inline uint16_t BigEndian16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Whether rows × columns bytes fit in available, without overflow.
inline bool PlaneFits(int64_t columns, int64_t rows, int64_t available)
{
    // Dividing instead of multiplying keeps huge sizes from overflowing. With 1000 bytes available
    // and 30 rows, 1000 / 30 is 33, so 33 columns fit (990 bytes) and 34 do not (1020).
    return rows == 0 || columns == 0 || (available >= 0 && columns <= available / rows);
}

}  // namespace

// ---- Life cycle -------------------------------------------------------------------------------

ytPSD::ytPSD() = default;

ytPSD::~ytPSD()
{
    Close();
}

// Returns the object to its state without a document and may be called repeatedly. With
// fLayerCount at 0 the layer queries answer as for an unknown index. The message is left alone, so
// an earlier error can still be read.
void ytPSD::Close()
{
    // gzclose also closes the descriptor that gzdopen took over.
    if (fFile) {
        gzclose(fFile);
        fFile = nullptr;
    }
    fLayerCount = 0;
    fLayers.Release();
    fMerged = ytPSDLayer();
}

// Replaces whatever document was open, even if the new one then fails. A failure during parsing
// leaves the file open until the next Close, but fLayerCount is still 0 then, so no half-read
// layer can be reached by index.
int ytPSD::ReadFile(const char* path)
{
    Close();
    // Fail keeps the first message it gets, so an old one has to be cleared before new errors can
    // be recorded.
    fMessage[0] = '\0';
    if (!path)
        return Fail(2, "no file path given");
    snprintf(fPath, sizeof fPath, "%s", path);

    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Fail(2, "cannot open the file");
    // Opening a directory read-only succeeds, so the type is checked here; the size and the seeks
    // used later also need a regular file.
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return Fail(2, "not a regular file");
    }
    fFile = gzdopen(fd, "rb");
    if (!fFile) {
        // Until gzdopen succeeds the descriptor still belongs to this function and must be closed
        // by hand.
        close(fd);
        return Fail(2, "cannot open the file");
    }
    // Has to come before the first read and before gzdirect, because both make zlib allocate its
    // buffers.
    gzbuffer(fFile, kGzBufferBytes);

    // The uncompressed length bounds every offset and count checked later: a plain file's size, or
    // a gzip stream's decompressed length, measured once by reading it through.
    if (gzdirect(fFile)) {
        fFileLength = info.st_size;
    } else {
        std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[kGzBufferBytes]);
        if (!chunk)
            return Fail(4, "out of memory");
        int64_t length = 0;
        int got = 0;
        while ((got = gzread(fFile, chunk.get(), kGzBufferBytes)) > 0)
            length += got;
        fFileLength = length;
        // Measuring left the position at the end of the stream, while ParseMain expects to start
        // at byte 0.
        if (gzrewind(fFile) != 0)
            return Fail(3, "the compressed file cannot be read");
    }
    return ParseMain();
}

// ---- Byte access ------------------------------------------------------------------------------

int64_t ytPSD::Tell() const
{
    return fFile ? static_cast<int64_t>(gztell(fFile)) : -1;
}

// The range check is needed because gzseek may accept a target past the end when reading and let a
// later read come up short. The length itself is a valid target: it is the position after the last
// byte.
bool ytPSD::SeekTo(int64_t position)
{
    if (position < 0 || position > fFileLength)
        return false;
    // Sections usually follow each other directly, so many seeks are to the current position and
    // need no call to zlib.
    if (position == Tell())
        return true;
    return gzseek(fFile, static_cast<z_off_t>(position), SEEK_SET) == position;
}

// Succeeds only when every byte was read; after a short read the position has moved and the buffer
// may be partly filled. A count of 0 succeeds without touching the file.
bool ytPSD::ReadBytes(void* buffer, int64_t count)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        // gzread takes an unsigned count but returns an int, so pieces of at most 2^30 bytes keep
        // the result representable.
        const unsigned part = count > (1 << 30) ? (1u << 30) : static_cast<unsigned>(count);
        const int got = gzread(fFile, out, part);
        if (got != static_cast<int>(part))
            return false;
        out += part;
        count -= part;
    }
    return true;
}

bool ytPSD::Read8(uint8_t* value)
{
    return ReadBytes(value, 1);
}

bool ytPSD::Read16(uint16_t* value)
{
    uint8_t b[2];
    if (!ReadBytes(b, 2))
        return false;
    *value = BigEndian16(b);
    return true;
}

// The bytes are widened to uint32_t before shifting, since a first byte of 128 or more shifted by
// 24 as an int would reach the sign bit. The value is written only if all four bytes were read.
bool ytPSD::Read32(uint32_t* value)
{
    uint8_t b[4];
    if (!ReadBytes(b, 4))
        return false;
    *value = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    return true;
}

// Every caller fails or seeks elsewhere after a mismatch, so the bytes read are not given back
// (on a gzip stream a backward seek would decompress from the start again).
bool ytPSD::SkipSignature(const char* signature)
{
    char b[4];
    return ReadBytes(b, 4) && memcmp(b, signature, 4) == 0;
}

// Returns its code so that callers can write return Fail(...). The first message wins: the
// innermost reader, which knows the cause, reports before its callers can. Code 2 stands for no
// usable file, 4 for memory and 5 for an unknown layer index; 1 and 3 mostly concern the contents.
int ytPSD::Fail(int code, const char* format, ...)
{
    if (fMessage[0] == '\0') {
        va_list args;
        va_start(args, format);
        vsnprintf(fMessage, sizeof fMessage, format, args);
        va_end(args);
    }
    return code;
}

// ---- Parsing ----------------------------------------------------------------------------------

int ytPSD::ParseMain()
{
    // The order is that of the file. Each step ends exactly at the start of the next section, and
    // a failed step stops the chain.
    int result = ReadHeader();
    if (result == 0)
        result = ReadColorModeData();
    if (result == 0)
        result = ReadResources();
    if (result == 0)
        result = ReadLayerSection();
    if (result != 0)
        return result;

    // The merged image is described as one more layer record, so that ReadLayerData can treat it
    // like the others. Its channels get the ids 0, 1, 2 and so on in stored order, which makes a
    // fourth channel id 3, the id also used for a layer's transparency.
    fMerged = ytPSDLayer();
    fMerged.bounds = {0, 0, fWidth, fHeight};
    fMerged.channelCount = fChannels;
    for (int c = 0; c < fChannels; c++) {
        short* id = fMerged.channelIds.Grow();
        if (!id)
            return Fail(4, "out of memory");
        *id = static_cast<short>(c);
    }
    // After the layer section comes the merged image's compression field; its position is noted
    // here and nothing is read yet.
    fMerged.dataOffset = Tell();
    return 0;
}

// Checks the version before reading the rest, so that a large document gets its own message. The
// other fields are judged after the whole header is in.
int ytPSD::ReadHeader()
{
    if (!SkipSignature("8BPS"))
        return Fail(3, "not a Photoshop file (no 8BPS signature)");
    uint8_t reserved[6];
    uint32_t height = 0;
    uint32_t width = 0;
    if (!Read16(&fVersion))
        return Fail(3, "the file ends inside its header");
    if (fVersion == 2)
        return Fail(3, "large document (PSB, version 2) files are not supported");
    if (fVersion != 1)
        return Fail(3, "Photoshop file version %u is not supported", unsigned(fVersion));
    // The file stores the height before the width.
    if (!ReadBytes(reserved, 6) || !Read16(&fChannels) || !Read32(&height) || !Read32(&width) ||
        !Read16(&fDepth) || !Read16(&fColorMode))
        return Fail(3, "the file ends inside its header");
    // A stored value of 2^31 or more turns negative here and is refused by the size check below.
    fHeight = static_cast<int32_t>(height);
    fWidth = static_cast<int32_t>(width);
    if (fDepth != 8)
        return Fail(3, "depth %u is not supported (8 bits per sample only)", unsigned(fDepth));
    if (fColorMode != 2 && fColorMode != 3)
        return Fail(3, "colour mode %u (%s) is not supported (RGB and indexed only)", unsigned(fColorMode),
                    ColorModeName(fColorMode));
    if (fWidth <= 0 || fHeight <= 0 || fWidth > kRVi_MaxImageSide || fHeight > kRVi_MaxImageSide)
        return Fail(3, "document size %d x %d is not supported", fWidth, fHeight);
    return 0;
}

// Accepts either no data, which leaves fPalette as it is, or a full palette of 256 colours.
int ytPSD::ReadColorModeData()
{
    if (!Read32(&fColorDataLength))
        return Fail(3, "the file ends before its colour mode data");
    if (fColorDataLength == 0)
        return 0;
    if (fColorDataLength != 768)
        return Fail(3, "colour mode data of %u bytes (0 or 768 expected)", fColorDataLength);
    uint8_t planes[768];
    if (!ReadBytes(planes, sizeof planes))
        return Fail(3, "the file ends inside its palette");
    // The palette is stored as planes: 256 reds, then 256 greens, then 256 blues. Entry 1 is
    // therefore made of bytes 1, 257 and 513, with alpha set to 255.
    for (int i = 0; i < 256; i++)
        fPalette[i] =
            (255u << 24) | (uint32_t(planes[i]) << 16) | (uint32_t(planes[256 + i]) << 8) | planes[512 + i];
    return 0;
}

int ytPSD::ReadResources()
{
    uint32_t length = 0;
    if (!Read32(&length))
        return Fail(3, "the file ends before its image resources");
    // The 32-bit length is added to a 64-bit position, so even the largest length cannot wrap past
    // the check.
    const int64_t end = Tell() + length;
    if (end > fFileLength)
        return Fail(3, "the image resources run past the end of the file");
    // A resource takes at least 12 bytes (signature 4, id 2, empty name 2, size 4), so each round
    // moves forward and the loop must end.
    while (Tell() < end) {
        const int result = ReadNextResource(end);
        if (result != 0)
            return result;
    }
    if (Tell() != end)
        return Fail(3, "the image resources do not end at their stated length");
    return 0;
}

// Steps over one resource without keeping its contents, making sure that neither its name nor its
// data leaves the section.
int ytPSD::ReadNextResource(int64_t sectionEnd)
{
    const int64_t start = Tell();
    uint16_t id = 0;
    uint8_t nameLength = 0;
    if (!SkipSignature("8BIM"))
        return Fail(3, "an image resource without 8BIM at byte %lld", (long long)start);
    if (!Read16(&id) || !Read8(&nameLength))
        return Fail(3, "the file ends inside an image resource");
    // Length byte and name together have an even size.
    const int64_t nameEnd = Tell() + (nameLength | 1);
    uint32_t size = 0;
    // The bytes after the length byte are an odd number: 1 for an empty name, 5 for a name of 4 or
    // 5. The + 4 reserves room for the size field that follows.
    if (nameEnd + 4 > sectionEnd || !SeekTo(nameEnd) || !Read32(&size))
        return Fail(3, "image resource %u runs past its section", unsigned(id));
    // Data of odd size is followed by a padding byte: size 5 occupies 6 bytes. Widening first
    // keeps a size of 0xFFFFFFFF from wrapping to 0.
    const int64_t dataEnd = Tell() + ((int64_t(size) + 1) & ~int64_t(1));
    if (dataEnd > sectionEnd || !SeekTo(dataEnd))
        return Fail(3, "image resource %u runs past its section", unsigned(id));
    return 0;
}

// Reads all layer records and then walks over all pixel data, because the file stores every record
// before the first layer's pixels, both in the same order.
int ytPSD::ReadLayerSection()
{
    if (!Read32(&fSectionLength))
        return Fail(3, "the file ends before its layer section");
    if (fSectionLength == 0)
        return 0;
    const int64_t end = Tell() + fSectionLength;
    if (end > fFileLength)
        return Fail(3, "the layer section runs past the end of the file");
    if (!Read32(&fLayerInfoLength))
        return Fail(3, "the file ends inside the layer section");
    if (Tell() + int64_t(fLayerInfoLength) > end)
        return Fail(3, "the layer information runs past the layer section");

    // An empty layer information holds no count (the bytes after it are the global mask).
    int32_t count = 0;
    if (fLayerInfoLength > 0) {
        uint16_t stored = 0;
        if (!Read16(&stored))
            return Fail(3, "the file ends inside the layer section");
        // A negative count says that the merged image's first extra channel is its transparency.
        count = static_cast<int16_t>(stored);
        // The count is already 32 bits wide here, so even -32768 can be negated.
        if (count < 0)
            count = -count;
    }
    if (count > 0) {
        // Checked before allocating, so that a false count cannot request a huge array: 1000
        // layers need at least 46000 bytes in the section.
        if (count * kMinLayerRecordBytes > end - Tell())
            return Fail(3, "%d layer records do not fit in the layer section", int(count));
        if (!fLayers.Resize(count))
            return Fail(4, "out of memory for %d layer records", int(count));
        for (int32_t i = 0; i < count; i++) {
            const int result = ReadLayer(fLayers.Data() + i, i, end);
            if (result != 0)
                return result;
        }
        for (int32_t i = 0; i < count; i++) {
            const int result = ReadLayerImg(fLayers.Data() + i, i, end);
            if (result != 0)
                return result;
        }
    }
    // Skips whatever follows the last layer's pixels, such as the global mask, so that the merged
    // image comes next.
    if (!SeekTo(end))
        return Fail(3, "the layer section cannot be left");
    // Set last, so that layers become visible to the queries only after all of them were read
    // successfully.
    fLayerCount = count;
    return 0;
}

// Reads one record and leaves the position at its stated end. The channel list and blend fields
// have fixed layouts; the mask, blending ranges, name and extra blocks lie inside the extra data.
int ytPSD::ReadLayer(ytPSDLayer* layer, int index, int64_t sectionEnd)
{
    uint32_t edges[4];  // top, left, bottom, right
    uint16_t channels = 0;
    for (uint32_t& edge : edges)
        if (!Read32(&edge))
            return Fail(3, "the file ends inside layer record %d", index);
    // The file's order is top, left, bottom, right, whereas the rectangle is filled as left, top,
    // right, bottom.
    layer->bounds = {static_cast<int32_t>(edges[1]), static_cast<int32_t>(edges[0]),
                     static_cast<int32_t>(edges[3]), static_cast<int32_t>(edges[2])};
    if (!Read16(&channels))
        return Fail(3, "the file ends inside layer record %d", index);
    // Each channel entry takes 6 bytes, 2 for the id and 4 for the length; the test comes before
    // the arrays are sized.
    if (int64_t(channels) * 6 > sectionEnd - Tell())
        return Fail(3, "layer %d: %u channels do not fit in the layer section", index, unsigned(channels));
    layer->channelCount = channels;
    if (!layer->channelIds.Resize(channels) || !layer->channelLengths.Resize(channels))
        return Fail(4, "out of memory for the channels of layer %d", index);
    for (int c = 0; c < channels; c++) {
        uint16_t id = 0;
        uint32_t length = 0;
        if (!Read16(&id) || !Read32(&length))
            return Fail(3, "the file ends inside layer record %d", index);
        // Transparency is stored as -1 and becomes 3, the slot after the three colours. Other
        // negative ids stay as they are; ReadLayerImg steps over those channels and ReadLayerData
        // refuses them.
        const short stored = static_cast<short>(id);
        layer->channelIds.Data()[c] = stored == -1 ? 3 : stored;
        layer->channelLengths.Data()[c] = length;
    }

    if (!SkipSignature("8BIM"))
        return Fail(3, "layer %d: no 8BIM before the blend key", index);
    uint8_t bytes[8];  // key, opacity, clipping, flags, filler
    if (!ReadBytes(bytes, 8) || !Read32(&layer->extraDataLength))
        return Fail(3, "the file ends inside layer record %d", index);
    memcpy(layer->blendKey, bytes, 4);
    layer->blendKey[4] = '\0';
    layer->opacity = bytes[4];
    layer->clipping = bytes[5];
    layer->flags = bytes[6];
    // Must be computed right after the length was read, because the extra data is counted from
    // this position.
    const int64_t extraEnd = Tell() + layer->extraDataLength;
    if (extraEnd > sectionEnd)
        return Fail(3, "layer %d: the record's extra data runs past the layer section", index);

    if (!Read32(&layer->maskDataLength))
        return Fail(3, "the file ends inside layer record %d", index);
    if (layer->maskDataLength != 0 && layer->maskDataLength != 20)
        return Fail(3, "layer %d: layer mask data of %u bytes (0 or 20 expected)", index,
                    layer->maskDataLength);
    // The 20 bytes are four 32-bit edges, kept in file order, and a tail of four bytes of which
    // the first two are kept.
    if (layer->maskDataLength == 20) {
        uint32_t mask[4];
        uint8_t tail[4];
        if (Tell() + 20 > extraEnd)
            return Fail(3, "layer %d: the mask data runs past the record", index);
        for (uint32_t& m : mask)
            if (!Read32(&m))
                return Fail(3, "the file ends inside layer record %d", index);
        if (!ReadBytes(tail, 4))
            return Fail(3, "the file ends inside layer record %d", index);
        for (int k = 0; k < 4; k++)
            layer->maskRect[k] = static_cast<int32_t>(mask[k]);
        layer->maskDefaultColor = tail[0];
        layer->maskFlags = tail[1];
    }

    if (!Read32(&layer->blendingRangesLength))
        return Fail(3, "the file ends inside layer record %d", index);
    if (Tell() + int64_t(layer->blendingRangesLength) > extraEnd ||
        !SeekTo(Tell() + layer->blendingRangesLength))
        return Fail(1, "layer %d: the blending ranges run past the record", index);

    // Length byte and name fill a multiple of four bytes: n | 3 bytes follow the length byte.
    uint8_t length = 0;
    if (!Read8(&length))
        return Fail(3, "the file ends inside layer record %d", index);
    // A name of 5 characters is stored in 7 bytes, which with the length byte makes 8. The largest
    // case is 255, so the name buffer must hold 256 bytes with its terminator.
    const int stored = length | 3;
    if (Tell() + stored > extraEnd)
        return Fail(3, "layer %d: the name runs past the record", index);
    if (!ReadBytes(layer->name, stored))
        return Fail(3, "the file ends inside layer record %d", index);
    // The first terminator closes the bytes that were read, the second cuts the padding off the
    // text. nameLength keeps the padded count, 7 for a 5-character name, so the text's own length
    // has to come from the terminator.
    layer->name[stored] = '\0';
    layer->name[length] = '\0';
    layer->nameLength = static_cast<uint8_t>(stored);

    const int result = ReadAdditionalInfo(layer, index, extraEnd);
    if (result != 0)
        return result;
    // The block list may stop early, so the next record is reached from the stated end and not
    // from the current position.
    if (!SeekTo(extraEnd))
        return Fail(1, "layer %d: the end of the record cannot be reached", index);
    return 0;
}

// Takes the divider value from an lsct block and steps over all others. On return the position may
// be anywhere up to extraEnd; ReadLayer moves on from there.
int ytPSD::ReadAdditionalInfo(ytPSDLayer* layer, int index, int64_t extraEnd)
{
    // Blocks: "8BIM", a key, a 32-bit length, the data. Anything else ends the list.
    while (extraEnd - Tell() >= 12) {
        // The key has no terminator, which is why the messages print it with %.4s.
        char key[4];
        uint32_t length = 0;
        // The four bytes just read are not given back; that is harmless because ReadLayer then
        // seeks to the record's end.
        if (!SkipSignature("8BIM"))
            break;
        if (!ReadBytes(key, 4) || !Read32(&length))
            return Fail(3, "the file ends inside layer record %d", index);
        const int64_t dataStart = Tell();
        if (dataStart + int64_t(length) > extraEnd)
            return Fail(1, "layer %d: block %.4s runs past the record", index, key);
        // The value is the block's first four bytes; a shorter block is skipped, as reading it
        // would run into the next one.
        if (memcmp(key, "lsct", 4) == 0 && length >= 4) {
            uint32_t divider = 0;
            if (!Read32(&divider))
                return Fail(3, "the file ends inside layer record %d", index);
            layer->sectionDivider = static_cast<int32_t>(divider);
        }
        // Counted from dataStart, because an lsct block has already been read in part.
        if (!SeekTo(dataStart + length))
            return Fail(1, "layer %d: block %.4s cannot be left", index, key);
    }
    return 0;
}

// Notes where a layer's pixels start and steps over them without decoding, which is how the next
// layer's start is found. The position must be at this layer's first compression field on entry.
int ytPSD::ReadLayerImg(ytPSDLayer* layer, int index, int64_t sectionEnd)
{
    layer->dataOffset = Tell();
    // Widened before subtracting, since the difference of two extreme 32-bit edges does not fit in
    // 32 bits.
    const int64_t width = int64_t(layer->bounds.right) - layer->bounds.left;
    const int64_t height = int64_t(layer->bounds.bottom) - layer->bounds.top;
    if (width < 0 || height < 0)
        return Fail(3, "layer %d has a negative size", index);

    for (int c = 0; c < layer->channelCount; c++) {
        uint16_t compression = 0;
        if (!Read16(&compression))
            return Fail(3, "the file ends inside the pixels of layer %d", index);
        layer->compression = static_cast<int16_t>(compression);
        const short id = layer->channelIds.Data()[c];
        const bool colourOrAlpha = id >= 0 && id <= 3;
        int64_t skip = 0;
        if (colourOrAlpha && compression == 0) {
            if (!PlaneFits(width, height, sectionEnd - Tell()))
                return Fail(3, "the pixels of layer %d run past the layer section", index);
            skip = width * height;
        } else if (colourOrAlpha && compression == 1) {
            // RLE data starts with a 16-bit packed size for each row, so the table takes 2 *
            // height bytes and the sum of its entries is the distance to the next channel.
            if (2 * height > sectionEnd - Tell())
                return Fail(3, "the pixels of layer %d run past the layer section", index);
            uint8_t counts[1024];
            for (int64_t row = 0; row < height;) {
                // The table is read through a small fixed buffer, 512 rows at a time: a height of
                // 1300 is read as 512, 512 and 276.
                const int64_t n = height - row < 512 ? height - row : 512;
                if (!ReadBytes(counts, 2 * n))
                    return Fail(3, "the file ends inside the pixels of layer %d", index);
                for (int64_t k = 0; k < n; k++)
                    skip += BigEndian16(counts + 2 * k);
                row += n;
            }
        } else {
            // Masks and compressions that are never decoded: the record's length, which counts
            // the compression field too.
            const uint32_t length = layer->channelLengths.Data()[c];
            // A length of 10 means 2 bytes of compression, already read, and 8 to skip. Lengths
            // below 2 must not be subtracted from, as the unsigned result would wrap.
            skip = length >= 2 ? length - 2 : 0;
        }
        if (skip > sectionEnd - Tell() || !SeekTo(Tell() + skip))
            return Fail(3, "the pixels of layer %d run past the layer section", index);
    }
    return 0;
}

// ---- Queries ----------------------------------------------------------------------------------

int ytPSD::ExtractPalette(uint32_t* destination) const
{
    if (destination)
        memcpy(destination, fPalette, sizeof fPalette);
    return 0;
}

// An unknown index gives -1 on all four sides. The merged image is not available here: its index
// of -1 is accepted by ReadLayerData alone.
ytRect ytPSD::LayerBounds(int index) const
{
    const ytPSDLayer* layer = index >= 0 && index < fLayerCount ? fLayers.Data() + index : nullptr;
    return layer ? layer->bounds : ytRect{-1, -1, -1, -1};
}

// Scales 0..255 to 0..256 so that full opacity is exactly 256: 255 gives 256 and 128 gives 128. An
// unknown index gives 0, the same as a fully transparent layer.
int ytPSD::LayerOpacity(int index) const
{
    const ytPSDLayer* layer = index >= 0 && index < fLayerCount ? fLayers.Data() + index : nullptr;
    return layer ? layer->opacity * 256 / 255 : 0;
}

// The pointer leads into the layer record, so it must not be used after Close or another ReadFile.
const char* ytPSD::BlendMode(int index) const
{
    const ytPSDLayer* layer = index >= 0 && index < fLayerCount ? fLayers.Data() + index : nullptr;
    return layer ? layer->blendKey : nullptr;
}

// Null for an unknown index; otherwise the text belongs to the record and lives only as long as
// the document is open.
const char* ytPSD::LayerName(int index) const
{
    const ytPSDLayer* layer = index >= 0 && index < fLayerCount ? fLayers.Data() + index : nullptr;
    return layer ? layer->name : nullptr;
}

int ytPSD::LayerFlags(int index) const
{
    const ytPSDLayer* layer = index >= 0 && index < fLayerCount ? fLayers.Data() + index : nullptr;
    return layer ? layer->flags : 0;
}

int ytPSD::LayerSectionDividerFlag(int index) const
{
    const ytPSDLayer* layer = index >= 0 && index < fLayerCount ? fLayers.Data() + index : nullptr;
    return layer ? layer->sectionDivider : 0;
}

// ---- Decoding ---------------------------------------------------------------------------------

// Byte of a pixel (memory order alpha, red, green, blue) that a channel fills; -1 for none.
int ytPSD::GetComponentOffset(int channelId)
{
    switch (channelId) {
        case 0:
            return 1;
        case 1:
            return 2;
        case 2:
            return 3;
        case 3:
            return 0;
        default:
            return -1;
    }
}

// Fills one byte of each pixel and leaves the other three, so the channels can be decoded one
// after another into the same buffer. firstByte is this channel's byte in the top left pixel, and
// the file must stand at the first row.
int ytPSD::ReadRawChannel(uint8_t* firstByte, int width, int height, int rowBytes)
{
    std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[width]);
    if (!row)
        return Fail(4, "out of memory for a row of %d pixels", width);
    for (int y = 0; y < height; y++) {
        if (!ReadBytes(row.get(), width))
            return Fail(3, "the file ends inside the layer's pixels");
        // The row offset is computed as ptrdiff_t because y * rowBytes could overflow an int for
        // large images.
        uint8_t* out = firstByte + static_cast<ptrdiff_t>(y) * rowBytes;
        for (int x = 0; x < width; x++)
            out[4 * x] = row[x];
    }
    return 0;
}

// PackBits rows: a header h (signed) copies h + 1 bytes (0..127), repeats the next byte 1 - h times
// (-127..-1) or does nothing (-128). Output stops at the row's width; no run reads past the row's
// packed bytes; a row of 0 packed bytes is left as it was.
int ytPSD::ReadRLEChannel(uint8_t* firstByte, int width, int height, int rowBytes, const uint16_t* rowCounts)
{
    // One buffer sized for the longest packed row serves all rows; at least one byte is allocated
    // even if all are empty.
    int largest = 0;
    for (int y = 0; y < height; y++)
        largest = rowCounts[y] > largest ? rowCounts[y] : largest;
    std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[largest > 0 ? largest : 1]);
    if (!packed)
        return Fail(4, "out of memory for a packed row");

    for (int y = 0; y < height; y++) {
        const int count = rowCounts[y];
        if (count == 0)
            continue;
        if (!ReadBytes(packed.get(), count))
            return Fail(3, "the file ends inside the layer's pixels");
        uint8_t* out = firstByte + static_cast<ptrdiff_t>(y) * rowBytes;
        const uint8_t* in = packed.get();
        int pos = 0;
        int x = 0;
        // For a width of 7, the packed bytes 02 0A 0B 0C FD 07 give 0A 0B 0C from the first header
        // and then four times 07, as FD is -3 and 1 - (-3) is 4.
        while (pos < count && x < width) {
            const int header = static_cast<int8_t>(in[pos++]);
            if (header >= 0) {
                int n = header + 1;
                // A copy run that claims more bytes than the row has left is cut to what is there.
                if (n > count - pos)
                    n = count - pos;
                // x keeps counting past the width while writing stops; the outer loop then ends
                // the row. Since the whole packed row was read at once, leftover bytes do not
                // disturb the next row.
                for (int k = 0; k < n; k++, x++)
                    if (x < width)
                        out[4 * x] = in[pos + k];
                pos += n;
            } else if (header != -128) {
                if (pos >= count)
                    break;
                const uint8_t value = in[pos++];
                for (int k = 0; k < 1 - header && x < width; k++, x++)
                    out[4 * x] = value;
            }
        }
    }
    return 0;
}

// Decodes one layer, or the merged image for index -1, into rows that start rowBytes apart.
// Channel bytes are first placed as alpha, red, green, blue in memory and turned into words in a
// last pass, so after a failure the buffer may hold unfinished pixels.
int ytPSD::ReadLayerData(int index, uint32_t* pixels, int rowBytes, bool premultiply)
{
    fMessage[0] = '\0';
    if (index < -1 || index >= fLayerCount)
        return Fail(5, "layer %d does not exist", index);
    if (!fFile)
        return Fail(2, "no file is open");
    ytPSDLayer* record = index == -1 ? &fMerged : fLayers.Data() + index;
    const int64_t width = int64_t(record->bounds.right) - record->bounds.left;
    const int64_t height = int64_t(record->bounds.bottom) - record->bounds.top;
    if (width <= 0 || height <= 0)
        return Fail(3, "layer %d is empty", index);
    if (record->channelCount > 4)
        return Fail(3, "layer %d has %u channels (at most 4 are read)", index,
                    unsigned(record->channelCount));
    if (!pixels || width > kRVi_MaxImageSide || height > kRVi_MaxImageSide || rowBytes < width * 4)
        return Fail(3, "layer %d: the destination cannot hold %lld x %lld pixels", index, (long long)width,
                    (long long)height);
    // The limits checked above make these narrowing casts lossless.
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    const int channels = record->channelCount;

    // One bit for each channel id; 0xF means that red, green, blue and transparency are all there
    // and no defaults are needed. Ids outside 0..3 are refused before the shift.
    unsigned present = 0;
    for (int c = 0; c < channels; c++) {
        const short id = record->channelIds.Data()[c];
        if (GetComponentOffset(id) < 0)
            return Fail(3, "layer %d has channel %d (only colour and transparency are read)", index,
                        id == 3 ? -1 : int(id));
        present |= 1u << id;
    }
    if (!SeekTo(record->dataOffset))
        return Fail(3, "layer %d: its pixels cannot be reached", index);

    uint8_t* base = reinterpret_cast<uint8_t*>(pixels);
    if (present != 0xF) {
        // Missing colour reads as 0, missing transparency as opaque.
        for (int y = 0; y < h; y++) {
            uint8_t* p = base + static_cast<ptrdiff_t>(y) * rowBytes;
            for (int x = 0; x < w; x++, p += 4) {
                p[0] = 255;
                p[1] = p[2] = p[3] = 0;
            }
        }
    }

    // The merged image states one compression and, with RLE, all channels' row counts up front.
    std::unique_ptr<uint16_t[]> counts;
    uint16_t compression = 0;
    // Reads n big-endian row counts at the current position. The array is allocated once and
    // reused: for a layer n is the height every time, and for the merged image the single call
    // covers all channels.
    auto readCounts = [&](int64_t n) -> int {
        if (2 * n > BytesLeft())
            return Fail(3, "layer %d: the row counts run past the end of the file", index);
        if (!counts)
            counts.reset(new (std::nothrow) uint16_t[index == -1 ? n : h]);
        if (!counts)
            return Fail(4, "out of memory for %lld row counts", (long long)n);
        std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[2 * n]);
        if (!raw)
            return Fail(4, "out of memory for %lld row counts", (long long)n);
        if (!ReadBytes(raw.get(), 2 * n))
            return Fail(3, "the file ends inside the row counts of layer %d", index);
        for (int64_t k = 0; k < n; k++)
            counts[k] = BigEndian16(raw.get() + 2 * k);
        return 0;
    };
    if (index == -1) {
        if (!Read16(&compression))
            return Fail(3, "the file ends before the merged image");
        if (compression == 1) {
            const int result = readCounts(int64_t(channels) * h);
            if (result != 0)
                return result;
        }
    }

    for (int c = 0; c < channels; c++) {
        // A layer's channels each carry their own compression field, whereas the merged image
        // keeps using the one read above.
        if (index != -1 && !Read16(&compression))
            return Fail(3, "the file ends inside the pixels of layer %d", index);
        record->compression = static_cast<int16_t>(compression);
        uint8_t* firstByte = base + GetComponentOffset(record->channelIds.Data()[c]);
        int result = 0;
        if (compression == 0) {
            if (!PlaneFits(w, h, BytesLeft()))
                return Fail(3, "layer %d: the pixels run past the end of the file", index);
            result = ReadRawChannel(firstByte, w, h, rowBytes);
        } else if (compression == 1) {
            // For a layer the counts stand directly before each channel's rows. For the merged
            // image channel c uses its part of the common table: with 100 rows, channel 2 starts
            // at entry 200.
            if (index != -1)
                result = readCounts(h);
            if (result == 0)
                result = ReadRLEChannel(firstByte, w, h, rowBytes,
                                        counts.get() + (index == -1 ? ptrdiff_t(c) * h : 0));
        } else {
            result = Fail(3, "layer %d: compression %u is not supported (raw and RLE only)", index,
                          unsigned(compression));
        }
        if (result != 0)
            return result;
    }

    // Bytes alpha, red, green, blue → the native word 0xAARRGGBB, premultiplied on request.
    const bool multiply = premultiply && channels == 4;
    // Works in place: each pixel's four bytes are copied to locals before its word overwrites
    // them. Premultiplying needs all four channels; otherwise the request is ignored.
    for (int y = 0; y < h; y++) {
        uint8_t* p = base + static_cast<ptrdiff_t>(y) * rowBytes;
        uint32_t* word = reinterpret_cast<uint32_t*>(p);
        for (int x = 0; x < w; x++, p += 4) {
            uint32_t a = p[0], r = p[1], g = p[2], b = p[3];
            if (multiply) {
                // Using a + 1 with a shift by 8 avoids a division and keeps both ends exact: alpha
                // 255 leaves a colour unchanged and alpha 0 gives 0. Red 200 at alpha 128 becomes
                // 200 * 129 >> 8, which is 100.
                const uint32_t t = a + 1;
                r = r * t >> 8;
                g = g * t >> 8;
                b = b * t >> 8;
            }
            word[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return 0;
}

// Reads 14 bytes from wherever the file stands, so the caller must have positioned it, and leaves
// the position after them. Six 16-bit values and one byte are stored in the layer; the last byte
// is dropped.
int ytPSD::ReadMask(ytPSDLayer* layer)
{
    fMessage[0] = '\0';
    if (!layer || !fFile)
        return Fail(3, "no layer or no open file");
    uint8_t bytes[14];
    if (!ReadBytes(bytes, sizeof bytes))
        return Fail(3, "the file ends inside a mask");
    for (int k = 0; k < 6; k++)
        layer->maskArea[k] = BigEndian16(bytes + 2 * k);
    layer->maskAreaByte = bytes[12];
    return 0;
}
