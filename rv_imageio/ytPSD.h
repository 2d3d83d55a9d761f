// ytPSD: the layered Photoshop file parser (version 1, 8 bits per sample, RGB or indexed), read
// through zlib's gzip file calls so that a gzip-compressed file reads like a plain one. Owns the
// open file handle and the layer records; decodes a layer's channels on demand into the caller's
// pixel buffer. ytRect / ytArea (rectangles), ytArray (growable array) and ytPSDLayer (one layer
// record) are its helper types.
//
// ReadFile → ParseMain
//   header, colour mode data (palette), image resources (ReadNextResource, skipped)
//   layer and mask section: count, ReadLayer × count, ReadLayerImg × count (data offsets)
//   merged image record (data offset of the image data section)
// ReadLayerData(i) → seek to the record's data offset → ReadRawChannel / ReadRLEChannel per channel
//
// Result codes: 0 success, 1 a seek inside a layer record failed, 2 no path or the file cannot be
// opened, 3 the file does not match the accepted format (or is damaged, or ends early), 4 out of
// memory, 5 layer index out of range. Every failure also leaves one message (ErrorMessage).
// Every count, length and offset read from the file is checked in 64 bits against the file's
// length before it is used to seek or to allocate.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <zlib.h>

// ---- Rectangles -------------------------------------------------------------------------------

// Left, top, right, bottom; right and bottom exclusive (width = right - left). All four -1 is the
// invalid rectangle, whose width and height mean nothing.
template <typename T>
struct ytRectOf {
    T left;
    T top;
    T right;
    T bottom;

    T Width() const { return right - left; }
    T Height() const { return bottom - top; }
    bool IsValid() const { return !(left == -1 && top == -1 && right == -1 && bottom == -1); }
    bool IsEmpty() const { return left >= right || top >= bottom; }

    // Edge-wise max of the lefts and tops, min of the rights and bottoms; may come out empty.
    static ytRectOf Intersection(const ytRectOf& a, const ytRectOf& b)
    {
        return {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    }

    // The parts of a not covered by b, at most four, written to out; returns how many. Without an
    // intersection out[0] = a. Else in this order: the top band, the bottom band, then between them
    // the right band and the left band.
    static int Difference(const ytRectOf& a, const ytRectOf& b, ytRectOf out[4])
    {
        if (Intersection(a, b).IsEmpty()) {
            out[0] = a;
            return 1;
        }
        int n = 0;
        T innerTop = a.top;
        T innerBottom = a.bottom;
        if (a.top < b.top) {
            out[n++] = {a.left, a.top, a.right, b.top};
            innerTop = b.top;
        }
        if (b.bottom < a.bottom) {
            out[n++] = {a.left, b.bottom, a.right, a.bottom};
            innerBottom = b.bottom;
        }
        if (b.right < a.right)
            out[n++] = {b.right, innerTop, a.right, innerBottom};
        if (a.left < b.left)
            out[n++] = {a.left, innerTop, b.left, innerBottom};
        return n;
    }

    // A rectangle of inner's size centred in outer, in outer's own coordinates (integer division
    // truncating toward zero).
    static ytRectOf CenterRect(const ytRectOf& outer, const ytRectOf& inner)
    {
        static_assert(std::is_integral<T>::value, "CenterRect is defined for integer rectangles");
        const T left = (outer.Width() - inner.Width()) / 2;
        const T top = (outer.Height() - inner.Height()) / 2;
        return {left, top, left + inner.Width(), top + inner.Height()};
    }
};

using ytRect = ytRectOf<int32_t>;  // document pixels
using ytArea = ytRectOf<float>;

// ---- Growable array ---------------------------------------------------------------------------

// Contiguous elements of T with one 32-bit word holding count << 1 and, in bit 0, a frozen flag.
// A frozen array is allocated to exactly its count; an unfrozen one to a power of two (the
// capacity implied by count n is the smallest power of two not below n, 0 when empty). Storage is
// made with new T[] (elements constructed empty), elements move by assignment and are destroyed
// with the storage. Owns its storage.
template <typename T>
class ytArray {
public:
    static constexpr int32_t kMaxCount = 1 << 30;

    ytArray() = default;
    ~ytArray() { delete[] fData; }
    ytArray(const ytArray& other) { *this = other; }
    ytArray(ytArray&& other) noexcept : fData(other.fData), fWord(other.fWord)
    {
        other.fData = nullptr;
        other.fWord = 0;
    }
    ytArray& operator=(const ytArray& other)
    {
        if (this != &other) {
            Release();
            fWord = other.fWord & 1u;
            Copy(other);
        }
        return *this;
    }
    ytArray& operator=(ytArray&& other) noexcept
    {
        if (this != &other) {
            delete[] fData;
            fData = other.fData;
            fWord = other.fWord;
            other.fData = nullptr;
            other.fWord = 0;
        }
        return *this;
    }

