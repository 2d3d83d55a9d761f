// What the writer's handles share behind their opaque types: the definition blocks (shapes,
// bitmaps, clips) whose data waits until a movie encodes it, and the control records of a timeline.
// A block's data is dropped once a movie has encoded it; the movie then keeps only the small block.
//
//   SWFMovie_add(movie, clip)                 the movie's Define: each block once per movie
//     -> every shape the clip places            DefineShape3 (after the bitmaps its fills use)
//          -> every bitmap a shape fill names   DefineBitsJPEG2 / DefineBitsLossless2
//     -> the clip                               DefineSprite with its control tags
#pragma once

#include "lib_quro/swf/swf_bits.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

constexpr int kSWFi_Twips = 20;
// Shape coordinates stay within ±1638 px (±32,760 twips): every edge delta then fits the 17 bits of
// an edge record.
constexpr double kSWFi_MaxShapeCoordinate = 1638.0;
constexpr int kSWFi_MaxId = 65535;  // character ids and depths are 16-bit, 0 unused
// The 4-bit style-index width caps the styles of one shape.
constexpr size_t kSWFi_MaxStyles = 32767;
constexpr size_t kSWFi_MaxGradientEntries = 15;

enum SWFi_TagCode {
    kSWFi_End = 0,
    kSWFi_ShowFrame = 1,
    kSWFi_SetBackgroundColor = 9,
    kSWFi_SoundStreamBlock = 19,
    kSWFi_DefineBitsJPEG2 = 21,
    kSWFi_PlaceObject2 = 26,
    kSWFi_RemoveObject2 = 28,
    kSWFi_DefineShape3 = 32,
    kSWFi_DefineBitsLossless2 = 36,
    kSWFi_DefineSprite = 39,
    kSWFi_FrameLabel = 43,
    kSWFi_SoundStreamHead2 = 45,
};

// Twips from pixels, rounded half away from zero; the caller has bounded the value.
int32_t SWFi_ToTwips(double pixels);

struct SWFi_Block;

// Where an object sits: scaled by (scaleX, scaleY), turned by rotation degrees counter-clockwise on
// screen (y down), then moved to (x, y) pixels. Display items and fills use it.
struct SWFi_Position {
    double x = 0, y = 0;
    double rotation = 0;
    double scaleX = 1, scaleY = 1;
    // The matrix with baseScale twips per unit of the object's own space.
    SWFi_Matrix ToMatrix(double baseScale) const;
};

// ---- Shapes ----

struct SWFi_GradientEntry {
    uint8_t ratio;
    uint8_t rgba[4];
};

struct SWFi_FillStyle {
    uint8_t type = 0;                          // 0x00 solid, 0x10 / 0x12 gradient, 0x40 ... 0x43 bitmap
    uint8_t rgba[4] = {0, 0, 0, 255};          // solid
    std::vector<SWFi_GradientEntry> gradient;  // ratios ascending
    std::shared_ptr<SWFi_Block> bitmap;        // a bitmap fill's bitmap
    SWFi_Position position;                    // the fill's own transform
};

struct SWFi_LineStyle {
    uint16_t width;  // twips
    uint8_t rgba[4];
};

// One shape record, in absolute twips; deltas are taken when encoding.
struct SWFi_ShapeRecord {
    enum Kind : uint8_t { kStyle, kLine, kCurve };
    explicit SWFi_ShapeRecord(Kind k) : kind(k) {}
    Kind kind;
    bool setFill = false, setLine = false, move = false;  // kStyle: which parts change
    uint16_t fill = 0, line = 0;                          // kStyle: 1-based indices, 0 none
    int32_t x1 = 0, y1 = 0;  // kStyle move point, kLine end, kCurve control point
    int32_t x2 = 0, y2 = 0;  // kCurve anchor
};

struct SWFi_ShapeData {
    std::vector<std::shared_ptr<SWFi_FillStyle>> fills;
    std::vector<SWFi_LineStyle> lines;
    std::vector<SWFi_ShapeRecord> records;
    bool ended = false;
    // The pen in twips and the style change not yet written, merged into one record before the next
    // edge.
    int32_t penX = 0, penY = 0;
    SWFi_ShapeRecord pending{SWFi_ShapeRecord::kStyle};
    bool hasPending = false;
    uint16_t fillNow = 0, lineNow = 0;  // the styles in effect once the pending change is written
    // Bounds of every edge point, twips.
    bool hasBounds = false;
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};

