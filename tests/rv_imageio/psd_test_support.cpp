/*
 * Builds small Photoshop files in memory and reads such files back through psd-tools for
 * comparison. Build assembles the sections in file order with Bytes, reserving length fields and
 * patching them once the content is known. The reading side runs one of two embedded Python
 * scripts through RunProgram and parses the text they print, one record per line. Names and keys
 * travel as hex so that spaces or odd bytes cannot break that parsing. The line formats printed by
 * the scripts and the extraction order in the C++ parsers must change together.
 */
#include "psd_test_support.h"

#include "imageio_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <unistd.h>
#include <zlib.h>

namespace psd_test {

// ---- Bytes ------------------------------------------------------------------------------------

void Bytes::U16(uint32_t v)
{
    // U8 keeps the low byte only, so higher bits drop out: 0x12345 is written as 23 45.
    U8(v >> 8);
    U8(v);
}

void Bytes::U32(uint32_t v)
{
    U16(v >> 16);
    U16(v);
}

void Bytes::Text(const char* text)
{
    // Stops at the first zero byte, so binary data that may hold zeros has to go through Raw.
    while (*text)
        U8(uint8_t(*text++));
}

void Bytes::Raw(const std::vector<uint8_t>& bytes)
{
    fData.insert(fData.end(), bytes.begin(), bytes.end());
}

size_t Bytes::Open32()
{
    // The mark is an offset and not a pointer, because the vector may move its storage as it
    // grows.
    const size_t mark = fData.size();
    U32(0);
    return mark;
}

void Bytes::Close32(size_t mark)
{
    // The four bytes of the length field do not count themselves: a mark of 10 and a size of 20
    // store 6. Nested sections must be closed before the outer one is used, though each keeps its
    // own mark.
    Patch32(mark, uint32_t(fData.size() - mark - 4));
}

void Bytes::Patch16(size_t at, uint32_t v)
{
    // Overwrites bytes in place and does not grow the data, so both positions must already have
    // been written.
    fData[at] = uint8_t(v >> 8);
    fData[at + 1] = uint8_t(v);
}

void Bytes::Patch32(size_t at, uint32_t v)
{
    Patch16(at, v >> 16);
    Patch16(at + 2, v);
}

// ---- Hand-made files --------------------------------------------------------------------------

std::vector<uint8_t> PackBitsRow(const uint8_t* bytes, int length)
{
    // Plain PackBits: repeat runs of 2..128 equal bytes, literal runs of 1..128 others.
    std::vector<uint8_t> out;
    int i = 0;
    while (i < length) {
        // Bytes 5 5 5 1 2 2 pack to FE 05, 00 01, FF 02: a run of three, one literal, then a run
        // of two.
        int run = 1;
        while (i + run < length && run < 128 && bytes[i + run] == bytes[i])
            run++;
        if (run >= 2) {
            // A repeat header is one minus the run length as a signed byte, so 2 gives FF and 128
            // gives 81. The value 80 is never produced.
            out.push_back(uint8_t(1 - run));
            out.push_back(bytes[i]);
            i += run;
            continue;
        }
        // The literal run ends just before two equal bytes, leaving them for the next pass to pack
        // as a repeat. The first byte can be taken unchecked, since the run test above found it
        // differs from its successor or is the last one.
        int literal = 1;
        while (i + literal < length && literal < 128 &&
               !(i + literal + 1 < length && bytes[i + literal] == bytes[i + literal + 1]))
            literal++;
        out.push_back(uint8_t(literal - 1));
        out.insert(out.end(), bytes + i, bytes + i + literal);
        i += literal;
    }
    return out;
}

std::vector<uint8_t> Build(const File& file)
{
    Bytes b;
    b.Text("8BPS");
    b.U16(uint32_t(file.version));
    b.Zeros(6);
    b.U16(uint32_t(file.channels));
    b.U32(uint32_t(file.height));
    b.U32(uint32_t(file.width));
    b.U16(uint32_t(file.depth));
    b.U16(uint32_t(file.mode));
    b.U32(uint32_t(file.palette.size()));
    b.Raw(file.palette);

    const size_t resources = b.Open32();
    if (file.resource) {
        b.Text("8BIM");
        b.U16(1000);
        b.U8(0);  // empty name
        b.U8(0);  // its pad byte
        b.U32(3);
        b.Text("abc");
        b.U8(0);  // data padded to an even size
    }
    // The block above is 16 bytes long with its padding, so the length is 16, or 0 when no
    // resource was asked for.
    b.Close32(resources);

    if (file.noLayerSection) {
        // A zero length stands for the whole section, which differs from a present section holding
        // zero layers.
        b.U32(0);
    } else {
        const size_t section = b.Open32();
        const size_t info = b.Open32();
        const int count = int(file.layers.size());
        // A negative count is stored in two's complement: two layers give FFFE.
        b.U16(uint32_t(file.negativeCount ? -count : count) & 0xFFFF);
        // All layer records come before any channel data, so the offset of each channel's length
        // field is kept here until the second loop knows the value.
        std::vector<std::vector<size_t>> lengthAt(file.layers.size());
        for (size_t i = 0; i < file.layers.size(); i++) {
            const Layer& l = file.layers[i];
            // Negative coordinates wrap to their 32-bit two's complement form, so layers may start
            // outside the canvas.
            b.U32(uint32_t(l.top));
            b.U32(uint32_t(l.left));
            b.U32(uint32_t(l.bottom));
            b.U32(uint32_t(l.right));
            b.U16(uint32_t(l.channels.size()));
            for (const Channel& c : l.channels) {
                b.U16(uint32_t(c.id) & 0xFFFF);
                lengthAt[i].push_back(b.Size());
                b.U32(0);
            }
            b.Text("8BIM");
            std::string key = l.key;
            // A short key is padded with spaces and a longer one cut, as the field takes exactly
            // four bytes.
            key.resize(4, ' ');
            b.Text(key.c_str());
            b.U8(uint32_t(l.opacity));
            b.U8(0);
            b.U8(uint32_t(l.flags));
            b.U8(0);
            const size_t extra = b.Open32();
            b.U32(l.maskLength);
            b.Zeros(l.maskLength);
            b.U32(0);  // blending ranges
            b.U8(uint32_t(l.name.size()));
            b.Text(l.name.c_str());
            // The length byte and the name together fill a multiple of four: an empty name takes 3
            // zeros, "ab" takes 1 and "abc" none.
            b.Zeros((4 - (1 + l.name.size()) % 4) % 4);
            // Zero is a real value here and still writes the block; only negative values leave it
            // out.
            if (l.sectionDivider >= 0) {
                b.Text("8BIM");
                b.Text("lsct");
                b.U32(4);
                b.U32(uint32_t(l.sectionDivider));
            }
            b.Close32(extra);
        }
        for (size_t i = 0; i < file.layers.size(); i++) {
            const Layer& l = file.layers[i];
            const int w = l.right - l.left;
            const int h = l.bottom - l.top;
            for (size_t c = 0; c < l.channels.size(); c++) {
                const Channel& ch = l.channels[c];
                // Taken before the compression word, so the stored length includes those two
                // bytes: a raw 4 by 3 plane gives 14.
                const size_t start = b.Size();
                b.U16(uint32_t(ch.compression));
                if (ch.compression == 1 && w > 0 && h > 0) {
                    // Given rows are used verbatim, which lets a test store malformed data. There
                    // must be at least one entry per row of the layer, because the loops below
                    // index by height.
                    std::vector<std::vector<uint8_t>> rows = ch.packedRows;
                    if (rows.empty())
                        for (int y = 0; y < h; y++)
                            rows.push_back(PackBitsRow(&ch.plane[size_t(y) * w], w));
                    // The packed sizes of all rows come first, then the rows themselves, so two
                    // passes are needed.
                    for (int y = 0; y < h; y++)
                        b.U16(uint32_t(rows[size_t(y)].size()));
                    for (int y = 0; y < h; y++)
                        b.Raw(rows[size_t(y)]);
                } else {
                    b.Raw(ch.plane);
                }
                b.Patch32(lengthAt[i][c], uint32_t(b.Size() - start));
            }
        }
        // The pad byte goes in before the length is closed, so it is counted and the stored length
        // is even.
        if ((b.Size() - info - 4) % 2)
            b.U8(0);
        b.Close32(info);
        b.U32(0);  // global layer mask information
        b.Close32(section);
    }
    if (file.merged.empty()) {
        // Compression 0, then one zero byte per sample: the default 4 by 3 file with 3 channels
        // gets 36. A caller's merged data replaces the compression word too, so it must bring its
        // own.
        b.U16(0);
        b.Zeros(size_t(file.channels) * file.width * file.height);
    } else {
        b.Raw(file.merged);
    }
    return b.Data();
}

bool GzipCopy(const std::string& src, const std::string& dst)
{
    const std::vector<uint8_t> bytes = imageio_test::ReadFileBytes(src);
    // An unreadable source and an empty one look alike here, and both count as failure.
    if (bytes.empty())
        return false;
    gzFile out = gzopen(dst.c_str(), "wb");
    if (!out)
        return false;
    const bool written = gzwrite(out, bytes.data(), unsigned(bytes.size())) == int(bytes.size());
    // gzclose stands first so that it runs even after a short write. It also flushes the remaining
    // data, so its result is part of success.
    return gzclose(out) == Z_OK && written;
}

// ---- psd-tools --------------------------------------------------------------------------------

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Lists the file as psd-tools reads it: the header, every layer record with its raw name and key
// in hex, each channel's crc32 of the unpacked plane, the high-level layer names, and the crc32 of
// each plane of the merged image.
constexpr const char* kListScript = R"PY(
import io, sys, zlib
from psd_tools import PSDImage
from psd_tools.psd import PSD
for path in sys.argv[1:]:
    print('file')
    with open(path, 'rb') as f:
        psd = PSD.read(f)
    h = psd.header
    print('header', h.version, h.channels, h.width, h.height, h.depth, int(h.color_mode))
    li = psd.layer_and_mask_information.layer_info
    records = li.layer_records if li is not None and li.layer_records else []
    for i, r in enumerate(records):
        flags = io.BytesIO()
        r.flags.write(flags)
        divider = 0
        if r.tagged_blocks is not None:
            for key, block in r.tagged_blocks.items():
                if key.value == b'lsct':
                    divider = int(block.data.kind)
        w, hh = r.right - r.left, r.bottom - r.top
        planes = []
        for info, data in zip(r.channel_info, li.channel_image_data[i]):
            crc = -1
            if int(info.id) in (-1, 0, 1, 2) and w > 0 and hh > 0 and int(data.compression) in (0, 1):
                crc = zlib.crc32(data.get_data(w, hh, h.depth, h.version))
            planes.append('%d:%d:%d' % (int(info.id), int(data.compression), crc))
        print('layer', i, r.name.encode('macroman').hex() or '-', r.blend_mode.value.hex(),
              r.opacity, flags.getvalue()[0], r.left, r.top, r.right, r.bottom, divider, *planes)
    for layer in PSDImage.open(path).descendants():
        print('hl', layer.name.encode('utf-8').hex() or '-')
    try:
        print('merged', *[zlib.crc32(p) for p in psd.image_data.get_data(h)])
    except Exception:
        pass
)PY";

