// RV_PsdWriter: writes a rendered frame as a layered Photoshop file (version 1, RGB, 8 bits): one
// full-document layer per WriteLayerInfo with its name, blend key and opacity, RLE-compressed
// channels, and the composited frame as the merged image. Owns the open file and its position tables; borrows the
// images it writes.
//
// Calling order: Open → WriteHeader(width, height) → WriteLayerInfo × n (at most 256) →
// WriteLayer × n (same order) → EndLayers → Close (or destruction). The file is streamed in one
// pass; lengths are filled in by seeking back once they are known.
#pragma once

#include "rv_base/rv_baseimage.h"
#include "rv_base/rv_replacingfile.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class RV_PsdWriter {
public:
    static constexpr int kMaxLayerRecords = 256;  // size of the channel position tables
    static constexpr int kMaxSide = 30000;        // the format's largest width and height

    RV_PsdWriter();
    ~RV_PsdWriter();
    RV_PsdWriter(const RV_PsdWriter&) = delete;
    RV_PsdWriter& operator=(const RV_PsdWriter&) = delete;

    // The four-character key of a layer blending mode: 0 "norm" (also any value outside 1..9),
    // 1 "mul ", 2 "scrn", 3 "over", 4 "lddg", 5 "diff", 6 "hue ", 7 "sat ", 8 "colr", 9 "lum ".
    static const char* BlendKey(int blendingMode);

    // Closes any open file and creates a new file beside path for binary writing; 0, or -5 when it
    // cannot be made.
    int Open(const char* path);
    // Closes the file if open and, when all of it was written, renames it onto the path (an older
    // file of that name stays until then); 0, or -7 when anything since Open could not be written,
    // and then the new file is removed.
    int Close();
    // Closes and removes the new file, leaving any older file of the path as it was.
    void Abandon();
    // The system's error code of the first failed write or close since Open (kept after Close),
    // 0 when none or when the failure was no system error (a size that does not fit).
    int SystemError() const { return fSystemError; }
    // Why the file was not written since Open, with the failed call (kept after Close); inPlace
    // when Close gave it its name but its folder could not be flushed. Unset when nothing failed
    // or the failure was no system error.
    const RV_WriteError& Error() const { return fError; }
    bool IsOpen() const { return fFile != nullptr; }

    // Remembers the size (1..kMaxSide each), resets the layer counters and writes the header, once
    // per Open. Nothing is written without an open file.
    void WriteHeader(int width, int height);
    // One layer record: name (at most 255 bytes kept), blendKey (its first four characters,
    // padded with spaces), opacity 0..255. Ignored past kMaxLayerRecords records and once pixels
    // have been written (records precede all channel data).
    void WriteLayerInfo(const char* name, const char* blendKey, int opacity);
    // The pixels of the next record from a 32-bit image of exactly width × height pixels (bytes
    // alpha, red, green, blue). Ignored when every record already has its pixels; an image of
    // another size or depth gives the record transparent pixels instead.
    void WriteLayer(const RV_image* image);
    // Gives every record still without pixels transparent ones (and writes the one record
    // "Empty Layer" when there is none), fills in the section lengths and the layer count, and
    // writes the merged image: merged's colour (a 32-bit image of the document's size, what viewers
    // show of the file), or white without one. The file stays open.
    void EndLayers(const RV_image* merged = nullptr);

    // Low-level writers at the current position (no-ops without an open file).
    // A length byte (at most 255), the bytes, then zeros up to a multiple of `multiple`.
    void WritePascalString(const char* text, int multiple);
    void WriteBytes1(uint32_t value);
    void WriteBytes2(uint32_t value);  // big-endian
    void WriteBytes4(uint32_t value);  // big-endian
    // One channel (-1 transparency, 0 red, 1 green, 2 blue) of the record being written, raw:
    // compression 0, then width × height bytes.
    void WriteChannel(const RV_image* image, int channel);
    // The same RLE-compressed: compression 1, the row byte counts, the packed rows; the channel's
    // length in the record is then set to the whole block's size.
    void WriteCompressedChannel(const RV_image* image, int channel);
    // Packs length bytes (PackBits) and writes them; returns the packed size.
    int WriteRLESequence(int length, const uint8_t* bytes);

private:
    bool ImageFits(const RV_image* image) const;
    // Marks the file failed; a failed system call (write, seek, tell) keeps its errno.
    void NoteFailure(bool systemCall);
    // A channel block whose every byte is value (transparent layers).
    void WriteUniformChannel(int channel, uint8_t value);
    // Writes compression 1, then the rows produced by packRow(y, out) → packed size, then goes
    // back to fill in the row counts and the record's channel length.
    template <typename PackRow>
    void WriteRleBlock(int channel, PackRow packRow);
    void WriteRaw(const void* bytes, size_t count);
    // Writes count bytes at an earlier position and comes back to the end.
    void PatchRaw(long position, const void* bytes, size_t count);
    void PatchBytes4(long position, uint32_t value);
    void PatchBytes2(long position, uint32_t value);
    long Tell();

    FILE* fFile = nullptr;                         // owns
    std::unique_ptr<RV_ReplacingFile> fReplacing;  // the new file while open
    std::string fPath;                             // the path given to Open
    int32_t fWidth = 0;                            // document pixels, set by WriteHeader
    int32_t fHeight = 0;
    int32_t fLayerRecords = 0;     // WriteLayerInfo calls since WriteHeader
    int32_t fLayersWritten = 0;    // records whose pixels are written
    long fSectionLengthPos = 0;    // layer and mask information length field
    long fLayerInfoLengthPos = 0;  // layer information length field (the count follows)
    // Per channel (transparency, red, green, blue) and record: where the channel's data length
    // stands in the record. kMaxLayerRecords entries each.
    std::vector<long> fChannelLengthPos[4];
    bool fHeaderWritten = false;
    bool fEnded = false;
    bool fWriteFailed = false;     // a write, seek or length did not fit
    RV_WriteError fError;          // the first failed call, when it was a system call's
    int fSystemError = 0;          // errno of the first failed write or close
    std::vector<uint8_t> fRow;     // one channel row, width bytes
    std::vector<uint8_t> fPacked;  // one packed row
    std::vector<uint8_t> fCounts;  // big-endian row counts of one block
};
