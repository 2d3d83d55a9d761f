// Helpers shared by the PSD tests: a byte builder for hand-made Photoshop files, gzip copies made
// with zlib, and the independent reader (Debian's python3-psd-tools) run on a file, its listing
// parsed into plain records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace psd_test {

// Big-endian byte assembly with patchable length fields.
class Bytes {
public:
    void U8(uint32_t v) { fData.push_back(uint8_t(v)); }
    void U16(uint32_t v);
    void U32(uint32_t v);
    void Text(const char* text);  // the bytes, no terminator
    void Raw(const std::vector<uint8_t>& bytes);
    void Zeros(size_t count) { fData.insert(fData.end(), count, 0); }
    size_t Size() const { return fData.size(); }
    // Reserves a 32-bit length at the current position; Close fills in the bytes written since.
    size_t Open32();
    void Close32(size_t mark);
    void Patch16(size_t at, uint32_t v);
    void Patch32(size_t at, uint32_t v);
    const std::vector<uint8_t>& Data() const { return fData; }
    std::vector<uint8_t>& Data() { return fData; }

private:
    std::vector<uint8_t> fData;
};

// One channel of a hand-made layer: id as stored (-1 transparency), compression 0 or 1, and the
// unpacked plane (width × height bytes), packed here for compression 1 unless packedRows gives
// the packed rows verbatim. Other compressions store the plane bytes as they are.
struct Channel {
    int id;
    int compression;
    std::vector<uint8_t> plane;
    std::vector<std::vector<uint8_t>> packedRows;
};

struct Layer {
    int left = 0, top = 0, right = 0, bottom = 0;
    std::vector<Channel> channels;
    std::string key = "norm";
    int opacity = 255;
    int flags = 0;
    std::string name;
    int sectionDivider = -1;  // -1: no "lsct" block
    uint32_t maskLength = 0;  // 0 or 20 (any other value writes that many zero bytes)
};

struct File {
    int width = 4, height = 3;
    int channels = 3;
    int depth = 8;
    int mode = 3;
    int version = 1;
    std::vector<uint8_t> palette;  // 768 bytes for indexed files
    bool resource = true;          // one "8BIM" resource block
    std::vector<Layer> layers;
    bool negativeCount = false;
    bool noLayerSection = false;
    std::vector<uint8_t> merged;  // the image data section verbatim; empty: raw zeros
};

// PackBits as the format defines it (a reference independent of the writer under test).
std::vector<uint8_t> PackBitsRow(const uint8_t* bytes, int length);
// Serialises a hand-made file; the merged image is raw and all zero.
std::vector<uint8_t> Build(const File& file);

// Writes a gzip-compressed copy of src to dst with zlib; false on failure.
bool GzipCopy(const std::string& src, const std::string& dst);

// ---- The independent reader ----------------------------------------------------------------

struct ToolLayer {
    std::string name;  // raw name bytes
    std::string key;   // four characters
    int opacity = 0;
    int flags = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    int sectionDivider = 0;
    struct Plane {
        int id;  // as stored: -1 transparency
        int compression;
        long crc;  // zlib crc32 of the unpacked plane; -1 when not decoded
    };
    std::vector<Plane> planes;
};

struct ToolListing {
    int version = 0, channels = 0, width = 0, height = 0, depth = 0, mode = 0;
    std::vector<ToolLayer> layers;
    std::vector<std::string> highLevelNames;  // PSDImage's layer names (UTF-8), all descendants
    std::vector<long> mergedCrcs;             // crc32 of each merged-image plane
};

// Whether Debian's python3 with psd_tools can be run.
bool PsdToolsAvailable();
// Runs psd-tools on path; false (with its output in *error) when it fails or is missing.
bool RunPsdTools(const std::string& path, ToolListing* listing, std::string* error);
// Every layer's pixels as psd-tools decodes its channels: per layer, width x height straight
// (R, G, B, A) values, rows top first, over the layer's own rectangle.
struct ToolPixels {
    int left = 0, top = 0, width = 0, height = 0;
    int opacity = 0;
    std::vector<uint8_t> rgba;
};
bool ReadPsdPixels(const std::string& path, std::vector<ToolPixels>* layers, std::string* error);
// The same for several files in one run, one listing per path in order.
bool RunPsdTools(const std::vector<std::string>& paths, std::vector<ToolListing>* listings,
                 std::string* error);

}  // namespace psd_test
