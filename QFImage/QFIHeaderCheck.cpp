#include "QFImage/QFIHeaderCheck.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The first `size` bytes of the file into `header` and the file's length: false when the file
// cannot be opened or is shorter.
bool ReadHeader(const char* path, uint8_t* header, size_t size, uint64_t* fileSize)
{
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
        return false;
    struct stat info;
    const bool read = std::fread(header, 1, size, file) == size && fstat(fileno(file), &info) == 0;
    std::fclose(file);
    if (read)
        *fileSize = static_cast<uint64_t>(info.st_size);
    return read;
}

}  // namespace

QFIMagic QFI_FileMagic(const char* path)
{
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
        return QFIMagic::kNone;
    uint8_t magic[4] = {};
    const size_t got = std::fread(magic, 1, sizeof magic, file);
    std::fclose(file);
    if (got < 2)
        return QFIMagic::kNone;
    if (magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '6')
        return QFIMagic::kPnm;
    if (magic[0] == 'P' && magic[1] == '7')
        return QFIMagic::kPam;
    if (got < 4)
        return QFIMagic::kOther;
    static const uint8_t kOpenExr[4] = {0x76, 0x2f, 0x31, 0x01};
    if (std::memcmp(magic, kOpenExr, 4) == 0)
        return QFIMagic::kOpenExr;
    if (std::memcmp(magic, "8BPS", 4) == 0)
        return QFIMagic::kPhotoshop;
    return QFIMagic::kOther;
}

bool QFI_PsdMergedRowsUnpack(const char* path, const char** why)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return true;  // the general loader reports it
    const char* ignored = nullptr;
    if (!why)
        why = &ignored;
    *why = "a damaged Photoshop file: its header or rows do not fit its size";
    auto read16 = [file](uint32_t* v) {
        uint8_t b[2];
        if (fread(b, 1, 2, file) != 2)
            return false;
        *v = (uint32_t(b[0]) << 8) | b[1];
        return true;
    };
    auto read32 = [file](uint32_t* v) {
        uint8_t b[4];
        if (fread(b, 1, 4, file) != 4)
            return false;
        *v = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
        return true;
    };
    auto check = [&]() {
        uint8_t signature[4];
        uint32_t version = 0, channels = 0, height = 0, width = 0, depth = 0, mode = 0;
        if (fread(signature, 1, 4, file) != 4 || memcmp(signature, "8BPS", 4) != 0)
            return true;
        if (!read16(&version))
            return false;
        if (version != 1)
            return true;
        if (fseek(file, 6, SEEK_CUR) != 0 || !read16(&channels) || !read32(&height) || !read32(&width) ||
            !read16(&depth) || !read16(&mode))
            return false;
        // The format has 1 to 56 channels.
        if (channels == 0 || channels > 56 || height == 0 || width == 0 ||
            !QFI_ImageSizeAllowed(width, height) || (depth != 1 && depth != 8 && depth != 16 && depth != 32))
            return false;
        // Colour mode data, image resources, layers and masks: each a length and its bytes.
        for (int section = 0; section < 3; section++) {
            uint32_t length = 0;
            if (!read32(&length) || fseeko(file, static_cast<off_t>(length), SEEK_CUR) != 0)
                return false;
        }
        uint32_t compression = 0;
        if (!read16(&compression))
            return false;
        if (compression > 1)
            return true;
        const uint64_t rows = uint64_t(channels) * height;
        const uint64_t rowBytes = (uint64_t(width) * depth + 7) / 8;
        struct stat info;
        const off_t at = ftello(file);
        if (fstat(fileno(file), &info) != 0 || at < 0 || at > info.st_size)
            return false;
        // Raw rows: all of them must be there, or the decoder would fill in what the file lacks.
        if (compression == 0) {
            *why = "the file ends within its merged picture: it is cut short, or was written without one";
            return uint64_t(info.st_size - at) >= rows * rowBytes;
        }
        // Two bytes a row count: a file too short for them (the section lengths may have skipped
        // past its end) is damaged, and allocates nothing.
        if (uint64_t(info.st_size - at) < 2 * rows)
            return false;
        std::vector<uint16_t> counts(static_cast<size_t>(rows));
        for (uint16_t& count : counts) {
            uint32_t v = 0;
            if (!read16(&v))
                return false;
            count = static_cast<uint16_t>(v);
        }
        std::vector<uint8_t> packed;
        for (const uint16_t count : counts) {
            packed.resize(count);
            if (count > 0 && fread(packed.data(), 1, count, file) != count)
                return false;
            uint64_t out = 0;
            size_t at = 0;
            while (at < packed.size()) {
                const int header = static_cast<int8_t>(packed[at++]);
                if (header == -128)
                    continue;
                const uint64_t run = header >= 0 ? uint64_t(header) + 1 : uint64_t(1 - header);
                const size_t taken = header >= 0 ? static_cast<size_t>(run) : 1;
                if (packed.size() - at < taken || rowBytes - out < run)
                    return false;
                at += taken;
                out += run;
            }
            if (out != rowBytes)
                return false;
        }
        return true;
    };
    const bool unpacks = check();
    fclose(file);
    return unpacks;
}

