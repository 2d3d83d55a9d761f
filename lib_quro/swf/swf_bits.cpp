/*
 * Encodes values into one growing byte vector that the byte and bit writers share. The count of
 * bits used in the last byte links them: byte writers align first, so a whole byte never lands
 * inside a half-filled one. Rectangles, matrices and colour terms first measure their widest
 * value, write that width as a size field, then write the values at it. A tag's header holds its
 * body's length, so the body is built in a separate object and appended after the header.
 */
#include "lib_quro/swf/swf_bits.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void SWFi_Bits::U8(uint32_t v)
{
    Align();
    fData.push_back(static_cast<uint8_t>(v));
}

void SWFi_Bits::U16(uint32_t v)
{
    U8(v & 0xFFu);
    U8((v >> 8) & 0xFFu);
}

void SWFi_Bits::U32(uint32_t v)
{
    U16(v & 0xFFFFu);
    U16(v >> 16);
}

void SWFi_Bits::Bytes(const void* data, size_t n)
{
    Align();
    const auto* p = static_cast<const uint8_t*>(data);
    fData.insert(fData.end(), p, p + n);
}

void SWFi_Bits::Append(const SWFi_Bits& other)
{
    Bytes(other.fData.data(), other.fData.size());
}

void SWFi_Bits::UBits(uint32_t v, int n)
{
    // A zero byte is added only when a bit needs it, so unused low bits are already zero. From an
    // aligned start, v = 5 with n = 3 leaves 0xA0 and a bit count of 3.
    for (int i = n - 1; i >= 0; i--) {
        if (fBitCount == 0)
            fData.push_back(0);
        if ((v >> i) & 1u)
            fData.back() |= static_cast<uint8_t>(0x80u >> fBitCount);
        fBitCount = (fBitCount + 1) & 7;
    }
}

void SWFi_Bits::SBits(int32_t v, int n)
{
    // The mask keeps the low n bits of the two's complement form, so -3 in 3 bits is 101. Width 32
    // has its own case because shifting a 32-bit value by 32 is undefined.
    UBits(static_cast<uint32_t>(v) & (n >= 32 ? 0xFFFFFFFFu : ((1u << n) - 1u)), n);
}

void SWFi_Bits::Align()
{
    fBitCount = 0;
}

int SWFi_Bits::UBitsFor(uint32_t v)
{
    int n = 0;
    while (v) {
        n++;
        v >>= 1;
    }
    return n;
}

int SWFi_Bits::SBitsFor(int32_t v)
{
    // Complementing instead of negating gives negatives their exact width and cannot overflow on
    // the lowest integer: -4 becomes 3 and needs 3 bits, while 4 needs 4.
    const uint32_t magnitude = v < 0 ? ~static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    return UBitsFor(magnitude) + 1;
}

void SWFi_Bits::Rect(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax)
{
    // The 5-bit size field allows at most 31-bit signed values; larger ones are pulled in.
    constexpr int32_t kLimit = (1 << 30) - 1;
    const auto fit = [](int32_t v) { return v > kLimit ? kLimit : (v < -kLimit ? -kLimit : v); };
    xMin = fit(xMin);
    xMax = fit(xMax);
    yMin = fit(yMin);
    yMax = fit(yMax);
    int n = 1;
    for (int32_t v : {xMin, xMax, yMin, yMax}) {
        const int need = SBitsFor(v);
        if (need > n)
            n = need;
    }
    Align();
    UBits(static_cast<uint32_t>(n), 5);
    SBits(xMin, n);
    SBits(xMax, n);
    SBits(yMin, n);
    SBits(yMax, n);
    Align();
}

namespace {

// The largest magnitude of a field of 31 bits, sign included.
constexpr int32_t kField31 = (1 << 30) - 1;

int32_t Fixed16(double v)
{
    // Converting NaN to an integer is undefined and the clamp would not stop it; infinities become
    // 0 here too.
    if (!std::isfinite(v))
        return 0;
    const double fixed = std::round(v * 65536.0);
    return static_cast<int32_t>(std::clamp(fixed, -double(kField31), double(kField31)));
}

int BitsForPair(int32_t a, int32_t b)
{
    return std::max(SWFi_Bits::SBitsFor(a), SWFi_Bits::SBitsFor(b));
}

}  // namespace

void SWFi_Bits::Matrix(const SWFi_Matrix& m)
{
    Align();
    const int32_t scaleX = Fixed16(m.scaleX), scaleY = Fixed16(m.scaleY);
    // Compared after rounding, so a scale that rounds to 65536 counts as 1.
    const bool hasScale = scaleX != 65536 || scaleY != 65536;
    UBits(hasScale, 1);
    if (hasScale) {
        const int n = BitsForPair(scaleX, scaleY);
        UBits(static_cast<uint32_t>(n), 5);
        SBits(scaleX, n);
        SBits(scaleY, n);
    }
    const int32_t skew0 = Fixed16(m.rotateSkew0), skew1 = Fixed16(m.rotateSkew1);
    const bool hasRotate = skew0 != 0 || skew1 != 0;
    UBits(hasRotate, 1);
    if (hasRotate) {
        const int n = BitsForPair(skew0, skew1);
        UBits(static_cast<uint32_t>(n), 5);
        SBits(skew0, n);
        SBits(skew1, n);
    }
    const int32_t tx = std::clamp(m.translateX, -kField31, kField31);
    const int32_t ty = std::clamp(m.translateY, -kField31, kField31);
    // Translation has no presence bit, so its size is written even when 0, and the two fields then
    // add nothing.
    const int n = tx == 0 && ty == 0 ? 0 : BitsForPair(tx, ty);
    UBits(static_cast<uint32_t>(n), 5);
    SBits(tx, n);
    SBits(ty, n);
    Align();
}

void SWFi_Bits::ColorMultiply(const int32_t mult[4])
{
    constexpr int32_t kField15 = (1 << 14) - 1;
    int32_t terms[4];
    int n = 1;
    for (int i = 0; i < 4; i++) {
        terms[i] = std::clamp(mult[i], -kField15 - 1, kField15);
        n = std::max(n, SBitsFor(terms[i]));
    }
    Align();
    UBits(0, 1);  // no add terms
    UBits(1, 1);  // multiply terms
    UBits(static_cast<uint32_t>(n), 4);
    for (int32_t t : terms)
        SBits(t, n);
    Align();
}

void SWFi_Bits::String(const char* s)
{
    if (s)
        Bytes(s, std::strlen(s));
    U8(0);
}

void SWFi_Bits::TagHeader(int code, size_t length, bool forceLong)
{
    // Length 63 in the low six bits announces the long form, so 62 is the longest short body.
    if (length < 63 && !forceLong) {
        U16((static_cast<uint32_t>(code) << 6) | static_cast<uint32_t>(length));
    } else {
        U16((static_cast<uint32_t>(code) << 6) | 0x3Fu);
        U32(static_cast<uint32_t>(length));
    }
}

void SWFi_Bits::Tag(int code, const SWFi_Bits& body, bool forceLong)
{
    TagHeader(code, body.Size(), forceLong);
    Append(body);
}