    int32_t Count() const { return static_cast<int32_t>(fWord >> 1); }
    bool IsFrozen() const { return (fWord & 1u) != 0; }
    T* Data() { return fData; }
    const T* Data() const { return fData; }

    // The element at index, or null (with a message) when index is not below the count.
    T* At(int32_t index) { return index >= 0 && index < Count() ? fData + index : OutOfRange(); }
    const T* At(int32_t index) const { return index >= 0 && index < Count() ? fData + index : OutOfRange(); }

    // Makes the array frozen: its storage is cut to exactly its count. False when that fails.
    bool Freeze()
    {
        if (Count() > 0 && !SetSize(Count()))
            return false;
        fWord |= 1u;
        return true;
    }

    // Allocates room for n elements, moves the first min(n, count) over and releases the old
    // storage; returns the new storage, or null (array unchanged) when it cannot be had. A count
    // above n becomes n.
    T* SetSize(int32_t n)
    {
        if (n <= 0 || n > kMaxCount)
            return nullptr;
        T* data = new (std::nothrow) T[n];
        if (!data)
            return nullptr;
        const int32_t keep = n < Count() ? n : Count();
        for (int32_t i = 0; i < keep; i++)
            data[i] = std::move(fData[i]);
        delete[] fData;
        fData = data;
        SetCount(keep);
        return data;
    }

    // Changes the count to c; false (array unchanged) when the storage cannot be had. An unfrozen
    // array's capacity becomes the smallest power of two greater than c, reallocated only when that
    // differs from the capacity implied by the current count.
    bool Resize(int32_t c)
    {
        if (c < 0 || c > kMaxCount)
            return false;
        if (c == 0) {
            Release();
            return true;
        }
        const int32_t capacity = IsFrozen() ? c : PowerOfTwoAbove(c);
        const int32_t current = IsFrozen() ? Count() : ImpliedCapacity(Count());
        if (capacity != current && !SetSize(capacity))
            return false;
        for (int32_t i = Count(); i < c; i++)
            fData[i] = T();
        SetCount(c);
        return true;
    }

    // Appends one empty element and returns it; null on a frozen array or when storage fails.
    T* Grow()
    {
        if (IsFrozen() || Count() >= kMaxCount)
            return nullptr;
        const int32_t n = Count();
        if (n == 0 || (n & (n - 1)) == 0) {
            if (!SetSize(n == 0 ? 1 : n * 2))
                return nullptr;
        }
        SetCount(n + 1);
        fData[n] = T();
        return fData + n;
    }

    // Resizes to other's count and copies its elements; 0, or 4 when storage cannot be had.
    int Copy(const ytArray& other)
    {
        if (other.Count() == 0)
            return 0;
        if (!Resize(other.Count()))
            return 4;
        for (int32_t i = 0; i < other.Count(); i++)
            fData[i] = other.fData[i];
        return 0;
    }

    // Releases the storage; the array becomes empty (it stays frozen when it was).
    void Release()
    {
        delete[] fData;
        fData = nullptr;
        fWord &= 1u;
    }

private:
    static int32_t PowerOfTwoAbove(int32_t c)
    {
        int32_t p = 1;
        while (p <= c)
            p <<= 1;
        return p;
    }
    static int32_t ImpliedCapacity(int32_t n)
    {
        if (n == 0)
            return 0;
        int32_t p = 1;
        while (p < n)
            p <<= 1;
        return p;
    }
    void SetCount(int32_t n) { fWord = (static_cast<uint32_t>(n) << 1) | (fWord & 1u); }
    static T* OutOfRange();

    T* fData = nullptr;  // owns
    uint32_t fWord = 0;  // count << 1 | frozen
};

// Out-of-range access reports once per call and hands back null.
void ytArrayOutOfRange();
template <typename T>
T* ytArray<T>::OutOfRange()
{
    ytArrayOutOfRange();
    return nullptr;
}

// ---- Layer record -----------------------------------------------------------------------------

struct ytPSDLayer {
    ytRect bounds = {0, 0, 0, 0};  // document pixels, right and bottom exclusive
    uint16_t channelCount = 0;
    ytArray<short> channelIds;             // 0 red, 1 green, 2 blue, 3 transparency (-1 in the
                                           // file), others as stored (-2 user mask)
    ytArray<unsigned int> channelLengths;  // bytes of each channel's data as stored (compression
                                           // field included)
    char blendKey[5] = {0, 0, 0, 0, 0};    // "norm", "mul ", ...
    uint8_t opacity = 255;                 // 0 transparent .. 255 opaque
    uint8_t clipping = 0;
    uint8_t flags = 0;  // bit value 2: hidden
    uint32_t extraDataLength = 0;
    uint32_t maskDataLength = 0;         // 0 or 20
    int32_t maskRect[4] = {0, 0, 0, 0};  // top, left, bottom, right
    uint8_t maskDefaultColor = 0;
    uint8_t maskFlags = 0;
    uint32_t blendingRangesLength = 0;
    uint8_t nameLength = 0;     // name bytes read (the length byte | 3)
    char name[256] = {};        // zero-terminated
    int16_t compression = 0;    // compression of the channel read last
    uint16_t maskArea[6] = {};  // filled only by ReadMask
    uint8_t maskAreaByte = 0;
    int32_t sectionDivider = 0;  // 0 layer, 1 open group, 2 closed group, 3 end marker
    int64_t dataOffset = 0;      // file position of the first channel's compression field
};

// ---- Parser -----------------------------------------------------------------------------------

class ytPSD {
public:
    static constexpr int kPathSize = 512;
    static constexpr int kMessageSize = 256;