std::string FromHex(const std::string& hex)
{
    // The script prints a dash for an empty string, because an empty field would vanish between
    // spaces and shift the ones after it.
    if (hex == "-")
        return std::string();
    std::string out;
    // Two digits make one byte, so 6e6f726d becomes "norm". A leftover single digit is ignored.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16)));
    return out;
}

}  // namespace

bool PsdToolsAvailable()
{
    // -1 means not yet tried. The answer is kept for the process, so Python is started for this
    // check at most once.
    static int available = -1;
    if (available < 0) {
        std::string output;
        int status = -1;
        available = access(kPython, X_OK) == 0 &&
                    imageio_test::RunProgram({kPython, "-c", "import psd_tools"}, &output, &status) &&
                    status == 0;
    }
    return available == 1;
}

bool RunPsdTools(const std::vector<std::string>& paths, std::vector<ToolListing>* listings,
                 std::string* error)
{
    std::string output;
    int status = -1;
    // With -c, Python puts the arguments after the script in sys.argv from index 1, which is where
    // the script starts reading paths.
    std::vector<std::string> args = {kPython, "-c", kListScript};
    args.insert(args.end(), paths.begin(), paths.end());
    if (!imageio_test::RunProgram(args, &output, &status) || status != 0) {
        *error = output;
        return false;
    }
    listings->clear();
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string tag;
        in >> tag;
        // Each path opens a new record, and the lines that follow belong to the latest one. Text
        // before the first such line is skipped, and lines with unknown tags are ignored.
        if (tag == "file")
            listings->emplace_back();
        if (listings->empty())
            continue;
        ToolListing* listing = &listings->back();
        if (tag == "header") {
            in >> listing->version >> listing->channels >> listing->width >> listing->height >>
                listing->depth >> listing->mode;
        } else if (tag == "layer") {
            ToolLayer l;
            int index = 0;
            std::string name, key, plane;
            in >> index >> name >> key >> l.opacity >> l.flags >> l.left >> l.top >> l.right >> l.bottom >>
                l.sectionDivider;
            l.name = FromHex(name);
            l.key = FromHex(key);
            while (in >> plane) {
                ToolLayer::Plane p = {};
                // A plane reads as id:compression:crc, for instance -1:1:305419896. The checksum
                // is printed unsigned and can reach 4294967295, which needs a 64-bit long.
                if (std::sscanf(plane.c_str(), "%d:%d:%ld", &p.id, &p.compression, &p.crc) == 3)
                    l.planes.push_back(p);
            }
            listing->layers.push_back(l);
        } else if (tag == "hl") {
            std::string name;
            in >> name;
            listing->highLevelNames.push_back(FromHex(name));
        } else if (tag == "merged") {
            long crc = 0;
            // The script leaves this line out when the merged image cannot be decoded, so the list
            // then stays empty.
            while (in >> crc)
                listing->mergedCrcs.push_back(crc);
        }
    }
    // One record per path is what lets callers match results to files by index.
    if (listings->size() != paths.size()) {
        *error = output;
        return false;
    }
    return true;
}