bool QFI_PsdMergedAlphaIsTransparency(const char* path)
{
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
        return false;
    auto readBig = [file](int bytes, uint64_t* v) {
        uint8_t b[8];
        if (std::fread(b, 1, size_t(bytes), file) != size_t(bytes))
            return false;
        *v = 0;
        for (int i = 0; i < bytes; i++)
            *v = (*v << 8) | b[i];
        return true;
    };
    auto check = [&]() {
        uint8_t signature[4];
        uint64_t version = 0, length = 0, count = 0;
        if (std::fread(signature, 1, 4, file) != 4 || std::memcmp(signature, "8BPS", 4) != 0 ||
            !readBig(2, &version) || (version != 1 && version != 2) || fseeko(file, 20, SEEK_CUR) != 0)
            return false;
        // Colour mode data and image resources: a 4-byte length each, then the layer and mask
        // section and its layer info (8-byte lengths in the large-document version).
        for (int section = 0; section < 2; section++) {
            if (!readBig(4, &length) || fseeko(file, off_t(length), SEEK_CUR) != 0)
                return false;
        }
        const int lengthBytes = version == 2 ? 8 : 4;
        if (!readBig(lengthBytes, &length) || length < uint64_t(lengthBytes) + 2 ||
            !readBig(lengthBytes, &length) || length < 2 || !readBig(2, &count))
            return false;
        return (count & 0x8000) != 0;
    };
    const bool transparency = check();
    std::fclose(file);
    return transparency;
}

bool QFI_ExrHeadersFit(const char* path)
{
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
        return false;
    std::vector<uint8_t> bytes;
    struct stat info;
    const bool sized = fstat(fileno(file), &info) == 0 && info.st_size >= 8;
    // The headers come first; 64 MiB of them is far more than any real file carries.
    const size_t room = sized ? static_cast<size_t>(std::min<off_t>(info.st_size, off_t(64) << 20)) : 0;
    bytes.resize(room);
    const bool read = sized && std::fread(bytes.data(), 1, room, file) == room;
    std::fclose(file);
    static const uint8_t kMagic[4] = {0x76, 0x2f, 0x31, 0x01};
    if (!read || std::memcmp(bytes.data(), kMagic, 4) != 0)
        return false;
    const uint64_t fileSize = static_cast<uint64_t>(info.st_size);
    const bool multipart = (bytes[5] & 0x10) != 0;  // version flags, bit 12 of the little-endian word
    size_t at = 8;
    // A name, or the empty name that ends a header; false when it runs past the bytes or 255.
    auto readName = [&](std::string* out) {
        out->clear();
        while (at < bytes.size() && bytes[at] != 0) {
            if (out->size() == 255)
                return false;
            out->push_back(static_cast<char>(bytes[at++]));
        }
        if (at >= bytes.size())
            return false;
        ++at;
        return true;
    };
    for (;;) {
        std::string name, type;
        if (!readName(&name))
            return false;
        // The end of a multi-part file's list of headers (or a header without attributes, which
        // OpenEXR refuses itself).
        if (name.empty())
            return true;
        for (;;) {
            if (!readName(&type) || type.empty() || at + 4 > bytes.size())
                return false;
            const int32_t size =
                static_cast<int32_t>(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 |
                                     uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24);
            at += 4;
            if (size < 0 || static_cast<uint64_t>(size) > fileSize - at || at + size > bytes.size())
                return false;
            at += static_cast<size_t>(size);
            if (!readName(&name))
                return false;
            if (name.empty())
                break;
        }
        if (!multipart)
            return true;
    }
}