// The DefineShape3 tag of a shape; bitmap fills take their ids from ids (every one defined).
void SWFi_EncodeShape(const SWFi_ShapeData& shape, int id,
                      const std::unordered_map<const SWFi_Block*, int>& ids, SWFi_Bits& out);

// ---- Bitmaps ----

struct SWFi_BitmapData {
    bool jpeg = false;
    int width = 0, height = 0;  // pixels
    // JPEG: the file's bytes up to its end marker. Lossless: zlib-compressed premultiplied
    // alpha, red, green, blue bytes, rows without padding.
    std::vector<uint8_t> bytes;
};

void SWFi_EncodeBitmap(const SWFi_BitmapData& bitmap, int id, SWFi_Bits& out);

// ---- Timelines ----

// One control tag of a movie's or clip's frame, with the block a placement shows.
struct SWFi_Control {
    enum Kind : uint8_t { kPlace, kMove, kRemove, kLabel, kShowFrame };
    explicit SWFi_Control(Kind k) : kind(k) {}
    Kind kind;
    int depth = 0;
    std::shared_ptr<SWFi_Block> block;  // kPlace
    SWFi_Matrix matrix;                 // kPlace, kMove
    bool hasColor = false;
    int32_t colorMult[4] = {256, 256, 256, 256};  // 8.8 fixed red, green, blue, alpha
    std::string label;                            // kLabel
};

// The tags of controls; placements take their character ids from ids (every one defined).
void SWFi_EncodeControls(const std::vector<SWFi_Control>& controls,
                         const std::unordered_map<const SWFi_Block*, int>& ids, SWFi_Bits& out);

// ---- Clips ----

struct SWFi_ClipData {
    int frameCount = 1;  // asked for; the sprite takes at least the frames ended
    int framesEnded = 0;
    std::vector<SWFi_Control> controls;  // the ended frames' control tags
};

void SWFi_EncodeSprite(const SWFi_ClipData& clip, int id,
                       const std::unordered_map<const SWFi_Block*, int>& ids, SWFi_Bits& out);

// A definition: exactly one of the data members is set until a movie encodes it.
struct SWFi_Block {
    std::unique_ptr<SWFi_ShapeData> shape;
    std::unique_ptr<SWFi_BitmapData> bitmap;
    std::unique_ptr<SWFi_ClipData> clip;
    bool Encoded() const { return !shape && !bitmap && !clip; }
};

// ---- Sound ----

// An MP3 file's frames, checked whole: MPEG layer III at 11,025, 22,050 or 44,100 Hz, every frame
// of one rate and channel count. An encoder's leading information frame is not sound and is left out.
struct SWFi_Mp3 {
    int rate = 0;  // Hz
    bool stereo = false;
    int samplesPerFrame = 0;            // 1,152 at 44,100 Hz, else 576
    int skipSamples = 0;                // decoded samples before the first sound sample (LAME tag), else 0
    std::vector<uint8_t> bytes;         // the frames, back to back (tags left out)
    std::vector<uint32_t> frameStarts;  // offset of each frame in bytes, and bytes.size() at the end
    size_t FrameCount() const { return frameStarts.empty() ? 0 : frameStarts.size() - 1; }
};

// Reads and checks path; false (mp3 untouched) for a missing, damaged, truncated or unsupported file.
bool SWFi_ReadMp3(const char* path, SWFi_Mp3& mp3);
// Checks a whole MP3 file's bytes; the frames go to mp3 when it is given.
bool SWFi_ParseMp3(const std::vector<uint8_t>& file, SWFi_Mp3* mp3);

// A whole file's bytes; false for a missing or unreadable file or one above maxBytes.
bool SWFi_ReadFile(const char* path, size_t maxBytes, std::vector<uint8_t>& bytes);

// ---- The opaque handles ----

struct SWFShape_s {
    std::shared_ptr<SWFi_Block> block;
};

struct SWFFill_s {
    std::shared_ptr<SWFi_FillStyle> style;
    size_t index = 0;  // in its shape's fills
};

struct SWFGradient_s {
    std::vector<SWFi_GradientEntry> entries;
};

struct SWFBitmap_s {
    std::shared_ptr<SWFi_Block> block;
};

struct SWFSoundStream_s {
    std::string path;  // read again when a movie takes the stream
};