namespace {

// Prints one line per layer: position, size, opacity, then four values per pixel. A layer without
// a transparency channel gets alpha 255. A layer with pixels that lacks one of channels 0 to 2
// raises an error, which ends the script with a nonzero status.
const char kPixelScript[] = R"PY(
import sys
from psd_tools.psd import PSD
with open(sys.argv[1], 'rb') as f:
    psd = PSD.read(f)
h = psd.header
li = psd.layer_and_mask_information.layer_info
for i, r in enumerate(li.layer_records):
    w, hh = r.right - r.left, r.bottom - r.top
    planes = {}
    for info, data in zip(r.channel_info, li.channel_image_data[i]):
        planes[int(info.id)] = data.get_data(w, hh, h.depth, h.version)
    alpha = planes.get(-1, bytes([255]) * (w * hh))
    values = []
    for p in range(w * hh):
        values += [planes[0][p], planes[1][p], planes[2][p], alpha[p]]
    print(r.left, r.top, w, hh, r.opacity, *values)
)PY";

}  // namespace

bool ReadPsdPixels(const std::string& path, std::vector<ToolPixels>* layers, std::string* error)
{
    std::string output;
    int status = -1;
    if (!imageio_test::RunProgram({kPython, "-c", kPixelScript, path}, &output, &status) || status != 0) {
        *error = output;
        return false;
    }
    layers->clear();
    std::istringstream lines(output);
    std::string line;
    // These lines carry no tag, so every line of output becomes a layer.
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        ToolPixels l;
        in >> l.left >> l.top >> l.width >> l.height >> l.opacity;
        // Read as int because extracting into a uint8_t would take single characters instead of
        // numbers.
        int v = 0;
        while (in >> v)
            l.rgba.push_back(static_cast<uint8_t>(v));
        layers->push_back(std::move(l));
    }
    return true;
}

bool RunPsdTools(const std::string& path, ToolListing* listing, std::string* error)
{
    std::vector<ToolListing> listings;
    // The explicit vector selects the overload for several files. Its success guarantees exactly
    // one listing, so index 0 exists.
    if (!RunPsdTools(std::vector<std::string>{path}, &listings, error))
        return false;
    *listing = listings[0];
    return true;
}

}  // namespace psd_test