bool QFI_TargaPixelsFit(const char* path)
{
    uint8_t header[18];
    uint64_t fileSize = 0;
    if (!ReadHeader(path, header, sizeof header, &fileSize))
        return false;
    auto little16 = [&header](int at) { return uint64_t(header[at]) | uint64_t(header[at + 1]) << 8; };
    const uint64_t idLength = header[0];
    const bool hasColourMap = header[1] == 1;
    const bool runLength = (header[2] & 8) != 0;  // types 9, 10 and 11
    const uint64_t colourMapBytes = hasColourMap ? little16(5) * ((uint64_t(header[7]) + 7) / 8) : 0;
    const uint64_t pixels = little16(12) * little16(14);
    const uint64_t pixelBytes = std::max<uint64_t>(1, (uint64_t(header[16]) + 7) / 8);
    const uint64_t pixelData = runLength ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
    return fileSize >= sizeof header + idLength + colourMapBytes + pixelData;
}

bool QFI_SunRasterPixelsFit(const char* path)
{
    uint8_t header[32];
    uint64_t fileSize = 0;
    if (!ReadHeader(path, header, sizeof header, &fileSize))
        return false;
    auto big32 = [&header](int at) {
        return uint64_t(header[at]) << 24 | uint64_t(header[at + 1]) << 16 | uint64_t(header[at + 2]) << 8 |
               uint64_t(header[at + 3]);
    };
    const uint64_t width = big32(4), height = big32(8), depth = big32(12), type = big32(20);
    const uint64_t colourMapBytes = big32(24) != 0 ? big32(28) : 0;
    if (!QFI_ImageSizeAllowed(width, height) || depth > 32)
        return false;
    const uint64_t rowBytes = (width * std::max<uint64_t>(depth, 1) + 15) / 16 * 2;
    const uint64_t bytes = rowBytes * height;
    const uint64_t pixelData =
        type == 2 ? (bytes + 255) / 256 * 3 : bytes;  // byte-encoded: 0x80, count, value
    return fileSize >= sizeof header + colourMapBytes + pixelData;
}

bool QFI_BmpPixelsFit(const char* path)
{
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
        return false;
    uint8_t header[34] = {};
    struct stat info;
    const size_t got = std::fread(header, 1, sizeof header, file);
    const bool sized = fstat(fileno(file), &info) == 0;
    std::fclose(file);
    auto little = [&header](int at, int bytes) {
        uint64_t v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = v << 8 | header[at + i];
        return v;
    };
    if (!sized || got < 26)
        return false;
    const uint64_t infoSize = little(14, 4);
    uint64_t width = 0, height = 0, bits = 0;
    if (infoSize == 12) {  // the oldest header: 16-bit sizes, never compressed
        width = little(18, 2), height = little(20, 2), bits = little(24, 2);
    } else {
        if (got < sizeof header)
            return false;
        const uint64_t compression = little(30, 4);
        if (compression != 0 && compression != 3 && compression != 6)  // raw, bit fields, alpha bit fields
            return true;
        width = little(18, 4);
        const int32_t signedHeight = static_cast<int32_t>(little(22, 4));  // negative: top row first
        height = signedHeight < 0 ? uint64_t(-int64_t(signedHeight)) : uint64_t(signedHeight);
        bits = little(28, 2);
    }
    const uint64_t rowBytes =
        (std::min<uint64_t>(width, 1u << 31) * std::max<uint64_t>(bits, 1) + 31) / 32 * 4;
    return uint64_t(info.st_size) >= 14 + infoSize + rowBytes * std::min<uint64_t>(height, 1u << 31);
}

