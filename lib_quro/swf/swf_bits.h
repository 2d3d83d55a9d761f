// SWFi_Bits: the byte and bit encoder of SWF data: little-endian integers, the bit fields of
// rectangles, matrices and shape records (most significant bit first), and tag headers. Owns its
// bytes. Lengths are twips (1/20 pixel) where the format says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// An SWF MATRIX, mapping an object's space to its parent's twips:
//   x' = scaleX · x + rotateSkew1 · y + translateX,   y' = rotateSkew0 · x + scaleY · y + translateY.
struct SWFi_Matrix {
    double scaleX = 1, rotateSkew0 = 0, rotateSkew1 = 0, scaleY = 1;
    int32_t translateX = 0, translateY = 0;
};

class SWFi_Bits {
public:
    void U8(uint32_t v);
    void U16(uint32_t v);
    void U32(uint32_t v);
    void Bytes(const void* data, size_t n);
    void Append(const SWFi_Bits& other);

    // Bit fields: n bits of v, most significant first; Align pads the last byte with zero bits.
    void UBits(uint32_t v, int n);
    void SBits(int32_t v, int n);
    void Align();
    // Bits an unsigned or signed field needs for v (signed: sign bit included; 0 needs 0 or 1).
    static int UBitsFor(uint32_t v);
    static int SBitsFor(int32_t v);

    // RECT: 5 bits of field size, then x min, x max, y min, y max, aligned.
    void Rect(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax);
    // MATRIX: the scale and rotate terms as 16.16 fixed point (kept within the 31-bit field), each
    // pair left out when it is the identity's; aligned.
    void Matrix(const SWFi_Matrix& m);
    // CXFORMWITHALPHA with multiply terms only: red, green, blue, alpha as 8.8 fixed point (kept
    // within the 15 bits the 4-bit size field allows); aligned.
    void ColorMultiply(const int32_t mult[4]);
    // The bytes of a NUL-terminated string and its NUL.
    void String(const char* s);
    // A tag header: short form for bodies under 63 bytes, else the long form.
    void TagHeader(int code, size_t length, bool forceLong = false);
    // A whole tag of that body.
    void Tag(int code, const SWFi_Bits& body, bool forceLong = false);

    const std::vector<uint8_t>& Data() const { return fData; }
    size_t Size() const { return fData.size(); }

private:
    std::vector<uint8_t> fData;
    int fBitCount = 0;  // bits used in the last byte, 0 when aligned
};