    ytPSD();
    ~ytPSD();
    ytPSD(const ytPSD&) = delete;
    ytPSD& operator=(const ytPSD&) = delete;

    // Opens path and parses it. The file stays open (layers decode on demand). After a failure the
    // parser holds what was read so far; callers close it.
    int ReadFile(const char* path);
    void Close();
    bool IsOpen() const { return fFile != nullptr; }

    ytRect DocBounds() const { return {0, 0, fWidth, fHeight}; }
    // Bytes of the open file (uncompressed when it is gzip-compressed).
    int64_t FileLength() const { return fFileLength; }
    int NumLayers() const { return fLayerCount; }
    int NumChannels() const { return fChannels; }
    // 256 for an indexed file, 0 otherwise.
    int PaletteSize() const { return static_cast<int>(fColorDataLength / 3); }
    // Copies the 256 entries 0xFFRRGGBB (1,024 bytes); returns 0.
    int ExtractPalette(uint32_t* destination) const;

    // Layer queries; an index out of range gives the invalid rectangle, opacity 0, null, 0.
    ytRect LayerBounds(int index) const;
    // floor(opacity × 256 / 255): 255 gives 256, 128 gives 128.
    int LayerOpacity(int index) const;
    const char* BlendMode(int index) const;
    const char* LayerName(int index) const;
    int LayerFlags(int index) const;
    int LayerSectionDividerFlag(int index) const;
    const ytPSDLayer* Layer(int index) const
    {
        return index >= 0 && index < fLayerCount ? fLayers.Data() + index : nullptr;
    }

    // Decodes layer index (-1: the merged image) into (bottom - top) rows of (right - left) native
    // 32-bit words 0xAARRGGBB, rows rowBytes apart. Channels the layer lacks read as 0, a missing
    // transparency as opaque. premultiply (4-channel records only) scales the colour by
    // (alpha + 1) / 256.
    int ReadLayerData(int index, uint32_t* pixels, int rowBytes, bool premultiply);

    // Reads six big-endian 16-bit words and a byte at the current position into the layer's mask
    // area and skips one byte; 0, or 3 on a short read.
    int ReadMask(ytPSDLayer* layer);

    // The first failure's text, "" when none.
    const char* ErrorMessage() const { return fMessage; }

private:
    int ParseMain();
    int ReadHeader();
    int ReadColorModeData();
    int ReadResources();
    int ReadNextResource(int64_t sectionEnd);
    int ReadLayerSection();
    int ReadLayer(ytPSDLayer* layer, int index, int64_t sectionEnd);
    int ReadAdditionalInfo(ytPSDLayer* layer, int index, int64_t extraEnd);
    int ReadLayerImg(ytPSDLayer* layer, int index, int64_t sectionEnd);
    int ReadRawChannel(uint8_t* firstByte, int width, int height, int rowBytes);
    int ReadRLEChannel(uint8_t* firstByte, int width, int height, int rowBytes, const uint16_t* rowCounts);
    static int GetComponentOffset(int channelId);

    // Byte-level access; all positions are 64-bit offsets into the (uncompressed) file.
    bool ReadBytes(void* buffer, int64_t count);
    bool Read8(uint8_t* value);
    bool Read16(uint16_t* value);
    bool Read32(uint32_t* value);
    bool SkipSignature(const char* signature);  // byte by byte; a mismatch gives the byte back
    int64_t Tell() const;
    bool SeekTo(int64_t position);
    int64_t BytesLeft() const { return fFileLength - Tell(); }

    // Records the first failure's message (printf-style) and returns code.
    int Fail(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));

    uint16_t fVersion = 0;
    uint16_t fChannels = 0;  // of the merged image
    int32_t fHeight = 0;
    int32_t fWidth = 0;
    uint16_t fDepth = 0;
    uint16_t fColorMode = 0;
    uint32_t fColorDataLength = 0;
    uint32_t fLayerInfoLength = 0;
    int32_t fLayerCount = 0;      // made non-negative after parsing
    uint32_t fSectionLength = 0;  // used during parsing
    ytPSDLayer fMerged;           // bounds 0, 0, width, height; ids 0 .. channels - 1
    ytArray<ytPSDLayer> fLayers;  // owns
    uint32_t fPalette[256] = {};
    gzFile fFile = nullptr;  // owns
    char fPath[kPathSize] = {};
    int64_t fFileLength = 0;  // uncompressed bytes
    char fMessage[kMessageSize] = {};
};