bool QFI_DdsPixelsFit(const char* path)
{
    uint8_t header[128];
    uint64_t fileSize = 0;
    if (!ReadHeader(path, header, sizeof header, &fileSize) || std::memcmp(header, "DDS ", 4) != 0)
        return false;
    auto little32 = [&header](int at) {
        return uint64_t(header[at]) | uint64_t(header[at + 1]) << 8 | uint64_t(header[at + 2]) << 16 |
               uint64_t(header[at + 3]) << 24;
    };
    const uint64_t height = little32(12), width = little32(16);
    return QFI_ImageSizeAllowed(width, height) &&
           fileSize >= sizeof header + (width + 3) / 4 * ((height + 3) / 4) * 8;
}

bool QFI_SgiPixelsFit(const char* path)
{
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file)
        return false;
    uint8_t header[12];
    struct stat info;
    const bool read =
        std::fread(header, 1, sizeof header, file) == sizeof header && fstat(fileno(file), &info) == 0;
    std::fclose(file);
    auto big16 = [&header](int at) { return uint64_t(header[at]) << 8 | header[at + 1]; };
    if (!read || big16(0) != 474)
        return false;
    const bool runLength = header[2] == 1;
    const uint64_t sampleBytes = std::max<uint64_t>(header[3], 1);
    const uint64_t dimensions = big16(4);
    const uint64_t width = big16(6);
    const uint64_t height = dimensions >= 2 ? big16(8) : 1;
    const uint64_t channels = dimensions >= 3 ? std::max<uint64_t>(big16(10), 1) : 1;
    if (!QFI_ImageSizeAllowed(width, height) || channels > 4)
        return false;
    const uint64_t rows = height * channels;
    const uint64_t pixelData =
        runLength ? rows * 8 : rows * width * sampleBytes;  // a start and a length a row
    return uint64_t(info.st_size) >= 512 + pixelData;
}

namespace {

// Whether a picture of width × height holds no more pixels than the limits allow; no side is
// checked, each being at most 16 bits wide where this is used.
bool WithinPixels(uint64_t width, uint64_t height)
{
    return width * height <= kQFI_MaxImagePixels;
}

uint64_t Little16(const uint8_t* p)
{
    return uint64_t(p[0]) | uint64_t(p[1]) << 8;
}

uint64_t Big32(const uint8_t* p)
{
    return uint64_t(p[0]) << 24 | uint64_t(p[1]) << 16 | uint64_t(p[2]) << 8 | p[3];
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using OpenFile = std::unique_ptr<FILE, FileCloser>;

OpenFile Open(const char* path)
{
    return OpenFile(path ? std::fopen(path, "rb") : nullptr);
}

// A code stream's image and tile size (its SIZ segment) within the limits, with at most four
// components: the decoder allocates 32 bits a sample of every component before it decodes.
bool CodeStreamFits(FILE* file)
{
    uint8_t siz[42];
    if (std::fread(siz, 1, sizeof siz, file) != sizeof siz || siz[0] != 0xFF || siz[1] != 0x4F ||
        siz[2] != 0xFF || siz[3] != 0x51)
        return false;
    const uint64_t right = Big32(siz + 8), bottom = Big32(siz + 12);
    const uint64_t left = Big32(siz + 16), top = Big32(siz + 20);
    const uint64_t components = uint64_t(siz[40]) << 8 | siz[41];
    return right > left && bottom > top && components >= 1 && components <= 4 &&
           QFI_ImageSizeAllowed(right - left, bottom - top);
}

}  // namespace

bool QFI_GifFramesFit(const char* path)
{
    OpenFile file = Open(path);
    uint8_t screen[13];
    if (!file || std::fread(screen, 1, sizeof screen, file.get()) != sizeof screen ||
        std::memcmp(screen, "GIF", 3) != 0 || !WithinPixels(Little16(screen + 6), Little16(screen + 8)))
        return false;
    FILE* f = file.get();
    // A colour table's three bytes for each of its 2^(n + 1) entries, when its flag is set.
    auto skipTable = [f](uint8_t packed) {
        return (packed & 0x80) == 0 || std::fseek(f, 3L << ((packed & 7) + 1), SEEK_CUR) == 0;
    };
    // Data sub-blocks, each a length byte and its bytes, up to a length of 0 or the file's end.
    auto skipBlocks = [f] {
        for (int size; (size = std::getc(f)) > 0;) {
            if (std::fseek(f, size, SEEK_CUR) != 0)
                return false;
        }
        return true;
    };
    if (!skipTable(screen[10]))
        return false;
    for (;;) {
        const int kind = std::getc(f);
        if (kind == 0x21) {  // an extension: its label, then its sub-blocks
            if (std::getc(f) == EOF || !skipBlocks())
                return true;
        } else if (kind == 0x2C) {  // an image descriptor
            uint8_t d[9];
            if (std::fread(d, 1, sizeof d, f) != sizeof d)
                return true;
            if (!WithinPixels(Little16(d + 4), Little16(d + 6)))
                return false;
            if (!skipTable(d[8]) || std::getc(f) == EOF || !skipBlocks())
                return true;
        } else {
            return true;  // the trailer, the file's end, or a byte the decoder judges
        }
    }
}

bool QFI_WbmpPixelsFit(const char* path)
{
    OpenFile file = Open(path);
    struct stat info;
    if (!file || fstat(fileno(file.get()), &info) != 0)
        return false;
    // A multi-byte integer: seven bits a byte, high bit set on all but the last; at most 32 bits.
    auto number = [&file](uint64_t* out) {
        *out = 0;
        for (int i = 0; i < 5; ++i) {
            const int byte = std::getc(file.get());
            if (byte == EOF)
                return false;
            *out = *out << 7 | uint64_t(byte & 0x7F);
            if ((byte & 0x80) == 0)
                return true;
        }
        return false;
    };
    uint64_t type = 0, width = 0, height = 0;
    // Type 0 with no extension headers is the one kind of the format.
    if (!number(&type) || type != 0 || std::getc(file.get()) != 0 || !number(&width) || !number(&height))
        return false;
    const long here = std::ftell(file.get());
    return here > 0 && QFI_ImageSizeAllowed(width, height) &&
           uint64_t(info.st_size) >= uint64_t(here) + height * ((width + 7) / 8);
}

bool QFI_MngFramesFit(const char* path)
{
    OpenFile file = Open(path);
    uint8_t signature[8];
    if (!file || std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
        std::memcmp(signature, "\x8aMNG\r\n\x1a\n", 8) != 0)
        return false;
    for (;;) {
        uint8_t chunk[16];  // length, type and the first eight data bytes
        const size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
        if (got < 8)
            return true;  // the file's end: the decoder judges a cut
        const uint64_t length = Big32(chunk);
        const bool sized = std::memcmp(chunk + 4, "MHDR", 4) == 0 || std::memcmp(chunk + 4, "IHDR", 4) == 0 ||
                           std::memcmp(chunk + 4, "JHDR", 4) == 0;
        if (sized &&
            (got < sizeof chunk || length < 8 || !QFI_ImageSizeAllowed(Big32(chunk + 8), Big32(chunk + 12))))
            return false;
        if (std::memcmp(chunk + 4, "MEND", 4) == 0)
            return true;
        // Past the chunk's data and its check value.
        if (std::fseek(file.get(), long(length) + 4 - long(got - 8), SEEK_CUR) != 0)
            return false;
    }
}

bool QFI_Jpeg2000Fits(const char* path)
{
    OpenFile file = Open(path);
    if (!file)
        return false;
    uint8_t box[8];
    if (std::fread(box, 1, 2, file.get()) != 2)
        return false;
    if (box[0] == 0xFF && box[1] == 0x4F) {
        std::rewind(file.get());
        return CodeStreamFits(file.get());
    }
    // A JP2 file: boxes of a 32-bit length and a type; the code stream is the "jp2c" box.
    std::rewind(file.get());
    while (std::fread(box, 1, sizeof box, file.get()) == sizeof box) {
        if (std::memcmp(box + 4, "jp2c", 4) == 0)
            return CodeStreamFits(file.get());
        const uint64_t length = Big32(box);
        if (length < sizeof box || std::fseek(file.get(), long(length - sizeof box), SEEK_CUR) != 0)
            return false;  // a box to the end, or an extended length: no code stream found
    }
    return false;
}
